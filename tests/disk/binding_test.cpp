// Loading the driver library by name. Each suite runs in its own process, with the
// library search path CTest gives it: the real driver, no driver, or an incomplete one.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "disk/zentrioInterface.h"
#include "tests/support/TempDir.h"

namespace {

bool AnyEntryPointBound() {
  return a3kaspiSetup || a3kaspiQuit || a3kNumAdapters || a3kNumA3kDisks || a3kclmInitialize ||
         a3kpfsInitialize || a3kVmmInitialize || a3kMountAll || a3kUnMountAll || a3kgetVolPath ||
         a3kOpenDir || a3kReadDirEnt || a3kCloseDir || a3kMkDir || a3kFOpen || a3kFCreate || a3kFClose ||
         a3kFRead || a3kFWrite || a3kFRm || a3kFRename || a3kGetFileSize || a3ksfsErrorText || a3kFlush ||
         a3kLocalToSfs;
}

bool AllEntryPointsBound() {
  return a3kaspiSetup && a3kaspiQuit && a3kNumAdapters && a3kNumA3kDisks && a3kclmInitialize &&
         a3kpfsInitialize && a3kVmmInitialize && a3kMountAll && a3kUnMountAll && a3kgetVolPath && a3kOpenDir &&
         a3kReadDirEnt && a3kCloseDir && a3kMkDir && a3kFOpen && a3kFCreate && a3kFClose && a3kFRead &&
         a3kFWrite && a3kFRm && a3kFRename && a3kGetFileSize && a3ksfsErrorText && a3kFlush && a3kLocalToSfs;
}

}  // namespace

TEST(BindingFound, BindsEveryCalledEntryPointOnce) {
  EXPECT_FALSE(DriverLoaded);
  EXPECT_FALSE(AnyEntryPointBound());
  testsupport::TempDir tmp;
  testsupport::ScopedEnv disk("ZENTRIO_DISK", tmp / "disk");

  LoadDriverDLL();
  ASSERT_TRUE(DriverLoaded);
  ASSERT_NE(DriverHandle, nullptr);
  EXPECT_TRUE(AllEntryPointsBound());
  EXPECT_EQ(a3kaspiSetup(), 0);
  EXPECT_EQ(a3kVmmInitialize(), 0);
  EXPECT_EQ(a3kMountAll(), 0) << "no disk root: no A3000 disk";
  EXPECT_STREQ(a3ksfsErrorText(-2), "no such file or directory");

  void* handle = DriverHandle;
  TA3kFOpen open = a3kFOpen;
  LoadDriverDLL();
  EXPECT_TRUE(DriverLoaded);
  EXPECT_EQ(DriverHandle, handle);
  EXPECT_EQ(a3kFOpen, open);

  // The names only the tests use are there but never bound.
  EXPECT_NE(dlsym(DriverHandle, "zentrioTestReset"), nullptr);

  UnloadDriverDLL();
  EXPECT_TRUE(DriverLoaded) << "the flag stays: the program ends right after";
  EXPECT_FALSE(AnyEntryPointBound()) << "nothing can call into an unloaded library";
}

TEST(BindingAbsent, NothingIsBound) {
  LoadDriverDLL();
  EXPECT_FALSE(DriverLoaded);
  EXPECT_EQ(DriverHandle, nullptr) << "what the failed load returned";
  EXPECT_FALSE(AnyEntryPointBound());
  LoadDriverDLL();
  EXPECT_FALSE(DriverLoaded);
}

TEST(BindingLacking, AnIncompleteLibraryCountsAsNotLoaded) {
  const char* log = std::getenv("LACKING_DRIVER_LOG");
  ASSERT_NE(log, nullptr);
  std::remove(log);

  LoadDriverDLL();
  EXPECT_FALSE(DriverLoaded);
  EXPECT_EQ(DriverHandle, nullptr);
  EXPECT_FALSE(AnyEntryPointBound()) << "no empty entry point can be reached, and no partial table either";

  LoadDriverDLL();  // does nothing, though the first failed only at the lookups
  EXPECT_FALSE(DriverLoaded);
  std::ifstream in(log);
  int loads = 0;
  for (std::string line; std::getline(in, line);) ++loads;
  EXPECT_EQ(loads, 1);
}
