// The driver as the program loads it, on an emulated disk in a temporary directory, with
// the driver's test harness at hand.
#pragma once

#include <QApplication>
#include <QDateTime>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/SysUtils.h"
#include "tests/support/TempDir.h"

namespace testsupport {

// The driver's file of a partition's name, in the partition's host directory: no A3k name maps
// to it, and the driver counts it against no capacity.
inline constexpr const char* kPartitionNameFile = ".name";

// The driver's harness, bound from the library that LoadDriverDLL loaded. The library is
// held open here too, so the harness outlives the program's own unload at close.
struct DriverHarness {
  int32_t (*FailCall)(const char* entry, int32_t nth, int32_t code);
  void (*SetCapacity)(int64_t bytes);
  int32_t (*CallCount)(const char* entry);
  int32_t (*OpenFiles)();
  int32_t (*OpenDirs)();
  void (*Reset)();
  int32_t (*MakePartition)(const char* path, const char* name);
  void (*CrashAt)(int32_t nth_call, int32_t nth_write);
  int32_t (*Calls)();
  int32_t (*HostWrites)();
  int32_t (*FlushedPaths)(char* buffer, int32_t size);
  int32_t (*FailSync)(const char* a3k_path, int32_t code);
  static DriverHarness& Get();
  // The A3k paths the driver's last flush synced, in its order.
  static std::vector<std::string> LastFlushed();
  // The host path of an A3k path on the mounted disk, as the driver names it; "" for one
  // that does not resolve.
  int32_t (*HostPathOf)(const char* a3k_path, char* buffer, int32_t size);
  static std::string HostPath(const std::string& a3k);
  // The entry points the program calls that the harness can make fail.
  static const std::vector<std::string>& FailableEntryPoints();
};

struct PartitionSpec {
  std::string path, name;
};

// Binds the driver again after a main window closed and unloaded it, as the next run of
// the program would; does nothing while the binding stands. Every TestDisk calls it, so a
// test program runs whole in one process.
void BindDriverAgain();

// A disk root with partitions, named by ZENTRIO_DISK for the test's lifetime.
class TestDisk {
 public:
  explicit TestDisk(const std::vector<PartitionSpec>& partitions = {{"0:5:0", "A3000 DISK"}});
  const std::string& Root() const { return root_; }
  TempDir& Dir() { return dir_; }

 private:
  TempDir dir_;
  std::string root_;
  ScopedEnv env_;
};

// Files and volumes on the mounted test disk, through the driver as the program binds it.
// PutA3kFile creates or replaces a file with exactly these bytes (false when a step failed);
// GetA3kFile gives the whole file, or "<missing>".
bool PutA3kFile(const std::string& path, const std::string& bytes);
std::string GetA3kFile(const std::string& path);
// A volume with the given type directories; the partition is mounted again first.
bool MakeVolume(const std::string& partition, const std::string& name,
                const std::vector<std::string>& types = {"PROG", "SBNK", "SBAC", "SMPL"});
// A name padded with blanks to the sampler's 16 characters.
std::string Pad16(const std::string& name);
// A program file by its layout: the object frame, the 8-character name at 120, the bank
// count at 150 (big-endian; `count` < 0: the number of banks) and 56-byte bank entries from
// 288, each beginning with its name.
std::string ProgramFileBytes(const std::string& name8, const std::vector<std::string>& banks, int count = -1);

// The one QApplication of a test program (offscreen).
QApplication& App();

// A fixed clock, scripted random draws, pauses that only count (and move the tick count on),
// a tick count that moves `tick_step` at each reading (and calls `on_tick` with the new
// count, a point inside the operation that reads it), and links that are noted.
class FakeSystem : public vcl::SystemSeam {
 public:
  FakeSystem();
  ~FakeSystem() override;
  QDateTime now;
  std::vector<int32_t> draws;  // answered in turn; 0 when used up
  // New draws, answered from the first.
  void SetDraws(std::vector<int32_t> d) {
    draws = std::move(d);
    next_ = 0;
  }
  std::vector<uint32_t> sleeps;
  std::vector<std::string> opened;
  uint32_t ticks = 0;
  uint32_t tick_step = 0;
  std::function<void(uint32_t)> on_tick;

  QDateTime Now() override { return now; }
  int32_t Random(int32_t range) override;
  void Sleep(uint32_t milliseconds) override {
    sleeps.push_back(milliseconds);
    ticks += milliseconds;
  }
  uint32_t TickCount() override {
    ticks += tick_step;
    if (on_tick) on_tick(ticks);
    return ticks;
  }
  void OpenUrl(const std::string& target) override { opened.push_back(target); }

 private:
  size_t next_ = 0;
};

}  // namespace testsupport
