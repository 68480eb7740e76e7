// The program object (kind PROG), read only: the object frame, pgmCommon with the program's
// name and its number of banks, three parameter blocks and up to 999 bank entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disk/ObjectFrame.h"

class TA3kProg {
 public:
  // pgmCommon, file offsets 120-151.
  struct pgmCommon {
    static constexpr size_t At = 120;
    static constexpr size_t name = 120;  // 8 characters
    static constexpr size_t flag = 128;
    static constexpr size_t lfoFlag = 129;
    static constexpr size_t ctrlReset = 130;
    static constexpr size_t toggle = 132;
    static constexpr size_t ADpan = 134;
    static constexpr size_t ADoutSelect = 135;
    static constexpr size_t ADoutVol = 136;
    static constexpr size_t ADoutAsgn = 137;
    static constexpr size_t ADoutAsgnVol = 138;
    static constexpr size_t volume = 139;
    static constexpr size_t fineTune = 140;
    static constexpr size_t coarseTune = 141;
    static constexpr size_t transpose = 142;
    static constexpr size_t lfoCh = 143;
    static constexpr size_t portaType = 144;
    static constexpr size_t portaRate = 145;
    static constexpr size_t portaTime = 146;
    static constexpr size_t SHSpeed = 147;
    static constexpr size_t tempo = 148;
    static constexpr size_t lfoNote = 149;
    static constexpr size_t noOfBank = 150;
  };
  // Three pgmParamBlock of 40 bytes: 8 bytes, then 16 words.
  static constexpr size_t ParamBlockAt = 152;
  static constexpr size_t ParamBlockSize = 40;
  // pgmBank entries of 56 bytes, each starting with its 16-character name.
  static constexpr size_t BankAt = 288;
  static constexpr size_t BankSize = 56;
  static constexpr int32_t MaxBanks = 999;
  // What the object holds: the file through its 999th bank entry.
  static constexpr size_t ImageSize = BankAt + MaxBanks * BankSize;

  // Create: all zero, HostOrder 0.
  explicit TA3kProg(const std::string& path);

  std::string Path;
  int32_t FileSize;
  uint8_t HostOrder;
  std::string ProgramName;

  uint8_t* WaveHdr() { return Image(); }
  const uint8_t* WaveHdr() const { return Image(); }
  uint8_t* vceCommon() { return Image() + frame::WaveHdrSize; }
  const uint8_t* vceCommon() const { return Image() + frame::WaveHdrSize; }
  // pgmCommon, the parameter blocks and the bank entries, as in the file.
  uint8_t* Body() { return Image() + frame::FrameSize; }
  const uint8_t* Body() const { return Image() + frame::FrameSize; }

  // noOfBank as the object holds it (host order after Load).
  uint16_t noOfBank() const { return host16(Image() + pgmCommon::noOfBank); }
  // The name of bank entry i (0 to MaxBanks - 1) up to its first NUL; "" for any other i.
  std::string BankName(int32_t i) const;

  void SetPath(const std::string& path) { Path = path; }
  void SwapByteOrder();
  // Reads the whole file, as far as the object holds it.
  bool Load();
  // Reads only the first 128 bytes and takes ProgramName from them.
  bool LoadName();
  // The decoded header, one line per field, to the activity log.
  void DumpToLog() const;

 private:
  void SwapNumbers();

  // The object's bytes, made (all zero) on first use: the volume tree makes an object per
  // program file only to read its name, which needs none of them.
  uint8_t* Image() const;
  mutable std::vector<uint8_t> Image_;
};
