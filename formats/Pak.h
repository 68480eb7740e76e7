// The .a3k archive: a 1110-byte header, the stored files' data blocks one after another,
// and a directory of 271-byte entries at the offset the header names. All numbers are
// little-endian; the classes below read and write the fields one by one in file order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Classes.h"
#include "platform/vcl/Exception.h"

// Clears field[0..LastIndex] to NUL, then copies the first min(length, LastIndex + 1)
// characters of S into it: shorter strings end in NUL, longer ones fill the field without.
void CopyStrToArray(char* Field, int LastIndex, const std::string& S);

class TzulPakHeader {
 public:
  static constexpr int64_t kSize = 1110;

  TzulPakHeader();

  // The 1110 bytes at the stream's position, fields in file order. Reading, a field the
  // stream cannot supply whole keeps its value; writing, a short write raises.
  void ReadFromStream(vcl::TStream& Stream);
  void WriteToStream(vcl::TStream& Stream) const;

  std::string GetDescription() const;
  void SetDescription(const std::string& Value);
  void SetVersion(uint16_t Value) { Version_ = Value; }
  void SetRevision(uint16_t Value) { Revision_ = Value; }
  void SetDirOffset(uint32_t Value) { DirOffset_ = Value; }
  void SetEntryCount(uint32_t Value) { EntryCount_ = Value; }

  uint16_t Version() const { return Version_; }
  uint16_t Revision() const { return Revision_; }
  uint32_t DirOffset() const { return DirOffset_; }
  uint32_t EntryCount() const { return EntryCount_; }

 private:
  char Description_[50];
  char Tag_[16];
  unsigned char Reserved_[1024];
  unsigned char Spare_[8];
  uint32_t EntryCount_ = 0;
  uint32_t DirOffset_ = 0;
  // The defaults are the reverse of what the export sets (1 and 0), so a header left at
  // its defaults is refused by the importer.
  uint16_t Revision_ = 1;
  uint16_t Version_ = 0;
};

class TzulPakDirectoryItem {
 public:
  static constexpr int64_t kSize = 271;

  TzulPakDirectoryItem();

  void ReadFromStream(vcl::TStream& Stream);
  void WriteToStream(vcl::TStream& Stream) const;

  std::string GetName() const;
  void SetName(const std::string& Value);
  void SetKind(uint16_t Value) { Kind_ = Value; }
  void SetOffset(uint32_t Value) { Offset_ = Value; }
  void SetSize(uint32_t Value) { Size_ = Value; }
  void SetFlag(uint8_t Value) { Flag_ = Value; }
  void SetExtra(uint32_t Value) { Extra_ = Value; }

  uint32_t Size() const { return Size_; }
  uint32_t Offset() const { return Offset_; }

 private:
  friend class TzulPakDirectory;  // moves whole runs of entries in one transfer
  // Got is how many of the 271 bytes are there; a field they do not cover keeps its value.
  void Decode(const unsigned char* Bytes, int64_t Got);
  void Encode(unsigned char* Bytes) const;

  uint32_t Size_ = 0;
  uint32_t Offset_ = 0;
  uint16_t Kind_ = 0;
  char Name_[256];
  uint8_t Flag_ = 0;
  uint32_t Extra_ = 0;
};

class TzulPakDirectory {
 public:
  TzulPakDirectory() = default;
  TzulPakDirectory(const TzulPakDirectory&) = delete;
  TzulPakDirectory& operator=(const TzulPakDirectory&) = delete;
  ~TzulPakDirectory() { Clear(); }

  // Appends the entry, which the directory owns from now on; returns its index.
  int Add(std::unique_ptr<TzulPakDirectoryItem> Item);
  void Clear();
  int32_t Count() const { return static_cast<int32_t>(List.size()); }
  // Raises the list's index error for an index outside 0 .. Count - 1.
  TzulPakDirectoryItem& Items(int Index);
  const TzulPakDirectoryItem& Items(int Index) const;

  // Appends Count entries read in file order, stopping at the end of the stream rather
  // than making entries the stream does not hold.
  void ReadFromStream(vcl::TStream& Stream, uint32_t Count);
  void WriteToStream(vcl::TStream& Stream) const;

 private:
  std::vector<std::unique_ptr<TzulPakDirectoryItem>> List;
};

class TzulPakException : public vcl::Exception {
 public:
  using vcl::Exception::Exception;
};

// How the archive file is opened: the export writes, the import only reads, and a file
// opened only to be read is never written, not even when the archive is destroyed.
enum class TzulPakAccess { ReadWrite, ReadOnly };

// The archive object over one .a3k file, held open exclusively until Destroy. The file on
// disk matches the object only after Flush; Destroy flushes (unless opened read-only) and
// closes. The C++ destructor only releases: an archive dropped without Destroy is not
// flushed.
class TzulPak {
 public:
  // Opens the file, or creates it with the default header when it is missing and CanCreate
  // is true (never when read-only). An existing file is appended to; opened to be written,
  // one shorter than the header becomes a new archive. Raises TzulPakException for a missing
  // file that may not be created and for a file whose header or directory lies outside it
  // (a read-only open of a file shorter than the header included), and the file stream's
  // errors.
  TzulPak(const std::string& FileName, bool CanCreate, TzulPakAccess Access = TzulPakAccess::ReadWrite);
  // A new archive in a file already open for reading and writing (a replacement's new file),
  // which it owns from now on.
  explicit TzulPak(std::unique_ptr<vcl::TFileStream> NewFile);
  TzulPak(const TzulPak&) = delete;
  TzulPak& operator=(const TzulPak&) = delete;
  ~TzulPak() = default;

  void Destroy();

  uint32_t Count() const { return Header_.EntryCount(); }
  void ExtractFile(int Index, vcl::TStream& Dest);
  // Appends at most the first `Count` bytes of the entry's data to the stream.
  void ExtractHead(int Index, vcl::TStream& Dest, int64_t Count);
  // Raises TzulPakException, writing nothing, when the archive would grow past 2^31 - 1 bytes.
  TzulPakDirectoryItem& AddFile(vcl::TStream& Data, const std::string& Name, uint16_t Kind, uint8_t Flag,
                                uint32_t Extra);
  void Flush();
  // Moves the blocks together behind the header in directory order and ends the file with
  // the directory. Refuses, before moving anything, a layout where a block would overwrite
  // one still to be moved.
  void Pack();

  const std::string& FileName() const { return FileName_; }
  TzulPakHeader& Header() { return Header_; }
  const TzulPakHeader& Header() const { return Header_; }
  const TzulPakDirectory& Directory() const { return Directory_; }

 private:
  vcl::TFileStream& File();
  void CheckWritable() const;
  void StartNewArchive();
  void ReadArchive();

  std::string FileName_;
  // The name its messages give: for a replacement's new file, the file it will replace.
  std::string ShownName_;
  std::unique_ptr<vcl::TFileStream> Stream_;
  TzulPakHeader Header_;
  TzulPakDirectory Directory_;
  TzulPakAccess Access_;
};
