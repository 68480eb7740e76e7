// The wave format record and the little-endian fields of multimedia files. Records that lie
// in files are kept as their bytes and read and written field by field.
#pragma once

#include <cstdint>
#include <vector>

namespace mmreg {

inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void put_le16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace mmreg

enum : uint16_t {
  WAVE_FORMAT_PCM = 0x0001,
  WAVE_FORMAT_ADPCM = 0x0002,
  WAVE_FORMAT_IEEE_FLOAT = 0x0003,
  WAVE_FORMAT_ALAW = 0x0006,
  WAVE_FORMAT_MULAW = 0x0007,
  WAVE_FORMAT_IMA_ADPCM = 0x0011,
  WAVE_FORMAT_GSM610 = 0x0031,
  WAVE_FORMAT_MPEGLAYER3 = 0x0055,
  WAVE_FORMAT_EXTENSIBLE = 0xFFFE,
};

// A wave format record: wFormatTag, nChannels, nSamplesPerSec, nAvgBytesPerSec, nBlockAlign,
// wBitsPerSample, cbSize (18 bytes, little-endian), then the extra bytes. The record owns
// its bytes; size() may exceed 18 + cbSize but codecs read no extra byte beyond size().
class WAVEFORMATEX {
 public:
  static constexpr uint32_t kHeaderSize = 18;
  // Zeroed bytes, at least the 18 of the fixed part.
  explicit WAVEFORMATEX(uint32_t size = kHeaderSize) : bytes_(size < kHeaderSize ? kHeaderSize : size) {}

  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }
  uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }
  // The extra bytes behind the fixed part: size() - 18 of them.
  uint8_t* extra() { return bytes_.data() + kHeaderSize; }
  const uint8_t* extra() const { return bytes_.data() + kHeaderSize; }
  uint32_t extra_size() const { return size() - kHeaderSize; }

  uint16_t wFormatTag() const { return mmreg::le16(data() + 0); }
  uint16_t nChannels() const { return mmreg::le16(data() + 2); }
  uint32_t nSamplesPerSec() const { return mmreg::le32(data() + 4); }
  uint32_t nAvgBytesPerSec() const { return mmreg::le32(data() + 8); }
  uint16_t nBlockAlign() const { return mmreg::le16(data() + 12); }
  uint16_t wBitsPerSample() const { return mmreg::le16(data() + 14); }
  uint16_t cbSize() const { return mmreg::le16(data() + 16); }

  void wFormatTag(uint16_t v) { mmreg::put_le16(data() + 0, v); }
  void nChannels(uint16_t v) { mmreg::put_le16(data() + 2, v); }
  void nSamplesPerSec(uint32_t v) { mmreg::put_le32(data() + 4, v); }
  void nAvgBytesPerSec(uint32_t v) { mmreg::put_le32(data() + 8, v); }
  void nBlockAlign(uint16_t v) { mmreg::put_le16(data() + 12, v); }
  void wBitsPerSample(uint16_t v) { mmreg::put_le16(data() + 14, v); }
  void cbSize(uint16_t v) { mmreg::put_le16(data() + 16, v); }

  bool operator==(const WAVEFORMATEX& other) const { return bytes_ == other.bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};
