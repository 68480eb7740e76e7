/*
 * Checks how TA3kSYMFile reads a YAMAHA.SYM directory file and pairs its entries with the numbered
 * data files lying beside it. The tests build directory bytes with SymDirectory, write them to a
 * temporary folder, call ReadDirectory and then MatchDataFiles, which works on the entries read
 * before it. The outcome is taken from Pairs, where a non-empty Target marks an entry that takes
 * part, and compared as a map from entry index to file name. The last test checks nothing: it
 * writes sample directory files to a folder named by an environment variable.
 */
#include <gmock/gmock.h>

#include <QLocale>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "disk/A3kSYMFile.h"
#include "platform/vcl/Classes.h"
#include "tests/disk/SymFileWriter.h"
#include "tests/support/TestDisk.h"

using testsupport::SymDirectory;

namespace {

class SymFileTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  testsupport::FakeSystem system;  // the clock at 17:30:05

  // The name and folder are the same on each call, so a test that goes through several byte
  // strings has to read one before it writes the next.
  std::string Sym(const std::string& bytes) {
    std::string path = dir / "YAMAHA.SYM";
    testsupport::WriteHostFile(path, bytes);
    return path;
  }
  // Each file's content is just its own name, since pairing is checked by names alone.
  void Data(std::initializer_list<const char*> names) {
    for (const char* n : names) testsupport::WriteHostFile(dir / n, n);
  }
  // Entry index -> data file name, for the pairs made.
  static std::map<int, std::string> Paired(const TA3kSYMFile& f) {
    // An entry without a Target is left out, while one that was paired without a file stays in as
    // an empty string: filename() yields nothing for a Source that is empty or ends in a
    // separator.
    std::map<int, std::string> out;
    for (int i = 0; i < TA3kSYMFile::EntryCount; ++i)
      if (!f.Pairs[static_cast<size_t>(i)].Target.empty())
        out[i] = std::filesystem::path(f.Pairs[static_cast<size_t>(i)].Source).filename().string();
    return out;
  }
};

using Pairs = std::map<int, std::string>;

}  // namespace

TEST_F(SymFileTest, PairsNumberedDataFilesWithTheirEntries) {
  // The number in the extension is the entry index itself, so A.001 goes to entry 1 and the
  // nameless entry 0 stays out. The files are written out of order, and YAMAHA.TXT and the
  // directory file itself have no number, so the count stays at 3.
  TA3kSYMFile f(Sym(SymDirectory("DRUMS", {{1, "\\SBNK\\KICK"}, {2, "\\SBNK\\SNARE"}, {3, "\\SMPL\\KICK-L"}})));
  Data({"A.003", "A.001", "A.002", "YAMAHA.TXT"});
  EXPECT_EQ(f.ReadDirectory(), 0);
  EXPECT_EQ(f.Dir, dir.path());
  EXPECT_EQ(f.VolumeName(), "DRUMS");
  EXPECT_EQ(f.MatchDataFiles(), 3);
  EXPECT_EQ(f.PairCount, 3);
  EXPECT_EQ(Paired(f), (Pairs{{1, "A.001"}, {2, "A.002"}, {3, "A.003"}}));
  EXPECT_EQ(f.Pairs[1].Source, dir / "A.001");
  // Target is the volume name followed directly by the entry's name, whose leading backslash is
  // the separator: "DRUMS" and "\SBNK\KICK".
  EXPECT_EQ(f.Pairs[1].Target, "DRUMS\\SBNK\\KICK") << "the entry's name carries the rest of the path";
}

TEST_F(SymFileTest, PairingRules) {
  struct Case {
    const char* label;
    std::map<int, std::string> entries;
    std::vector<const char*> files;
    Pairs expected;
  } cases[] = {
      {"numbered from 000", {{0, "\\A"}, {1, "\\B"}}, {"A.000", "A.001"}, {{0, "A.000"}, {1, "A.001"}}},
      {"index past the count of files: paired without one", {{1, "\\A"}, {3, "\\C"}}, {"A.001"},
       {{1, "A.001"}, {3, ""}}},
      {"blank and control names", {{1, "   "}, {2, "\x01\t"}, {3, "\\OK"}}, {"A.001", "A.002", "A.003"},
       {{3, "A.003"}}},
      {"no number pairs with no entry", {{2, "\\X"}}, {"A.0AB"}, {{2, ""}}},
      {"two files of one number: the first in name order", {{1, "\\A"}, {2, "\\B"}}, {"B.001", "A.001"},
       {{1, "A.001"}, {2, ""}}},
      {"a file never fills another number's entry", {{1, "\\A"}, {2, "\\B"}, {3, "\\C"}},
       {"A.001", "A.003", "B.003"}, {{1, "A.001"}, {2, ""}, {3, "A.003"}}},
      {"an empty place pairs with the folder alone", {{2, "\\X"}}, {"A.001"}, {{2, ""}}},
      {"numbered past the list: the entry of its number", {{1, "\\A"}, {200, "\\Z"}}, {"A.001", "A.200"},
       {{1, "A.001"}, {200, "A.200"}}},
      {"unused entries make no pairs", {}, {"A.001"}, {}},
  };
  for (const Case& c : cases) {
    // A folder of its own for each case, because files left from an earlier one would be matched
    // too.
    testsupport::TempDir d;
    std::string path = d / "YAMAHA.SYM";
    testsupport::WriteHostFile(path, SymDirectory("VOL", c.entries));
    for (const char* n : c.files) testsupport::WriteHostFile(d / n, "x");
    TA3kSYMFile f(path);
    f.ReadDirectory();
    f.MatchDataFiles();
    EXPECT_EQ(Paired(f), c.expected) << c.label;
    // PairCount includes the entries that found no file: entries 1 and 3 with only A.001 present
    // count as 2.
    EXPECT_EQ(f.PairCount, static_cast<int32_t>(c.expected.size())) << c.label;
  }
}

TEST_F(SymFileTest, VolumeWithoutANameGetsOneFromTheTime) {
  // Blanks, NULs and a mix of tab, blank and control character all count as no name.
  for (const std::string& name : {std::string(16, ' '), std::string(16, '\0'), std::string("\t \x01")}) {
    TA3kSYMFile f(Sym(SymDirectory(name, {})));
    f.ReadDirectory();
    // Six letters, eight characters of time and two blanks fill the 16 bytes of a volume name.
    EXPECT_EQ(f.VolumeName(), "SYMImp17_30_05  ");
  }
  // The same in any locale, in 24 hours and two digits each.
  struct Case {
    QLocale locale;
    QTime time;
    const char* name;
  } cases[] = {
      {QLocale(QLocale::Japanese, QLocale::Japan), QTime(17, 30, 5), "SYMImp17_30_05  "},
      {QLocale(QLocale::Korean, QLocale::SouthKorea), QTime(9, 5, 7), "SYMImp09_05_07  "},
      {QLocale(QLocale::English, QLocale::UnitedStates), QTime(23, 59, 59), "SYMImp23_59_59  "},
  };
  // setDefault changes the locale of the whole process, so the old one is kept and put back after
  // the loop. The checks inside are EXPECTs, which do not leave the test early and skip that.
  const QLocale before;
  for (const Case& c : cases) {
    QLocale::setDefault(c.locale);
    system.now.setTime(c.time);
    TA3kSYMFile f(Sym(SymDirectory("", {})));
    f.ReadDirectory();
    EXPECT_EQ(f.VolumeName(), c.name) << c.locale.name().toStdString();
  }
  QLocale::setDefault(before);
  TA3kSYMFile kept(Sym(SymDirectory(" My Kit", {})));
  kept.ReadDirectory();
  EXPECT_EQ(kept.VolumeName(), " My Kit") << "a name is left exactly as read";
}

TEST_F(SymFileTest, ShortAndMissingDirectoryFiles) {
  std::string full = SymDirectory("VOL", {{1, "\\A"}, {2, "\\B"}});
  // A head of 38 bytes and two entries of 38 make 114 bytes. Entry 2 is cut off, so A.002 finds no
  // name to pair with.
  TA3kSYMFile f(Sym(full.substr(0, 38 + 2 * 38)));  // entries 0 and 1 only
  Data({"A.001", "A.002"});
  f.ReadDirectory();
  f.MatchDataFiles();
  EXPECT_EQ(Paired(f), (Pairs{{1, "A.001"}})) << "what the file does not supply reads as nameless entries";
  // An entry the file does not reach counts as in use, yet it makes no pair because it has no
  // name.
  EXPECT_TRUE(f.EntryInUse(255));

  // An empty file and one a single byte short of the 38-byte head are read without an error and
  // give no pairs.
  for (size_t size : {0u, 37u}) {
    TA3kSYMFile tiny(Sym(full.substr(0, size)));
    EXPECT_EQ(tiny.ReadDirectory(), 0) << size;
    EXPECT_EQ(tiny.MatchDataFiles(), 0) << size;
  }
  // The head and 256 entries take 38 + 256 * 38 = 9766 bytes; the filler runs on from there to
  // 10000.
  TA3kSYMFile longer(Sym(full + std::string(10000 - full.size(), '\x7F')));  // 10000 bytes
  EXPECT_EQ(longer.ReadDirectory(), 0);
  EXPECT_EQ(longer.MatchDataFiles(), 2) << "what follows the 256 entries is not read";
  // Building the object for a missing path must not throw; the error belongs to ReadDirectory.
  TA3kSYMFile missing(dir / "nope/YAMAHA.SYM");
  EXPECT_THROW(missing.ReadDirectory(), vcl::EFOpenError);
}

TEST_F(SymFileTest, OnlyRegularFilesAreRead) {
  TA3kSYMFile f(Sym(SymDirectory("VOL", {{1, "\\A"}, {2, "\\B"}, {3, "\\C"}, {4, "\\D"}})));
  Data({"A.001"});
  // A plain open of a FIFO for reading waits until a writer comes, so taking one for a data file
  // could hang the import.
  ASSERT_EQ(mkfifo((dir / "A.002").c_str(), 0644), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, (dir / "A.003").c_str());
  // bind() alone makes the socket's file appear in the folder; nothing has to listen on it.
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  std::filesystem::create_directory(dir / "A.004");
  f.ReadDirectory();
  EXPECT_EQ(f.MatchDataFiles(), 4);
  EXPECT_EQ(Paired(f), (Pairs{{1, "A.001"}, {2, ""}, {3, ""}, {4, ""}}))
      << "only A.001 is a data file; the other entries pair without one";
  // Missing is what tells an entry paired without a file from one that has its data.
  for (size_t i : {2u, 3u, 4u}) EXPECT_TRUE(f.Pairs[i].Missing) << i;
  EXPECT_FALSE(f.Pairs[1].Missing);
  close(sock);

  // A folder in the directory file's place is refused as an unreadable file is.
  testsupport::TempDir other;
  // POSIX lets a directory be opened read-only, so a successful open alone would not tell it from
  // a file.
  std::filesystem::create_directory(other / "YAMAHA.SYM");
  TA3kSYMFile folder(other / "YAMAHA.SYM");
  EXPECT_THROW(folder.ReadDirectory(), vcl::EFOpenError);
}

TEST_F(SymFileTest, ManyDataFilesPairQuickly) {
  std::map<int, std::string> entries;
  for (int i = 1; i < 256; ++i) entries[i] = "\\SMPL\\W" + std::to_string(i);
  TA3kSYMFile f(Sym(SymDirectory("BIG", entries)));
  for (int i = 1; i <= 3000; ++i) {
    char name[16];
    // 7, 1007 and 2007 become F0.007, F1.007 and F2.007, so most numbers have three candidates and
    // the first in name order wins. Extensions 256 to 999 have no entry, and 000 meets the
    // nameless entry 0, which leaves 255 pairs.
    std::snprintf(name, sizeof name, "F%d.%03d", i / 1000, i % 1000);
    testsupport::WriteHostFile(dir / name, "x");
  }
  f.ReadDirectory();
  EXPECT_EQ(f.MatchDataFiles(), 255);
  EXPECT_EQ(Paired(f)[7], "F0.007");
}

// Writes the sym fuzz harness's seed corpus when BRIMVALE_SYM_SEEDS names its folder.
TEST(SymSeeds, Write) {
  const char* out = std::getenv("BRIMVALE_SYM_SEEDS");
  if (!out) GTEST_SKIP() << "set BRIMVALE_SYM_SEEDS to the corpus folder to write the seeds";
  // One shape of input each: ordinary, starting at entry 0, blank volume name, a high index, cut
  // short and empty. The cut at 100 bytes keeps the head, entry 0 and the first 24 bytes of entry
  // 1.
  struct Seed {
    const char* name;
    std::string bytes;
  } seeds[] = {
      {"drums.sym", SymDirectory("DRUMS", {{1, "\\SBNK\\KICK"}, {2, "\\SBNK\\SNARE"}, {3, "\\SMPL\\KICK-L"}})},
      {"from-zero.sym", SymDirectory("ZERO", {{0, "\\SMPL\\A"}, {1, "\\SMPL\\B"}})},
      {"no-name.sym", SymDirectory(std::string(16, ' '), {{2, "\\SBAC\\X"}})},
      {"beyond.sym", SymDirectory("FAR", {{250, "\\SMPL\\FAR"}})},
      {"short.sym", SymDirectory("SHORT", {{1, "\\SMPL\\A"}}).substr(0, 100)},
      {"empty.sym", ""},
  };
  for (const Seed& s : seeds) testsupport::WriteHostFile(std::string(out) + "/" + s.name, s.bytes);
}
