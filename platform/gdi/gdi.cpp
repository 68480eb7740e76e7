/*
 * Emulates a small set of device context, bitmap and palette calls on plain pixel memory, with Qt
 * for fonts, widgets and the screen. A drawing call asks its device context for a Surface through
 * Target, clips to it, changes pixels with Put and reports the touched rectangle to Drawn. For a
 * memory context the surface is the selected bitmap; for a window it is a 24-bit front image kept
 * per widget in a registry; a screen context has no pixels, so drawing there does nothing. Window
 * drawing reaches the display when Drawn repaints the widget and PaintWindow copies the front
 * image out. Failing calls leave a code in a per-thread error variable through Fail.
 */
#include "platform/gdi/gdi.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

namespace gdi {

class GdiObject {
 public:
  virtual ~GdiObject() = default;
  // A stock object is shared by the contexts that start with it, so Delete reports success and
  // leaves it alone.
  bool stock = false;
  int selections = 0;  // device contexts that hold it selected; such an object is not deleted
};

class Bitmap : public GdiObject {
 public:
  // Handed out by GetObject as part of a DIBSECTION; drawing goes by the fields below instead.
  BITMAPINFOHEADER header{};
  int width = 0;
  int height = 0;
  int bit_count = 0;
  // Bytes from one row to the next, a multiple of 4 as DibStride computes it.
  int64_t stride = 0;
  // Sized for the deepest indexed format, so an 8-bit index cannot leave the array; table_count
  // says how many entries are in use.
  std::array<RGBQUAD, 256> table{};
  int table_count = 0;
  // Owned here. CreateDIBSection and GetObject hand out the raw pointer, which ends with the
  // bitmap.
  std::unique_ptr<uint8_t[]> bits;
};

class Palette : public GdiObject {
 public:
  std::vector<PALETTEENTRY> entries;
};

namespace {

enum class DcKind { Memory, Window, Screen };

thread_local DWORD last_error = 0;

// Lets a failing path record its code and return in one statement. Success does not reset the
// code, so it means something only after a call has reported failure.
template <typename T>
T Fail(DWORD code, T result) {
  last_error = code;
  return result;
}

// The 1x1 monochrome bitmap that a new memory context holds until a real one is selected. It is
// made on first use and kept for the life of the program; table entry 0 stays black from the
// zeroed array and entry 1 is white.
Bitmap* StockBitmap() {
  static Bitmap* stock = [] {
    auto* b = new Bitmap;
    b->stock = true;
    b->width = b->height = 1;
    b->bit_count = 1;
    b->stride = 4;
    b->bits.reset(new uint8_t[4]());
    b->table[1] = RGBQUAD{255, 255, 255, 0};
    b->table_count = 2;
    return b;
  }();
  return stock;
}

Palette* StockPalette() {
  static Palette* stock = [] {
    auto* p = new Palette;
    p->stock = true;
    p->entries = {PALETTEENTRY{0, 0, 0, 0}, PALETTEENTRY{255, 255, 255, 0}};
    return p;
  }();
  return stock;
}

// Pixel memory of any bit count, rows bottom-up; y counts from the top.
struct Surface {
  // The surface owns nothing: it points into a bitmap and goes stale once that bitmap is deleted
  // or allocated again. Null bits mean that there is nothing to draw on.
  uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int bit_count = 0;
  int64_t stride = 0;
  const RGBQUAD* table = nullptr;
  int table_count = 0;

  // Takes 64-bit coordinates so that callers can test a point before narrowing it to int. Without
  // pixel memory no point is inside.
  bool Inside(int64_t x, int64_t y) const { return bits && x >= 0 && y >= 0 && x < width && y < height; }
  // With height 100, y = 0 is the last row in memory, at stride * 99, and y = 99 the first.
  uint8_t* Row(int y) const { return bits + stride * (height - 1 - y); }

  // For 1, 4 and 8 bits. The leftmost pixel sits in the highest bits of its byte: at 1 bit, x = 10
  // is bit 5 of byte 1; at 4 bits, an even x is the high nibble.
  int Index(int x, int y) const {
    const uint8_t* row = Row(y);
    switch (bit_count) {
      case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
      case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
      default: return row[x];
    }
  }
  // Pixels below 8 bits share a byte with their neighbours, so the byte is read, masked and
  // written back. The method is const because it changes the pixels, not the view.
  void SetIndex(int x, int y, int index) const {
    uint8_t* row = Row(y);
    switch (bit_count) {
      case 1: {
        const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
        row[x >> 3] = static_cast<uint8_t>((row[x >> 3] & ~mask) | ((index & 1) ? mask : 0));
        break;
      }
      case 4: {
        const int shift = (x & 1) ? 0 : 4;
        row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & ~(0x0F << shift)) | ((index & 0x0F) << shift));
        break;
      }
      default: row[x] = static_cast<uint8_t>(index); break;
    }
  }
  // Smallest squared distance in red, green and blue. The strict comparison keeps the lowest index
  // when two entries are equally near, and an empty table yields 0.
  int Nearest(COLORREF c) const {
    int best = 0;
    long best_distance = std::numeric_limits<long>::max();
    for (int i = 0; i < table_count; ++i) {
      const long dr = long{table[i].rgbRed} - GetRValue(c);
      const long dg = long{table[i].rgbGreen} - GetGValue(c);
      const long db = long{table[i].rgbBlue} - GetBValue(c);
      const long d = dr * dr + dg * dg + db * db;
      if (d < best_distance) {
        best_distance = d;
        best = i;
      }
    }
    return best;
  }

  // Does no range check; the caller must have established that the point is inside.
  COLORREF Get(int x, int y) const {
    const uint8_t* row = Row(y);
    switch (bit_count) {
      case 24: return RGB(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
      case 32: return RGB(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]);
      case 16: {
        const unsigned v = row[x * 2] | (row[x * 2 + 1] << 8);
        // Repeats the top bits of a 5-bit value in the low ones so that the full range is reached:
        // 31 becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
        auto five = [](unsigned f) { return static_cast<BYTE>((f << 3) | (f >> 2)); };
        return RGB(five((v >> 10) & 31), five((v >> 5) & 31), five(v & 31));
      }
      default: {
        const int i = Index(x, y);
        if (i >= table_count) return 0;
        return RGB(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue);
      }
    }
  }

  // Like Get, relies on the caller for the range. In XOR mode, drawing the same colour twice
  // restores the pixel at each depth.
  void Put(int x, int y, COLORREF c, int rop) const {
    const bool x_or = rop == R2_XORPEN;
    uint8_t* row = Row(y);
    switch (bit_count) {
      case 24:
      case 32: {
        // At 32 bits the fourth byte of the pixel is left as it was.
        uint8_t* p = row + x * (bit_count / 8);
        const uint8_t bgr[3] = {GetBValue(c), GetGValue(c), GetRValue(c)};
        for (int k = 0; k < 3; ++k) p[k] = x_or ? static_cast<uint8_t>(p[k] ^ bgr[k]) : bgr[k];
        break;
      }
      case 16: {
        // Five bits per component, so the low three bits of each are dropped.
        unsigned v = ((GetRValue(c) >> 3) << 10) | ((GetGValue(c) >> 3) << 5) | (GetBValue(c) >> 3);
        if (x_or) v ^= row[x * 2] | (row[x * 2 + 1] << 8);
        row[x * 2] = static_cast<uint8_t>(v);
        row[x * 2 + 1] = static_cast<uint8_t>(v >> 8);
        break;
      }
      default: {
        const int i = Nearest(c);
        // XOR combines the table indices, not the colours, so what appears depends on the order of
        // the table.
        SetIndex(x, y, x_or ? Index(x, y) ^ i : i);
        break;
      }
    }
  }
};

// A null bitmap or one without pixels gives the empty surface, which the drawing calls treat as
// nothing to do.
Surface SurfaceOf(Bitmap* b) {
  Surface s;
  if (!b || !b->bits) return s;
  s.bits = b->bits.get();
  s.width = b->width;
  s.height = b->height;
  s.bit_count = b->bit_count;
  s.stride = b->stride;
  s.table = b->table.data();
  s.table_count = b->table_count;
  return s;
}

// Bitmap with zeroed 24-bit pixel memory; false when it would be too large.
bool Allocate(Bitmap& b, int width, int height, int bit_count) {
  // Size and memory are settled before the bitmap is touched, so a failure leaves it unchanged. A
  // zero width or height succeeds with null bits.
  const int64_t size = DibSize(width, height, bit_count);
  if (size < 0) return false;
  const int64_t stride = DibStride(width, bit_count);
  uint8_t* bits = size > 0 ? new (std::nothrow) uint8_t[static_cast<size_t>(size)]() : nullptr;
  if (size > 0 && !bits) return false;
  b.bits.reset(bits);
  b.width = width;
  b.height = height;
  b.bit_count = bit_count;
  b.stride = stride;
  // Indexed formats count their full table here, even if the source supplies fewer colours; the
  // entries that are not filled keep what the array held.
  b.table_count = bit_count <= 8 ? 1 << bit_count : 0;
  b.header = BITMAPINFOHEADER{40, width, height, 1, static_cast<WORD>(bit_count), BI_RGB,
                              static_cast<DWORD>(size), 0, 0, 0, 0};
  return true;
}

// The front image of a window: what its device contexts draw on and its paint event shows.
class WindowSurface : public QObject {
 public:
  // As a child of the widget the surface is deleted together with it; the event filter keeps the
  // image in step with resizes.
  explicit WindowSurface(QWidget* w) : QObject(w), window_(w) {
    Registry()[w] = this;
    w->installEventFilter(this);
    Fit();
  }
  // The pointer serves just as a key here, since children are deleted while the widget itself is
  // being destroyed.
  ~WindowSurface() override { Registry().erase(window_); }

  // Makes the surface on first request; use Find where asking must not create one.
  static WindowSurface* Of(QWidget* w) {
    auto it = Registry().find(w);
    return it != Registry().end() ? it->second : new WindowSurface(w);
  }
  static WindowSurface* Find(QWidget* w) {
    auto it = Registry().find(w);
    return it != Registry().end() ? it->second : nullptr;
  }

  // Follows the window's size; a new size makes the whole window invalid.
  void Fit() {
    const int w = std::max(0, window_->width());
    const int h = std::max(0, window_->height());
    // An empty window counts as fitted although it has no pixels. After a failed allocation the
    // image is 0 x 0, so the sizes still differ and the next call tries again.
    if (image.width == w && image.height == h && (image.bits || w == 0 || h == 0)) return;
    // Falls back to an empty image, on which drawing does nothing, rather than keep one of the
    // wrong size.
    if (!Allocate(image, w, h, 24)) Allocate(image, 0, 0, 24);
    invalid = QRegion(window_->rect());
    // The new image holds none of the earlier drawing, so nothing waits to be shown from it.
    shown = QRegion();
  }

  bool eventFilter(QObject* object, QEvent* event) override {
    // Returning false below lets the widget handle the resize as well.
    if (object == window_ && event->type() == QEvent::Resize) Fit();
    return false;
  }

  // Something was drawn on the window through a device context: it shows now, as on a
  // screen (during the window's own paint, with the rest of that paint).
  void Drawn(QRect r) {
    r &= window_->rect();
    if (r.isEmpty()) return;
    if (painting) {
      // The running paint can show just its own region. What was drawn beyond it is remembered in
      // shown and gets an update, and PaintWindow then shows it without counting it as invalid.
      const QRegion extra = QRegion(r) - paint_region;
      if (!extra.isEmpty()) {
        shown |= extra;
        window_->update(extra);
      }
      return;
    }
    // The pixels of a hidden window stay in the image; there is nothing to repaint.
    if (!window_->isVisible()) return;
    // repaint runs the paint event before it returns, so the flag covers exactly that paint and
    // tells PaintWindow to copy the image without calling wm_paint.
    flushing = true;
    window_->repaint(r);
    flushing = false;
  }

  // The front image for a rectangle, top-down.
  QImage Part(const QRect& r) const {
    if (!image.bits) return QImage();
    // Wraps the image memory without copying it. Qt takes the first row in memory as the top one,
    // so this view is upside down; BGR888 matches the byte order that Put writes.
    const QImage upside_down(image.bits.get(), image.width, image.height, static_cast<int>(image.stride),
                             QImage::Format_BGR888);
    // With height 100 and r covering rows 10 to 19, the copy starts at 100 - 1 - 19 = 80 and takes
    // memory rows 80 to 89, which the vertical mirroring turns upright. The copy is deep, so the
    // result outlives a change of the image.
    return upside_down.copy(r.x(), image.height - 1 - r.bottom(), r.width(), r.height()).mirrored(false, true);
  }

  void Show(QPainter& painter, const QRegion& region) const {
    for (const QRect& r : region) {
      const QRect part = r & window_->rect();
      if (!part.isEmpty()) painter.drawImage(part.topLeft(), Part(part));
    }
  }

  Bitmap image;
  QRegion invalid;  // the update region
  QRegion shown;    // drawn during a paint outside its region, waiting to be shown
  // The region of the paint in progress; Drawn reads it just while painting is set.
  QRegion paint_region;
  bool painting = false;
  bool flushing = false;

 private:
  // Non-owning map from widget to surface. Entries are added by the constructor and erased by the
  // destructor.
  static std::unordered_map<const QWidget*, WindowSurface*>& Registry() {
    static std::unordered_map<const QWidget*, WindowSurface*> registry;
    return registry;
  }
  QWidget* window_;
};

}  // namespace

class DeviceContext {
 public:
  DcKind kind = DcKind::Memory;
  // Turns null when the widget is destroyed; a context that outlives its window then has an empty
  // target, and Drawn does nothing.
  QPointer<QWidget> window;
  // Set for memory contexts and null for the others. Neither this nor the palette is owned: the
  // context just counts itself in their selections.
  Bitmap* bitmap = nullptr;
  Palette* palette = nullptr;
  COLORREF pen = 0;
  int rop = R2_COPYPEN;
  COLORREF text = 0;
  COLORREF background = RGB(255, 255, 255);
  int background_mode = OPAQUE;
  POINT position{0, 0};

  // Fitting first gives the image the window's present size, which can replace its memory. Each
  // drawing call therefore takes a fresh surface instead of keeping one.
  Surface Target() const {
    if (kind == DcKind::Memory) return SurfaceOf(bitmap);
    if (kind == DcKind::Window && window) {
      WindowSurface* s = WindowSurface::Of(window);
      s->Fit();
      return SurfaceOf(&s->image);
    }
    return Surface();
  }
  void Drawn(const QRect& r) const {
    if (kind == DcKind::Window && window) WindowSurface::Of(window)->Drawn(r);
  }
};

DWORD GetLastError() { return last_error; }

// Rounds a row up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) >> 5 = 4
// units, so 16 bytes.
int64_t DibStride(int64_t width, int64_t bit_count) { return ((width * bit_count + 31) >> 5) << 2; }

// Tests the limit by division before multiplying, so an oversized product is not formed. Returns
// -1 for a negative argument or a size beyond kMaxSectionBytes, and 0 for an empty bitmap.
int64_t DibSize(int64_t width, int64_t height, int64_t bit_count) {
  if (width < 0 || height < 0 || bit_count < 0) return -1;
  const int64_t stride = DibStride(width, bit_count);
  if (stride > kMaxSectionBytes || (height > 0 && stride > kMaxSectionBytes / height)) return -1;
  return stride * height;
}

// The stock objects give the first SelectObject and SelectPalette something to hand back, which
// callers can select again before deleting their own.
HDC CreateCompatibleDC(HDC) {
  auto* dc = new DeviceContext;
  dc->bitmap = StockBitmap();
  dc->palette = StockPalette();
  ++dc->bitmap->selections;
  ++dc->palette->selections;
  return dc;
}

// Gives up the selections but does not delete the objects, which can be deleted from then on.
BOOL DeleteDC(HDC dc) {
  if (!dc) return Fail(ERROR_INVALID_PARAMETER, 0);
  if (dc->bitmap) --dc->bitmap->selections;
  if (dc->palette) --dc->palette->selections;
  delete dc;
  return 1;
}

// Each call makes a new context, so each needs its own ReleaseDC. A null window gives the screen
// context. No bitmap is set, and SelectObject refuses contexts of this kind.
HDC GetDC(HWND window) {
  auto* dc = new DeviceContext;
  dc->kind = window ? DcKind::Window : DcKind::Screen;
  dc->window = window;
  dc->palette = StockPalette();
  ++dc->palette->selections;
  if (window) WindowSurface::Of(window);
  return dc;
}

int ReleaseDC(HWND, HDC dc) { return DeleteDC(dc); }

int GetDeviceCaps(HDC, int index) {
  // Without a screen (before the application exists) the display counts as true colour.
  int depth = 24;
  if (qGuiApp) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) depth = screen->depth();
  }
  switch (index) {
    case BITSPIXEL: return depth;
    case RASTERCAPS: return 0x0001 /* RC_BITBLT */ | 0x0080 /* RC_DI_BITMAP */ | (depth <= 8 ? RC_PALETTE : 0);
    default: return 0;
  }
}

// The pixel memory starts zeroed, and the pointer stored through bits belongs to the returned
// bitmap.
HBITMAP CreateDIBSection(HDC, const void* bitmap_info, UINT, void** bits, void*, DWORD) {
  if (bits) *bits = nullptr;
  if (!bitmap_info) return Fail(ERROR_INVALID_PARAMETER, nullptr);
  BITMAPINFOHEADER h;
  // Copied out because the caller's memory need not be aligned for the structure.
  std::memcpy(&h, bitmap_info, sizeof h);
  const int bc = h.biBitCount;
  // Height must be positive here, unlike in LoadBmp, which also takes top-down files and turns
  // them round.
  if (h.biSize < 40 || h.biWidth <= 0 || h.biHeight <= 0 || h.biPlanes != 1 || h.biCompression != BI_RGB ||
      (bc != 1 && bc != 4 && bc != 8 && bc != 16 && bc != 24 && bc != 32))
    return Fail(ERROR_INVALID_PARAMETER, nullptr);
  auto b = std::make_unique<Bitmap>();
  if (!Allocate(*b, h.biWidth, h.biHeight, bc)) return Fail(ERROR_NOT_ENOUGH_MEMORY, nullptr);
  if (bc <= 8) {
    // A count of 0, or one beyond the table, means the full table: at 8 bits, 16 copies 16 colours
    // while 0 or 300 copies 256. The caller's memory must hold that many entries after biSize
    // bytes.
    const DWORD used = h.biClrUsed != 0 && h.biClrUsed < static_cast<DWORD>(b->table_count) ? h.biClrUsed
                                                                                            : static_cast<DWORD>(b->table_count);
    std::memcpy(b->table.data(), static_cast<const uint8_t*>(bitmap_info) + h.biSize, used * sizeof(RGBQUAD));
    b->header.biClrUsed = h.biClrUsed;
  }
  if (bits) *bits = b->bits.get();
  return b.release();
}

namespace {

// The top byte is widened to unsigned before the shift, as a value of 128 or more moved up by 24
// would not fit an int.
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Checks each header field, the colour table and the pixel range against the file's length before
// it allocates, so the copies further down need no checks of their own.
HBITMAP LoadBmp(const std::vector<uint8_t>& file) {
  const size_t n = file.size();
  const uint8_t* f = file.data();
  if (n < 14 + 40 || f[0] != 'B' || f[1] != 'M') return Fail(ERROR_INVALID_DATA, nullptr);
  const uint32_t off_bits = le32(f + 10);
  const uint8_t* h = f + 14;
  const uint32_t header_size = le32(h);
  // Compared by subtraction so that a huge header size cannot wrap; n is at least 54 at this
  // point.
  if (header_size < 40 || header_size > n - 14) return Fail(ERROR_INVALID_DATA, nullptr);
  const int32_t width = static_cast<int32_t>(le32(h + 4));
  const int32_t height = static_cast<int32_t>(le32(h + 8));
  const int bc = le16(h + 14);
  const uint32_t compression = le32(h + 16);
  const uint32_t clr_used = le32(h + 32);
  // The smallest 32-bit height is refused because it has no positive counterpart for the negation
  // below.
  if (width <= 0 || height == 0 || height == std::numeric_limits<int32_t>::min() || le16(h + 12) != 1 ||
      compression != BI_RGB || (bc != 1 && bc != 4 && bc != 8 && bc != 16 && bc != 24 && bc != 32))
    return Fail(ERROR_INVALID_DATA, nullptr);
  const int rows = height < 0 ? -height : height;
  const uint32_t max_colors = bc <= 8 ? 1u << bc : 0;
  uint32_t colors = 0;
  if (bc <= 8) {
    // More colours than the depth can address are an error here; a count of 0 stands for the full
    // table.
    if (clr_used > max_colors) return Fail(ERROR_INVALID_DATA, nullptr);
    colors = clr_used ? clr_used : max_colors;
  }
  // Computed in 64 bits, since a 32-bit sum with a large header size could wrap and pass the test.
  const uint64_t table_at = 14 + uint64_t{header_size};
  if (table_at + uint64_t{colors} * 4 > n) return Fail(ERROR_INVALID_DATA, nullptr);
  const int64_t size = DibSize(width, rows, bc);
  if (size < 0) return Fail(ERROR_NOT_ENOUGH_MEMORY, nullptr);
  const int64_t stride = DibStride(width, bc);
  // An offset of 0 places the pixels directly after the colour table.
  const uint64_t pixels_at = off_bits ? uint64_t{off_bits} : table_at + uint64_t{colors} * 4;
  if (pixels_at < 14 + 40 || pixels_at > n || static_cast<uint64_t>(size) > n - pixels_at)
    return Fail(ERROR_INVALID_DATA, nullptr);

  auto b = std::make_unique<Bitmap>();
  if (!Allocate(*b, width, rows, bc)) return Fail(ERROR_NOT_ENOUGH_MEMORY, nullptr);
  for (uint32_t i = 0; i < colors; ++i) {
    const uint8_t* e = f + table_at + 4 * i;
    b->table[i] = RGBQUAD{e[0], e[1], e[2], e[3]};
  }
  b->header.biClrUsed = clr_used;
  b->header.biXPelsPerMeter = static_cast<LONG>(le32(h + 24));
  b->header.biYPelsPerMeter = static_cast<LONG>(le32(h + 28));
  // A top-down file (negative height) is stored bottom-up like every other section.
  for (int r = 0; r < rows; ++r) {
    // In a top-down file of 10 rows, file row 0 goes to memory row 9.
    const int memory_row = height < 0 ? rows - 1 - r : r;
    std::memcpy(b->bits.get() + stride * memory_row, f + pixels_at + stride * r, static_cast<size_t>(stride));
  }
  return b.release();
}

}  // namespace

// Loads from a file only; the requested width and height are ignored, and the bitmap keeps the
// size it has in the file.
HBITMAP LoadImage(const std::string& file, UINT type, int, int, UINT flags) {
  if (type != IMAGE_BITMAP || !(flags & LR_LOADFROMFILE)) return Fail(ERROR_INVALID_PARAMETER, nullptr);
  // Opened at the end so that tellg gives the length.
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return Fail(ERROR_FILE_NOT_FOUND, nullptr);
  const std::streamoff length = in.tellg();
  if (length < 0) return Fail(ERROR_INVALID_DATA, nullptr);
  // Allows 1 MiB beyond the largest pixel block for the headers, the table and any gap before the
  // pixels.
  if (length > kMaxSectionBytes + (1 << 20)) return Fail(ERROR_NOT_ENOUGH_MEMORY, nullptr);
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), length)) return Fail(ERROR_INVALID_DATA, nullptr);
  return LoadBmp(bytes);
}

// Fills the larger structure that fits into size and returns its length, so the caller can tell a
// DIBSECTION from a plain BITMAP. The pixel pointer inside is borrowed.
int GetObject(HBITMAP object, int size, void* out) {
  Bitmap* b = object;
  if (!b || !out) return Fail(ERROR_INVALID_PARAMETER, 0);
  BITMAP bm{0, b->width, b->height, static_cast<LONG>(b->stride), 1, static_cast<WORD>(b->bit_count), b->bits.get()};
  if (size >= static_cast<int>(sizeof(DIBSECTION))) {
    DIBSECTION ds{};
    ds.dsBm = bm;
    ds.dsBmih = b->header;
    std::memcpy(out, &ds, sizeof ds);
    return sizeof ds;
  }
  if (size >= static_cast<int>(sizeof(BITMAP))) {
    std::memcpy(out, &bm, sizeof bm);
    return sizeof bm;
  }
  return Fail(ERROR_INVALID_PARAMETER, 0);
}

namespace {
// The stock test comes first, so a shared object counts as deleted whether or not it is selected.
// An object still in use is kept and 0 returned, without touching the error code.
BOOL Delete(GdiObject* object) {
  if (!object) return Fail(ERROR_INVALID_PARAMETER, 0);
  if (object->stock) return 1;
  if (object->selections > 0) return 0;  // still selected into a device context
  delete object;
  return 1;
}
}  // namespace

BOOL DeleteObject(HBITMAP object) { return Delete(object); }
BOOL DeleteObject(HPALETTE object) { return Delete(object); }

// Returns the previous bitmap, which the caller selects again before deleting its own. Selecting
// the bitmap that is already selected leaves its count as it was.
HBITMAP SelectObject(HDC dc, HBITMAP object) {
  Bitmap* b = object;
  if (!dc || !b || dc->kind != DcKind::Memory) return Fail(ERROR_INVALID_PARAMETER, nullptr);
  Bitmap* old = dc->bitmap;
  --old->selections;
  ++b->selections;
  dc->bitmap = b;
  return old;
}

// Expects a 16-bit version of 0x300, a 16-bit entry count and then the entries; the caller's
// memory must hold as many as the count says.
HPALETTE CreatePalette(const void* log_palette) {
  if (!log_palette) return Fail(ERROR_INVALID_PARAMETER, nullptr);
  const auto* p = static_cast<const uint8_t*>(log_palette);
  const WORD version = static_cast<WORD>(p[0] | (p[1] << 8));
  const WORD count = static_cast<WORD>(p[2] | (p[3] << 8));
  if (version != 0x300 || count == 0) return Fail(ERROR_INVALID_PARAMETER, nullptr);
  auto* palette = new Palette;
  palette->entries.resize(count);
  std::memcpy(palette->entries.data(), p + 4, count * sizeof(PALETTEENTRY));
  return palette;
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL) {
  if (!dc || !palette) return Fail(ERROR_INVALID_PARAMETER, nullptr);
  Palette* old = dc->palette;
  if (old) --old->selections;
  ++palette->selections;
  dc->palette = palette;
  return old;
}

// Changes no colours; it just reports the size of the selected palette.
UINT RealizePalette(HDC dc) {
  if (!dc || !dc->palette) return 0;
  return static_cast<UINT>(dc->palette->entries.size());
}

// With null entries it returns the palette's size and copies nothing. Otherwise the count is cut
// at the end: start 250 and count 20 in a palette of 256 copy 6.
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
  if (!palette) return Fail(ERROR_INVALID_PARAMETER, 0u);
  const UINT total = static_cast<UINT>(palette->entries.size());
  if (!entries) return total;
  if (start >= total) return 0;
  const UINT n = std::min(count, total - start);
  std::copy_n(palette->entries.begin() + start, n, entries);
  return n;
}

namespace {
// The bitmap whose colour table may be read and changed, or null. Stock bitmaps are left out
// because a change to one would show in each context that holds it.
Bitmap* DibOf(HDC dc) {
  if (!dc || dc->kind != DcKind::Memory || !dc->bitmap || dc->bitmap->stock || dc->bitmap->bit_count > 8) return nullptr;
  return dc->bitmap;
}
}  // namespace

UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colors) {
  Bitmap* b = DibOf(dc);
  const UINT total = b ? static_cast<UINT>(b->table_count) : 0;
  if (!colors || start >= total) return 0;
  const UINT n = std::min(count, total - start);
  std::copy_n(b->table.begin() + start, n, colors);
  return n;
}

// Pixels hold indices, so new entries recolour what is already drawn without touching a pixel.
UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colors) {
  Bitmap* b = DibOf(dc);
  const UINT total = b ? static_cast<UINT>(b->table_count) : 0;
  if (!colors || start >= total) return 0;
  const UINT n = std::min(count, total - start);
  std::copy_n(colors, n, b->table.begin() + start);
  return n;
}

// This and the next four setters return the earlier value so that a caller can put it back; the
// context must not be null.
COLORREF SetDCPenColor(HDC dc, COLORREF color) { return std::exchange(dc->pen, color); }
int SetROP2(HDC dc, int mode) { return std::exchange(dc->rop, mode); }
COLORREF SetTextColor(HDC dc, COLORREF color) { return std::exchange(dc->text, color); }
COLORREF SetBkColor(HDC dc, COLORREF color) { return std::exchange(dc->background, color); }
int SetBkMode(HDC dc, int mode) { return std::exchange(dc->background_mode, mode); }

BOOL MoveToEx(HDC dc, int x, int y, POINT* old) {
  if (old) *old = dc->position;
  dc->position = POINT{x, y};
  return 1;
}

BOOL LineTo(HDC dc, int x, int y) {
  const Surface s = dc->Target();
  const int64_t x0 = dc->position.x, y0 = dc->position.y;
  // The position moves before the early returns, so a line that is off the surface or has no
  // length still sets the start of the next one.
  dc->position = POINT{x, y};
  const int64_t dx = x - x0, dy = y - y0;
  // Stepping along the longer axis gives one pixel per step and no gaps; on a tie x leads.
  const bool x_major = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
  // Walk the major axis; the minor axis follows the nearest pixel to the exact line.
  const int64_t m0 = x_major ? x0 : y0, n0 = x_major ? y0 : x0;
  const int64_t dm = x_major ? dx : dy, dn = x_major ? dy : dx;
  const int64_t steps = dm < 0 ? -dm : dm;
  const int64_t sm = dm < 0 ? -1 : 1, sn = dn < 0 ? -1 : 1;
  const int64_t adn = dn < 0 ? -dn : dn;
  const int64_t limit = x_major ? s.width : s.height;
  if (!s.bits || steps == 0) return 1;
  // Only the steps whose major coordinate lies on the surface.
  int64_t lo = 0, hi = steps - 1;
  if (sm > 0) {
    // Skips steps before the surface's edge instead of testing them one by one: starting at -5 and
    // moving right, the first step is 5. The top bound steps - 1 leaves out the end point, so
    // joined XOR lines do not draw the joint twice.
    lo = std::max(lo, -m0);
    hi = std::min(hi, limit - 1 - m0);
  } else {
    lo = std::max(lo, m0 - (limit - 1));
    hi = std::min(hi, m0);
  }
  // Start reversed, so that min_x stays above max_x when no pixel was drawn and Drawn is not
  // called.
  int64_t min_x = INT64_MAX, min_y = INT64_MAX, max_x = INT64_MIN, max_y = INT64_MIN;
  for (int64_t i = lo; i <= hi; ++i) {
    const int64_t m = m0 + sm * i;
    // Rounds i * adn / steps to the nearest integer, halves away from the start: with 4 steps and
    // adn 2, i = 0 to 3 gives 0, 1, 1, 2.
    const int64_t n = n0 + sn * ((2 * i * adn + steps) / (2 * steps));
    const int64_t px = x_major ? m : n, py = x_major ? n : m;
    // The range above bounds the major axis alone, so the minor coordinate still has to be tested.
    if (!s.Inside(px, py)) continue;
    s.Put(static_cast<int>(px), static_cast<int>(py), dc->pen, dc->rop);
    min_x = std::min(min_x, px);
    max_x = std::max(max_x, px);
    min_y = std::min(min_y, py);
    max_y = std::max(max_y, py);
  }
  if (min_x <= max_x)
    dc->Drawn(QRect(QPoint(static_cast<int>(min_x), static_cast<int>(min_y)), QPoint(static_cast<int>(max_x), static_cast<int>(max_y))));
  return 1;
}

namespace {
// The part of a rectangle on the surface, as a QRect (empty when none).
QRect Clip(const Surface& s, int64_t left, int64_t top, int64_t right, int64_t bottom) {
  // Right and bottom are exclusive. The 64-bit edges let a caller pass x + w without overflow.
  left = std::max<int64_t>(left, 0);
  top = std::max<int64_t>(top, 0);
  right = std::min<int64_t>(right, s.width);
  bottom = std::min<int64_t>(bottom, s.height);
  if (!s.bits || left >= right || top >= bottom) return QRect();
  return QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left), static_cast<int>(bottom - top));
}
}  // namespace

// Copies the colour whatever the context's drawing mode, and reports the rectangle once, so a
// window repaints once per fill and not per pixel.
int FillRect(HDC dc, const RECT& rect, COLORREF color) {
  const Surface s = dc->Target();
  const QRect r = Clip(s, rect.left, rect.top, rect.right, rect.bottom);
  if (r.isEmpty()) return 1;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) s.Put(x, y, color, R2_COPYPEN);
  dc->Drawn(r);
  return 1;
}

namespace {
// Shared by GetTextExtent and TextOut so that measured and drawn sizes agree. Without
// antialiasing, glyph edges are not blended, which suits the alpha test in TextOut.
QFont DcFont() {
  QFont font = QGuiApplication::font();
  font.setPointSize(8);
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}
}  // namespace

SIZE GetTextExtent(HDC, const std::string& text) {
  // Font metrics need the application object; without it the text measures zero.
  if (!qGuiApp) return SIZE{0, 0};
  const QFontMetrics metrics(DcFont());
  return SIZE{metrics.horizontalAdvance(QString::fromLatin1(text)), metrics.height()};
}

// Qt draws the text into a cell of its own, whose pixels then go through Put, so text works at
// each depth a surface can have.
BOOL TextOut(HDC dc, int x, int y, const std::string& text) {
  if (!qGuiApp) return Fail(ERROR_INVALID_PARAMETER, 0);
  const Surface s = dc->Target();
  const QFont font = DcFont();
  const QFontMetrics metrics(font);
  const QString q = QString::fromLatin1(text);
  const int w = metrics.horizontalAdvance(q), h = metrics.height();
  if (w <= 0 || h <= 0) return 1;
  const bool opaque = dc->background_mode == OPAQUE;
  const COLORREF bk = dc->background, fg = dc->text;
  QImage cell(w, h, QImage::Format_ARGB32);
  // In transparent mode the cell starts with alpha 0, which is how the copy below tells background
  // from glyph.
  cell.fill(opaque ? QColor(GetRValue(bk), GetGValue(bk), GetBValue(bk)) : QColor(0, 0, 0, 0));
  {
    QPainter painter(&cell);
    painter.setFont(font);
    painter.setPen(QColor(GetRValue(fg), GetGValue(fg), GetBValue(fg)));
    // drawText places the baseline, so the ascent puts the top of the text at the top of the cell.
    painter.drawText(0, metrics.ascent(), q);
  }
  const QRect r = Clip(s, x, y, int64_t{x} + w, int64_t{y} + h);
  if (r.isEmpty()) return 1;
  for (int py = r.top(); py <= r.bottom(); ++py) {
    for (int px = r.left(); px <= r.right(); ++px) {
      const QRgb c = cell.pixel(px - x, py - y);
      if (!opaque && qAlpha(c) < 128) continue;
      s.Put(px, py, RGB(static_cast<BYTE>(qRed(c)), static_cast<BYTE>(qGreen(c)), static_cast<BYTE>(qBlue(c))), R2_COPYPEN);
    }
  }
  dc->Drawn(r);
  return 1;
}

BOOL BitBlt(HDC dest, int x, int y, int w, int h, HDC src, int src_x, int src_y, DWORD rop) {
  if (!dest || !src || rop != SRCCOPY) return Fail(ERROR_INVALID_PARAMETER, 0);
  const Surface d = dest->Target();
  const Surface s = src->Target();
  if (!d.bits || !s.bits || w <= 0 || h <= 0) return 1;
  // The columns and rows that lie on both surfaces.
  const int64_t col_lo = std::max<int64_t>({0, -int64_t{x}, -int64_t{src_x}});
  // Example: w = 50, x = -10, a destination 30 wide and a source 100 wide with src_x = 0 give
  // columns 10 up to 40, so 30 are copied to destination x = 0.
  const int64_t col_hi = std::min<int64_t>({w, int64_t{d.width} - x, int64_t{s.width} - src_x});
  const int64_t row_lo = std::max<int64_t>({0, -int64_t{y}, -int64_t{src_y}});
  const int64_t row_hi = std::min<int64_t>({h, int64_t{d.height} - y, int64_t{s.height} - src_y});
  if (col_lo >= col_hi || row_lo >= row_hi) return 1;
  for (int64_t r = row_lo; r < row_hi; ++r) {
    const int dy = static_cast<int>(y + r), sy = static_cast<int>(src_y + r);
    // Equal 24-bit layouts are copied a row at a time; other pairs go through Get and Put, which
    // convert the colour and pick the nearest entry for an indexed destination.
    if (d.bit_count == 24 && s.bit_count == 24) {
      std::memcpy(d.Row(dy) + (x + col_lo) * 3, s.Row(sy) + (src_x + col_lo) * 3, static_cast<size_t>((col_hi - col_lo) * 3));
      continue;
    }
    for (int64_t c = col_lo; c < col_hi; ++c)
      d.Put(static_cast<int>(x + c), dy, s.Get(static_cast<int>(src_x + c), sy), R2_COPYPEN);
  }
  dest->Drawn(QRect(static_cast<int>(x + col_lo), static_cast<int>(y + row_lo), static_cast<int>(col_hi - col_lo),
                    static_cast<int>(row_hi - row_lo)));
  return 1;
}

// Outside the surface, and on a context without pixels, the result is 0xFFFFFFFF.
COLORREF GetPixel(HDC dc, int x, int y) {
  const Surface s = dc->Target();
  return s.Inside(x, y) ? s.Get(x, y) : 0xFFFFFFFF;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
  const Surface s = dc->Target();
  if (!s.Inside(x, y)) return 0xFFFFFFFF;
  s.Put(x, y, color, R2_COPYPEN);
  dc->Drawn(QRect(x, y, 1, 1));
  // Read back because the stored colour can differ from the one asked for: at 16 bits, red 100 is
  // kept as 12 and reads as 99.
  return s.Get(x, y);
}

namespace {
// QRect includes its bottom-right point and RECT does not, hence the - 1; a RECT of 0, 0, 10, 10
// becomes 10 x 10 pixels.
QRect ToQRect(const RECT& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }
}  // namespace

// Marks the area and asks Qt for a later paint; nothing is painted during the call. Fit comes
// first because a size change resets the invalid region.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL) {
  if (!window) return Fail(ERROR_INVALID_PARAMETER, 0);
  WindowSurface* s = WindowSurface::Of(window);
  s->Fit();
  const QRect r = (rect ? ToQRect(*rect) : window->rect()) & window->rect();
  if (r.isEmpty()) return 1;
  s->invalid |= r;
  window->update(r);
  return 1;
}

BOOL GetUpdateRect(HWND window, RECT* rect, BOOL) {
  if (!window) return Fail(ERROR_INVALID_PARAMETER, 0);
  const QRect b = WindowSurface::Of(window)->invalid.boundingRect();
  // Adds 1 to return to exclusive edges. The result is the bounding box, which can cover more than
  // the region itself.
  if (rect) *rect = b.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
  return !b.isEmpty();
}

// A null rectangle validates the whole window.
BOOL ValidateRect(HWND window, const RECT* rect) {
  if (!window) return Fail(ERROR_INVALID_PARAMETER, 0);
  WindowSurface* s = WindowSurface::Of(window);
  if (rect)
    s->invalid -= ToQRect(*rect);
  else
    s->invalid = QRegion();
  return 1;
}

// Paints the invalid region of a visible window before returning, and does nothing if none is
// invalid.
BOOL UpdateWindow(HWND window) {
  if (!window) return Fail(ERROR_INVALID_PARAMETER, 0);
  WindowSurface* s = WindowSurface::Of(window);
  if (s->invalid.isEmpty()) return 1;
  if (window->isVisible())
    window->repaint(s->invalid);
  else
    window->update(s->invalid);
  return 1;
}

// To be called from the window's paint event. The region to paint becomes invalid, wm_paint
// redraws through device contexts into the front image, and the image is then copied to the
// painter. The invalid region is not emptied here: wm_paint has to do that through ValidateRect,
// or the area stays invalid.
void PaintWindow(HWND window, const QRegion& region, QPainter& painter, const std::function<void()>& wm_paint) {
  WindowSurface* s = WindowSurface::Of(window);
  s->Fit();
  if (s->flushing) {
    // Showing what a device context drew; an invalid part waits for a paint of its own.
    s->Show(painter, region);
    if (!(s->invalid & region).isEmpty()) {
      // The request is queued so that it runs after the current paint. By then the window may be
      // gone, hence the guarded pointer, and Find avoids making a surface anew.
      QPointer<QWidget> w(window);
      QMetaObject::invokeMethod(window, [w] {
        if (!w) return;
        if (WindowSurface* later = WindowSurface::Find(w)) w->update(later->invalid);
      }, Qt::QueuedConnection);
    }
    return;
  }
  // Parts in shown already have their drawing in the image, so they are displayed without being
  // redrawn.
  s->invalid |= region - s->shown;
  s->painting = true;
  s->paint_region = region;
  // Clears the flag on each way out, also when wm_paint throws; left set, it would stop Drawn from
  // repainting at once.
  struct Done {
    WindowSurface* s;
    ~Done() { s->painting = false; }
  } done{s};
  if (!s->invalid.isEmpty()) wm_paint();
  s->shown -= region;
  s->Show(painter, region);
}

// An upright copy of the front image as it stands; it does not run wm_paint for invalid parts.
QImage WindowImage(HWND window) {
  WindowSurface* s = WindowSurface::Of(window);
  s->Fit();
  return s->Part(window->rect()).convertToFormat(QImage::Format_RGB32);
}

}  // namespace gdi
