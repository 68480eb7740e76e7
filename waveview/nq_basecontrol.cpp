/*
 * Turns Qt's paint, resize and move events into window messages and answers them from a back
 * buffer. Perform hands a message to WndProc, which picks the handler; mouse events go to
 * MouseEvent instead. A size message replaces the buffer and sets Dirty, and the next paint
 * message renders into it before copying the invalid part to the window. SetDirty merely marks and
 * invalidates, so several calls before one paint cost a single render. Offsets recorded on loading
 * and on moves let a resized parent put its children back.
 */
#include "waveview/nq_basecontrol.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>

#include "platform/gdi/gdi.h"
#include "platform/vcl/Forms.h"
#include "waveview/nq_palette.h"

nqBaseControl::nqBaseControl(QWidget* AOwner) : QWidget(AOwner), vcl::TControl(this) {
  Canvas = new vcl::TControlCanvas(this);
  // The destructor does not run when a constructor throws, so Canvas has to be freed here.
  try {
    Buffer = new nqDib(12, 12, 24, nullptr, nullptr);
  } catch (...) {
    delete Canvas;
    throw;
  }
  Dirty = false;
  ControlStyle = csCaptureMouse | csClickEvents | csSetCaption | csOpaque | csDoubleClicks;
  // Opaque: the buffer covers the window, nothing erases it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  // The window hears every mouse move, with or without a button held.
  setMouseTracking(true);
  AnchorMode = 0;
  BufferWidth = -1;
  BufferHeight = -1;
}

nqBaseControl::~nqBaseControl() {
  delete Canvas;
  Canvas = nullptr;
  delete Buffer;
  Buffer = nullptr;
}

void nqBaseControl::Loaded() {
  Dirty = true;
  // Must be cleared before the invalidation below, because WMPaint returns at once while the flag
  // is set.
  ComponentState &= ~csLoading;
  UpdateAnchorOffsets();
  // What paints left unpainted during loading is painted now.
  gdi::RECT pending;
  if (gdi::GetUpdateRect(this, &pending, 0)) gdi::InvalidateRect(this, &pending, 0);
}

void nqBaseControl::SetDirty(bool Value) {
  Dirty = Value;
  if (Value) Invalidate();
}

void nqBaseControl::Invalidate() { gdi::InvalidateRect(this, nullptr, 0); }

// Distances are measured to the control's left and top edges. In mode 1, a left of 340 in a parent
// 400 wide records 60; when the parent grows to 500, ApplyAnchor sets left to 440. Without a
// parent the old offsets stay.
void nqBaseControl::UpdateAnchorOffsets() {
  QWidget* parent = parentWidget();
  if (!parent) return;
  const int left = vcl::Left(this), top = vcl::Top(this);
  switch (AnchorMode) {
    case 1:
      RightOffset = parent->width() - left;
      BottomOffset = top;
      break;
    case 2:
      RightOffset = left;
      BottomOffset = parent->height() - top;
      break;
    case 3:
      RightOffset = parent->width() - left;
      BottomOffset = parent->height() - top;
      break;
    default:
      break;
  }
}

void ApplyAnchor(QWidget* Control) {
  auto* c = qobject_cast<nqBaseControl*>(Control);
  if (!c || !c->parentWidget()) return;
  const int pw = c->parentWidget()->width(), ph = c->parentWidget()->height();
  int left = vcl::Left(c), top = vcl::Top(c);
  switch (c->AnchorMode) {
    case 1: left = pw - c->RightOffset; break;
    case 2: top = ph - c->BottomOffset; break;
    case 3:
      left = pw - c->RightOffset;
      top = ph - c->BottomOffset;
      break;
    default: return;
  }
  // Only the place changes, not the size. If the move is reported back as WM_MOVE, the offsets
  // come out the same, as they are taken against the parent's new size.
  vcl::SetBounds(c, left, top, vcl::Width(c), vcl::Height(c));
}

// The first switch runs the message's handler, the second the actions that follow it. Messages
// named in neither leave Result as it came.
void nqBaseControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PAINT: WMPaint(Message); break;
    case WM_SIZE: WMSize(Message); break;
    case WM_ERASEBKGND: WMEraseBkgnd(Message); break;
    case WM_USER + 1: WMUserRedraw(Message); break;
    default: break;
  }
  switch (Message.Msg) {
    case WM_MOVE: UpdateAnchorOffsets(); break;
    case WM_USER + 1:
      SetDirty(true);
      Message.Result = 1;
      break;
    case WM_USER + 2:
      UserNotify();
      Message.Result = 1;
      break;
    default: break;
  }
}

// Runs the procedure at once, within the call; PostMessage is the deferred way.
intptr_t nqBaseControl::Perform(uint32_t Msg, uintptr_t WParam, intptr_t LParam) {
  TMessage message{Msg, WParam, LParam, 0};
  WndProc(message);
  return message.Result;
}

void nqBaseControl::WMPaint(TMessage& Message) {
  // Leaves without validating, so the area stays pending for Loaded to pick up.
  if (ComponentState & csLoading) return;
  // A control without a buffer (its replacement failed) copies nothing and stays dirty
  // until a resize gives it one.
  bool rendered = false;
  if (Dirty && Buffer) {
    RenderBuffer();
    // Cleared after the render, so that one that throws leaves the control dirty.
    Dirty = false;
    rendered = true;
  }
  // Gives the device context back on every way out, also when PaintOverlay throws.
  struct WindowDC {
    QWidget* window;
    gdi::HDC dc;
    ~WindowDC() { gdi::ReleaseDC(window, dc); }
  } window{this, gdi::GetDC(this)};
  gdi::RECT r{};
  gdi::GetUpdateRect(this, &r, 0);
  gdi::HPALETTE old_palette = nullptr;
  if (PaletteDevice() && GlobalPalette && GlobalPalette->Handle) {
    old_palette = gdi::SelectPalette(window.dc, GlobalPalette->Handle, 1);
    gdi::RealizePalette(window.dc);
  }
  if (Buffer)
    gdi::BitBlt(window.dc, r.left, r.top, r.right - r.left, r.bottom - r.top, Buffer->Canvas->Handle(), r.left, r.top,
                gdi::SRCCOPY);
  // After the copy, which would otherwise cover the marks.
  if (rendered) PaintOverlay();
  // The earlier palette goes back while the context is still held; the struct above releases it at
  // the end of the function.
  if (old_palette) gdi::SelectPalette(window.dc, old_palette, 1);
  gdi::ValidateRect(this, &r);
  Message.Result = 1;
}

void nqBaseControl::WMSize(TMessage&) {
  delete Buffer;
  // If the new buffer cannot be made, the pointer is null and not dangling, which WMPaint and the
  // destructor both accept.
  Buffer = nullptr;
  int32_t w = BufferWidth == -1 ? width() : BufferWidth;
  int32_t h = BufferHeight == -1 ? height() : BufferHeight;
  // A control without area still gets a small buffer to draw on, even when a fixed buffer size is
  // set.
  if (width() == 0 || height() == 0) w = h = 8;
  Buffer = new nqDib(w, h, 24, nullptr, nullptr);
  Dirty = true;
  for (QObject* child : children()) {
    if (child->isWidgetType()) ApplyAnchor(static_cast<QWidget*>(child));
  }
}

// A result of 1 reports the background as erased; the buffer copy covers it.
void nqBaseControl::WMEraseBkgnd(TMessage& Message) { Message.Result = 1; }

void nqBaseControl::WMUserRedraw(TMessage&) { SetDirty(true); }

void nqBaseControl::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  gdi::PaintWindow(this, event->region(), painter, [this] { vcl::Guard([this] { Perform(WM_PAINT); }); });
}

void nqBaseControl::resizeEvent(QResizeEvent*) {
  vcl::Guard([this] { Perform(WM_SIZE); });
}

void nqBaseControl::moveEvent(QMoveEvent*) {
  vcl::Guard([this] { Perform(WM_MOVE); });
}

void nqBaseControl::mousePressEvent(QMouseEvent* event) {
  vcl::Guard([&] { MouseEvent(event, event->position().toPoint()); });
}

void nqBaseControl::mouseMoveEvent(QMouseEvent* event) {
  vcl::Guard([&] { MouseEvent(event, event->position().toPoint()); });
}

void nqBaseControl::mouseReleaseEvent(QMouseEvent* event) {
  vcl::Guard([&] { MouseEvent(event, event->position().toPoint()); });
}

// Queued even when called on the control's own thread, so a handler can post to itself without
// being re-entered. The QPointer turns null when the control is destroyed.
void PostMessage(nqBaseControl* Control, uint32_t Msg, uintptr_t WParam, intptr_t LParam) {
  QPointer<nqBaseControl> target(Control);
  QMetaObject::invokeMethod(Control, [target, Msg, WParam, LParam] {
    if (target) vcl::Guard([&] { target->Perform(Msg, WParam, LParam); });
  }, Qt::QueuedConnection);
}
