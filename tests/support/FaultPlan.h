// The engine of every fault sweep, over either seam: the driver's harness and the PC file
// layers' (vcl::iofaults). A clean run is counted on both; a plan of faults is made from what
// it did (each call failing in turn, the disk filling up at each write); each fault is armed
// for one run only; and the runs are judged and counted alike. One home, so that a sweep of
// the disk and a sweep of a PC file plan, arm and count their faults the same way: the driver
// sweep (FaultSweeper) and the PC sweeps of single operations both run on it.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// One fault of a sweep.
struct SweepFault {
  std::string label;
  // A failing call, the nth of the run: of the driver's entry point `entry`, or of the PC file
  // layers' operation `pc_call`, which then fails with `error` as the system's reason.
  std::string entry = {}, pc_call = {};
  int32_t nth = 0;
  int error = EIO;
  // Or a full disk: the sampler disk holding no more than `capacity` bytes in its
  // partitions' files, or the PC taking only `pc_capacity` more bytes. Negative: no limit.
  int64_t capacity = -1, pc_capacity = -1;
  bool commit = false;  // a failed commit: the closing of a written file, a flush
  // A second failing driver call in the same run.
  std::string second_entry = {};
  int32_t second_nth = 0;
};

// What one run did, on each seam it was counted on.
struct CountedRun {
  // Calls by entry point (every failable one) and by PC file operation (those counted).
  std::map<std::string, int32_t> driver_calls, pc_calls;
  // Calls of all entry points or operations, and host writes.
  int32_t driver_all_calls = 0, driver_writes = 0, pc_all_calls = 0, pc_writes = 0;
  // Recorded only when asked for: each driver write with the disk's use before it; for each
  // close, whether it ended a descriptor that was written to; the driver calls in order; and
  // the running total of PC bytes at the end of each PC write.
  struct DiskWrite {
    int64_t used_before, bytes;
  };
  std::vector<DiskWrite> disk_writes;
  std::vector<bool> closes;
  std::vector<std::string> order;
  std::vector<int64_t> pc_write_ends;
};

// Counts what is run while it lives: the PC file layers' calls of `pc_ops`, all their calls
// and host writes; with `driver`, the driver's too (its harness loaded). With `record`, also
// the PC's write ends and, with `driver`, the driver's writes on the disk below `disk_root`,
// its closes and its call order.
class RunCounter {
 public:
  RunCounter(bool driver, std::vector<std::string> pc_ops, bool record = false, const std::string& disk_root = "");
  ~RunCounter();
  RunCounter(const RunCounter&) = delete;
  RunCounter& operator=(const RunCounter&) = delete;
  // What was run since the counter began.
  CountedRun Counted() const;

 private:
  struct Recorder;
  bool driver_, record_;
  std::vector<std::string> pc_ops_;
  CountedRun start_;
  std::unique_ptr<Recorder> recorder_;
};

// What a plan fails, from a counted run.
struct PlanSpec {
  // Each call of every failable entry point, and the sampler disk full at each write (the
  // run recorded its writes).
  bool driver = false;
  // Each call of these PC file operations; a failing FileWrite fails with `pc_write_error`.
  std::vector<std::string> pc_calls = {};
  int pc_write_error = EIO;
  // The PC full in the middle of each of its writes (the run recorded them).
  bool pc_full = false;
};
std::vector<SweepFault> PlanFaults(const CountedRun& run, const PlanSpec& spec);

// The PC file streams' operations, each of which a PC sweep fails in turn.
std::vector<std::string> PcFileCalls();

// The plan of a PC sweep: `clean` run once without faults and counted, then each call it made
// of each of `ops` failing in turn (a write as on a full disk) and the PC full in the middle
// of each of its writes. Both seams are cleared before and after.
std::vector<SweepFault> PlanPcFaults(const std::function<void()>& clean,
                                     const std::vector<std::string>& ops = PcFileCalls());

// The fault armed on its seam while this lives; after, no rule or limit of the PC layers is
// left, nor the sampler disk's limit. (A driver call rule that did not fire stays until the
// harness is reset, as the driver sweep does before each run.)
class ArmedFault {
 public:
  explicit ArmedFault(const SweepFault& fault);
  ~ArmedFault();
  ArmedFault(const ArmedFault&) = delete;
  ArmedFault& operator=(const ArmedFault&) = delete;

 private:
  bool driver_;
};

struct SweepFigures {
  int runs = 0;
  int damaged_runs = 0;  // runs with at least one violation
  std::vector<std::string> violations;
};

// One run of a sweep: `prepare` brings disk, PC and windows to where the operation starts;
// `run` is the operation, with the fault armed; `judge` adds what it finds wrong, or checks
// with the test's own assertions: a run in which one of them fails is damaged too.
struct SweepSteps {
  std::function<void(const SweepFault&)> prepare;
  std::function<void(const SweepFault&)> run;
  std::function<void(const SweepFault&, std::vector<std::string>& findings)> judge;
};

// Runs every fault of the plan through the steps, each under its label, and counts the runs
// and those with findings; adds to `figures`.
void RunFaults(const std::vector<SweepFault>& plan, const SweepSteps& steps, SweepFigures& figures);

// The figures of a sweep, one line, as every sweep reports them.
void PrintFigures(const std::string& name, const SweepFigures& figures);

// The sweeps read no pixels: under the private X server, where the window tests run once
// more, they are skipped.
bool OnPrivateXServer();

}  // namespace testsupport
