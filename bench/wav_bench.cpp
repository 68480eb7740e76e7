// Reading ten minutes of 44100 Hz mono through the PCM reader in 512-frame reads, as the WAV
// import does: a 16-bit PCM file against a plain read() of its bytes in 64 KiB blocks, and an
// IMA ADPCM file decoded on the way against the 16-bit reader for the same frames, each pair
// timed in turn in the same run.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/BestTime.h"
#include "formats/waveio.h"
#include "tests/formats/wav_files.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int64_t kFrames = 44100LL * 600;
constexpr uint16_t kImaBlock = 256;  // 505 frames

struct Files {
  testsupport::TempDir dir;
  std::string pcm = dir / "pcm-44100-1-16.wav";
  std::string ima = dir / "ima-44100-1.wav";
  Files() {
    using namespace wavtest;
    testsupport::WriteHostFile(pcm, Riff(Fmt16(Pcm(1, 44100, 16)) + Chunk("data", Pattern(kFrames * 2))));
    const int64_t blocks = (kFrames + 504) / 505;
    testsupport::WriteHostFile(
        ima, Riff(Fmt(acmtest::Ima(1, 44100, kImaBlock)) + Chunk("data", Pattern(blocks * kImaBlock, 9))));
  }
};

int64_t PlainRead(const std::string& file) {
  std::vector<char> buf(64 * 1024);
  int fd = ::open(file.c_str(), O_RDONLY);
  int64_t bytes = 0;
  ssize_t n;
  while ((n = ::read(fd, buf.data(), buf.size())) > 0) bytes += n;
  ::close(fd);
  return bytes;
}

int64_t ReaderRead(const std::string& file) {
  std::vector<char> buf(512 * 2);
  TFileWaveStream stream(file);
  TPCMWaveReader reader(stream);
  int64_t frames = 0;
  while (int32_t n = reader.Read(buf.data(), 512)) frames += n;
  stream.Destroy();
  return frames;
}

}  // namespace

int main() {
  Files files;
  bool ok = true;
  Timed plain{[&] { ok = PlainRead(files.pcm) > 0 && ok; }};
  Timed pcm{[&] { ok = ReaderRead(files.pcm) == kFrames && ok; }};
  Timed ima{[&] { ok = ReaderRead(files.ima) >= kFrames && ok; }};
  BestPair read = BestInterleaved(plain, pcm, 9);
  BestPair decode = BestInterleaved(pcm, ima, 5);
  if (!ok) {
    std::fprintf(stderr, "short read\n");
    return 1;
  }
  std::printf("PCM reader, 16-bit PCM, 512-frame reads: %.1f ms; plain read of the file: %.1f ms; "
              "ratio %.2f (aim: at most 1.2)\n",
              read.operation * 1e3, read.reference * 1e3, read.operation / read.reference);
  std::printf("PCM reader, IMA ADPCM decoded, 512-frame reads: %.1f ms; 16-bit PCM reader for the same frames: "
              "%.1f ms; ratio %.2f (aim: at most 5)\n",
              decode.operation * 1e3, decode.reference * 1e3, decode.operation / decode.reference);
  return 0;
}
