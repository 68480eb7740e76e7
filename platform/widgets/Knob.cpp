/*
 * Turns values into angles and back over one sweep, and draws the result. KnobBase holds the range
 * and the look, and works out the geometry from the widget's size whenever it is needed; the
 * derived knobs hold the positions. Mouse and key events get a value from ValueToward or Stepped
 * and pass it to a position setter, which clamps it and repaints only on a change. A new range
 * goes through RangeChanged first, so the repaint sees clamped positions.
 */
#include "platform/widgets/Knob.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/widgets/Scale.h"

namespace {

// Degrees run counterclockwise from three o'clock while values rise clockwise, so an angle is the
// start less its share of the sweep: halfway is 225 - 135 = 90, straight up.
constexpr double kStartAngle = 225.0;  // Min, lower left
constexpr double kSweep = 270.0;       // to Max, lower right
constexpr double kMinTickGap = 3.0;

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

QPointF OnCircle(const QPointF& centre, double angle, double radius) {
  // The sine is negated because y grows downwards on a widget.
  return centre + QPointF(radius * std::cos(Radians(angle)), -radius * std::sin(Radians(angle)));
}

}  // namespace

namespace widgets {

// Strong focus lets a click or Tab focus the knob, without which the arrow keys would not reach
// it.
KnobBase::KnobBase(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }

void KnobBase::SetMin(int value) {
  min_ = value;
  // Both ends must be in order before RangeChanged clamps to them. From 0..100, SetMin(150) gives
  // 150..150 and moves each position to 150.
  max_ = std::max(max_, value);
  RangeChanged();
  update();
}

void KnobBase::SetMax(int value) {
  max_ = value;
  min_ = std::min(min_, value);
  RangeChanged();
  update();
}

void KnobBase::SetStepsPerTick(int steps) {
  // Below 1 the arrow keys would stand still or turn the wrong way.
  steps_per_tick_ = std::max(steps, 1);
  update();
}

void KnobBase::SetKnobColor(const QColor& color) {
  knob_color_ = color;
  update();
}

void KnobBase::SetTickColor(const QColor& color) {
  tick_color_ = color;
  update();
}

void KnobBase::SetPointerColor(const QColor& color) {
  pointer_color_ = color;
  update();
}

void KnobBase::SetPointerWidth(int pixels) {
  pointer_width_ = std::max(pixels, 1);
  update();
}

KnobBase::Dial KnobBase::Layout() const {
  Dial d;
  d.centre = QPointF(width() / 2.0, height() / 2.0);
  // A 40 by 40 widget gives an outer radius of 19, ticks of 3.8 and a face of 13.2. The lower
  // limits keep the radii positive in a tiny widget.
  d.outer = std::max(std::min(width(), height()) / 2.0 - 1.0, 1.0);
  const double tick_len = std::max(2.0, d.outer / 5.0);
  d.face = std::max(d.outer - tick_len - 2.0, 1.0);
  return d;
}

// Takes 64 bits so that callers can add a step near the limits of int without overflow.
int KnobBase::Clamp(int64_t value) const { return ClampToRange(value, min_, max_); }

bool KnobBase::ValueToward(const QPointF& point, int& value) const {
  const Dial d = Layout();
  const double dx = point.x() - d.centre.x();
  const double dy = d.centre.y() - point.y();
  if (std::hypot(dx, dy) < 2.0) return false;
  // Measures degrees clockwise from Min: straight up is 225 - 90 = 135, half the sweep.
  double travel = kStartAngle - std::atan2(dy, dx) * 180.0 / std::numbers::pi;
  // Folds the result into 0 up to 360: the lower left, at -135, gives 360 and so becomes 0, which
  // is Min. In the gap that follows the sweep, 300 goes to Max and 330 to Min.
  travel = std::fmod(travel + 360.0, 360.0);
  // Below the knob, between its ends, the pointer goes to the nearer end.
  double fraction = travel <= kSweep ? travel / kSweep : (travel < kSweep + (360.0 - kSweep) / 2 ? 1.0 : 0.0);
  value = ValueAt(fraction, min_, max_, steps_per_tick_);
  return true;
}

bool KnobBase::Stepped(int key, int position, int& value) const {
  switch (key) {
    // Stops at the end of the range: from 98 with a step of 5 and a Max of 100, the result is 100.
    case Qt::Key_Right: case Qt::Key_Up: value = Clamp(int64_t{position} + steps_per_tick_); return true;
    case Qt::Key_Left: case Qt::Key_Down: value = Clamp(int64_t{position} - steps_per_tick_); return true;
    default: return false;
  }
}

void KnobBase::PaintTicks(QPainter& p, const Dial& d) const {
  const double inner = d.face + 2.0;
  // Uses the arc at the inner radius, where neighbouring ticks are closest. The loop below needs a
  // positive stride to finish.
  const int64_t stride = TickStride(min_, max_, steps_per_tick_, Radians(kSweep) * inner, kMinTickGap);
  // In 64 bits, as the distance between two ints may not fit an int.
  const int64_t span = int64_t{max_} - min_;
  p.setPen(QPen(tick_color_, 1.0));
  for (int64_t offset = 0;; offset += stride) {
    // Max gets a tick even when the stride misses it: 0..10 with a stride of 4 draws 0, 4, 8 and
    // 10. An empty range draws one.
    const bool end = offset >= span;
    const int value = end ? max_ : static_cast<int>(min_ + offset);
    const double angle = kStartAngle - kSweep * FractionOf(value, min_, max_);
    p.drawLine(OnCircle(d.centre, angle, inner), OnCircle(d.centre, angle, d.outer));
    if (end) break;
  }
}

void KnobBase::PaintFace(QPainter& p, const QPointF& centre, double radius) const {
  p.setPen(QPen(knob_color_.darker(170), 1.0));
  p.setBrush(knob_color_);
  p.drawEllipse(centre, radius, radius);
}

void KnobBase::PaintPointer(QPainter& p, const Dial& d, int value, double from, double to) const {
  const double angle = kStartAngle - kSweep * FractionOf(value, min_, max_);
  // The round cap extends half the pen's width past both ends of the line.
  p.setPen(QPen(pointer_color_, pointer_width_, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(OnCircle(d.centre, angle, from), OnCircle(d.centre, angle, to));
}

}  // namespace widgets

// ---- TzKnob

TzKnob::TzKnob(QWidget* parent) : KnobBase(parent) {}

void TzKnob::SetPosition(int value) {
  // Clamped before the comparison, so pushing on past an end causes no repaint.
  const int clamped = Clamp(value);
  if (clamped == position_) return;
  position_ = clamped;
  update();
}

// Needs no update() of its own, since SetMin and SetMax repaint after calling it.
void TzKnob::RangeChanged() { position_ = Clamp(position_); }

void TzKnob::paintEvent(QPaintEvent*) {
  // Painted afresh from the state each time; the background is the parent's.
  const Dial d = Layout();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  PaintTicks(p, d);
  PaintFace(p, d.centre, d.face);
  PaintPointer(p, d, position_, 0.0, d.face * 0.85);
}

void TzKnob::mousePressEvent(QMouseEvent* event) {
  // Other buttons go to the base class, which ignores the event so that the parent can have it.
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  int value;
  // Too near the centre there is no direction, and the position stays.
  if (ValueToward(event->position(), value)) SetPosition(value);
}

void TzKnob::mouseMoveEvent(QMouseEvent* event) {
  // A move event reports no single button, so the held ones are tested.
  if (!(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
  int value;
  if (ValueToward(event->position(), value)) SetPosition(value);
}

void TzKnob::keyPressEvent(QKeyEvent* event) {
  int value;
  if (!Stepped(event->key(), position_, value)) return QWidget::keyPressEvent(event);
  SetPosition(value);
}

// ---- TzDblKnob

TzDblKnob::TzDblKnob(QWidget* parent) : KnobBase(parent) {}

void TzDblKnob::SetOuterPosition(int value) {
  const int clamped = Clamp(value);
  if (clamped == outer_) return;
  outer_ = clamped;
  update();
}

void TzDblKnob::SetInnerPosition(int value) {
  const int clamped = Clamp(value);
  if (clamped == inner_) return;
  inner_ = clamped;
  update();
}

void TzDblKnob::RangeChanged() {
  outer_ = Clamp(outer_);
  inner_ = Clamp(inner_);
}

// Shared by painting and the press test, so the part that is grabbed matches the disc on screen.
double TzDblKnob::InnerRadius(const Dial& d) const { return d.face * 0.55; }

void TzDblKnob::paintEvent(QPaintEvent*) {
  // Painted afresh from the state each time; the background is the parent's.
  const Dial d = Layout();
  const double inner = InnerRadius(d);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  PaintTicks(p, d);
  PaintFace(p, d.centre, d.face);
  PaintPointer(p, d, outer_, inner + 2.0, d.face - 1.5);
  // The inner disc comes after the ring and its pointer, as it must cover the middle of the larger
  // face.
  PaintFace(p, d.centre, inner);
  PaintPointer(p, d, inner_, 0.0, inner - 1.5);
}

void TzDblKnob::TurnToward(const QPointF& point) {
  int value;
  if (!ValueToward(point, value)) return;
  if (inner_taken_) {
    SetInnerPosition(value);
  } else {
    SetOuterPosition(value);
  }
}

void TzDblKnob::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const Dial d = Layout();
  const QPointF from_centre = event->position() - d.centre;
  // Decided at the press and kept for the drag, so crossing the inner edge does not switch parts.
  // It must be set before TurnToward reads it.
  inner_taken_ = std::hypot(from_centre.x(), from_centre.y()) < InnerRadius(d);
  TurnToward(event->position());
}

void TzDblKnob::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
  TurnToward(event->position());
}

void TzDblKnob::keyPressEvent(QKeyEvent* event) {
  // Until a press lands on the inner disc, the keys turn the outer ring.
  const int position = inner_taken_ ? inner_ : outer_;
  int value;
  if (!Stepped(event->key(), position, value)) return QWidget::keyPressEvent(event);
  if (inner_taken_) {
    SetInnerPosition(value);
  } else {
    SetOuterPosition(value);
  }
}
