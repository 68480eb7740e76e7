// One program at a time on a disk root: a second process's setup is refused until the first
// lets go, by quitting or by ending.
#include <filesystem>

#include "tests/driver/DriverFixture.h"
#include "tests/support/LockHolder.h"

using testsupport::LockHolder;
using ::testing::ElementsAre;

namespace {
constexpr const char* kInUse = "disk in use by another program";
}

TEST_F(DriverTest, SecondProcessIsRefusedUntilTheFirstLetsGo) {
  {
    // This process took the lock before the helper was started, so the helper's first setup and
    // its repeat both fail while mounting here still works.
    LockHolder other(root);
    EXPECT_EQ(other.Reply(), kInUse);
    EXPECT_EQ(other.Say("setup"), kInUse) << "asking again changes nothing";
    EXPECT_EQ(a3kMountAll(), 2) << "the holder keeps its disk";

    EXPECT_EQ(a3kaspiQuit(), 0);
    EXPECT_EQ(other.Say("setup"), "no error") << "quitting lets go";
    // The roles are swapped now: the helper holds the root, so this process gets the refusal, and
    // the initialisation after it reports not ready instead of running without the lock.
    EXPECT_EQ(a3kaspiSetup(), ZERR_BUSY);
    EXPECT_STREQ(a3ksfsErrorText(ZERR_BUSY), kInUse);
    EXPECT_EQ(a3kVmmInitialize(), ZERR_NOTREADY) << "a refused setup sets nothing up";

    EXPECT_EQ(other.Say("quit"), "no error");
    EXPECT_EQ(a3kaspiSetup(), 0);
    EXPECT_EQ(other.Say("setup"), kInUse);
    // The reset has to release the lock just as a quit does, or the helper's next setup would
    // still be refused. From here the helper holds the root until the block ends, this time
    // without a quit.
    zentrioTestReset();
    EXPECT_EQ(other.Say("setup"), "no error") << "a reset lets go";
  }
  EXPECT_EQ(a3kaspiSetup(), 0) << "the end of the other process lets go";
  EXPECT_EQ(a3kaspiSetup(), 0) << "a second setup of the holder";
  ASSERT_EQ(a3kVmmInitialize(), 0);
  EXPECT_EQ(a3kMountAll(), 2);
  EXPECT_THAT(List(P), ElementsAre(".", "..", "VOL1            ", "sfserram", "sfserrlog"))
      << "the lock is no part of the disk";

  // Each root has a lock of its own.
  testsupport::TempDir other_dir;
  std::filesystem::create_directory(other_dir / "disk");
  LockHolder elsewhere(other_dir / "disk");
  EXPECT_EQ(elsewhere.Reply(), "no error");
}

TEST_F(DriverTest, RootMadeAfterTheSetupIsLockedWhenMounted) {
  testsupport::TempDir later;
  const std::string late_root = later / "disk";
  testsupport::ScopedEnv e("ZENTRIO_DISK", late_root);
  // The reset drops the earlier setup so that the next one reads the new root, whose folder does
  // not exist yet.
  zentrioTestReset();
  ASSERT_EQ(a3kaspiSetup(), 0) << "no root, nothing to hold";
  ASSERT_EQ(a3kVmmInitialize(), 0);
  ASSERT_EQ(zentrioTestMakePartition("0:5:0", "LATE"), 0);
  {
    LockHolder other(late_root);
    ASSERT_EQ(other.Reply(), "no error");
    // Setup had no folder to lock, so the mount has to take the lock, and here the helper got
    // there first. Once the helper has ended, the same call mounts the one partition and keeps the
    // lock, which the last helper then runs into.
    EXPECT_EQ(a3kMountAll(), ZERR_BUSY);
  }
  EXPECT_EQ(a3kMountAll(), 1);
  LockHolder other(late_root);
  EXPECT_EQ(other.Reply(), kInUse);
}
