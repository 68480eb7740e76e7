// An emulated disk in a temporary directory, mounted through the driver's own calls.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

#include "driver/zentrio.h"
#include "platform/vcl/FieldText.h"
#include "tests/support/TempDir.h"

// Each test starts with two mounted partitions, the first holding VOL1 with an empty SMPL
// directory, and must close every descriptor and directory handle it opens.
class DriverTest : public ::testing::Test {
 protected:
  static constexpr const char* P = "0:5:0";
  // Volume names are padded with blanks to 16 bytes, here four letters and twelve blanks.
  static std::string Vol() { return std::string(P) + "\\VOL1            "; }
  static std::string Smpl() { return Vol() + "\\SMPL"; }
  static std::string Obj(const std::string& name) { return Smpl() + "\\" + name; }

  testsupport::TempDir tmp;
  // Members are built in the order declared: root needs tmp, and env needs root.
  std::string root = tmp / "disk";
  testsupport::ScopedEnv env{"ZENTRIO_DISK", root};

  void SetUp() override {
    // The driver's state outlives a test object, so it is cleared before the partitions are made.
    zentrioTestReset();
    ASSERT_EQ(zentrioTestMakePartition("0:5:0", "A3000 DISK"), 0);
    ASSERT_EQ(zentrioTestMakePartition("0:5:1", "SECOND"), 0);
    ASSERT_EQ(a3kaspiSetup(), 0);
    ASSERT_EQ(a3kVmmInitialize(), 0);
    // Mounting needs both layers started first and returns the number of partitions.
    ASSERT_EQ(a3kMountAll(), 2);
    ASSERT_EQ(a3kMkDir(Vol().c_str()), 0);
    ASSERT_EQ(a3kMkDir(Smpl().c_str()), 0);
  }

  void TearDown() override {
    // Counted before the reset, so that the reset cannot hide a leak.
    EXPECT_EQ(zentrioTestOpenFiles(), 0) << "a descriptor was left open";
    EXPECT_EQ(zentrioTestOpenDirs(), 0) << "a directory handle was left open";
    zentrioTestReset();
  }

  // Creates or replaces a file with the given bytes; the first failing call's result.
  static int32_t Put(const std::string& path, const std::string& bytes) {
    int32_t fd = a3kFCreate(path.c_str(), 1, 0x1E000000);
    if (fd < 0) return fd;
    int32_t n = bytes.empty() ? 0 : a3kFWrite(fd, bytes.data(), static_cast<int32_t>(bytes.size()));
    a3kFClose(fd);
    return n < 0 ? n : 0;
  }

  // The whole file, read in pieces of `chunk` bytes.
  static std::string Get(const std::string& path, int32_t chunk = 4096) {
    int32_t fd = a3kFOpen(path.c_str(), 0, 0);
    EXPECT_GE(fd, 0) << path << ": " << a3ksfsErrorText(fd);
    // The error text in angle brackets makes a failed comparison show its cause.
    if (fd < 0) return "<" + std::string(a3ksfsErrorText(fd)) + ">";
    std::string out;
    std::vector<char> buf(static_cast<size_t>(chunk));
    int32_t n;
    while ((n = a3kFRead(fd, buf.data(), chunk)) > 0) out.append(buf.data(), static_cast<size_t>(n));
    EXPECT_EQ(n, ZERR_EOF);
    a3kFClose(fd);
    return out;
  }

  // The names a directory walk delivers, in order.
  static std::vector<std::string> List(const std::string& path) {
    std::vector<std::string> names;
    int32_t h = a3kOpenDir(path.c_str(), 0);
    EXPECT_GE(h, 0) << path << ": " << a3ksfsErrorText(h);
    if (h < 0) return {"<" + std::string(a3ksfsErrorText(h)) + ">"};
    // An entry is eight bytes of size and flag, then a name field of 24 bytes.
    unsigned char e[ZENTRIO_DIRENT_SIZE];
    while (a3kReadDirEnt(h, e) == 0)
      names.push_back(vcl::FieldText(e + 8, 24));
    EXPECT_EQ(a3kCloseDir(h), 0);
    return names;
  }
};
