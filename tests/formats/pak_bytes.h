// Byte images of .a3k archives built by hand from the field offsets, to compare what the
// archive classes write with what the format says, and to feed them damaged files.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/vcl/Classes.h"

namespace pakbytes {

inline std::string le16(uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }

inline std::string le32(uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// A text field of the given width: the text, then NUL bytes (cut at the width).
inline std::string field(const std::string& text, size_t width) {
  std::string f = text.substr(0, width);
  f.resize(width, '\0');
  return f;
}

inline std::string Header(uint16_t version, uint16_t revision, uint32_t dir_offset, uint32_t entry_count,
                          const std::string& description) {
  return le16(version) + le16(revision) + le32(dir_offset) + le32(entry_count) + field(description, 50) +
         std::string(8, '\0') + std::string(16, 'X') + std::string(1024, '\0');
}

inline std::string Entry(const std::string& name, uint16_t kind, uint32_t offset, uint32_t size, uint8_t flag,
                         uint32_t extra) {
  return field(name, 256) + le16(kind) + le32(offset) + le32(size) + std::string(1, static_cast<char>(flag)) +
         le32(extra);
}

struct Stored {
  std::string name;
  uint16_t kind;
  std::string data;
};

// The archive as the export leaves it after packing: version 1, revision 0, the creator
// tag, the blocks from 1110 on, the directory behind them.
inline std::string Packed(const std::vector<Stored>& files, uint16_t version = 1, uint16_t revision = 0,
                          const std::string& description = "BrimvalePC") {
  std::string blocks, dir;
  uint32_t offset = 1110;
  for (const Stored& s : files) {
    blocks += s.data;
    dir += Entry(s.name, s.kind, offset, static_cast<uint32_t>(s.data.size()), 1, 0);
    offset += static_cast<uint32_t>(s.data.size());
  }
  return Header(version, revision, offset, static_cast<uint32_t>(files.size()), description) + blocks + dir;
}

inline std::string Contents(vcl::TMemoryStream& m) {
  return std::string(reinterpret_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size()));
}

// Replaces the stream's bytes; the position is left at the end, as after writing them.
inline vcl::TMemoryStream& Fill(vcl::TMemoryStream& m, const std::string& bytes) {
  m.Clear();
  m.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return m;
}

// The access mode (O_RDONLY, O_WRONLY, O_RDWR) of this process's descriptor on the file,
// or -1 when none is open. Tests run as root, where permission bits prove nothing.
inline int OpenMode(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path target = fs::weakly_canonical(path);
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/self/fd", ec)) {
    std::error_code link_ec;
    fs::path p = fs::read_symlink(e.path(), link_ec);
    if (link_ec || p != target) continue;
    int fd = std::stoi(e.path().filename().string());
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) return flags & O_ACCMODE;
  }
  return -1;
}

}  // namespace pakbytes
