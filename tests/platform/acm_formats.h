// Wave format records of every encoding the conversion streams decode, and a one-shot
// decode through the stream calls, for the acm and WAV tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/acm/msacm.h"

namespace acmtest {

// Builds the record that the helpers below fill in. cbSize comes from the length of `extra`, so
// the two cannot disagree. The byte rate is rate * align; Gsm overwrites it, because its block
// holds 320 frames.
inline WAVEFORMATEX Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t align,
                           const std::string& extra = {}) {
  // Sized for the header plus the extra bytes up front, since the copy below writes in place
  // behind the header.
  WAVEFORMATEX f(WAVEFORMATEX::kHeaderSize + static_cast<uint32_t>(extra.size()));
  f.wFormatTag(tag);
  f.nChannels(channels);
  f.nSamplesPerSec(rate);
  f.nBlockAlign(align);
  f.nAvgBytesPerSec(rate * align);
  f.wBitsPerSample(bits);
  f.cbSize(static_cast<uint16_t>(extra.size()));
  extra.copy(reinterpret_cast<char*>(f.extra()), extra.size());
  return f;
}

// Takes int so that negative predictor coefficients work: -256 gives the bytes 00 FF. The braces
// build a two-character string even when a byte is zero.
inline std::string Le16(int v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
inline std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// Sample formats: PCM, IEEE float, A-law, mu-law (one frame per block).
inline WAVEFORMATEX Plain(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
  // Bytes per frame serve as the block: mono 32-bit float gives 4. A bit count of 0 gives an
  // alignment of 0.
  return Format(tag, channels, rate, bits, static_cast<uint16_t>(channels * bits / 8));
}

// PCM inside WAVE_FORMAT_EXTENSIBLE; subtype 1 is PCM, 3 IEEE float.
inline WAVEFORMATEX Extensible(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t subtype = 1) {
  // The length is explicit because the first byte is zero and would end a plain C string.
  const std::string guid_tail("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  // The extra part is 22 bytes: valid bits (2), speaker mask (4) and a subtype GUID (16). The mask
  // is front centre for mono and front left plus right for any other channel count.
  return Format(WAVE_FORMAT_EXTENSIBLE, channels, rate, bits, static_cast<uint16_t>(channels * bits / 8),
                Le16(bits) + Le32(channels == 1 ? 4 : 3) + Le16(subtype) + guid_tail);
}

// Each channel has a 4-byte header that carries one sample; each byte after it holds two. Mono
// 512: 508 * 2 + 1 = 1017.
inline uint16_t ImaFrames(uint16_t channels, uint16_t align) { return static_cast<uint16_t>((align - 4 * channels) * 2 / channels + 1); }
inline WAVEFORMATEX Ima(uint16_t channels, uint32_t rate, uint16_t align) {
  return Format(WAVE_FORMAT_IMA_ADPCM, channels, rate, 4, align, Le16(ImaFrames(channels, align)));
}

// Each channel's 7-byte header carries two samples. Mono 256: 249 * 2 + 2 = 500.
inline uint16_t MsFrames(uint16_t channels, uint16_t align) { return static_cast<uint16_t>((align - 7 * channels) * 2 / channels + 2); }
// With the seven standard predictor coefficient pairs.
inline WAVEFORMATEX MsAdpcm(uint16_t channels, uint32_t rate, uint16_t align) {
  const int coefs[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
  std::string extra = Le16(MsFrames(channels, align)) + Le16(7);
  for (const auto& c : coefs) extra += Le16(c[0]) + Le16(c[1]);
  return Format(WAVE_FORMAT_ADPCM, channels, rate, 4, align, extra);
}

// A block is 65 bytes for 320 samples, so 8000 Hz gives 8000 * 65 / 320 = 1625 bytes per second.
inline WAVEFORMATEX Gsm(uint32_t rate = 8000) {
  WAVEFORMATEX f = Format(WAVE_FORMAT_GSM610, 1, rate, 0, 65, Le16(320));
  f.nAvgBytesPerSec(rate * 65 / 320);
  return f;
}

// Little-endian pairs; an odd last byte is dropped.
inline std::vector<int16_t> Samples(const uint8_t* p, size_t bytes) {
  std::vector<int16_t> s(bytes / 2);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(p[2 * i] | p[2 * i + 1] << 8);
  return s;
}

// All of `source` decoded in one conversion of a stream to the suggested PCM; empty when any
// call fails.
inline std::vector<uint8_t> DecodeAll(const WAVEFORMATEX& format, const std::string& source) {
  WAVEFORMATEX pcm;
  pcm.wFormatTag(WAVE_FORMAT_PCM);
  HACMSTREAM has = nullptr;
  uint32_t out = 0;
  if (acmFormatSuggest(nullptr, &format, &pcm, 18, ACM_FORMATSUGGESTF_WFORMATTAG) != 0 ||
      acmStreamOpen(&has, nullptr, &format, &pcm, nullptr, 0, 0, 0) != 0)
    return {};
  std::vector<uint8_t> src(source.begin(), source.end()), dst;
  // A source shorter than one block fails here and leaves dst empty.
  if (acmStreamSize(has, static_cast<uint32_t>(src.size()), &out, ACM_STREAMSIZEF_SOURCE) == 0) {
    dst.resize(out);
    ACMSTREAMHEADER h;
    h.cbStruct = sizeof h;
    h.pbSrc = src.data();
    h.cbSrcLength = static_cast<uint32_t>(src.size());
    h.pbDst = dst.data();
    h.cbDstLength = out;
    // Both branches only shrink dst, so the buffer that the header points at stays in place until
    // it is unprepared.
    if (acmStreamPrepareHeader(has, &h, 0) != 0 || acmStreamConvert(has, &h, ACM_STREAMCONVERTF_BLOCKALIGN) != 0)
      dst.clear();
    else
      dst.resize(h.cbDstLengthUsed);
    acmStreamUnprepareHeader(has, &h, 0);
  }
  acmStreamClose(has, 0);
  return dst;
}

}  // namespace acmtest
