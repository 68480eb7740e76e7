/*
 * Converts audio to PCM behind the Windows Audio Compression Manager calls. A source format is
 * matched to a codec, which works out the geometry: channels, rate, sample width and block sizes.
 * Opening a stream pairs that geometry with a decoder behind the handle, and sizing and conversion
 * then count in whole blocks of it. A header must be prepared on a stream before it is converted
 * there, and its reserved slots carry the stream, buffers and lengths from one call to the next.
 */
#include <algorithm>
#include <limits>
#include <memory>

#include "platform/acm/codecs.h"
#include "platform/acm/msacm.h"

struct ACMStream {
  acm::Geometry geometry;
  std::unique_ptr<acm::Decoder> decoder;
};

namespace {

// Searched in order; the first codec whose Describe accepts the source format wins.
constexpr acm::Codec const* kCodecs[] = {&acm::kPcmCodec,      &acm::kFloatCodec,    &acm::kAlawCodec,
                                         &acm::kMulawCodec,    &acm::kImaAdpcmCodec, &acm::kMsAdpcmCodec,
                                         &acm::kGsm610Codec};

// Returns null when no codec takes the format or the byte rate overflows. In the second case g is
// already filled, so use it only with a non-null result.
const acm::Codec* Describe(const WAVEFORMATEX& src, acm::Geometry* g) {
  for (const acm::Codec* codec : kCodecs)
    if (codec->Describe(src, g)) {
      // The PCM byte rate must fit its field.
      if (uint64_t{g->rate} * g->pcm_frame_bytes() > std::numeric_limits<uint32_t>::max()) return nullptr;
      return codec;
    }
  return nullptr;
}

// Where a prepared header keeps what it was prepared with.
enum PreparedSlot { kStream, kSrc, kSrcLength, kDst, kDstLength };

// The flag is tested first because the reserved slots mean nothing until a header is prepared.
bool PreparedFor(HACMSTREAM has, const ACMSTREAMHEADER* pash) {
  return (pash->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) &&
         pash->dwReservedDriver[kStream] == reinterpret_cast<uintptr_t>(has);
}

bool SameBuffers(const ACMSTREAMHEADER* pash) {
  return pash->dwReservedDriver[kSrc] == reinterpret_cast<uintptr_t>(pash->pbSrc) &&
         pash->dwReservedDriver[kDst] == reinterpret_cast<uintptr_t>(pash->pbDst);
}

}  // namespace

MMRESULT acmFormatSuggest(HACMDRIVER had, const WAVEFORMATEX* pwfxSrc, WAVEFORMATEX* pwfxDst, uint32_t cbwfxDst,
                          uint32_t fdwSuggest) {
  if (had) return MMSYSERR_INVALHANDLE;
  if (!pwfxSrc || !pwfxDst || cbwfxDst < 16 || cbwfxDst > pwfxDst->size()) return MMSYSERR_INVALPARAM;
  if (fdwSuggest & ~ACM_FORMATSUGGESTF_WFORMATTAG) return MMSYSERR_INVALFLAG;
  // With this flag the destination's tag is an input, so it must be read before the fields are
  // overwritten below.
  if ((fdwSuggest & ACM_FORMATSUGGESTF_WFORMATTAG) && pwfxDst->wFormatTag() != WAVE_FORMAT_PCM)
    return ACMERR_NOTPOSSIBLE;
  acm::Geometry g;
  if (!Describe(*pwfxSrc, &g)) return ACMERR_NOTPOSSIBLE;
  pwfxDst->wFormatTag(WAVE_FORMAT_PCM);
  pwfxDst->nChannels(g.channels);
  pwfxDst->nSamplesPerSec(g.rate);
  // This product cannot wrap: Describe refuses larger rates. At 4 bytes a frame the highest rate
  // is 1073741823.
  pwfxDst->nAvgBytesPerSec(g.rate * g.pcm_frame_bytes());
  pwfxDst->nBlockAlign(static_cast<uint16_t>(g.pcm_frame_bytes()));
  pwfxDst->wBitsPerSample(g.bits);
  // A caller may pass just the 16 bytes that end with wBitsPerSample; cbSize lies behind them.
  if (cbwfxDst >= WAVEFORMATEX::kHeaderSize) pwfxDst->cbSize(0);
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamOpen(HACMSTREAM* phas, HACMDRIVER had, const WAVEFORMATEX* pwfxSrc, const WAVEFORMATEX* pwfxDst,
                       const void* pwfltr, uintptr_t dwCallback, [[maybe_unused]] uintptr_t dwInstance,
                       uint32_t fdwOpen) {
  // Once these pointers pass, the handle is cleared, so every later failure leaves it null.
  if (!phas || !pwfxSrc || !pwfxDst) return MMSYSERR_INVALPARAM;
  *phas = nullptr;
  if (had) return MMSYSERR_INVALHANDLE;
  if (pwfltr || dwCallback) return MMSYSERR_NOTSUPPORTED;
  if (fdwOpen) return MMSYSERR_INVALFLAG;
  acm::Geometry g;
  const acm::Codec* codec = Describe(*pwfxSrc, &g);
  if (!codec) return ACMERR_NOTPOSSIBLE;
  // Only the PCM the source decodes to.
  if (pwfxDst->wFormatTag() != WAVE_FORMAT_PCM || pwfxDst->nChannels() != g.channels ||
      pwfxDst->nSamplesPerSec() != g.rate || pwfxDst->wBitsPerSample() != g.bits ||
      pwfxDst->nBlockAlign() != g.pcm_frame_bytes())
    return ACMERR_NOTPOSSIBLE;
  std::unique_ptr<acm::Decoder> decoder = codec->Open(*pwfxSrc, g);
  if (!decoder) return MMSYSERR_NOMEM;
  *phas = new ACMStream{g, std::move(decoder)};
  return MMSYSERR_NOERROR;
}

// Rounds down to whole blocks in either direction. With 256-byte source blocks that decode to 1010
// bytes, 1000 source bytes give 3 * 1010 = 3030, and 3000 destination bytes give 2 * 256 = 512.
MMRESULT acmStreamSize(HACMSTREAM has, uint32_t cbInput, uint32_t* pdwOutputBytes, uint32_t fdwSize) {
  if (!has) return MMSYSERR_INVALHANDLE;
  if (!pdwOutputBytes) return MMSYSERR_INVALPARAM;
  const uint64_t src_block = has->geometry.src_block, dst_block = has->geometry.dst_block();
  uint64_t out;
  switch (fdwSize) {
    case ACM_STREAMSIZEF_SOURCE: out = cbInput / src_block * dst_block; break;
    case ACM_STREAMSIZEF_DESTINATION: out = cbInput / dst_block * src_block; break;
    default: return MMSYSERR_INVALFLAG;
  }
  // Zero means the input is shorter than one block. The product is held in 64 bits so that this
  // test sees an overflow.
  if (out == 0 || out > std::numeric_limits<uint32_t>::max()) return ACMERR_NOTPOSSIBLE;
  *pdwOutputBytes = static_cast<uint32_t>(out);
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamPrepareHeader(HACMSTREAM has, ACMSTREAMHEADER* pash, uint32_t fdwPrepare) {
  if (!has) return MMSYSERR_INVALHANDLE;
  if (!pash || pash->cbStruct < sizeof(ACMSTREAMHEADER) || !pash->pbSrc || !pash->pbDst) return MMSYSERR_INVALPARAM;
  if (fdwPrepare) return MMSYSERR_INVALFLAG;
  // The caller must clear fdwStatus before first use, or a stray flag bit gets the header refused
  // here.
  if (pash->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) return MMSYSERR_INVALPARAM;
  pash->dwReservedDriver[kStream] = reinterpret_cast<uintptr_t>(has);
  pash->dwReservedDriver[kSrc] = reinterpret_cast<uintptr_t>(pash->pbSrc);
  pash->dwReservedDriver[kSrcLength] = pash->cbSrcLength;
  pash->dwReservedDriver[kDst] = reinterpret_cast<uintptr_t>(pash->pbDst);
  pash->dwReservedDriver[kDstLength] = pash->cbDstLength;
  pash->fdwStatus = ACMSTREAMHEADER_STATUSF_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamConvert(HACMSTREAM has, ACMSTREAMHEADER* pash, uint32_t fdwConvert) {
  if (!has) return MMSYSERR_INVALHANDLE;
  if (!pash) return MMSYSERR_INVALPARAM;
  if (fdwConvert & ~ACM_STREAMCONVERTF_BLOCKALIGN) return MMSYSERR_INVALFLAG;
  if (!PreparedFor(has, pash)) return ACMERR_UNPREPARED;
  // Lengths may shrink after preparation, as for a short last chunk, but never grow past what was
  // recorded.
  if (!SameBuffers(pash) || pash->cbSrcLength > pash->dwReservedDriver[kSrcLength] ||
      pash->cbDstLength > pash->dwReservedDriver[kDstLength])
    return MMSYSERR_INVALPARAM;
  pash->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_DONE;
  pash->cbSrcLengthUsed = pash->cbDstLengthUsed = 0;
  // Decoders take whole blocks only, with or without ACM_STREAMCONVERTF_BLOCKALIGN.
  const acm::Geometry& g = has->geometry;
  // The scarcer buffer decides: 1000 source bytes hold 3 blocks of 256, but 2500 destination bytes
  // hold only 2 of 1010, so 512 and 2020 bytes are reported used. Zero blocks still succeed with
  // nothing used, so a caller's loop must check for progress.
  const uint32_t blocks = std::min(pash->cbSrcLength / g.src_block, pash->cbDstLength / g.dst_block());
  // On failure both used lengths stay zero and DONE stays clear, though earlier blocks may already
  // be written to the destination.
  if (blocks > 0 && !has->decoder->Decode(pash->pbSrc, blocks, pash->pbDst)) return ACMERR_NOTPOSSIBLE;
  pash->cbSrcLengthUsed = blocks * g.src_block;
  pash->cbDstLengthUsed = blocks * g.dst_block();
  pash->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM has, ACMSTREAMHEADER* pash, uint32_t fdwUnprepare) {
  if (!has) return MMSYSERR_INVALHANDLE;
  if (!pash) return MMSYSERR_INVALPARAM;
  if (fdwUnprepare) return MMSYSERR_INVALFLAG;
  if (!PreparedFor(has, pash)) return ACMERR_UNPREPARED;
  // Stricter than conversion: a caller that shortened a length must restore it before unpreparing.
  if (!SameBuffers(pash) || pash->cbSrcLength != pash->dwReservedDriver[kSrcLength] ||
      pash->cbDstLength != pash->dwReservedDriver[kDstLength])
    return MMSYSERR_INVALPARAM;
  pash->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamClose(HACMSTREAM has, uint32_t fdwClose) {
  if (!has) return MMSYSERR_INVALHANDLE;
  if (fdwClose) return MMSYSERR_INVALFLAG;
  delete has;
  return MMSYSERR_NOERROR;
}
