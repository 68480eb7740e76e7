/*
 * Turns canvas calls into calls on a device context, after translating the pen, brush and font
 * into that context's state. Those settings are plain fields that can change unnoticed, so they
 * are sent again with each line, fill or text call. The context comes from Handle(), which stays
 * null where CreateHandle supplies none; drawing is then skipped, but the pen position still
 * moves.
 */
#include "platform/gdi/Graphics.h"

#include <QGuiApplication>
#include <QPalette>

namespace vcl {

gdi::COLORREF ColorToRGB(TColor color) {
  // A system colour has 0xFF as its top byte, which makes the signed value negative.
  if (color >= 0) return static_cast<gdi::COLORREF>(color) & 0x00FFFFFF;
  const unsigned index = static_cast<unsigned>(color) & 0xFF;
  QColor c = index == 8 ? QColor(Qt::black) : QColor(Qt::white);
  // Without an application there is no palette to ask, so index 8 stays black and the others
  // white.
  if (qGuiApp) {
    const QPalette palette = QGuiApplication::palette();
    switch (index) {
      case 5: c = palette.color(QPalette::Base); break;
      case 8: c = palette.color(QPalette::Text); break;
      default: c = palette.color(QPalette::Window); break;
    }
  }
  return gdi::RGB(static_cast<gdi::BYTE>(c.red()), static_cast<gdi::BYTE>(c.green()), static_cast<gdi::BYTE>(c.blue()));
}

TCanvas::TCanvas() = default;
TCanvas::~TCanvas() = default;

gdi::HDC TCanvas::Handle() {
  if (!FHandle) CreateHandle();
  return FHandle;
}

// A context that was set before is replaced without being released.
void TCanvas::SetHandle(gdi::HDC Value) { FHandle = Value; }

void TCanvas::FillRect(const TRect& Rect) {
  gdi::HDC dc = Handle();
  if (!dc || Brush.Style == bsClear) return;
  gdi::FillRect(dc, gdi::RECT{Rect.Left, Rect.Top, Rect.Right, Rect.Bottom}, ColorToRGB(Brush.Color));
}

void TCanvas::MoveTo(int X, int Y) {
  if (gdi::HDC dc = Handle()) gdi::MoveToEx(dc, X, Y, nullptr);
  FPenPos = TPoint{X, Y};
}

void TCanvas::LineTo(int X, int Y) {
  if (gdi::HDC dc = Handle()) {
    gdi::SetDCPenColor(dc, ColorToRGB(Pen.Color));
    gdi::SetROP2(dc, Pen.Mode == pmXor ? gdi::R2_XORPEN : gdi::R2_COPYPEN);
    gdi::LineTo(dc, X, Y);
  }
  FPenPos = TPoint{X, Y};
}

void TCanvas::TextOut(int X, int Y, const std::string& Text) {
  if (gdi::HDC dc = Handle()) {
    gdi::SetTextColor(dc, ColorToRGB(Font.Color));
    gdi::SetBkColor(dc, ColorToRGB(Brush.Color));
    gdi::SetBkMode(dc, Brush.Style == bsClear ? gdi::TRANSPARENT : gdi::OPAQUE);
    gdi::TextOut(dc, X, Y, Text);
  }
  MoveTo(X + TextWidth(Text), Y);
}

int TCanvas::TextWidth(const std::string& Text) { return gdi::GetTextExtent(Handle(), Text).cx; }
int TCanvas::TextHeight(const std::string& Text) { return gdi::GetTextExtent(Handle(), Text).cy; }

TControlCanvas::TControlCanvas(QWidget* Control) : FControl(Control) {}

TControlCanvas::~TControlCanvas() {
  // HandleAllocated comes first because Handle() would otherwise make a context just to release
  // it.
  if (HandleAllocated()) gdi::ReleaseDC(FControl, Handle());
}

void TControlCanvas::CreateHandle() { SetHandle(gdi::GetDC(FControl)); }

}  // namespace vcl
