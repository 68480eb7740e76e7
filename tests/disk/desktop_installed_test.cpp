// A program that links the windows' library but calls nothing of its dialogs: the disk
// layer's boxes are still Qt's boxes, as the library installs them whenever it is linked.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <string>

#include "disk/FailureReport.h"

namespace {

TEST(DiskWithTheWindows, ItsBoxesAreTheWindowsBoxes) {
  static int argc = 1;
  static char name[] = "disk_desktop_tests";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  std::string title, text;
  bool shown = false;
  // Closes the box once it is up, as a user pressing Escape.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = true;
      title = box->windowTitle().toStdString();
      text = box->text().toStdString();
      box->reject();
    }
  });
  poll.start(10);
  QTimer::singleShot(10000, [] { QApplication::exit(1); });  // never waits for good
  testing::internal::CaptureStderr();
  FatalErrorBox("Could not open file : \\V1\\SMPL\\KICK");
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("Fatal Error"), std::string::npos)
      << "not the default of a program without windows";
  EXPECT_TRUE(shown);
  EXPECT_EQ(title, "Fatal Error");
  EXPECT_EQ(text, "Could not open file : \\V1\\SMPL\\KICK");
}

}  // namespace
