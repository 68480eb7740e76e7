/*
 * Holds a program file as one flat byte image and reaches its fields by offset rather than through
 * structs. Load fills the image from disk, takes the program's name and turns the multi-byte
 * numbers to host order, which is the state DumpToLog reads them in. HostOrder records which way
 * round the numbers stand, so a swap of the image and a change of that flag belong together.
 * LoadName is the light path: it fetches the name alone and leaves image, size and flag as they
 * were.
 */
#include "disk/A3kPROGClass.h"

#include <algorithm>

#include "disk/A3kSystemLog.h"
#include "disk/zentrioInterface.h"

namespace {

const char* const OpenText = "Could not open Valid Program File - ";

// What LoadName reads: WaveHdr, vceCommon and the first 8 bytes of pgmCommon.
constexpr size_t NamePrefixSize = 128;

}  // namespace

TA3kProg::TA3kProg(const std::string& path) : Path(path), FileSize(0), HostOrder(0) {}

// Allocated on first use and zero-filled, so an accessor called before any Load reads zeros
// instead of a null pointer. The const accessors can come first, hence the allocation in a const
// method.
uint8_t* TA3kProg::Image() const {
  if (Image_.empty()) Image_.assign(ImageSize, 0);
  return Image_.data();
}

// An index outside 0 to MaxBanks - 1 gives an empty string. Entry 2, for example, has its 16-byte
// name at BankAt + 2 * BankSize.
std::string TA3kProg::BankName(int32_t i) const {
  if (i < 0 || i >= MaxBanks) return "";
  return vcl::FieldText(Image() + BankAt + static_cast<size_t>(i) * BankSize, 16);
}

// Reverses the bytes in place, so a second call restores the first state. It leaves HostOrder
// alone; the caller has to update it.
void TA3kProg::SwapNumbers() {
  uint8_t* p = Image();
  ::SwapNumbers(p, {{frame::version, 4}, {frame::objSize, 4}, {frame::date, 4}, {frame::size, 4},
                    {pgmCommon::ctrlReset, 2}, {pgmCommon::toggle, 2}, {pgmCommon::noOfBank, 2}});
  // In each of the three blocks, the 16 two-byte words start 8 bytes in: word 2 of block 1 is at
  // ParamBlockAt + ParamBlockSize + 12.
  for (size_t block = 0; block < 3; ++block)
    for (size_t word = 0; word < 16; ++word) {
      uint8_t* w = p + ParamBlockAt + block * ParamBlockSize + 8 + 2 * word;
      std::swap(w[0], w[1]);
    }
}

void TA3kProg::SwapByteOrder() {
  SwapNumbers();
  HostOrder = HostOrder ? 0 : 1;
}

bool TA3kProg::Load() {
  int32_t fd;
  if (!OpenToLoad(Path, OpenText, fd, FileSize)) {
    // The open can fail with the descriptor already valid, so it is closed here too. OpenToLoad
    // must therefore set fd on failure as well.
    if (fd >= 0) a3kFClose(fd);
    return false;
  }
  // Caps the second read at what the image holds after the header, so a longer file can't overrun
  // the buffer.
  const int32_t room = static_cast<int32_t>(ImageSize - frame::WaveHdrSize);
  bool ok = ReadPart(fd, WaveHdr(), frame::WaveHdrSize, OpenText) &&
            ReadPart(fd, vceCommon(), std::min(FileSize - static_cast<int32_t>(frame::WaveHdrSize), room), OpenText);
  ProgramName = vcl::FieldText(Image() + pgmCommon::name, 8);
  SwapNumbers();
  // Set outright, not toggled: on a second Load the flag may already be 1, and a toggle would mark
  // fresh data as unswapped.
  HostOrder = 1;
  a3kFClose(fd);
  return ok;
}

bool TA3kProg::LoadName() {
  int32_t fd, size;
  if (!OpenToLoad(Path, OpenText, fd, size)) {
    if (fd >= 0) a3kFClose(fd);
    return false;
  }
  // A local buffer keeps a loaded image intact. ProgramName changes only if both reads succeed.
  uint8_t scratch[NamePrefixSize] = {};
  bool ok = ReadPart(fd, scratch, frame::WaveHdrSize, OpenText) &&
            ReadPart(fd, scratch + frame::WaveHdrSize, NamePrefixSize - frame::WaveHdrSize, OpenText);
  if (ok) ProgramName = vcl::FieldText(scratch + pgmCommon::name, 8);
  a3kFClose(fd);
  return ok;
}

void TA3kProg::DumpToLog() const {
  const uint8_t* p = Image();
  auto text = [p](size_t at, size_t width) { return vcl::FieldText(p + at, width); };
  // Writes the raw byte as a character, not as a decimal: 65 shows as "A".
  auto ch = [p](size_t at) { return std::string(1, static_cast<char>(p[at])); };
  auto bracketed = [](const std::string& label, const std::string& value) { return label + value + "]"; };

  A3kLog("A3kProg dump:");
  A3kLog("File Header");
  A3kLog("-----------");
  A3kLog(bracketed(" FSFSId: [", text(frame::FSFSId, 4)));
  A3kLog(bracketed(" DEV3Id: [", text(frame::DEV3Id, 4)));
  A3kLog(bracketed(" SPLXId: [", text(frame::SPLXId, 4)));
  A3kLog(bracketed(" TypeId: [", text(frame::TypeId, 4)));
  A3kLog("version: " + std::to_string(host32(p + frame::version)));
  A3kLog("objsize: " + std::to_string(host32(p + frame::objSize)));
  A3kLog("A3kPgm.vceCommon");
  A3kLog("----------------");
  A3kLog(bracketed("   objType: [", std::to_string(p[frame::objType])));
  A3kLog(bracketed("   objFlag: [", std::to_string(p[frame::objFlag])));
  A3kLog(bracketed("      name: [", text(frame::name, 16)));
  A3kLog(bracketed("   keyWord: [", text(frame::keyWord, 8)));
  A3kLog(bracketed("      date: [", std::to_string(host32(p + frame::date))));
  A3kLog(bracketed("      size: [", std::to_string(host32(p + frame::size))));
  A3kLog(bracketed("orgFmtName: [", text(frame::orgFmtName, 16)));
  A3kLog(bracketed("orgVolName: [", text(frame::orgVolName, 16)));
  A3kLog(bracketed("orgDevName: [", ch(frame::orgDevName)));
  A3kLog(bracketed("     pgmNo: [", ch(frame::pgmNo)));
  A3kLog(bracketed("      next: [", ch(frame::next)));
  A3kLog(bracketed("        name: [", text(pgmCommon::name, 8)));
  A3kLog(bracketed("        flag: [", ch(pgmCommon::flag)));
  A3kLog(bracketed("     lfoFlag: [", ch(pgmCommon::lfoFlag)));
  A3kLog(bracketed("   ctrlReset: [", std::to_string(host16(p + pgmCommon::ctrlReset))));
  A3kLog(bracketed("      toggle: [", std::to_string(host16(p + pgmCommon::toggle))));
  const std::pair<const char*, size_t> characters[] = {
      {"       ADpan: [", pgmCommon::ADpan},         {" ADoutSelect: [", pgmCommon::ADoutSelect},
      {"    ADoutVol: [", pgmCommon::ADoutVol},      {"   ADoutAsgn: [", pgmCommon::ADoutAsgn},
      {"ADoutAsgnVol: [", pgmCommon::ADoutAsgnVol},  {"      volume: [", pgmCommon::volume},
      {"    fineTune: [", pgmCommon::fineTune},      {"  coarseTune: [", pgmCommon::coarseTune},
      {"   transpose: [", pgmCommon::transpose},     {"       lfoCh: [", pgmCommon::lfoCh},
      {"   portaType: [", pgmCommon::portaType},     {"   portaRate: [", pgmCommon::portaRate},
      {"   portaTime: [", pgmCommon::portaTime},     {"     SHSpeed: [", pgmCommon::SHSpeed},
      {"       tempo: [", pgmCommon::tempo},         {"     lfoNote: [", pgmCommon::lfoNote},
  };
  for (const auto& [label, at] : characters) A3kLog(bracketed(label, ch(at)));
  A3kLog(bracketed("    noOfBank: [", std::to_string(host16(p + pgmCommon::noOfBank))));
}
