// Small RIFF WAVE files built byte by byte, for the WAV tests and the fuzzer's seeds.
#pragma once

#include <dirent.h>

#include <set>
#include <string>

#include "platform/mmio/mmreg.h"
#include "tests/platform/acm_formats.h"

namespace wavtest {

using acmtest::Le16;
using acmtest::Le32;

// A chunk with its declared size (the body's unless given) and a pad byte behind an odd body.
inline std::string Chunk(const std::string& id, const std::string& body, int64_t declared = -1) {
  std::string c = id + Le32(static_cast<uint32_t>(declared < 0 ? int64_t(body.size()) : declared)) + body;
  if (body.size() % 2) c += '\0';
  return c;
}

inline std::string Riff(const std::string& chunks, const std::string& form = "WAVE") {
  return Chunk("RIFF", form + chunks);
}

// The format record's bytes as a "fmt " body of `size` bytes: cut short, or filled with 'x'.
inline std::string FmtBody(const WAVEFORMATEX& f, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(f.data()), WAVEFORMATEX::kHeaderSize + f.cbSize());
  bytes.resize(size, 'x');
  return bytes;
}
inline std::string Fmt(const WAVEFORMATEX& f) { return Chunk("fmt ", FmtBody(f, WAVEFORMATEX::kHeaderSize + f.cbSize())); }
// The classic 16-byte record only, as PCM writers store it.
inline std::string Fmt16(const WAVEFORMATEX& f) { return Chunk("fmt ", FmtBody(f, 16)); }

inline std::string Info() { return Chunk("LIST", "INFO" + Chunk("ISFT", "brimvale test")); }

inline WAVEFORMATEX Pcm(uint16_t channels, uint32_t rate, uint16_t bits) {
  return acmtest::Plain(WAVE_FORMAT_PCM, channels, rate, bits);
}

// Bytes of a counting pattern, so that any frame out of place shows.
inline std::string Pattern(size_t n, unsigned seed = 1) {
  std::string s(n, '\0');
  uint32_t x = seed;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return s;
}

// The process's open file descriptors.
inline std::set<std::string> OpenDescriptors() {
  std::set<std::string> fds;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d)) fds.insert(e->d_name);
    closedir(d);
  }
  return fds;
}

}  // namespace wavtest
