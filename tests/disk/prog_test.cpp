// The program object: loads of whole files and of the name alone, the banks, the dump.
#include <gtest/gtest.h>

#include "disk/A3kPROGClass.h"
#include "tests/disk/ObjectFixture.h"

namespace {

using ProgTest = ObjectTest;

// The name a bank entry is expected to hold, filled to the 16 characters of its field.
std::string Bank(int i) { return PadRight("BANK " + std::to_string(i), 16); }

TEST_F(ProgTest, LoadListsTheBanksTheFileHolds) {
  struct Case {
    const char* label;
    // The count stated in the header; entries is how many the file really holds. The third case
    // sets them apart, 4 against 2.
    uint16_t no_of_bank;
    size_t entries;
    // Bytes the second read returns: 288 - 48 = 240 up to the banks, since the first read took 48,
    // plus 56 for each entry present. Three banks give 240 + 168 = 408.
    int32_t second_read;
    std::vector<std::string> banks;  // the first noOfBank names, at most 999
  } cases[] = {
      {"no bank", 0, 0, 240, {}},
      {"three banks", 3, 3, 240 + 3 * 56, {Bank(0), Bank(1), Bank(2)}},
      {"a file that ends before its banks", 4, 2, 240 + 2 * 56, {Bank(0), Bank(1), "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Put(ProgPath(), ProgramFile("Piano   ", c.no_of_bank, c.entries));
    TA3kProg p(ProgPath());
    NotedTransfers noted;
    ASSERT_TRUE(p.Load());
    EXPECT_EQ(NotedTransfers::Reads(), (std::vector<int32_t>{48, c.second_read}));
    EXPECT_EQ(p.HostOrder, 1);
    EXPECT_EQ(p.ProgramName, "Piano   ");
    // The count is the one in the header even if the file ends early; the names of the absent
    // entries then come back empty.
    ASSERT_EQ(p.noOfBank(), c.no_of_bank);
    std::vector<std::string> banks;
    // Both limits matter, as the count comes from the file and may exceed the entries the object
    // has room for.
    for (int32_t i = 0; i < p.noOfBank() && i < TA3kProg::MaxBanks; ++i) banks.push_back(p.BankName(i));
    EXPECT_EQ(banks, c.banks);
  }
}

TEST_F(ProgTest, MoreThan999BanksAreReadAsFarAsTheObjectHolds) {
  // The header claims 1200 banks and the file holds 1001, so the read is limited by the object's
  // room and not by either number.
  std::string file = ProgramFile("BIG     ", 1200, 1001);
  Put(ProgPath(), file);
  TA3kProg p(ProgPath());
  NotedTransfers noted;
  ASSERT_TRUE(p.Load());
  // 288 + 999 * 56 = 56232 bytes are wanted in all, and 48 are already read, which leaves 56184
  // for the second read.
  EXPECT_EQ(NotedTransfers::Reads(), (std::vector<int32_t>{48, 288 + 999 * 56 - 48}));
  // The count is not cut down to 999. Code that loops over it relies on BankName returning an
  // empty string for an index outside 0 to 998.
  EXPECT_EQ(p.noOfBank(), 1200);
  EXPECT_EQ(p.BankName(998), Bank(998));
  EXPECT_EQ(p.BankName(999), "") << "there is no room for a 1000th entry";
  EXPECT_EQ(p.BankName(-1), "");
}

TEST_F(ProgTest, ProgramNameEndsAtItsFirstNulOrAfterEight) {
  struct Case {
    std::string field, name;
  } cases[] = {
      {"ABCDEFGH", "ABCDEFGH"},
      {std::string("ABC\0\0\0\0\0", 8), "ABC"},
      {std::string("\0BCDEFGH", 8), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The byte after the name (flag) is not a NUL either.
    std::string file = ProgramFile(c.field, 0, 0);
    // The name fills offsets 120 to 127. Without the limit of eight, a full name would run on into
    // this byte and come out as "ABCDEFGHZ".
    file[128] = 'Z';
    Put(ProgPath(), file);
    TA3kProg loaded(ProgPath());
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.ProgramName, c.name);
    // A second object, so that the name cannot be left over from the Load above.
    TA3kProg named(ProgPath());
    ASSERT_TRUE(named.LoadName());
    EXPECT_EQ(named.ProgramName, c.name);
  }
}

TEST_F(ProgTest, LoadNameReadsOnlyTheFirst128BytesAndTouchesNothingElse) {
  Put(ProgPath(), ProgramFile("Strings ", 3, 3));
  TA3kProg p(ProgPath());
  const std::string before = Image(p.WaveHdr(), TA3kProg::ImageSize);
  NotedTransfers noted;
  ASSERT_TRUE(p.LoadName());
  // 48 + 80 = 128, which is just past the name at 120 to 127.
  EXPECT_EQ(NotedTransfers::Reads(), (std::vector<int32_t>{48, 80}));
  EXPECT_EQ(p.ProgramName, "Strings ");
  EXPECT_EQ(p.HostOrder, 0);
  // LoadName must take the name without storing the bytes in the object's image. After it, only
  // ProgramName is filled in; the banks and the other fields need a Load.
  EXPECT_EQ(Image(p.WaveHdr(), TA3kProg::ImageSize), before);
}

TEST_F(ProgTest, LoadNameOfAShortFile) {
  struct Case {
    const char* label;
    // The name starts at 120. A file of 124 bytes has four of its characters; one of 100 has none,
    // but its second read still returns 52 bytes, so the load succeeds with an empty name. At 48
    // bytes the second read returns nothing, which is the end-of-file failure.
    size_t size;
    bool ok;
    std::string name;
  } cases[] = {
      {"ends inside the name", 124, true, "Stri"},
      {"ends before the name", 100, true, ""},
      {"ends after the header", 48, false, "kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Put(ProgPath(), ProgramFile("Strings ", 0, 0).substr(0, c.size));
    TA3kProg p(ProgPath());
    // A mark that shows whether LoadName assigned the name: a failure must leave it, and a success
    // must replace it even with an empty one.
    p.ProgramName = "kept";
    if (!c.ok) ExpectFatal("Could not open Valid Program File - end of file");
    EXPECT_EQ(p.LoadName(), c.ok);
    EXPECT_EQ(p.ProgramName, c.name);
  }
}

TEST_F(ProgTest, LoadFailuresShowTheirBox) {
  struct Case {
    const char* label;
    bool exists;
    std::string bytes;
    std::string box;
    // A missing file is not opened, so there is nothing to close; an empty one is opened before
    // its size is refused, and must be closed.
    int32_t closes;
  } cases[] = {
      {"missing", false, "", "Could not open Valid Program File - no such file or directory", 0},
      {"zero length", true, "", "Could not open Valid Program File - the file is empty", 1},
  };
  for (const Case& c : cases) {
    for (bool name_only : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (name_only ? ", LoadName" : ", Load"));
      a3kFRm(ProgPath().c_str());
      if (c.exists) Put(ProgPath(), c.bytes);
      const int32_t closes = Calls("a3kFClose");
      TA3kProg p(ProgPath());
      ExpectFatal(c.box);
      EXPECT_FALSE(name_only ? p.LoadName() : p.Load());
      EXPECT_EQ(Calls("a3kFClose") - closes, c.closes);
      EXPECT_EQ(p.HostOrder, 0) << "nothing was converted";
    }
  }
}

TEST_F(ProgTest, DumpToLogReadBack) {
  Bytes b(288 + 56);
  // The last value has its top bit set and must be printed unsigned, as 4294967280.
  b.Text(0, "FSFSDEV3SPLXPROG").BE32(16, 0x01020304).BE32(20, 2).BE32(24, 0xFFFFFFF0);
  b.U8(48, 7).U8(49, 200).Text(50, "GRAND PIANO     ").Text(66, "KEYWORD!");
  // The text after the NUL must not show in the dump, while the volume name fills all 16 bytes and
  // must end at the field's width without a NUL.
  b.BE32(76, 19990101).BE32(80, 344).Text(84, std::string("FMT\0junk", 8)).Text(100, "ORIGIN VOLUME 16");
  b.Text(116, "DPN");
  // 513 is 0x0201 and would print as 258 if its bytes were not swapped; 65535 checks that the
  // value is printed unsigned.
  b.Text(120, std::string("Grand\0\0\0", 8)).Text(128, "fl").BE16(130, 513).BE16(132, 65535);
  // Sixteen one-byte fields follow each other from offset 134. A different letter in each makes a
  // field read from the wrong offset show up in the dump.
  b.Text(134, "ABCDEFGHIJKLMNOP").BE16(150, 1);
  // The bytes 01 02 follow eight bytes that must stay as they are, and a second word is placed at
  // 232 + 8 + 30 = 270, to check the conversion at both places.
  b.Hex(152, "11 22 33 44 55 66 77 88  01 02").BE16(232 + 8 + 30, 0x1234);
  b.Text(288, "PIANO BANK      ");
  Put(ProgPath(), b);
  TA3kProg p(ProgPath());
  ASSERT_TRUE(p.Load());
  p.DumpToLog();
  EXPECT_EQ(log.Lines, (std::vector<std::string>{
                           "A3kProg dump:",
                           "File Header",
                           "-----------",
                           " FSFSId: [FSFS]",
                           " DEV3Id: [DEV3]",
                           " SPLXId: [SPLX]",
                           " TypeId: [PROG]",
                           "version: 2",
                           "objsize: 4294967280",
                           "A3kPgm.vceCommon",
                           "----------------",
                           "   objType: [7]",
                           "   objFlag: [200]",
                           "      name: [GRAND PIANO     ]",
                           "   keyWord: [KEYWORD!]",
                           "      date: [19990101]",
                           "      size: [344]",
                           "orgFmtName: [FMT]",
                           "orgVolName: [ORIGIN VOLUME 16]",
                           "orgDevName: [D]",
                           "     pgmNo: [P]",
                           "      next: [N]",
                           "        name: [Grand]",
                           "        flag: [f]",
                           "     lfoFlag: [l]",
                           "   ctrlReset: [513]",
                           "      toggle: [65535]",
                           "       ADpan: [A]",
                           " ADoutSelect: [B]",
                           "    ADoutVol: [C]",
                           "   ADoutAsgn: [D]",
                           "ADoutAsgnVol: [E]",
                           "      volume: [F]",
                           "    fineTune: [G]",
                           "  coarseTune: [H]",
                           "   transpose: [I]",
                           "       lfoCh: [J]",
                           "   portaType: [K]",
                           "   portaRate: [L]",
                           "   portaTime: [M]",
                           "     SHSpeed: [N]",
                           "       tempo: [O]",
                           "     lfoNote: [P]",
                           "    noOfBank: [1]",
                       }));
  // The parameter words are converted too; their leading 8 bytes are not.
  EXPECT_EQ(Image(p.Body() + 32, 10), Image(reinterpret_cast<const uint8_t*>("\x11\x22\x33\x44\x55\x66\x77\x88\x02\x01"), 10));
  // Body() starts at file offset 120, so 112 + 8 + 30 within it is offset 270, where the word was
  // put above.
  EXPECT_EQ(host16(p.Body() + 112 + 8 + 30), 0x1234);
  EXPECT_EQ(be32(p.WaveHdr() + frame::PCMOffset), 0x01020304u) << "PCMOffset stays in disk order";
}

TEST_F(ProgTest, DumpWritesAOneCharacterFieldAsItsByte) {
  Bytes b(288);
  // Offset 117 is the pgmNo byte and 134 the ADpan byte. One gets a printable value and the other
  // a NUL, which must be written out and not end the line.
  b.Text(0, "FSFSDEV3SPLXPROG").U8(117, 0x41).U8(134, 0);
  Put(ProgPath(), b);
  TA3kProg p(ProgPath());
  ASSERT_TRUE(p.Load());
  p.DumpToLog();
  ASSERT_EQ(log.Lines.size(), 44u);
  EXPECT_EQ(log.Lines[20], "     pgmNo: [A]");
  // The length of 17 is given because the string would otherwise be cut at the NUL inside the
  // brackets.
  EXPECT_EQ(log.Lines[27], std::string("       ADpan: [\0]", 17));
}

}  // namespace
