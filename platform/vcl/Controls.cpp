/*
 * Places child widgets against the edges of their parent by an align property, and gives Qt
 * widgets registered as TControl mouse, resize and drag events. Setters such as SetBounds,
 * SetAlign and SetConstraints change one widget and then run Realign on the parent's layout, which
 * in turn realigns nested layouts. A registry maps widgets to their TControl, so that drag code
 * can find the handlers behind a plain QWidget. A drag runs through one shared DragManager:
 * BeginDrag arms it, an application-wide event filter drives it, and SendDragMessage carries each
 * step to the control under the pointer.
 */
#include "platform/vcl/Controls.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Strings.h"

namespace vcl {

// ---------------------------------------------------------------------------------------
// Alignment

namespace {
const char kAlignProperty[] = "vclAlign";

// The maximum is applied last, so it wins if the two limits conflict.
QSize Constrained(const QWidget* w, QSize size) {
  return size.expandedTo(w->minimumSize()).boundedTo(w->maximumSize());
}

// Does nothing for a control without a parent, or when the parent has no layout or another kind of
// layout.
void RealignParentOf(QWidget* control) {
  if (QWidget* parent = control->parentWidget()) {
    if (auto* layout = qobject_cast<TAlignLayout*>(parent->layout())) layout->Realign();
  }
}

// A control placed by its parent's alignment places its own aligned children at once.
void RealignChildrenOf(QWidget* control) {
  if (auto* layout = qobject_cast<TAlignLayout*>(control->layout())) layout->Realign();
}
}  // namespace

TAlignLayout::TAlignLayout(QWidget* parent) : QLayout(parent) {
  setContentsMargins(0, 0, 0, 0);
  setSpacing(0);
}

// The layout owns its items, but deleting an item leaves the widget it wraps alive, as that
// belongs to its parent.
TAlignLayout::~TAlignLayout() {
  for (QLayoutItem* item : items_) delete item;
}

void TAlignLayout::addItem(QLayoutItem* item) { items_.push_back(item); }

QLayoutItem* TAlignLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? items_[static_cast<size_t>(index)] : nullptr;
}

// Ownership of the item passes to the caller. The later items keep their order, which matters
// because Realign places controls of the same alignment in list order.
QLayoutItem* TAlignLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = items_[static_cast<size_t>(index)];
  items_.erase(items_.begin() + index);
  return item;
}

int TAlignLayout::count() const { return static_cast<int>(items_.size()); }

Qt::Orientations TAlignLayout::expandingDirections() const { return Qt::Horizontal | Qt::Vertical; }

QSize TAlignLayout::minimumSize() const { return QSize(0, 0); }

// Top and bottom controls add up in height, left and right ones in width. For example, a top bar
// 30 high, then a left panel of 100x200, then a client of 300x200 give edge_height 30, span_width
// 100 + 300 = 400 and span_height 200, so the hint is 400x230.
QSize TAlignLayout::sizeHint() const {
  // What the aligned children occupy at their own sizes.
  int edge_width = 0, edge_height = 0, span_width = 0, span_height = 0;
  for (QLayoutItem* item : items_) {
    QWidget* w = item->widget();
    if (!w || !Visible(w)) continue;
    switch (Align(w)) {
      case alTop: case alBottom:
        edge_height += w->height();
        span_width = std::max(span_width, w->width());
        break;
      case alLeft: case alRight:
        edge_width += w->width();
        span_height = std::max(span_height, w->height());
        break;
      case alClient:
        span_width = std::max(span_width, edge_width + w->width());
        span_height = std::max(span_height, w->height());
        break;
      case alNone: break;
    }
  }
  return QSize(std::max(edge_width, span_width), edge_height + span_height);
}

void TAlignLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  Realign();
}

// Hands out the parent's contents rectangle group by group, each control cutting its strip off
// what is left. In a 400x300 area a top bar of 30 and a bottom bar of 20 leave 250 in height, a
// left panel of 100 then gets 100x250, and the client gets 300x250 at (100, 30). The order of the
// groups is why top and bottom bars span the full width and side panels fit between them.
void TAlignLayout::Realign() {
  QWidget* parent = parentWidget();
  // setGeometry can run resize handlers that set bounds again and so come back here. The flag
  // turns such a nested call into a no-op instead of an endless recursion.
  if (!parent || placing_) return;
  placing_ = true;
  QRect area = parent->contentsRect();
  int left = area.left(), top = area.top();
  // QRect::right() and bottom() name the last pixel inside, so the edges are computed from the
  // size to make right - left the exact free width.
  int right = left + area.width(), bottom = top + area.height();  // exclusive
  for (TAlign group : {alTop, alBottom, alLeft, alRight, alClient}) {
    for (QLayoutItem* item : items_) {
      QWidget* w = item->widget();
      if (!w || Align(w) != group || !Visible(w)) continue;
      // Once the strips have used up the area the difference can be negative, and later controls
      // then get zero, raised to their minimum size if they have one.
      int free_width = std::max(0, right - left), free_height = std::max(0, bottom - top);
      QSize size;
      switch (group) {
        case alTop:
          size = Constrained(w, QSize(free_width, w->height()));
          w->setGeometry(left, top, size.width(), size.height());
          // Advances by the constrained size, not the requested one, so a control held larger by
          // its minimum doesn't overlap the next.
          top += size.height();
          break;
        case alBottom:
          size = Constrained(w, QSize(free_width, w->height()));
          w->setGeometry(left, bottom - size.height(), size.width(), size.height());
          bottom -= size.height();
          break;
        case alLeft:
          size = Constrained(w, QSize(w->width(), free_height));
          w->setGeometry(left, top, size.width(), size.height());
          left += size.width();
          break;
        case alRight:
          size = Constrained(w, QSize(w->width(), free_height));
          w->setGeometry(right - size.width(), top, size.width(), size.height());
          right -= size.width();
          break;
        // A client control takes the remaining area without reducing it, so several client
        // controls lie on top of each other.
        case alClient:
          size = Constrained(w, QSize(free_width, free_height));
          w->setGeometry(left, top, size.width(), size.height());
          break;
        case alNone: break;
      }
      // Runs even if the geometry didn't change, since the child's own aligned children may still
      // need placing.
      RealignChildrenOf(w);
    }
  }
  placing_ = false;
}

// Creates the layout on first use; the QLayout constructor installs it on the parent. Returns null
// if the parent already has a layout of another type, which is left in place.
TAlignLayout* AlignLayout(QWidget* parent) {
  if (!parent) return nullptr;
  if (!parent->layout()) return new TAlignLayout(parent);
  return qobject_cast<TAlignLayout*>(parent->layout());
}

// The alignment is stored as a dynamic property on the widget, so it is kept even when there is no
// parent or the parent's layout can't use it. Setting alNone leaves the item in the layout, where
// Realign skips it and the control keeps its current bounds.
void SetAlign(QWidget* control, TAlign align) {
  control->setProperty(kAlignProperty, static_cast<int>(align));
  if (align != alNone) {
    if (TAlignLayout* layout = AlignLayout(control->parentWidget())) {
      // A control whose alignment is changed a second time is already in the list and must not be
      // added twice.
      if (layout->indexOf(control) < 0) layout->addWidget(control);
    }
  }
  RealignParentOf(control);
}

TAlign Align(const QWidget* control) {
  QVariant v = control->property(kAlignProperty);
  return v.isValid() ? static_cast<TAlign>(v.toInt()) : alNone;
}

// A maximum of zero or less means no limit and becomes Qt's QWIDGETSIZE_MAX; Constraints turns
// that back into 0. The parent is realigned because a new limit can change how much room the
// control takes from its neighbours.
void SetConstraints(QWidget* control, const TSizeConstraints& c) {
  control->setMinimumSize(std::max(0, c.MinWidth), std::max(0, c.MinHeight));
  control->setMaximumSize(c.MaxWidth > 0 ? c.MaxWidth : QWIDGETSIZE_MAX,
                          c.MaxHeight > 0 ? c.MaxHeight : QWIDGETSIZE_MAX);
  RealignParentOf(control);
}

TSizeConstraints Constraints(const QWidget* control) {
  TSizeConstraints c;
  c.MinWidth = control->minimumWidth();
  c.MinHeight = control->minimumHeight();
  c.MaxWidth = control->maximumWidth() >= QWIDGETSIZE_MAX ? 0 : control->maximumWidth();
  c.MaxHeight = control->maximumHeight() >= QWIDGETSIZE_MAX ? 0 : control->maximumHeight();
  return c;
}

int Left(const QWidget* control) { return control->x(); }
int Top(const QWidget* control) { return control->y(); }
int Width(const QWidget* control) { return control->width(); }
int Height(const QWidget* control) { return control->height(); }
QRect BoundsRect(const QWidget* control) { return control->geometry(); }
int ClientWidth(const QWidget* control) { return control->contentsRect().width(); }
int ClientHeight(const QWidget* control) { return control->contentsRect().height(); }

// Negative sizes become zero. The parent is realigned first, as it may move or stretch an aligned
// control again, and only then are the children fitted to the final size. An alTop control given a
// new left or width is therefore put back by its parent, while a new height stays, within its
// constraints.
void SetBounds(QWidget* control, int left, int top, int width, int height) {
  control->setGeometry(left, top, std::max(0, width), std::max(0, height));
  RealignParentOf(control);
  RealignChildrenOf(control);
}
void SetLeft(QWidget* control, int left) { SetBounds(control, left, control->y(), control->width(), control->height()); }
void SetTop(QWidget* control, int top) { SetBounds(control, control->x(), top, control->width(), control->height()); }
void SetWidth(QWidget* control, int width) { SetBounds(control, control->x(), control->y(), width, control->height()); }
void SetHeight(QWidget* control, int height) { SetBounds(control, control->x(), control->y(), control->width(), height); }

bool Visible(const QWidget* control) {
  // Qt counts a child of a hidden parent as hidden; the class library's Visible is the
  // control's own setting.
  return !(control->isHidden() && control->testAttribute(Qt::WA_WState_ExplicitShowHide));
}

// For a registered control the origin is that of its ClientWidget, which need not be the widget
// itself. The const_cast only serves the registry lookup.
QPoint ClientToScreen(const QWidget* control, const QPoint& client) {
  if (TControl* c = ControlOf(const_cast<QWidget*>(control))) return c->ClientWidget()->mapToGlobal(client);
  return control->mapToGlobal(client);
}

QPoint ScreenToClient(const QWidget* control, const QPoint& screen) {
  if (TControl* c = ControlOf(const_cast<QWidget*>(control))) return c->ClientWidget()->mapFromGlobal(screen);
  return control->mapFromGlobal(screen);
}

namespace {
// Relative luminance of an sRGB colour: each channel is made linear before weighting, giving 0 for
// black and 1 for white.
double Luminance(const QColor& c) {
  auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

QColor Mix(const QColor& a, const QColor& b, double t) {
  auto mix = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
  return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}
}  // namespace

// The result doesn't depend on the argument order and runs from 1 for equal luminance to 21 for
// black on white: 1.05 / 0.05.
double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Finds the shade nearest to the wanted highlight that has a contrast of at least 3 to the
// background and 4.5 to its text. Highlight and Text are both input and output. The first pass
// keeps the given text colour, and the second may switch it to black or white.
void ContrastingSelection(const QColor& background, QColor& Highlight, QColor& Text) {
  const QColor wanted = Highlight;
  auto reads = [](const QColor& text, const QColor& on) { return ContrastRatio(text, on) >= 4.5; };
  auto stands_out = [&](const QColor& c) { return ContrastRatio(c, background) >= 3.0; };
  auto best_text = [](const QColor& on) {
    return ContrastRatio(Qt::black, on) >= ContrastRatio(Qt::white, on) ? QColor(Qt::black) : QColor(Qt::white);
  };
  constexpr int kSteps = 40;
  for (bool keep_text : {true, false}) {
    // Step 0 tests the wanted colour itself, so a pair that already reads well comes back
    // unchanged. Each further step moves 1/40 towards black and white, and black is tried first,
    // so it wins when both would do.
    for (int step = 0; step <= kSteps; ++step) {
      for (const QColor& towards : {QColor(Qt::black), QColor(Qt::white)}) {
        const QColor c = Mix(wanted, towards, static_cast<double>(step) / kSteps);
        const QColor text = keep_text ? Text : best_text(c);
        if (stands_out(c) && reads(text, c)) {
          Highlight = c;
          Text = text;
          return;
        }
      }
    }
  }
  // No shade of it will do (a background of middle grey): black or white, whichever stands out.
  Highlight = best_text(background);
  Text = best_text(Highlight);
}

// The palette is read on each call, so these colours follow a palette change.
QColor clBtnFace() { return QApplication::palette().color(QPalette::Button); }
QColor clBtnHighlight() { return QApplication::palette().color(QPalette::Light); }
QColor clBtnShadow() { return QApplication::palette().color(QPalette::Dark); }

// ---------------------------------------------------------------------------------------
// Controls

namespace {

// Holds pointers without owning them. The TControl constructor adds the entry and the destructor
// removes it, so a lookup finds only live controls.
std::unordered_map<const QWidget*, TControl*>& Registry() {
  static std::unordered_map<const QWidget*, TControl*> registry;
  return registry;
}

// Where the pointer was at the last mouse event a control saw: an immediate drag starts there.
QPoint& LastPointer() {
  static QPoint pos;
  return pos;
}

// Reports resizes of the widget to its TControl without the widget class having to override
// resizeEvent. It returns false so that the widget still handles the event itself.
class ResizeWatcher : public QObject {
 public:
  ResizeWatcher(QWidget* widget, TControl* control) : QObject(widget), control_(control) {
    widget->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize && watched == parent()) control_->Resize();
    return false;
  }

 private:
  TControl* control_;
};

TShiftState ShiftOf(const QMouseEvent* e) {
  TShiftState s = 0;
  Qt::KeyboardModifiers m = e->modifiers();
  if (m & Qt::ShiftModifier) s |= ssShift;
  if (m & Qt::AltModifier) s |= ssAlt;
  if (m & Qt::ControlModifier) s |= ssCtrl;
  // Qt reports the buttons held after the event: a press includes its own button, a release
  // doesn't. A mouse-up of the left button alone therefore comes without ssLeft.
  Qt::MouseButtons b = e->buttons();
  if (b & Qt::LeftButton) s |= ssLeft;
  if (b & Qt::RightButton) s |= ssRight;
  if (b & Qt::MiddleButton) s |= ssMiddle;
  if (e->type() == QEvent::MouseButtonDblClick) s |= ssDouble;
  return s;
}

// ---------------------------------------------------------------------------------------
// The control drag in progress: one at a time, as the class library has one drag object.

class DragManager : public QObject {
 public:
  static DragManager& Instance() {
    static DragManager* manager = new DragManager;
    return *manager;
  }

  QPointer<QWidget> source;
  QPointer<QWidget> target;
  enum Phase { Idle, Pending, Active } phase = Idle;

  void Begin(TControl* control, bool immediate, int threshold) {
    // A second drag is ignored while one is pending or active.
    if (phase != Idle) return;
    source = control->Widget();
    start_ = LastPointer();
    threshold_ = threshold < 0 ? DragThreshold() : threshold;
    target = nullptr;
    accepted_ = false;
    phase = Pending;
    // The filter sits on the application because the drag also needs key presses, which can go to
    // widgets other than the source.
    qApp->installEventFilter(this);
    // The capture goes where the control's mouse events arrive, so that the release after
    // a click that never became a drag still reaches the control.
    grabbed_ = control->MouseWidget();
    if (grabbed_->isVisible()) grabbed_->grabMouse();
    if (immediate) Activate(start_);
  }

  // Ends the drag; the drop goes to the target when `drop` holds and it accepted.
  void Done(bool drop) {
    if (phase == Idle) return;
    bool was_active = phase == Active;
    // Copies are taken because Reset clears the members.
    QPointer<QWidget> src = source, dst = target;
    QPoint pos = pos_;
    bool accepted = drop && was_active && dst && accepted_;
    // Going back to Idle first also lets a handler start a new drag.
    Reset();
    // The drag is over before the handlers run: a drop handler may show a box.
    if (dst && !accepted && was_active) SendDragMessage(dst, dmDragLeave, src, pos);
    if (accepted) SendDragMessage(dst, dmDragDrop, src, pos);
    if (src) {
      if (TControl* c = ControlOf(src)) {
        // Read after the drop handler has run: if that deleted the target, dst is null and the
        // source is told there was no target. A drag that never became active also ends here, with
        // a null target and the point (0, 0).
        QWidget* end_target = accepted ? dst.data() : nullptr;
        QPoint client = end_target ? ScreenToClient(end_target, pos) : QPoint();
        c->DoEndDrag(end_target, client.x(), client.y());
      }
    }
  }

  // The source goes away: the drag ends without any handler of the source.
  void Forget(QWidget* widget) {
    if (phase != Idle && source == widget) Reset();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // An application filter sees mouse events for native window objects as well as for widgets;
    // taking only widgets keeps one event from being handled twice.
    if (phase == Idle || !watched->isWidgetType()) return false;
    if (!source) {
      Reset();
      return false;
    }
    switch (event->type()) {
      case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        QPoint global = e->globalPosition().toPoint();
        if (phase == Pending) {
          if (!(e->buttons() & Qt::LeftButton)) return false;
          // The distance is tested per axis. With a threshold of 10, a move of (9, 9) stays a
          // click and a move of (10, 0) starts the drag.
          if (std::abs(global.x() - start_.x()) < threshold_ && std::abs(global.y() - start_.y()) < threshold_)
            return false;
          Activate(global);
          return true;
        }
        DragTo(global);
        return true;
      }
      case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (phase == Pending) {
          Done(false);
          return false;  // a click that never became a drag reaches the control
        }
        pos_ = e->globalPosition().toPoint();
        // Asks the target once more at the release point, so Done acts on the current answer and
        // not on that of the last move.
        DragTo(pos_);
        Done(true);
        return true;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        // During an active drag further presses are swallowed; while it is pending they still
        // reach the control.
        return phase == Active;
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
          Done(false);
          return true;
        }
        return false;
      default:
        return false;
    }
  }

 private:
  void Activate(const QPoint& global) {
    phase = Active;
    // Qt keeps override cursors on a stack, so this push needs exactly one restore. cursor_set_
    // records that one is owed, and Reset pays it.
    QApplication::setOverrideCursor(QCursor(CursorShape(crNoDrop)));
    cursor_set_ = true;
    DragTo(global);
  }

  // Sends leave and enter when the target changes, then a move in every case. Acceptance comes
  // from the move alone, so a target just entered is asked again at once and the answer to the
  // enter message is dropped.
  void DragTo(const QPoint& global) {
    QWidget* now = FindDragTarget(global);
    if (now != target) {
      if (target) SendDragMessage(target, dmDragLeave, source, pos_);
      target = now;
      pos_ = global;
      if (target) SendDragMessage(target, dmDragEnter, source, pos_);
    }
    pos_ = global;
    accepted_ = target && SendDragMessage(target, dmDragMove, source, pos_);
    // A handler called above may have ended the drag, and Reset has then already removed the
    // cursor.
    if (cursor_set_) QApplication::changeOverrideCursor(QCursor(CursorShape(accepted_ ? crDrag : crNoDrop)));
  }

  void Reset() {
    qApp->removeEventFilter(this);
    // Releases the mouse only if this widget still holds it, so a grab since taken by another
    // widget is left alone.
    if (grabbed_ && QWidget::mouseGrabber() == grabbed_) grabbed_->releaseMouse();
    grabbed_ = nullptr;
    if (cursor_set_) QApplication::restoreOverrideCursor();
    cursor_set_ = false;
    phase = Idle;
    source = nullptr;
    target = nullptr;
    accepted_ = false;
  }

  QPointer<QWidget> grabbed_;
  QPoint start_;
  QPoint pos_;
  int threshold_ = 0;
  bool accepted_ = false;
  bool cursor_set_ = false;
};

}  // namespace

TDragObject::TDragObject() = default;
TDragObject::~TDragObject() = default;

TControl::TControl(QWidget* self) : self_(self), watcher_(new ResizeWatcher(self, this)) {
  Registry()[self] = this;
}

// The drag is dropped first, without calling handlers, so nothing reaches a half-destroyed
// control. Deleting the watcher stops resize reports to it.
TControl::~TControl() {
  DragManager::Instance().Forget(self_);
  Registry().erase(self_);
  delete watcher_;
}

// Returns null for a widget without a TControl.
TControl* ControlOf(QWidget* widget) {
  auto it = Registry().find(widget);
  return it == Registry().end() ? nullptr : it->second;
}

void TControl::BeginDrag(bool Immediate, int Threshold) { DragManager::Instance().Begin(this, Immediate, Threshold); }

// Only the control that is the source can end the drag; a call on another control does nothing.
void TControl::EndDrag(bool Drop) {
  if (Dragging()) DragManager::Instance().Done(Drop);
}

// True from BeginDrag on, so also while the drag is pending and may still turn out to be a click.
bool TControl::Dragging() const {
  DragManager& m = DragManager::Instance();
  return m.phase != DragManager::Idle && m.source == self_;
}

void TControl::SetHint(const std::string& hint) {
  hint_ = hint;
  self_->setToolTip(ToQString(hint));
}

void TControl::DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept) {
  Accept = false;
  if (OnDragOver) {
    // A handler that leaves Accept alone accepts the drag; a control without a handler refuses it.
    Accept = true;
    Guard([&] { OnDragOver(self_, Source, X, Y, State, Accept); });
  }
}

void TControl::DragDrop(TObject* Source, int X, int Y) {
  if (OnDragDrop) Guard([&] { OnDragDrop(self_, Source, X, Y); });
}

void TControl::DoEndDrag(TObject* Target, int X, int Y) {
  if (OnEndDrag) Guard([&] { OnEndDrag(self_, Target, X, Y); });
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseDown) Guard([&] { OnMouseDown(self_, Button, Shift, X, Y); });
}

void TControl::MouseMove(TShiftState Shift, int X, int Y) {
  if (OnMouseMove) Guard([&] { OnMouseMove(self_, Shift, X, Y); });
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseUp) Guard([&] { OnMouseUp(self_, Button, Shift, X, Y); });
}

void TControl::Resize() {
  if (OnResize) Guard([&] { OnResize(self_); });
}

void TControl::MouseEvent(QMouseEvent* event, const QPoint& client) {
  // Must come before BeginDrag, which takes the start point from here.
  LastPointer() = event->globalPosition().toPoint();
  TMouseButton button = event->button() == Qt::RightButton ? mbRight
                        : event->button() == Qt::MiddleButton ? mbMiddle
                                                              : mbLeft;
  TShiftState shift = ShiftOf(event);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      // Tests the event's own button, because extra mouse buttons are mapped to mbLeft above and
      // must not start a drag. The drag is armed before MouseDown, so the handler already sees
      // Dragging() as true.
      if (event->button() == Qt::LeftButton && DragMode == dmAutomatic) BeginDrag(false);
      MouseDown(button, shift, client.x(), client.y());
      break;
    case QEvent::MouseMove:
      MouseMove(shift, client.x(), client.y());
      break;
    case QEvent::MouseButtonRelease:
      MouseUp(button, shift, client.x(), client.y());
      break;
    default:
      break;
  }
}

int DragThreshold() { return QApplication::startDragDistance(); }

// Returns the nearest registered control at or above the deepest child under the point, or null.
// The first visible window containing the point decides, even if it has no control there.
QWidget* FindDragTarget(const QPoint& screen_pos) {
  // The drag source's window first, then the others: overlapping windows are rare here.
  std::vector<QWidget*> windows;
  if (QWidget* src = DragManager::Instance().source) windows.push_back(src->window());
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (std::find(windows.begin(), windows.end(), w) == windows.end()) windows.push_back(w);
  }
  for (QWidget* window : windows) {
    // A tooltip can lie right under the pointer and would hide the real target.
    if (!window->isVisible() || window->windowType() == Qt::ToolTip) continue;
    if (!window->rect().contains(window->mapFromGlobal(screen_pos))) continue;
    QWidget* w = window->childAt(window->mapFromGlobal(screen_pos));
    for (; w; w = w->parentWidget()) {
      if (ControlOf(w)) return w;
      // Stops at the window, since parentWidget of a dialog leads on to the window that owns it.
      if (w == window) break;
    }
    if (ControlOf(window)) return window;
    return nullptr;
  }
  return nullptr;
}

// Unlike FindDragTarget, this falls back to the given window even if that is not a registered
// control or the point lies outside it.
QWidget* DragFindTarget(QWidget* window, const QPoint& screen_pos) {
  if (!window) return nullptr;
  for (QWidget* w = window->childAt(window->mapFromGlobal(screen_pos)); w && w != window; w = w->parentWidget()) {
    if (ControlOf(w)) return w;
  }
  return window;
}

// Converts the point to the target's client coordinates and calls its handler. The result is the
// target's acceptance for enter, leave and move, and true for a drop whatever its handler does. A
// target that is null or not registered gives false.
bool SendDragMessage(QWidget* target, TDragMessage message, TObject* source, const QPoint& screen_pos) {
  TControl* control = target ? ControlOf(target) : nullptr;
  if (!control) return false;
  QPoint client = ScreenToClient(target, screen_pos);
  switch (message) {
    case dmDragEnter:
    case dmDragLeave:
    case dmDragMove: {
      bool accept = false;
      TDragState state = message == dmDragEnter ? dsDragEnter : message == dmDragLeave ? dsDragLeave : dsDragMove;
      control->DragOver(source, client.x(), client.y(), state, accept);
      return accept;
    }
    case dmDragDrop:
      control->DragDrop(source, client.x(), client.y());
      return true;
    case dmDragCancel:
    case dmFindTarget:
      return false;
  }
  return false;
}

// Also returns the source while the drag is still pending.
QWidget* DragSource() {
  DragManager& m = DragManager::Instance();
  return m.phase == DragManager::Idle ? nullptr : m.source.data();
}

QWidget* CurrentDragTarget() { return DragManager::Instance().target; }

}  // namespace vcl
