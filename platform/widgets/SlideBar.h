// TzSlideBar: the component pack's slider. A thumb travels along a groove between Min and
// Max (Max at the right end, or at the top when vertical), with tick marks of TickSize
// pixels beside the groove. The mouse drags the thumb (a press moves it to the pointer);
// the arrow keys move it one step.
#pragma once

#include <QColor>
#include <QRect>
#include <QWidget>

class TzSlideBar : public QWidget {
  Q_OBJECT

 public:
  explicit TzSlideBar(QWidget* parent = nullptr);

  Qt::Orientation Orientation() const { return orientation_; }
  void SetOrientation(Qt::Orientation orientation);

  // Position stays within Min..Max; a Min above Max raises Max to it and a Max below Min
  // lowers Min, so the range is never empty.
  int Min() const { return min_; }
  void SetMin(int value);
  int Max() const { return max_; }
  void SetMax(int value);
  int Position() const { return position_; }
  void SetPosition(int value);

  // Length in pixels of the tick marks; 0 shows none.
  int TickSize() const { return tick_size_; }
  void SetTickSize(int pixels);

  QColor ThumbColor() const { return thumb_color_; }
  void SetThumbColor(const QColor& color);
  QColor TrackColor() const { return track_color_; }
  void SetTrackColor(const QColor& color);
  QColor TickColor() const { return tick_color_; }
  void SetTickColor(const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Geometry {
    int along;      // pixels along the groove
    int cross;      // pixels across it, without the tick band
    int thumb_len;  // the thumb's extent along the groove
    int first, last;  // centre of the thumb at Min and at Max, along the groove
  };
  Geometry Layout() const;
  // The pixel along the groove for a value, and the value nearest a pixel.
  double PixelOf(const Geometry& g, int value) const;
  int ValueAtPixel(const Geometry& g, double pixel) const;
  QRect Along(int from, int length, int cross_from, int cross_length) const;
  void MoveTo(const QPoint& point);

  Qt::Orientation orientation_ = Qt::Horizontal;
  int min_ = 0;
  int max_ = 100;
  int position_ = 0;
  int tick_size_ = 4;
  QColor thumb_color_{192, 192, 192};
  QColor track_color_{128, 128, 128};
  QColor tick_color_{0, 0, 0};
};
