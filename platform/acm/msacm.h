// Audio compression manager: suggests the PCM format a source encoding decodes to and runs
// synchronous, block-aligned conversion streams to it. Decoders: PCM (also inside
// WAVE_FORMAT_EXTENSIBLE), IEEE float 32, A-law, mu-law, IMA ADPCM, Microsoft ADPCM and
// GSM 6.10; any other source encoding is not possible. Qt-free.
#pragma once

#include <cstdint>

#include "platform/mmio/mmio.h"
#include "platform/mmio/mmreg.h"

struct ACMDriver;
using HACMDRIVER = ACMDriver*;  // only the default (null) driver exists
struct ACMStream;
using HACMSTREAM = ACMStream*;

enum : MMRESULT {
  MMSYSERR_NOMEM = 7,
  MMSYSERR_NOTSUPPORTED = 8,
  ACMERR_NOTPOSSIBLE = 512,
  ACMERR_UNPREPARED = 514,
};

enum : uint32_t {
  ACM_FORMATSUGGESTF_WFORMATTAG = 0x00010000,  // the destination's tag is given
  ACM_STREAMSIZEF_SOURCE = 0x00000000,
  ACM_STREAMSIZEF_DESTINATION = 0x00000001,
  ACM_STREAMCONVERTF_BLOCKALIGN = 0x00000004,
  ACMSTREAMHEADER_STATUSF_DONE = 0x00010000,
  ACMSTREAMHEADER_STATUSF_PREPARED = 0x00020000,
};

// One conversion's buffers. A header is prepared over its buffers once and may then convert
// any number of times with cbSrcLength up to the prepared length; unpreparing wants the
// prepared cbSrcLength back.
struct ACMSTREAMHEADER {
  uint32_t cbStruct = 0;  // sizeof(ACMSTREAMHEADER)
  uint32_t fdwStatus = 0;
  uintptr_t dwUser = 0;
  uint8_t* pbSrc = nullptr;
  uint32_t cbSrcLength = 0;
  uint32_t cbSrcLengthUsed = 0;
  uintptr_t dwSrcUser = 0;
  uint8_t* pbDst = nullptr;
  uint32_t cbDstLength = 0;
  uint32_t cbDstLengthUsed = 0;
  uintptr_t dwDstUser = 0;
  uintptr_t dwReservedDriver[10] = {};
};

// Fills pwfxDst (cbwfxDst bytes of it, at most its size) with the PCM format that pwfxSrc
// decodes to: the source's channels and rate, 16 bits (the source's bits for PCM).
MMRESULT acmFormatSuggest(HACMDRIVER had, const WAVEFORMATEX* pwfxSrc, WAVEFORMATEX* pwfxDst, uint32_t cbwfxDst,
                          uint32_t fdwSuggest);
// A synchronous stream from pwfxSrc to its suggested PCM format pwfxDst; no filter, no
// callback, flags 0.
MMRESULT acmStreamOpen(HACMSTREAM* phas, HACMDRIVER had, const WAVEFORMATEX* pwfxSrc, const WAVEFORMATEX* pwfxDst,
                       const void* pwfltr, uintptr_t dwCallback, uintptr_t dwInstance, uint32_t fdwOpen);
// ACM_STREAMSIZEF_SOURCE: the PCM bytes that cbInput source bytes yield (whole blocks);
// ACM_STREAMSIZEF_DESTINATION: the source bytes whose PCM fits in cbInput bytes.
// ACMERR_NOTPOSSIBLE where that is less than one block.
MMRESULT acmStreamSize(HACMSTREAM has, uint32_t cbInput, uint32_t* pdwOutputBytes, uint32_t fdwSize);
MMRESULT acmStreamPrepareHeader(HACMSTREAM has, ACMSTREAMHEADER* pash, uint32_t fdwPrepare);
// Converts the whole source blocks of the header's source that fit into its destination.
MMRESULT acmStreamConvert(HACMSTREAM has, ACMSTREAMHEADER* pash, uint32_t fdwConvert);
MMRESULT acmStreamUnprepareHeader(HACMSTREAM has, ACMSTREAMHEADER* pash, uint32_t fdwUnprepare);
MMRESULT acmStreamClose(HACMSTREAM has, uint32_t fdwClose);
