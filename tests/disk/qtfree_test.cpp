// The disk layer in a program that links neither Qt nor the windows' library: it links (the
// build of this program is the proof), and its boxes and its clock fall back to defaults a
// program without windows can live with.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "disk/A3kSYMFile.h"
#include "disk/FailureReport.h"
#include "platform/vcl/Desktop.h"
#include "tests/disk/SymFileWriter.h"
#include "tests/support/TempDir.h"

namespace {

// A box nobody can answer goes to stderr, caption first, and is answered as a box closed
// without a button: the cautious answer wherever there is one.
TEST(DiskWithoutQt, BoxesGoToStderrWithTheCautiousAnswer) {
  struct Case {
    uint32_t flags;
    int answer;
  } cases[] = {
      {vcl::MB_OK, vcl::IDOK},
      {vcl::MB_OKCANCEL | vcl::MB_ICONSTOP, vcl::IDCANCEL},
      {vcl::MB_YESNO | vcl::MB_ICONQUESTION, vcl::IDNO},
      {vcl::MB_YESNOCANCEL, vcl::IDCANCEL},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(vcl::ApplicationMessageBox("Replace it?", "Question", c.flags), c.answer) << c.flags;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Question: Replace it?\n");
  }

  // The object classes' "Fatal Error" box and their simple messages come the same way.
  testing::internal::CaptureStderr();
  FatalErrorBox("Could not open file : \\V1\\SMPL\\KICK");
  vcl::ShowMessage("Loading : \\V1\\SMPL\\KICK");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Fatal Error: Could not open file : \\V1\\SMPL\\KICK\nLoading : \\V1\\SMPL\\KICK\n");
}

// A floppy volume without a name is named from the local time of day, the zone's and not
// UTC, from the system's clock.
TEST(DiskWithoutQt, TheTimeOfDayIsTheSystemsLocalTime) {
  const char* before = std::getenv("TZ");
  const std::string kept = before ? before : "";
  ::setenv("TZ", "XST-9", 1);  // nine hours ahead of UTC, no summer time
  ::tzset();
  testsupport::TempDir dir;
  const std::string path = dir / "YAMAHA.SYM";
  testsupport::WriteHostFile(path, testsupport::SymDirectory("", {}));
  const std::time_t from = std::time(nullptr);
  TA3kSYMFile f(path);
  f.ReadDirectory();
  const std::time_t to = std::time(nullptr);
  bool matched = false;
  for (std::time_t t = from; t <= to && !matched; ++t) {
    const std::time_t ahead = t + 9 * 3600;
    std::tm utc{};
    ::gmtime_r(&ahead, &utc);
    char name[32];
    std::snprintf(name, sizeof name, "SYMImp%02d_%02d_%02d  ", utc.tm_hour, utc.tm_min, utc.tm_sec);
    matched = f.VolumeName() == name;
  }
  EXPECT_TRUE(matched) << f.VolumeName();
  if (before) {
    ::setenv("TZ", kept.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

}  // namespace
