// The class library's control layer on Qt: alignment of children (alTop ... alClient) by one
// small layout of our own, a control's bounds in the class library's sense, the control's
// mouse, resize and drag events, and control drags made the class library's way (mouse
// capture, drag threshold, drag-over and drop messages to the control under the pointer,
// drag cursors), not with QDrag.
#pragma once

#include <QColor>
#include <QLayout>
#include <QObject>
#include <QPoint>
#include <QRect>

#include <functional>
#include <string>
#include <vector>

class QMouseEvent;
class QWidget;

namespace vcl {

// The class library's base object as event handlers see it: a sender or a drag source.
using TObject = QObject;

// ---------------------------------------------------------------------------------------
// Alignment

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// Places the children of its widget as the class library aligns controls: first the alTop
// group, then alBottom, alLeft, alRight and last alClient; each group is stacked from its
// edge inward in the order its members were added. An aligned control keeps its own size
// across the aligned direction (its Height for alTop/alBottom, its Width for alLeft/alRight)
// and is stretched along the rest of the free area; alClient takes what is left. Hidden
// controls take no room. Size constraints (the widget's minimum and maximum size) hold.
// Placing is synchronous: changing a child's size through SetWidth/SetHeight/SetBounds or
// its alignment through SetAlign realigns at once.
class TAlignLayout : public QLayout {
  Q_OBJECT
 public:
  explicit TAlignLayout(QWidget* parent);
  ~TAlignLayout() override;

  // Places the children now, in the parent's client rectangle.
  void Realign();

  // QLayout
  void addItem(QLayoutItem* item) override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  int count() const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;
  Qt::Orientations expandingDirections() const override;

 private:
  std::vector<QLayoutItem*> items_;
  bool placing_ = false;
};

// The align layout of `parent`, made on first use (a parent with another layout: nullptr).
TAlignLayout* AlignLayout(QWidget* parent);

// Gives a child control its alignment. A control aligned for the first time joins its
// parent's align layout at the end (so the order of the first SetAlign calls is the stacking
// order); alNone takes it out of the alignment, leaving it where it is.
void SetAlign(QWidget* control, TAlign align);
TAlign Align(const QWidget* control);

// Size constraints of the class library (0: no limit), kept as the widget's minimum and
// maximum size.
struct TSizeConstraints {
  int MinWidth = 0;
  int MinHeight = 0;
  int MaxWidth = 0;
  int MaxHeight = 0;
};
void SetConstraints(QWidget* control, const TSizeConstraints& constraints);
TSizeConstraints Constraints(const QWidget* control);

// A control's bounds in its parent's client coordinates, and its client size.
int Left(const QWidget* control);
int Top(const QWidget* control);
int Width(const QWidget* control);
int Height(const QWidget* control);
QRect BoundsRect(const QWidget* control);
int ClientWidth(const QWidget* control);
int ClientHeight(const QWidget* control);
// Setting a bound keeps the size within the constraints and realigns the parent's aligned
// children, as the class library does.
void SetLeft(QWidget* control, int left);
void SetTop(QWidget* control, int top);
void SetWidth(QWidget* control, int width);
void SetHeight(QWidget* control, int height);
void SetBounds(QWidget* control, int left, int top, int width, int height);
// The control's own visibility (true unless it was hidden), whether or not its parent shows.
bool Visible(const QWidget* control);

// Screen and client coordinates of a control (a TControl's client widget, e.g. a tree's
// viewport; any other widget's own coordinates).
QPoint ClientToScreen(const QWidget* control, const QPoint& client);
QPoint ScreenToClient(const QWidget* control, const QPoint& screen);

// The contrast of two colours by their relative luminance: 1 (none) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);
// Makes a selection stand out from `background` by at least 3:1 with text on it at 4.5:1:
// Highlight becomes the nearest shade (darker or lighter) of itself that does, with Text
// kept where it reads, else black or white.
void ContrastingSelection(const QColor& background, QColor& Highlight, QColor& Text);

// System colours of the class library, from the application's palette.
QColor clBtnFace();
QColor clBtnHighlight();
QColor clBtnShadow();

// ---------------------------------------------------------------------------------------
// Mouse and drag events

enum TMouseButton { mbLeft, mbRight, mbMiddle };
using TShiftState = unsigned;
enum : TShiftState {
  ssShift = 0x01,
  ssAlt = 0x02,
  ssCtrl = 0x04,
  ssLeft = 0x08,
  ssRight = 0x10,
  ssMiddle = 0x20,
  ssDouble = 0x40,
};

enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
enum TDragMode { dmManual, dmAutomatic };
// The control drag message's first parameter.
enum TDragMessage {
  dmDragEnter = 0,
  dmDragLeave = 1,
  dmDragMove = 2,
  dmDragDrop = 3,
  dmDragCancel = 4,
  dmFindTarget = 5,
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
// Accept comes in true when a handler is assigned; no handler refuses.
using TDragOverEvent = std::function<void(TObject* Sender, TObject* Source, int X, int Y,
                                          TDragState State, bool& Accept)>;
using TDragDropEvent = std::function<void(TObject* Sender, TObject* Source, int X, int Y)>;
// Target: the control dropped on, nullptr when the drag was refused or cancelled.
using TEndDragEvent = std::function<void(TObject* Sender, TObject* Target, int X, int Y)>;

// Base of drag objects that are not controls (the OLE drop target's source object derives
// from it). A control drag's source is the control itself.
class TDragObject : public QObject {
  Q_OBJECT
 public:
  TDragObject();
  ~TDragObject() override;

  QWidget* DragTarget = nullptr;  // the control that receives the drag messages
  QWidget* DragHandle = nullptr;  // the window they are sent to
  QPoint DragPos;                 // pointer position, screen coordinates
  QPoint DragTargetPos;           // the same in the target's client coordinates
};

// What a control of the class library adds to a widget: its mouse, resize and drag events,
// drag mode and the virtual handling behind them. Mixed into the platform's controls
// (list view, tree view, status bar) and the system's own (splitter); a control passes its
// widget's mouse events in through MouseEvent.
class TControl {
 public:
  explicit TControl(QWidget* self);
  virtual ~TControl();
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  QWidget* Widget() const { return self_; }
  // The widget whose coordinates are this control's client coordinates.
  virtual QWidget* ClientWidget() const { return self_; }
  // The widget that receives the control's mouse events (and holds the capture in a drag).
  virtual QWidget* MouseWidget() const { return ClientWidget(); }

  TDragMode DragMode = dmManual;

  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TNotifyEvent OnResize;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
  TEndDragEvent OnEndDrag;

  // Starts a control drag with this control as the source: at once, or (Immediate false)
  // once the pointer, with the left button held, has moved Threshold pixels away along
  // either axis (a negative Threshold: the platform's drag threshold). The mouse is captured
  // while it lasts; Escape cancels.
  void BeginDrag(bool Immediate, int Threshold = -1);
  // Ends this control's drag: dropped on the control under the pointer when Drop is true
  // and that control accepts, else cancelled.
  void EndDrag(bool Drop);
  bool Dragging() const;

  // The hint shown when the pointer rests on the control.
  virtual void SetHint(const std::string& hint);
  const std::string& Hint() const { return hint_; }

  // The class library's handling behind the events; subclasses extend it.
  // DragOver sets Accept from OnDragOver (refused without a handler).
  virtual void DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept);
  virtual void DragDrop(TObject* Source, int X, int Y);
  virtual void DoEndDrag(TObject* Target, int X, int Y);
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseMove(TShiftState Shift, int X, int Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void Resize();

 protected:
  // Feeds a Qt mouse event (press, double click, move, release) of the control into the
  // handling above; `client` is the position in client coordinates. A left press in
  // automatic drag mode begins a drag after the threshold.
  void MouseEvent(QMouseEvent* event, const QPoint& client);

 private:
  QWidget* self_;
  QObject* watcher_;
  std::string hint_;
};

// The TControl of a widget, or nullptr.
TControl* ControlOf(QWidget* widget);

// The platform's drag threshold, in pixels.
int DragThreshold();

// The control (a TControl's widget) under a screen point on any of the application's
// windows; nullptr when there is none.
QWidget* FindDragTarget(const QPoint& screen_pos);

// The control drag message, for drags whose source is not a control of ours (the OLE drop
// target stand-in delivers drags from other programs with it).
// Find request: the control under the screen point within `window`, `window` itself when no
// control lies there; nullptr when window is nullptr.
QWidget* DragFindTarget(QWidget* window, const QPoint& screen_pos);
// Enter, leave and move run the target's drag-over handling with that state and return
// whether it accepts; a drop runs its drop handling (true). A widget that is not a control
// refuses and ignores drops. The handlers see `source`; X and Y are the target's client
// coordinates of `screen_pos`.
bool SendDragMessage(QWidget* target, TDragMessage message, TObject* source,
                     const QPoint& screen_pos);

// The source of the control drag in progress (nullptr when none) and the control it is over.
QWidget* DragSource();
QWidget* CurrentDragTarget();

}  // namespace vcl
