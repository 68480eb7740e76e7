// Test seam of the PC file layers (the file streams and the multimedia file I/O), in the
// manner of the driver's harness: make the n-th call of a named operation fail, cap the bytes
// that may still be written, count calls. The program never arms it; unarmed, every
// check is a counter increment. Qt-free.
//
// Operations, by name:
//   file streams  "FileOpen" "FileRead" "FileWrite" "FileSeek" "FileSetSize" "FileClose"
//                 "FileRename" (a finished file put in the place of another)
//                 "DirCreate" (a directory made by name)
//                 "FileSync" (a file or folder made durable before or after it takes its name)
//                 "FileLock" (the lock on a file or folder not finished yet)
//   multimedia    "mmioOpen" "mmioClose" "mmioRead" "mmioWrite" "mmioSeek" "mmioFlush"
//                 "mmioGetInfo" "mmioDescend" "mmioAscend" "mmioCreateChunk"
// A failing call does none of its work and fails as that call fails: the file streams with
// the given errno as the system's reason, the multimedia calls with their own failure result
// (a null handle, -1, or an MMIOERR code). A failing close still releases the file.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace vcl::iofaults {

enum class Op {
  FileOpen, FileRead, FileWrite, FileSeek, FileSetSize, FileClose, FileRename, DirCreate, FileSync, FileLock,
  mmioOpen, mmioClose, mmioRead, mmioWrite, mmioSeek, mmioFlush, mmioGetInfo, mmioDescend, mmioAscend,
  mmioCreateChunk,
  Count_
};

// The nth call from now (1 = the next one) of the named operation fails with error.
// False, arming nothing, for an unknown name or nth < 1.
bool FailCall(const std::string& op, int nth, int error = EIO);
// Bytes the two layers may still put into files; a write past it moves what fits and fails
// with ENOSPC, as on a full disk. Negative: no limit.
void SetCapacity(int64_t bytes);
// Calls of the named operation since the last reset; -1 for an unknown name.
int CallCount(const std::string& op);
// While on, the running total of bytes at the end of each write, from 0 when switched on:
// where a full disk can cut a run short.
void RecordWrites(bool on);
std::vector<int64_t> WriteEnds();
// The crash seam: ends the process as a crash would (SIGKILL: nothing flushed, closed or
// released) at the start of the nth call from now of any operation, or right after the nth
// host write from now (bytes written, a file made or cut to size, a rename, a removal, a
// directory made). 0: not on that count.
void CrashAt(int nth_call, int nth_write);
// Calls of every operation, and host writes, since the last reset.
int Calls();
int HostWrites();
// No rule, no limit, no record, no crash point, counts at 0.
void Reset();

// For the layers. One call of op: true when it is to fail, with errno set to the error.
bool Failing(Op op);
// Of count bytes about to be written, how many the capacity lets through (and takes).
int64_t Room(int64_t count);
// One host write done; where the crash seam ends the process.
void Wrote();

// Writes count bytes as the capacity lets them through: what fits, then a refusal, as a full
// disk. `step(done, left)` is one host write of up to `left` bytes from offset `done` of the
// data, answering as write(2). Returns the bytes written; `error` is the host's errno for a
// write it refused, ENOSPC where the capacity ran out, and otherwise 0 (also after a write
// that took nothing). Every layer writes through this, so that none asks the host for more
// than fits.
template <class Step>
int64_t WriteWhatFits(int64_t count, Step&& step, int& error) {
  const int64_t room = Room(count);
  int64_t done = 0;
  error = 0;
  while (done < room) {
    const ssize_t n = step(done, room - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    done += n;
    Wrote();
  }
  if (done == room && room < count) error = ENOSPC;
  return done;
}

}  // namespace vcl::iofaults
