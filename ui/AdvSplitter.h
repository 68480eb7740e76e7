// The splitter that resizes the control beside it while the user drags it: the neighbour is
// the first visible control of the parent just outside the splitter's aligned side.
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include "platform/vcl/Controls.h"

class TAdvSplitter : public QWidget, public vcl::TControl {
  Q_OBJECT
 public:
  // Left-aligned, 4 wide, cursor crHSplit, MinSize 30, not bevelled.
  explicit TAdvSplitter(QWidget* Owner);
  ~TAdvSplitter() override;

  bool Beveled() const { return FBeveled; }
  void SetBeveled(bool Value);
  // The fill colour: the parent's while ParentColor holds; setting a colour ends that.
  QColor Color() const;
  void SetColor(const QColor& Value);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);
  int MinSize() const { return FMinSize; }
  void SetMinSize(int Value) { FMinSize = Value; }

  // Fires with the splitter as sender when a drag ends.
  vcl::TNotifyEvent OnMoved;

  // The neighbour control resized by a drag, or nullptr.
  QWidget* FindControl() const;
  // The control a drag in progress resizes.
  QWidget* Neighbour() const { return FNeighbour; }

  // The size a drag may give the neighbour: at least MinSize, and no more than leaves the
  // splitter inside its parent with MinSize to spare on its far side (as much of that as
  // the parent has room for).
  int Bounded(const QWidget* neighbour, int size) const;

  void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
  void MouseMove(vcl::TShiftState Shift, int X, int Y) override;
  void MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // A resize of the parent gives the neighbour back the size chosen by the last drag, or
  // squeezes it, within the same bounds.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool FDragging = false;
  QPointer<QWidget> FNeighbour;
  bool FBeveled = false;
  bool FParentColor = true;
  QColor FColor;
  int FMinSize = 30;
  QPointer<QWidget> FChosenFor;  // the neighbour whose size the user chose
  int FChosen = 0;
};
