/*
 * Builds one polygon from the current size and shape, and uses it as the widget's mask, as its
 * click area and as the painted face. The mask is a stored copy, so both a change of shape and a
 * resize must set it again, while painting and hit tests compute the polygon when asked.
 */
#include "platform/widgets/ShapeBtn.h"

#include <QPainter>
#include <QRegion>

TzShapeBtn::TzShapeBtn(QWidget* parent) : QAbstractButton(parent) {}

void TzShapeBtn::SetShape(TKeyShape shape) {
  shape_ = shape;
  setMask(QRegion(Outline()));
  update();
}

// Integer division rounds down: a key 25 wide gets a cut of 7.
int TzShapeBtn::CutWidth(int key_width) { return key_width * 3 / 10; }
int TzShapeBtn::CutDepth(int key_height) { return key_height * 5 / 8; }

QPolygon TzShapeBtn::Outline(bool edge) const {
  // The shape's corners lie on pixel edges; its edge line runs on the pixels just inside.
  const int in = edge ? 1 : 0;
  const int w = width() - in;
  const int h = height() - in;
  const bool cut_left = shape_ == ksWhiteKeyCutLeft || shape_ == ksWhiteKeyCutBoth;
  const bool cut_right = shape_ == ksWhiteKeyCutRight || shape_ == ksWhiteKeyCutBoth;
  const int left = cut_left ? CutWidth(width()) : 0;
  // The cut is taken from the full width in both modes: at 20 wide the corner is at 14 for the
  // face and 13 for the edge line.
  const int right = cut_right ? width() - CutWidth(width()) - in : w;
  const int depth = CutDepth(height());
  // Clockwise from the top left of the uncut part.
  QPolygon outline;
  outline << QPoint(left, 0) << QPoint(right, 0);
  if (cut_right) outline << QPoint(right, depth) << QPoint(w, depth);
  outline << QPoint(w, h) << QPoint(0, h);
  if (cut_left) outline << QPoint(0, depth) << QPoint(left, depth);
  return outline;
}

void TzShapeBtn::resizeEvent(QResizeEvent* event) {
  setMask(QRegion(Outline()));
  QAbstractButton::resizeEvent(event);
}

bool TzShapeBtn::hitButton(const QPoint& pos) const { return QRegion(Outline()).contains(pos); }

void TzShapeBtn::paintEvent(QPaintEvent*) {
  const bool black = shape_ == ksBlackKey;
  QColor face = black ? QColor(0, 0, 0) : QColor(255, 255, 255);
  // The pressed state picks another fill only; the outline stays the same.
  if (isDown()) face = black ? QColor(80, 80, 80) : QColor(192, 192, 192);
  QPainter p(this);
  p.setPen(Qt::NoPen);
  p.setBrush(face);
  p.drawPolygon(Outline());
  p.setPen(QColor(64, 64, 64));
  p.setBrush(Qt::NoBrush);
  p.drawPolygon(Outline(true));
}
