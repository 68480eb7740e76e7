/*
 * Keeps bitmaps as GDI sections whose pixels can be reached both directly through Bits and by
 * drawing through a canvas on a memory device context. A constructor fills the geometry and the
 * info block, obtains the section, then hands the context to a new canvas. The canvas selects
 * section and palette into that context only when its handle is first made, so code that needs
 * them selected goes through Canvas->Handle(). Teardown runs the other way: the canvas deselects
 * and deletes the context before the bitmap and palette are deleted.
 */
#include "waveview/nq_bitmap.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/vcl/Exception.h"

namespace {

PaletteRecord MakeGreyPalette() {
  PaletteRecord grey;
  grey.palVersion = 0x300;
  grey.palNumEntries = 256;
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<uint8_t>(i);
    // Equal channels make an entry read the same in colour-table order and in palette-entry order.
    grey.palPalEntry[i] = gdi::RGBQUAD{v, v, v, 0};
  }
  return grey;
}

// The record's entry count, bounded by the room it has.
uint32_t EntryCount(const PaletteRecord& r) { return std::min<uint32_t>(r.palNumEntries, 256); }

[[noreturn]] void Unsupported(int32_t bit_count) {
  throw vcl::Exception("Bitmaps of " + std::to_string(bit_count) + " bits per pixel are not supported");
}

static_assert(gdi::kMaxSectionBytes <= std::numeric_limits<int32_t>::max());

// Stride and Size by the row rule. A section holds at most kMaxSectionBytes, so both fit in
// 32 bits; a size that no section may hold gives 0 for both and is refused by the section.
void RowGeometry(int32_t width, int32_t height, int32_t bit_count, int32_t& stride, int32_t& size) {
  // The size is tested before the stride is narrowed. For example, 5 pixels at 24 bits take 15
  // bytes, padded to a stride of 16, and 3 such rows give a size of 48.
  const int64_t bytes = gdi::DibSize(width, height, bit_count);
  stride = bytes < 0 ? 0 : static_cast<int32_t>(gdi::DibStride(width, bit_count));
  size = bytes < 0 ? 0 : static_cast<int32_t>(bytes);
}

// Holds the canvas lock for a scope, so early returns and exceptions release it too. The canvas
// must outlive the guard.
struct CanvasLock {
  vcl::TCanvas& canvas;
  explicit CanvasLock(vcl::TCanvas& c) : canvas(c) { canvas.Lock(); }
  ~CanvasLock() { canvas.Unlock(); }
};

}  // namespace

PaletteRecord GreyPalette = MakeGreyPalette();

void ConvertColorTable(void* Table, int32_t Count) {
  auto* entries = static_cast<uint8_t*>(Table);
  for (int32_t i = Count - 1; i >= 0; --i) {
    uint8_t* e = entries + 4 * static_cast<size_t>(i);
    // The little-endian word with its bytes reversed, shifted right by 8.
    const uint32_t word = e[0] | (e[1] << 8) | (e[2] << 16) | (static_cast<uint32_t>(e[3]) << 24);
    // Bytes 1, 2, 3, 0 (blue, green, red, reserved) form the word 0x00030201, which reverses to
    // 0x01020300. The shift by 8 gives 0x00010203, stored as 3, 2, 1, 0. The reserved byte lands
    // in the lowest position and is shifted out, so the fourth byte ends as 0 whatever it held.
    const uint32_t swapped = (word >> 24) | ((word >> 8) & 0xFF00) | ((word << 8) & 0xFF0000) | (word << 24);
    const uint32_t result = swapped >> 8;
    e[0] = static_cast<uint8_t>(result);
    e[1] = static_cast<uint8_t>(result >> 8);
    e[2] = static_cast<uint8_t>(result >> 16);
    e[3] = static_cast<uint8_t>(result >> 24);
  }
}

int32_t BitmapInfoSize(int32_t BitCount) {
  switch (BitCount) {
    case 1: return 40 + 2 * 4;
    case 4: return 40 + 16 * 4;
    case 8: return 40 + 256 * 4;
    case 24: return 40;
    default: return -1;
  }
}

// ---------------------------------------------------------------------------------------

TDibCanvas::TDibCanvas(gdi::HDC ADC, nqDib* ADib) : DC(ADC), Dib(ADib) {}

TDibCanvas::~TDibCanvas() { FreeContext(); }

void TDibCanvas::CreateHandle() {
  CanvasLock lock(*this);
  if (!Dib) return;
  // The displaced bitmap is remembered because FreeContext has to put it back before the section
  // can be deleted.
  OldBitmap = Dib->Bitmap ? gdi::SelectObject(DC, Dib->Bitmap) : nullptr;
  if (Dib->Palette) {
    OldPalette = gdi::SelectPalette(DC, Dib->Palette, 1);
    gdi::RealizePalette(DC);
  } else {
    OldPalette = nullptr;
  }
  SetHandle(DC);
}

void TDibCanvas::FreeContext() {
  CanvasLock lock(*this);
  // DC is cleared at the end, so a second call, such as the destructor's after an explicit one,
  // does nothing.
  if (!DC) return;
  if (OldBitmap) gdi::SelectObject(DC, OldBitmap);
  if (OldPalette) gdi::SelectPalette(DC, OldPalette, 1);
  OldBitmap = nullptr;
  OldPalette = nullptr;
  SetHandle(nullptr);
  gdi::DeleteDC(DC);
  DC = nullptr;
}

// ---------------------------------------------------------------------------------------

nqDib::nqDib(int32_t AWidth, int32_t AHeight, int32_t ABitCount, void*, const PaletteRecord* ColorTable) {
  Palette = nullptr;
  const int32_t info_size = BitmapInfoSize(ABitCount);
  // Thrown before any GDI object exists, so nothing has to be undone here.
  if (info_size < 0) Unsupported(ABitCount);
  Info.reset(new uint8_t[static_cast<size_t>(info_size)]());
  uint8_t* table = Info.get() + sizeof(gdi::BITMAPINFOHEADER);
  if (ColorTable) {
    switch (ABitCount) {
      case 1:
        std::memcpy(table, ColorTable->palPalEntry, 2 * 4);
        break;
      case 4: {
        std::memcpy(table, ColorTable->palPalEntry, 16 * 4);
        PaletteRecord sixteen;
        sixteen.palVersion = 0x300;
        sixteen.palNumEntries = 16;
        std::memcpy(sixteen.palPalEntry, ColorTable->palPalEntry, 16 * 4);
        Palette = gdi::CreatePalette(&sixteen);
        break;
      }
      case 8: {
        std::memcpy(table, ColorTable->palPalEntry, 256 * 4);
        PaletteRecord converted;
        std::memcpy(converted.palPalEntry, ColorTable->palPalEntry, 256 * 4);
        // Converts a separate copy, so the table in Info stays in colour-table order.
        ConvertColorTable(converted.palPalEntry, 256);
        converted.palVersion = 0x300;
        converted.palNumEntries = 256;
        Palette = gdi::CreatePalette(&converted);
        break;
      }
      default:
        break;
    }
  }
  Width = AWidth;
  BitCount = ABitCount;
  Height = AHeight;
  const gdi::BITMAPINFOHEADER header{40, Width, Height, 1, static_cast<gdi::WORD>(BitCount), gdi::BI_RGB, 0, 0, 0,
                                     BitCount == 8 ? 256u : 0u, 0};
  // Covers just the 40 header bytes; the colour table copied in behind them stays intact.
  std::memcpy(Info.get(), &header, sizeof header);
  RowGeometry(Width, Height, BitCount, Stride, Size);

  gdi::HDC dc = gdi::CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  Bitmap = gdi::CreateDIBSection(dc, Info.get(), BitCount == 24 ? gdi::DIB_RGB_COLORS : gdi::DIB_PAL_COLORS, &bits,
                                 nullptr, 0);
  if (!Bitmap) {
    // The code is read first because the cleanup calls may overwrite it. A constructor that throws
    // gets no destructor call, so the context and palette are deleted by hand.
    const gdi::DWORD code = gdi::GetLastError();
    gdi::DeleteDC(dc);
    if (Palette) gdi::DeleteObject(Palette);
    throw vcl::Exception("Windows Error " + std::to_string(code));
  }
  Bits = static_cast<uint8_t*>(bits);
  // From here on the canvas owns dc.
  Canvas = new TDibCanvas(dc, this);
  if (ColorTable) {
    // The first Handle() call selects the section into the context, which SetDIBColorTable needs,
    // as it changes the table of the selected section.
    gdi::SetDIBColorTable(Canvas->Handle(), 0, EntryCount(*ColorTable), ColorTable->palPalEntry);
    if (Palette) gdi::SelectPalette(Canvas->Handle(), Palette, 0);
  }
}

nqDib::nqDib(const std::string& FileName) {
  Bitmap = gdi::LoadImage(FileName, gdi::IMAGE_BITMAP, 0, 0, gdi::LR_CREATEDIBSECTION | gdi::LR_LOADFROMFILE);
  if (!Bitmap)
    throw vcl::Exception("Cannot load bitmap " + FileName + " (Windows Error " + std::to_string(gdi::GetLastError()) + ")");
  gdi::DIBSECTION section{};
  gdi::GetObject(Bitmap, sizeof section, &section);
  gdi::HDC dc = gdi::CreateCompatibleDC(nullptr);
  Palette = nullptr;
  Width = section.dsBm.bmWidth;
  Height = section.dsBm.bmHeight;
  BitCount = section.dsBm.bmBitsPixel;
  const int32_t info_size = BitmapInfoSize(BitCount);
  // No canvas owns the context yet and the destructor will not run, so both handles are freed
  // here.
  if (info_size < 0) {
    gdi::DeleteDC(dc);
    gdi::DeleteObject(Bitmap);
    Unsupported(BitCount);
  }
  RowGeometry(Width, Height, BitCount, Stride, Size);
  Info.reset(new uint8_t[static_cast<size_t>(info_size)]());
  // Copies the header alone; the table part of Info stays zero, and GetColorTable reads the
  // colours from the section instead.
  std::memcpy(Info.get(), &section.dsBmih, sizeof section.dsBmih);
  Bits = static_cast<uint8_t*>(section.dsBm.bmBits);
  Canvas = new TDibCanvas(dc, this);
}

nqDib::~nqDib() { Release(); }

void nqDib::Release() noexcept {
  // The canvas goes first: GDI does not delete a bitmap while it is selected into a device
  // context.
  delete Canvas;
  Canvas = nullptr;
  if (Bitmap) gdi::DeleteObject(Bitmap);
  Bitmap = nullptr;
  if (Palette) gdi::DeleteObject(Palette);
  Palette = nullptr;
  Info.reset();
}

void nqDib::SetColorTable(const PaletteRecord& Table) {
  if (BitCount > 8) return;
  // Works on a copy, so the caller's record keeps its version and count; a count of 300 is cut to
  // 256.
  PaletteRecord copy = Table;
  copy.palVersion = 0x300;
  copy.palNumEntries = static_cast<uint16_t>(EntryCount(Table));
  gdi::HPALETTE made = gdi::CreatePalette(&copy);
  gdi::SetDIBColorTable(Canvas->Handle(), 0, copy.palNumEntries, copy.palPalEntry);
  // A record without entries makes no palette; the bitmap keeps the one it has.
  if (!made) return;
  // Assigned only after Handle() was used above: if that call had to make the handle, it selected
  // the old palette, which the next call then hands back for deletion.
  Palette = made;
  gdi::HPALETTE previous = gdi::SelectPalette(Canvas->Handle(), Palette, 0);
  if (previous && previous != Palette) gdi::DeleteObject(previous);
}

void nqDib::GetColorTable(PaletteRecord& Table) {
  gdi::GetDIBColorTable(Canvas->Handle(), 0, 256, Table.palPalEntry);
  Table.palNumEntries = 256;
}

// Pixels are not streamed: reading consumes nothing and writing produces nothing.
void nqDib::ReadData(vcl::TStream&) {}
void nqDib::WriteData(vcl::TStream&) {}

std::unique_ptr<nqAbstractBitmap> nqDib::Clone() {
  std::unique_ptr<nqDib> copy;
  if (BitCount <= 8) {
    PaletteRecord table;
    // Read from the section, so colours set after construction carry over to the copy.
    GetColorTable(table);
    copy = std::make_unique<nqDib>(Width, Height, BitCount, nullptr, &table);
  } else {
    copy = std::make_unique<nqDib>(Width, Height, BitCount, nullptr, nullptr);
  }
  // Same width, height and bit count give the same Size, so the block fits exactly.
  std::memcpy(copy->GetBits(), Bits, static_cast<size_t>(Size));
  return copy;
}

// With a stride of 16 and a height of 3, row 0 starts at Bits + 32 and row 2 at Bits. Row is not
// checked and must lie between 0 and the height less 1.
uint8_t* nqDib::GetScanLine(int32_t Row) { return Bits + int64_t{Stride} * (int64_t{GetHeight()} - 1 - Row); }

void nqDib::Draw(gdi::HDC DestDC, int32_t X, int32_t Y, int32_t W, int32_t H, int32_t SrcX, int32_t SrcY) {
  // Copies pixel for pixel without scaling; W and H apply to source and destination alike.
  gdi::BitBlt(DestDC, X, Y, W, H, Canvas->Handle(), SrcX, SrcY, gdi::SRCCOPY);
}

void nqDib::DefineProperties(vcl::TFiler& Filer) {
  nqAbstractBitmap::DefineProperties(Filer);
  Filer.DefineBinaryProperty(
      "nqDibData", [this](vcl::TStream& s) { ReadData(s); }, [this](vcl::TStream& s) { WriteData(s); }, true);
}
