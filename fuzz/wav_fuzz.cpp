// Opens arbitrary bytes as a WAV file and reads it through the PCM reader to the end, as the
// WAV import does. Every failure must be a vcl::Exception with a message; anything else
// (another exception, a crash, a sanitizer report) is a finding.
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "formats/waveio.h"
#include "platform/vcl/Exception.h"

namespace {

constexpr int32_t kFrames = 512;  // frames asked of each read
constexpr size_t kWidestFrame = 0xFFFF;  // a frame's size is a 16-bit field

// Room for kFrames frames, which a read may fill and no more. One buffer serves the whole
// run: a fresh one per input, sized by the header, cost most of the time of every input with
// wide frames (the sanitizer maps, poisons and unmaps up to 32 MB each time). The room is
// the buffer's end, so that a write past it still runs off the allocation, and a frame's
// width before it is poisoned while it is lent, so that a write before it is caught too.
// (The sanitizer poisons in 8-byte granules: the room's start and the strip are whole ones.)
class Room {
 public:
  explicit Room(size_t frame) : begin_(Buffer() + kCapacity - kFrames * frame) {
    ASAN_POISON_MEMORY_REGION(begin_ - kGuard, kGuard);
  }
  ~Room() { ASAN_UNPOISON_MEMORY_REGION(begin_ - kGuard, kGuard); }
  Room(const Room&) = delete;
  Room& operator=(const Room&) = delete;
  uint8_t* begin() const { return begin_; }

 private:
  static constexpr size_t kGuard = kWidestFrame + 1;
  static constexpr size_t kCapacity = kGuard + kFrames * kWidestFrame;
  static_assert(kGuard % 8 == 0 && kCapacity % 8 == 0 && kFrames % 8 == 0);
  static uint8_t* Buffer() {
    static auto* buffer = new uint8_t[kCapacity];  // lives for the whole run
    return buffer;
  }
  uint8_t* begin_;
};

void ReadThrough(const std::string& path) {
  TFileWaveStream stream(path);
  try {
    TPCMWaveReader reader(stream);
    const size_t frame = reader.PCMFormat->nBlockAlign() ? reader.PCMFormat->nBlockAlign() : 1;
    const Room room(frame);
    int64_t total = 0;
    while (int32_t n = reader.Read(room.begin(), kFrames)) {
      if (n < 0 || n > kFrames) std::abort();
      total += n;
    }
    if (total > reader.Length) std::abort();
  } catch (...) {
    stream.Destroy();
    throw;
  }
  stream.Destroy();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The file lives in memory; the stream opens it by name like any other.
  static const int fd = memfd_create("wav_fuzz", MFD_CLOEXEC);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  try {
    ReadThrough(path);
  } catch (const vcl::Exception& e) {
    if (e.Message().empty()) std::abort();
  }
  return 0;
}
