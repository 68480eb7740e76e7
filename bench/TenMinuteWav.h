// The ten-minute WAV file of the import benchmarks, and the clean-up between their runs.
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "disk/zentrioInterface.h"
#include "volumes/a3kfsfunctions.h"

namespace tenminutes {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kFrames = kRate * 600;
constexpr uint32_t kPCMBytes = kFrames * 2;

inline void PutLe(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i));
}

// A RIFF WAVE file of a slowly sweeping tone, written a megabyte at a time: ten minutes,
// or the given number of frames.
inline void WriteWav(const std::string& path, uint32_t frames = kFrames) {
  const uint32_t pcm_bytes = frames * 2;
  std::string head = "RIFF";
  PutLe(head, 36 + pcm_bytes, 4);
  head += "WAVEfmt ";
  PutLe(head, 16, 4);
  PutLe(head, 1, 2);
  PutLe(head, 1, 2);
  PutLe(head, kRate, 4);
  PutLe(head, kRate * 2, 4);
  PutLe(head, 2, 2);
  PutLe(head, 16, 2);
  head += "data";
  PutLe(head, pcm_bytes, 4);
  std::ofstream out(path, std::ios::binary);
  out << head;
  std::string block;
  double phase = 0;
  for (uint32_t i = 0; i < frames; ++i) {
    phase += 2 * M_PI * (200.0 + (i % kRate) / 100.0) / kRate;
    PutLe(block, static_cast<uint32_t>(static_cast<int32_t>(12000 * std::sin(phase))), 2);
    if (block.size() >= (1 << 20) || i + 1 == frames) {
      out << block;
      block.clear();
    }
  }
}

// Removes what an import made, so that every run starts from the same disk.
inline void RemoveImported() {
  for (const char* type : {"SMPL", "SBNK"}) {
    const std::string dir = std::string("0:5:0\\ImportedWAVFiles\\") + type;
    std::vector<std::string> names;
    int32_t handle = a3kOpenDir(dir.c_str(), 0);
    DirEntry entry;
    while (handle >= 0 && a3kReadDirEnt(handle, &entry) == 0) {
      std::string name = DirEntryName(entry);
      if (!IsSkippedDirName(name)) names.push_back(name);
    }
    if (handle >= 0) a3kCloseDir(handle);
    for (const std::string& name : names) a3kFRm((dir + "\\" + name).c_str());
  }
}

}  // namespace tenminutes

