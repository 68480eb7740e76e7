// The sample object (kind SBNK): the object frame and the 236-byte SampleStruct, which
// names the sample's left and right waveforms and holds its parameters and sample positions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disk/ObjectFrame.h"

class TA3kSBank {
 public:
  // A whole sample file: WaveHdr, vceCommon and SampleStruct.
  static constexpr size_t FileBytes = 356;
  static constexpr size_t SampleStructAt = 120;
  static constexpr size_t SampleStructSize = 236;
  // Item names of the two SMPL files of the same volume, 16 characters each.
  static constexpr size_t LeftWaveAt = 120;
  static constexpr size_t RightWaveAt = 136;

  // Create: the defaults of a new sample, in host order.
  explicit TA3kSBank(const std::string& path);

  std::string Path;
  int32_t FileSize;
  uint8_t HostOrder;

  uint8_t* WaveHdr() { return Image_.data(); }
  const uint8_t* WaveHdr() const { return Image_.data(); }
  uint8_t* vceCommon() { return Image_.data() + frame::WaveHdrSize; }
  const uint8_t* vceCommon() const { return Image_.data() + frame::WaveHdrSize; }
  uint8_t* SampleStruct() { return Image_.data() + SampleStructAt; }
  const uint8_t* SampleStruct() const { return Image_.data() + SampleStructAt; }

  // The waveform names, each up to its first NUL.
  std::string LeftWaveName() const { return vcl::FieldText(Image_.data() + LeftWaveAt, 16); }
  std::string RightWaveName() const { return vcl::FieldText(Image_.data() + RightWaveAt, 16); }

  void SetPath(const std::string& path) { Path = path; }
  // Copies each name that is not empty into its field.
  void SetWaveNames(const std::string& left, const std::string& right);
  // Sets the eight sample positions for n samples, in whichever order the object is.
  void SetLength(int32_t n);
  void SwapByteOrder();
  bool Load();
  bool Save();

  // Reads the two waveform names of the sample file at `path` without a box: each up to its
  // first NUL. False, with the names empty, when the file cannot be read as far as both.
  static bool PeekWaveNames(const std::string& path, std::string& left, std::string& right);
  // The same from the first `size` bytes of a sample file held in memory.
  static bool WaveNamesIn(const uint8_t* head, size_t size, std::string& left, std::string& right);
  // The bytes either reads: up to the end of the right waveform name.
  static constexpr size_t NamesEnd = RightWaveAt + 16;

 private:
  void SwapNumbers();

  std::vector<uint8_t> Image_;
};
