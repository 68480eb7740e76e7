// The class library's streams: the abstract stream with its block copy, the file stream
// (with the class library's open modes and share modes) and the memory stream. Qt-free.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Exception.h"

namespace vcl {

class EStreamError : public Exception {
  using Exception::Exception;
};
class EFCreateError : public EStreamError {
  using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
  using EStreamError::EStreamError;
};
class EReadError : public EStreamError {
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
  using EStreamError::EStreamError;
};

// The class library's string list, as the system uses it: an ordered list of 8-bit texts.
using TStringList = std::vector<std::string>;

enum TSeekOrigin : uint16_t { soFromBeginning = 0, soFromCurrent = 1, soFromEnd = 2 };

class TStream {
 public:
  virtual ~TStream() = default;
  // Up to count bytes; the number moved (0 at the end).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // The new position; raises EStreamError where the stream cannot go.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t GetSize();
  virtual void SetSize(int64_t size) = 0;

  int64_t GetPosition() { return Seek(0, soFromCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, soFromBeginning); }
  int64_t Size() { return GetSize(); }
  int64_t Position() { return GetPosition(); }

  // All count bytes, or EReadError / EWriteError ("Stream read error", "Stream write error",
  // or what the stream knows of the failure).
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies count bytes from source's position; count 0 copies all of source from its start.
  // Returns the bytes copied.
  int64_t CopyFrom(TStream& source, int64_t count);

 protected:
  // Raised by ReadBuffer and WriteBuffer after got of count bytes moved.
  [[noreturn]] virtual void RaiseReadError(int64_t got, int64_t count);
  [[noreturn]] virtual void RaiseWriteError(int64_t done, int64_t count);
};

// Open modes and share modes of the file stream, combined with |.
enum : uint16_t {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyNone = 0x0040,
  fmCreate = 0xFF00,  // create or truncate, for reading and writing, exclusive
};

// A file opened in a mode of the class library. The share modes hold as advisory locks
// among the programs that take them: exclusive is a write lock, deny-write a read lock.
// Its errors name the file and the system's reason (a full disk, an I/O error).
class TFileStream : public TStream {
 public:
  // Raises EFCreateError or EFOpenError naming the file and the system's reason.
  TFileStream(const std::string& FileName, uint16_t Mode);
  // Takes over a file already open for reading and writing; ShownName is the name its
  // errors give.
  TFileStream(int Handle, const std::string& FileName, const std::string& ShownName);
  // Releases the file without a word; a writer that must know its bytes reached the file
  // calls Close first.
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  // Reads up to count bytes, fewer only where the file ends; a read the system fails raises
  // EReadError naming the file and the cause, where Read would return short as at the end.
  int64_t ReadUpTo(void* buffer, int64_t count);
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;

  // Closes the file; raises EWriteError when the system reports a failure (where a deferred
  // write error shows). The file is released either way.
  void Close();

  const std::string& FileName() const { return FileName_; }
  // The name errors give: the file's, or for the new file of a replacement the one it replaces
  // (a file in a staging folder: the path it will have).
  const std::string& ShownName() const { return ShownName_; }
  int Handle() const { return Handle_; }

  // Whether the host can copy count bytes from source's position to this file.
  bool CanCopyFrom(TFileStream& source, int64_t count);
  // Copies count bytes from source's position to this file's position through the host,
  // raising as a read of the source and a write of this file would.
  void CopyBlockFrom(TFileStream& source, int64_t count);

 protected:
  [[noreturn]] void RaiseReadError(int64_t got, int64_t count) override;
  [[noreturn]] void RaiseWriteError(int64_t done, int64_t count) override;

 private:
  std::string FileName_;
  std::string ShownName_;
  int Handle_ = -1;
  int LastError_ = 0;  // errno of the last failed read or write
};

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  ~TMemoryStream() override;
  TMemoryStream(const TMemoryStream&) = delete;
  TMemoryStream& operator=(const TMemoryStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override { return Size_; }
  // As the class library's: bytes that a larger size adds are not cleared; the caller fills
  // them (a write past the end does clear the gap it leaves).
  void SetSize(int64_t size) override;
  // Room for that many bytes, so that growing up to it moves nothing.
  void SetCapacity(int64_t capacity);

  void Clear();
  unsigned char* Memory() { return Data_; }
  const unsigned char* Memory() const { return Data_; }
  void LoadFromStream(TStream& source);
  void SaveToStream(TStream& dest) const;
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName) const;

 private:
  void Grow(int64_t capacity);

  unsigned char* Data_ = nullptr;
  int64_t Size_ = 0, Capacity_ = 0, Position_ = 0;
};

// The streaming system's filer, as far as a persistent object defines binary properties
// of its own: a reader or writer calls back the property's read or write procedure.
class TFiler {
 public:
  virtual ~TFiler() = default;
  virtual void DefineBinaryProperty(const std::string& Name, const std::function<void(TStream&)>& ReadData,
                                    const std::function<void(TStream&)>& WriteData, bool HasData) = 0;
};

// Base of objects with streamed properties.
class TPersistent {
 public:
  virtual ~TPersistent() = default;
  virtual void DefineProperties(TFiler&) {}
};

}  // namespace vcl

// The files written whole, which callers of the streams find here.
#include "platform/vcl/ReplacementFile.h"
