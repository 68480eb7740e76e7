// Bitmaps with directly addressable pixel memory: the abstract bitmap interface, the DIB
// section with its own memory device context, palette and canvas, and the colour-table
// conversion.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gdi/Graphics.h"
#include "platform/gdi/gdi.h"
#include "platform/vcl/Classes.h"

// A LOGPALETTE with room for 256 entries. As bitmaps pass it around its entries are in the
// order of a DIB colour table (blue, green, red, reserved).
struct PaletteRecord {
  uint16_t palVersion = 0;
  uint16_t palNumEntries = 0;
  gdi::RGBQUAD palPalEntry[256] = {};
};
static_assert(sizeof(PaletteRecord) == 1028);

// Turns Count 4-byte entries from colour-table order (blue, green, red, reserved) into
// palette-entry order (red, green, blue, 0), in place; a Count of 0 or less converts nothing.
void ConvertColorTable(void* Table, int32_t Count);

// Size of the BITMAPINFO block (header and colour table) for a bit count: 48, 104, 1064 or 40;
// -1 for any other bit count.
int32_t BitmapInfoSize(int32_t BitCount);

// Set up when the program starts: palVersion 0x300, 256 entries, entry i = (i, i, i, 0).
extern PaletteRecord GreyPalette;

class nqAbstractBitmap : public vcl::TPersistent {
 public:
  std::unique_ptr<uint8_t[]> Info;  // BITMAPINFO block: header, then the colour table
  int32_t Stride = 0;  // bytes per row, whole 32-bit words
  int32_t Size = 0;    // Stride x Height
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BitCount = 0;
  uint8_t* Bits = nullptr;  // the bottom row; rows run bottom-up

  virtual int32_t GetWidth() = 0;
  virtual int32_t GetHeight() = 0;
  virtual int32_t GetBitCount() = 0;
  virtual int32_t GetSize() = 0;
  virtual uint8_t* GetBits() = 0;
  virtual int32_t GetStride() = 0;
  virtual void SetColorTable(const PaletteRecord& Table) = 0;
  virtual void GetColorTable(PaletteRecord& Table) = 0;
  virtual void ReadData(vcl::TStream& Stream) = 0;
  virtual void WriteData(vcl::TStream& Stream) = 0;
  // A new bitmap of the same geometry and pixels; the caller owns it.
  virtual std::unique_ptr<nqAbstractBitmap> Clone() = 0;
  // Row 0 is the top row of the image, the last row in memory.
  virtual uint8_t* GetScanLine(int32_t Row) = 0;
  virtual void Draw(gdi::HDC DestDC, int32_t X, int32_t Y, int32_t W, int32_t H, int32_t SrcX, int32_t SrcY) = 0;
};

class nqDib;

// The canvas of a DIB: draws into its pixels through the bitmap's memory device context,
// which the canvas owns.
class TDibCanvas : public vcl::TCanvas {
 public:
  TDibCanvas(gdi::HDC DC, nqDib* Dib);
  ~TDibCanvas() override;

  // Selects the old objects back into DC and deletes it.
  void FreeContext();

  gdi::HDC DC = nullptr;
  nqDib* Dib = nullptr;
  gdi::HBITMAP OldBitmap = nullptr;
  gdi::HPALETTE OldPalette = nullptr;

 protected:
  // Selects the DIB section (and its palette, as a background palette) into DC.
  void CreateHandle() override;
};

class nqDib : public nqAbstractBitmap {
 public:
  // Bits is accepted and ignored: the pixel memory is always the section's own. Raises
  // vcl::Exception "Windows Error <code>" when no section can be made, and for bit counts
  // other than 1, 4, 8 and 24.
  nqDib(int32_t Width, int32_t Height, int32_t BitCount, void* Bits, const PaletteRecord* ColorTable);
  // A .bmp file of 1, 4, 8 or 24 bits; raises vcl::Exception for a file that cannot be loaded
  // and for other bit counts.
  explicit nqDib(const std::string& FileName);
  ~nqDib() override;
  nqDib(const nqDib&) = delete;
  nqDib& operator=(const nqDib&) = delete;

  gdi::HPALETTE Palette = nullptr;
  gdi::HBITMAP Bitmap = nullptr;
  TDibCanvas* Canvas = nullptr;

  int32_t GetWidth() override { return Width; }
  int32_t GetHeight() override { return Height; }
  int32_t GetBitCount() override { return BitCount; }
  int32_t GetSize() override { return Size; }
  uint8_t* GetBits() override { return Bits; }
  int32_t GetStride() override { return Stride; }
  // Nothing for more than 8 bits; otherwise a new palette and colour table from the record's
  // palNumEntries entries (at most 256), taken as they stand.
  void SetColorTable(const PaletteRecord& Table) override;
  // Up to 256 entries of the colour table; palNumEntries becomes 256 in any case.
  void GetColorTable(PaletteRecord& Table) override;
  void ReadData(vcl::TStream& Stream) override;
  void WriteData(vcl::TStream& Stream) override;
  std::unique_ptr<nqAbstractBitmap> Clone() override;
  uint8_t* GetScanLine(int32_t Row) override;
  void Draw(gdi::HDC DestDC, int32_t X, int32_t Y, int32_t W, int32_t H, int32_t SrcX, int32_t SrcY) override;
  // Defines the binary property "nqDibData", always stored and always empty.
  void DefineProperties(vcl::TFiler& Filer) override;

 private:
  void Release() noexcept;
};
