/*
 * Checks the string, path and number helpers, mostly with tables of inputs and expected results.
 * Each case stands alone, and its label or input is printed on failure, so a row can be added
 * without touching the loop. Expectations do not stop a test, so one run reports every failing
 * row.
 */
#include <gtest/gtest.h>

#include "disk/brimvaleutils.h"

namespace {

struct TextCase {
  const char* label;
  std::string in;
  std::string out;
};

}  // namespace

// Inside single quotes everything is kept; outside them blanks, control characters, DEL and 8-bit
// characters are dropped. A quote after a backslash does not open a quoted part, so the blank
// following it still goes.
TEST(BrimvaleUtils, StripUnprintable) {
  const TextCase cases[] = {
      {"blanks and tabs go", "a b\tc \r\nd", "abcd"},
      {"quoted blank stays", "x 'a b' y", "x'a b'y"},
      {"escaped quote does not quote", "x\\' a", "x\\'a"},
      {"quote in first position counts", "' a' b", "' a'b"},
      {"unclosed quote keeps the rest", "a 'b c\td", "a'b c\td"},
      {"8-bit and DEL go outside quotes", "A\x7F\xE9Z", "AZ"},
      {"empty", "", ""},
  };
  for (const TextCase& c : cases) EXPECT_EQ(StripUnprintable(c.in), c.out) << c.label;
}

// Both functions split at the first occurrence of the separator, which belongs to neither part.
// Without a separator the whole text counts as before and nothing as after.
TEST(BrimvaleUtils, StrBeforeAndStrAfter) {
  struct Case {
    const char* label;
    std::string s, sub, before, after;
  } cases[] = {
      {"partition-list item", "0:5:0 A3000 DISK", " ", "0:5:0", "A3000 DISK"},
      {"separator absent", "0:5:0", "\\", "0:5:0", ""},
      {"separator first", "\\VOL", "\\", "", "VOL"},
      {"separator last", "VOL\\", "\\", "VOL", ""},
      {"first of several", "a\\b\\c", "\\", "a", "b\\c"},
      {"longer separator", "ab--cd--ef", "--", "ab", "cd--ef"},
      {"empty separator counts as absent", "abc", "", "abc", ""},
      {"empty text", "", "\\", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StrBefore(c.s, c.sub), c.before) << c.label;
    EXPECT_EQ(StrAfter(c.s, c.sub), c.after) << c.label;
  }
  // The separator is followed by 300 characters, of which 255 come back.
  EXPECT_EQ(StrAfter("x\\" + std::string(300, 'y'), "\\"), std::string(255, 'y')) << "at most 255 characters";
}

// PadRight only lengthens and TruncateStr only shortens, so a fixed-width field needs both for
// text of unknown length. A zero or negative width leaves PadRight's text as it was.
TEST(BrimvaleUtils, PadAndTruncate) {
  EXPECT_EQ(PadRight("ab", 4), "ab  ");
  EXPECT_EQ(PadRight("abcde", 4), "abcde");
  EXPECT_EQ(PadRight("abcd", 4), "abcd");
  EXPECT_EQ(PadRight("", 16), std::string(16, ' '));
  EXPECT_EQ(PadRight("ab", 0), "ab");
  EXPECT_EQ(PadRight("ab", -4), "ab");
  EXPECT_EQ(TruncateStr("ABCDEFGHIJKLMNOPQRST", 16), "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(TruncateStr("short", 16), "short");
  EXPECT_EQ(TruncateStr("abc", 0), "");
}

// A path needs a partition, volume, type and item. The volume may be empty but the item may not,
// and one backslash at the very end counts as part of the item's name.
TEST(BrimvaleUtils, A3kPaths) {
  struct Case {
    const char* label;
    std::string path;
    bool valid;
    std::string volume, type, item;
  } cases[] = {
      {"four parts", "0:5:0\\MY VOLUME       \\SMPL\\WAVE 1          ", true, "MY VOLUME       ", "SMPL",
       "WAVE 1          "},
      {"backslash after the name", "0:5:0\\VOL\\SBNK\\NAME\\", true, "VOL", "SBNK", "NAME\\"},
      {"empty volume", "0:5:0\\\\SMPL\\NAME", true, "", "SMPL", "NAME"},
      {"ends after the type", "0:5:0\\VOL\\SMPL\\", false, "", "", ""},
      {"fifth part", "0:5:0\\VOL\\SMPL\\NAME\\MORE", false, "", "", ""},
      {"colon in the name", "0:5:0\\VOL\\SMPL\\NA:ME", false, "", "", ""},
      {"three parts", "0:5:0\\VOL\\SMPL", false, "", "", ""},
      {"partition only", "0:5:0", false, "", "", ""},
      {"two colons missing", "05\\VOL\\SMPL\\NAME", false, "", "", ""},
      {"empty", "", false, "", "", ""},
  };
  // The three part functions are checked for invalid paths as well, where each must return an
  // empty string and not the parts that could be found.
  for (const auto& c : cases) {
    EXPECT_EQ(IsA3kPath(c.path), c.valid) << c.label;
    EXPECT_EQ(A3kPathVolume(c.path), c.volume) << c.label;
    EXPECT_EQ(A3kPathType(c.path), c.type) << c.label;
    EXPECT_EQ(A3kPathItem(c.path), c.item) << c.label;
  }
}

TEST(BrimvaleUtils, SwapLongAndReplaceChar) {
  // The four bytes are reversed. The casts to unsigned let the results be compared with
  // hexadecimal constants whose top bit may be set.
  EXPECT_EQ(static_cast<uint32_t>(SwapLong(0x44332211)), 0x11223344u);
  EXPECT_EQ(static_cast<uint32_t>(SwapLong(static_cast<int32_t>(0x80000001u))), 0x01000080u);
  // Swapping twice must give back the start value, also for negative numbers and both ends of the
  // range.
  for (int32_t x : {0, 1, -1, 0x7FFFFFFF, static_cast<int32_t>(0x80000000u), 0x12345678})
    EXPECT_EQ(SwapLong(SwapLong(x)), x);

  std::string s = "a_b_c";
  ReplaceChar('_', ' ', s);
  EXPECT_EQ(s, "a b c");
  // Replacing a character by itself must finish and change nothing.
  ReplaceChar('b', 'b', s);
  EXPECT_EQ(s, "a b c");
  // The terminating NUL is not one of the string's characters, so there is nothing to replace.
  ReplaceChar('\0', 'x', s);
  EXPECT_EQ(s, "a b c");
}

// Sizes are cut down to whole units, never rounded up: 1048575 is one byte short of a megabyte and
// shows as 1023 Kb. Negative sizes show as a dash.
TEST(BrimvaleUtils, SizeToStr) {
  struct Case {
    int32_t n;
    const char* text;
  } cases[] = {
      {0, "0 byte(s)"},       {1023, "1023 byte(s)"},     {1024, "1 Kb(s)"},
      {1048575, "1023 Kb(s)"}, {1048576, "1 Mb(s)"},       {1073741823, "1023 Mb(s)"},
      {1073741824, "1 Gb(s)"}, {2147483647, "1 Gb(s)"},    {-1, " - "},
      {INT32_MIN, " - "},
  };
  for (const auto& c : cases) EXPECT_EQ(SizeToStr(c.n), c.text) << c.n;
}
