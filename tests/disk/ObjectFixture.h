// A mounted test disk with one volume and its type directories, the dialogs scripted, the
// log recorded, and the byte counts that the object classes ask of the driver noted.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "disk/A3kSystemLog.h"
#include "disk/brimvaleutils.h"
#include "disk/zentrioInterface.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestDisk.h"

// Every line the disk layer logs.
class RecordedLog : public IA3kSystemLog {
 public:
  RecordedLog() { SetA3kSystemLog(this); }
  ~RecordedLog() override { SetA3kSystemLog(nullptr); }
  void SystemLog(const std::string& Msg) override { Lines.push_back(Msg); }
  std::vector<std::string> Lines;
};

// Stands between the object classes and the driver's read and write entry points, noting
// the byte count of each call.
class NotedTransfers {
 public:
  NotedTransfers() {
    Reads().clear();
    Writes().clear();
    RealRead() = a3kFRead;
    RealWrite() = a3kFWrite;
    a3kFRead = [](int32_t fd, void* buffer, int32_t count) {
      Reads().push_back(count);
      return RealRead()(fd, buffer, count);
    };
    a3kFWrite = [](int32_t fd, const void* buffer, int32_t count) {
      Writes().push_back(count);
      return RealWrite()(fd, buffer, count);
    };
  }
  ~NotedTransfers() {
    a3kFRead = RealRead();
    a3kFWrite = RealWrite();
  }
  NotedTransfers(const NotedTransfers&) = delete;
  NotedTransfers& operator=(const NotedTransfers&) = delete;

  static std::vector<int32_t>& Reads() {
    static std::vector<int32_t> v;
    return v;
  }
  static std::vector<int32_t>& Writes() {
    static std::vector<int32_t> v;
    return v;
  }

 private:
  static TA3kFRead& RealRead() {
    static TA3kFRead f;
    return f;
  }
  static TA3kFWrite& RealWrite() {
    static TA3kFWrite f;
    return f;
  }
};

class ObjectTest : public ::testing::Test {
 public:
  static constexpr const char* Volume = "0:5:0\\TEST VOLUME     ";
  static std::string In(const char* type, const std::string& name) {
    return std::string(Volume) + "\\" + type + "\\" + name;
  }
  static std::string SmplPath(const std::string& name = "WAVE 1          ") { return In("SMPL", name); }
  static std::string SbnkPath(const std::string& name = "SAMPLE 1        ") { return In("SBNK", name); }
  static std::string ProgPath(const std::string& name = "PROGRAM 1       ") { return In("PROG", name); }

 protected:

  testsupport::TestDisk disk;
  testsupport::ScriptedDialogs dialogs;
  RecordedLog log;

  void SetUp() override {
    ASSERT_EQ(a3kaspiSetup(), 0);
    ASSERT_EQ(a3kVmmInitialize(), 0);
    ASSERT_EQ(a3kMountAll(), 1);
    ASSERT_EQ(a3kMkDir(Volume), 0);
    for (const char* type : {"SMPL", "SBNK", "PROG"})
      ASSERT_EQ(a3kMkDir((std::string(Volume) + "\\" + type).c_str()), 0);
  }

  void TearDown() override {
    EXPECT_EQ(Harness().OpenFiles(), 0) << "a descriptor was left open";
    EXPECT_EQ(Harness().OpenDirs(), 0) << "a directory handle was left open";
  }

  static testsupport::DriverHarness& Harness() { return testsupport::DriverHarness::Get(); }
  static int32_t Calls(const char* entry) { return Harness().CallCount(entry); }

  // The next box must be this "Fatal Error" box.
  void ExpectFatal(const std::string& text) {
    dialogs.Expect(vcl::BoxKind::Application, "Fatal Error", text, vcl::IDOK);
  }

 public:
  // Creates or replaces a file on the disk with exactly these bytes.
  static void Put(const std::string& path, const std::string& bytes) {
    EXPECT_TRUE(testsupport::PutA3kFile(path, bytes)) << path;
  }

  // The whole file, or "<missing>".
  static std::string Get(const std::string& path) { return testsupport::GetA3kFile(path); }
};

// Bytes of an expected file, written at the offsets of the file's own tables.
class Bytes {
 public:
  explicit Bytes(size_t size) : b_(size, '\0') {}
  Bytes& Text(size_t at, const std::string& s) {
    b_.replace(at, s.size(), s);
    return *this;
  }
  // "4A 04 01 20": bytes in hexadecimal.
  Bytes& Hex(size_t at, const char* hex) {
    for (const char* p = hex; *p;) {
      if (*p == ' ') {
        ++p;
        continue;
      }
      b_[at++] = static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
      p += 2;
    }
    return *this;
  }
  Bytes& U8(size_t at, uint8_t v) {
    b_[at] = static_cast<char>(v);
    return *this;
  }
  Bytes& BE16(size_t at, uint16_t v) {
    b_[at] = static_cast<char>(v >> 8);
    b_[at + 1] = static_cast<char>(v);
    return *this;
  }
  Bytes& BE32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b_[at + i] = static_cast<char>(v >> (24 - 8 * i));
    return *this;
  }
  const std::string& str() const { return b_; }
  operator const std::string&() const { return b_; }

 private:
  std::string b_;
};

// A number of a file's bytes, big-endian.
inline uint32_t FileBE32(const std::string& file, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(file.at(at + i));
  return v;
}

// The object's bytes from p, as a string to compare with a file's.
inline std::string Image(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// A program file with `entries` bank entries named "BANK <i>" (blank-padded) and the given
// noOfBank.
inline std::string ProgramFile(const std::string& name8, uint16_t no_of_bank, size_t entries) {
  Bytes b(288 + entries * 56);
  b.Text(0, "FSFSDEV3SPLXPROG").BE32(20, 2).BE32(24, 240);
  b.Text(50, "PROGRAM 1       ").Text(120, name8).BE16(150, no_of_bank);
  std::string file = b;
  for (size_t i = 0; i < entries; ++i) file.replace(288 + i * 56, 16, PadRight("BANK " + std::to_string(i), 16));
  return file;
}
