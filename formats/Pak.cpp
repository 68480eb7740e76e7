/*
 * Reads, extends and compacts an archive file whose directory sits behind the data. TzulPak keeps
 * the header and directory in memory: opening fills and checks them, AddFile writes new data where
 * the directory used to start, and Flush puts header and directory back on disk. Between an
 * AddFile and the next Flush the file therefore has no valid directory, so a writer has to end
 * with Flush, Pack or Destroy. The header's directory offset ties it together, as it is both the
 * end of the data and the place for the next block. The header and entry classes only convert
 * between fields and fixed-size byte records.
 */
#include "formats/Pak.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/vcl/FieldText.h"

namespace {

uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Each byte is widened before its shift, because a top byte of 0x80 or more shifted by 24 would
// not fit a signed int. Bytes 56 04 00 00 give 0x456, which is 1110.
uint32_t le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Takes the value apart by shifts rather than copying its memory, so the file's byte order does
// not depend on the machine.
void put_le16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

void put_le32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Offsets and sizes are used as signed 32-bit file positions.
constexpr int64_t kLargestArchive = 0x7FFFFFFF;

// Header fields: offset and width in the file.
constexpr int kVersionAt = 0, kRevisionAt = 2, kDirOffsetAt = 4, kEntryCountAt = 8, kDescriptionAt = 12,
              kSpareAt = 62, kTagAt = 70, kReservedAt = 86;
// Entry fields.
constexpr int kNameAt = 0, kKindAt = 256, kOffsetAt = 258, kSizeAt = 262, kFlagAt = 266, kExtraAt = 267;

}  // namespace

void CopyStrToArray(char* Field, int LastIndex, const std::string& S) {
  // A negative index means a field without room; let through, -2 would turn into a huge unsigned
  // width.
  if (LastIndex < 0) return;
  const size_t width = static_cast<size_t>(LastIndex) + 1;
  // The whole field is cleared first, since it goes to the file in full and would otherwise carry
  // the tail of a longer earlier value.
  std::memset(Field, 0, width);
  std::memcpy(Field, S.data(), std::min(S.size(), width));
}

// ---- TzulPakHeader ----

TzulPakHeader::TzulPakHeader() {
  std::memset(Description_, 0, sizeof Description_);
  // The tag, reserved and spare bytes have no setters: they keep these defaults in a new archive,
  // and those read from an existing file go back unchanged on the next write.
  std::memset(Tag_, 'X', sizeof Tag_);
  std::memset(Reserved_, 0, sizeof Reserved_);
  std::memset(Spare_, 0, sizeof Spare_);
}

void TzulPakHeader::ReadFromStream(vcl::TStream& Stream) {
  unsigned char b[kSize];
  const int64_t got = Stream.Read(b, kSize);
  // True when the read delivered the field completely. With 60 bytes read, the entry count (8 to
  // 12) is taken, but the description (12 to 62) keeps its old value. This also keeps unset bytes
  // of the buffer out of the fields.
  auto whole = [got](int at, int width) { return at + width <= got; };
  if (whole(kVersionAt, 2)) Version_ = le16(b + kVersionAt);
  if (whole(kRevisionAt, 2)) Revision_ = le16(b + kRevisionAt);
  if (whole(kDirOffsetAt, 4)) DirOffset_ = le32(b + kDirOffsetAt);
  if (whole(kEntryCountAt, 4)) EntryCount_ = le32(b + kEntryCountAt);
  if (whole(kDescriptionAt, 50)) std::memcpy(Description_, b + kDescriptionAt, 50);
  if (whole(kSpareAt, 8)) std::memcpy(Spare_, b + kSpareAt, 8);
  if (whole(kTagAt, 16)) std::memcpy(Tag_, b + kTagAt, 16);
  if (whole(kReservedAt, 1024)) std::memcpy(Reserved_, b + kReservedAt, 1024);
}

void TzulPakHeader::WriteToStream(vcl::TStream& Stream) const {
  // The buffer starts out unset, which works only because the eight fields cover it without a gap,
  // from 0 up to 86 + 1024 = 1110. A changed offset or width has to preserve that.
  unsigned char b[kSize];
  put_le16(b + kVersionAt, Version_);
  put_le16(b + kRevisionAt, Revision_);
  put_le32(b + kDirOffsetAt, DirOffset_);
  put_le32(b + kEntryCountAt, EntryCount_);
  std::memcpy(b + kDescriptionAt, Description_, 50);
  std::memcpy(b + kSpareAt, Spare_, 8);
  std::memcpy(b + kTagAt, Tag_, 16);
  std::memcpy(b + kReservedAt, Reserved_, 1024);
  // A short write (a full disk) must not pass for a written archive.
  Stream.WriteBuffer(b, kSize);
}

// The size goes along because a description of 50 characters fills the field and leaves no NUL to
// stop at.
std::string TzulPakHeader::GetDescription() const { return vcl::FieldText(Description_, sizeof Description_); }

void TzulPakHeader::SetDescription(const std::string& Value) { CopyStrToArray(Description_, 49, Value); }

// ---- TzulPakDirectoryItem ----

TzulPakDirectoryItem::TzulPakDirectoryItem() { std::memset(Name_, 0, sizeof Name_); }

// The caller vouches for got bytes at b. ReadFromStream passes what its read returned; the
// directory passes the full entry width, having already dropped incomplete entries.
void TzulPakDirectoryItem::Decode(const unsigned char* b, int64_t got) {
  auto whole = [got](int at, int width) { return at + width <= got; };
  if (whole(kNameAt, 256)) std::memcpy(Name_, b + kNameAt, 256);
  if (whole(kKindAt, 2)) Kind_ = le16(b + kKindAt);
  if (whole(kOffsetAt, 4)) Offset_ = le32(b + kOffsetAt);
  if (whole(kSizeAt, 4)) Size_ = le32(b + kSizeAt);
  if (whole(kFlagAt, 1)) Flag_ = b[kFlagAt];
  if (whole(kExtraAt, 4)) Extra_ = le32(b + kExtraAt);
}

// Fills all 271 bytes, the last field ending at 267 + 4, so b needs room for a whole entry and
// none of its old content remains.
void TzulPakDirectoryItem::Encode(unsigned char* b) const {
  std::memcpy(b + kNameAt, Name_, 256);
  put_le16(b + kKindAt, Kind_);
  put_le32(b + kOffsetAt, Offset_);
  put_le32(b + kSizeAt, Size_);
  b[kFlagAt] = Flag_;
  put_le32(b + kExtraAt, Extra_);
}

void TzulPakDirectoryItem::ReadFromStream(vcl::TStream& Stream) {
  unsigned char b[kSize];
  Decode(b, Stream.Read(b, kSize));
}

void TzulPakDirectoryItem::WriteToStream(vcl::TStream& Stream) const {
  unsigned char b[kSize];
  Encode(b);
  Stream.WriteBuffer(b, kSize);
}

std::string TzulPakDirectoryItem::GetName() const { return vcl::FieldText(Name_, sizeof Name_); }

// Names longer than 256 characters are cut without an error, so two long names with the same
// beginning become equal in the directory.
void TzulPakDirectoryItem::SetName(const std::string& Value) { CopyStrToArray(Name_, 255, Value); }

// ---- TzulPakDirectory ----

int TzulPakDirectory::Add(std::unique_ptr<TzulPakDirectoryItem> Item) {
  List.push_back(std::move(Item));
  return Count() - 1;
}

// Destroys the entries from last to first. References handed out by Items or AddFile are dead
// afterwards.
void TzulPakDirectory::Clear() {
  while (!List.empty()) List.pop_back();
}

const TzulPakDirectoryItem& TzulPakDirectory::Items(int Index) const {
  if (Index < 0 || Index >= Count()) throw vcl::Exception("List index out of bounds (" + std::to_string(Index) + ")");
  return *List[static_cast<size_t>(Index)];
}

TzulPakDirectoryItem& TzulPakDirectory::Items(int Index) {
  // Shares the range check of the const version. Casting const away is allowed here because this
  // overload is only reached through a non-const directory.
  return const_cast<TzulPakDirectoryItem&>(std::as_const(*this).Items(Index));
}

namespace {
// Entries per transfer, for writing as well as reading. It bounds the buffer at 4096 * 271 =
// 1110016 bytes however long the directory is.
constexpr int64_t kEntriesPerRead = 4096;
}

void TzulPakDirectory::ReadFromStream(vcl::TStream& Stream, uint32_t Count) {
  constexpr int64_t width = TzulPakDirectoryItem::kSize;
  // The count comes from the file and may be far too large, so it is limited to the whole entries
  // that fit in the rest of the stream before memory is reserved. With 600 bytes left, at most 2
  // entries are read.
  const int64_t room = std::max<int64_t>(0, Stream.Size() - Stream.Position());
  int64_t left = std::min<int64_t>(Count, room / width);
  std::vector<unsigned char> b(static_cast<size_t>(std::min(left, kEntriesPerRead) * width));
  while (left > 0) {
    const int64_t want = std::min(left, kEntriesPerRead);
    // The division drops an entry that arrived only in part.
    const int64_t whole = Stream.Read(b.data(), want * width) / width;
    for (int64_t i = 0; i < whole; ++i) {
      auto item = std::make_unique<TzulPakDirectoryItem>();
      item->Decode(b.data() + i * width, width);
      List.push_back(std::move(item));
    }
    // A short read ends the loop without an error; ReadArchive notices it by comparing the number
    // of entries with the header's count.
    if (whole < want) break;
    left -= want;
  }
}

void TzulPakDirectory::WriteToStream(vcl::TStream& Stream) const {
  constexpr int64_t width = TzulPakDirectoryItem::kSize;
  // Sized for the largest run, so a directory of 10 entries takes 2710 bytes. An empty directory
  // gets an empty buffer and writes nothing.
  std::vector<unsigned char> b(static_cast<size_t>(std::min<int64_t>(Count(), kEntriesPerRead) * width));
  for (size_t done = 0; done < List.size();) {
    const size_t n = std::min(List.size() - done, static_cast<size_t>(kEntriesPerRead));
    for (size_t i = 0; i < n; ++i) List[done + i]->Encode(b.data() + i * width);
    Stream.WriteBuffer(b.data(), static_cast<int64_t>(n) * width);
    done += n;
  }
}

// ---- TzulPak ----

namespace {

std::string Refusal(const std::string& file, const std::string& reason) {
  return "Cannot open .a3k ArKive file \"" + file + "\": " + reason;
}

}  // namespace

TzulPak::TzulPak(const std::string& FileName, bool CanCreate, TzulPakAccess Access)
    : FileName_(FileName), ShownName_(vcl::ShownName(FileName)), Access_(Access) {
  std::error_code error;
  // A file that cannot even be looked at counts as there, so the open reports why.
  const bool exists = std::filesystem::exists(FileName, error) || error;
  const bool read_only = Access == TzulPakAccess::ReadOnly;
  // Read-only access outweighs CanCreate: a missing file is then refused even if creating was
  // allowed.
  if (!exists && (!CanCreate || read_only))
    throw TzulPakException("The file doesnt exist, and not allowed to create...");
  if (!exists) {
    Stream_ = std::make_unique<vcl::TFileStream>(FileName, vcl::fmCreate);
    StartNewArchive();
    return;
  }
  Stream_ = std::make_unique<vcl::TFileStream>(
      FileName, static_cast<uint16_t>((read_only ? vcl::fmOpenRead : vcl::fmOpenReadWrite) | vcl::fmShareExclusive));
  ReadArchive();
}

// Both names are taken before the stream is moved into its member; the members are initialised in
// that order, and NewFile is null afterwards.
TzulPak::TzulPak(std::unique_ptr<vcl::TFileStream> NewFile)
    : FileName_(NewFile->FileName()),
      ShownName_(NewFile->ShownName()),
      Stream_(std::move(NewFile)),
      Access_(TzulPakAccess::ReadWrite) {
  StartNewArchive();
}

// Writes the header first and sets the directory offset afterwards, so the offset 1110 exists only
// in memory until the next Flush. The file is already readable before that, as its entry count of
// 0 makes ReadArchive ignore the stored offset.
void TzulPak::StartNewArchive() {
  vcl::TFileStream& f = File();
  f.SetPosition(0);
  Header_.WriteToStream(f);
  Header_.SetDirOffset(static_cast<uint32_t>(f.Position()));
}

void TzulPak::ReadArchive() {
  vcl::TFileStream& f = File();
  const int64_t size = f.Size();
  if (size < TzulPakHeader::kSize) {
    // Data and directory must stay clear of the header: a file too short to hold one is
    // either refused (read) or made a new archive (written).
    if (Access_ == TzulPakAccess::ReadOnly)
      throw TzulPakException(Refusal(ShownName_, "the file is shorter than the 1110-byte header."));
    StartNewArchive();
    return;
  }
  f.SetPosition(0);
  Header_.ReadFromStream(f);
  // ReadFromStream reports no short read, so the position shows whether all 1110 bytes arrived.
  if (f.Position() != TzulPakHeader::kSize)
    throw TzulPakException(Refusal(ShownName_, "its header cannot be read."));
  const uint32_t count = Header_.EntryCount();
  if (count == 0) {
    // Without entries the stored offset has no meaning and may be anything; the next AddFile
    // starts directly behind the header.
    Header_.SetDirOffset(static_cast<uint32_t>(TzulPakHeader::kSize));
    return;
  }
  // Check the directory against the file before making a single entry, so a damaged count
  // never makes more than the file holds.
  const int64_t dir = Header_.DirOffset();
  if (dir < TzulPakHeader::kSize) throw TzulPakException(Refusal(ShownName_, "its directory lies inside the header."));
  // Calculated in 64 bits, since the largest 32-bit count times 271 would wrap in 32 bits and
  // could slip past the check.
  if (dir + count * TzulPakDirectoryItem::kSize > size)
    throw TzulPakException(Refusal(ShownName_, "its directory of " + std::to_string(count) + " entries at offset " +
                                                  std::to_string(dir) + " runs past the end of the file (" +
                                                  std::to_string(size) + " bytes)."));
  f.SetPosition(dir);
  Directory_.ReadFromStream(f, count);
  if (static_cast<uint32_t>(Directory_.Count()) != count)
    throw TzulPakException(Refusal(ShownName_, "its directory cannot be read."));
  for (int i = 0; i < Directory_.Count(); ++i) {
    const TzulPakDirectoryItem& item = Directory_.Items(i);
    const int64_t at = item.Offset();
    // Each block has to lie between byte 1110 and the directory, and an empty one needs an offset
    // in that range too. Blocks may still overlap or be out of order here; Pack checks for that
    // itself.
    if (at < TzulPakHeader::kSize || at + item.Size() > dir)
      throw TzulPakException(Refusal(ShownName_, "the data of entry " + std::to_string(i) + " (offset " +
                                                    std::to_string(at) + ", " + std::to_string(item.Size()) +
                                                    " bytes) lies outside the data between header and directory."));
  }
}

// Every access to the stream goes through here, so using the archive after Destroy raises instead
// of following a null pointer.
vcl::TFileStream& TzulPak::File() {
  if (!Stream_) throw vcl::Exception("The .a3k ArKive file \"" + ShownName_ + "\" is closed.");
  return *Stream_;
}

void TzulPak::CheckWritable() const {
  if (Access_ == TzulPakAccess::ReadOnly)
    throw TzulPakException("The .a3k ArKive file \"" + ShownName_ + "\" is open for reading only.");
}

void TzulPak::Destroy() {
  if (!Stream_) return;
  // Flush comes before the stream is moved away because it needs File(). If it raises, the stream
  // is still held and the archive stays open.
  if (Access_ == TzulPakAccess::ReadWrite) Flush();
  // From here the archive counts as closed, even when Close raises; the local owner releases the
  // file on each way out.
  const std::unique_ptr<vcl::TFileStream> stream = std::move(Stream_);
  Directory_.Clear();
  // Where a deferred write error shows: the archive is not written unless this succeeds.
  if (Access_ == TzulPakAccess::ReadWrite) stream->Close();
}

void TzulPak::ExtractFile(int Index, vcl::TStream& Dest) {
  const TzulPakDirectoryItem& item = Directory_.Items(Index);
  ExtractHead(Index, Dest, item.Size());
}

void TzulPak::ExtractHead(int Index, vcl::TStream& Dest, int64_t Count) {
  const TzulPakDirectoryItem& item = Directory_.Items(Index);
  // Compared as 64-bit values, so a negative Count stays negative and ends in the return below.
  const int64_t count = std::min<int64_t>(Count, item.Size());
  if (count <= 0) return;  // a count of 0 would make the block copy take everything
  vcl::TFileStream& f = File();
  f.SetPosition(item.Offset());
  Dest.CopyFrom(f, count);
}

TzulPakDirectoryItem& TzulPak::AddFile(vcl::TStream& Data, const std::string& Name, uint16_t Kind, uint8_t Flag,
                                       uint32_t Extra) {
  CheckWritable();
  vcl::TFileStream& f = File();
  const int64_t size = Data.Size();
  // The new block begins where the directory starts and overwrites it on disk; the entries are
  // safe in memory until Flush writes them behind the new data.
  const int64_t at = Header_.DirOffset();
  // The limit includes the directory with the new entry, so the later Flush fits as well.
  if (at + size + (Directory_.Count() + int64_t{1}) * TzulPakDirectoryItem::kSize > kLargestArchive)
    throw TzulPakException("Cannot add \"" + Name + "\" to .a3k ArKive file \"" + ShownName_ +
                           "\": the archive would grow past 2147483647 bytes.");
  auto item = std::make_unique<TzulPakDirectoryItem>();
  f.SetPosition(at);
  item->SetOffset(static_cast<uint32_t>(at));
  item->SetSize(static_cast<uint32_t>(size));
  item->SetKind(Kind);
  item->SetName(Name);
  item->SetFlag(Flag);
  item->SetExtra(Extra);
  // A count of 0 copies the whole source, matching the size recorded above.
  f.CopyFrom(Data, 0);
  // The entry itself stays where it is when its owner moves into the list, so this reference
  // remains valid while the list grows, until the directory is cleared.
  TzulPakDirectoryItem& added = *item;
  Directory_.Add(std::move(item));
  // Entry and offset change only after a complete copy. If the copy raises, the next AddFile
  // starts at the same place again.
  Header_.SetDirOffset(static_cast<uint32_t>(f.Position()));
  return added;
}

void TzulPak::Flush() {
  CheckWritable();
  vcl::TFileStream& f = File();
  f.SetPosition(0);
  // The header's count is brought up to date only here, so TzulPak::Count() does not include files
  // added since the last Flush.
  Header_.SetEntryCount(static_cast<uint32_t>(Directory_.Count()));
  Header_.WriteToStream(f);
  f.SetPosition(Header_.DirOffset());
  Directory_.WriteToStream(f);
}

void TzulPak::Pack() {
  CheckWritable();
  vcl::TFileStream& f = File();
  // Blocks move down in directory order; that is safe only while no block starts below
  // where the blocks before it end up. Archives built here always satisfy it; a foreign
  // layout that does not is refused before anything moves.
  int64_t end = TzulPakHeader::kSize;
  for (int i = 0; i < Directory_.Count(); ++i) {
    const TzulPakDirectoryItem& item = Directory_.Items(i);
    // If entry 0 has 100 bytes at 1500 and entry 1 has 50 bytes at 1110, entry 0 would move to
    // 1110 to 1210 and overwrite entry 1 before its turn; 1110 < 1210 refuses this. Empty blocks
    // have nothing to lose.
    if (item.Size() > 0 && item.Offset() < end)
      throw TzulPakException("Cannot pack .a3k ArKive file \"" + ShownName_ + "\": the data of entry " +
                             std::to_string(i) + " overlaps the data of the entries before it.");
    end += item.Size();
  }
  if (end + Directory_.Count() * TzulPakDirectoryItem::kSize > kLargestArchive)
    throw TzulPakException("Cannot pack .a3k ArKive file \"" + ShownName_ +
                           "\": the archive would grow past 2147483647 bytes.");
  Flush();
  // The archive's own stream keeps the file locked and serves as the writer; a second,
  // unlocked handle reads the blocks ahead of it.
  vcl::TFileStream reader(FileName_, vcl::fmOpenRead | vcl::fmShareDenyNone);
  f.SetPosition(TzulPakHeader::kSize);
  for (int i = 0; i < Directory_.Count(); ++i) {
    TzulPakDirectoryItem& item = Directory_.Items(i);
    // The writer's position is the end of the packed blocks. With 100 bytes at 1110 and 50 bytes
    // at 1300, the first stays and the second moves to 1210, which puts the directory at 1260.
    const int64_t dest = f.Position();
    if (item.Offset() == dest) {
      f.Seek(item.Size(), vcl::soFromCurrent);  // already in place
      continue;
    }
    // An empty block must not reach the copy, where a count of 0 means the whole source.
    if (item.Size() > 0) {
      reader.SetPosition(item.Offset());
      f.CopyFrom(reader, item.Size());
    }
    // Only once the block has moved, so a failed copy leaves the entry naming its data.
    item.SetOffset(static_cast<uint32_t>(dest));
  }
  const int64_t packed = f.Position();
  // Cuts off the old tail, including the old directory; the final Flush then writes the directory
  // at the new end.
  f.SetSize(packed);
  Header_.SetDirOffset(static_cast<uint32_t>(packed));
  Flush();
}
