// The base of the library's windowed controls: a derived class renders its whole content
// into a 24-bit back buffer (RenderBuffer) and the control answers each paint by copying the
// invalid part of the buffer onto the window, then lets the derived class draw transient
// marks on the window (PaintOverlay) after a paint that rendered. Children of its own kind
// keep their distances to its right and bottom edges.
#pragma once

#include <QWidget>

#include <cstdint>

#include "platform/gdi/Graphics.h"
#include "platform/vcl/Controls.h"
#include "waveview/nq_bitmap.h"

// A window message as the control's window procedure receives it.
struct TMessage {
  uint32_t Msg = 0;
  uintptr_t WParam = 0;
  intptr_t LParam = 0;
  intptr_t Result = 0;
};

constexpr uint32_t WM_MOVE = 0x0003;
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_ERASEBKGND = 0x0014;
constexpr uint32_t WM_USER = 0x0400;

// Control style flags.
enum : unsigned {
  csAcceptsControls = 0x0001,
  csCaptureMouse = 0x0002,
  csClickEvents = 0x0010,
  csSetCaption = 0x0040,
  csOpaque = 0x0080,
  csDoubleClicks = 0x0100,
};
// Component state flags.
enum : unsigned { csLoading = 0x0001 };

class nqBaseControl : public QWidget, public vcl::TControl {
  Q_OBJECT
 public:
  // Buffer 12 x 12 at 24 bits; raises the bitmap's "Windows Error " when it cannot be made.
  explicit nqBaseControl(QWidget* AOwner);
  ~nqBaseControl() override;

  int32_t RightOffset = 0;   // mode 1, 3: parent width - left; mode 2: left
  int32_t BottomOffset = 0;  // mode 2, 3: parent height - top; mode 1: top
  uint8_t AnchorMode = 0;    // 0 none, 1 right edge, 2 bottom edge, 3 both
  vcl::TControlCanvas* Canvas = nullptr;  // on the control's window, for overlays
  nqDib* Buffer = nullptr;   // none only after a failed replacement, until the next resize
  bool Dirty = false;        // render before the next copy to the window
  int32_t BufferWidth = -1;  // fixed buffer size, or -1 to follow the control
  int32_t BufferHeight = -1;
  unsigned ControlStyle = 0;
  // While csLoading is set (the host is still setting the control up), paints do nothing;
  // Loaded ends it.
  unsigned ComponentState = 0;

  virtual void Loaded();
  // The derived class draws its whole content into Buffer's canvas.
  virtual void RenderBuffer() {}
  // WM_USER+2.
  virtual void UserNotify() {}
  // After a paint that rendered: marks drawn on the window through Canvas.
  virtual void PaintOverlay() {}

  // Dirty := Value; true also invalidates the whole control.
  void SetDirty(bool Value);
  void UpdateAnchorOffsets();
  void Invalidate();

  virtual void WndProc(TMessage& Message);
  // Sends a message to the window procedure; its result.
  intptr_t Perform(uint32_t Msg, uintptr_t WParam = 0, intptr_t LParam = 0);

 protected:
  void WMPaint(TMessage& Message);
  void WMSize(TMessage& Message);
  void WMEraseBkgnd(TMessage& Message);
  void WMUserRedraw(TMessage& Message);

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// Moves a child nqBaseControl back to the distances it recorded (by its AnchorMode); any
// other control is left where it is.
void ApplyAnchor(QWidget* Control);

// Posts a message to the control's window procedure: it runs from the event loop, unless the
// control is gone by then.
void PostMessage(nqBaseControl* Control, uint32_t Msg, uintptr_t WParam = 0, intptr_t LParam = 0);
