// The PC file layers' fault seam, cleared when a test takes it and again when it is done, so
// no rule or limit outlives the test that set it. (A sweep plans and arms its faults through
// tests/support/FaultPlan.)
#pragma once

#include <string>

#include "platform/vcl/IoFaults.h"

namespace testsupport {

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
};

}  // namespace testsupport
