// TzcCreditScroll: the component pack's scrolling credits panel. While Active, its Lines
// rise by one pixel every Interval milliseconds, centred, in FontColor on the parent's
// colour: they enter at the bottom edge, and once the last line has left the top they
// enter at the bottom again.
#pragma once

#include <QColor>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdint>

class TzcCreditScroll : public QWidget {
  Q_OBJECT

 public:
  explicit TzcCreditScroll(QWidget* parent = nullptr);

  // Setting the lines starts them again from the bottom.
  const QStringList& Lines() const { return lines_; }
  void SetLines(const QStringList& lines);

  // At least 1 ms.
  int Interval() const { return timer_.interval(); }
  void SetInterval(int milliseconds);

  bool Active() const { return timer_.isActive(); }
  void SetActive(bool active);

  QColor FontColor() const { return font_color_; }
  void SetFontColor(const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Scroll();

  QStringList lines_;
  QColor font_color_{0, 0, 0};
  QTimer timer_;
  // Pixels the text has risen since it entered at the bottom.
  int64_t risen_ = 0;
};
