/*
 * Checks a bitmap class that keeps its header, colour table and pixels in memory and draws through
 * its own canvas. Bitmaps are made from a size and bit count or loaded from a file, then inspected
 * through the raw header block, the pixel bytes, the colour table and the palette. Table and
 * palette are tested apart, because the byte order of palette entries depends on how the palette
 * was made. Refused input must raise an exception with an exact message.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/vcl/Classes.h"
#include "tests/platform/gdi_bmp.h"
#include "tests/support/TempDir.h"
#include "waveview/nq_bitmap.h"

namespace {

// Fills all 256 entries whatever the count says. Blue, green and red run differently and the
// reserved byte is 7, so a swapped channel or a cleared byte shows up: entry 10 is blue 10, green
// 245, red 5.
PaletteRecord Distinct(int count) {
  PaletteRecord r;
  r.palVersion = 0x300;
  r.palNumEntries = static_cast<uint16_t>(count);
  for (int i = 0; i < 256; ++i)
    r.palPalEntry[i] = gdi::RGBQUAD{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i / 2), 7};
  return r;
}

std::vector<gdi::PALETTEENTRY> PaletteOf(gdi::HPALETTE p) {
  // With no buffer the call only returns the number of entries, which sizes the vector for the
  // second call.
  std::vector<gdi::PALETTEENTRY> entries(gdi::GetPaletteEntries(p, 0, 0, nullptr));
  gdi::GetPaletteEntries(p, 0, static_cast<gdi::UINT>(entries.size()), entries.data());
  return entries;
}

gdi::BITMAPINFOHEADER HeaderOf(const nqDib& d) {
  gdi::BITMAPINFOHEADER h;
  // The info block is raw bytes that start with the header, so the header is copied out of it.
  std::memcpy(&h, d.Info.get(), sizeof h);
  return h;
}

}  // namespace

// Rows are padded to a multiple of 4 bytes: 100 pixels at 4 bits take 50 bytes and get 52, and 487
// at 24 bits take 1461 and get 1464, times 148 rows = 216672. The colour count in the header is
// filled in at 8 bits only.
TEST(Dib, GeometryByWidthAndBitCount) {
  struct Case {
    int width, height, bits, stride, size;
    uint32_t clr_used;
  } cases[] = {
      {12, 12, 24, 36, 432, 0},  // the base control's first buffer
      {1, 5, 24, 4, 20, 0},    {3, 2, 1, 4, 8, 0},     {100, 3, 4, 52, 156, 0},
      {17, 2, 8, 20, 40, 256}, {487, 148, 24, 1464, 216672, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.bits);
    nqDib d(c.width, c.height, c.bits, nullptr, nullptr);
    EXPECT_EQ(d.GetStride(), c.stride);
    EXPECT_EQ(d.GetSize(), c.size);
    EXPECT_EQ(d.GetWidth(), c.width);
    EXPECT_EQ(d.GetHeight(), c.height);
    EXPECT_EQ(d.GetBitCount(), c.bits);
    const gdi::BITMAPINFOHEADER h = HeaderOf(d);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, c.width);
    EXPECT_EQ(h.biHeight, c.height);
    EXPECT_EQ(h.biBitCount, c.bits);
    EXPECT_EQ(h.biClrUsed, c.clr_used);
    // The section's memory is all there: the last byte is writable.
    d.GetBits()[c.size - 1] = 0x5A;
    // Rows are stored bottom up, so row 0 is last in memory: for 12 x 12 at 24 bits it starts at
    // 36 * 11 = 396.
    EXPECT_EQ(d.GetScanLine(0), d.GetBits() + c.stride * (c.height - 1));
    EXPECT_EQ(d.GetScanLine(c.height - 1), d.GetBits());
  }
  // 40 bytes of header plus 4 for each possible colour: 40 + 4 * 16 = 104 at 4 bits. At 24 bits
  // there is no table.
  EXPECT_EQ(BitmapInfoSize(1), 48);
  EXPECT_EQ(BitmapInfoSize(4), 104);
  EXPECT_EQ(BitmapInfoSize(8), 1064);
  EXPECT_EQ(BitmapInfoSize(24), 40);
}

// Error 87 is an invalid parameter and 8 is too little memory. The sizes must be computed without
// wrapping: 65536 * 65536 is 2^32, which would become 0 in 32 bits and look like a tiny bitmap.
// INT32_MIN has no positive counterpart in 32 bits, so the height cannot simply be negated.
TEST(Dib, RefusedWithAnException) {
  struct Case {
    int width, height, bits;
    std::string message;
  } cases[] = {
      {4, 4, 16, "Bitmaps of 16 bits per pixel are not supported"},
      {4, 4, 32, "Bitmaps of 32 bits per pixel are not supported"},
      {4, 4, 0, "Bitmaps of 0 bits per pixel are not supported"},
      {0, 4, 24, "Windows Error 87"},
      {100000, 100000, 24, "Windows Error 8"},
      {INT32_MAX, INT32_MAX, 24, "Windows Error 8"},
      {INT32_MAX, 1, 24, "Windows Error 8"},
      {65536, 65536, 8, "Windows Error 8"},
      {4, INT32_MIN, 24, "Windows Error 87"},
  };
  for (const Case& c : cases) {
    try {
      nqDib d(c.width, c.height, c.bits, nullptr, nullptr);
      ADD_FAILURE() << "made " << c.message;
    } catch (const vcl::Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

// Swaps the first and third byte of each 4-byte entry in place and clears the fourth, which turns
// blue-green-red order into red-green-blue. A count of 1 leaves the second entry alone, and zero
// or a negative count changes nothing.
TEST(Dib, ConvertColorTable) {
  const uint8_t original[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  struct Case {
    int count;
    std::vector<uint8_t> after;
  } cases[] = {
      {2, {0x33, 0x22, 0x11, 0, 0x77, 0x66, 0x55, 0}},
      {1, {0x33, 0x22, 0x11, 0, 0x55, 0x66, 0x77, 0x88}},
      {0, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
      {-3, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> table(original, original + 8);
    ConvertColorTable(table.data(), c.count);
    EXPECT_EQ(table, c.after) << c.count;
  }
}

// Only 4 and 8 bits get a palette. At 8 bits the entries are converted: blue 10, green 245, red 5,
// reserved 7 becomes 5, 245, 10, 0. At 4 bits the same bytes go in unchanged as 10, 245, 5, 7.
TEST(Dib, PaletteAndColourTableByBitCount) {
  const PaletteRecord table = Distinct(256);
  struct Case {
    int bits;
    int palette_entries;  // 0: no palette
    bool converted;
    int table_entries;
  } cases[] = {{1, 0, false, 2}, {4, 16, false, 16}, {8, 256, true, 256}, {24, 0, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits");
    nqDib d(4, 2, c.bits, nullptr, &table);
    if (c.palette_entries == 0) {
      EXPECT_EQ(d.Palette, nullptr);
    } else {
      ASSERT_NE(d.Palette, nullptr);
      const auto entries = PaletteOf(d.Palette);
      ASSERT_EQ(static_cast<int>(entries.size()), c.palette_entries);
      for (int i = 0; i < c.palette_entries; ++i) {
        const gdi::RGBQUAD q = table.palPalEntry[i];
        const gdi::PALETTEENTRY want =
            c.converted ? gdi::PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0} : gdi::PALETTEENTRY{q.rgbBlue, q.rgbGreen, q.rgbRed, q.rgbReserved};
        EXPECT_EQ(std::memcmp(&entries[i], &want, 4), 0) << i;
      }
    }
    PaletteRecord got;
    // A value the class would not write itself, to show that reading the table leaves the version
    // alone. The entry count is set to 256 even for bitmaps with fewer colours.
    got.palVersion = 0x1234;
    d.GetColorTable(got);
    EXPECT_EQ(got.palNumEntries, 256);
    EXPECT_EQ(got.palVersion, 0x1234);
    for (int i = 0; i < c.table_entries; ++i) EXPECT_EQ(std::memcmp(&got.palPalEntry[i], &table.palPalEntry[i], 4), 0) << i;
    // The block carries the table the bitmap was made with.
    const int block_entries = c.bits == 24 ? 0 : 1 << c.bits;
    // The table follows the 40-byte header in its original byte order, so the conversion for the
    // palette must not touch it.
    EXPECT_EQ(std::memcmp(d.Info.get() + 40, table.palPalEntry, static_cast<size_t>(block_entries) * 4), 0);
  }
}

TEST(Dib, CanvasSelectsOnlyWhatTheBitmapHas) {
  nqDib plain(4, 4, 24, nullptr, nullptr);
  // Asked before the first call to Handle, while the canvas has not yet been given one.
  EXPECT_FALSE(plain.Canvas->HandleAllocated());
  EXPECT_EQ(plain.Canvas->Handle(), plain.Canvas->DC);
  EXPECT_NE(plain.Canvas->OldBitmap, nullptr);
  // A palette is selected only if the bitmap has one, so at 24 bits there is no earlier palette to
  // remember.
  EXPECT_EQ(plain.Canvas->OldPalette, nullptr);
  const PaletteRecord table = Distinct(256);
  nqDib indexed(4, 4, 8, nullptr, &table);
  EXPECT_NE(indexed.Canvas->OldPalette, nullptr);
}

// Only the given entries are replaced in the table, while the new palette has just those 3. Their
// bytes go into the palette unconverted, unlike in the constructor at 8 bits.
TEST(Dib, SetColorTableReplacesTableAndPalette) {
  nqDib d(4, 4, 8, nullptr, &GreyPalette);
  const PaletteRecord table = Distinct(3);
  d.SetColorTable(table);
  const auto entries = PaletteOf(d.Palette);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(std::memcmp(entries.data(), table.palPalEntry, 12), 0);  // as they stand
  PaletteRecord got;
  d.GetColorTable(got);
  EXPECT_EQ(std::memcmp(got.palPalEntry, table.palPalEntry, 12), 0);
  EXPECT_EQ(std::memcmp(&got.palPalEntry[3], &GreyPalette.palPalEntry[3], 4), 0);  // the rest stays

  // More entries than the record holds: only its 256 are taken.
  PaletteRecord overlong = Distinct(256);
  overlong.palNumEntries = 4000;
  // The count is limited to what the record can hold; copying 4000 entries would read far past its
  // end.
  d.SetColorTable(overlong);
  EXPECT_EQ(PaletteOf(d.Palette).size(), 256u);

  nqDib truecolour(4, 4, 24, nullptr, nullptr);
  // Without a colour table this has no effect, and no palette appears.
  truecolour.SetColorTable(table);
  EXPECT_EQ(truecolour.Palette, nullptr);
}

TEST(Dib, CloneCopiesPixelsAndTable) {
  const PaletteRecord table = Distinct(256);
  for (int bits : {8, 24}) {
    SCOPED_TRACE(testing::Message() << bits << " bits");
    nqDib d(9, 5, bits, nullptr, bits == 8 ? &table : nullptr);
    // Because 7 is odd, the values do not repeat within 256 bytes. The larger buffer has 28 * 5 =
    // 140, so a shifted or partial copy is noticed. Row padding is filled and compared too.
    for (int i = 0; i < d.GetSize(); ++i) d.GetBits()[i] = static_cast<uint8_t>(i * 7 + 3);
    auto copy = d.Clone();
    ASSERT_NE(copy->GetBits(), d.GetBits());
    EXPECT_EQ(copy->GetWidth(), 9);
    EXPECT_EQ(copy->GetHeight(), 5);
    EXPECT_EQ(copy->GetBitCount(), bits);
    EXPECT_EQ(std::memcmp(copy->GetBits(), d.GetBits(), static_cast<size_t>(d.GetSize())), 0);
    // The palette is reached through the concrete class, so the clone must be of that class and
    // not just share its interface.
    auto* dib = dynamic_cast<nqDib*>(copy.get());
    ASSERT_NE(dib, nullptr);
    if (bits == 8) {
      PaletteRecord got;
      copy->GetColorTable(got);
      EXPECT_EQ(std::memcmp(got.palPalEntry, table.palPalEntry, sizeof table.palPalEntry), 0);
      EXPECT_NE(dib->Palette, nullptr);
    } else {
      EXPECT_EQ(dib->Palette, nullptr);
    }
  }
}

TEST(Dib, DrawCopiesARectangle) {
  nqDib src(4, 4, 24, nullptr, nullptr), dest(4, 4, 24, nullptr, nullptr);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) gdi::SetPixel(src.Canvas->Handle(), x, y, gdi::RGB(static_cast<uint8_t>(10 * x), static_cast<uint8_t>(10 * y), 1));
  // Copies 2 x 2 pixels from (2, 0) to (0, 1). The target's (1, 2) therefore comes from (3, 1),
  // which holds (30, 10, 1).
  src.Draw(dest.Canvas->Handle(), 0, 1, 2, 2, 2, 0);
  EXPECT_EQ(gdi::GetPixel(dest.Canvas->Handle(), 1, 2), gdi::RGB(30, 10, 1));
  // Outside the rectangle the target keeps its initial black. Source pixels all have blue 1, so a
  // stray copy would show even from (0, 0).
  EXPECT_EQ(gdi::GetPixel(dest.Canvas->Handle(), 0, 0), gdi::RGB(0, 0, 0));
}

TEST(Dib, GreyPalette) {
  EXPECT_EQ(GreyPalette.palVersion, 0x300);
  EXPECT_EQ(GreyPalette.palNumEntries, 256);
  // Equal channels make each entry a grey of its own index, which also makes the byte order
  // irrelevant.
  for (int i : {0, 1, 128, 255}) {
    const gdi::RGBQUAD e = GreyPalette.palPalEntry[i];
    EXPECT_EQ(e.rgbBlue, i);
    EXPECT_EQ(e.rgbGreen, i);
    EXPECT_EQ(e.rgbRed, i);
    EXPECT_EQ(e.rgbReserved, 0);
  }
}

// The filer runs both callbacks at once. The property is announced as having data, yet writing
// produces no bytes, and reading a stream with unrelated content leaves the pixels as they were.
TEST(Dib, StreamsAnEmptyProperty) {
  struct Filer : vcl::TFiler {
    std::vector<std::string> names;
    std::string written;
    bool has_data = false;
    void DefineBinaryProperty(const std::string& Name, const std::function<void(vcl::TStream&)>& ReadData,
                              const std::function<void(vcl::TStream&)>& WriteData, bool HasData) override {
      names.push_back(Name);
      has_data = HasData;
      vcl::TMemoryStream out;
      WriteData(out);
      written.assign(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size()));
      vcl::TMemoryStream in;
      in.WriteBuffer("junk", 4);
      // Writing leaves the position at the end, so without this the reader would find nothing to
      // read.
      in.SetPosition(0);
      ReadData(in);
    }
  } filer;
  nqDib d(4, 4, 24, nullptr, nullptr);
  d.GetBits()[0] = 9;
  d.DefineProperties(filer);
  EXPECT_EQ(filer.names, std::vector<std::string>{"nqDibData"});
  EXPECT_TRUE(filer.has_data);
  EXPECT_EQ(filer.written, "");
  EXPECT_EQ(d.GetBits()[0], 9);
}

// A width of 7 at 8 bits is padded to 8 bytes, and 3 rows make 24. Unlike a bitmap made from a
// colour table, a loaded one has no palette; its colours are found through the colour table only.
TEST(DibFiles, LoadedWithTheirHeader) {
  testsupport::TempDir dir;
  const std::string file = dir / "eight.bmp";
  const auto spec = testsupport::BmpSpec(7, 3, 8).ClrUsed(2).Colours({0x102030, 0x405060});
  testsupport::WriteHostFile(file, testsupport::BmpFile(spec));
  nqDib d(file);
  EXPECT_EQ(d.GetWidth(), 7);
  EXPECT_EQ(d.GetHeight(), 3);
  EXPECT_EQ(d.GetBitCount(), 8);
  EXPECT_EQ(d.GetStride(), 8);
  EXPECT_EQ(d.GetSize(), 24);
  EXPECT_EQ(d.Palette, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.GetBits()), 24), testsupport::BmpPattern(spec));
  const gdi::BITMAPINFOHEADER h = HeaderOf(d);
  EXPECT_EQ(h.biWidth, 7);
  EXPECT_EQ(h.biHeight, 3);
  EXPECT_EQ(h.biBitCount, 8);
  PaletteRecord table;
  d.GetColorTable(table);
  // The colours are given as red, green, blue: 0x405060 has red 0x40 and blue 0x60.
  EXPECT_EQ(table.palPalEntry[1].rgbRed, 0x40);
  EXPECT_EQ(table.palPalEntry[1].rgbBlue, 0x60);
}

TEST(DibFiles, RefusedWithAnException) {
  testsupport::TempDir dir;
  const std::string sixteen = dir / "sixteen.bmp", junk = dir / "junk.bmp", missing = dir / "missing.bmp",
                    huge = dir / "huge.bmp";
  testsupport::WriteHostFile(sixteen, testsupport::BmpFile(testsupport::BmpSpec(3, 3, 16)));
  testsupport::WriteHostFile(junk, "not a picture");
  // The header promises far more than the single pixel byte that follows. A row would take about
  // 5.66e9 bytes, and 1935798528 rows make about 1.09e19, more than a signed 64-bit integer can
  // hold, so the size has to be checked before it is multiplied out.
  testsupport::WriteHostFile(huge, testsupport::BmpFile(testsupport::BmpSpec(0x705FFFFF, -1935798528, 24).Pixels("x")));
  // Load failures name the file and the system error: 8 for memory, 13 for invalid data, 2 for a
  // file that is not there. An unsupported bit count gets the same message as in the other
  // constructor, without the file name.
  const std::pair<std::string, std::string> cases[] = {
      {huge, "Cannot load bitmap " + huge + " (Windows Error 8)"},
      {sixteen, "Bitmaps of 16 bits per pixel are not supported"},
      {junk, "Cannot load bitmap " + junk + " (Windows Error 13)"},
      {missing, "Cannot load bitmap " + missing + " (Windows Error 2)"},
  };
  for (const auto& [file, message] : cases) {
    try {
      nqDib d(file);
      ADD_FAILURE() << "loaded " << file;
    } catch (const vcl::Exception& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
}
