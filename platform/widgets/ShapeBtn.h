// TzShapeBtn: the component pack's shaped button, here as the keys of the mock-up keyboard.
// A white key is cut away at the top on the side(s) where a black key sits; the cut is
// CutWidth(width) wide and CutDepth(height) deep, so a black key 2 * CutWidth wide and
// CutDepth high, centred on the line between two white keys, fills the two cuts. Only the
// key's shape takes the mouse; a pressed key turns grey.
#pragma once

#include <QAbstractButton>
#include <QPolygon>

class TzShapeBtn : public QAbstractButton {
  Q_OBJECT

 public:
  enum TKeyShape {
    ksWhiteKey,          // no black key beside it
    ksWhiteKeyCutRight,  // C and F: a black key to the right
    ksWhiteKeyCutBoth,   // D, G and A
    ksWhiteKeyCutLeft,   // E and B: a black key to the left
    ksBlackKey,
  };

  explicit TzShapeBtn(QWidget* parent = nullptr);

  TKeyShape Shape() const { return shape_; }
  void SetShape(TKeyShape shape);

  static int CutWidth(int key_width);
  static int CutDepth(int key_height);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  QPolygon Outline(bool edge = false) const;

  TKeyShape shape_ = ksWhiteKey;
};
