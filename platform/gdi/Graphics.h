// The class library's canvas and colours over the gdi layer: a canvas draws through its
// device context, which it makes on first use (CreateHandle); a control's canvas draws on the
// control's window.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/gdi/gdi.h"

class QWidget;

namespace vcl {

// 0x00BBGGRR, or a system colour (0xFF0000nn, nn the system colour's index).
using TColor = int32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clWindow = static_cast<TColor>(0xFF000005u);
constexpr TColor clWindowText = static_cast<TColor>(0xFF000008u);

// A colour as red, green and blue; system colours from the application's palette.
gdi::COLORREF ColorToRGB(TColor color);

enum TPenMode { pmCopy, pmXor };
enum TBrushStyle { bsSolid, bsClear };

struct TPen {
  TColor Color = clBlack;
  TPenMode Mode = pmCopy;
};
struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
};
struct TFont {
  TColor Color = clWindowText;
};

struct TPoint {
  int X = 0;
  int Y = 0;
};
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
};
inline TRect Rect(int Left, int Top, int Right, int Bottom) { return TRect{Left, Top, Right, Bottom}; }

class TCanvas {
 public:
  TCanvas();
  virtual ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  // The device context, made by CreateHandle when the canvas has none yet.
  gdi::HDC Handle();
  void SetHandle(gdi::HDC Value);
  bool HandleAllocated() const { return FHandle != nullptr; }

  TPen Pen;
  TBrush Brush;
  TFont Font;

  TPoint PenPos() const { return FPenPos; }
  // Fills the rectangle (right and bottom edges excluded) with the brush.
  void FillRect(const TRect& Rect);
  void MoveTo(int X, int Y);
  // The pen's line up to, not including, (X, Y).
  void LineTo(int X, int Y);
  // The text in the font's colour on the brush's colour; the pen moves to its right end.
  void TextOut(int X, int Y, const std::string& Text);
  int TextWidth(const std::string& Text);
  int TextHeight(const std::string& Text);

  void Lock() { FLock.lock(); }
  void Unlock() { FLock.unlock(); }

 protected:
  // Gives the canvas its device context (SetHandle); nothing in the base.
  virtual void CreateHandle() {}

 private:
  gdi::HDC FHandle = nullptr;
  TPoint FPenPos;
  std::recursive_mutex FLock;
};

// A canvas on a control's window; its device context is the window's, released with it.
class TControlCanvas : public TCanvas {
 public:
  explicit TControlCanvas(QWidget* Control);
  ~TControlCanvas() override;
  QWidget* Control() const { return FControl; }

 protected:
  void CreateHandle() override;

 private:
  QWidget* FControl;
};

}  // namespace vcl
