// The sample object: its defaults on the disk, the waveform names, the sample positions and
// loads of short, exact and long files.
#include <gtest/gtest.h>

#include <climits>

#include "disk/A3kSBNKClass.h"
#include "tests/disk/ObjectFixture.h"

namespace {

using SbnkTest = ObjectTest;

// A new sample as the disk must hold it.
Bytes NewSample() {
  // 48 + 72 + 236 = 356, the sum of the three writes that Save makes. The 308 at offset 24 is the
  // same size without the first 48 bytes.
  Bytes b(356);
  b.Text(0, "FSFSDEV3SPLXSBNK").BE32(16, 0).BE32(20, 2).BE32(24, 308);
  b.U8(48, 16).U8(49, 12).Text(50, "newsample").Hex(66, "4A AC 09 02 36 B4 00 00");
  // The explicit length of 11 keeps the NULs inside the literal: one digit, seven NULs and "SMP",
  // which lands at offset 108.
  b.Text(84, "orgFmtNameXXXXXX").Text(100, std::string("0\0\0\0\0\0\0\0SMP", 11));
  b.Hex(168, "4A 04 01 20 47 05 01 20 49 0B 01 E0 48 0C 01 E0");
  b.Hex(208, "02 00 00 00 02 00 3C 3C  AC 44 AC 44  00 00");
  b.BE16(222, 5035).BE16(224, 5035).Hex(226, "7F 00 30 00").BE16(230, 9000).BE32(232, 1).BE32(236, 1);
  const uint32_t positions[6] = {0, 0, 1, 1, 0, 0};
  // Six big-endian words from offset 240 up to 263, the same places SetLengthInEitherOrder checks
  // after a change.
  for (int i = 0; i < 6; ++i) b.BE32(240 + 4 * i, positions[i]);
  b.Hex(264,
        "00 00 7F 04 00 7F 00 00 00 00 00 00 3F 00 64 00 00 00 7F 00 00 7F 7F 7F 00 00 1A 40 0A 00 7F 7F 7F 00 00 "
        "00 00 00 00 00 00 7F 7F 7F 00 00 00 00 00 00 00 0C 7F 7F 7E 08 7F 7F 00 00 00 00 01 27 00 01 00 00 00 01 "
        "7F 00 7F 00");
  b.Hex(338, "C1 E0 1E 3A 20 00 3E 20 E1 C6");
  return b;
}

TEST_F(SbnkTest, NewObjectSavesItsDefaultsAndSavesAgainTheSame) {
  TA3kSBank s(SbnkPath());
  NotedTransfers noted;
  ASSERT_TRUE(s.Save());
  EXPECT_EQ(NotedTransfers::Writes(), (std::vector<int32_t>{48, 72, 236}));
  const std::string first = Get(SbnkPath());
  EXPECT_EQ(first, NewSample().str());
  // Save leaves the object in disk order. The second Save must notice that and not swap again, or
  // the file would differ from the first.
  EXPECT_EQ(s.HostOrder, 0);
  ASSERT_TRUE(s.Save());
  EXPECT_EQ(Get(SbnkPath()), first);
}

TEST_F(SbnkTest, SetWaveNames) {
  const std::string sixteen = "SMP 014231    -L";
  struct Case {
    const char* label;
    // Applied in order to the same object, so a later call meets the names an earlier one left.
    std::vector<std::pair<std::string, std::string>> calls;
    std::string left, right;  // the two 16-byte fields afterwards
  } cases[] = {
      {"16 characters and an empty right name", {{sixteen, ""}}, sixteen, std::string(16, '\0')},
      {"two empty names change nothing", {{"", ""}}, std::string(16, '\0'), std::string(16, '\0')},
      {"a longer name is cut", {{"ABCDEFGHIJKLMNOPQRS", "R"}}, "ABCDEFGHIJKLMNOP", std::string("R") + std::string(15, '\0')},
      {"a shorter name ends with one NUL, the rest keeps",
       {{sixteen, sixteen}, {"KICK", ""}},
       std::string("KICK\0", 5) + sixteen.substr(5),
       sixteen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TA3kSBank s(SbnkPath());
    // In the last case "KICK" and its NUL replace the first five characters of the left field and
    // "14231    -L" stays behind them. The empty right name leaves that field untouched.
    for (const auto& [l, r] : c.calls) s.SetWaveNames(l, r);
    ASSERT_TRUE(s.Save());
    const std::string file = Get(SbnkPath());
    EXPECT_EQ(file.substr(120, 16), c.left);
    EXPECT_EQ(file.substr(136, 16), c.right);
    std::string rest = file, expected = NewSample().str();
    // Blanks both fields, offsets 120 to 151, in the two images so that the comparison covers the
    // other 324 bytes.
    rest.replace(120, 32, 32, '\0');
    expected.replace(120, 32, 32, '\0');
    EXPECT_EQ(rest, expected) << "nothing outside the two fields is written";
  }
  TA3kSBank s(SbnkPath());
  s.SetWaveNames(sixteen, "KICK");
  EXPECT_EQ(s.LeftWaveName(), sixteen);
  // The getter stops at the NUL, while a name that fills its field, like the left one, ends at 16
  // characters.
  EXPECT_EQ(s.RightWaveName(), "KICK");
}

TEST_F(SbnkTest, SetLengthInEitherOrder) {
  struct Case {
    int32_t n;
    // The length minus 4 in unsigned 32-bit arithmetic: 1000 gives 996, 3 wraps to 0xFFFFFFFF and
    // INT32_MIN, as 0x80000000, gives 0x7FFFFFFC. SetLength neither refuses nor limits such
    // values.
    uint32_t loop;
  } cases[] = {{1000, 996}, {4, 0}, {3, 0xFFFFFFFF}, {0, 0xFFFFFFFC}, {INT32_MIN, 0x7FFFFFFC}};
  for (const Case& c : cases) {
    for (bool disk_order : {false, true}) {
      SCOPED_TRACE(std::to_string(c.n) + (disk_order ? " in disk order" : " in host order"));
      TA3kSBank s(SbnkPath());
      // A new object is in host order. SetLength has to write its values in whichever order it
      // finds and leave that order in place, or the save would store them reversed.
      if (disk_order) s.SwapByteOrder();
      s.SetLength(c.n);
      EXPECT_EQ(s.HostOrder, disk_order ? 0 : 1);
      if (disk_order) {
        EXPECT_EQ(be32(s.SampleStruct() + 120), c.loop) << "positions in big-endian form";
      }
      ASSERT_TRUE(s.Save());
      const std::string file = Get(SbnkPath());
      const auto n = static_cast<uint32_t>(c.n);
      // Pairs with the offsets in the next line: the loop value goes to 240, 256, 348 and 352, the
      // length to 244 and 260. The words at 248 and 252 must become 0, where a new sample holds 1.
      const uint32_t expected[8] = {c.loop, n, 0, 0, c.loop, n, c.loop, c.loop};
      const size_t at[8] = {240, 244, 248, 252, 256, 260, 348, 352};
      for (int i = 0; i < 8; ++i) EXPECT_EQ(FileBE32(file, at[i]), expected[i]) << "offset " << at[i];
    }
  }
}

TEST_F(SbnkTest, LoadsShortExactAndLongFiles) {
  TA3kSBank written(SbnkPath());
  written.SetWaveNames("SMP 000001    -L", "SMP 000001    -R");
  written.SetLength(1000);
  ASSERT_TRUE(written.Save());
  const std::string exact = Get(SbnkPath());
  ASSERT_EQ(exact.size(), 356u);
  // The bytes of an untouched object, used below to check whatever part a short file did not
  // cover.
  const std::string fresh = Image(TA3kSBank(SbnkPath()).WaveHdr(), 356);

  struct Case {
    const char* label;
    std::string file;
    // The first two reads take 48 + 72 = 120 bytes, so the third gets the rest, at most 236: 80
    // for a file of 200. A file of exactly 120 bytes gives 0 here and still loads.
    int32_t last_read;
  } cases[] = {
      {"356 bytes", exact, 236},
      {"400 bytes", exact + std::string(44, '\x55'), 236},
      {"200 bytes", exact.substr(0, 200), 80},
      {"120 bytes", exact.substr(0, 120), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Put(SbnkPath(), c.file);
    TA3kSBank s(SbnkPath());
    NotedTransfers noted;
    ASSERT_TRUE(s.Load());
    EXPECT_EQ(NotedTransfers::Reads(), (std::vector<int32_t>{48, 72, c.last_read}));
    // The size of the file itself, so 400 for the long one although only 356 bytes of it are read.
    EXPECT_EQ(s.FileSize, static_cast<int32_t>(c.file.size()));
    EXPECT_EQ(s.HostOrder, 1);
    const size_t got = std::min<size_t>(c.file.size(), 356);
    if (got == 356) {
      EXPECT_EQ(s.LeftWaveName(), "SMP 000001    -L");
      EXPECT_EQ(s.RightWaveName(), "SMP 000001    -R");
      // SetLength(1000) stored 1000 - 4 = 996 at this offset.
      EXPECT_EQ(host32(s.WaveHdr() + 240), 996u) << "positions in host order";
      EXPECT_EQ(host16(s.WaveHdr() + 230), 9000u);
    }
    // Back in disk order the object holds the file's bytes and, where the file ended, the
    // constructor's bytes.
    s.SwapByteOrder();
    EXPECT_EQ(Image(s.WaveHdr(), got), c.file.substr(0, got));
    // For the file of 200 bytes this covers the remaining 156; for full and longer files both
    // sides are empty.
    EXPECT_EQ(Image(s.WaveHdr() + got, 356 - got), fresh.substr(got));
  }
}

TEST_F(SbnkTest, LoadFailuresShowTheirBox) {
  // In the last case the first read asks for 48 bytes and gets 30, which is accepted; the second
  // then gets nothing, so the failure is reported for the common header.
  struct Case {
    const char* label;
    bool exists;
    std::string bytes;
    const char* fail;  // entry point made to fail with an i/o error, first call
    std::string box;
    int32_t closes;
  } cases[] = {
      {"missing", false, "", nullptr, "Could not open Valid Sample Bank File - no such file or directory", 0},
      {"zero length", true, "", nullptr, "Could not open Valid Sample Bank File - the file is empty", 1},
      {"size not known", true, "x", "a3kGetFileSize", "Could not open Valid Sample Bank File - i/o error", 1},
      {"a file of 30 bytes ends in the common header", true, std::string(30, 'x'), nullptr,
       "Could not read Sample common header - end of file", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    a3kFRm(SbnkPath().c_str());
    if (c.exists) Put(SbnkPath(), c.bytes);
    // Armed after the file is written and just before the load, so that the first size query to
    // fail is the one Load makes.
    if (c.fail) Harness().FailCall(c.fail, 1, -1);
    const int32_t closes = Calls("a3kFClose");
    TA3kSBank s(SbnkPath());
    ExpectFatal(c.box);
    EXPECT_FALSE(s.Load());
    EXPECT_EQ(Calls("a3kFClose") - closes, c.closes);
  }
}

}  // namespace
