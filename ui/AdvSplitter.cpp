/*
 * Lets the user drag a bar to resize the control next to it, and keeps that size sensible when the
 * parent is resized. A press looks up the neighbour, moves turn the pointer position into a size,
 * and the release ends the drag and fires OnMoved. Both the drag and the parent's resize go
 * through Bounded, so they share the same limits. The size last dragged is remembered apart from
 * the current one, which lets a squeezed neighbour grow back.
 */
#include "ui/AdvSplitter.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "platform/vcl/Forms.h"

using namespace vcl;

TAdvSplitter::TAdvSplitter(QWidget* Owner) : QWidget(Owner), TControl(this) {
  FDragging = false;
  SetAlign(this, alLeft);
  SetWidth(this, 4);
  FNeighbour = nullptr;
  SetCursor(this, crHSplit);
  FMinSize = 30;
  FBeveled = false;
  // The parent's resizes reach eventFilter only through this filter. It is installed on the
  // constructor's Owner alone, so a later change of parent does not move it.
  if (Owner) Owner->installEventFilter(this);
}

TAdvSplitter::~TAdvSplitter() = default;

void TAdvSplitter::SetBeveled(bool Value) {
  FBeveled = Value;
  update();
}

// With ParentColor off and no valid colour set, the fill falls back to the button face.
QColor TAdvSplitter::Color() const {
  if (FParentColor && parentWidget()) return parentWidget()->palette().color(parentWidget()->backgroundRole());
  return FColor.isValid() ? FColor : clBtnFace();
}

void TAdvSplitter::SetColor(const QColor& Value) {
  FColor = Value;
  FParentColor = false;
  update();
}

void TAdvSplitter::SetParentColor(bool Value) {
  FParentColor = Value;
  update();
}

// Probes one point just outside the splitter's leading corner, on the side it is aligned to. A
// splitter at left 100 and aligned left probes x 99; aligned right and 4 wide, it probes x 104.
QWidget* TAdvSplitter::FindControl() const {
  QWidget* parent = parentWidget();
  if (!parent) return nullptr;
  QPoint probe;
  switch (Align(this)) {
    case alTop: probe = QPoint(Left(this), Top(this) - 1); break;
    case alBottom: probe = QPoint(Left(this), Top(this) + Height(this)); break;
    case alLeft: probe = QPoint(Left(this) - 1, Top(this)); break;
    case alRight: probe = QPoint(Left(this) + Width(this), Top(this)); break;
    default: return nullptr;
  }
  for (QObject* child : parent->children()) {
    if (!child->isWidgetType()) continue;
    auto* control = static_cast<QWidget*>(child);
    if (control->isWindow() || !Visible(control)) continue;
    // QRect::contains takes the left and top edges in and leaves the right and bottom out.
    if (BoundsRect(control).contains(probe)) return control;
  }
  return nullptr;
}

namespace {
bool Vertical(TAlign align) { return align == alTop || align == alBottom; }
int Extent(const QWidget* w, bool vertical) { return vertical ? Height(w) : Width(w); }
}  // namespace

int TAdvSplitter::Bounded(const QWidget* neighbour, int size) const {
  const QWidget* parent = neighbour->parentWidget();
  const bool vertical = Vertical(Align(this));
  // Without a parent or an aligned side there is no room to measure, so only the minimum applies.
  if (!parent || Align(this) == alNone || Align(this) == alClient) return std::max(size, FMinSize);
  // What the other controls aligned along this axis take of the parent.
  int room = vertical ? ClientHeight(parent) : ClientWidth(parent);
  for (QObject* child : parent->children()) {
    if (!child->isWidgetType()) continue;
    auto* w = static_cast<QWidget*>(child);
    if (w == neighbour || w->isWindow() || !Visible(w)) continue;
    if (Vertical(Align(w)) == vertical && Align(w) != alNone && Align(w) != alClient) room -= Extent(w, vertical);
  }
  room = std::max(room, 0);
  // The far side gives way before the neighbour does, which also keeps the lower limit of
  // std::clamp from passing the upper one. With MinSize 30, a room of 396 allows 30 to 366, a room
  // of 40 only 30, and a room of 20 only 20.
  const int far_side = std::min(FMinSize, std::max(room - FMinSize, 0));
  return std::clamp(size, std::min(FMinSize, room), room - far_side);
}

bool TAdvSplitter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && watched == parentWidget() && parentWidget()->isVisible() && !FDragging) {
    // The parent's alignment has placed its controls by now; the neighbour is found there.
    if (auto* layout = qobject_cast<TAlignLayout*>(parentWidget()->layout())) layout->Realign();
    if (QWidget* neighbour = FindControl()) {
      const bool vertical = Vertical(Align(this));
      // A neighbour not seen before brings its present size as the chosen one. After that a
      // squeeze leaves FChosen alone: a chosen width of 200 becomes 116 in a room of 146, and
      // returns to 200 once the room is 230 or more.
      if (FChosenFor != neighbour) {
        FChosenFor = neighbour;
        FChosen = Extent(neighbour, vertical);
      }
      const int size = Bounded(neighbour, FChosen);
      if (size != Extent(neighbour, vertical)) vertical ? SetHeight(neighbour, size) : SetWidth(neighbour, size);
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TAdvSplitter::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TControl::MouseDown(Button, Shift, X, Y);
  if (Button == mbLeft) {
    FDragging = true;
    FNeighbour = FindControl();
  }
}

void TAdvSplitter::MouseMove(TShiftState Shift, int X, int Y) {
  TControl::MouseMove(Shift, X, Y);
  if (!FDragging || !FNeighbour) return;
  QWidget* neighbour = FNeighbour;
  QPoint screen = ClientToScreen(this, QPoint(X, Y));
  switch (Align(this)) {
    case alTop: {
      // The neighbour's left or top edge stays put, so the pointer's position inside it is the new
      // size.
      QPoint p = ScreenToClient(neighbour, screen);
      SetHeight(neighbour, Bounded(neighbour, p.y()));
      break;
    }
    case alLeft: {
      QPoint p = ScreenToClient(neighbour, screen);
      SetWidth(neighbour, Bounded(neighbour, p.x()));
      break;
    }
    case alBottom: {
      QWidget* parent = neighbour->parentWidget();
      if (!parent) break;
      QPoint p = ScreenToClient(parent, screen);
      // Here the far edge stays put, so the size is counted back from the parent's: a client
      // height of 400, a pointer at 296 and a splitter 4 high give 100.
      SetHeight(neighbour, Bounded(neighbour, ClientHeight(parent) - p.y() - Height(this)));
      break;
    }
    case alRight: {
      QWidget* parent = neighbour->parentWidget();
      if (!parent) break;
      QPoint p = ScreenToClient(parent, screen);
      SetWidth(neighbour, Bounded(neighbour, ClientWidth(parent) - p.x() - Width(this)));
      break;
    }
    default:
      return;
  }
  // Reads back the size the neighbour really has after the bounds, for eventFilter to restore
  // later.
  FChosenFor = neighbour;
  FChosen = Vertical(Align(this)) ? Height(neighbour) : Width(neighbour);
}

void TAdvSplitter::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TControl::MouseUp(Button, Shift, X, Y);
  if (FDragging) {
    // Cleared before OnMoved runs, so a parent resize made by the handler is no longer ignored by
    // eventFilter. The release of whichever button ends the drag.
    FDragging = false;
    if (OnMoved) Guard([&] { OnMoved(this); });
  }
}

namespace {
// A one-pixel frame just inside the rectangle (right and bottom edges outside it).
void FrameRect(QPainter& painter, int left, int top, int right, int bottom, const QColor& color) {
  if (right <= left || bottom <= top) return;
  QBrush brush(color);
  painter.fillRect(left, top, right - left, 1, brush);
  painter.fillRect(left, bottom - 1, right - left, 1, brush);
  painter.fillRect(left, top, 1, bottom - top, brush);
  painter.fillRect(right - 1, top, 1, bottom - top, brush);
}
}  // namespace

void TAdvSplitter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Color());
  if (!FBeveled) return;
  int left = 0, top = 0, right = width(), bottom = height();
  if (Align(this) == alLeft || Align(this) == alRight) {
    // Stretching the long axis by 2 pushes the frames' end lines outside the widget, where they
    // are clipped, so only lines along the bar show. At 4 wide, columns 0 and 1 are shadow and
    // columns 2 and 3 highlight.
    left += 1, right -= 1, top -= 2, bottom += 2;
  } else {
    left -= 2, right += 2, top += 1, bottom -= 1;
  }
  FrameRect(painter, left + 1, top + 1, right + 1, bottom + 1, clBtnHighlight());
  FrameRect(painter, left - 1, top - 1, right - 1, bottom - 1, clBtnShadow());
}

void TAdvSplitter::mousePressEvent(QMouseEvent* event) { MouseEvent(event, event->position().toPoint()); }
void TAdvSplitter::mouseMoveEvent(QMouseEvent* event) { MouseEvent(event, event->position().toPoint()); }
void TAdvSplitter::mouseReleaseEvent(QMouseEvent* event) { MouseEvent(event, event->position().toPoint()); }
