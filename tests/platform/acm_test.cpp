/*
 * Takes wave formats through the conversion calls and checks error codes, suggested formats, byte
 * counts and header states. The source records come from the helpers in acm_formats.h;
 * acmFormatSuggest turns each into a PCM record, and acmStreamOpen takes the pair and gives a
 * handle for the size and conversion calls. A header has to be prepared before it is converted,
 * may be converted repeatedly, and is unprepared before the stream is closed. No decoded sample
 * values are compared here, only lengths and results.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/acm/msacm.h"
#include "tests/platform/acm_formats.h"

namespace {

using namespace acmtest;

TEST(Acm, FormatSuggestion) {
  // Refused cases leave the expected fields at zero, as they are not read. Two refusals hang on
  // the extra bytes: a mono IMA block of 256 holds 252 * 2 + 1 = 505 frames, not the 500 claimed,
  // and the MS ADPCM record announces seven coefficient pairs but carries none.
  struct Case {
    const char* name;
    WAVEFORMATEX source;
    MMRESULT result;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t bits = 0, align = 0;
  } cases[] = {
      {"pcm", Plain(WAVE_FORMAT_PCM, 2, 22050, 16), 0, 2, 22050, 16, 4},
      {"extensible pcm", Extensible(2, 48000, 24), 0, 2, 48000, 24, 6},
      {"extensible float", Extensible(1, 44100, 32, 3), ACMERR_NOTPOSSIBLE},
      {"float 32", Plain(WAVE_FORMAT_IEEE_FLOAT, 1, 44100, 32), 0, 1, 44100, 16, 2},
      {"float 64", Plain(WAVE_FORMAT_IEEE_FLOAT, 1, 44100, 64), ACMERR_NOTPOSSIBLE},
      {"a-law", Plain(WAVE_FORMAT_ALAW, 2, 8000, 8), 0, 2, 8000, 16, 4},
      {"mu-law", Plain(WAVE_FORMAT_MULAW, 1, 8000, 8), 0, 1, 8000, 16, 2},
      {"ima", Ima(1, 22050, 512), 0, 1, 22050, 16, 2},
      {"ima stereo", Ima(2, 44100, 2048), 0, 2, 44100, 16, 4},
      {"ima frames disagree", Format(WAVE_FORMAT_IMA_ADPCM, 1, 8000, 4, 256, Le16(500)), ACMERR_NOTPOSSIBLE},
      {"ima three channels", Ima(3, 8000, 12 * 8), ACMERR_NOTPOSSIBLE},
      {"ms adpcm", MsAdpcm(2, 44100, 1024), 0, 2, 44100, 16, 4},
      {"ms adpcm without coefficients", Format(WAVE_FORMAT_ADPCM, 1, 8000, 4, 256, Le16(500) + Le16(7)),
       ACMERR_NOTPOSSIBLE},
      {"gsm", Gsm(8000), 0, 1, 8000, 16, 2},
      {"gsm stereo", Format(WAVE_FORMAT_GSM610, 2, 8000, 0, 65, Le16(320)), ACMERR_NOTPOSSIBLE},
      {"mpeg layer-3", Plain(WAVE_FORMAT_MPEGLAYER3, 2, 44100, 0), ACMERR_NOTPOSSIBLE},
      {"unknown tag", Format(0x22, 1, 8000, 1, 32), ACMERR_NOTPOSSIBLE},
      {"no channels", Plain(WAVE_FORMAT_ALAW, 0, 8000, 8), ACMERR_NOTPOSSIBLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WAVEFORMATEX pcm;
    // A leftover value, so that the check for 0 below shows that the call writes the field itself.
    pcm.cbSize(77);
    pcm.wFormatTag(WAVE_FORMAT_PCM);
    ASSERT_EQ(acmFormatSuggest(nullptr, &c.source, &pcm, 18, ACM_FORMATSUGGESTF_WFORMATTAG), c.result);
    if (c.result != MMSYSERR_NOERROR) continue;
    EXPECT_EQ(pcm.wFormatTag(), WAVE_FORMAT_PCM);
    EXPECT_EQ(pcm.nChannels(), c.channels);
    EXPECT_EQ(pcm.nSamplesPerSec(), c.rate);
    EXPECT_EQ(pcm.wBitsPerSample(), c.bits);
    EXPECT_EQ(pcm.nBlockAlign(), c.align);
    EXPECT_EQ(pcm.nAvgBytesPerSec(), c.rate * c.align);
    EXPECT_EQ(pcm.cbSize(), 0);
    HACMSTREAM has = nullptr;
    // A suggestion has to be usable as it stands: the stream opens with the very record that came
    // back.
    EXPECT_EQ(acmStreamOpen(&has, nullptr, &c.source, &pcm, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(acmStreamClose(has, 0), MMSYSERR_NOERROR);
  }

  WAVEFORMATEX source = Ima(1, 8000, 256), dst;
  dst.wFormatTag(WAVE_FORMAT_ALAW);
  EXPECT_EQ(acmFormatSuggest(nullptr, &source, &dst, 18, ACM_FORMATSUGGESTF_WFORMATTAG), ACMERR_NOTPOSSIBLE)
      << "only PCM comes out";
  // 18 is the size of the record without extra bytes; one more is refused as a bad parameter,
  // whatever the formats are.
  EXPECT_EQ(acmFormatSuggest(nullptr, &source, &dst, 19, 0), MMSYSERR_INVALPARAM) << "larger than the record";
}

TEST(Acm, StreamOpenRefusesOtherDestinations) {
  const WAVEFORMATEX source = MsAdpcm(1, 8000, 256);
  WAVEFORMATEX pcm;
  ASSERT_EQ(acmFormatSuggest(nullptr, &source, &pcm, 18, 0), MMSYSERR_NOERROR);
  // Keeps the channels and rate of the accepted suggestion, so that the sample width is what the
  // open refuses: ADPCM decodes to 16 bits only.
  WAVEFORMATEX eight_bit = pcm;
  eight_bit.wBitsPerSample(8);
  eight_bit.nBlockAlign(1);
  const int filter = 0;
  // Starts non-null, so that the null check below proves that a failed open clears the handle.
  HACMSTREAM has = reinterpret_cast<HACMSTREAM>(1);
  EXPECT_EQ(acmStreamOpen(&has, nullptr, &source, &eight_bit, nullptr, 0, 0, 0), ACMERR_NOTPOSSIBLE);
  EXPECT_EQ(has, nullptr);
  EXPECT_EQ(acmStreamOpen(&has, nullptr, &source, &pcm, &filter, 0, 0, 0), MMSYSERR_NOTSUPPORTED);
  EXPECT_EQ(acmStreamOpen(&has, nullptr, &pcm, &pcm, nullptr, 0, 0, 1), MMSYSERR_INVALFLAG);
}

// Sizes in both directions follow the block geometry: whole blocks only.
TEST(Acm, StreamSizes) {
  // pcm_block is frames times output frame size: IMA mono 512 gives 1017 * 2 = 2034 and GSM 320 *
  // 2 = 640. Float halves from 8 to 4 because it becomes 16-bit, while 24-bit PCM passes at its
  // own width.
  struct Case {
    const char* name;
    WAVEFORMATEX source;
    uint32_t src_block, pcm_block;
  } cases[] = {
      {"ima mono 512", Ima(1, 44100, 512), 512, 2034},
      {"ima stereo 2048", Ima(2, 44100, 2048), 2048, 2041 * 4},
      {"ms adpcm mono 256", MsAdpcm(1, 22050, 256), 256, 500 * 2},
      {"gsm", Gsm(), 65, 640},
      {"float stereo", Plain(WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 32), 8, 4},
      {"mu-law", Plain(WAVE_FORMAT_MULAW, 1, 8000, 8), 1, 2},
      {"extensible 24-bit", Extensible(2, 48000, 24), 6, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WAVEFORMATEX pcm;
    ASSERT_EQ(acmFormatSuggest(nullptr, &c.source, &pcm, 18, 0), MMSYSERR_NOERROR);
    HACMSTREAM has;
    ASSERT_EQ(acmStreamOpen(&has, nullptr, &c.source, &pcm, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
    uint32_t out = 0;
    // One block converts exactly in both directions.
    EXPECT_EQ(acmStreamSize(has, c.src_block, &out, ACM_STREAMSIZEF_SOURCE), MMSYSERR_NOERROR);
    EXPECT_EQ(out, c.pcm_block);
    EXPECT_EQ(acmStreamSize(has, c.pcm_block, &out, ACM_STREAMSIZEF_DESTINATION), MMSYSERR_NOERROR);
    EXPECT_EQ(out, c.src_block);
    // Ten blocks less one byte round down to nine: for IMA mono 512, 5119 bytes give 9 * 2034 =
    // 18306.
    EXPECT_EQ(acmStreamSize(has, 9 * c.src_block + c.src_block - 1, &out, ACM_STREAMSIZEF_SOURCE), MMSYSERR_NOERROR);
    EXPECT_EQ(out, 9 * c.pcm_block) << "a partial block yields nothing";
    // The destination direction rounds down too, so the source never yields more than the
    // destination holds.
    EXPECT_EQ(acmStreamSize(has, 9 * c.pcm_block + c.pcm_block - 1, &out, ACM_STREAMSIZEF_DESTINATION),
              MMSYSERR_NOERROR);
    EXPECT_EQ(out, 9 * c.src_block);
    // With a one-byte block, src_block - 1 would be zero bytes, which is not a partial block.
    if (c.src_block > 1) {
      EXPECT_EQ(acmStreamSize(has, c.src_block - 1, &out, ACM_STREAMSIZEF_SOURCE), ACMERR_NOTPOSSIBLE);
    }
    EXPECT_EQ(acmStreamSize(has, c.pcm_block - 1, &out, ACM_STREAMSIZEF_DESTINATION), ACMERR_NOTPOSSIBLE);
    acmStreamClose(has, 0);
  }
}

TEST(Acm, PreparedHeaderConvertsWholeBlocks) {
  const WAVEFORMATEX source = Plain(WAVE_FORMAT_IEEE_FLOAT, 1, 8000, 32);
  WAVEFORMATEX pcm;
  acmFormatSuggest(nullptr, &source, &pcm, 18, 0);
  HACMSTREAM has;
  ASSERT_EQ(acmStreamOpen(&has, nullptr, &source, &pcm, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
  // Four float frames of source, but room for only three 16-bit frames.
  std::vector<uint8_t> src(16), dst(6, 0xEE);
  ACMSTREAMHEADER h;
  h.cbStruct = sizeof h - 1;
  h.pbSrc = src.data();
  h.cbSrcLength = 16;
  h.pbDst = dst.data();
  h.cbDstLength = 6;
  EXPECT_EQ(acmStreamPrepareHeader(has, &h, 0), MMSYSERR_INVALPARAM) << "a header of another size";
  h.cbStruct = sizeof h;
  // The header that failed to prepare still counts as unprepared.
  EXPECT_EQ(acmStreamConvert(has, &h, ACM_STREAMCONVERTF_BLOCKALIGN), ACMERR_UNPREPARED);
  ASSERT_EQ(acmStreamPrepareHeader(has, &h, 0), MMSYSERR_NOERROR);
  EXPECT_TRUE(h.fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED);

  // The count is the smaller of the whole frames in the source and those that fit the destination.
  // Seven bytes hold one frame, so 4 are used and 2 written. Less than a frame succeeds with
  // nothing used.
  struct Case {
    uint32_t src_length, dst_length, src_used, dst_used;
  } cases[] = {
      {16, 6, 12, 6},  // destination room for three frames
      {7, 6, 4, 2},  // a frame and three bytes of the next
      {3, 6, 0, 0},
      {0, 6, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src_length);
    // A prepared header may be converted again with other lengths, as long as they stay within the
    // prepared ones.
    h.cbSrcLength = c.src_length;
    h.cbDstLength = c.dst_length;
    ASSERT_EQ(acmStreamConvert(has, &h, ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
    EXPECT_EQ(h.cbSrcLengthUsed, c.src_used);
    EXPECT_EQ(h.cbDstLengthUsed, c.dst_used);
    EXPECT_TRUE(h.fdwStatus & ACMSTREAMHEADER_STATUSF_DONE);
  }
  h.cbSrcLength = 17;
  EXPECT_EQ(acmStreamConvert(has, &h, 0), MMSYSERR_INVALPARAM) << "beyond the prepared source";
  h.cbSrcLength = 8;
  // The refusal leaves the header prepared, so restoring the length to 16 lets the next call
  // succeed.
  EXPECT_EQ(acmStreamUnprepareHeader(has, &h, 0), MMSYSERR_INVALPARAM) << "wants the prepared length back";
  h.cbSrcLength = 16;
  EXPECT_EQ(acmStreamUnprepareHeader(has, &h, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(acmStreamConvert(has, &h, 0), ACMERR_UNPREPARED);
  EXPECT_EQ(acmStreamClose(has, 0), MMSYSERR_NOERROR);
}

}  // namespace
