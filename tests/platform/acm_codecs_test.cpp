// Decoders against expectations of their own: G.711 against the segment tables, IMA and
// Microsoft ADPCM against blocks whose samples are worked out by hand below, GSM 6.10
// against the signal it was encoded from.
#include <gsm.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "platform/acm/msacm.h"
#include "tests/platform/acm_formats.h"

namespace {

using namespace acmtest;
using Samples16 = std::vector<int16_t>;

Samples16 Decode(const WAVEFORMATEX& format, const std::string& bytes) {
  std::vector<uint8_t> pcm = DecodeAll(format, bytes);
  return Samples(pcm.data(), pcm.size());
}

// G.711's reconstruction levels: sign, segment s, step q. A-law (even bits inverted, 13-bit
// levels 2q+1 in segment 0 and (2q+33)<<(s-1) above); mu-law (all bits inverted, 14-bit
// levels ((2q+33)<<s)-33). Both scaled to 16 bits.
int AlawLevel(int code) {
  const int a = code ^ 0x55, s = (a >> 4) & 7, q = a & 15;
  const int level = 8 * (s == 0 ? 2 * q + 1 : (2 * q + 33) << (s - 1));
  return (a & 0x80) ? level : -level;
}
int MulawLevel(int code) {
  const int u = ~code & 0xFF, s = (u >> 4) & 7, q = u & 15;
  const int level = 4 * (((2 * q + 33) << s) - 33);
  return (u & 0x80) ? -level : level;
}

TEST(AcmCodecs, G711) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  const Samples16 alaw = Decode(Plain(WAVE_FORMAT_ALAW, 1, 8000, 8), all);
  const Samples16 mulaw = Decode(Plain(WAVE_FORMAT_MULAW, 1, 8000, 8), all);
  ASSERT_EQ(alaw.size(), 256u);
  ASSERT_EQ(mulaw.size(), 256u);
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(alaw[c], AlawLevel(c)) << "a-law " << c;
    EXPECT_EQ(mulaw[c], MulawLevel(c)) << "mu-law " << c;
  }
  // The ends and the smallest steps of the tables.
  struct Row {
    uint8_t code;
    int alaw, mulaw;
  } rows[] = {{0xD5, 8, 716}, {0x55, -8, -716}, {0xAA, 32256, 5372}, {0x2A, -32256, -5372},
              {0x80, 5504, 32124}, {0x00, -5504, -32124}, {0xFF, 848, 0}, {0x7F, -848, 0}, {0xFE, 880, 8}};
  for (const Row& r : rows) {
    EXPECT_EQ(alaw[r.code], r.alaw) << int(r.code);
    EXPECT_EQ(mulaw[r.code], r.mulaw) << int(r.code);
  }
}

TEST(AcmCodecs, FloatAndExtensiblePcm) {
  const float in[] = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 2.5f, -INFINITY, NAN, 100.0f / 32768};
  const int16_t want[] = {0, 16384, -16384, 32767, -32768, 32767, -32768, 0, 100};
  std::string bytes;
  for (float f : in) bytes += Le32(std::bit_cast<uint32_t>(f));
  EXPECT_EQ(Decode(Plain(WAVE_FORMAT_IEEE_FLOAT, 1, 8000, 32), bytes), Samples16(std::begin(want), std::end(want)));

  const std::string pcm24 = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C";
  const std::vector<uint8_t> out = DecodeAll(Extensible(2, 48000, 24), pcm24);
  EXPECT_EQ(std::string(out.begin(), out.end()), pcm24) << "PCM passes unchanged";
}

TEST(AcmCodecs, ImaAdpcmBlocks) {
  // Mono, 8-byte blocks: first sample 100, step index 0, then codes 7 7 0 8 15 3 4 12 (low
  // nibble first). step, diff = step/8 (+step for 4, +step/2 for 2, +step/4 for 1), index:
  //   7: step 7,  diff 0+7+3+1=11   -> 111, index 8      8: step 31, diff 3 (neg) -> 142, index 14
  //   7: step 16, diff 2+16+8+4=30  -> 141, index 16    15: step 28, diff 3+28+14+7=52 (neg) -> 90, 22
  //   0: step 34, diff 4            -> 145, index 15     3: step 60, diff 7+30+15=52 -> 142, index 21
  //   4: step 55, diff 6+55=61      -> 203, index 23    12: step 66, diff 8+66=74 (neg) -> 129
  const std::string mono = std::string("\x64\x00\x00\x00", 4) + "\x77\x80\x3F\xC4";
  const Samples16 mono_want = {100, 111, 141, 145, 142, 90, 142, 203, 129};
  EXPECT_EQ(Decode(Ima(1, 8000, 8), mono), mono_want);
  Samples16 twice = mono_want;
  twice.insert(twice.end(), mono_want.begin(), mono_want.end());
  EXPECT_EQ(Decode(Ima(1, 8000, 8), mono + mono), twice) << "each block starts from its own header";
  // A step index past the table (120) decodes quietly, as from index 0.
  std::string wild = mono;
  wild[2] = 120;
  EXPECT_EQ(Decode(Ima(1, 8000, 8), wild), mono_want);

  // Stereo, 16-byte blocks: headers left (0, index 88) and right (1000, index 10), then one
  // word of codes per channel.
  // Left, codes 7 15 15 0 0 0 0 0 at step 32767 (diff 4095+32767+16383+8191=61436 for 7 and 15):
  //   32767 (clipped), -28669, -32768 (clipped); then code 0 at steps 32767, 29794, 27086,
  //   24623, 22385 (diff step/8): -28673, -24949, -21564, -18487, -15689.
  // Right, codes 1 at steps 19, 17, 16, 14, 13, 12, 11, 10 (diff step/8+step/4): +6 +6 +6 +4 +4
  //   +4 +3 +3.
  const std::string stereo = std::string("\x00\x00\x58\x00\xE8\x03\x0A\x00", 8) + std::string("\xF7\x0F\x00\x00", 4) +
                             "\x11\x11\x11\x11";
  const Samples16 left = {0, 32767, -28669, -32768, -28673, -24949, -21564, -18487, -15689};
  const Samples16 right = {1000, 1006, 1012, 1018, 1022, 1026, 1030, 1033, 1036};
  Samples16 stereo_want;
  for (size_t i = 0; i < left.size(); ++i) stereo_want.insert(stereo_want.end(), {left[i], right[i]});
  EXPECT_EQ(Decode(Ima(2, 8000, 16), stereo), stereo_want);
}

TEST(AcmCodecs, ImaAdpcmRunsOfBlocksDecodeAsEachAlone) {
  // Runs of different blocks in one call, mono and stereo, every run length up to 8: each
  // block decodes to what it gives alone, in its own place.
  for (uint16_t channels : {uint16_t{1}, uint16_t{2}}) {
    const uint16_t align = static_cast<uint16_t>(36 * channels);  // headers and 4 words per channel
    for (int count = 1; count <= 8; ++count) {
      SCOPED_TRACE("channels " + std::to_string(channels) + ", blocks " + std::to_string(count));
      std::string run;
      Samples16 want;
      for (int b = 0; b < count; ++b) {
        std::string block;
        for (int c = 0; c < channels; ++c)
          block += Le16(static_cast<uint16_t>(1000 * b - 3000 * c)) + static_cast<char>((11 * b + 40 * c) % 89) + '\0';
        for (int i = 4 * channels; i < align; ++i) block += static_cast<char>(i * 37 + b * 101 + 13);
        run += block;
        const Samples16 alone = Decode(Ima(channels, 8000, align), block);
        want.insert(want.end(), alone.begin(), alone.end());
      }
      EXPECT_EQ(Decode(Ima(channels, 8000, align), run), want);
    }
  }
}

TEST(AcmCodecs, MsAdpcmBlocks) {
  // Mono, 9-byte blocks: predictor 0 (coefficients 256, 0), delta 16, first sample 200,
  // second 100, then codes 7 8 1 15 (high nibble first). The block begins with the second
  // and first samples; then predicted = (s1*c1 + s2*c2) >> 8 (rounded down), sample = predicted + code*delta
  // (codes signed), delta = delta*adapt(code)/256, at least 16:
  //   7:  200 + 7*16 = 312,    delta 16*614/256 = 38
  //  -8:  312 - 8*38 = 8,      delta 38*768/256 = 114
  //   1:  8 + 114 = 122,       delta 114*230/256 = 102
  //  -1:  122 - 102 = 20
  const std::string mono = std::string("\x00\x10\x00\xC8\x00\x64\x00", 7) + "\x78\x1F";
  EXPECT_EQ(Decode(MsAdpcm(1, 8000, 9), mono), (Samples16{100, 200, 312, 8, 122, 20}));

  // Stereo, 16-byte blocks: predictors 1 (512, -256) and 4 (240, 0), deltas 20 and 16, first
  // samples 50 and -300, second 40 and -200; codes left 2, -7 and right -2, 4.
  //   left:  (50*512 - 40*256)/256 = 60,  + 2*20 = 100, delta 20*230/256 = 17
  //          (100*512 - 50*256)/256 = 150, - 7*17 = 31
  //   right: -300*240 >> 8 = -282 (down, not toward zero), - 2*16 = -314, delta 16*230/256 = 14 -> 16
  //          -314*240 >> 8 = -295, + 4*16 = -231
  const std::string stereo = std::string("\x01\x04\x14\x00\x10\x00\x32\x00\xD4\xFE\x28\x00\x38\xFF", 14) + "\x2E\x94";
  EXPECT_EQ(Decode(MsAdpcm(2, 8000, 16), stereo), (Samples16{40, -200, 50, -300, 100, -314, 31, -231}));

  std::string bad = mono;
  bad[0] = 7;  // no eighth coefficient pair
  EXPECT_TRUE(Decode(MsAdpcm(1, 8000, 9), mono + bad).empty()) << "the conversion fails";
}

// A 440 Hz tone encoded by libgsm in the WAV49 layout, 65 bytes per 320 samples.
TEST(AcmCodecs, Gsm610) {
  const int blocks = 25;
  Samples16 tone(320 * blocks);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / 8000.0));
  gsm encoder = gsm_create();
  int one = 1;
  gsm_option(encoder, GSM_OPT_WAV49, &one);
  std::string bytes(65 * blocks, '\0');
  for (int b = 0; b < blocks; ++b) {
    auto* block = reinterpret_cast<gsm_byte*>(&bytes[65 * b]);
    gsm_encode(encoder, &tone[320 * b], block);
    gsm_encode(encoder, &tone[320 * b + 160], block + 32);
  }
  gsm_destroy(encoder);

  const Samples16 decoded = Decode(Gsm(), bytes);
  ASSERT_EQ(decoded.size(), tone.size());
  double signal = 0, noise = 0;
  for (size_t i = 640; i < tone.size(); ++i) {
    signal += double(tone[i]) * tone[i];
    noise += double(tone[i] - decoded[i]) * (tone[i] - decoded[i]);
  }
  EXPECT_GT(10 * std::log10(signal / noise), 20.0) << "decoded close to the tone";

  // One block per conversion gives the same: the decoder's state runs on across conversions.
  WAVEFORMATEX source = Gsm(), pcm;
  acmFormatSuggest(nullptr, &source, &pcm, 18, 0);
  HACMSTREAM has;
  ASSERT_EQ(acmStreamOpen(&has, nullptr, &source, &pcm, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
  std::vector<uint8_t> src(65), dst(640);
  ACMSTREAMHEADER h;
  h.cbStruct = sizeof h;
  h.pbSrc = src.data();
  h.cbSrcLength = 65;
  h.pbDst = dst.data();
  h.cbDstLength = 640;
  ASSERT_EQ(acmStreamPrepareHeader(has, &h, 0), MMSYSERR_NOERROR);
  Samples16 piecewise;
  for (int b = 0; b < blocks; ++b) {
    bytes.copy(reinterpret_cast<char*>(src.data()), 65, 65 * b);
    ASSERT_EQ(acmStreamConvert(has, &h, ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
    Samples16 part = Samples(dst.data(), h.cbDstLengthUsed);
    piecewise.insert(piecewise.end(), part.begin(), part.end());
  }
  acmStreamUnprepareHeader(has, &h, 0);
  acmStreamClose(has, 0);
  EXPECT_EQ(piecewise, decoded);
}

}  // namespace
