// Timing for the benchmark programs: a reference and an operation run in turn, round after
// round, so that both see the same load on a shared machine, each best (or median) of its rounds.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// The benchmarks run without a display unless one is asked for.
inline void UseOffscreenByDefault() { setenv("QT_QPA_PLATFORM", "offscreen", 0); }

// One timed thing: `prepare` runs untimed before each timed `run` (removing the last run's
// output, for example).
struct Timed {
  std::function<void()> run;
  std::function<void()> prepare = [] {};
};

inline double Seconds(const std::function<void()>& run) {
  auto t0 = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct BestPair {
  double reference = 1e9, operation = 1e9;  // seconds
};

// One untimed run of each first, so that both start with warm caches; then `rounds` rounds
// of reference and operation in turn.
inline BestPair BestInterleaved(const Timed& reference, const Timed& operation, int rounds = 7) {
  BestPair best;
  for (const Timed* t : {&reference, &operation}) {
    t->prepare();
    t->run();
  }
  for (int i = 0; i < rounds; ++i) {
    reference.prepare();
    best.reference = std::min(best.reference, Seconds(reference.run));
    operation.prepare();
    best.operation = std::min(best.operation, Seconds(operation.run));
  }
  return best;
}

struct MedianPair {
  double reference = 0, operation = 0;  // seconds
};

// As BestInterleaved, each the median of its rounds: for a figure under a load that comes
// and goes, where the best round would hide what a user meets.
inline MedianPair MedianInterleaved(const Timed& reference, const Timed& operation, int rounds = 10) {
  for (const Timed* t : {&reference, &operation}) {
    t->prepare();
    t->run();
  }
  std::vector<double> ref, op;
  for (int i = 0; i < rounds; ++i) {
    reference.prepare();
    ref.push_back(Seconds(reference.run));
    operation.prepare();
    op.push_back(Seconds(operation.run));
  }
  auto median = [](std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  };
  return {median(ref), median(op)};
}

// Runs a shell command; false when it failed.
inline bool Shell(const std::string& command) {
  if (std::system(command.c_str()) == 0) return true;
  std::fprintf(stderr, "failed: %s\n", command.c_str());
  return false;
}
