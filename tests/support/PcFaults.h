// The PC file layers' fault seam, cleared when a test takes it and again when it is done, so
// no rule or limit outlives the test that set it; and the plan of a PC fault sweep.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/IoFaults.h"

namespace testsupport {

// One fault of a sweep: the nth call of op fails, or (op empty) the disk takes only
// `capacity` more bytes.
struct PcFault {
  std::string op;
  int nth = 0;
  int64_t capacity = -1;
  std::string Name() const {
    return op.empty() ? "disk full after " + std::to_string(capacity) + " bytes" : op + " #" + std::to_string(nth);
  }
};

class PcFaults {
 public:
  PcFaults() { vcl::iofaults::Reset(); }
  ~PcFaults() { vcl::iofaults::Reset(); }
  PcFaults(const PcFaults&) = delete;
  PcFaults& operator=(const PcFaults&) = delete;

  bool Fail(const std::string& op, int nth, int error = EIO) { return vcl::iofaults::FailCall(op, nth, error); }
  void Capacity(int64_t bytes) { vcl::iofaults::SetCapacity(bytes); }
  int Count(const std::string& op) const { return vcl::iofaults::CallCount(op); }
  void Reset() { vcl::iofaults::Reset(); }

  // Only this fault from now on; a failing write fails as a full disk does.
  void Arm(const PcFault& f) {
    Reset();
    if (!f.op.empty()) Fail(f.op, f.nth, f.op == "FileWrite" ? ENOSPC : EIO);
    Capacity(f.capacity);
  }

  // Runs `clean` once without faults and returns a fault for every call it made of each of
  // the operations (by default the file streams'), then a full disk in the middle of each of
  // its writes.
  std::vector<PcFault> Plan(const std::function<void()>& clean,
                            const std::vector<std::string>& ops = {"FileOpen", "FileRead", "FileWrite", "FileSeek",
                                                                   "FileSetSize", "FileClose", "FileRename",
                                                                   "DirCreate", "FileSync"}) {
    Reset();
    vcl::iofaults::RecordWrites(true);
    clean();
    const std::vector<int64_t> ends = vcl::iofaults::WriteEnds();
    std::vector<PcFault> plan;
    for (const std::string& op : ops)
      for (int n = 1; n <= Count(op); ++n) plan.push_back({op, n, -1});
    int64_t start = 0;
    for (int64_t end : ends) {
      if (end > start) plan.push_back({"", 0, start + (end - start) / 2});
      start = end;
    }
    Reset();
    return plan;
  }
};

// The sweeps read no pixels: under the private X server, where the window tests run once
// more, they are skipped.
inline bool OnPrivateXServer() { return std::getenv("BRIMVALE_XVFB") != nullptr; }

// Failures the running test has recorded so far: a run of a sweep that adds one is a violation.
inline int RecordedFailures() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

}  // namespace testsupport
