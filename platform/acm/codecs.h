// The decoders behind the conversion streams. Each knows from a source format whether it can
// decode it and into which PCM, and decodes whole source blocks.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/mmio/mmreg.h"

namespace acm {

// What a source format decodes to: PCM of channels x bits at rate, frames_per_block frames for
// each source block of src_block bytes.
struct Geometry {
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t bits = 16;
  uint32_t src_block = 0;
  uint32_t frames_per_block = 0;

  uint32_t pcm_frame_bytes() const { return uint32_t{channels} * (bits / 8u); }
  uint32_t dst_block() const { return frames_per_block * pcm_frame_bytes(); }
};

class Decoder {
 public:
  virtual ~Decoder() = default;
  // Decodes `blocks` whole source blocks into little-endian PCM; false on data that cannot
  // be decoded.
  virtual bool Decode(const uint8_t* src, uint32_t blocks, uint8_t* dst) = 0;
};

// One decoder family: Describe answers whether it decodes src (and into what), Open makes
// the decoder for a source it described (null when that fails).
struct Codec {
  bool (*Describe)(const WAVEFORMATEX& src, Geometry* geometry);
  std::unique_ptr<Decoder> (*Open)(const WAVEFORMATEX& src, const Geometry& geometry);
};

extern const Codec kPcmCodec;  // PCM, also inside WAVE_FORMAT_EXTENSIBLE
extern const Codec kFloatCodec;
extern const Codec kAlawCodec;
extern const Codec kMulawCodec;
extern const Codec kImaAdpcmCodec;
extern const Codec kMsAdpcmCodec;
extern const Codec kGsm610Codec;

// Little-endian 16-bit sample out.
inline void put_sample(uint8_t*& out, int32_t v) {
  mmreg::put_le16(out, static_cast<uint16_t>(static_cast<int16_t>(v)));
  out += 2;
}
inline int16_t clamp16(int64_t v) {
  return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}
inline int16_t get_sample(const uint8_t* p) { return static_cast<int16_t>(mmreg::le16(p)); }

}  // namespace acm
