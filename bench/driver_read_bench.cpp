// Reading a 64 MiB object file through a3kFRead in 1024-byte calls, against reading the
// same host file with read() in 64 KiB blocks, in turn in the same run. Prints the driver's
// throughput as a ratio of the reference's.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/BestTime.h"
#include "driver/zentrio.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int64_t kFileSize = 64 << 20;
// The volume name is padded with spaces to 16 characters; the same padding must appear in the
// a3kMkDir calls and, encoded, in host_file.
const char* kPath = "0:5:0\\BENCH VOLUME    \\SMPL\\BIG WAVE";

}  // namespace

int main() {
  testsupport::TempDir dir;
  // Set before the first driver call below, so that the driver works on the temporary directory.
  setenv("ZENTRIO_DISK", (dir / "disk").c_str(), 1);
  zentrioTestMakePartition("0:5:0", "BENCH");
  a3kaspiSetup();
  a3kVmmInitialize();
  a3kMountAll();
  a3kMkDir("0:5:0\\BENCH VOLUME    ");
  a3kMkDir("0:5:0\\BENCH VOLUME    \\SMPL");
  int32_t out = a3kFCreate(kPath, 1, 0x1E000000);
  std::vector<char> block(1 << 20);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31);
  // Writes whole 1 MiB blocks, 64 of them. A kFileSize that is no multiple of the block would
  // overshoot and fail the length checks below.
  for (int64_t done = 0; done < kFileSize; done += static_cast<int64_t>(block.size()))
    a3kFWrite(out, block.data(), static_cast<int32_t>(block.size()));
  a3kFClose(out);
  const std::string host_file = dir / "disk/0:5:0/BENCH%20VOLUME%20%20%20%20/SMPL/BIG%20WAVE";

  bool ok = true;
  std::vector<char> buf(64 * 1024);
  // A failed open makes read() return -1, which ends the loop with total 0 and clears ok; once
  // false, ok stays false through the later rounds.
  Timed host{[&] {
    int fd = ::open(host_file.c_str(), O_RDONLY);
    int64_t total = 0;
    ssize_t n;
    while ((n = ::read(fd, buf.data(), buf.size())) > 0) total += n;
    ::close(fd);
    ok = ok && total == kFileSize;
  }};
  // Shares the host loop's buffer but fills only its first 1024 bytes, so one run makes 65536
  // calls that return data, against 1024 full blocks on the host side.
  Timed driver{[&] {
    int32_t fd = a3kFOpen(kPath, 0, 0);
    int64_t total = 0;
    int32_t n;
    while ((n = a3kFRead(fd, buf.data(), 1024)) > 0) total += n;
    a3kFClose(fd);
    ok = ok && total == kFileSize;
  }};
  BestPair best = BestInterleaved(host, driver, 15);
  if (!ok) {
    std::fprintf(stderr, "short read\n");
    return 1;
  }
  // Both sides move the same bytes, so the throughput ratio is the inverse ratio of times: 10 ms
  // for read() and 12.5 ms for the driver give 0.80.
  std::printf("a3kFRead of 64 MiB in 1 KiB calls: %.1f ms; read() in 64 KiB blocks: %.1f ms; "
              "driver throughput / read() throughput %.2f (aim: at least 0.95)\n",
              best.operation * 1e3, best.reference * 1e3, best.reference / best.operation);
  return 0;
}
