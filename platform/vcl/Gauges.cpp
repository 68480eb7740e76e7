/*
 * Clamps progress before it reaches QProgressBar, whose setValue ignores a number outside the
 * range instead of moving to the nearer end.
 */
#include "platform/vcl/Gauges.h"

#include <algorithm>
#include <climits>

namespace vcl {

TGauge::TGauge(QWidget* parent) : QProgressBar(parent) {
  setRange(0, 100);
  setValue(0);
  setTextVisible(true);
  setAlignment(Qt::AlignCenter);
}

void TGauge::SetMinValue(int v) { setMinimum(v); }
void TGauge::SetMaxValue(int v) { setMaximum(v); }

void TGauge::SetProgress(int v) { setValue(std::clamp(v, minimum(), maximum())); }

void TGauge::AddProgress(int delta) {
  // Summed in 64 bits because value() + delta may not fit an int; too large a sum becomes INT_MAX
  // here and the maximum in SetProgress.
  long long v = static_cast<long long>(value()) + delta;
  SetProgress(static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)));
}

void TGauge::SetForeColor(const QColor& c) {
  QPalette p = palette();
  p.setColor(QPalette::Highlight, c);
  setPalette(p);
}

void TGauge::SetBackColor(const QColor& c) {
  QPalette p = palette();
  p.setColor(QPalette::Base, c);
  p.setColor(QPalette::Window, c);
  setPalette(p);
}

}  // namespace vcl
