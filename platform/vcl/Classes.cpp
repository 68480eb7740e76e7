#include "platform/vcl/Classes.h"

#include "platform/vcl/IoFaults.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vcl {

int64_t TStream::GetSize() {
  int64_t pos = Seek(0, soFromCurrent);
  int64_t size = Seek(0, soFromEnd);
  Seek(pos, soFromBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count == 0) return;
  const int64_t got = Read(buffer, count);
  if (got != count) RaiseReadError(got, count);
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count == 0) return;
  const int64_t done = Write(buffer, count);
  if (done != count) RaiseWriteError(done, count);
}

void TStream::RaiseReadError(int64_t, int64_t) { throw EReadError("Stream read error"); }

void TStream::RaiseWriteError(int64_t, int64_t) { throw EWriteError("Stream write error"); }

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  const int64_t result = count;
  // A memory stream's bytes are already in memory: written in one piece, with no buffer.
  auto* memory = dynamic_cast<TMemoryStream*>(&source);
  if (memory && memory != this) {
    const int64_t at = memory->Position();
    if (at + count > memory->Size()) throw EReadError("Stream read error");
    WriteBuffer(memory->Memory() + at, count);
    memory->SetPosition(at + count);
    return result;
  }
  // Into a memory stream: read straight into its memory.
  auto* into = dynamic_cast<TMemoryStream*>(this);
  if (into && &source != this) {
    const int64_t at = into->Position();
    into->SetCapacity(at + count);
    const int64_t size = into->Size();
    if (at + count > size) into->SetSize(at + count);
    if (at > size) std::memset(into->Memory() + size, 0, static_cast<size_t>(at - size));
    // Through ReadBuffer, so a short read raises the source's own error (a file names itself).
    try {
      source.ReadBuffer(into->Memory() + at, count);
    } catch (...) {
      into->SetSize(std::max(size, at));
      throw;
    }
    into->SetPosition(at + count);
    return result;
  }
  constexpr int64_t kBlock = 64 * 1024;
  // Between two files that the host can copy between: block by block inside its page cache,
  // without a pass through ours.
  auto* from = dynamic_cast<TFileStream*>(&source);
  auto* to = dynamic_cast<TFileStream*>(this);
  if (from && to && to->CanCopyFrom(*from, count)) {
    while (count > 0) {
      const int64_t n = std::min(count, kBlock);
      to->CopyBlockFrom(*from, n);
      count -= n;
    }
    return result;
  }
  std::vector<unsigned char> buffer(static_cast<size_t>(std::min<int64_t>(count, kBlock)));
  while (count > 0) {
    int64_t n = std::min<int64_t>(count, static_cast<int64_t>(buffer.size()));
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    count -= n;
  }
  return result;
}

// ---- TFileStream ----

TFileStream::TFileStream(const std::string& FileName, uint16_t Mode)
    : FileName_(FileName), ShownName_(vcl::ShownName(FileName)) {
  const bool create = Mode == fmCreate;
  int flags = O_CLOEXEC;
  switch (create ? fmOpenReadWrite : Mode & 3) {
    case fmOpenWrite: flags |= O_WRONLY; break;
    case fmOpenReadWrite: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
  }
  if (create) flags |= O_CREAT;
  // A file stream is a regular file, as the platform's file open gives: a folder would open
  // here and read as nothing, a FIFO would block until a writer came. The open does not block.
  Handle_ = iofaults::Failing(iofaults::Op::FileOpen) ? -1 : ::open(FileName.c_str(), flags | O_NONBLOCK | O_NOCTTY, 0666);
  int err = errno;
  const char* not_a_file = nullptr;
  struct stat kind {};
  if (Handle_ >= 0 && (::fstat(Handle_, &kind) != 0 || !S_ISREG(kind.st_mode))) {
    not_a_file = S_ISDIR(kind.st_mode) ? "Is a directory" : "Not a regular file";
    ::close(Handle_);
    Handle_ = -1;
  }
  if (Handle_ >= 0) ::fcntl(Handle_, F_SETFL, ::fcntl(Handle_, F_GETFL) & ~O_NONBLOCK);
  if (Handle_ >= 0 && create) iofaults::Wrote();
  int lock = 0;
  uint16_t share = create ? fmShareExclusive : Mode & 0xF0;
  if (share == fmShareExclusive) lock = LOCK_EX;
  if (share == fmShareDenyWrite) lock = LOCK_SH;
  if (Handle_ >= 0 && lock && ::flock(Handle_, lock | LOCK_NB) != 0) {
    err = errno == EWOULDBLOCK ? EBUSY : errno;
    ::close(Handle_);
    Handle_ = -1;
  }
  // Truncate only once the lock is ours, so a file in use is never emptied. A file that is
  // empty already is left alone: truncating it would make ext4 write the whole file out
  // when it is closed, as it does for a file rewritten in place.
  struct stat st {};
  if (Handle_ >= 0 && create && (::fstat(Handle_, &st) != 0 || st.st_size != 0)) {
    if (::ftruncate(Handle_, 0) != 0) {
      err = errno;
      ::close(Handle_);
      Handle_ = -1;
    } else {
      iofaults::Wrote();
    }
  }
  if (Handle_ < 0) {
    std::string reason = not_a_file       ? not_a_file
                         : err == EBUSY ? "The file is in use by another process."
                                        : std::strerror(err);
    if (create) throw EFCreateError("Cannot create file \"" + ShownName_ + "\". " + reason);
    throw EFOpenError("Cannot open file \"" + ShownName_ + "\". " + reason);
  }
}

TFileStream::TFileStream(int Handle, const std::string& FileName, const std::string& ShownName)
    : FileName_(FileName), ShownName_(ShownName), Handle_(Handle) {}

TFileStream::~TFileStream() {
  if (Handle_ >= 0) ::close(Handle_);
}

void TFileStream::Close() {
  if (Handle_ < 0) return;
  const int fd = Handle_;
  Handle_ = -1;
  int err = 0;
  if (iofaults::Failing(iofaults::Op::FileClose)) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) throw EWriteError("Cannot close file \"" + ShownName_ + "\". " + std::strerror(err));
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  LastError_ = 0;
  if (count > 0 && iofaults::Failing(iofaults::Op::FileRead)) {
    LastError_ = errno;
    return 0;
  }
  int64_t done = 0;
  auto* out = static_cast<char*>(buffer);
  while (done < count) {
    ssize_t n = ::read(Handle_, out + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) LastError_ = errno;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  LastError_ = 0;
  if (count > 0 && iofaults::Failing(iofaults::Op::FileWrite)) {
    LastError_ = errno;
    return 0;
  }
  const auto* in = static_cast<const char*>(buffer);
  int error = 0;
  const int64_t done = iofaults::WriteWhatFits(
      count, [&](int64_t at, int64_t left) { return ::write(Handle_, in + at, static_cast<size_t>(left)); }, error);
  if (error) LastError_ = error;
  return done;
}

bool TFileStream::CanCopyFrom(TFileStream& source, int64_t count) {
  struct stat a {}, b {};
  if (::fstat(source.Handle_, &a) != 0 || ::fstat(Handle_, &b) != 0) return false;
  // Not within one file: the host refuses ranges that overlap, as a block moving down may.
  if (!S_ISREG(a.st_mode) || !S_ISREG(b.st_mode) || a.st_dev != b.st_dev || a.st_ino == b.st_ino) return false;
  // A source that cannot supply the count takes the ordinary way, which fails at the block
  // that runs short before writing any of it.
  const off_t at = ::lseek(source.Handle_, 0, SEEK_CUR);
  return at >= 0 && a.st_size - at >= count;
}

void TFileStream::CopyBlockFrom(TFileStream& source, int64_t count) {
  // To the fault seam, one read of the source and one write here, as the ordinary way.
  source.LastError_ = LastError_ = 0;
  if (iofaults::Failing(iofaults::Op::FileRead)) {
    source.LastError_ = errno;
    source.RaiseReadError(0, count);
  }
  if (iofaults::Failing(iofaults::Op::FileWrite)) {
    LastError_ = errno;
    RaiseWriteError(0, count);
  }
  int error = 0;
  const int64_t done = iofaults::WriteWhatFits(
      count,
      [&](int64_t, int64_t left) {
        return ::copy_file_range(source.Handle_, nullptr, Handle_, nullptr, static_cast<size_t>(left), 0);
      },
      error);
  if (error) LastError_ = error;
  if (done != count) RaiseWriteError(done, count);
}

int64_t TFileStream::ReadUpTo(void* buffer, int64_t count) {
  const int64_t got = Read(buffer, count);
  if (got < count && LastError_ != 0) RaiseReadError(got, count);
  return got;
}

void TFileStream::RaiseReadError(int64_t got, int64_t count) {
  const std::string reason = LastError_ != 0 ? std::strerror(LastError_)
                                             : "The file ends after " + std::to_string(got) + " of " +
                                                   std::to_string(count) + " bytes.";
  throw EReadError("Cannot read from file \"" + ShownName_ + "\". " + reason);
}

void TFileStream::RaiseWriteError(int64_t done, int64_t count) {
  const std::string reason = LastError_ != 0 ? std::strerror(LastError_)
                                             : "Only " + std::to_string(done) + " of " + std::to_string(count) +
                                                   " bytes were written.";
  throw EWriteError("Cannot write to file \"" + ShownName_ + "\". " + reason);
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == soFromCurrent ? SEEK_CUR : origin == soFromEnd ? SEEK_END : SEEK_SET;
  off_t pos = iofaults::Failing(iofaults::Op::FileSeek) ? -1 : ::lseek(Handle_, offset, whence);
  if (pos < 0) throw EStreamError("Cannot seek in file \"" + ShownName_ + "\". " + std::strerror(errno));
  return pos;
}

void TFileStream::SetSize(int64_t size) {
  if (iofaults::Failing(iofaults::Op::FileSetSize) || ::ftruncate(Handle_, size) != 0)
    throw EStreamError("Cannot set the size of file \"" + ShownName_ + "\". " + std::strerror(errno));
  iofaults::Wrote();
  if (GetPosition() > size) SetPosition(size);
}

// ---- TMemoryStream ----

TMemoryStream::~TMemoryStream() { std::free(Data_); }

void TMemoryStream::Grow(int64_t capacity) {
  if (capacity <= Capacity_) return;
  // Not cleared: every byte is written before it is read. Large blocks grow by remapping,
  // never by copying, and huge pages spare them most of their page faults.
  auto* grown = static_cast<unsigned char*>(std::realloc(Data_, static_cast<size_t>(capacity)));
  if (!grown) throw std::bad_alloc();
  Data_ = grown;
  Capacity_ = capacity;
  constexpr int64_t kHuge = 2 << 20;
  if (capacity >= 4 * kHuge) {
    const auto at = reinterpret_cast<uintptr_t>(Data_);
    const uintptr_t from = (at + kHuge - 1) & ~uintptr_t(kHuge - 1), to = (at + capacity) & ~uintptr_t(kHuge - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  }
}

void TMemoryStream::SetCapacity(int64_t capacity) { Grow(capacity); }

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  int64_t n = std::clamp<int64_t>(Size_ - Position_, 0, std::max<int64_t>(count, 0));
  if (n > 0) std::memcpy(buffer, Data_ + Position_, static_cast<size_t>(n));
  Position_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const int64_t end = Position_ + count;
  // Doubling keeps a stream that grows by small writes linear.
  if (end > Capacity_) Grow(std::max(end, 2 * Capacity_));
  if (Position_ > Size_) std::memset(Data_ + Size_, 0, static_cast<size_t>(Position_ - Size_));
  std::memcpy(Data_ + Position_, buffer, static_cast<size_t>(count));
  Position_ = end;
  Size_ = std::max(Size_, end);
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == soFromCurrent ? Position_ : origin == soFromEnd ? Size_ : 0;
  int64_t pos = base + offset;
  if (pos < 0) throw EStreamError("Invalid stream position");
  Position_ = pos;  // past the end is allowed; a write there fills the gap with zeros
  return Position_;
}

void TMemoryStream::SetSize(int64_t size) {
  if (size < 0) throw EStreamError("Invalid stream size");
  Grow(size);
  Size_ = size;
  if (Position_ > size) Position_ = size;
}

void TMemoryStream::Clear() {
  std::free(std::exchange(Data_, nullptr));
  Size_ = Capacity_ = Position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
  source.SetPosition(0);
  int64_t size = source.Size();
  SetSize(size);
  source.ReadBuffer(Data_, size);
  Position_ = 0;
}

void TMemoryStream::SaveToStream(TStream& dest) const {
  dest.WriteBuffer(Data_, Size_);
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const std::string& FileName) const {
  TFileStream file(FileName, fmCreate);
  SaveToStream(file);
}

}  // namespace vcl
