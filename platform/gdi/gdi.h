// The platform's graphics device interface as the waveform library calls it: DIB sections
// whose bottom-up pixel memory the program addresses directly, memory and window device
// contexts, logical palettes and colour tables, the drawing primitives (filled rectangle,
// lines with a copy or exclusive-or pen, text on a background colour), BitBlt, .bmp loading
// and the screen's capabilities.
//
// A window's device context draws into the window's front image, which its paint event shows
// (Qt paints a widget only there): drawing outside a paint shows at once, as on a screen; a
// window that is painted asks its WM_PAINT handler (PaintWindow) for the invalid part first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class QImage;
class QPainter;
class QRegion;
class QWidget;

namespace gdi {

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using UINT = uint32_t;
using BOOL = int;
using COLORREF = uint32_t;  // 0x00BBGGRR

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>(c >> 8); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>(c >> 16); }

// In-memory records of the platform (not file layouts).
struct RGBQUAD {
  BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
struct PALETTEENTRY {
  BYTE peRed, peGreen, peBlue, peFlags;
};
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);
struct BITMAP {
  LONG bmType, bmWidth, bmHeight, bmWidthBytes;
  WORD bmPlanes, bmBitsPixel;
  void* bmBits;
};
struct DIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3];
  void* dshSection;
  DWORD dsOffset;
};
struct RECT {
  LONG left, top, right, bottom;
};
struct POINT {
  LONG x, y;
};
struct SIZE {
  LONG cx, cy;
};

constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT LR_LOADFROMFILE = 0x0010;
constexpr UINT LR_CREATEDIBSECTION = 0x2000;
constexpr int BITSPIXEL = 12;
constexpr int RASTERCAPS = 38;
constexpr int RC_PALETTE = 0x0100;
constexpr int R2_XORPEN = 7;
constexpr int R2_COPYPEN = 13;
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_DATA = 13;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;

// The most pixel memory one DIB section may hold; larger sections fail for lack of memory.
constexpr int64_t kMaxSectionBytes = int64_t{1} << 30;

class GdiObject;
class Bitmap;
class Palette;
class DeviceContext;
using HBITMAP = Bitmap*;
using HPALETTE = Palette*;
using HDC = DeviceContext*;
using HWND = QWidget*;

// The error code of the last call that failed on this thread.
DWORD GetLastError();

// Bytes per row of `width` pixels at `bit_count` bits, rounded up to whole 32-bit words
// (64-bit, so that no width overflows).
int64_t DibStride(int64_t width, int64_t bit_count);

// Bytes of pixel memory of a section of that size: stride x height, or -1 when that is more
// than a section may hold (kMaxSectionBytes), worked out without overflow for any 32-bit size.
int64_t DibSize(int64_t width, int64_t height, int64_t bit_count);

// Device contexts. A memory context starts with a 1 x 1 monochrome bitmap selected; GetDC of
// no window is the screen's, which only answers GetDeviceCaps.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
int GetDeviceCaps(HDC dc, int index);

// A DIB section from a BITMAPINFO block (header and colour table): bit counts 1, 4, 8, 16, 24
// and 32, BI_RGB, positive width and height (rows bottom-up). With DIB_PAL_COLORS the table's
// entries are taken as colours, as for a section whose context has no palette of its own.
HBITMAP CreateDIBSection(HDC dc, const void* bitmap_info, UINT usage, void** bits, void* section, DWORD offset);
// A .bmp file as a DIB section (IMAGE_BITMAP with LR_LOADFROMFILE | LR_CREATEDIBSECTION):
// uncompressed files of 1, 4, 8, 16, 24 or 32 bits with a header of 40 bytes or more; a
// top-down file is turned bottom-up. nullptr when the file cannot be loaded.
HBITMAP LoadImage(const std::string& file, UINT type, int cx, int cy, UINT flags);
// For a bitmap: BITMAP (sizeof(BITMAP)) or DIBSECTION (sizeof(DIBSECTION)); the bytes written.
int GetObject(HBITMAP object, int size, void* out);
// An object still selected into a device context is not deleted (FALSE); stock objects stay.
BOOL DeleteObject(HBITMAP object);
BOOL DeleteObject(HPALETTE object);
// Selects a bitmap into a memory context; the bitmap that was selected before.
HBITMAP SelectObject(HDC dc, HBITMAP object);

// A logical palette from a LOGPALETTE block: palVersion (u16), palNumEntries (u16), entries.
HPALETTE CreatePalette(const void* log_palette);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL force_background);
UINT RealizePalette(HDC dc);
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);
// The colour table of the DIB section selected in a memory context.
UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colors);
UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colors);

// Drawing. Colours on 1-, 4- and 8-bit bitmaps are the nearest colour of their table.
COLORREF SetDCPenColor(HDC dc, COLORREF color);
int SetROP2(HDC dc, int mode);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
int SetBkMode(HDC dc, int mode);
BOOL MoveToEx(HDC dc, int x, int y, POINT* old);
// A one-pixel line from the current position up to, not including, (x, y), which becomes the
// current position; clipped to the surface.
BOOL LineTo(HDC dc, int x, int y);
// Fills left..right-1 x top..bottom-1 with a colour.
int FillRect(HDC dc, const RECT& rect, COLORREF color);
// The text's cell at (x, y) in the text colour, on the background colour when the mode is
// OPAQUE, in the context's font (the interface font at 8 points, not smoothed).
BOOL TextOut(HDC dc, int x, int y, const std::string& text);
SIZE GetTextExtent(HDC dc, const std::string& text);
BOOL BitBlt(HDC dest, int x, int y, int w, int h, HDC src, int src_x, int src_y, DWORD rop);
COLORREF GetPixel(HDC dc, int x, int y);  // 0xFFFFFFFF outside
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);

// Windows. The update region collects what InvalidateRect asks for and what the window
// system uncovers; the window's paint handler reads it with GetUpdateRect and clears it with
// ValidateRect, and what it leaves stays for the next paint.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
// Paints the update region now, when there is one.
BOOL UpdateWindow(HWND window);
// Called by a window's Qt paint event with its region and painter: runs `wm_paint` (the
// window's WM_PAINT) when part of the window needs painting, then shows the front image.
void PaintWindow(HWND window, const QRegion& region, QPainter& painter, const std::function<void()>& wm_paint);
// What the window shows: its front image.
QImage WindowImage(HWND window);

}  // namespace gdi
