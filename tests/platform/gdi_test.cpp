/*
 * Checks drawing, section memory and .bmp loading in the gdi layer by reading back pixels and raw
 * bytes. The drawing tests select a fresh section into a memory context, draw through the context,
 * then look with GetPixel or straight into the section's memory. The file tests turn one spec into
 * file bytes for the loader and into the expected bottom-up memory, so both sides come from the
 * same pattern. A refusal is judged by a null handle together with the last error, which has to be
 * fetched before other calls can replace it. The final test checks nothing and only writes files
 * when asked to.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "tests/platform/gdi_bmp.h"
#include "tests/support/TempDir.h"
#include "tests/support/WidgetEvents.h"

using namespace gdi;
using testsupport::BmpSpec;

namespace {

// A memory context with a fresh section of the given size and bit count selected.
struct Section {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = nullptr;
  HBITMAP old = nullptr;
  uint8_t* bits = nullptr;
  // The height goes into the header as given, and a positive one means bottom-up memory: bits then
  // points at the bottom row. A table is copied directly behind the 40-byte header and may have at
  // most 256 entries, the room that the buffer leaves for it.
  Section(int w, int h, int bit_count, std::vector<RGBQUAD> table = {}) {
    // Zero-filled, so that table entries the caller leaves out are black.
    std::vector<uint8_t> info(40 + 256 * 4, 0);
    BITMAPINFOHEADER header{40, w, h, 1, static_cast<WORD>(bit_count), BI_RGB, 0, 0, 0, 0, 0};
    std::memcpy(info.data(), &header, sizeof header);
    if (!table.empty()) std::memcpy(info.data() + 40, table.data(), table.size() * sizeof(RGBQUAD));
    void* p = nullptr;
    bitmap = CreateDIBSection(dc, info.data(), DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint8_t*>(p);
    // After a refusal nothing more is called here, so the caller can still read the error that
    // CreateDIBSection set.
    if (bitmap) old = SelectObject(dc, bitmap);
  }
  // The old bitmap goes back into the context first, because GDI wants no bitmap deleted while it
  // is selected. If the section was refused nothing was selected, and only the context has to go.
  ~Section() {
    if (bitmap) {
      SelectObject(dc, old);
      DeleteObject(bitmap);
    }
    DeleteDC(dc);
  }
};

const COLORREF kWhite = RGB(255, 255, 255);

// Lists, row by row, the pixels that are not white. The surface must have been filled with white
// beforehand, and drawing in white goes unnoticed.
std::vector<POINT> Drawn(HDC dc, int w, int h) {
  std::vector<POINT> points;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (GetPixel(dc, x, y) != kWhite) points.push_back(POINT{x, y});
  return points;
}

}  // namespace

// A line covers its start but not its end: from (0,2) to (4,2) it sets columns 0 to 3, and in the
// other direction columns 4 to 1. In the steep case x grows by a quarter per row, so row 1 (1.25)
// stays in column 1 while row 2 (1.5) already rounds to column 2. The far cases keep the same
// pixels as an unclipped line would have on the surface.
TEST(GdiLines, EndPointLeftOutAndClipped) {
  struct Case {
    const char* name;
    POINT from, to;
    std::vector<std::pair<int, int>> pixels;
  } cases[] = {
      {"right", {0, 2}, {4, 2}, {{0, 2}, {1, 2}, {2, 2}, {3, 2}}},
      {"left", {4, 1}, {0, 1}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
      {"down", {3, 0}, {3, 3}, {{3, 0}, {3, 1}, {3, 2}}},
      {"steep step splits between two columns", {1, 0}, {2, 4}, {{1, 0}, {1, 1}, {2, 2}, {2, 3}}},
      {"from far outside to inside", {-2000000000, 4}, {2, 4}, {{0, 4}, {1, 4}}},
      {"past the far edge", {3, 5}, {2000000000, 5}, {{3, 5}, {4, 5}, {5, 5}}},
      {"entirely outside", {-10, -10}, {-1, -1}, {}},
      {"a point draws nothing", {2, 2}, {2, 2}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Section s(6, 6, 24);
    FillRect(s.dc, RECT{0, 0, 6, 6}, kWhite);
    SetDCPenColor(s.dc, RGB(255, 0, 0));
    MoveToEx(s.dc, c.from.x, c.from.y, nullptr);
    LineTo(s.dc, c.to.x, c.to.y);
    std::vector<std::pair<int, int>> got;
    for (POINT p : Drawn(s.dc, 6, 6)) got.emplace_back(p.x, p.y);
    // Drawn goes row by row while pairs sort by column first, so both lists are sorted to compare
    // them regardless of order.
    std::sort(got.begin(), got.end());
    auto want = c.pixels;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    // Drawn only tells that a pixel is not white; this adds that it has the pen's colour. When
    // nothing was drawn, the corner pixel must still be white.
    EXPECT_EQ(GetPixel(s.dc, got.empty() ? 0 : got[0].first, got.empty() ? 0 : got[0].second),
              got.empty() ? kWhite : RGB(255, 0, 0));
  }
}

TEST(GdiLines, ExclusiveOrTwiceRestores) {
  Section s(4, 4, 24);
  FillRect(s.dc, RECT{0, 0, 4, 4}, RGB(255, 0, 0));
  SetROP2(s.dc, R2_XORPEN);
  SetDCPenColor(s.dc, RGB(128, 128, 128));
  MoveToEx(s.dc, 1, 0, nullptr);
  LineTo(s.dc, 1, 4);
  // Each channel is combined on its own: 255 xor 128 is 127, and 0 xor 128 is 128. The second pass
  // turns 127 back into 255 and 128 back into 0.
  EXPECT_EQ(GetPixel(s.dc, 1, 3), RGB(127, 128, 128));
  EXPECT_EQ(GetPixel(s.dc, 0, 3), RGB(255, 0, 0));
  // LineTo leaves the current position at its end point (1,4). Without this move the second line
  // would start and end there and draw nothing.
  MoveToEx(s.dc, 1, 0, nullptr);
  LineTo(s.dc, 1, 4);
  EXPECT_EQ(GetPixel(s.dc, 1, 3), RGB(255, 0, 0));
}

// Where a pixel lies in bottom-up memory at each bit count, and how colours map to a table.
TEST(GdiPixels, MemoryLayoutByBitCount) {
  // RGBQUAD stores blue first, so entry 2 is red and entry 3 is green.
  const std::vector<RGBQUAD> table = {{0, 0, 0, 0}, {255, 255, 255, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}};
  // Rows are padded to 4 bytes: 10 pixels take 4 bytes at 1 bit, 8 at 4 bits, 12 at 8 bits and 32
  // at 24 bits. Pixel (9,2) at 1 bit is in the bottom row, byte 9 / 8 = 1, mask 0x80 >> 1 = 0x40.
  // Pixel (1,0) at 24 bits starts at 2 * 32 + 3 = 67 with blue, and its red is at 69.
  struct Case {
    int bits, x, y;
    COLORREF colour;
    size_t byte;  // offset from the start of memory (the bottom row)
    uint8_t value;
  } cases[] = {
      {1, 2, 0, kWhite, 4 * 2, 0x20},        // top row of 3 is the last in memory; MSB first
      {1, 9, 2, kWhite, 1, 0x40},
      {4, 1, 0, RGB(255, 0, 0), 8 * 2, 0x02},  // rows of 8 bytes; low nibble is the odd pixel
      {4, 0, 1, RGB(0, 255, 0), 8, 0x30},
      {8, 3, 2, RGB(250, 5, 5), 3, 0x02},      // nearest entry: red
      {24, 1, 0, RGB(0x11, 0x22, 0x33), 32 * 2 + 3, 0x33},  // rows of 32 bytes; blue first
      {24, 1, 0, RGB(0x11, 0x22, 0x33), 32 * 2 + 5, 0x11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits at " << c.x << "," << c.y);
    Section s(10, 3, c.bits, c.bits <= 8 ? table : std::vector<RGBQUAD>{});
    ASSERT_NE(s.bitmap, nullptr);
    SetPixel(s.dc, c.x, c.y, c.colour);
    // The whole byte is compared, so the neighbouring pixels that share it must still be 0.
    EXPECT_EQ(s.bits[c.byte], c.value);
  }
}

TEST(GdiBitBlt, CopiesTheOverlapOnly) {
  Section src(4, 4, 24), dest(4, 4, 24);
  FillRect(dest.dc, RECT{0, 0, 4, 4}, kWhite);
  // Every source pixel carries its own position in red and green, so a copy from the wrong place
  // shows up as a wrong colour.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) SetPixel(src.dc, x, y, RGB(static_cast<BYTE>(x), static_cast<BYTE>(y), 9));
  // Source (-1, 1) and destination (2, -1): only source column 0 of rows 2..3 lies on both
  // surfaces; it reaches destination column 3 of rows 0..1.
  BitBlt(dest.dc, 2, -1, 3, 4, src.dc, -1, 1, SRCCOPY);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      const bool copied = x == 3 && y <= 1;
      // Destination row -1 pairs with source row 1, hence the source row is always y + 2.
      EXPECT_EQ(GetPixel(dest.dc, x, y), copied ? RGB(0, static_cast<BYTE>(y + 2), 9) : kWhite);
    }
  }
}

TEST(GdiBitBlt, IndexedSourceGivesItsTableColours) {
  Section src(2, 1, 8, {{0x10, 0x20, 0x30, 0}, {0x40, 0x50, 0x60, 0}}), dest(2, 1, 24);
  // Writes the index straight into memory: pixel 1 uses entry 1, while pixel 0 keeps index 0.
  src.bits[1] = 1;
  BitBlt(dest.dc, 0, 0, 2, 1, src.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(dest.dc, 0, 0), RGB(0x30, 0x20, 0x10));
  EXPECT_EQ(GetPixel(dest.dc, 1, 0), RGB(0x60, 0x50, 0x40));
}

TEST(GdiText, OpaqueCellOnTheBackground) {
  testsupport::EnsureQApplication();
  Section s(60, 30, 24);
  FillRect(s.dc, RECT{0, 0, 60, 30}, kWhite);
  SetTextColor(s.dc, RGB(0, 0, 0));
  SetBkColor(s.dc, RGB(0, 255, 0));
  SetBkMode(s.dc, OPAQUE);
  TextOut(s.dc, 2, 3, " 7 ");
  // The extent is measured, not written down, because it depends on the font in use.
  const SIZE extent = GetTextExtent(s.dc, " 7 ");
  ASSERT_GT(extent.cx, 0);
  int black = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 60; ++x) {
      const bool inside = x >= 2 && x < 2 + extent.cx && y >= 3 && y < 3 + extent.cy;
      const COLORREF c = GetPixel(s.dc, x, y);
      if (!inside) {
        ASSERT_EQ(c, kWhite) << x << "," << y;
      } else {
        // Only the two pure colours may occur inside the cell, so smoothed glyph edges with
        // blended colours would fail here.
        ASSERT_TRUE(c == RGB(0, 255, 0) || c == RGB(0, 0, 0)) << x << "," << y;
        black += c == 0;
      }
    }
  }
  // A low bound that holds for different fonts, yet fails if only the background was painted.
  EXPECT_GT(black, 3);
  EXPECT_EQ(GetPixel(s.dc, 2, 3), RGB(0, 255, 0));  // the leading blank
}

// The large sizes probe the arithmetic. 40000 pixels at 24 bits are 120000 bytes a row, 4800000000
// in all. 0x7FFFFFFF pixels at 32 bits make a row of 8589934588 bytes, too long for 32 bits. At 24
// bits the row has 6442450944 bytes, and that times 0x7FFFFFFF exceeds a signed 64-bit number. The
// last case is 268435457 * 4 = 1073741828 bytes, just 4 above 1 GiB.
TEST(GdiSections, RefusedWithTheReason) {
  struct Case {
    const char* name;
    int w, h, bits;
    DWORD error;
  } cases[] = {
      {"no width", 0, 5, 24, ERROR_INVALID_PARAMETER},
      {"negative height", 5, -5, 24, ERROR_INVALID_PARAMETER},
      {"bit count 2", 5, 5, 2, ERROR_INVALID_PARAMETER},
      {"more memory than a section may hold", 40000, 40000, 24, ERROR_NOT_ENOUGH_MEMORY},
      {"a row that overflows 32 bits", 0x7FFFFFFF, 2, 32, ERROR_NOT_ENOUGH_MEMORY},
      {"rows times height past 64 bits", 0x7FFFFFFF, 0x7FFFFFFF, 24, ERROR_NOT_ENOUGH_MEMORY},
      {"one row more than a section may hold", (1 << 28) + 1, 1, 32, ERROR_NOT_ENOUGH_MEMORY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Section s(c.w, c.h, c.bits);
    EXPECT_EQ(s.bitmap, nullptr);
    EXPECT_EQ(s.bits, nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

// ---------------------------------------------------------------------------------------
// .bmp files

namespace {

// Writes the bytes to a temporary file, loads it and owns the resulting bitmap. The folder is
// local to the constructor, so tests work on the loaded bitmap alone.
struct Loaded {
  HBITMAP bitmap = nullptr;
  DWORD error = 0;
  DIBSECTION ds{};
  explicit Loaded(const std::string& bytes) {
    testsupport::TempDir dir;
    const std::string file = dir / "picture.bmp";
    testsupport::WriteHostFile(file, bytes);
    bitmap = LoadImage(file, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION | LR_LOADFROMFILE);
    // Taken at once, before GetObject or the folder's cleanup can change it. It means something
    // only when bitmap is null.
    error = GetLastError();
    if (bitmap) GetObject(bitmap, sizeof ds, &ds);
  }
  ~Loaded() {
    if (bitmap) DeleteObject(bitmap);
  }
  // Returns all rows with their padding bytes, in memory order. Call it only after a successful
  // load: otherwise ds is still zeroed and has no bits.
  std::string Memory() const {
    return std::string(static_cast<const char*>(ds.dsBm.bmBits),
                       static_cast<size_t>(ds.dsBm.bmWidthBytes) * static_cast<size_t>(ds.dsBm.bmHeight));
  }
};

// File rows (top-down in the file when its height is negative) in bottom-up memory order.
std::string BottomUp(const testsupport::BmpSpec& s) {
  const std::string rows = testsupport::BmpPattern(s);
  if (s.height > 0) return rows;
  const size_t stride = static_cast<size_t>(testsupport::BmpStride(s.width, s.bits));
  std::string out;
  // The index is tested before it is decremented, so the unsigned counter ends cleanly after row
  // 0. With 3 by -4 pixels at 24 bits the stride is 12, and the rows at 36, 24, 12 and 0 are
  // appended in that order.
  for (size_t r = rows.size() / stride; r-- > 0;) out += rows.substr(r * stride, stride);
  return out;
}

}  // namespace

TEST(GdiBmpFiles, LoadedBottomUpWithTheirTable) {
  struct Case {
    const char* name;
    testsupport::BmpSpec spec;
  } cases[] = {
      {"1 bit", BmpSpec(3, 2, 1).Colours({0x000000, 0xFFFFFF})},
      {"4 bits", BmpSpec(5, 3, 4).Colours(std::vector<uint32_t>(16, 0x123456))},
      {"8 bits, three colours used", BmpSpec(7, 2, 8).ClrUsed(3).Colours({0x112233, 0x445566, 0x778899})},
      {"24 bits", BmpSpec(3, 2, 24)},
      {"24 bits top-down", BmpSpec(3, -4, 24)},
      {"32 bits with a 124-byte header", BmpSpec(2, 2, 32).HeaderSize(124)},
      {"16 bits", BmpSpec(3, 3, 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded l(testsupport::BmpFile(c.spec));
    ASSERT_NE(l.bitmap, nullptr) << l.error;
    EXPECT_EQ(l.ds.dsBm.bmWidth, c.spec.width);
    // A top-down file must arrive as an ordinary bottom-up bitmap, with a positive height and its
    // rows reversed.
    EXPECT_EQ(l.ds.dsBm.bmHeight, std::abs(c.spec.height));
    EXPECT_EQ(l.ds.dsBm.bmBitsPixel, c.spec.bits);
    EXPECT_EQ(l.ds.dsBmih.biHeight, std::abs(c.spec.height));
    EXPECT_EQ(l.Memory(), BottomUp(c.spec));
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP old = SelectObject(dc, l.bitmap);
    RGBQUAD table[256];
    const UINT n = GetDIBColorTable(dc, 0, 256, table);
    // The table has its full size whatever the file supplied: the 8-bit file with three colours
    // still gives 256 entries. Above 8 bits there is no table.
    EXPECT_EQ(n, c.spec.bits <= 8 ? 1u << c.spec.bits : 0u);
    for (size_t i = 0; i < c.spec.colours.size(); ++i) {
      const uint32_t want = c.spec.colours[i];
      EXPECT_EQ(RGB(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue),
                RGB(static_cast<BYTE>(want >> 16), static_cast<BYTE>(want >> 8), static_cast<BYTE>(want)));
    }
    // The context must let go of the bitmap before l deletes it at the end of the iteration.
    SelectObject(dc, old);
    DeleteDC(dc);
  }
}

TEST(GdiBmpFiles, RefusedWithTheReason) {
  auto file = [](const testsupport::BmpSpec& s) { return testsupport::BmpFile(s); };
  const std::string good = file(BmpSpec(4, 4, 24));
  // Most cases spoil one thing in a small file. The 8-bit table case leaves the used count at 0,
  // which stands for all 256 entries, but the file ends after two. The oversized specs carry a
  // single pixel byte, which keeps the writer from building gigabytes of pattern. They must report
  // lack of memory and not bad data, so the size has to be judged before the missing pixels are
  // noticed.
  struct Case {
    const char* name;
    std::string bytes;
    DWORD error;
  } cases[] = {
      {"not a bitmap", "PK" + good.substr(2), ERROR_INVALID_DATA},
      {"header cut short", good.substr(0, 30), ERROR_INVALID_DATA},
      {"pixels cut short", good.substr(0, good.size() - 1), ERROR_INVALID_DATA},
      {"a 12-byte core header", file(BmpSpec(4, 4, 24).HeaderSize(12)), ERROR_INVALID_DATA},
      {"run-length compressed", file(BmpSpec(4, 4, 8).Compression(1).Colours(std::vector<uint32_t>(256))), ERROR_INVALID_DATA},
      {"bit fields", file(BmpSpec(4, 4, 32).Compression(3)), ERROR_INVALID_DATA},
      {"bit count 2", file(BmpSpec(4, 4, 2)), ERROR_INVALID_DATA},
      {"two planes", file(BmpSpec(4, 4, 24).Planes(2)), ERROR_INVALID_DATA},
      {"no width", file(BmpSpec(0, 4, 24)), ERROR_INVALID_DATA},
      {"no height", file(BmpSpec(4, 0, 24)), ERROR_INVALID_DATA},
      {"more colours than the bit count holds", file(BmpSpec(4, 4, 1).ClrUsed(3).Colours({0, 0, 0})), ERROR_INVALID_DATA},
      {"table beyond the file", file(BmpSpec(4, 4, 8).Colours({1, 2})).substr(0, 14 + 40 + 8), ERROR_INVALID_DATA},
      {"pixels beyond the file", file(BmpSpec(4, 4, 24).OffBits(1 << 20)).substr(0, 200), ERROR_INVALID_DATA},
      {"too large to hold", file(BmpSpec(60000, 60000, 24).Pixels("x")), ERROR_NOT_ENOUGH_MEMORY},
      // What the fuzzer found: stride 5656018944 times 1935798528 rows, top-down.
      {"rows times height past 64 bits", file(BmpSpec(0x705FFFFF, -1935798528, 24).Pixels("x")),
       ERROR_NOT_ENOUGH_MEMORY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded l(c.bytes);
    EXPECT_EQ(l.bitmap, nullptr);
    EXPECT_EQ(l.error, c.error);
  }
  EXPECT_EQ(LoadImage("/nonexistent/none.bmp", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION | LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// The seed corpus of the .bmp fuzz harness, from the writer above:
//   BRIMVALE_BMP_SEEDS=fuzz/corpus/bmp build/default/bin/platform_tests --gtest_filter=GdiBmpSeeds.*
TEST(GdiBmpSeeds, Write) {
  const char* out = std::getenv("BRIMVALE_BMP_SEEDS");
  // Skipping also leaves the test, so an ordinary run writes no files.
  if (!out) GTEST_SKIP() << "set BRIMVALE_BMP_SEEDS to the corpus folder to write the seeds";
  const std::string dir = out;
  std::filesystem::create_directories(dir);
  auto put = [&](const std::string& name, const testsupport::BmpSpec& s) {
    testsupport::WriteHostFile(dir + "/" + name, testsupport::BmpFile(s));
  };
  put("1bit-3x2.bmp", BmpSpec(3, 2, 1).Colours({0x000000, 0xFFFFFF}));
  put("4bit-5x3.bmp", BmpSpec(5, 3, 4).Colours(std::vector<uint32_t>(16, 0x808080)));
  put("8bit-7x2-3colours.bmp", BmpSpec(7, 2, 8).ClrUsed(3).Colours({0x112233, 0x445566, 0x778899}));
  put("24bit-3x2.bmp", BmpSpec(3, 2, 24));
  put("24bit-3x4-topdown.bmp", BmpSpec(3, -4, 24));
  put("32bit-2x2-v5header.bmp", BmpSpec(2, 2, 32).HeaderSize(124));
  put("16bit-3x3.bmp", BmpSpec(3, 3, 16));
  // The loader refuses this one as run-length compressed; the seeds before it have shapes that it
  // accepts.
  put("8bit-rle.bmp", BmpSpec(4, 4, 8).Compression(1).Colours(std::vector<uint32_t>(256)));
}
