// The program started where no driver library can be found.
#include <gtest/gtest.h>

#include "disk/zentrioInterface.h"
#include "platform/vcl/Forms.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestDisk.h"
#include "ui/brimvaleGUIMain.h"

TEST(NoDriver, StartEndsAfterTheFatalBox) {
  testsupport::App();
  testsupport::ScriptedDialogs dialogs;
  // The answer has to be queued before the constructor runs, because the fatal box is raised
  // inside it.
  dialogs.Expect(vcl::BoxKind::MessageDialog, "Error",
                 "FATAL ERROR: Cannot load A3k filesystem driver (zentrio.dll)!", vcl::IDOK);
  auto* w = new TBrimvaleMain();
  EXPECT_TRUE(w->StartFailed());
  EXPECT_FALSE(DriverLoaded);
  EXPECT_FALSE(w->isVisible());
  ASSERT_EQ(dialogs.Boxes().size(), 1u);
  EXPECT_EQ(dialogs.Boxes()[0].icon, vcl::BoxRecord::Error);
  EXPECT_EQ(dialogs.Boxes()[0].answers, std::vector<int>{vcl::IDOK});
  // The ASSERT guards the index below: with fewer than four lines, element 3 would lie past the
  // end.
  ASSERT_GE(w->LogLines().size(), 4u);
  EXPECT_EQ(w->LogLines()[3], "Cannot load zentrio.dll...");
  EXPECT_EQ(w->LogLines().size(), 4u);
  EXPECT_FALSE(w->VolumeList) << "nothing was set up";
  // Closing without the library asks nothing.
  EXPECT_TRUE(w->close());
  delete w;
  // Still only the box from the start: neither close nor the destructor added one.
  EXPECT_EQ(dialogs.Boxes().size(), 1u);
}
