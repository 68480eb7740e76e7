// The value scale that the sliders and knobs share: a range of 32-bit positions mapped onto
// a fraction of the control's travel, and the spacing of the tick marks along it. Ranges may
// span the whole 32-bit scale, so differences are taken in 64 bits.
#pragma once

#include <cstdint>

namespace widgets {

// `value` clamped into lo..hi (lo <= hi).
int ClampToRange(int64_t value, int lo, int hi);

// Where `value` lies between lo and hi, from 0 to 1; 0 when the range is a single value.
double FractionOf(int value, int lo, int hi);

// The value at `fraction` (clamped to 0..1) of the way from lo to hi, on the nearest whole
// multiple of `step` counted from lo, kept within lo..hi (so hi is reached even when no
// multiple lands on it).
int ValueAt(double fraction, int lo, int hi, int step);

// Tick marks stand every `step` values from lo; when `travel` pixels cannot hold them at
// least `min_gap` pixels apart, only every n-th is drawn. Returns the values between two
// drawn marks (a multiple of `step`).
int64_t TickStride(int lo, int hi, int step, double travel, double min_gap);

}  // namespace widgets
