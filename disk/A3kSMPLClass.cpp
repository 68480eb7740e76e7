#include "disk/A3kSMPLClass.h"

#include <cstring>

#include "disk/A3kSystemLog.h"
#include "disk/FailureReport.h"
#include "disk/zentrioInterface.h"
#include "platform/vcl/Desktop.h"

namespace {

const char* const OpenText = "Could not open Valid Sample File - ";
// Also the text of a failed close: the last of the data did not reach the disk.
const char* const PCMWriteText = "Could not write PCM structure to SMPL file - ";

}  // namespace

TA3kSMPL::TA3kSMPL(const std::string& path) : Path(path), FileSize(176), HostOrder(1), Image_(HeaderSize, 0) {
  uint8_t* p = Image_.data();
  PutId(p + frame::FSFSId, "FSFS");
  PutId(p + frame::DEV3Id, "DEV3");
  PutId(p + frame::SPLXId, "SPLX");
  PutId(p + frame::TypeId, "SMPL");
  // The PCM data begins right behind the 176-byte header, and objSize counts the 128 of those
  // bytes that follow WaveHdr.
  put_host32(p + frame::PCMOffset, static_cast<uint32_t>(FileSize));
  put_host32(p + frame::version, 3);
  put_host32(p + frame::objSize, 128);
  put_host16(p + frame::sampFreq, 44100);
  put_host16(p + frame::WaveFormat, 2);

  p[frame::objType] = 2;
  p[frame::objFlag] = 0xC0;
  std::memcpy(p + frame::name, "newsample", 9);
  p[frame::keyWord] = 0x36;
  p[frame::keyWord + 1] = 0x8C;
  std::memcpy(p + frame::orgFmtName, "New Volume", 10);
  p[frame::orgVolName] = '0';

  // WaveStruct, by file offset.
  put_host32(p + 120, 152269008);
  put_host16(p + 124, 44100);
  p[126] = 60;
  p[128] = 0x13;  // held as the disk has it
  p[129] = 0xAB;
  p[132] = 48;
}

namespace {
// The numbers of WaveHdr: the load converts these, the byte-order swap them and the rest.
void SwapWaveHdrNumbers(uint8_t* h) {
  SwapNumbers(h, {{frame::PCMOffset, 4},
                  {frame::version, 4},
                  {frame::objSize, 4},
                  {frame::totPCMBytes, 4},
                  {frame::fragPCMBytes, 4},
                  {frame::fragOffset, 4},
                  {frame::sampFreq, 2},
                  {frame::WaveFormat, 2}});
}
}  // namespace

void TA3kSMPL::SwapByteOrder() {
  SwapWaveHdrNumbers(Image_.data());
  // Offsets 144 to 164 are the six counts that Save sets. Bytes 128 and 129 are absent because
  // they are already in disk order.
  SwapNumbers(Image_.data(), {{frame::date, 4},
                              {frame::size, 4},
                              {120, 4},
                              {124, 2},
                              {144, 4},
                              {148, 4},
                              {152, 4},
                              {156, 4},
                              {160, 4},
                              {164, 4}});
  HostOrder = HostOrder ? 0 : 1;
}

bool TA3kSMPL::Load() {
  vcl::ShowMessage("Loading : " + Path);
  int32_t fd;
  if (!OpenToLoad(Path, OpenText, fd, FileSize)) {
    if (fd >= 0) a3kFClose(fd);
    return false;
  }
  bool ok = ReadPart(fd, WaveHdr(), frame::WaveHdrSize, OpenText);

  // Only WaveHdr came from the file; the rest of the object keeps its order.
  uint8_t* h = WaveHdr();
  SwapWaveHdrNumbers(h);
  HostOrder = 1;
  A3kLog("WaveHeader Dump");
  A3kLog("    PCMOffset   : " + std::to_string(host32(h + frame::PCMOffset)));
  A3kLog("    version     : " + std::to_string(host32(h + frame::version)));
  A3kLog("    objSize     : " + std::to_string(host32(h + frame::objSize)));
  A3kLog("    totPCMBytes : " + std::to_string(host32(h + frame::totPCMBytes)));
  A3kLog("    fragPCMBytes: " + std::to_string(host32(h + frame::fragPCMBytes)));
  A3kLog("    fragOffset  : " + std::to_string(host32(h + frame::fragOffset)));
  A3kLog("    sampFreq    : " + std::to_string(host16(h + frame::sampFreq)));
  A3kLog("    WaveFormat  : " + std::to_string(host16(h + frame::WaveFormat)));

  a3kFClose(fd);
  return ok;
}

bool TA3kSMPL::Save() {
  int32_t fd = OpenToSave(Path, "Could not create new SMPL file on A3k disk - ");
  if (fd < 0) return false;
  // The counts below are stored with put_host32, so the image must be in host order first; an
  // earlier Save leaves it in disk order.
  if (HostOrder == 0) SwapByteOrder();

  // The header counts in 32 bits, as the disk does.
  const auto bytes = static_cast<uint32_t>(PCMData.Size());
  // 88200 bytes give 44100 samples; an odd last byte adds none.
  const uint32_t samples = bytes / 2;
  uint8_t* p = Image_.data();
  put_host32(p + frame::totPCMBytes, bytes);
  put_host32(p + frame::fragPCMBytes, bytes);
  put_host16(p + frame::WaveFormat, 2);
  for (int i = 0; i < 3; ++i) {
    put_host32(p + CountsAt + 8 * i, 1);
    put_host32(p + CountsAt + 8 * i + 4, samples);
  }
  // The image is in host order here on either path, so this one toggle brings it to disk order.
  SwapByteOrder();

  // The second write covers vceCommon and WaveStruct together, 72 and 56 bytes side by side in the
  // image. A failed step stops the chain, so later parts are not attempted.
  bool ok = WritePart(fd, WaveHdr(), frame::WaveHdrSize, "Could not write Wave header to SMPL file - ") &&
            WritePart(fd, vceCommon(), frame::vceCommonSize + WaveStructSize,
                      "Could not write smpl Object header to SMPL file - ") &&
            WritePCM(fd);
  return FinishSave(fd, Path, ok, PCMWriteText);
}

bool TA3kSMPL::WritePCM(int32_t fd) {
  uint8_t buffer[PCMPieceSize];
  const int64_t total = PCMData.Size();
  int64_t written = 0;
  // Appending leaves the position at the end of the stream, where Read would find nothing to
  // write.
  PCMData.SetPosition(0);
  // 10000 bytes go out as 4096, 4096 and 1808; the next Read returns 0 and ends the loop. An empty
  // stream writes nothing and counts as success.
  for (auto n = static_cast<int32_t>(PCMData.Read(buffer, PCMPieceSize)); n > 0;
       n = static_cast<int32_t>(PCMData.Read(buffer, PCMPieceSize))) {
    int32_t put = a3kFWrite(fd, buffer, n);
    // A negative result is an error code and must not lower the count. If the second of those
    // pieces stops after 1000 bytes, the box says 5096 of 10000.
    if (put > 0) written += put;
    // A piece the driver took only in part leaves the file short.
    if (put != n) {
      FatalErrorBox(PCMWriteText + ShortWriteText(put, written, total));
      return false;
    }
  }
  return true;
}
