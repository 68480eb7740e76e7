// The floppy directory reader: a YAMAHA.SYM directory file with a volume name and up to 256
// entries, paired with the numbered data files (name.001, name.002, ...) beside it. Works on
// PC files only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class TA3kSYMFile {
 public:
  static constexpr size_t RecordSize = 38;
  static constexpr int EntryCount = 256;

  struct TPair {
    std::string Source;  // PC path of the data file
    std::string Target;  // the object's path inside the partition: volume name and entry name
    bool Missing = false;  // no data file has the entry's number; Source is the folder alone
  };

  explicit TA3kSYMFile(const std::string& path);

  std::string Path;
  std::string Dir;
  int32_t PairCount = 0;
  std::array<uint8_t, RecordSize> SymHeader{};
  std::array<std::array<uint8_t, RecordSize>, EntryCount> SymEntry{};
  std::array<TPair, EntryCount> Pairs;

  // Reads the header and the 256 entries (a shorter file leaves the rest zero); gives a
  // volume without a name one made from the time of day. Raises the file stream's open error,
  // and its read error where the system fails a read: a directory read in part is not read.
  int32_t ReadDirectory();
  // Pairs every used, named entry with the data file of its number; the number of pairs.
  int32_t MatchDataFiles();

  // The volume name: header bytes 1-16 up to the first NUL.
  std::string VolumeName() const;
  // Entry i's name: bytes 1-22 up to the first NUL.
  std::string EntryName(int i) const;
  bool EntryInUse(int i) const { return SymEntry[static_cast<size_t>(i)][0] == 0; }
};
