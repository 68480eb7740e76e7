// The two ADPCM decoders, from their published algorithms. Every block starts afresh from
// its own header, so blocks decode independently of each other.
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "platform/acm/codecs.h"

namespace acm {
namespace {

// ---- IMA ADPCM: per channel a 4-byte header (first sample, step index, reserved), then
// 4-byte words of eight 4-bit codes each, the channels' words interleaved, low nibble first.

constexpr int16_t kImaStep[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int kImaIndexStep[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

bool DescribeIma(const WAVEFORMATEX& src, Geometry* g) {
  const uint32_t ch = src.nChannels(), align = src.nBlockAlign();
  if (src.wFormatTag() != WAVE_FORMAT_IMA_ADPCM || src.wBitsPerSample() != 4) return false;
  if (ch < 1 || ch > 2 || align <= 4 * ch || align % (4 * ch) != 0) return false;
  if (src.cbSize() < 2 || src.extra_size() < 2) return false;
  const uint32_t frames = (align - 4 * ch) * 2 / ch + 1;
  if (mmreg::le16(src.extra()) != frames) return false;
  *g = Geometry{static_cast<uint16_t>(ch), src.nSamplesPerSec(), 16, align, frames};
  return true;
}

// For every step index and code, worked out once: the difference (the upper 24 bits) and the
// next step index (the lowest 8), so that one look-up serves a sample.
struct ImaTables {
  int32_t entry[89][16];
  ImaTables() {
    for (int index = 0; index < 89; ++index)
      for (int code = 0; code < 16; ++code) {
        const int step = kImaStep[index];
        int d = step >> 3;
        if (code & 4) d += step;
        if (code & 2) d += step >> 1;
        if (code & 1) d += step >> 2;
        const int next = std::clamp(index + kImaIndexStep[code & 7], 0, 88);
        entry[index][code] = static_cast<int32_t>(static_cast<uint32_t>((code & 8) ? -d : d) << 8) | next;
      }
  }
};

// A 16-bit sample in little-endian order, in one store where the host's order is that.
inline void PutSample16(uint8_t* p, int32_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    const auto s = static_cast<int16_t>(v);
    std::memcpy(p, &s, 2);
  } else {
    mmreg::put_le16(p, static_cast<uint16_t>(v));
  }
}

// Decodes channel c of K consecutive blocks side by side: each sample depends on the one
// before it, so one block alone keeps the processor waiting, and independent blocks fill the
// wait.
template <int K>
void DecodeImaBlocks(const uint8_t* src, uint8_t* dst, uint32_t c, uint32_t channels, uint32_t block,
                     uint32_t frames) {
  static const ImaTables tables;
  const size_t stride = 2 * size_t{channels}, out_step = size_t{frames} * stride;
  int32_t predictor[K];
  int index[K];
#pragma GCC unroll 8
  for (int k = 0; k < K; ++k) {
    const uint8_t* head = src + k * size_t{block} + 4 * c;
    predictor[k] = get_sample(head);
    // An index past the table's end starts from the smallest step, as the common decoders
    // do: holding it at the largest would open the block with a burst at full scale.
    index[k] = head[2] > 88 ? 0 : head[2];
    PutSample16(dst + k * out_step + 2 * c, predictor[k]);
  }
  // (frames - 1) codes, eight to each 4-byte word of this channel, low nibble first.
  const uint8_t* word = src + 4 * channels + 4 * c;
  uint8_t* out = dst + 2 * c + stride;
  for (uint32_t f = 1; f < frames; word += 4 * channels) {
    const uint32_t n = std::min<uint32_t>(8, frames - f);
    uint32_t codes[K];
#pragma GCC unroll 8
    for (int k = 0; k < K; ++k) codes[k] = mmreg::le32(word + k * size_t{block});
    for (uint32_t i = 0; i < n; ++i, out += stride) {
#pragma GCC unroll 8
      for (int k = 0; k < K; ++k) {
        const int code = static_cast<int>(codes[k] & 0x0F);
        codes[k] >>= 4;
        const int32_t e = tables.entry[index[k]][code];
        index[k] = e & 0xFF;
        predictor[k] = std::clamp(predictor[k] + (e >> 8), -32768, 32767);
        PutSample16(out + k * out_step, predictor[k]);
      }
    }
    f += n;
  }
}

class ImaDecoder : public Decoder {
 public:
  ImaDecoder(uint32_t channels, uint32_t block, uint32_t frames)
      : channels_(channels), block_(block), frames_(frames) {}

  bool Decode(const uint8_t* src, uint32_t blocks, uint8_t* dst) override {
    const size_t out_block = size_t{frames_} * 2 * channels_;
    for (uint32_t b = 0; b < blocks;) {
      const uint32_t k = std::min<uint32_t>(blocks - b, 3);
      for (uint32_t c = 0; c < channels_; ++c) {
        const uint8_t* in = src + b * size_t{block_};
        uint8_t* out = dst + b * out_block;
        if (k == 3) DecodeImaBlocks<3>(in, out, c, channels_, block_, frames_);
        if (k == 2) DecodeImaBlocks<2>(in, out, c, channels_, block_, frames_);
        if (k == 1) DecodeImaBlocks<1>(in, out, c, channels_, block_, frames_);
      }
      b += k;
    }
    return true;
  }

 private:
  uint32_t channels_, block_, frames_;
};

std::unique_ptr<Decoder> OpenIma(const WAVEFORMATEX&, const Geometry& g) {
  return std::make_unique<ImaDecoder>(g.channels, g.src_block, g.frames_per_block);
}

// ---- Microsoft ADPCM: per block the channels' predictor numbers, deltas, second and first
// samples, then 4-bit codes high nibble first, the channels taking turns. The predictor
// coefficients come from the format's extra bytes.

constexpr int32_t kMsAdapt[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
constexpr int32_t kMsMaxDelta = INT32_MAX / 768;  // keeps the adaptation inside 32 bits

bool DescribeMs(const WAVEFORMATEX& src, Geometry* g) {
  const uint32_t ch = src.nChannels(), align = src.nBlockAlign();
  if (src.wFormatTag() != WAVE_FORMAT_ADPCM || src.wBitsPerSample() != 4) return false;
  if (ch < 1 || ch > 2 || align < 7 * ch) return false;
  const uint32_t extra = std::min<uint32_t>(src.cbSize(), src.extra_size());
  if (extra < 4) return false;
  const uint32_t coefs = mmreg::le16(src.extra() + 2);
  if (coefs < 1 || extra < 4 + 4 * coefs) return false;
  const uint32_t frames = (align - 7 * ch) * 2 / ch + 2;
  if (mmreg::le16(src.extra()) != frames) return false;
  *g = Geometry{static_cast<uint16_t>(ch), src.nSamplesPerSec(), 16, align, frames};
  return true;
}

class MsDecoder : public Decoder {
 public:
  MsDecoder(const WAVEFORMATEX& src, const Geometry& g)
      : channels_(g.channels), block_(g.src_block), frames_(g.frames_per_block) {
    const uint32_t n = mmreg::le16(src.extra() + 2);
    for (uint32_t i = 0; i < n; ++i)
      coefs_.push_back({get_sample(src.extra() + 4 + 4 * i), get_sample(src.extra() + 6 + 4 * i)});
  }

  bool Decode(const uint8_t* src, uint32_t blocks, uint8_t* dst) override {
    const uint32_t ch = channels_;
    for (uint32_t b = 0; b < blocks; ++b, src += block_) {
      int32_t c1[2], c2[2], delta[2], s1[2], s2[2];
      for (uint32_t c = 0; c < ch; ++c) {
        if (src[c] >= coefs_.size()) return false;
        c1[c] = coefs_[src[c]].first;
        c2[c] = coefs_[src[c]].second;
        delta[c] = get_sample(src + ch + 2 * c);
        s1[c] = get_sample(src + 3 * ch + 2 * c);
        s2[c] = get_sample(src + 5 * ch + 2 * c);
      }
      for (uint32_t c = 0; c < ch; ++c) put_sample(dst, s2[c]);
      for (uint32_t c = 0; c < ch; ++c) put_sample(dst, s1[c]);
      const uint8_t* codes = src + 7 * ch;
      const uint32_t count = (frames_ - 2) * ch;
      for (uint32_t k = 0; k < count; ++k) {
        const uint32_t c = k % ch;
        const int code = (codes[k / 2] >> ((k % 2) ? 0 : 4)) & 0x0F;
        // An arithmetic shift, not a division: the common decoders floor negative sums, and
        // a file must decode here as it plays elsewhere.
        const int64_t predicted = (int64_t{s1[c]} * c1[c] + int64_t{s2[c]} * c2[c]) >> 8;
        const int32_t sample = clamp16(predicted + int64_t{code >= 8 ? code - 16 : code} * delta[c]);
        delta[c] = std::clamp((kMsAdapt[code] * delta[c]) >> 8, 16, kMsMaxDelta);
        s2[c] = s1[c];
        s1[c] = sample;
        put_sample(dst, sample);
      }
    }
    return true;
  }

 private:
  uint32_t channels_, block_, frames_;
  std::vector<std::pair<int32_t, int32_t>> coefs_;
};

std::unique_ptr<Decoder> OpenMs(const WAVEFORMATEX& src, const Geometry& g) {
  return std::make_unique<MsDecoder>(src, g);
}

}  // namespace

const Codec kImaAdpcmCodec{DescribeIma, OpenIma};
const Codec kMsAdpcmCodec{DescribeMs, OpenMs};

}  // namespace acm
