#include "disk/A3kSYMFile.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <map>
#include <sys/stat.h>
#include <vector>

#include "disk/brimvaleutils.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"

namespace {

std::string Text(const uint8_t* p, size_t width) {
  const char* c = reinterpret_cast<const char*>(p);
  return std::string(c, strnlen(c, width));
}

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

std::string TA3kSYMFile::VolumeName() const { return Text(SymHeader.data() + 1, 16); }

std::string TA3kSYMFile::EntryName(int i) const { return Text(SymEntry[static_cast<size_t>(i)].data() + 1, 22); }

int32_t TA3kSYMFile::ReadDirectory() {
  vcl::TFileStream file(Path, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  size_t slash = Path.rfind('/');
  Dir = slash == std::string::npos ? "." : slash == 0 ? "/" : Path.substr(0, slash);
  file.Read(SymHeader.data(), static_cast<int64_t>(RecordSize));
  if (StripUnprintable(VolumeName()).empty()) {
    std::string time = vcl::TimeToStr(vcl::Now().time());
    ReplaceChar(':', '_', time);
    std::string name = PadRight("SYMImp" + time, 16);
    std::memcpy(SymHeader.data() + 1, name.data(), 16);
  }
  for (auto& entry : SymEntry) {
    if (file.Read(entry.data(), static_cast<int64_t>(RecordSize)) < static_cast<int64_t>(RecordSize)) break;
  }
  return 0;
}

int32_t TA3kSYMFile::MatchDataFiles() {
  // The data files of the folder, by digit of their extension and then by name, so that the
  // result does not depend on the order the folder delivers them in.
  std::vector<std::string> found;
  if (DIR* d = ::opendir(Dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      struct stat st;
      if (!IsDataFile(name) || ::stat((Dir + "/" + name).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
      found.push_back(name);
    }
    ::closedir(d);
  }
  std::stable_sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
    char da = a[a.rfind('.') + 1], db = b[b.rfind('.') + 1];
    return da != db ? da < db : a < b;
  });

  // Two empty places, then a place per data file: a file whose number lies within the list
  // stands at that number; files without a number (or whose number is taken) fill the free
  // places from index 2 on; a file numbered past the list takes no place.
  const size_t places = found.size() + 2;
  std::vector<std::string> list(places);
  std::vector<std::string> rest;
  std::map<int, std::string> beyond;
  for (const std::string& name : found) {
    int k = DataFileNumber(name);
    if (k >= 0 && static_cast<size_t>(k) < places && list[static_cast<size_t>(k)].empty())
      list[static_cast<size_t>(k)] = name;
    else if (k >= 0 && static_cast<size_t>(k) >= places)
      beyond.emplace(k, name);
    else
      rest.push_back(name);
  }
  size_t free_place = 2;
  for (const std::string& name : rest) {
    while (free_place < places && !list[free_place].empty()) ++free_place;
    if (free_place < places) list[free_place++] = name;
  }

  PairCount = 0;
  auto pair = [this](int i, const std::string& file) {
    ++PairCount;
    Pairs[static_cast<size_t>(i)] = {Dir + "/" + file, VolumeName() + EntryName(i)};
  };
  for (int i = 0; i < EntryCount; ++i) {
    if (EntryInUse(i) && static_cast<size_t>(i) < places && !StripUnprintable(EntryName(i)).empty())
      pair(i, list[static_cast<size_t>(i)]);
  }
  // A file numbered past the list pairs with the entry of its number, when that one is free.
  for (const auto& [k, file] : beyond) {
    if (k < EntryCount && EntryInUse(k) && Pairs[static_cast<size_t>(k)].Source.empty() &&
        !StripUnprintable(EntryName(k)).empty())
      pair(k, file);
  }
  return PairCount;
}
