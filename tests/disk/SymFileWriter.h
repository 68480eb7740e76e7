// YAMAHA.SYM directory files by their layout, for the reader's tests and the fuzz seeds.
#pragma once

#include <map>
#include <string>

namespace testsupport {

// A directory file: the volume name at bytes 1-16 of the 38-byte header, then 256 entries of
// 38 bytes; the entries given are in use (byte 0 is 0) with their name at bytes 1-22, all
// others are marked unused (byte 0 is 1).
inline std::string SymDirectory(const std::string& volume, const std::map<int, std::string>& entries) {
  std::string b(38 + 256 * 38, '\0');
  b.replace(1, std::min<size_t>(16, volume.size()), volume.substr(0, 16));
  for (int i = 0; i < 256; ++i) {
    size_t at = 38 + 38 * static_cast<size_t>(i);
    auto e = entries.find(i);
    if (e == entries.end()) {
      b[at] = 1;
    } else {
      b.replace(at + 1, std::min<size_t>(22, e->second.size()), e->second.substr(0, 22));
    }
  }
  return b;
}

}  // namespace testsupport
