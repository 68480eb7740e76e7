// Loading the driver library by name. Each suite runs in its own process, with the
// library search path CTest gives it: the real driver, no driver, or an incomplete one.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <string>
#include <vector>

#include "disk/zentrioInterface.h"
#include "tests/support/TempDir.h"

namespace {

// True as soon as one pointer is set, so EXPECT_FALSE on it demands that all are null. It is not
// the opposite of AllEntryPointsBound: with a half-filled table this returns true and that one
// false. Both lists name the same pointers, and one added to the binding must go into both or
// these tests will not notice it.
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
  // The flag and the pointers are globals of the process, so these first checks hold only while
  // nothing has loaded the driver before.
  EXPECT_FALSE(DriverLoaded);
  EXPECT_FALSE(AnyEntryPointBound());
  testsupport::TempDir tmp;
  // The path is set before the load and the directory is not created here, which is why the first
  // a3kMountAll below finds 0 disks. Once a partition has been made, the same call returns 1.
  testsupport::ScopedEnv disk("ZENTRIO_DISK", tmp / "disk");

  LoadDriverDLL();
  ASSERT_TRUE(DriverLoaded);
  ASSERT_NE(DriverHandle, nullptr);
  EXPECT_TRUE(AllEntryPointsBound());
  EXPECT_EQ(a3kaspiSetup(), 0);
  EXPECT_EQ(a3kVmmInitialize(), 0);
  EXPECT_EQ(a3kMountAll(), 0) << "no disk root: no A3000 disk";
  EXPECT_STREQ(a3ksfsErrorText(-2), "no such file or directory");

  // The program's view of a directory entry matches what the driver fills in, also for a
  // name that fills all 24 bytes.
  auto make_partition = reinterpret_cast<int32_t (*)(const char*, const char*)>(
      dlsym(DriverHandle, "zentrioTestMakePartition"));
  ASSERT_NE(make_partition, nullptr);
  ASSERT_EQ(make_partition("0:5:0", "DISK"), 0);
  ASSERT_EQ(a3kMountAll(), 1);
  const std::string full = "0:5:0\\" + std::string(24, 'N');
  ASSERT_EQ(a3kMkDir(full.c_str()), 0);
  int32_t h = a3kOpenDir("0:5:0", 0);
  ASSERT_GE(h, 0);
  std::vector<std::string> names;
  DirEntry entry;
  // Filled with a non-zero byte, so that a terminator the driver fails to write cannot be supplied
  // by memory that happened to be zero.
  std::memset(&entry, 0x55, sizeof entry);
  int32_t r;
  while ((r = a3kReadDirEnt(h, &entry)) == 0) names.push_back(DirEntryName(entry));
  EXPECT_EQ(r, A3kEndOfFile) << "the end of a listing is the driver's end of file";
  EXPECT_EQ(a3kCloseDir(h), 0);
  // The comparison covers the order too: the two dot entries, the directory made above, then the
  // two sfserr files.
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", std::string(24, 'N'), "sfserram", "sfserrlog"}));
  EXPECT_EQ(a3kMkDir(full.c_str()), A3kNameExists);
  EXPECT_EQ(a3kFRm("0:5:0\\NOPE"), A3kNoSuchFile);
  const int32_t fd = a3kFCreate((full + "\\F").c_str(), 1, A3kCreateType);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(a3kFClose(fd), 0);
  EXPECT_EQ(a3kOpenDir((full + "\\F\\SMPL").c_str(), 0), A3kNotADirectory) << "a file where a directory would be";

  // Handle and one pointer are kept to show that a second load changes neither.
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
  // A log left by an earlier run would add to the lines counted below.
  std::remove(log);

  LoadDriverDLL();
  EXPECT_FALSE(DriverLoaded);
  EXPECT_EQ(DriverHandle, nullptr);
  EXPECT_FALSE(AnyEntryPointBound()) << "no empty entry point can be reached, and no partial table either";

  LoadDriverDLL();  // does nothing, though the first failed only at the lookups
  EXPECT_FALSE(DriverLoaded);
  // The log holds one line for each time the library was loaded, so a second attempt by
  // LoadDriverDLL would make this 2.
  std::ifstream in(log);
  int loads = 0;
  for (std::string line; std::getline(in, line);) ++loads;
  EXPECT_EQ(loads, 1);
}
