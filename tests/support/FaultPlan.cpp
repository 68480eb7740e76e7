/*
 * Counts the driver and PC file calls of a clean run and turns the counts into a list of faults,
 * then repeats the run once per fault. RunCounter takes a snapshot of the counters and, when
 * recording, also swaps the driver's global function pointers for hooks that note writes, closes
 * and call order. PlanFaults turns the resulting CountedRun into SweepFault entries, and RunFaults
 * arms them one at a time through ArmedFault. The hooks, their records and the fault settings are
 * process-wide, so recordings must not overlap, and a fault must be disarmed before the next is
 * armed.
 */
#include "tests/support/FaultPlan.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>

#include "disk/zentrioInterface.h"
#include "platform/vcl/IoFaults.h"
#include "tests/support/TestDisk.h"

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// The bytes the driver counts against its capacity: the partitions' files.
int64_t UsedBytes(const std::string& disk_root) {
  int64_t used = 0;
  // A root that can't be opened yields an empty listing, so the sum is 0. Files lying directly in
  // the root are not counted, only those below its directories.
  std::error_code ec;
  for (const auto& part : fs::directory_iterator(disk_root, ec)) {
    if (!part.is_directory()) continue;
    for (auto it = fs::recursive_directory_iterator(part.path(), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->is_regular_file() && it->path().filename() != kPartitionNameFile)
        used += static_cast<int64_t>(it->file_size());
  }
  return used;
}

// The writes of the run that counts: the disk's use before each and its size; and for each
// close in turn, whether it ended a descriptor that was written to. Taken where the program
// calls the driver.
struct WriteRecorder {
  // All state is static because the hooks are captureless lambdas stored in plain function
  // pointers and have no object to reach.
  static inline std::string root;
  static inline std::vector<CountedRun::DiskWrite> events;
  static inline std::vector<bool> closes;
  static inline std::set<int32_t> writing;  // descriptors open for writing
  static inline TA3kFWrite real_write = nullptr;
  static inline TA3kLocalToSfs real_copy = nullptr;
  static inline TA3kFOpen real_open = nullptr, real_create = nullptr;
  static inline TA3kHandleProc real_close = nullptr;
  explicit WriteRecorder(const std::string& root_dir) {
    WriteRecorder::root = root_dir;
    events.clear();
    closes.clear();
    writing.clear();
    real_write = a3kFWrite;
    real_copy = a3kLocalToSfs;
    real_open = a3kFOpen;
    real_create = a3kFCreate;
    real_close = a3kFClose;
    a3kFOpen = [](const char* path, int32_t mode, int32_t flags) {
      const int32_t fd = real_open(path, mode, flags);
      // Only a successful open with mode 1 enters the set; a successful create enters it whatever
      // its mode.
      if (fd >= 0 && mode == 1) writing.insert(fd);
      return fd;
    };
    a3kFCreate = [](const char* path, int32_t mode, int32_t type) {
      const int32_t fd = real_create(path, mode, type);
      if (fd >= 0) writing.insert(fd);
      return fd;
    };
    a3kFClose = [](int32_t fd) {
      // erase returns 1 for a descriptor in the set and 0 otherwise. Each close adds one entry,
      // even one that fails, so entry n - 1 belongs to the nth close. Erasing also lets a
      // descriptor number that is used again start afresh.
      closes.push_back(writing.erase(fd) > 0);
      return real_close(fd);
    };
    a3kFWrite = [](int32_t fd, const void* buffer, int32_t count) {
      // The use is measured before the real write, which may itself change it. Empty writes are
      // left out, as they need no space.
      if (count > 0) events.push_back({UsedBytes(root), count});
      return real_write(fd, buffer, count);
    };
    a3kLocalToSfs = [](const char* local, const char* a3k, int32_t type) {
      std::error_code ec;
      // A copy counts as one write of the local file's whole size.
      const auto size = static_cast<int64_t>(fs::file_size(local, ec));
      if (!ec && size > 0) events.push_back({UsedBytes(root), size});
      return real_copy(local, a3k, type);
    };
  }
  ~WriteRecorder() {
    a3kFWrite = real_write;
    a3kLocalToSfs = real_copy;
    a3kFOpen = real_open;
    a3kFCreate = real_create;
    a3kFClose = real_close;
  }
  WriteRecorder(const WriteRecorder&) = delete;
  WriteRecorder& operator=(const WriteRecorder&) = delete;
};

// The order of the driver calls of the run that counts, taken where the program calls the
// driver: the names, one per call.
std::vector<std::string>& CallOrder() {
  static std::vector<std::string> order;
  return order;
}

// Each driver pointer P gets its own instantiation, hence its own real and name, while Call keeps
// the exact signature the pointer needs.
template <auto P>
struct Tap;
template <typename R, typename... A, R (**P)(A...)>
struct Tap<P> {
  static inline R (*real)(A...) = nullptr;
  static inline const char* name = nullptr;
  static R Call(A... a) {
    // Noted before the call, so a call that fails is listed too.
    CallOrder().push_back(name);
    return real(a...);
  }
  static void Install(const char* n) {
    name = n;
    // The old target must be saved before the pointer is replaced, or Call would end up calling
    // itself.
    real = *P;
    *P = &Call;
  }
  static void Remove() { *P = real; }
};

// Taps every failable entry point while it lives.
class CallOrderTaps {
 public:
  CallOrderTaps() {
    CallOrder().clear();
    Each([](auto install, auto, const char* name) { install(name); });
  }
  ~CallOrderTaps() {
    Each([](auto, auto remove, const char*) { remove(); });
  }
  CallOrderTaps(const CallOrderTaps&) = delete;
  CallOrderTaps& operator=(const CallOrderTaps&) = delete;

 private:
  template <typename F>
  static void Each(F f) {
// Passes the visitor an entry's install and remove functions and its name as text, so construction
// and destruction walk the same list.
#define BRIMVALE_TAP(entry) f(Tap<&entry>::Install, Tap<&entry>::Remove, #entry)
    BRIMVALE_TAP(a3kaspiSetup); BRIMVALE_TAP(a3kaspiQuit); BRIMVALE_TAP(a3kNumAdapters);
    BRIMVALE_TAP(a3kNumA3kDisks); BRIMVALE_TAP(a3kclmInitialize); BRIMVALE_TAP(a3kpfsInitialize);
    BRIMVALE_TAP(a3kVmmInitialize); BRIMVALE_TAP(a3kMountAll); BRIMVALE_TAP(a3kUnMountAll);
    BRIMVALE_TAP(a3kgetVolPath); BRIMVALE_TAP(a3kOpenDir); BRIMVALE_TAP(a3kReadDirEnt);
    BRIMVALE_TAP(a3kCloseDir); BRIMVALE_TAP(a3kMkDir); BRIMVALE_TAP(a3kFOpen); BRIMVALE_TAP(a3kFCreate);
    BRIMVALE_TAP(a3kFClose); BRIMVALE_TAP(a3kFRead); BRIMVALE_TAP(a3kFWrite); BRIMVALE_TAP(a3kFRm);
    BRIMVALE_TAP(a3kFRename); BRIMVALE_TAP(a3kGetFileSize); BRIMVALE_TAP(a3kFlush); BRIMVALE_TAP(a3kLocalToSfs);
#undef BRIMVALE_TAP
  }
};

// The harness's own copy of an entry point's name, which outlives every fault.
const char* Entry(const std::string& name) {
  for (const std::string& e : DriverHarness::FailableEntryPoints())
    if (e == name) return e.c_str();
  // Null for a name that is not among the failable entry points.
  return nullptr;
}

// What the counters of both seams say now.
CountedRun Now(bool driver, const std::vector<std::string>& pc_ops) {
  CountedRun now;
  // Without the driver the harness is not touched, and the driver figures keep their initial
  // values.
  if (driver) {
    DriverHarness& h = DriverHarness::Get();
    for (const std::string& e : DriverHarness::FailableEntryPoints()) now.driver_calls[e] = h.CallCount(e.c_str());
    now.driver_all_calls = h.Calls();
    now.driver_writes = h.HostWrites();
  }
  for (const std::string& op : pc_ops) now.pc_calls[op] = vcl::iofaults::CallCount(op);
  now.pc_all_calls = vcl::iofaults::Calls();
  now.pc_writes = vcl::iofaults::HostWrites();
  return now;
}

// Failures the running test has recorded so far.
int RecordedFailures() {
  // Works only inside a running test: outside one, gtest has no current test info.
  return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

}  // namespace

// The order of the members matters. The taps are installed over the write hooks and, being
// declared last, are destroyed first. The other way round, removing the taps would put the write
// hooks back into the driver's pointers for good.
struct RunCounter::Recorder {
  std::optional<WriteRecorder> writes;
  std::optional<CallOrderTaps> taps;
};

// start_ is computed from the members driver_ and pc_ops_, so both must be declared before it; the
// parameter pc_ops has been moved from by then.
RunCounter::RunCounter(bool driver, std::vector<std::string> pc_ops, bool record, const std::string& disk_root)
    : driver_(driver), record_(record), pc_ops_(std::move(pc_ops)), start_(Now(driver_, pc_ops_)) {
  if (!record_) return;
  vcl::iofaults::RecordWrites(true);
  recorder_ = std::make_unique<Recorder>();
  if (driver_) {
    recorder_->writes.emplace(disk_root);
    recorder_->taps.emplace();
  }
}

RunCounter::~RunCounter() {
  if (record_) vcl::iofaults::RecordWrites(false);
}

// Subtracts the starting snapshot: 4 calls at the start and 7 now give 3. Both snapshots use the
// same names, so at() finds every key.
CountedRun RunCounter::Counted() const {
  CountedRun run = Now(driver_, pc_ops_);
  for (auto& [e, n] : run.driver_calls) n -= start_.driver_calls.at(e);
  for (auto& [op, n] : run.pc_calls) n -= start_.pc_calls.at(op);
  run.driver_all_calls -= start_.driver_all_calls;
  run.driver_writes -= start_.driver_writes;
  run.pc_all_calls -= start_.pc_all_calls;
  run.pc_writes -= start_.pc_writes;
  if (record_) {
    run.pc_write_ends = vcl::iofaults::WriteEnds();
    if (driver_) {
      run.disk_writes = WriteRecorder::events;
      run.closes = WriteRecorder::closes;
      run.order = CallOrder();
    }
  }
  return run;
}

std::vector<SweepFault> PlanFaults(const CountedRun& run, const PlanSpec& spec) {
  std::vector<SweepFault> plan;
  if (spec.driver) {
    for (const std::string& e : DriverHarness::FailableEntryPoints()) {
      auto calls = run.driver_calls.find(e);
      // Numbers start at 1; an entry point missing from the counts adds no fault.
      for (int32_t n = 1; calls != run.driver_calls.end() && n <= calls->second; ++n) {
        SweepFault f{e + " #" + std::to_string(n), e};
        f.nth = n;
        // A flush is always a commit, a close only when it ended a descriptor open for writing.
        // Without recorded closes the size check makes every close a non-commit.
        f.commit = e == "a3kFlush" || (e == "a3kFClose" && static_cast<size_t>(n) <= run.closes.size() && run.closes[n - 1]);
        plan.push_back(f);
      }
    }
    for (size_t i = 0; i < run.disk_writes.size(); ++i) {
      SweepFault f{"disk full at write " + std::to_string(i + 1)};
      // One byte less than the write needs: 1000 bytes used and a write of 200 give 1199. The
      // smallest result is 0, which ArmedFault still takes as a limit.
      f.capacity = run.disk_writes[i].used_before + run.disk_writes[i].bytes - 1;
      plan.push_back(f);
    }
  }
  for (const std::string& op : spec.pc_calls) {
    auto calls = run.pc_calls.find(op);
    for (int32_t n = 1; calls != run.pc_calls.end() && n <= calls->second; ++n) {
      SweepFault f{"PC " + op + " #" + std::to_string(n)};
      f.pc_call = op;
      f.nth = n;
      // Only FileWrite takes the error chosen by the caller; the other operations fail with EIO.
      f.error = op == "FileWrite" ? spec.pc_write_error : EIO;
      plan.push_back(f);
    }
  }
  if (spec.pc_full) {
    int64_t start = 0;
    for (int64_t end : run.pc_write_ends) {
      // The limit falls halfway into each write. Ends of 100, 100 and 300 give limits of 50 and
      // 200; the second write added nothing and is skipped.
      if (end > start) {
        SweepFault f{"PC full after " + std::to_string(start + (end - start) / 2) + " bytes"};
        f.pc_capacity = start + (end - start) / 2;
        plan.push_back(f);
      }
      start = end;
    }
  }
  return plan;
}

std::vector<std::string> PcFileCalls() {
  return {"FileOpen", "FileRead", "FileWrite", "FileSeek", "FileSetSize", "FileClose", "FileRename", "DirCreate",
          "FileSync"};
}

std::vector<SweepFault> PlanPcFaults(const std::function<void()>& clean, const std::vector<std::string>& ops) {
  // Cleared first so that the clean run meets no fault left armed, and again afterwards so that
  // nothing carries over into the sweep.
  vcl::iofaults::Reset();
  CountedRun run;
  {
    RunCounter counter(false, ops, true);
    clean();
    // Must be read while the counter lives, since its destructor turns write recording off.
    run = counter.Counted();
  }
  vcl::iofaults::Reset();
  return PlanFaults(run, {false, ops, ENOSPC, true});
}

// The driver harness is set up only for a fault with an entry or a capacity of 0 or more. A second
// entry takes effect only along with one of these, and then two calls can fail in one run.
ArmedFault::ArmedFault(const SweepFault& fault) : driver_(!fault.entry.empty() || fault.capacity >= 0) {
  vcl::iofaults::Reset();
  if (!fault.pc_call.empty()) vcl::iofaults::FailCall(fault.pc_call, fault.nth, fault.error);
  vcl::iofaults::SetCapacity(fault.pc_capacity);
  if (!driver_) return;
  DriverHarness& h = DriverHarness::Get();
  // A failed call returns an error, never the end of a file or listing.
  constexpr int32_t kFault = -1;
  if (!fault.entry.empty()) h.FailCall(Entry(fault.entry), fault.nth, kFault);
  if (!fault.second_entry.empty()) h.FailCall(Entry(fault.second_entry), fault.second_nth, kFault);
  h.SetCapacity(fault.capacity);
}

ArmedFault::~ArmedFault() {
  // A negative capacity stands for no limit, as in the constructor's test.
  if (driver_) DriverHarness::Get().SetCapacity(-1);
  vcl::iofaults::Reset();
}

// The order of the steps is essential: prepare runs before arming, so its calls don't use up the
// count to the nth call, and judge runs after disarming, so its own reads don't meet the fault.
void RunFaults(const std::vector<SweepFault>& plan, const SweepSteps& steps, SweepFigures& figures) {
  for (const SweepFault& f : plan) {
    SCOPED_TRACE(f.label);
    const int failures = RecordedFailures();
    const size_t found = figures.violations.size();
    steps.prepare(f);
    {
      ArmedFault armed(f);
      steps.run(f);
    }
    steps.judge(f, figures.violations);
    ++figures.runs;
    // A run counts once however much it breaks: going from 2 violations to 5 adds one damaged run.
    // A gtest failure recorded in any of the three steps counts as well.
    if (figures.violations.size() > found || RecordedFailures() > failures) ++figures.damaged_runs;
  }
}

void PrintFigures(const std::string& name, const SweepFigures& figures) {
  std::cout << "[ sweep    ] " << name << ": " << figures.runs << " runs, " << figures.damaged_runs
            << " with violations (" << figures.violations.size() << ")\n";
}

// Being set is enough, even to an empty value.
bool OnPrivateXServer() { return std::getenv("BRIMVALE_XVFB") != nullptr; }

}  // namespace testsupport
