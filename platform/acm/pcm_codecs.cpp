// Sample-by-sample decoders: PCM (plain or inside WAVE_FORMAT_EXTENSIBLE), IEEE float and the
// two G.711 companding laws. One block is one frame.
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/acm/codecs.h"

namespace acm {
namespace {

// The PCM subformat of WAVE_FORMAT_EXTENSIBLE, as its 16 bytes lie in the file.
constexpr uint8_t kSubtypePcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                     0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// The 22 bytes are 2 of valid bits, 4 of channel mask and 16 of subformat, so the subformat starts
// at offset 6.
constexpr uint32_t kExtensibleSize = 22;  // valid bits, channel mask, subformat

// Accepts a source whose block is exactly one sample per channel and leaves *g untouched
// otherwise. The exact block size matters because the float and companding decoders find their
// samples from the channel count alone: 2 channels of 32 bits must have a block of 8 bytes.
bool SampleGeometry(const WAVEFORMATEX& src, uint16_t src_bits, uint16_t out_bits, Geometry* g) {
  if (src.nChannels() == 0 || src.wBitsPerSample() != src_bits) return false;
  if (src.nBlockAlign() != uint32_t{src.nChannels()} * (src_bits / 8u)) return false;
  *g = Geometry{src.nChannels(), src.nSamplesPerSec(), out_bits, src.nBlockAlign(), 1};
  return true;
}

bool DescribePcm(const WAVEFORMATEX& src, Geometry* g) {
  if (src.wFormatTag() == WAVE_FORMAT_EXTENSIBLE) {
    // Both sizes must reach 22 before the comparison below reads bytes 6 to 21 of the extra data.
    if (src.cbSize() < kExtensibleSize || src.extra_size() < kExtensibleSize) return false;
    if (std::memcmp(src.extra() + 6, kSubtypePcm, sizeof kSubtypePcm) != 0) return false;
  } else if (src.wFormatTag() != WAVE_FORMAT_PCM) {
    return false;
  }
  const uint16_t bits = src.wBitsPerSample();
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  // PCM keeps its own bit count, so decoding it is a plain copy of whole blocks.
  return SampleGeometry(src, bits, bits, g);
}

class CopyDecoder : public Decoder {
 public:
  explicit CopyDecoder(uint32_t block) : block_(block) {}
  bool Decode(const uint8_t* src, uint32_t blocks, uint8_t* dst) override {
    std::memcpy(dst, src, size_t{blocks} * block_);
    return true;
  }

 private:
  uint32_t block_;
};

std::unique_ptr<Decoder> OpenPcm(const WAVEFORMATEX&, const Geometry& g) {
  return std::make_unique<CopyDecoder>(g.src_block);
}

bool DescribeFloat(const WAVEFORMATEX& src, Geometry* g) {
  return src.wFormatTag() == WAVE_FORMAT_IEEE_FLOAT && SampleGeometry(src, 32, 16, g);
}

// Full scale is +-1.0; beyond it clips, NaN is silence.
class FloatDecoder : public Decoder {
 public:
  explicit FloatDecoder(uint32_t channels) : channels_(channels) {}
  bool Decode(const uint8_t* src, uint32_t blocks, uint8_t* dst) override {
    const size_t n = size_t{blocks} * channels_;
    for (size_t i = 0; i < n; ++i) {
      const float x = std::bit_cast<float>(mmreg::le32(src + 4 * i));
      // NaN is tested first because fmin would turn it into 2.0, which is full scale. Limiting to
      // +-2 keeps infinities within what llrint can return and still lets clamp16 clip: 1.0 gives
      // 32768 and becomes 32767, while -1.0 gives -32768 exactly.
      const int64_t v = std::isnan(x) ? 0 : std::llrint(std::fmax(-2.0f, std::fmin(2.0f, x)) * 32768.0f);
      put_sample(dst, clamp16(v));
    }
    return true;
  }

 private:
  uint32_t channels_;
};

std::unique_ptr<Decoder> OpenFloat(const WAVEFORMATEX&, const Geometry& g) {
  return std::make_unique<FloatDecoder>(g.channels);
}

// G.711: sign, 3-bit segment, 4-bit step. A-law inverts the even bits; mu-law inverts all
// and carries a bias of 0x84 (both in 16-bit scale).
int16_t AlawToLinear(uint8_t code) {
  const uint8_t a = code ^ 0x55;
  const int segment = (a >> 4) & 7;
  int magnitude = (a & 0x0F) << 4;
  // Segments above 0 add an implied 0x100 and half a step of 8, then double with each segment.
  // Code 0xD5 gives a = 0x80, segment 0 and +8; code 0xAA gives a = 0xFF and (0xF0 + 0x108) << 6 =
  // 32256.
  magnitude = segment == 0 ? magnitude + 8 : (magnitude + 0x108) << (segment - 1);
  return static_cast<int16_t>((a & 0x80) ? magnitude : -magnitude);
}

int16_t MulawToLinear(uint8_t code) {
  const uint8_t u = static_cast<uint8_t>(~code);
  const int magnitude = (((u & 0x0F) << 3) + 0x84) << ((u >> 4) & 7);
  // After the inversion a set top bit means negative, the reverse of A-law. Code 0xFF gives 0x84 -
  // 0x84 = 0; code 0x00 gives (0x78 + 0x84) << 7 = 32256 and so 132 - 32256 = -32124.
  return static_cast<int16_t>((u & 0x80) ? 0x84 - magnitude : magnitude - 0x84);
}

class CompandDecoder : public Decoder {
 public:
  CompandDecoder(int16_t (*expand)(uint8_t), uint32_t channels) : channels_(channels) {
    // A code is one byte, so every possible sample is expanded once here and decoding is a table
    // lookup.
    for (int c = 0; c < 256; ++c) table_[c] = expand(static_cast<uint8_t>(c));
  }
  bool Decode(const uint8_t* src, uint32_t blocks, uint8_t* dst) override {
    const size_t n = size_t{blocks} * channels_;
    for (size_t i = 0; i < n; ++i) put_sample(dst, table_[src[i]]);
    return true;
  }

 private:
  uint32_t channels_;
  int16_t table_[256];
};

bool DescribeAlaw(const WAVEFORMATEX& src, Geometry* g) {
  return src.wFormatTag() == WAVE_FORMAT_ALAW && SampleGeometry(src, 8, 16, g);
}
bool DescribeMulaw(const WAVEFORMATEX& src, Geometry* g) {
  return src.wFormatTag() == WAVE_FORMAT_MULAW && SampleGeometry(src, 8, 16, g);
}
std::unique_ptr<Decoder> OpenAlaw(const WAVEFORMATEX&, const Geometry& g) {
  return std::make_unique<CompandDecoder>(AlawToLinear, g.channels);
}
std::unique_ptr<Decoder> OpenMulaw(const WAVEFORMATEX&, const Geometry& g) {
  return std::make_unique<CompandDecoder>(MulawToLinear, g.channels);
}

}  // namespace

const Codec kPcmCodec{DescribePcm, OpenPcm};
const Codec kFloatCodec{DescribeFloat, OpenFloat};
const Codec kAlawCodec{DescribeAlaw, OpenAlaw};
const Codec kMulawCodec{DescribeMulaw, OpenMulaw};

}  // namespace acm
