// The best of a few timed runs, for benchmark programs that time whole operations themselves.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>

// Seconds of the fastest of `times` runs.
inline double Best(const std::function<void()>& run, int times) {
  double best = 1e9;
  for (int i = 0; i < times; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}
