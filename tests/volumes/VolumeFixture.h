// The volume operations on a test disk, with a stand-in for the main window.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "disk/A3kSystemLog.h"
#include "disk/zentrioInterface.h"
#include "platform/vcl/Forms.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestDisk.h"
#include "tests/support/VolumeWindowDouble.h"
#include "volumes/CrashRecovery.h"
#include "volumes/ObjectPlacer.h"
#include "volumes/a3kfsfunctions.h"

using testsupport::FakeWindow;
using testsupport::RecordedActivity;

// Brings up the disk layer over a fresh test disk for each test and checks at the end that no file
// or directory is left open. Members are built in declaration order before the constructor body
// runs, so the disk is there when it mounts. The helpers then fill that disk with volumes and
// objects.
class VolumeTest : public ::testing::Test {
 protected:
  VolumeTest() {
    EXPECT_EQ(a3kaspiSetup(), 0);
    EXPECT_EQ(a3kVmmInitialize(), 0);
    EXPECT_GE(a3kMountAll(), 0);
    // Each test is a start of its own, with the names the placers draw fixed.
    ForgetRecoveredPartitions();
    PlacerDrawStart = [] { return uint64_t{0}; };
  }
  ~VolumeTest() override {
    PlacerDrawStart = real_draw_start_;
    // The destructor body runs before the members are destroyed, so both counts are taken while
    // the disk still exists.
    EXPECT_EQ(Harness().OpenFiles(), 0);
    EXPECT_EQ(Harness().OpenDirs(), 0);
  }

  bool app_ = (testsupport::App(), true);  // before any widget
  testsupport::TestDisk disk{{{"0:5:0", "A3000 DISK"}}};
  testsupport::ScriptedDialogs dialogs;
  FakeWindow window;

  // Initialised before the constructor body replaces the hook, so it holds the value the
  // destructor puts back.
  uint64_t (*real_draw_start_)() = PlacerDrawStart;
  testsupport::DriverHarness& Harness() { return testsupport::DriverHarness::Get(); }

  static std::string Pad(const std::string& s) { return testsupport::Pad16(s); }
  void Volume(const std::string& part, const std::string& name,
              const std::vector<std::string>& types = {"PROG", "SBNK", "SBAC", "SMPL"}) {
    // A failed ASSERT_TRUE returns from this helper only; the calling test carries on, already
    // marked as failed.
    ASSERT_TRUE(testsupport::MakeVolume(part, name, types)) << name;
  }
  void Put(const std::string& path, const std::string& bytes) { ASSERT_TRUE(testsupport::PutA3kFile(path, bytes)) << path; }
  static std::string Program(const std::string& name8, const std::vector<std::string>& banks, int count = -1) {
    return testsupport::ProgramFileBytes(name8, banks, count);
  }
};
