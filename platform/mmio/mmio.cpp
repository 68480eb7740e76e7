/*
 * Reads and writes files through a handle with a logical position and an optional memory window,
 * and builds the RIFF chunk calls on top of that. Reads and writes go through read_bytes and
 * write_bytes, which serve them from the window where they can and flush pending bytes before the
 * window moves. Chunk calls take their place from the handle's position, so a chunk is created,
 * filled and then ascended, inner chunks before outer ones. Errors of buffered writes may first
 * show at a later flush or at close.
 */
#include "platform/mmio/mmio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/mmio/mmreg.h"
#include "platform/vcl/IoFaults.h"

// One open file. The buffer is a window of the file starting at buf_off: its first buf_len
// bytes are the file's (read from it, or written and perhaps not yet flushed); the dirty range
// is what the file has not seen yet. The logical position may lie anywhere.
struct MMIOFile {
  int fd = -1;
  uint32_t open_flags = 0;
  bool can_read = false;
  bool can_write = false;
  // Kept here and not in the descriptor: file access uses pread and pwrite with explicit offsets,
  // so a seek needs no system call.
  int64_t pos = 0;
  std::vector<uint8_t> buf;  // empty when unbuffered
  int64_t buf_off = 0;
  int64_t buf_len = 0;
  // Both ends are offsets within buf, not in the file: with buf_off 1000, a dirty range of 10 to
  // 14 stands for file bytes 1010 to 1013.
  int64_t dirty_lo = 0;
  int64_t dirty_hi = 0;  // nothing dirty while dirty_hi <= dirty_lo
};

namespace {

using vcl::iofaults::Failing;
using vcl::iofaults::Op;

constexpr int64_t kMaxPosition = std::numeric_limits<int32_t>::max();
// Chunk offsets and sizes are 32-bit unsigned fields, whereas positions handed back by mmioSeek
// must fit a signed 32-bit result.
constexpr int64_t kMaxOffset = std::numeric_limits<uint32_t>::max();

// Up to n bytes at off; false on an error. A short count means the end of the file.
bool pread_full(int fd, uint8_t* p, int64_t n, int64_t off, int64_t* got) {
  *got = 0;
  while (*got < n) {
    ssize_t r = ::pread(fd, p + *got, static_cast<size_t>(n - *got), off + *got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) break;
    *got += r;
  }
  return true;
}

// All n bytes at off; false on an error, with `written` (when given) the bytes that reached the
// file before it.
bool pwrite_full(int fd, const uint8_t* p, int64_t n, int64_t off, int64_t* written = nullptr) {
  int error = 0;
  const int64_t done = vcl::iofaults::WriteWhatFits(
      n, [&](int64_t at, int64_t left) { return ::pwrite(fd, p + at, static_cast<size_t>(left), off + at); }, error);
  if (written) *written = done;
  if (done == n) return true;
  // A host write that took nothing without a reason still leaves the file short.
  errno = error ? error : EIO;
  return false;
}

// The window itself stays valid after a flush. If 30 of 100 dirty bytes get out before an error,
// dirty_lo moves up by 30, so the remaining 70 stay pending.
bool flush_buffer(MMIOFile* f) {
  if (f->dirty_hi > f->dirty_lo) {
    int64_t done = 0;
    const bool ok =
        pwrite_full(f->fd, f->buf.data() + f->dirty_lo, f->dirty_hi - f->dirty_lo, f->buf_off + f->dirty_lo, &done);
    // What reached the file is no longer owed to it; a later flush writes only the rest.
    f->dirty_lo += done;
    if (!ok) return false;
    f->dirty_lo = f->dirty_hi = 0;
  }
  return true;
}

bool in_buffer(const MMIOFile* f) { return f->pos >= f->buf_off && f->pos < f->buf_off + f->buf_len; }

// Bytes read at the position (fewer at the end of the file), or -1.
int64_t read_bytes(MMIOFile* f, uint8_t* out, int64_t n) {
  // A handle opened for writing alone fails here even for a zero-length read.
  if (!f->can_read) return -1;
  int64_t done = 0;
  while (done < n) {
    int64_t want = n - done;
    if (in_buffer(f)) {
      int64_t k = std::min(want, f->buf_off + f->buf_len - f->pos);
      std::memcpy(out + done, f->buf.data() + (f->pos - f->buf_off), static_cast<size_t>(k));
      done += k;
      f->pos += k;
      continue;
    }
    // Pending bytes must reach the file first: a direct read may cover the same range, and a
    // refill overwrites the buffer that holds them.
    if (!flush_buffer(f)) return -1;
    int64_t got = 0;
    // A request at least as large as the window goes straight to the caller's memory. The window
    // keeps its place and contents, which still match the file after the flush.
    if (f->buf.empty() || want >= static_cast<int64_t>(f->buf.size())) {
      if (!pread_full(f->fd, out + done, want, f->pos, &got)) return -1;
      done += got;
      f->pos += got;
      break;
    }
    f->buf_off = f->pos;
    // Emptied before the read, so that a failed refill cannot leave the old bytes passing for
    // those at the new offset.
    f->buf_len = 0;
    if (!pread_full(f->fd, f->buf.data(), static_cast<int64_t>(f->buf.size()), f->pos, &got)) return -1;
    f->buf_len = got;
    if (got == 0) break;
  }
  return done;
}

// All n bytes at the position, or -1.
int64_t write_bytes(MMIOFile* f, const uint8_t* in, int64_t n) {
  if (!f->can_write) return -1;
  const int64_t cap = static_cast<int64_t>(f->buf.size());
  int64_t done = 0;
  while (done < n) {
    int64_t want = n - done;
    // Into the buffer where that keeps its window without a gap.
    if (cap > 0 && f->pos >= f->buf_off && f->pos <= f->buf_off + f->buf_len && f->pos < f->buf_off + cap) {
      int64_t at = f->pos - f->buf_off;
      int64_t k = std::min(want, cap - at);
      std::memcpy(f->buf.data() + at, in + done, static_cast<size_t>(k));
      // One range covers all pending changes. Bytes between two separate writes may be included,
      // which is harmless because the window has no gaps and they hold the file's own contents.
      if (f->dirty_hi > f->dirty_lo) {
        f->dirty_lo = std::min(f->dirty_lo, at);
        f->dirty_hi = std::max(f->dirty_hi, at + k);
      } else {
        f->dirty_lo = at;
        f->dirty_hi = at + k;
      }
      f->buf_len = std::max(f->buf_len, at + k);
      done += k;
      f->pos += k;
      continue;
    }
    if (!flush_buffer(f)) return -1;
    if (cap == 0 || want >= cap) {
      if (!pwrite_full(f->fd, in + done, want, f->pos)) return -1;
      f->buf_len = 0;  // the window may hold the old bytes of this range
      f->pos += want;
      done += want;
      break;
    }
    // The window restarts empty at the position without reading the file, so this also works on a
    // write-only handle; the next pass then copies into it.
    f->buf_off = f->pos;
    f->buf_len = 0;
  }
  return done;
}

int64_t file_size(MMIOFile* f) {
  struct stat st;
  if (::fstat(f->fd, &st) != 0) return -1;
  int64_t size = st.st_size;
  // Unflushed bytes may reach past the size the system knows, so the end of the window counts too.
  if (f->dirty_hi > f->dirty_lo) size = std::max(size, f->buf_off + f->buf_len);
  return size;
}

}  // namespace

// Returns a handle that mmioClose must release, or nullptr with the reason in wErrorRet when an
// info block is given.
HMMIO mmioOpen(const char* szFilename, MMIOINFO* lpmmioinfo, uint32_t dwOpenFlags) {
  auto fail = [&](MMRESULT why) -> HMMIO {
    if (lpmmioinfo) lpmmioinfo->wErrorRet = why;
    return nullptr;
  };
  const uint32_t known = MMIO_WRITE | MMIO_READWRITE | MMIO_CREATE | MMIO_ALLOCBUF;
  const uint32_t access = dwOpenFlags & (MMIO_WRITE | MMIO_READWRITE);
  if (!szFilename) return fail(MMSYSERR_INVALPARAM);
  // Creating truncates the file, so it is refused without write access, as are both access flags
  // together.
  if ((dwOpenFlags & ~known) || access == (MMIO_WRITE | MMIO_READWRITE) ||
      ((dwOpenFlags & MMIO_CREATE) && access == MMIO_READ))
    return fail(MMSYSERR_INVALFLAG);
  int oflags = O_CLOEXEC | (access == MMIO_READ ? O_RDONLY : access == MMIO_WRITE ? O_WRONLY : O_RDWR);
  if (dwOpenFlags & MMIO_CREATE) oflags |= O_CREAT | O_TRUNC;
  int fd = Failing(Op::mmioOpen) ? -1 : ::open(szFilename, oflags, 0666);
  if (fd < 0) {
    if (errno == ENOENT) return fail(MMIOERR_FILENOTFOUND);
    if (errno == EACCES || errno == EPERM || errno == EROFS) return fail(MMIOERR_ACCESSDENIED);
    return fail(MMIOERR_CANNOTOPEN);
  }
  struct stat st;
  // A directory can be opened for reading without an error, so it has to be turned away here.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return fail(MMIOERR_CANNOTOPEN);
  }
  if (dwOpenFlags & MMIO_CREATE) vcl::iofaults::Wrote();
  auto* f = new MMIOFile;
  f->fd = fd;
  f->open_flags = dwOpenFlags;
  f->can_read = access != MMIO_WRITE;
  f->can_write = access != MMIO_READ;
  // The size set here is the window's capacity from now on; an empty vector makes every transfer
  // go directly to the file.
  if (dwOpenFlags & MMIO_ALLOCBUF) f->buf.resize(MMIO_DEFAULTBUFFER);
  if (lpmmioinfo) lpmmioinfo->wErrorRet = MMSYSERR_NOERROR;
  return f;
}

// Once the flags are accepted the handle is freed, even when an error is returned, so it must not
// be used or closed again. A failed flush takes precedence over a failed close in the result.
MMRESULT mmioClose(HMMIO hmmio, uint32_t wFlags) {
  if (!hmmio) return MMSYSERR_INVALHANDLE;
  if (wFlags) return MMSYSERR_INVALFLAG;
  if (Failing(Op::mmioClose)) {
    ::close(hmmio->fd);
    delete hmmio;
    return MMIOERR_CANNOTWRITE;
  }
  MMRESULT result = flush_buffer(hmmio) ? MMSYSERR_NOERROR : MMIOERR_CANNOTWRITE;
  if (::close(hmmio->fd) != 0 && result == MMSYSERR_NOERROR) result = MMIOERR_CANNOTCLOSE;
  delete hmmio;
  return result;
}

int32_t mmioRead(HMMIO hmmio, void* pch, int32_t cch) {
  if (!hmmio || cch < 0 || (cch > 0 && !pch) || Failing(Op::mmioRead)) return -1;
  return static_cast<int32_t>(read_bytes(hmmio, static_cast<uint8_t*>(pch), cch));
}

// With a buffer, success may mean just that the bytes were taken into the window.
int32_t mmioWrite(HMMIO hmmio, const void* pch, int32_t cch) {
  if (!hmmio || cch < 0 || (cch > 0 && !pch) || Failing(Op::mmioWrite)) return -1;
  return static_cast<int32_t>(write_bytes(hmmio, static_cast<const uint8_t*>(pch), cch));
}

int32_t mmioSeek(HMMIO hmmio, int32_t lOffset, int iOrigin) {
  if (!hmmio || Failing(Op::mmioSeek)) return -1;
  int64_t base;
  switch (iOrigin) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = hmmio->pos; break;
    case SEEK_END: base = file_size(hmmio); break;
    default: return -1;
  }
  if (base < 0) return -1;
  // A position past the end is allowed: reading there yields 0 bytes, and writing there extends
  // the file.
  int64_t target = base + lOffset;
  if (target < 0 || target > kMaxPosition) return -1;
  hmmio->pos = target;
  return static_cast<int32_t>(target);
}

MMRESULT mmioFlush(HMMIO hmmio, uint32_t fuFlush) {
  if (!hmmio) return MMSYSERR_INVALHANDLE;
  if (fuFlush) return MMSYSERR_INVALFLAG;
  if (Failing(Op::mmioFlush)) return MMIOERR_CANNOTWRITE;
  return flush_buffer(hmmio) ? MMSYSERR_NOERROR : MMIOERR_CANNOTWRITE;
}

MMRESULT mmioGetInfo(HMMIO hmmio, MMIOINFO* pmmioinfo, uint32_t fuInfo) {
  if (!hmmio || !pmmioinfo) return MMSYSERR_INVALHANDLE;
  if (fuInfo) return MMSYSERR_INVALFLAG;
  if (Failing(Op::mmioGetInfo)) return MMSYSERR_INVALHANDLE;
  *pmmioinfo = MMIOINFO{};
  pmmioinfo->dwFlags = hmmio->open_flags;
  pmmioinfo->cchBuffer = static_cast<int32_t>(hmmio->buf.size());
  // The descriptor still belongs to the handle, and reads through it do not see bytes that are
  // waiting in the window.
  pmmioinfo->adwInfo[0] = static_cast<uint32_t>(hmmio->fd);
  pmmioinfo->hmmio = hmmio;
  return MMSYSERR_NOERROR;
}

// The position must be at a chunk header. On success it stands after the 8-byte header, or after
// the form type too for RIFF and LIST; lpck is left unchanged on failure, though the position may
// have moved.
MMRESULT mmioDescend(HMMIO hmmio, MMCKINFO* lpck, const MMCKINFO* lpckParent, uint32_t wFlags) {
  if (!hmmio || !lpck) return MMSYSERR_INVALPARAM;
  if (wFlags & ~MMIO_FINDCHUNK) return MMSYSERR_INVALFLAG;
  if (Failing(Op::mmioDescend)) return MMIOERR_CANNOTREAD;
  // The parent's size counts from its data offset, which includes its 4-byte form type.
  const int64_t end = lpckParent ? int64_t{lpckParent->dwDataOffset} + lpckParent->cksize : kMaxOffset;
  for (;;) {
    const int64_t start = hmmio->pos;
    if (start + 8 > end || start + 8 > kMaxOffset) return MMIOERR_CHUNKNOTFOUND;
    uint8_t header[12];
    int64_t got = read_bytes(hmmio, header, 8);
    if (got < 0) return MMIOERR_CANNOTREAD;
    if (got < 8) return MMIOERR_CHUNKNOTFOUND;
    const FOURCC id = mmreg::le32(header);
    const uint32_t size = mmreg::le32(header + 4);
    FOURCC type = 0;
    if (id == FOURCC_RIFF || id == FOURCC_LIST) {
      got = read_bytes(hmmio, header + 8, 4);
      if (got < 0) return MMIOERR_CANNOTREAD;
      if (got < 4) return MMIOERR_CHUNKNOTFOUND;
      type = mmreg::le32(header + 8);
    }
    if (!(wFlags & MMIO_FINDCHUNK) || id == lpck->ckid) {
      lpck->ckid = id;
      lpck->cksize = size;
      lpck->fccType = type;
      lpck->dwDataOffset = static_cast<uint32_t>(start + 8);
      // Clearing the flags keeps mmioAscend from rewriting the size of a chunk that was merely
      // read.
      lpck->dwFlags = 0;
      return MMSYSERR_NOERROR;
    }
    // Not the one: skip its data and pad byte. Each step moves on by at least 8 bytes.
    hmmio->pos = start + 8 + int64_t{size} + (size & 1);
  }
}

MMRESULT mmioAscend(HMMIO hmmio, MMCKINFO* lpck, uint32_t wFlags) {
  if (!hmmio || !lpck) return MMSYSERR_INVALPARAM;
  if (wFlags) return MMSYSERR_INVALFLAG;
  if (Failing(Op::mmioAscend)) return MMIOERR_CANNOTSEEK;
  // The position marks the end of the data, so the caller must be there. With data at 8 and the
  // position at 13, size 5 is stored at offset 4, a pad byte goes to 13, and the position ends at
  // 14. The pad is not counted in the size.
  if (lpck->dwFlags & MMIO_DIRTY) {
    const int64_t size = hmmio->pos - int64_t{lpck->dwDataOffset};
    // The size field lies in the 4 bytes before the data, hence the lower bound on the data
    // offset.
    if (size < 0 || size > kMaxOffset || lpck->dwDataOffset < 4) return MMIOERR_CANNOTWRITE;
    uint8_t le[4];
    mmreg::put_le32(le, static_cast<uint32_t>(size));
    hmmio->pos = int64_t{lpck->dwDataOffset} - 4;
    if (write_bytes(hmmio, le, 4) != 4) return MMIOERR_CANNOTWRITE;
    lpck->cksize = static_cast<uint32_t>(size);
    hmmio->pos = int64_t{lpck->dwDataOffset} + size;
    if (size & 1) {
      const uint8_t pad = 0;
      if (write_bytes(hmmio, &pad, 1) != 1) return MMIOERR_CANNOTWRITE;
    }
    lpck->dwFlags &= ~MMIO_DIRTY;
  }
  hmmio->pos = int64_t{lpck->dwDataOffset} + lpck->cksize + (lpck->cksize & 1);
  return MMSYSERR_NOERROR;
}

MMRESULT mmioCreateChunk(HMMIO hmmio, MMCKINFO* lpck, uint32_t wFlags) {
  if (!hmmio || !lpck) return MMSYSERR_INVALPARAM;
  if (wFlags & ~MMIO_CREATERIFF) return MMSYSERR_INVALFLAG;
  if (Failing(Op::mmioCreateChunk)) return MMIOERR_CANNOTWRITE;
  if (wFlags & MMIO_CREATERIFF) lpck->ckid = FOURCC_RIFF;
  const int64_t start = hmmio->pos;
  if (start + 8 > kMaxOffset) return MMIOERR_CANNOTWRITE;
  uint8_t header[12];
  mmreg::put_le32(header, lpck->ckid);
  // A provisional size from the caller; the dirty flag set below makes mmioAscend replace it with
  // the measured one.
  mmreg::put_le32(header + 4, lpck->cksize);
  mmreg::put_le32(header + 8, lpck->fccType);
  const int64_t n = (lpck->ckid == FOURCC_RIFF || lpck->ckid == FOURCC_LIST) ? 12 : 8;
  if (write_bytes(hmmio, header, n) != n) return MMIOERR_CANNOTWRITE;
  // Points just past the size field even for RIFF and LIST, so the form type counts as data: a
  // RIFF created at 0 has its data offset at 8 while writing continues at 12.
  lpck->dwDataOffset = static_cast<uint32_t>(start + 8);
  lpck->dwFlags = MMIO_DIRTY;
  return MMSYSERR_NOERROR;
}
