#include <gtest/gtest.h>

#include <string>

#include "platform/vcl/FieldText.h"

// A fixed-width field's text ends at its first NUL or at its width, whichever comes first;
// nothing else is changed.
TEST(VclFieldText, EndsAtTheFirstNulOrTheWidth) {
  using namespace std::string_literals;
  struct Case {
    std::string field;
    size_t width;
    std::string text;
  } cases[] = {
      {"KICK\0\0\0\0"s, 8, "KICK"},
      {"FULLNAME"s, 8, "FULLNAME"},              // fills the width: no NUL in it
      {"FULLNAMEnext field"s, 8, "FULLNAME"},    // the field after it is not read
      {"\0STALE\0\0"s, 8, ""},                   // what follows a first NUL is not text
      {"AB\0CD\0\0\0"s, 8, "AB"},
      {"  PAD   "s, 8, "  PAD   "},              // blanks stay: the caller trims where it means to
      {"Caf\xe9 \x01\x7f\0"s, 8, "Caf\xe9 \x01\x7f"},  // bytes of every value but 0 stay
      {"ANY"s, 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(vcl::FieldText(c.field.data(), c.width), c.text) << c.field;
}
