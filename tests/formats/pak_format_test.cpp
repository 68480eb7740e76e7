/*
 * Compares the bytes that the archive's header, directory entry and directory write with images
 * put together from the pakbytes helpers, and reads such images back. The Written overloads turn
 * an object into its bytes. In the other direction, Fill loads an image and SetPosition(0) rewinds
 * it, since Fill leaves the position at the end, where a read would find nothing. Fields without a
 * getter in these tests are checked by writing the object that was read and comparing the whole
 * image. Each test builds its own objects, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "formats/Pak.h"
#include "tests/formats/pak_bytes.h"

using namespace pakbytes;

namespace {

std::string Written(const TzulPakHeader& h) {
  vcl::TMemoryStream m;
  h.WriteToStream(m);
  return Contents(m);
}

std::string Written(const TzulPakDirectoryItem& e) {
  vcl::TMemoryStream m;
  e.WriteToStream(m);
  return Contents(m);
}

// The low byte of i * 131 repeats every 256 positions; the XOR with i >> 3 stretches that to 2048,
// longer than the 1110-byte header, so a field read from the wrong place does not match by
// repetition.
std::string Pattern(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed) ^ (i >> 3));
  return s;
}

}  // namespace

TEST(PakHeader, DefaultHeaderBytes) {
  const std::string b = Written(TzulPakHeader());
  // 2 + 2 + 4 + 4 + 50 + 8 + 16 + 1024 = 1110, which is also the offset where the first block of a
  // packed archive starts.
  ASSERT_EQ(b.size(), 1110u);
  EXPECT_EQ(b.substr(0, 2), std::string("\0\0", 2)) << "Version 0";
  EXPECT_EQ(b.substr(2, 2), std::string("\1\0", 2)) << "Revision 1";
  EXPECT_EQ(b.substr(4, 66), std::string(66, '\0'));
  EXPECT_EQ(b.substr(70, 16), std::string(16, 'X'));
  EXPECT_EQ(b.substr(86), std::string(1024, '\0'));
}

TEST(PakHeader, ReadAndWriteBackKeepsEveryByte) {
  std::string image = Pattern(1110, 7);
  // The description starts at 12, behind 2 + 2 + 4 + 4 bytes. It gets text and NUL fill so that
  // GetDescription has a known answer; the bytes around it stay pattern.
  image.replace(12, 50, field("BrimvalePC", 50));
  vcl::TMemoryStream m;
  Fill(m, image).SetPosition(0);
  TzulPakHeader h;
  h.ReadFromStream(m);
  EXPECT_EQ(m.Position(), 1110);
  EXPECT_EQ(le16(h.Version()), image.substr(0, 2));
  EXPECT_EQ(le16(h.Revision()), image.substr(2, 2));
  EXPECT_EQ(le32(h.DirOffset()), image.substr(4, 4));
  EXPECT_EQ(le32(h.EntryCount()), image.substr(8, 4));
  EXPECT_EQ(h.GetDescription(), "BrimvalePC");
  EXPECT_EQ(Written(h), image) << "Spare, Tag and Reserved go back as they came";

  h.SetVersion(1);
  h.SetRevision(0);
  h.SetDirOffset(0x01020304);
  h.SetEntryCount(0xA0B0C0D0);
  std::string expected = image;
  // The four setters may change the first 12 bytes only. Numbers go low byte first, so 0x01020304
  // is stored as 04 03 02 01.
  expected.replace(0, 12, le16(1) + le16(0) + le32(0x01020304) + le32(0xA0B0C0D0));
  EXPECT_EQ(Written(h), expected);
}

// A field that a short stream cannot supply whole keeps the value it had.
TEST(PakHeader, ShortStreamLeavesFieldsItCannotSupply) {
  // No default field contains 0xAB (they hold 0, 1 and 'X'), so even one byte wrongly taken from
  // the stream shows.
  const std::string source(1110, '\xAB');
  const std::string defaults = Written(TzulPakHeader());
  const struct {
    int at, width;
  } fields[] = {{0, 2}, {2, 2}, {4, 4}, {8, 4}, {12, 50}, {62, 8}, {70, 16}, {86, 1024}};
  // Most lengths end inside a field. With 61 bytes the description would need 12 + 50 = 62, so it
  // keeps its default while the four numbers before it are taken; 12 ends exactly between two
  // fields.
  for (int length : {0, 1, 3, 7, 12, 61, 85, 1109}) {
    std::string expected = defaults;
    for (auto f : fields)
      if (f.at + f.width <= length) expected.replace(f.at, f.width, source.substr(f.at, f.width));
    vcl::TMemoryStream m;
    Fill(m, source.substr(0, length)).SetPosition(0);
    TzulPakHeader h;
    h.ReadFromStream(m);
    EXPECT_EQ(Written(h), expected) << length << " bytes";
  }
}

TEST(PakFields, FixedWidthTextFields) {
  // Seeds 1 and 2 give no zero byte within the first 50 and 256 bytes. One there would end the
  // text early on reading back, as the "NUL inside" case shows.
  const std::string s50(50, 'd'), s60 = Pattern(60, 1), s256(256, 'n'), s300 = Pattern(300, 2);
  const struct {
    const char* what;
    bool name;  // the entry's Name (256) or the header's Description (50)
    std::string before, text, field_bytes, read_back;
  } cases[] = {
      {"short over a full field", false, s50, "abc", field("abc", 50), "abc"},
      {"empty", false, s50, "", std::string(50, '\0'), ""},
      {"exactly the width", false, "", s50, s50, s50},
      {"longer than the width", false, "", s60, s60.substr(0, 50), s60.substr(0, 50)},
      {"empty name", true, s256, "", std::string(256, '\0'), ""},
      {"name of 256", true, "", s256, s256, s256},
      {"name of 300", true, "", s300, s300.substr(0, 256), s300.substr(0, 256)},
      {"NUL inside", true, "", std::string("ab\0cd", 5), field(std::string("ab\0cd", 5), 256), "ab"},
  };
  // The old text is set first because a shorter one must clear what it leaves: "abc" over fifty
  // 'd' has to give 47 NULs, not 47 'd'.
  for (const auto& c : cases) {
    if (c.name) {
      TzulPakDirectoryItem e;
      e.SetName(c.before);
      e.SetName(c.text);
      EXPECT_EQ(Written(e).substr(0, 256), c.field_bytes) << c.what;
      EXPECT_EQ(e.GetName(), c.read_back) << c.what;
    } else {
      TzulPakHeader h;
      h.SetDescription(c.before);
      h.SetDescription(c.text);
      EXPECT_EQ(Written(h).substr(12, 50), c.field_bytes) << c.what;
      EXPECT_EQ(h.GetDescription(), c.read_back) << c.what;
    }
  }
  char buf[8];
  std::memset(buf, '#', sizeof buf);
  // The second argument is the last index, not a length: 4 copies five characters, and no
  // terminating NUL is added.
  CopyStrToArray(buf, 4, "abcdefg");
  EXPECT_EQ(std::string(buf, 8), "abcde###") << "nothing beyond the last index is touched";
}

TEST(PakEntry, EntryBytesAndReadBack) {
  TzulPakDirectoryItem e;
  EXPECT_EQ(Written(e), std::string(271, '\0'));
  // The padding spaces, at the end too, belong to the name and must come back untrimmed.
  e.SetName("VOL1            \\SMPL\\WAVE 1          ");
  e.SetKind(0x0201);
  e.SetOffset(0x11223344);
  e.SetSize(0x55667788);
  e.SetFlag(0x99);
  e.SetExtra(0xAABBCCDD);
  const std::string image = Entry("VOL1            \\SMPL\\WAVE 1          ", 0x0201, 0x11223344, 0x55667788, 0x99,
                                  0xAABBCCDD);
  EXPECT_EQ(Written(e), image);

  vcl::TMemoryStream m;
  Fill(m, image).SetPosition(0);
  TzulPakDirectoryItem r;
  r.ReadFromStream(m);
  EXPECT_EQ(r.GetName(), "VOL1            \\SMPL\\WAVE 1          ");
  EXPECT_EQ(r.Offset(), 0x11223344u);
  EXPECT_EQ(r.Size(), 0x55667788u);
  EXPECT_EQ(Written(r), image) << "kind, flag and extra are read back too";
}

TEST(PakDirectory, MoreThan65535EntriesRoundTrip) {
  // Beyond 16 bits, so that an index or count cut to 16 bits would show: entry 65536 would land on
  // entry 0.
  constexpr int n = 70000;
  TzulPakDirectory d;
  for (int i = 0; i < n; ++i) {
    auto e = std::make_unique<TzulPakDirectoryItem>();
    e->SetName("entry " + std::to_string(i));
    e->SetOffset(static_cast<uint32_t>(1110 + i));
    e->SetSize(static_cast<uint32_t>(i) * 3);
    ASSERT_EQ(d.Add(std::move(e)), i);
  }
  vcl::TMemoryStream m;
  d.WriteToStream(m);
  ASSERT_EQ(m.Size(), int64_t{n} * 271);
  EXPECT_EQ(Contents(m).substr(int64_t{65536} * 271, 271), Entry("entry 65536", 0, 1110 + 65536, 65536 * 3, 0, 0));

  m.SetPosition(0);
  TzulPakDirectory r;
  r.ReadFromStream(m, n);
  ASSERT_EQ(r.Count(), n);
  for (int i : {0, 65535, 65536, n - 1}) {
    EXPECT_EQ(r.Items(i).GetName(), "entry " + std::to_string(i));
    EXPECT_EQ(r.Items(i).Offset(), static_cast<uint32_t>(1110 + i));
    EXPECT_EQ(r.Items(i).Size(), static_cast<uint32_t>(i) * 3);
  }
  vcl::TMemoryStream again;
  r.WriteToStream(again);
  EXPECT_EQ(Contents(again), Contents(m));
}

TEST(PakDirectory, ReadStopsAtTheEndOfTheStream) {
  vcl::TMemoryStream m;
  // The stream holds 271 + 271 + 200 bytes, so the third entry lacks 71 and must not appear at
  // all.
  Fill(m, Entry("one", 1, 1110, 1, 1, 0) + Entry("two", 1, 1111, 2, 1, 0) + Entry("three", 1, 1113, 3, 1, 0).substr(0, 200))
      .SetPosition(0);
  TzulPakDirectory d;
  d.Add(std::make_unique<TzulPakDirectoryItem>());
  // The count is far more than the stream can supply, so the end of the data has to stop the loop.
  // The blank entry added before stays at index 0.
  d.ReadFromStream(m, 0xFFFFFFFF);
  ASSERT_EQ(d.Count(), 3) << "only whole entries the stream holds, appended";
  EXPECT_EQ(d.Items(1).GetName(), "one");
  EXPECT_EQ(d.Items(2).GetName(), "two");
}

TEST(PakDirectory, IndexErrorsAndClear) {
  TzulPakDirectory d;
  d.Clear();
  EXPECT_EQ(d.Count(), 0);
  vcl::TMemoryStream m;
  d.WriteToStream(m);
  EXPECT_EQ(m.Size(), 0) << "an empty directory writes nothing";
  d.Add(std::make_unique<TzulPakDirectoryItem>());
  d.Add(std::make_unique<TzulPakDirectoryItem>());
  // With two entries the valid indexes are 0 and 1; these are the nearest ones outside on either
  // side.
  for (int bad : {-1, 2}) {
    try {
      d.Items(bad);
      ADD_FAILURE() << bad;
    } catch (const vcl::Exception& e) {
      EXPECT_EQ(e.Message(), "List index out of bounds (" + std::to_string(bad) + ")");
    }
  }
  d.Clear();
  EXPECT_EQ(d.Count(), 0);
  EXPECT_THROW(d.Items(0), vcl::Exception);
}
