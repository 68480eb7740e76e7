/*
 * Draws lines of text that climb through the widget, driven by a timer. Each timeout advances one
 * offset, and painting derives the place of each line from it, so setters need only change state
 * and ask for a repaint. The timer stands still until SetActive starts it.
 */
#include "platform/widgets/CreditScroll.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

TzcCreditScroll::TzcCreditScroll(QWidget* parent) : QWidget(parent), timer_(this) {
  timer_.setInterval(150);
  connect(&timer_, &QTimer::timeout, this, &TzcCreditScroll::Scroll);
}

void TzcCreditScroll::SetLines(const QStringList& lines) {
  lines_ = lines;
  risen_ = 0;
  update();
}

void TzcCreditScroll::SetInterval(int milliseconds) { timer_.setInterval(std::max(milliseconds, 1)); }

void TzcCreditScroll::SetActive(bool active) {
  if (active) {
    timer_.start();
  } else {
    timer_.stop();
  }
}

void TzcCreditScroll::SetFontColor(const QColor& color) {
  font_color_ = color;
  update();
}

void TzcCreditScroll::Scroll() {
  // One round: the text rises through the whole panel and its own height.
  const int64_t round = int64_t{height()} + int64_t{QFontMetrics(font()).lineSpacing()} * lines_.size();
  // A height of 100 with 10 lines of 15 gives a round of 250, so the offset runs 0 to 249. An
  // empty round must not reach the modulo.
  risen_ = round > 0 ? (risen_ + 1) % round : 0;
  update();
}

void TzcCreditScroll::paintEvent(QPaintEvent*) {
  // Painted afresh from the state each time; the background is the parent's.
  QPainter p(this);
  p.setPen(font_color_);
  const int spacing = QFontMetrics(font()).lineSpacing();
  // At offset 0 the first line starts just below the visible area.
  int64_t top = height() - risen_;
  for (const QString& line : lines_) {
    if (top + spacing > 0 && top < height()) {
      p.drawText(QRect(0, static_cast<int>(top), width(), spacing), Qt::AlignHCenter | Qt::AlignTop, line);
    }
    top += spacing;
  }
}
