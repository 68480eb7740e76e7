// Reading a 64 MiB object file through a3kFRead in 1024-byte calls, against reading the
// same host file with read() in 64 KiB blocks. Prints the driver's throughput as a ratio of
// the reference's, both measured in this run.
#include <benchmark/benchmark.h>

#include "bench/RatioReporter.h"
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "driver/zentrio.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int64_t kFileSize = 64 << 20;
const char* kPath = "0:5:0\\BENCH VOLUME    \\SMPL\\BIG WAVE";

struct Disk {
  testsupport::TempDir dir;
  std::string host_file;
  Disk() {
    setenv("ZENTRIO_DISK", (dir / "disk").c_str(), 1);
    zentrioTestMakePartition("0:5:0", "BENCH");
    a3kaspiSetup();
    a3kVmmInitialize();
    a3kMountAll();
    a3kMkDir("0:5:0\\BENCH VOLUME    ");
    a3kMkDir("0:5:0\\BENCH VOLUME    \\SMPL");
    int32_t fd = a3kFCreate(kPath, 1, 0x1E000000);
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31);
    for (int64_t done = 0; done < kFileSize; done += static_cast<int64_t>(block.size()))
      a3kFWrite(fd, block.data(), static_cast<int32_t>(block.size()));
    a3kFClose(fd);
    host_file = dir / "disk/0:5:0/BENCH%20VOLUME%20%20%20%20/SMPL/BIG%20WAVE";
  }
};

Disk& TheDisk() {
  static Disk disk;
  return disk;
}

void BM_A3kFRead_1KiB(benchmark::State& state) {
  TheDisk();
  std::vector<char> buf(1024);
  for (auto _ : state) {
    int32_t fd = a3kFOpen(kPath, 0, 0);
    int64_t total = 0;
    int32_t n;
    while ((n = a3kFRead(fd, buf.data(), 1024)) > 0) total += n;
    a3kFClose(fd);
    if (total != kFileSize) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}

void BM_HostRead_64KiB(benchmark::State& state) {
  const std::string& file = TheDisk().host_file;
  std::vector<char> buf(64 * 1024);
  for (auto _ : state) {
    int fd = ::open(file.c_str(), O_RDONLY);
    int64_t total = 0;
    ssize_t n;
    while ((n = ::read(fd, buf.data(), buf.size())) > 0) total += n;
    ::close(fd);
    if (total != kFileSize) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}

BENCHMARK(BM_HostRead_64KiB)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_A3kFRead_1KiB)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto host = reporter.seconds.find("BM_HostRead_64KiB");
  auto driver = reporter.seconds.find("BM_A3kFRead_1KiB");
  if (host != reporter.seconds.end() && driver != reporter.seconds.end())
    std::printf("a3kFRead (1 KiB calls) throughput / read() (64 KiB blocks) throughput: %.2f\n",
                host->second / driver->second);
  benchmark::Shutdown();
  return 0;
}
