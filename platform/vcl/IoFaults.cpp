/*
 * Keeps one process-wide state of call counters, fault rules, a byte budget and crash points.
 * Tests arm it; the file layers then report through Failing, Room and Wrote, which advance the
 * running counts and compare them with what is armed.
 */
#include "platform/vcl/IoFaults.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <vector>

#include <unistd.h>

namespace vcl::iofaults {

namespace {

constexpr size_t kOps = static_cast<size_t>(Op::Count_);

// In the order of Op, because a position found here indexes the same counters as the enum value.
constexpr std::array<const char*, kOps> kNames = {
    "FileOpen",  "FileRead",  "FileWrite",   "FileSeek",    "FileSetSize", "FileClose",
    "FileRename", "DirCreate", "FileSync", "FileLock", "mmioOpen", "mmioClose",   "mmioRead",    "mmioWrite",   "mmioSeek",
    "mmioFlush", "mmioGetInfo", "mmioDescend", "mmioAscend", "mmioCreateChunk"};

struct Rule {
  size_t op;
  int at;  // the call number that fails
  int error;
};

struct State {
  std::array<int, kOps> calls{};
  std::vector<Rule> rules;
  int64_t capacity = -1;
  bool recording = false;
  std::vector<int64_t> ends;
  int total = 0, writes = 0;
  // Absolute counts; 0 never matches, since the counters are incremented before the comparison.
  int crash_call = 0, crash_write = 0;
};

[[noreturn]] void Crash() {
  ::kill(::getpid(), SIGKILL);
  ::_exit(128 + SIGKILL);
}

State& S() {
  static State state;
  return state;
}

int Index(const std::string& name) {
  for (size_t i = 0; i < kOps; ++i)
    if (name == kNames[i]) return static_cast<int>(i);
  return -1;
}

}  // namespace

bool FailCall(const std::string& op, int nth, int error) {
  const int i = Index(op);
  if (i < 0 || nth < 1) return false;
  const auto k = static_cast<size_t>(i);
  // Stored as an absolute call number: after 3 calls, nth 2 fails call 5.
  S().rules.push_back({k, S().calls[k] + nth, error});
  return true;
}

void SetCapacity(int64_t bytes) { S().capacity = bytes; }

int CallCount(const std::string& op) {
  const int i = Index(op);
  return i < 0 ? -1 : S().calls[static_cast<size_t>(i)];
}

void RecordWrites(bool on) {
  S().recording = on;
  S().ends.clear();
}

std::vector<int64_t> WriteEnds() { return S().ends; }

void CrashAt(int nth_call, int nth_write) {
  State& s = S();
  s.crash_call = nth_call > 0 ? s.total + nth_call : 0;
  s.crash_write = nth_write > 0 ? s.writes + nth_write : 0;
}

int Calls() { return S().total; }
int HostWrites() { return S().writes; }

void Reset() { S() = State{}; }

void Wrote() {
  State& s = S();
  if (++s.writes == s.crash_write) Crash();
}

bool Failing(Op op) {
  State& s = S();
  const auto k = static_cast<size_t>(op);
  const int call = ++s.calls[k];
  if (++s.total == s.crash_call) Crash();
  if (s.rules.empty()) return false;
  auto hit = std::find_if(s.rules.begin(), s.rules.end(), [&](const Rule& r) { return r.op == k && r.at == call; });
  if (hit == s.rules.end()) return false;
  errno = hit->error;
  // Each rule fires once, so a retry gets through unless another rule names that call.
  s.rules.erase(hit);
  return true;
}

int64_t Room(int64_t count) {
  State& s = S();
  // Records the size asked for, before the capacity cuts it: counts 10 and 5 give ends 10 and 15.
  if (s.recording) s.ends.push_back((s.ends.empty() ? 0 : s.ends.back()) + count);
  if (s.capacity < 0) return count;
  // With capacity 8, a count of 10 gets 8 and leaves 0, so later writes get nothing.
  const int64_t room = std::clamp<int64_t>(count, 0, s.capacity);
  s.capacity -= room;
  return room;
}

}  // namespace vcl::iofaults
