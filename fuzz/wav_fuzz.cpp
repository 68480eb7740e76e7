// Opens arbitrary bytes as a WAV file and reads it through the PCM reader to the end, as the
// WAV import does. Every failure must be a vcl::Exception with a message; anything else
// (another exception, a crash, a sanitizer report) is a finding.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "formats/waveio.h"
#include "platform/vcl/Exception.h"

namespace {

void ReadThrough(const std::string& path) {
  TFileWaveStream stream(path);
  try {
    TPCMWaveReader reader(stream);
    const size_t frame = reader.PCMFormat->nBlockAlign() ? reader.PCMFormat->nBlockAlign() : 1;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[512 * frame]);
    int64_t total = 0;
    while (int32_t n = reader.Read(buffer.get(), 512)) {
      if (n < 0 || n > 512) std::abort();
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
