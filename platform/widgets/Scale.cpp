/*
 * Plain arithmetic with no state of its own. FractionOf and ValueAt map in opposite directions,
 * and ValueAt ends in ClampToRange, which narrows the 64-bit result back to int.
 */
#include "platform/widgets/Scale.h"

#include <algorithm>
#include <cmath>

namespace widgets {

int ClampToRange(int64_t value, int lo, int hi) {
  return static_cast<int>(std::clamp<int64_t>(value, lo, hi));
}

double FractionOf(int value, int lo, int hi) {
  const int64_t span = int64_t{hi} - lo;
  if (span <= 0) return 0.0;
  return static_cast<double>(int64_t{value} - lo) / static_cast<double>(span);
}

int ValueAt(double fraction, int lo, int hi, int step) {
  const int64_t span = int64_t{hi} - lo;
  if (span <= 0 || !(fraction > 0.0)) return lo;  // also catches NaN
  const int64_t unit = std::max(step, 1);
  // With 0..10, step 4 and fraction 1 this is 2.5 steps, rounded to 3 and so to 12, which the
  // clamp brings back to 10.
  const double steps = std::min(fraction, 1.0) * static_cast<double>(span) / static_cast<double>(unit);
  return ClampToRange(int64_t{lo} + std::llround(steps) * unit, lo, hi);
}

int64_t TickStride(int lo, int hi, int step, double travel, double min_gap) {
  const int64_t unit = std::max(step, 1);
  const int64_t span = int64_t{hi} - lo;
  if (span <= 0 || !(travel > 0.0)) return unit;
  // With 0..100, step 1, 150 pixels and a minimum gap of 4, marks would stand 1.5 pixels apart, so
  // the stride becomes 3.
  const double gap = travel * static_cast<double>(unit) / static_cast<double>(span);
  if (gap >= min_gap) return unit;
  // At most span / unit + 1 marks, so the multiplier stays far inside 64 bits.
  const int64_t every = static_cast<int64_t>(std::ceil(min_gap / gap));
  return every * unit;
}

}  // namespace widgets
