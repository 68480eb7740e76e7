// Reading ten minutes of 44100 Hz mono through the PCM reader in 512-frame reads, as the WAV
// import does: a 16-bit PCM file, and an IMA ADPCM file decoded on the way. Each is printed
// as a ratio of its time to a plain read() of the same file's bytes in 64 KiB blocks, both
// measured in this run.
#include <benchmark/benchmark.h>

#include "bench/RatioReporter.h"
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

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

Files& TheFiles() {
  static Files files;
  return files;
}

void PlainRead(benchmark::State& state, const std::string& file) {
  std::vector<char> buf(64 * 1024);
  int64_t bytes = 0;
  for (auto _ : state) {
    int fd = ::open(file.c_str(), O_RDONLY);
    ssize_t n;
    bytes = 0;
    while ((n = ::read(fd, buf.data(), buf.size())) > 0) bytes += n;
    ::close(fd);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

void ReaderRead(benchmark::State& state, const std::string& file) {
  std::vector<char> buf(512 * 2);
  for (auto _ : state) {
    TFileWaveStream stream(file);
    TPCMWaveReader reader(stream);
    int64_t frames = 0;
    while (int32_t n = reader.Read(buf.data(), 512)) frames += n;
    stream.Destroy();
    if (frames < kFrames) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_PlainRead_Pcm(benchmark::State& state) { PlainRead(state, TheFiles().pcm); }
void BM_Reader_Pcm(benchmark::State& state) { ReaderRead(state, TheFiles().pcm); }
void BM_PlainRead_Ima(benchmark::State& state) { PlainRead(state, TheFiles().ima); }
void BM_Reader_Ima(benchmark::State& state) { ReaderRead(state, TheFiles().ima); }

BENCHMARK(BM_PlainRead_Pcm)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Reader_Pcm)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PlainRead_Ima)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Reader_Ima)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* name, const char* reference, const char* text) {
    auto a = reporter.seconds.find(name), b = reporter.seconds.find(reference);
    if (a != reporter.seconds.end() && b != reporter.seconds.end() && b->second > 0)
      std::printf("%s: %.2f x the time of a plain read of the file\n", text, a->second / b->second);
  };
  ratio("BM_Reader_Pcm", "BM_PlainRead_Pcm", "PCM reader, 16-bit PCM, 512-frame reads");
  ratio("BM_Reader_Ima", "BM_PlainRead_Ima", "PCM reader, IMA ADPCM decoded, 512-frame reads");
  benchmark::Shutdown();
  return 0;
}
