// Multimedia file I/O: buffered files with the RIFF chunk calls (descend into a chunk, find a
// chunk inside its parent, create a chunk, ascend out of it writing its size and pad byte).
// Positions and sizes are the 32-bit ones of RIFF files. Qt-free.
#pragma once

#include <cstdint>
#include <cstdio>  // SEEK_SET, SEEK_CUR, SEEK_END for mmioSeek

using FOURCC = uint32_t;
using MMRESULT = uint32_t;

struct MMIOFile;
using HMMIO = MMIOFile*;

constexpr FOURCC mmioFOURCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}
constexpr FOURCC FOURCC_RIFF = mmioFOURCC('R', 'I', 'F', 'F');
constexpr FOURCC FOURCC_LIST = mmioFOURCC('L', 'I', 'S', 'T');

enum : MMRESULT {
  MMSYSERR_NOERROR = 0,
  MMSYSERR_INVALHANDLE = 5,
  MMSYSERR_INVALFLAG = 10,
  MMSYSERR_INVALPARAM = 11,
  MMIOERR_FILENOTFOUND = 257,
  MMIOERR_CANNOTOPEN = 259,
  MMIOERR_CANNOTCLOSE = 260,
  MMIOERR_CANNOTREAD = 261,
  MMIOERR_CANNOTWRITE = 262,
  MMIOERR_CANNOTSEEK = 263,
  MMIOERR_CHUNKNOTFOUND = 265,
  MMIOERR_ACCESSDENIED = 268,
};

enum : uint32_t {
  // mmioOpen: access (one of), creation and buffering.
  MMIO_READ = 0x00000000,
  MMIO_WRITE = 0x00000001,
  MMIO_READWRITE = 0x00000002,
  MMIO_CREATE = 0x00001000,  // create, or truncate an existing file
  MMIO_ALLOCBUF = 0x00010000,  // buffered through a buffer of MMIO_DEFAULTBUFFER bytes
  // mmioDescend
  MMIO_FINDCHUNK = 0x0010,
  // mmioCreateChunk
  MMIO_CREATERIFF = 0x0020,
  // MMCKINFO.dwFlags: the chunk was created here, so ascending writes its size.
  MMIO_DIRTY = 0x10000000,
};

// Large enough that a sequential reader makes few calls of the host.
constexpr uint32_t MMIO_DEFAULTBUFFER = 64 * 1024;

struct MMCKINFO {
  FOURCC ckid = 0;
  uint32_t cksize = 0;
  FOURCC fccType = 0;  // form or list type, for RIFF and LIST chunks
  uint32_t dwDataOffset = 0;  // file offset of the chunk's data (for RIFF/LIST: of fccType)
  uint32_t dwFlags = 0;
};

// What mmioGetInfo reports, and where mmioOpen leaves its error.
struct MMIOINFO {
  uint32_t dwFlags = 0;  // the open flags
  MMRESULT wErrorRet = 0;  // mmioOpen: why the open failed
  int32_t cchBuffer = 0;  // size of the I/O buffer, 0 when unbuffered
  uint32_t adwInfo[3] = {};  // adwInfo[0]: the file descriptor
  HMMIO hmmio = nullptr;
};

// Opens a file; a null handle on failure (the reason in lpmmioinfo->wErrorRet when given).
HMMIO mmioOpen(const char* szFilename, MMIOINFO* lpmmioinfo, uint32_t dwOpenFlags);
// Flushes and closes; the handle is gone even when the flush fails.
MMRESULT mmioClose(HMMIO hmmio, uint32_t wFlags);
// Bytes moved, 0 at the end of the file, -1 on failure.
int32_t mmioRead(HMMIO hmmio, void* pch, int32_t cch);
int32_t mmioWrite(HMMIO hmmio, const void* pch, int32_t cch);
// Origin SEEK_SET, SEEK_CUR or SEEK_END; the new position, or -1 (the position stays).
int32_t mmioSeek(HMMIO hmmio, int32_t lOffset, int iOrigin);
MMRESULT mmioFlush(HMMIO hmmio, uint32_t fuFlush);
MMRESULT mmioGetInfo(HMMIO hmmio, MMIOINFO* pmmioinfo, uint32_t fuInfo);
// Reads the chunk header at the file position (with MMIO_FINDCHUNK: the first chunk whose
// identifier is lpck->ckid, skipping others with their pad bytes), never beyond the end of
// lpckParent's data; leaves the position at the chunk's data (behind fccType for RIFF/LIST).
MMRESULT mmioDescend(HMMIO hmmio, MMCKINFO* lpck, const MMCKINFO* lpckParent, uint32_t wFlags);
// For a chunk created here (MMIO_DIRTY): its size becomes position - dwDataOffset, written
// into its header, with a zero pad byte behind an odd size. Then the position moves behind
// the chunk and its pad byte.
MMRESULT mmioAscend(HMMIO hmmio, MMCKINFO* lpck, uint32_t wFlags);
// Writes a chunk header at the file position (MMIO_CREATERIFF: a "RIFF" form of type
// lpck->fccType); leaves the position at the chunk's data.
MMRESULT mmioCreateChunk(HMMIO hmmio, MMCKINFO* lpck, uint32_t wFlags);
