#include "disk/A3kSBNKClass.h"

#include <algorithm>
#include <cstring>

#include "disk/zentrioInterface.h"

namespace {

const char* const OpenText = "Could not open Valid Sample Bank File - ";
// Also the text of a failed close: the last of the data did not reach the disk.
const char* const StructWriteText = "Could not write sample structure to SBNK file - ";

// Defaults of SampleStruct that are byte sequences, by file offset.
const uint8_t Bytes168[16] = {0x4A, 0x04, 0x01, 0x20, 0x47, 0x05, 0x01, 0x20,
                              0x49, 0x0B, 0x01, 0xE0, 0x48, 0x0C, 0x01, 0xE0};
const uint8_t Bytes208[8] = {0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x3C, 0x3C};
const uint8_t Bytes216[4] = {0xAC, 0x44, 0xAC, 0x44};  // 44100 twice, held as the disk has it
const uint8_t Bytes226[4] = {0x7F, 0x00, 0x30, 0x00};
const uint8_t Parameters264[74] = {
    0x00, 0x00, 0x7F, 0x04, 0x00, 0x7F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x64,
    0x00, 0x00, 0x00, 0x7F, 0x00, 0x00, 0x7F, 0x7F, 0x7F, 0x00, 0x00, 0x1A, 0x40, 0x0A, 0x00,
    0x7F, 0x7F, 0x7F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7F, 0x7F, 0x7F, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x7F, 0x7F, 0x7E, 0x08, 0x7F, 0x7F, 0x00, 0x00,
    0x00, 0x00, 0x01, 0x27, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x7F, 0x00, 0x7F, 0x00};
const uint8_t Bytes338[10] = {0xC1, 0xE0, 0x1E, 0x3A, 0x20, 0x00, 0x3E, 0x20, 0xE1, 0xC6};
const uint8_t KeyWord[8] = {0x4A, 0xAC, 0x09, 0x02, 0x36, 0xB4, 0x00, 0x00};

// The six sample positions at 240 and the two at 348.
constexpr size_t PositionsAt = 240;
constexpr size_t MorePositionsAt = 348;

}  // namespace

TA3kSBank::TA3kSBank(const std::string& path) : Path(path), FileSize(0), HostOrder(1), Image_(FileBytes, 0) {
  uint8_t* p = Image_.data();
  PutId(p + frame::FSFSId, "FSFS");
  PutId(p + frame::DEV3Id, "DEV3");
  PutId(p + frame::SPLXId, "SPLX");
  PutId(p + frame::TypeId, "SBNK");
  put_host32(p + frame::version, 2);
  // 308 is what follows WaveHdr: 72 bytes of vceCommon plus 236 of SampleStruct.
  put_host32(p + frame::objSize, 308);

  p[frame::objType] = 16;
  p[frame::objFlag] = 12;
  std::memcpy(p + frame::name, "newsample", 9);
  std::memcpy(p + frame::keyWord, KeyWord, sizeof KeyWord);
  std::memcpy(p + frame::orgFmtName, "orgFmtNameXXXXXX", 16);
  p[frame::orgVolName] = '0';
  std::memcpy(p + frame::orgVolName + 8, "SMP", 3);

  // The byte sequences lie outside the set in SwapNumbers, so they stay the same in either order.
  std::memcpy(p + 168, Bytes168, sizeof Bytes168);
  std::memcpy(p + 208, Bytes208, sizeof Bytes208);
  std::memcpy(p + 216, Bytes216, sizeof Bytes216);
  put_host16(p + 222, 5035);
  put_host16(p + 224, 5035);
  std::memcpy(p + 226, Bytes226, sizeof Bytes226);
  put_host16(p + 230, 9000);
  put_host32(p + 232, 1);
  put_host32(p + 236, 1);
  const uint32_t positions[6] = {0, 0, 1, 1, 0, 0};
  for (int i = 0; i < 6; ++i) put_host32(p + PositionsAt + 4 * i, positions[i]);
  std::memcpy(p + 264, Parameters264, sizeof Parameters264);
  std::memcpy(p + 338, Bytes338, sizeof Bytes338);
}

// The set covers the numbers that the constructor and SetLength store with put_host16 and
// put_host32; one left out would reach the disk in host order. For example 5035 is 0x13AB, held as
// AB 13 and written as 13 AB.
void TA3kSBank::SwapNumbers() {
  ::SwapNumbers(Image_.data(), {{frame::PCMOffset, 4}, {frame::version, 4}, {frame::objSize, 4},
                                {192, 4}, {196, 4}, {200, 4}, {204, 4},
                                {222, 2}, {224, 2}, {230, 2},
                                {232, 4}, {236, 4},
                                {240, 4}, {244, 4}, {248, 4}, {252, 4}, {256, 4}, {260, 4},
                                {348, 4}, {352, 4}});
}

void TA3kSBank::SwapByteOrder() {
  SwapNumbers();
  HostOrder = HostOrder ? 0 : 1;
}

void TA3kSBank::SetWaveNames(const std::string& left, const std::string& right) {
  const std::pair<size_t, const std::string*> fields[] = {{LeftWaveAt, &left}, {RightWaveAt, &right}};
  for (const auto& [at, name] : fields) {
    if (name->empty()) continue;
    size_t n = std::min<size_t>(name->size(), 16);
    std::memcpy(Image_.data() + at, name->data(), n);
    // A full 16-character name has no terminator, as FieldText stops at the width. A shorter one
    // such as "Kick" gets a NUL at its fifth byte, which hides the rest of a longer old name.
    if (n < 16) Image_[at + n] = 0;
  }
}

void TA3kSBank::SetLength(int32_t n) {
  // put_host32 stores host order only, so an object that Save left in disk order is turned round
  // for the edit and back afterwards.
  const bool converted = HostOrder == 0;
  if (converted) SwapByteOrder();
  // Below 4 samples the positions go negative and are stored as 32-bit two's complement.
  const uint32_t end = static_cast<uint32_t>(n);
  // 1000 samples give loop 996 and end 1000; for 3 samples the subtraction wraps to 0xFFFFFFFF,
  // which is -1.
  const uint32_t loop = end - 4u;
  const uint32_t positions[6] = {loop, end, 0, 0, loop, end};
  uint8_t* p = Image_.data();
  for (int i = 0; i < 6; ++i) put_host32(p + PositionsAt + 4 * i, positions[i]);
  put_host32(p + MorePositionsAt, loop);
  put_host32(p + MorePositionsAt + 4, loop);
  if (converted) SwapByteOrder();
}

bool TA3kSBank::Load() {
  int32_t fd;
  if (!OpenToLoad(Path, OpenText, fd, FileSize)) {
    if (fd >= 0) a3kFClose(fd);
    return false;
  }
  // A 200-byte file leaves 80 bytes to read and one longer than 356 is cut at 236. A file shorter
  // than the frame gives a negative count, which ReadPart takes as 0.
  const int32_t rest = std::min<int32_t>(FileSize - static_cast<int32_t>(frame::FrameSize), SampleStructSize);
  bool ok = ReadPart(fd, WaveHdr(), frame::WaveHdrSize, "Could not read Sample file header - ") &&
            ReadPart(fd, vceCommon(), frame::vceCommonSize, "Could not read Sample common header - ") &&
            ReadPart(fd, SampleStruct(), rest, OpenText);
  // Bytes from the file are in disk order whatever HostOrder said before, so the flag is set
  // outright, not toggled.
  SwapNumbers();
  HostOrder = 1;
  a3kFClose(fd);
  return ok;
}

bool TA3kSBank::PeekWaveNames(const std::string& path, std::string& left, std::string& right) {
  left.clear();
  right.clear();
  const int32_t fd = a3kFOpen(path.c_str(), 0, 0);
  if (fd < 0) return false;
  // Both names in one read: the bytes up to the end of the right one.
  uint8_t head[NamesEnd] = {};
  int32_t got = 0;
  int32_t r = 1;
  while (got < static_cast<int32_t>(sizeof head) &&
         (r = a3kFRead(fd, head + got, static_cast<int32_t>(sizeof head) - got)) > 0) {
    if (r > static_cast<int32_t>(sizeof head) - got) break;  // more than was asked: not to be trusted
    got += r;
  }
  a3kFClose(fd);
  return WaveNamesIn(head, static_cast<size_t>(got), left, right);
}

bool TA3kSBank::WaveNamesIn(const uint8_t* head, size_t size, std::string& left, std::string& right) {
  left.clear();
  right.clear();
  if (size < NamesEnd) return false;
  left = vcl::FieldText(head + LeftWaveAt, 16);
  right = vcl::FieldText(head + RightWaveAt, 16);
  return true;
}

bool TA3kSBank::Save() {
  int32_t fd = OpenToSave(Path, "Could not create new SBNK file on A3k disk - ");
  if (fd < 0) return false;
  // This follows the open check, so a failed open leaves the object as it was. A second Save finds
  // HostOrder 0 and does not swap again.
  if (HostOrder == 1) SwapByteOrder();
  bool ok = WritePart(fd, WaveHdr(), frame::WaveHdrSize, "Could not write file Header to SBNK file - ") &&
            WritePart(fd, vceCommon(), frame::vceCommonSize, "Could not write common structure to SBNK file - ") &&
            WritePart(fd, SampleStruct(), SampleStructSize, StructWriteText);
  return FinishSave(fd, Path, ok, StructWriteText);
}
