// The component pack's rotary knobs. A knob turns through 270 degrees, from Min at the lower
// left round the top to Max at the lower right, with a tick mark every StepsPerTick values
// around its face. A press turns the pointer towards the mouse and a drag follows it; the
// arrow keys turn it one tick. TzDblKnob is two concentric knobs over the same range: an
// outer ring and an inner knob, each with its own pointer and position.
#pragma once

#include <QColor>
#include <QPointF>
#include <QWidget>

namespace widgets {

// What the two knobs share: the range, the look, and the mapping between values and angles.
class KnobBase : public QWidget {
  Q_OBJECT

 public:
  // A Min above Max raises Max to it and a Max below Min lowers Min; positions are clamped.
  int Min() const { return min_; }
  void SetMin(int value);
  int Max() const { return max_; }
  void SetMax(int value);

  int StepsPerTick() const { return steps_per_tick_; }
  void SetStepsPerTick(int steps);

  QColor KnobColor() const { return knob_color_; }
  void SetKnobColor(const QColor& color);
  QColor TickColor() const { return tick_color_; }
  void SetTickColor(const QColor& color);
  QColor PointerColor() const { return pointer_color_; }
  void SetPointerColor(const QColor& color);
  int PointerWidth() const { return pointer_width_; }
  void SetPointerWidth(int pixels);

 protected:
  explicit KnobBase(QWidget* parent);

  struct Dial {
    QPointF centre;
    double face;  // radius of the knob's face; the ticks lie outside it
    double outer;  // radius of the tick ring's outer end
  };
  Dial Layout() const;
  // Keeps a position within the range.
  int Clamp(int64_t value) const;
  // The value the pointer would show when turned towards `point`; false at the very centre,
  // which has no direction.
  bool ValueToward(const QPointF& point, int& value) const;
  // A position moved by the arrow key of `key` (one tick); false for other keys.
  bool Stepped(int key, int position, int& value) const;

  void PaintTicks(QPainter& p, const Dial& d) const;
  void PaintFace(QPainter& p, const QPointF& centre, double radius) const;
  // The pointer for `value`, from `from` to `to` pixels out from the centre.
  void PaintPointer(QPainter& p, const Dial& d, int value, double from, double to) const;

  // Clamps the positions after a change of the range.
  virtual void RangeChanged() = 0;

 private:
  int min_ = 0;
  int max_ = 100;
  int steps_per_tick_ = 1;
  QColor knob_color_{192, 192, 192};
  QColor tick_color_{0, 0, 0};
  QColor pointer_color_{0, 0, 0};
  int pointer_width_ = 1;
};

}  // namespace widgets

class TzKnob : public widgets::KnobBase {
  Q_OBJECT

 public:
  explicit TzKnob(QWidget* parent = nullptr);

  int Position() const { return position_; }
  void SetPosition(int value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void RangeChanged() override;

 private:
  int position_ = 0;
};

class TzDblKnob : public widgets::KnobBase {
  Q_OBJECT

 public:
  explicit TzDblKnob(QWidget* parent = nullptr);

  int OuterPosition() const { return outer_; }
  void SetOuterPosition(int value);
  int InnerPosition() const { return inner_; }
  void SetInnerPosition(int value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void RangeChanged() override;

 private:
  double InnerRadius(const Dial& d) const;
  void TurnToward(const QPointF& point);

  int outer_ = 0;
  int inner_ = 0;
  // The part the mouse took last; the arrow keys turn it.
  bool inner_taken_ = false;
};
