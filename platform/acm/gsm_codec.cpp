// GSM 6.10 as WAVE files carry it: 65-byte blocks of two frames, 320 samples of mono, decoded
// by libgsm in its WAV49 mode. The decoder's filter state runs on from block to block, so a
// stream decodes its blocks in order.
#include <gsm.h>

#include "platform/acm/codecs.h"

namespace acm {
namespace {

constexpr uint32_t kBlockBytes = 65;
constexpr uint32_t kBlockFrames = 320;
constexpr uint32_t kFirstFrameBytes = 33;  // the first frame takes 33 bytes, the second 32

bool DescribeGsm(const WAVEFORMATEX& src, Geometry* g) {
  if (src.wFormatTag() != WAVE_FORMAT_GSM610 || src.nChannels() != 1 || src.nBlockAlign() != kBlockBytes)
    return false;
  if (src.cbSize() < 2 || src.extra_size() < 2 || mmreg::le16(src.extra()) != kBlockFrames) return false;
  *g = Geometry{1, src.nSamplesPerSec(), 16, kBlockBytes, kBlockFrames};
  return true;
}

class GsmDecoder : public Decoder {
 public:
  explicit GsmDecoder(gsm handle) : handle_(handle) {}
  ~GsmDecoder() override { gsm_destroy(handle_); }
  GsmDecoder(const GsmDecoder&) = delete;
  GsmDecoder& operator=(const GsmDecoder&) = delete;

  bool Decode(const uint8_t* src, uint32_t blocks, uint8_t* dst) override {
    gsm_signal pcm[kBlockFrames];
    for (uint32_t b = 0; b < blocks; ++b, src += kBlockBytes) {
      // libgsm reads its frames without changing them.
      auto* frame = const_cast<gsm_byte*>(src);
      if (gsm_decode(handle_, frame, pcm) < 0 || gsm_decode(handle_, frame + kFirstFrameBytes, pcm + 160) < 0)
        return false;
      for (gsm_signal s : pcm) put_sample(dst, s);
    }
    return true;
  }

 private:
  gsm handle_;
};

std::unique_ptr<Decoder> OpenGsm(const WAVEFORMATEX&, const Geometry&) {
  gsm handle = gsm_create();
  if (!handle) return nullptr;
  int wav49 = 1;
  if (gsm_option(handle, GSM_OPT_WAV49, &wav49) < 0) {
    gsm_destroy(handle);
    return nullptr;
  }
  return std::make_unique<GsmDecoder>(handle);
}

}  // namespace

const Codec kGsm610Codec{DescribeGsm, OpenGsm};

}  // namespace acm
