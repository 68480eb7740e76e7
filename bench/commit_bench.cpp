// The commit of one WAV import (a3kFlush of the partition, as the program commits after an
// import) while another process writes 2 GiB to the same file system, against fsync of the
// same files and directories, in turn in the same run; each the median of 10 rounds. The
// commit is where the user waits for the data to be safe: its cost must not depend on what
// other programs write. Fails above a ratio of 1.5.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/BestTime.h"
#include "bench/TenMinuteWav.h"
#include "disk/zentrioInterface.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestDisk.h"
#include "tests/support/VolumeWindowDouble.h"

namespace {

constexpr int64_t kLoadBytes = int64_t{2} << 30;
constexpr int64_t kRoomNeeded = int64_t{3} << 30;
constexpr double kMaxRatio = 1.5;

// Another program writing a large file and never syncing it: 2 GiB, then over again from
// the start, until it is ended.
pid_t StartWriter(const std::string& path) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the benchmark
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) ::_exit(1);
  static char block[1 << 20];
  for (size_t i = 0; i < sizeof block; ++i) block[i] = static_cast<char>(i * 151 + 3);
  for (int64_t at = 0;; at = (at + static_cast<int64_t>(sizeof block)) % kLoadBytes)
    if (::pwrite(fd, block, sizeof block, at) < 0) ::_exit(1);
}

int64_t FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

}  // namespace

int main() {
  UseOffscreenByDefault();
  testsupport::App();
  testsupport::TestDisk disk;
  struct statvfs fs {};
  if (::statvfs(disk.Dir().path().c_str(), &fs) == 0 &&
      static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize) < kRoomNeeded) {
    std::printf("commit under load: skipped, less than 3 GiB free in %s\n", disk.Dir().path().c_str());
    return 0;
  }
  struct statfs kind {};
  if (::statfs(disk.Dir().path().c_str(), &kind) == 0 && kind.f_type == TMPFS_MAGIC) {
    std::printf("commit under load: skipped, %s is in memory, where an fsync costs nothing\n",
                disk.Dir().path().c_str());
    return 0;
  }
  testsupport::ScriptedDialogs dialogs;  // any box fails the run
  a3kaspiSetup();
  a3kVmmInitialize();
  a3kMountAll();
  testsupport::FakeWindow window;
  window.partition_path = "0:5:0";
  testsupport::FakeSystem system;  // the same names in every round
  const std::string wav = disk.Dir() / "ten-seconds-44100-1-16.wav";
  tenminutes::WriteWav(wav, tenminutes::kRate * 10);

  // What the import wrote, as the driver's harness reports the commit's syncs.
  bool imported = true, committed = true, synced_all = true;
  auto import = [&] {
    a3kFlush("0:5:0");  // what the last round left pending
    tenminutes::RemoveImported();
    system.SetDraws({});
    imported = ImportWavFile(wav) && imported;
    window.log.clear();
  };
  // (the first import makes the volume too)
  for (int i = 0; i < 2; ++i) {
    import();
    committed = a3kFlush("0:5:0") == 0;
  }
  std::vector<std::string> synced;
  for (const std::string& path : testsupport::DriverHarness::LastFlushed())
    synced.push_back(testsupport::DriverHarness::HostPath(path));

  const std::string load = disk.Dir() / "load.bin";
  const pid_t writer = StartWriter(load);
  if (writer < 0) {
    std::fprintf(stderr, "the writing process could not be started\n");
    return 1;
  }
  // The whole 2 GiB first; it goes on writing over them through the rounds.
  while (FileSize(load) < kLoadBytes) std::this_thread::sleep_for(std::chrono::milliseconds(10));

  Timed commit{[&] { committed = a3kFlush("0:5:0") == 0 && committed; }, import};
  Timed reference{[&] {
                    for (const std::string& path : synced) {
                      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                      synced_all = fd >= 0 && ::fsync(fd) == 0 && synced_all;
                      if (fd >= 0) ::close(fd);
                    }
                  },
                  import};
  const MedianPair median = MedianInterleaved(reference, commit);
  int status = 0;
  const bool writing = ::waitpid(writer, &status, WNOHANG) == 0;
  ::kill(writer, SIGKILL);
  ::waitpid(writer, &status, 0);
  std::filesystem::remove(load);
  const char* failed = !imported || !dialogs.Boxes().empty() ? "an import"
                       : !committed                          ? "a commit"
                       : !synced_all                         ? "an fsync of the reference"
                       : !writing                            ? "the writing process"
                                                             : nullptr;
  if (failed) {
    std::fprintf(stderr, "%s failed\n", failed);
    return 1;
  }

  const double ratio = median.operation / median.reference;
  std::printf("commit of one WAV import (%zu paths synced) while another process writes 2 GiB: %.2f ms; "
              "fsync of the same paths: %.2f ms; ratio %.2f (at most %.1f)\n",
              synced.size(), median.operation * 1e3,
              median.reference * 1e3, ratio, kMaxRatio);
  if (ratio > kMaxRatio) {
    std::fprintf(stderr, "the commit costs more than %.1f times the fsync of what it wrote\n", kMaxRatio);
    return 1;
  }
  return 0;
}
