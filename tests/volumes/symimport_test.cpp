/*
 * Runs ImportSymFile on floppy folders built in a temporary PC directory and checks what arrives
 * under partition 0:5:0 of the test disk. A test writes numbered data files and a YAMAHA.SYM that
 * maps entry numbers to object paths, sets the fault it needs, queues the box it expects, and only
 * then starts the import. The outcome is read from the return value, the object contents, the
 * window log and the recorded activity. When entries cannot be imported, the call returns false
 * and one box lists them with reasons. A directory file that cannot be opened or read raises
 * instead.
 */
#include <gmock/gmock.h>

#include <sys/stat.h>

#include <filesystem>

#include "platform/vcl/Classes.h"
#include "tests/disk/SymFileWriter.h"
#include "tests/support/PcFaults.h"
#include "tests/volumes/VolumeFixture.h"

using ::testing::ElementsAre;
using testsupport::SymDirectory;

namespace {

class SymImportTest : public VolumeTest {
 protected:
  // ImportSymFile takes only the directory file's path, so the target partition comes from the
  // window; the expected object paths start with 0:5:0 for this reason.
  SymImportTest() { window.partition_path = "0:5:0"; }
  testsupport::TempDir pc;
  testsupport::FakeSystem system;

  // The map keys are entry numbers, which the import matches with the three-digit extension of a
  // data file: entry 2 takes A.002. Each data file holds "data of" and its own name, so an
  // object's content tells which file it came from. A second call in one test replaces YAMAHA.SYM
  // but leaves the earlier data files in the folder.
  std::string Floppy(const std::string& volume, const std::map<int, std::string>& entries,
                     std::initializer_list<const char*> files) {
    for (const char* f : files) testsupport::WriteHostFile(pc / f, std::string("data of ") + f);
    std::string path = pc / "YAMAHA.SYM";
    testsupport::WriteHostFile(path, SymDirectory(volume, entries));
    return path;
  }
  // Serves for both the started and the finished line, which works because the fake clock gives
  // the same time at both ends of an import.
  std::string Time() const { return vcl::DateTimeToStr(system.now); }
};

}  // namespace

TEST_F(SymImportTest, CopiesEveryPairIntoTheNewVolume) {
  // The files are created out of number order, so a pairing by creation order would put A.002 into
  // KICK.
  std::string sym = Floppy("DRUMS", {{1, "\\SBNK\\KICK"}, {2, "\\SBNK\\SNARE"}, {3, "\\SMPL\\KICK-L"}},
                           {"A.002", "A.001", "A.003"});
  EXPECT_TRUE(ImportSymFile(sym));
  // ElementsAre fixes the whole log and its order: the volume comes first, and the copies follow
  // the entry numbers.
  EXPECT_THAT(window.log, ElementsAre("Creating Volume : [0:5:0\\DRUMS]",
                                      "Importing 3 files from YAMAHA.SYM (floppy) archive", "Sym Import started: " + Time(),
                                      "->" + pc / "A.001", "->" + pc / "A.002", "->" + pc / "A.003",
                                      "Copied 3 of 3 files from YAMAHA.SYM (floppy) archive",
                                      "Sym Import finished: " + Time()));
  EXPECT_EQ(testsupport::GetA3kFile("0:5:0\\DRUMS\\SBNK\\KICK"), "data of A.001");
  EXPECT_EQ(testsupport::GetA3kFile("0:5:0\\DRUMS\\SMPL\\KICK-L"), "data of A.003");
  // The entries name only SBNK and SMPL, yet the new volume must have all five type directories.
  for (const char* t : {"PROG", "SMPL", "SBAC", "SEQU", "SBNK"}) {
    int32_t h = a3kOpenDir((std::string("0:5:0\\DRUMS\\") + t).c_str(), 0);
    EXPECT_GE(h, 0) << t;
    a3kCloseDir(h);
  }
  const RecordedActivity& a = *window.activities.at(0);
  EXPECT_EQ(a.caption, "Importing YAMAHA.SYM floppy file...");
  EXPECT_EQ(a.progress.front(), std::make_pair(std::string("Importing SYM File..."), 0));
  // The gauge range of 300 is shared among the pairs: 300 / 3 = 100 for each, and three copies
  // bring it to 300.
  EXPECT_EQ(a.gauge, 300) << "100 per file";
  EXPECT_TRUE(a.closed);
}

TEST_F(SymImportTest, SkipsTheDirectoryFilesOwnDataAndCountsItInTheStep) {
  // a3000_sy.001 carries the number of entry 1 but is passed over as data. That is no failure: the
  // call still returns true and no box is expected.
  std::string sym = Floppy("KIT", {{1, "\\SMPL\\SELF"}, {2, "\\SMPL\\WAVE"}}, {"a3000_sy.001", "A.002"});
  EXPECT_TRUE(ImportSymFile(sym));
  // With two pairs the step is 300 / 2 = 150. Only WAVE is copied, so the gauge stops at 150
  // rather than 300.
  EXPECT_EQ(window.activities.at(0)->gauge, 150) << "300 divided by both pairs";
  EXPECT_EQ(testsupport::GetA3kFile("0:5:0\\KIT\\SMPL\\SELF"), "<missing>");
  EXPECT_EQ(testsupport::GetA3kFile("0:5:0\\KIT\\SMPL\\WAVE"), "data of A.002");
}

// A directory file with nothing to import leaves no new volume behind, and says so.
TEST_F(SymImportTest, NothingToImportMakesNoVolumeAndSaysSo) {
  std::string random(100, '\0');
  // The bytes follow a fixed rule modulo 256 (11, 48, 85, ... and 14 at index 7), so the noise is
  // the same in each run.
  for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>(i * 37 + 11);
  // A data file is present on purpose: without an entry in the directory file it is not enough to
  // start an import.
  const std::string none = Floppy("EMPTY", {}, {"A.001"});
  std::filesystem::create_directories(pc / "noise");
  // The noise needs a folder of its own, because both directory files must be called YAMAHA.SYM.
  const std::string noise = pc / "noise/YAMAHA.SYM";
  testsupport::WriteHostFile(noise, random);
  const auto before = testsupport::HostTree(disk.Root() + "/0:5:0");
  for (const std::string& sym : {none, noise}) {
    dialogs.Expect(vcl::BoxKind::Application, "Import", sym + " holds no entry that can be imported.", vcl::IDOK);
    EXPECT_FALSE(ImportSymFile(sym)) << sym;
    EXPECT_EQ(testsupport::HostTree(disk.Root() + "/0:5:0"), before) << sym;
  }
}

TEST_F(SymImportTest, EntriesOutsideTheVolumeAreSkipped) {
  Volume("0:5:0", "OTHER");
  // Entry 1 below would resolve to this object if its ".." were followed.
  Put("0:5:0\\OTHER\\SMPL\\KEEP", "precious");
  const auto before = testsupport::HostTree(disk.Root() + "/0:5:0/OTHER");
  // Four ways to miss the volume's own objects: climbing out with "..", one level too many, an
  // unknown type directory, and a colon in the name. The valid entry comes last, so it also shows
  // that the skipped ones do not stop the walk.
  std::string sym = Floppy("MINE", {{1, "\\..\\OTHER\\SMPL\\KEEP"}, {2, "\\SMPL\\A\\B"}, {3, "\\FOO\\X"},
                                    {4, "\\SMPL\\C:D"}, {5, "\\SMPL\\GOOD"}},
                           {"A.001", "A.002", "A.003", "A.004", "A.005"});
  // These paths start at the volume name, without the partition, unlike the paths listed for
  // failed copies.
  const char* const skipped[] = {"MINE\\..\\OTHER\\SMPL\\KEEP", "MINE\\SMPL\\A\\B", "MINE\\FOO\\X", "MINE\\SMPL\\C:D"};
  // Skipped entries stay in the total, hence 1 of 5 and not 1 of 1.
  std::string box = "Imported 1 of 5 objects from " + sym + ". Not imported:";
  for (const char* t : skipped) box += std::string("\n") + t + " - no object of the volume MINE; skipped";
  dialogs.Expect(vcl::BoxKind::Application, "Import incomplete", box, vcl::IDOK);
  EXPECT_FALSE(ImportSymFile(sym)) << "not all of it was imported";
  EXPECT_EQ(testsupport::HostTree(disk.Root() + "/0:5:0/OTHER"), before);
  for (const char* t : skipped)
    EXPECT_THAT(window.log, ::testing::Contains(std::string("Skipping entry outside the volume : [") + t + "]"));
  EXPECT_EQ(testsupport::GetA3kFile("0:5:0\\MINE\\SMPL\\GOOD"), "data of A.005");
}

TEST_F(SymImportTest, FailedCopiesAreLoggedAndDoNotCount) {
  std::string sym = Floppy("FULL", {{1, "\\SMPL\\A"}}, {"A.001"});
  // FailCall makes the nth call from now on return the given code, here the first copy to the disk
  // with -7, which is reported as "disk full". The assertion makes sure the fault is set; without
  // it the import would succeed.
  ASSERT_EQ(Harness().FailCall("a3kLocalToSfs", 1, -7), 0);
  dialogs.Expect(vcl::BoxKind::Application, "Import incomplete",
                 "Imported 0 of 1 objects from " + sym + ". Not imported:\n0:5:0\\FULL\\SMPL\\A" +
                     " - could not be copied from " + pc / "A.001" +
                     " - disk full",
                 vcl::IDOK);
  EXPECT_FALSE(ImportSymFile(sym));
  EXPECT_THAT(window.log, ::testing::Contains("Could not copy " + pc / "A.001" + " : disk full"));

  // Data files missing from the folder: each entry is named with the number it looked for.
  std::string sym2 = Floppy("GONE", {{1, "\\SMPL\\A"}, {2, "\\SMPL\\B"}}, {"B.001", "B.002"});
  // A.001 is left over from the first floppy and would serve entry 1, so it has to go along with
  // the two new files.
  std::filesystem::remove(pc / "A.001");
  std::filesystem::remove(pc / "B.001");
  std::filesystem::remove(pc / "B.002");
  dialogs.Expect(vcl::BoxKind::Application, "Import incomplete",
                 "Imported 0 of 2 objects from " + sym2 +
                     ". Not imported:\n0:5:0\\GONE\\SMPL\\A - no file numbered .001 in " + pc.path() +
                     "\n0:5:0\\GONE\\SMPL\\B - no file numbered .002 in " + pc.path(),
                 vcl::IDOK);
  EXPECT_FALSE(ImportSymFile(sym2));
  // The volumes made for them go again; one that cannot be removed is named as left empty.
  for (const char* volume : {"FULL", "GONE"})
    EXPECT_FALSE(std::filesystem::exists(disk.Root() + "/0:5:0/" + volume)) << volume;
  std::string sym3 = Floppy("STAYS", {{1, "\\SMPL\\A"}}, {"C.001"});
  std::filesystem::remove(pc / "C.001");
  // Five a3kFRm calls go through and the sixth fails, so the clean-up of the unused volume cannot
  // be completed and the box gets one more line at its end.
  ASSERT_EQ(Harness().FailCall("a3kFRm", 6, -1), 0);
  dialogs.Expect(vcl::BoxKind::Application, "Import incomplete",
                 "Imported 0 of 1 objects from " + sym3 +
                     ". Not imported:\n0:5:0\\STAYS\\SMPL\\A - no file numbered .001 in " + pc.path() +
                     "\nThe new volume 0:5:0\\STAYS was left empty.",
                 vcl::IDOK);
  EXPECT_FALSE(ImportSymFile(sym3));
  // Checked after a removal that broke off part-way: the type directories must be there even so.
  for (const char* type : {"PROG", "SBAC", "SBNK", "SMPL", "SEQU"})
    EXPECT_TRUE(std::filesystem::is_directory(disk.Root() + "/0:5:0/STAYS/" + type)) << "a volume that stays is whole";
}

TEST_F(SymImportTest, UnreadableDirectoryFileEndsTheImport) {
  // Here YAMAHA.SYM is itself a directory, so the name exists but cannot be opened as a file. The
  // other path fails because its folder is missing.
  std::filesystem::create_directories(pc / "folder/YAMAHA.SYM");
  testsupport::WriteHostFile(pc / "folder/A.001", "data");
  for (const std::string& sym : {pc / "missing/YAMAHA.SYM", pc / "folder/YAMAHA.SYM"}) {
    // Recorded activities pile up over the imports of a test; clearing them makes the count of 1
    // below belong to this pass.
    window.activities.clear();
    EXPECT_THROW(ImportSymFile(sym), vcl::EFOpenError) << sym;
    ASSERT_EQ(window.activities.size(), 1u);
    EXPECT_TRUE(window.activities[0]->closed) << "the activity window is closed on the way out";
    // The global must be null again after the exception, or later code would find a pointer to a
    // window that is gone.
    EXPECT_EQ(ActivityForm, nullptr);
  }
  EXPECT_THAT(window.log, ::testing::Not(::testing::Contains(::testing::StartsWith("Creating Volume"))))
      << "no volume is made";
}

// A directory file the system cannot read is not taken for a short or nameless one.
TEST_F(SymImportTest, FailedReadOfTheDirectoryFileEndsTheImport) {
  const std::string sym = Floppy("DRUMS", {{1, "\\SBNK\\KICK"}}, {"A.001"});
  testsupport::PcFaults faults;
  // The file opens normally and its first read fails, which tells this case apart from the open
  // errors of the previous test.
  ASSERT_TRUE(faults.Fail("FileRead", 1));
  // A try block instead of EXPECT_THROW, because the message is compared too: it must hold both
  // the path and the system's text for EIO.
  try {
    ImportSymFile(sym);
    ADD_FAILURE() << "no error";
  } catch (const vcl::EReadError& e) {
    EXPECT_EQ(e.Message(), "Cannot read from file \"" + sym + "\". " + std::strerror(EIO));
  }
  EXPECT_THAT(window.log, ::testing::Not(::testing::Contains(::testing::StartsWith("Creating Volume"))))
      << "no volume is made";
}

TEST_F(SymImportTest, EachEntryTakesOnlyTheFileOfItsNumber) {
  // A FIFO has the right name for entry 2 but is no regular file. Opening it for reading would
  // block until a writer appeared, so the import has to rule it out before opening it.
  ASSERT_EQ(mkfifo((pc / "A.002").c_str(), 0644), 0);
  // Two files carry number 1, and B.001 is written first, so the choice of A.001 cannot come from
  // creation order.
  std::string sym = Floppy("KIT", {{1, "\\SMPL\\ONE"}, {2, "\\SMPL\\TWO"}, {3, "\\SMPL\\THREE"}},
                           {"B.001", "A.001", "A.003"});
  dialogs.Expect(vcl::BoxKind::Application, "Import incomplete",
                 "Imported 2 of 3 objects from " + sym +
                     ". Not imported:\n0:5:0\\KIT\\SMPL\\TWO - no file numbered .002 in " + pc.path(),
                 vcl::IDOK);
  EXPECT_FALSE(ImportSymFile(sym)) << "one of three cannot be copied; and the import does not wait on the FIFO";
  EXPECT_THAT(window.log,
              ::testing::IsSupersetOf({"->" + pc / "A.001", "->" + pc / "A.003",
                                       std::string("Copied 2 of 3 files from YAMAHA.SYM (floppy) archive")}))
      << "A.001, the first in name order, for entry 1; entry 2 is never filled from elsewhere";
  EXPECT_EQ(testsupport::GetA3kFile("0:5:0\\KIT\\SMPL\\ONE"), "data of A.001");
  EXPECT_EQ(testsupport::GetA3kFile("0:5:0\\KIT\\SMPL\\TWO"), "<missing>");
  EXPECT_EQ(testsupport::GetA3kFile("0:5:0\\KIT\\SMPL\\THREE"), "data of A.003");
  // The spare B.001 must not turn up at all, neither for entry 1 nor as a substitute for the
  // missing entry 2.
  EXPECT_THAT(window.log, ::testing::Not(::testing::Contains(::testing::HasSubstr("B.001"))));
}

// An entry whose data file is missing fails alone, counts in the pairs, and is named with the
// number it looked for; the others are handed over.
TEST_F(SymImportTest, AMissingDataFileCostsOnlyItsEntry) {
  struct Case {
    const char* label;
    std::vector<int> entries;
    std::vector<std::string> files;
    int missing;
  } cases[] = {
      {"entries 1-4, the second missing", {1, 2, 3, 4}, {"A.001", "A.003", "A.004"}, 2},
      {"entries 5-8, the sixth missing: past the count of files", {5, 6, 7, 8}, {"A.005", "A.007", "A.008"}, 6},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh folder for each case keeps the data files of one case from filling the gap in the
    // other.
    testsupport::TempDir folder;
    std::map<int, std::string> entries;
    for (int e : c.entries) entries[e] = "\\SMPL\\W" + std::to_string(e);
    for (const std::string& f : c.files) testsupport::WriteHostFile(folder / f, "data of " + f);
    // The disk is kept between the cases, so each imports into a volume of its own: VOL1, then
    // VOL2.
    const std::string volume = "VOL" + std::to_string(++k);
    const std::string sym = folder / "YAMAHA.SYM";
    testsupport::WriteHostFile(sym, SymDirectory(volume, entries));
    char number[8];
    // Builds the extension as the box shows it: 2 becomes ".002", four characters and the closing
    // NUL.
    std::snprintf(number, sizeof number, ".%03d", c.missing);
    dialogs.Expect(vcl::BoxKind::Application, "Import incomplete",
                   "Imported 3 of 4 objects from " + sym + ". Not imported:\n0:5:0\\" + volume + "\\SMPL\\W" +
                       std::to_string(c.missing) + " - no file numbered " + number + " in " + folder.path(),
                   vcl::IDOK);
    window.log.clear();
    EXPECT_FALSE(ImportSymFile(sym));
    EXPECT_THAT(window.log, ::testing::Contains("Importing 4 files from YAMAHA.SYM (floppy) archive"));
    // The last log line is the one with the finishing time, so the copy count stands just before
    // it.
    EXPECT_EQ(window.log[window.log.size() - 2], "Copied 3 of 4 files from YAMAHA.SYM (floppy) archive");
    for (int e : c.entries) {
      const std::string got = testsupport::GetA3kFile("0:5:0\\" + volume + "\\SMPL\\W" + std::to_string(e));
      EXPECT_EQ(got, e == c.missing ? "<missing>" : "data of A.00" + std::to_string(e)) << e;
    }
  }
}

// A sample goes with the waveform it names on the same floppy: with that waveform's data
// file missing, the sample is held back too, and the rest is handed over.
TEST_F(SymImportTest, ASampleIsHeldBackWithTheWaveformItNames) {
  std::string sample(356, '\0');
  // The waveform's name sits at offset 120 of the sample, padded to 16 characters. The import has
  // to read this field to learn that S needs A.
  sample.replace(120, 16, testsupport::Pad16("A"));
  testsupport::WriteHostFile(pc / "K.002", sample);
  testsupport::WriteHostFile(pc / "K.003", "wave B");
  const std::string sym = pc / "YAMAHA.SYM";
  // K.001 was not written, so entry 1 fails for lack of a file. Entry 2 has its file but names A,
  // and entry 3 depends on neither.
  testsupport::WriteHostFile(sym, SymDirectory("KIT", {{1, "\\SMPL\\" + testsupport::Pad16("A")},
                                                       {2, "\\SBNK\\" + testsupport::Pad16("S")},
                                                       {3, "\\SMPL\\" + testsupport::Pad16("B")}}));
  const std::string dir = "0:5:0\\KIT\\";
  dialogs.Expect(vcl::BoxKind::Application, "Import incomplete",
                 "Imported 1 of 3 objects from " + sym + ". Not imported:\n" + dir + "SMPL\\" + Pad("A") +
                     " - no file numbered .001 in " + pc.path() + "\n" + dir + "SBNK\\" + Pad("S") + " - goes with " +
                     dir + "SMPL\\" + Pad("A") + ", which was not imported",
                 vcl::IDOK);
  EXPECT_FALSE(ImportSymFile(sym));
  EXPECT_EQ(testsupport::GetA3kFile(dir + "SBNK\\" + Pad("S")), "<missing>");
  EXPECT_EQ(testsupport::GetA3kFile(dir + "SMPL\\" + Pad("B")), "wave B");
  // The whole partition is searched, since a leftover under a temporary name would not show up in
  // the lookups by object name above.
  for (const std::string& entry : testsupport::HostTree(disk.Root() + "/0:5:0"))
    EXPECT_EQ(entry.find("-object~"), std::string::npos) << "the held-back copy is removed";
}
