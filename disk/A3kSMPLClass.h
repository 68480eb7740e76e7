// The waveform object (kind SMPL): the 176-byte object header of a waveform file and its
// PCM data. Loading reads only the 48-byte WaveHdr and dumps it to the activity log; saving
// writes the header and the PCM data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disk/ObjectFrame.h"
#include "platform/vcl/Classes.h"

class TA3kSMPL {
 public:
  // WaveHdr, vceCommon and WaveStruct, as they lie at the start of the file.
  static constexpr size_t HeaderSize = 176;
  // WaveStruct, file offsets 120-175.
  static constexpr size_t WaveStructAt = 120;
  static constexpr size_t WaveStructSize = 56;
  // The six counts that Save sets, from file offset 144: 1, n, 1, n, 1, n.
  static constexpr size_t CountsAt = 144;
  // PCM data goes to the disk through one buffer of this size.
  static constexpr int32_t PCMPieceSize = 4096;

  // Create: the defaults of a new waveform, in host order.
  explicit TA3kSMPL(const std::string& path);

  std::string Path;
  int32_t FileSize;
  uint8_t HostOrder;

  uint8_t* WaveHdr() { return Image_.data(); }
  const uint8_t* WaveHdr() const { return Image_.data(); }
  uint8_t* vceCommon() { return Image_.data() + frame::WaveHdrSize; }
  const uint8_t* vceCommon() const { return Image_.data() + frame::WaveHdrSize; }
  uint8_t* WaveStruct() { return Image_.data() + WaveStructAt; }
  const uint8_t* WaveStruct() const { return Image_.data() + WaveStructAt; }

  // The PCM bytes as they go into the file; callers append to it before Save.
  vcl::TMemoryStream PCMData;

  void SetPath(const std::string& path) { Path = path; }
  void SwapByteOrder();
  bool Load();
  bool Save();

 private:
  bool WritePCM(int32_t fd);

  std::vector<uint8_t> Image_;
};
