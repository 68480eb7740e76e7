#include <gtest/gtest.h>

#include <fcntl.h>

#include <functional>

#include "formats/Pak.h"
#include "tests/formats/pak_bytes.h"
#include "tests/support/TempDir.h"

using namespace pakbytes;
using testsupport::ReadHostFile;
using testsupport::WriteHostFile;

namespace {

const std::string kDescription = "\r\nA3k ArKive of VOL1\r\n------\r\n";
// The lengths of this and the next constant, 3000 and 12 bytes, are written out as numbers in the
// expected entries, so changing either string means changing those too.
const std::string kWave(3000, 'w');
const std::string kSample = "sample bytes";

void Add(TzulPak& pak, const std::string& data, const std::string& name, uint16_t kind = 1) {
  vcl::TMemoryStream m;
  Fill(m, data);  // left at its end: the archive rewinds it
  pak.AddFile(m, name, kind, 1, 0);
}

std::string Extract(TzulPak& pak, int index) {
  vcl::TMemoryStream m;
  pak.ExtractFile(index, m);
  return Contents(m);
}

// What an exported archive holds, entry by entry.
std::vector<std::string> ReadAll(const std::string& file) {
  // Opened read-only so that looking at an archive cannot alter the bytes a test compares later.
  // Destroy closes the file again; without it a later open could be refused as in use.
  TzulPak pak(file, false, TzulPakAccess::ReadOnly);
  std::vector<std::string> out;
  for (int i = 0; i < pak.Directory().Count(); ++i)
    out.push_back(pak.Directory().Items(i).GetName() + "=" + Extract(pak, i));
  pak.Destroy();
  return out;
}

// Asserts that f raises exactly this TzulPakException message.
void ExpectPakError(const std::function<void()>& f, const std::string& message, const std::string& what = "") {
  // Only TzulPakException is caught. An exception of another type leaves this function and fails
  // the test, so a stream error cannot pass for an archive refusal.
  try {
    f();
    ADD_FAILURE() << "no exception: " << what;
  } catch (const TzulPakException& e) {
    EXPECT_EQ(e.Message(), message) << what;
  }
}

class PakArchive : public ::testing::Test {
 protected:
  // Must stay declared before file, whose initialiser uses it: members are initialised in the
  // order of their declaration.
  testsupport::TempDir tmp;
  std::string file = tmp / "volume.a3k";
};

}  // namespace

TEST_F(PakArchive, MissingFileIsCreatedWithTheDefaultHeader) {
  TzulPak pak(file, true);
  // The first header on disk still has directory offset 0, although the object already answers
  // 1110. The real offset is written by the flush inside Destroy, which is why the two expected
  // headers differ.
  EXPECT_EQ(ReadHostFile(file), Header(0, 1, 0, 0, "")) << "written at once, before any flush";
  EXPECT_EQ(pak.Header().DirOffset(), 1110u);
  EXPECT_EQ(pak.Count(), 0u);
  EXPECT_EQ(OpenMode(file), O_RDWR);
  pak.Destroy();
  EXPECT_EQ(OpenMode(file), -1) << "closed by Destroy";
  EXPECT_EQ(ReadHostFile(file), Header(0, 1, 1110, 0, ""));
}

TEST_F(PakArchive, MissingFileThatMayNotBeCreated) {
  const struct {
    bool can_create;
    // The last case shows that permission to create does not outweigh read-only access: a missing
    // file is still refused and not made.
    TzulPakAccess access;
  } cases[] = {{false, TzulPakAccess::ReadWrite}, {false, TzulPakAccess::ReadOnly}, {true, TzulPakAccess::ReadOnly}};
  for (auto c : cases) {
    ExpectPakError([&] { TzulPak pak(file, c.can_create, c.access); },
                   "The file doesnt exist, and not allowed to create...");
    EXPECT_FALSE(std::filesystem::exists(file));
  }
}

TEST_F(PakArchive, FileThatCannotBeOpened) {
  try {
    // Creation is allowed here, so the call gets as far as making the file and fails on the
    // missing folder, with a stream exception instead of a TzulPakException.
    TzulPak pak(tmp / "no/such/folder/x.a3k", true);
    ADD_FAILURE();
  } catch (const vcl::EFCreateError& e) {
    EXPECT_NE(e.Message().find(tmp / "no/such/folder/x.a3k"), std::string::npos) << e.Message();
  }
  TzulPak first(file, true);
  // Both opens come from this same process, so the refusal applies between two objects of one
  // program as well, even for reading and despite the wording of the message.
  for (auto access : {TzulPakAccess::ReadWrite, TzulPakAccess::ReadOnly}) {
    try {
      TzulPak second(file, true, access);
      ADD_FAILURE() << "an open archive is not shared";
    } catch (const vcl::EFOpenError& e) {
      EXPECT_EQ(e.Message(), "Cannot open file \"" + file + "\". The file is in use by another process.");
    }
  }
  first.Destroy();
  EXPECT_THROW(TzulPak(tmp.path(), false, TzulPakAccess::ReadOnly), vcl::Exception) << "a folder";
  EXPECT_THROW(TzulPak(tmp.path(), false), vcl::Exception) << "a folder";
}

TEST_F(PakArchive, ExportedArchiveBytes) {
  for (const std::string& description : {kDescription, std::string()}) {
    // Without this the second round would open the first round's archive and append three more
    // entries to it.
    std::filesystem::remove(file);
    TzulPak pak(file, true);
    pak.Header().SetDescription("BrimvalePC");
    pak.Header().SetVersion(1);
    pak.Header().SetRevision(0);
    Add(pak, description, "/A3kFileInfo.txt", 0);
    Add(pak, kWave, "VOL1            \\SMPL\\WAVE 1          ");
    Add(pak, kSample, "VOL1            \\SBNK\\SAMPLE 1        ");
    pak.Pack();
    pak.Destroy();
    const std::string expected = Packed({{"/A3kFileInfo.txt", 0, description},
                                         {"VOL1            \\SMPL\\WAVE 1          ", 1, kWave},
                                         {"VOL1            \\SBNK\\SAMPLE 1        ", 1, kSample}});
    EXPECT_EQ(ReadHostFile(file), expected) << description.size();
    // Checks the expected image itself against the layout: with the 30-byte description it is 1110
    // + 30 + 3000 + 12 + 813 = 4965 bytes, and 4935 without.
    EXPECT_EQ(expected.size(), 1110 + description.size() + kWave.size() + kSample.size() + 271 * 3);
  }
}

TEST_F(PakArchive, AddFileWritesDataButNotHeaderOrDirectoryUntilFlush) {
  TzulPak pak(file, true);
  Add(pak, kWave, "one");
  Add(pak, "", "empty");
  Add(pak, kSample, "two");
  EXPECT_EQ(pak.Count(), 0u) << "the old count until a flush";
  // The first block fills 1110 to 4110, so the directory would now start at 4110. The empty entry
  // is given that offset and takes no room, so the next block starts there too and moves the
  // directory to 4122.
  EXPECT_EQ(pak.Directory().Items(1).Offset(), 1110 + kWave.size()) << "an empty entry sits at the directory offset";
  EXPECT_EQ(pak.Directory().Items(2).Offset(), 1110 + kWave.size()) << "which it does not move";
  EXPECT_EQ(ReadHostFile(file), Header(0, 1, 0, 0, "") + kWave + kSample);
  pak.Flush();
  EXPECT_EQ(pak.Count(), 3u);
  const uint32_t dir = static_cast<uint32_t>(1110 + kWave.size() + kSample.size());
  const std::string flushed = Header(0, 1, dir, 3, "") + kWave + kSample + Entry("one", 1, 1110, 3000, 1, 0) +
                              Entry("empty", 1, 4110, 0, 1, 0) + Entry("two", 1, 4110, 12, 1, 0);
  EXPECT_EQ(ReadHostFile(file), flushed);
  pak.Destroy();
  EXPECT_EQ(ReadHostFile(file), flushed) << "destroying without a pack flushes the same";
}

TEST_F(PakArchive, ExistingArchiveIsAppendedTo) {
  const std::string old = Packed({{"/A3kFileInfo.txt", 0, kDescription}, {"VOL1\\SMPL\\A", 1, kWave}});
  std::string junk(1000, 'j');
  // A changing pattern, because a tail of equal letters would look the same if the wrong part of
  // it had been kept.
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>('a' + i % 26);
  WriteHostFile(file, old + junk);
  TzulPak pak(file, true);
  EXPECT_EQ(pak.Count(), 2u);
  EXPECT_EQ(pak.Header().GetDescription(), "BrimvalePC");
  Add(pak, kSample, "VOL1\\SMPL\\B");
  pak.Destroy();
  // The old directory began at 1110 + 30 + 3000 = 4140, and the new 12-byte block goes there. The
  // three entries follow at 4152 and end at 4965. The old file's directory ended at 4682, so the
  // first 283 bytes of junk are overwritten, which is the 12 + 271 in the substr below.
  const uint32_t b_at = static_cast<uint32_t>(1110 + kDescription.size() + kWave.size());
  EXPECT_EQ(ReadHostFile(file), Header(1, 0, b_at + 12, 3, "BrimvalePC") + kDescription + kWave + kSample +
                                    Entry("/A3kFileInfo.txt", 0, 1110, static_cast<uint32_t>(kDescription.size()), 1, 0) +
                                    Entry("VOL1\\SMPL\\A", 1, 1110 + static_cast<uint32_t>(kDescription.size()), 3000, 1, 0) +
                                    Entry("VOL1\\SMPL\\B", 1, b_at, 12, 1, 0) + junk.substr(12 + 3 * 271 - 2 * 271))
      << "the new block overwrites the old directory; the file is not cut";
}

TEST_F(PakArchive, ArchiveWithoutEntriesStartsItsDataBehindTheHeader) {
  const std::string tail(2000, 't');
  // The stored directory offset, 99999, lies far beyond this 3110-byte file. With a count of 0 it
  // is not used, and data starts at 1110. The 3 data bytes and one entry then replace the first
  // 274 bytes of the tail.
  WriteHostFile(file, Header(1, 0, 99999, 0, "BrimvalePC") + tail);
  TzulPak pak(file, false);
  EXPECT_EQ(pak.Header().DirOffset(), 1110u);
  Add(pak, "abc", "x");
  EXPECT_EQ(pak.Directory().Items(0).Offset(), 1110u);
  pak.Destroy();
  EXPECT_EQ(ReadHostFile(file),
            Header(1, 0, 1113, 1, "BrimvalePC") + "abc" + Entry("x", 1, 1110, 3, 1, 0) + tail.substr(3 + 271));
}

TEST_F(PakArchive, ExtractFileAppendsAtTheDestinationsPosition) {
  WriteHostFile(file, Packed({{"desc", 0, ""}, {"data", 1, "DATA"}}));
  TzulPak pak(file, false, TzulPakAccess::ReadOnly);
  const struct {
    const char* what;
    int index;
    std::string before;
    int64_t position;
    std::string after;
  } cases[] = {
      {"empty destination", 1, "", 0, "DATA"},
      {"behind what it holds", 1, "prefix", 6, "prefixDATA"},
      {"not rewound first", 1, "prefix", 2, "prDATA"},
      {"size 0 adds nothing", 0, "prefix", 6, "prefix"},
  };
  for (const auto& c : cases) {
    vcl::TMemoryStream m;
    Fill(m, c.before).SetPosition(c.position);
    pak.ExtractFile(c.index, m);
    EXPECT_EQ(Contents(m), c.after) << c.what;
    // The index doubles as a flag: entry 0 is empty and leaves the position alone, while entry 1
    // moves it by its 4 bytes. In the third case, writing from 2 covers "efix" and ends at 6.
    EXPECT_EQ(m.Position(), c.position + (c.index ? 4 : 0)) << c.what << ": not rewound after";
  }
  vcl::TMemoryStream m;
  EXPECT_THROW(pak.ExtractFile(2, m), vcl::Exception);
  EXPECT_THROW(pak.ExtractFile(-1, m), vcl::Exception);
  pak.Destroy();
}

TEST_F(PakArchive, PackMovesBlocksTogetherAndCutsTheRest) {
  // An empty description entry, blocks with gaps between them, junk behind the directory.
  std::string image = Header(1, 0, 2000, 3, "BrimvalePC");
  // Each filler runs up to the offset that the entries below name: the blocks lie at 1200 and 1500
  // and the directory at 2000. Packing moves them to 1110 and 1114 and the directory to 1120. The
  // empty entry's offset of 1300 becomes 1110, the place where the next block would go.
  image += std::string(1200 - image.size(), 'g') + "AAAA";
  image += std::string(1500 - image.size(), 'g') + "BBBBBB";
  image += std::string(2000 - image.size(), 'g');
  image += Entry("empty", 0, 1300, 0, 1, 0) + Entry("a", 1, 1200, 4, 1, 0) + Entry("b", 1, 1500, 6, 1, 0) + "junk";
  WriteHostFile(file, image);
  {
    TzulPak pak(file, false);
    pak.Pack();
    pak.Destroy();
  }
  const std::string packed = Header(1, 0, 1120, 3, "BrimvalePC") + "AAAABBBBBB" + Entry("empty", 0, 1110, 0, 1, 0) +
                             Entry("a", 1, 1110, 4, 1, 0) + Entry("b", 1, 1114, 6, 1, 0);
  EXPECT_EQ(ReadHostFile(file), packed);

  WriteHostFile(file, packed + "more junk");
  TzulPak pak(file, true);
  pak.Pack();
  EXPECT_EQ(ReadHostFile(file), packed) << "blocks already together stay; what lies behind the directory goes";
  pak.Pack();
  pak.Destroy();
  EXPECT_EQ(ReadHostFile(file), packed) << "a second pack changes no byte";
}

TEST_F(PakArchive, PackRefusesBlocksThatWouldOverwriteEachOther) {
  // Entry 0 lies behind entry 1: moving it down first would overwrite entry 1's data.
  const std::string image = Header(1, 0, 1120, 2, "BrimvalePC") + "BBBBBBAAAA" + Entry("a", 1, 1116, 4, 1, 0) +
                            Entry("b", 1, 1110, 6, 1, 0);
  WriteHostFile(file, image);
  TzulPak pak(file, false);
  // Blocks are placed in directory order, so "a" would go to 1110 and destroy the first four bytes
  // of "b". The check has to come before the first move, since a pack that stopped halfway would
  // leave an archive with lost data.
  ExpectPakError([&] { pak.Pack(); }, "Cannot pack .a3k ArKive file \"" + file +
                                          "\": the data of entry 1 overlaps the data of the entries before it.");
  EXPECT_EQ(ReadHostFile(file), image) << "refused before anything moved";
  pak.Destroy();
  EXPECT_EQ(ReadHostFile(file), image);
  EXPECT_EQ(ReadAll(file), (std::vector<std::string>{"a=AAAA", "b=BBBBBB"}));
}

// The import opens read-only: a refused, foreign or merely read file stays as it was.
TEST_F(PakArchive, ReadOnlyArchiveIsNeverWritten) {
  // The last two images have an entry count of 0, the foreign one because its first 12 bytes are
  // zero, so they open as empty archives. A flush on closing would correct the odd offset 777 or
  // rewrite the header, and the comparison after Destroy would show it.
  const struct {
    const char* what;
    std::string image;
  } cases[] = {
      {"exported archive", Packed({{"/A3kFileInfo.txt", 0, kDescription}, {"VOL1\\SMPL\\A", 1, kWave}})},
      {"default header", Packed({{"/A3kFileInfo.txt", 0, kDescription}}, 0, 1, "")},
      {"no entries, odd directory offset", Header(1, 0, 777, 0, "BrimvalePC") + "trailing"},
      {"foreign file", std::string(12, '\0') + std::string(3000, '\xEE')},
  };
  for (const auto& c : cases) {
    WriteHostFile(file, c.image);
    TzulPak pak(file, false, TzulPakAccess::ReadOnly);
    EXPECT_EQ(OpenMode(file), O_RDONLY) << c.what;
    for (int i = 0; i < pak.Directory().Count(); ++i) Extract(pak, i);
    const std::string refusal = "The .a3k ArKive file \"" + file + "\" is open for reading only.";
    vcl::TMemoryStream m;
    ExpectPakError([&] { pak.AddFile(m, "x", 1, 1, 0); }, refusal, c.what);
    ExpectPakError([&] { pak.Flush(); }, refusal, c.what);
    ExpectPakError([&] { pak.Pack(); }, refusal, c.what);
    pak.Destroy();
    EXPECT_EQ(ReadHostFile(file), c.image) << c.what;
  }
}

TEST_F(PakArchive, FileShorterThanTheHeader) {
  // 1109 is one byte short of a full header, the largest length that must still be refused for
  // reading.
  for (size_t length : {0, 1, 1109}) {
    const std::string image(length, '\x5A');
    WriteHostFile(file, image);
    ExpectPakError([&] { TzulPak pak(file, false, TzulPakAccess::ReadOnly); },
                   "Cannot open .a3k ArKive file \"" + file + "\": the file is shorter than the 1110-byte header.");
    EXPECT_EQ(ReadHostFile(file), image);

    // Opened to be written it becomes a new archive, so nothing overlaps the header.
    TzulPak pak(file, length == 1);
    EXPECT_EQ(ReadHostFile(file), Header(0, 1, 0, 0, "")) << length;
    Add(pak, "abc", "x");
    pak.Destroy();
    EXPECT_EQ(ReadHostFile(file), Header(0, 1, 1113, 1, "") + "abc" + Entry("x", 1, 1110, 3, 1, 0)) << length;
  }
}

TEST_F(PakArchive, DamagedArchivesAreRefusedUntouched) {
  // Drops the four leading fields (2 + 2 + 4 + 4 bytes), so that archive can put its own directory
  // offset and count in front, including values that do not match the data.
  const std::string head = Header(1, 0, 1114, 1, "BrimvalePC").substr(12);  // from the description on
  auto archive = [&](uint32_t dir, uint32_t count, const std::string& rest) {
    return le16(1) + le16(0) + le32(dir) + le32(count) + head + rest;
  };
  const std::string one = Entry("a", 1, 1110, 4, 1, 0);
  // Several cases would pass if the sums were done in 32 bits. 1114 + 4294967295 * 271 wraps to
  // 843, and 4294967280 + 271 wraps to 255, both inside the 1385-byte file. For the wrapping
  // block, 4294967280 + 32 gives 16, which lies before the directory. The last case is off by a
  // single byte: 1111 + 4 = 1115, while the directory starts at 1114.
  const struct {
    const char* what;
    std::string image;
    std::string reason;
  } cases[] = {
      {"truncated directory", archive(1114, 2, "AAAA" + one + one.substr(0, 270)),
       "its directory of 2 entries at offset 1114 runs past the end of the file (1655 bytes)."},
      {"huge count", archive(1114, 0xFFFFFFFF, "AAAA" + one),
       "its directory of 4294967295 entries at offset 1114 runs past the end of the file (1385 bytes)."},
      {"directory beyond the end", archive(0xFFFFFFF0, 1, "AAAA" + one),
       "its directory of 1 entries at offset 4294967280 runs past the end of the file (1385 bytes)."},
      {"directory inside the header", archive(100, 1, "AAAA" + one), "its directory lies inside the header."},
      {"block past the end", archive(1114, 1, "AAAA" + Entry("a", 1, 1110, 0x7FFFFFFF, 1, 0)),
       "the data of entry 0 (offset 1110, 2147483647 bytes) lies outside the data between header and directory."},
      {"block offset and size wrap", archive(1114, 1, "AAAA" + Entry("a", 1, 0xFFFFFFF0, 0x20, 1, 0)),
       "the data of entry 0 (offset 4294967280, 32 bytes) lies outside the data between header and directory."},
      {"block inside the header", archive(1114, 1, "AAAA" + Entry("a", 1, 10, 4, 1, 0)),
       "the data of entry 0 (offset 10, 4 bytes) lies outside the data between header and directory."},
      {"block running into the directory", archive(1114, 1, "AAAA" + Entry("a", 1, 1111, 4, 1, 0)),
       "the data of entry 0 (offset 1111, 4 bytes) lies outside the data between header and directory."},
  };
  for (const auto& c : cases) {
    WriteHostFile(file, c.image);
    for (auto access : {TzulPakAccess::ReadOnly, TzulPakAccess::ReadWrite}) {
      // Creation is allowed on purpose: a damaged file that exists must be refused in both access
      // modes, not replaced by a new archive.
      ExpectPakError([&] { TzulPak pak(file, true, access); },
                     "Cannot open .a3k ArKive file \"" + file + "\": " + c.reason, c.what);
      EXPECT_EQ(ReadHostFile(file), c.image) << c.what;
    }
  }
}

// Offsets are signed 32-bit positions: an archive may not grow past 2^31 - 1 bytes. Sparse
// files near that size keep these cheap; only their header and their end are compared.
TEST_F(PakArchive, ArchiveStaysBelowTwoGigabytes) {
  // Writes only the header and one directory entry, whose data is the unwritten gap between them.
  // The stream closes when the lambda returns, so the archive can be opened right after it.
  auto make = [&](int64_t dir) {
    vcl::TFileStream f(file, vcl::fmCreate);
    const std::string h = Header(1, 0, static_cast<uint32_t>(dir), 1, "BrimvalePC");
    f.WriteBuffer(h.data(), 1110);
    f.SetPosition(dir);
    const std::string e = Entry("big", 1, 1110, static_cast<uint32_t>(dir - 1110), 1, 0);
    f.WriteBuffer(e.data(), 271);
  };
  auto bytes = [&](int64_t at, int64_t count) {
    vcl::TFileStream f(file, vcl::fmOpenRead);
    std::string b(static_cast<size_t>(count), '\0');
    f.SetPosition(at);
    // Cut to what was really read, so a count reaching past the end of the file gives just the
    // bytes up to the end.
    b.resize(static_cast<size_t>(f.Read(b.data(), count)));
    return b;
  };
  auto head_and_end = [&](int64_t end_from) { return bytes(0, 1110) + bytes(end_from, 1 << 20); };
  const std::string too_big = "\": the archive would grow past 2147483647 bytes.";
  const int64_t limit = 0x7FFFFFFF;
  const int64_t dir = limit - 10000;
  // 10000 - 542 = 9458 bytes, counting the directory entry that exists and the one being added.
  // Adding exactly that much brings the file to the limit, after which even an empty entry is
  // refused, since it needs 271 bytes of directory.
  const int64_t room = limit - dir - 2 * 271;  // data that still fits beside two entries
  {
    make(dir);
    TzulPak pak(file, false);
    Add(pak, std::string(static_cast<size_t>(room), 'r'), "fits");
    ExpectPakError([&] { Add(pak, "", "one too many"); },
                   "Cannot add \"one too many\" to .a3k ArKive file \"" + file + too_big);
    pak.Destroy();
    EXPECT_EQ(std::filesystem::file_size(file), static_cast<uintmax_t>(limit));
    EXPECT_EQ(bytes(dir, limit - dir),
              std::string(static_cast<size_t>(room), 'r') + Entry("big", 1, 1110, static_cast<uint32_t>(dir - 1110), 1, 0) +
                  Entry("fits", 1, static_cast<uint32_t>(dir), static_cast<uint32_t>(room), 1, 0));
  }
  {
    make(dir);
    const std::string image = head_and_end(dir);
    TzulPak pak(file, false);
    ExpectPakError([&] { Add(pak, std::string(static_cast<size_t>(room + 1), 'r'), "too big"); },
                   "Cannot add \"too big\" to .a3k ArKive file \"" + file + too_big);
    // The refused entry must not stay in the directory, or the flush in Destroy would write it
    // out.
    EXPECT_EQ(pak.Directory().Count(), 1);
    pak.Destroy();
    EXPECT_EQ(head_and_end(dir), image);
  }
  {
    // An archive already past the limit (its offsets are unsigned) opens, but is not packed.
    make(limit + 1);
    const std::string image = head_and_end(limit + 1);
    TzulPak pak(file, false);
    ExpectPakError([&] { pak.Pack(); }, "Cannot pack .a3k ArKive file \"" + file + too_big);
    pak.Destroy();
    EXPECT_EQ(head_and_end(limit + 1), image);
  }
}

// A new archive in a replacement's file names in its messages the file it will replace, not
// the hidden name it is written under, which the user never chose.
TEST_F(PakArchive, ANewArchiveInAReplacementNamesTheFileItReplaces) {
  const std::string big = tmp / "big.bin";
  {
    vcl::TFileStream f(big, vcl::fmCreate);
    f.SetSize(int64_t{0x7FFFFFFF});  // sparse: more than fits beside the header
  }
  vcl::TFileStream data(big, vcl::fmOpenRead);
  vcl::ReplacementFile replacement(file);
  TzulPak pak(replacement.NewStream());
  ExpectPakError([&] { pak.AddFile(data, "huge", 1, 0, 0); },
                 "Cannot add \"huge\" to .a3k ArKive file \"" + file + "\": the archive would grow past 2147483647 bytes.");
}
