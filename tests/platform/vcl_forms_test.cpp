// The application's default handling of an exception that leaves an event handler.
#include <gtest/gtest.h>

#include "platform/vcl/Exception.h"
#include "platform/vcl/Forms.h"
#include "tests/support/ScriptedDialogs.h"

namespace {

// The last character decides, compared with the period's own code 0x2E. The exclamation mark, the
// closing bracket and the blank lie below it and get nothing, while letters, digits and the
// question mark lie above it. The accented letter ends in the byte 0xA9, which must not count as
// negative.
TEST(VclForms, ExceptionBoxEndsTheMessageWithAPeriodOnlyAfterACharacterAboveIt) {
  struct Case {
    const char* message;
    const char* shown;
  } cases[] = {
      {"Not a wave file!", "Not a wave file!"},
      {"Disk full", "Disk full."},
      {"Done.", "Done."},
      {"Why?", "Why?."},
      {"code 7", "code 7."},
      {"(in brackets)", "(in brackets)"},
      {"ends in a blank ", "ends in a blank "},
      {"caf\xc3\xa9", "caf\xc3\xa9."},
  };
  vcl::SetApplicationTitle("Brimvale for the Yamaha A3000 Sampler");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect(vcl::BoxKind::Application, "Brimvale for the Yamaha A3000 Sampler", c.shown, vcl::IDOK);
    // Guard must swallow the exception and show one error box, which the script answers with IDOK.
    vcl::Guard([&] { throw vcl::Exception(c.message); });
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].icon, vcl::BoxRecord::Error);
  }
}

}  // namespace
