// A writer of .bmp files for tests and seeds: the 14-byte file header, a 40-byte (or longer)
// info header, the colour table and the pixel rows, little-endian, field by field.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct BmpSpec {
  BmpSpec(int32_t w, int32_t h, uint16_t bit_count) : width(w), height(h), bits(bit_count) {}
  BmpSpec& Compression(uint32_t v) { compression = v; return *this; }
  BmpSpec& Planes(uint16_t v) { planes = v; return *this; }
  BmpSpec& HeaderSize(uint32_t v) { header_size = v; return *this; }
  BmpSpec& ClrUsed(uint32_t v) { clr_used = v; return *this; }
  BmpSpec& Colours(std::vector<uint32_t> v) { colours = std::move(v); return *this; }
  BmpSpec& Pixels(std::string v) { pixels = std::move(v); return *this; }
  BmpSpec& OffBits(int64_t v) { off_bits = v; return *this; }

  int32_t width = 1;
  int32_t height = 1;  // negative: rows top-down in the file
  uint16_t bits = 24;
  uint32_t compression = 0;
  uint16_t planes = 1;
  uint32_t header_size = 40;
  uint32_t clr_used = 0;
  std::vector<uint32_t> colours;  // table entries, 0x00RRGGBB
  std::string pixels;             // rows as they lie in the file; empty: a pattern
  int64_t off_bits = -1;          // -1: right after the table
};

inline int64_t BmpStride(int64_t width, int64_t bits) { return ((width * bits + 31) >> 5) << 2; }

// The pattern rows that a spec without pixels gets.
inline std::string BmpPattern(const BmpSpec& s) {
  const int64_t rows = s.height < 0 ? -int64_t{s.height} : s.height;
  std::string p(static_cast<size_t>(BmpStride(s.width, s.bits) * rows), '\0');
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<char>((i * 37 + 11) & 0xFF);
  return p;
}

inline std::string BmpFile(const BmpSpec& s) {
  std::string out;
  auto u16 = [&](uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  const std::string pixels = s.pixels.empty() ? BmpPattern(s) : s.pixels;
  const uint32_t table_bytes = static_cast<uint32_t>(s.colours.size() * 4);
  const uint32_t off = s.off_bits >= 0 ? static_cast<uint32_t>(s.off_bits) : 14 + s.header_size + table_bytes;
  out += "BM";
  u32(static_cast<uint32_t>(off + pixels.size()));
  u32(0);
  u32(off);
  u32(s.header_size);
  u32(static_cast<uint32_t>(s.width));
  u32(static_cast<uint32_t>(s.height));
  u16(s.planes);
  u16(s.bits);
  u32(s.compression);
  u32(static_cast<uint32_t>(pixels.size()));
  u32(2835);
  u32(2835);
  u32(s.clr_used);
  u32(0);
  out.append(s.header_size > 40 ? s.header_size - 40 : 0, '\0');
  for (uint32_t c : s.colours) u32(c);
  if (out.size() < off) out.append(off - out.size(), '\0');
  out += pixels;
  return out;
}

}  // namespace testsupport
