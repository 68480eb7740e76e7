/*
 * Keeps a range and a position, and derives the pixel layout from the widget's size whenever it
 * paints or handles the mouse, so nothing has to be recomputed on a resize. PixelOf and
 * ValueAtPixel convert in opposite directions over the same Geometry. Mouse, keys and range
 * changes all go through SetPosition, which clamps and repaints only on a real change.
 */
#include "platform/widgets/SlideBar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "platform/widgets/Scale.h"

namespace {
constexpr int kGrooveWidth = 4;
constexpr int kMinTickGap = 4;
}  // namespace

TzSlideBar::TzSlideBar(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }

void TzSlideBar::SetOrientation(Qt::Orientation orientation) {
  orientation_ = orientation;
  update();
}

void TzSlideBar::SetMin(int value) {
  min_ = value;
  // Max must follow before the position is clamped, as ClampToRange needs lo <= hi. With 0..100,
  // SetMin(150) gives 150..150 and position 150.
  max_ = std::max(max_, value);
  SetPosition(position_);
  // SetPosition skips its repaint when the position is unchanged, yet the thumb and ticks still
  // move with the range.
  update();
}

void TzSlideBar::SetMax(int value) {
  max_ = value;
  min_ = std::min(min_, value);
  SetPosition(position_);
  update();
}

void TzSlideBar::SetPosition(int value) {
  const int clamped = widgets::ClampToRange(value, min_, max_);
  if (clamped == position_) return;
  position_ = clamped;
  update();
}

void TzSlideBar::SetTickSize(int pixels) {
  tick_size_ = std::max(pixels, 0);
  update();
}

void TzSlideBar::SetThumbColor(const QColor& color) {
  thumb_color_ = color;
  update();
}

void TzSlideBar::SetTrackColor(const QColor& color) {
  track_color_ = color;
  update();
}

void TzSlideBar::SetTickColor(const QColor& color) {
  tick_color_ = color;
  update();
}

TzSlideBar::Geometry TzSlideBar::Layout() const {
  Geometry g;
  const bool horizontal = orientation_ == Qt::Horizontal;
  g.along = horizontal ? width() : height();
  // The extra pixel is the gap between the thumb's area and the marks.
  const int band = tick_size_ > 0 ? tick_size_ + 1 : 0;
  g.cross = std::max((horizontal ? height() : width()) - band, 1);
  // The inner max keeps the upper bound at 1 or more; std::clamp is undefined when its bounds
  // cross, as they would at zero length.
  g.thumb_len = std::clamp(g.cross / 2, 1, std::max(g.along, 1));
  g.first = g.thumb_len / 2;
  // With along 100 and cross 20 the thumb is 10 long and its centre runs from 5 to 95, so it stays
  // inside the widget at both ends.
  g.last = std::max(g.along - g.thumb_len + g.thumb_len / 2, g.first);
  // After the swap last - first is negative, and the two conversions work unchanged.
  if (!horizontal) std::swap(g.first, g.last);  // Max at the top
  return g;
}

double TzSlideBar::PixelOf(const Geometry& g, int value) const {
  return g.first + widgets::FractionOf(value, min_, max_) * (g.last - g.first);
}

int TzSlideBar::ValueAtPixel(const Geometry& g, double pixel) const {
  // No travel is left in a very short widget, and the division below would be by zero.
  if (g.last == g.first) return min_;
  return widgets::ValueAt((pixel - g.first) / (g.last - g.first), min_, max_, 1);
}

QRect TzSlideBar::Along(int from, int length, int cross_from, int cross_length) const {
  if (orientation_ == Qt::Horizontal) return QRect(from, cross_from, length, cross_length);
  return QRect(cross_from, from, cross_length, length);
}

void TzSlideBar::paintEvent(QPaintEvent*) {
  // Painted afresh from the state each time; the background is the parent's.
  const Geometry g = Layout();
  QPainter p(this);

  const int lo = std::min(g.first, g.last);
  const int hi = std::max(g.first, g.last);
  const int groove_at = (g.cross - kGrooveWidth) / 2;
  p.fillRect(Along(lo, hi - lo + 1, groove_at, kGrooveWidth), track_color_);

  if (tick_size_ > 0) {
    const int64_t stride = widgets::TickStride(min_, max_, 1, hi - lo, kMinTickGap);
    const int64_t span = int64_t{max_} - min_;
    for (int64_t offset = 0;; offset += stride) {
      // The final mark is put at Max even when the stride misses it: with 0..100 and stride 3, the
      // mark after 99 is at 100. A range of one value gets a single mark.
      const bool end = offset >= span;
      const int value = end ? max_ : static_cast<int>(min_ + offset);
      const int at = static_cast<int>(PixelOf(g, value) + 0.5);
      p.fillRect(Along(at, 1, g.cross + 1, tick_size_), tick_color_);
      if (end) break;
    }
  }

  // Adding 0.5 before the cast rounds to the nearest pixel, as the coordinate is not negative.
  const int centre = static_cast<int>(PixelOf(g, position_) + 0.5);
  const QRect thumb = Along(centre - g.thumb_len / 2, g.thumb_len, 0, g.cross);
  p.fillRect(thumb, thumb_color_);
  p.setPen(QColor(64, 64, 64));
  // A one-pixel pen draws the right and bottom lines one pixel beyond the rectangle, hence the
  // reduced size.
  p.drawRect(thumb.adjusted(0, 0, -1, -1));
}

void TzSlideBar::MoveTo(const QPoint& point) {
  const Geometry g = Layout();
  SetPosition(ValueAtPixel(g, orientation_ == Qt::Horizontal ? point.x() : point.y()));
}

void TzSlideBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  MoveTo(event->position().toPoint());
}

void TzSlideBar::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
  MoveTo(event->position().toPoint());
}

void TzSlideBar::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    // Widened before adding, so a step at the largest int is clamped instead of overflowing.
    case Qt::Key_Right: case Qt::Key_Up: SetPosition(widgets::ClampToRange(int64_t{position_} + 1, min_, max_)); return;
    case Qt::Key_Left: case Qt::Key_Down: SetPosition(widgets::ClampToRange(int64_t{position_} - 1, min_, max_)); return;
    default: QWidget::keyPressEvent(event);
  }
}
