#include "disk/A3kSYMFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <map>
#include <sys/stat.h>
#include <vector>

#include "disk/brimvaleutils.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Desktop.h"
#include "platform/vcl/FieldText.h"

namespace {

// The number a data file's extension gives (its first three characters after the last dot,
// read as a decimal number), or -1.
int DataFileNumber(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return -1;
  std::string ext = name.substr(dot + 1, 3);
  if (ext.empty() || !std::all_of(ext.begin(), ext.end(), [](char c) { return c >= '0' && c <= '9'; })) return -1;
  return std::stoi(ext);
}

// A data file: its extension is a digit followed by up to two further characters.
bool IsDataFile(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  size_t ext = name.size() - dot - 1;
  return ext >= 1 && ext <= 3 && name[dot + 1] >= '0' && name[dot + 1] <= '9';
}

}  // namespace

TA3kSYMFile::TA3kSYMFile(const std::string& path) : Path(path) {}

std::string TA3kSYMFile::VolumeName() const { return vcl::FieldText(SymHeader.data() + 1, 16); }

std::string TA3kSYMFile::EntryName(int i) const {
  return vcl::FieldText(SymEntry[static_cast<size_t>(i)].data() + 1, 22);
}

int32_t TA3kSYMFile::ReadDirectory() {
  vcl::TFileStream file(Path, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  size_t slash = Path.rfind('/');
  Dir = slash == std::string::npos ? "." : slash == 0 ? "/" : Path.substr(0, slash);
  // The header and the entries in one read; what a shorter file lacks stays zero.
  std::vector<uint8_t> bytes(RecordSize * (EntryCount + 1), 0);
  file.ReadUpTo(bytes.data(), static_cast<int64_t>(bytes.size()));
  std::memcpy(SymHeader.data(), bytes.data(), RecordSize);
  for (size_t i = 0; i < SymEntry.size(); ++i)
    std::memcpy(SymEntry[i].data(), bytes.data() + RecordSize * (i + 1), RecordSize);
  if (StripUnprintable(VolumeName()).empty()) {
    // The time of day as hh_nn_ss, 24 hours and two digits each whatever the locale: a
    // locale's own format may drop the seconds or be cut mid-character in 16 bytes.
    const vcl::TimeOfDay now = vcl::TimeOfDayNow();
    char time[16];
    std::snprintf(time, sizeof time, "%02d_%02d_%02d", now.Hour, now.Minute, now.Second);
    std::string name = PadRight(std::string("SYMImp") + time, 16);
    std::memcpy(SymHeader.data() + 1, name.data(), 16);
  }
  return 0;
}

int32_t TA3kSYMFile::MatchDataFiles() {
  // The data files of the folder in name order, so that the result does not depend on the
  // order the folder delivers them in. Only regular files: a FIFO or a device among them
  // would block the copy or act on being opened.
  std::vector<std::string> found;
  if (DIR* d = ::opendir(Dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      struct stat st;
      if (!IsDataFile(name) || ::stat((Dir + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      found.push_back(name);
    }
    ::closedir(d);
  }
  std::sort(found.begin(), found.end());

  // A data file belongs to the entry of its number and to no other: of two files with one
  // number the first in name order is taken, and a file without a number is never taken.
  // Every used, named entry pairs, also one without its file: the folder alone is then its
  // source, and the import names the number it looked for.
  std::map<int, std::string> by_number;
  for (const std::string& name : found)
    if (int k = DataFileNumber(name); k >= 0) by_number.emplace(k, name);

  PairCount = 0;
  for (int i = 0; i < EntryCount; ++i) {
    if (!EntryInUse(i) || StripUnprintable(EntryName(i)).empty()) continue;
    auto file = by_number.find(i);
    ++PairCount;
    const bool missing = file == by_number.end();
    Pairs[static_cast<size_t>(i)] = {Dir + "/" + (missing ? "" : file->second), VolumeName() + EntryName(i), missing};
  }
  return PairCount;
}
