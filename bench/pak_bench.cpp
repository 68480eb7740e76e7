// Adding 256 MiB of files (64 of 4 MiB) to a new .a3k archive and packing it, against
// copying the same files with cp, in turn in the same run. Prints the archive's throughput as
// a ratio of cp's.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BestTime.h"
#include "formats/Pak.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

constexpr int kFiles = 64;
constexpr int64_t kFileSize = 4 << 20;
constexpr int64_t kTotal = kFiles * kFileSize;

// The source files are written once, in the constructor, before anything is timed. The copy and
// the archive go into the same temporary directory, so this object must outlive every run.
struct Files {
  testsupport::TempDir dir;
  std::vector<std::string> paths;
  Files() {
    std::filesystem::create_directories(dir / "src");
    std::vector<char> block(static_cast<size_t>(kFileSize));
    for (int f = 0; f < kFiles; ++f) {
      // Adding f shifts the pattern, so neighbouring files differ in content.
      for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31 + f);
      paths.push_back(dir / ("src/OBJECT " + std::to_string(f)));
      vcl::TFileStream out(paths.back(), vcl::fmCreate);
      out.WriteBuffer(block.data(), kFileSize);
    }
  }
};

Files& TheFiles() {
  static Files files;
  return files;
}

// Starts cp without a shell, so the spaces in names such as "OBJECT 0" need no quoting. True only
// when cp was started, ended normally and returned 0.
bool RunCp(const std::vector<std::string>& sources, const std::string& dest) {
  std::vector<std::string> args = {"cp"};
  args.insert(args.end(), sources.begin(), sources.end());
  args.push_back(dest);
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not grow or change from here until the
  // spawn; the null pointer ends the list.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, "/bin/cp", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main() {
  Files& files = TheFiles();
  const std::string dest = files.dir / "copy";
  const std::string archive = files.dir / "volume.a3k";
  bool ok = true;
  // RunCp stands first so that the copy still runs after an earlier failure, and ok keeps that
  // failure.
  Timed cp{[&] { ok = RunCp(files.paths, dest) && ok; },
           [&] {
             // cp needs an existing directory for its 64 sources, and an empty one makes it create
             // files instead of overwriting them.
             std::filesystem::remove_all(dest);
             std::filesystem::create_directories(dest);
           }};
  Timed pack{[&] {
               TzulPak pak(archive, true);
               for (const std::string& path : files.paths) {
                 vcl::TFileStream data(path, vcl::fmOpenRead | vcl::fmShareDenyWrite);
                 // Only the file name goes into the archive, without the temporary directory's
                 // path.
                 pak.AddFile(data, std::filesystem::path(path).filename().string(), 1, 1, 0);
               }
               pak.Pack();
               pak.Destroy();
             },
             [&] { std::filesystem::remove(archive); }};
  BestPair best = BestInterleaved(cp, pack);
  // Checks the archive left by the last round. Beyond the data, the expected size has 1110 bytes
  // once and 271 for each file: 268435456 + 1110 + 17344 = 268453910. After a failed copy the size
  // is not looked up.
  if (!ok || std::filesystem::file_size(archive) != static_cast<uintmax_t>(1110 + kTotal + 271 * kFiles)) {
    std::fprintf(stderr, "cp failed or the archive has the wrong size\n");
    return 1;
  }
  std::printf("AddFile + Pack of 256 MiB in 64 files: %.0f ms; cp: %.0f ms; throughput / cp throughput %.2f "
              "(aim: at least 0.9)\n",
              best.operation * 1e3, best.reference * 1e3, best.reference / best.operation);
  return 0;
}
