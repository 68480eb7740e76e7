// Arbitrary A3k paths against the driver's path-taking calls. The input is a list of
// NUL-separated chunks: the first byte of a chunk picks the call, the rest is the path
// (a rename takes the next chunk's path as its target). After each input the disk root's
// surroundings must be exactly as they were, and every descriptor must be closed.
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "driver/zentrio.h"
#include "tests/support/TempDir.h"

namespace {

struct Sandbox {
  testsupport::TempDir dir;
  std::string root = dir / "disk";
  std::vector<std::string> outside;

  Sandbox() {
    std::filesystem::create_directories(dir / "outside/deeper");
    testsupport::WriteHostFile(dir / "outside/secret", "keep me");
    testsupport::WriteHostFile(dir / "outside/deeper/file", "and me");
    setenv("ZENTRIO_DISK", root.c_str(), 1);
    outside = testsupport::HostTree(dir.path(), {"disk"});
  }

  // A fresh disk with one volume holding one waveform.
  void Fresh() {
    zentrioTestReset();
    std::filesystem::remove_all(root);
    zentrioTestMakePartition("0:5:0", "FUZZ DISK");
    a3kaspiSetup();
    a3kVmmInitialize();
    a3kMountAll();
    a3kMkDir("0:5:0\\VOL1            ");
    a3kMkDir("0:5:0\\VOL1            \\SMPL");
    int32_t fd = a3kFCreate("0:5:0\\VOL1            \\SMPL\\WAVE", 1, 0x1E000000);
    a3kFWrite(fd, "data", 4);
    a3kFClose(fd);
  }
};

Sandbox& Box() {
  static auto* box = new Sandbox;  // lives for the whole run; the fuzzer exits without unwinding
  return *box;
}

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "driver_paths_fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Sandbox& box = Box();
  box.Fresh();
  std::vector<std::string> chunks;
  std::string cur;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      chunks.push_back(cur);
      cur.clear();
    } else {
      cur += static_cast<char>(data[i]);
    }
  }
  chunks.push_back(cur);

  const std::string local = box.dir / "outside/secret";
  for (size_t i = 0; i < chunks.size() && i < 16; ++i) {
    if (chunks[i].empty()) continue;
    int op = static_cast<unsigned char>(chunks[i][0]) % 9;
    std::string path = chunks[i].substr(1);
    std::string next = i + 1 < chunks.size() && !chunks[i + 1].empty() ? chunks[i + 1].substr(1) : "";
    const char* p = path.c_str();
    int32_t rc = 0;
    switch (op) {
      case 0: case 1: {
        rc = a3kFOpen(p, op, 0);
        if (rc >= 0) {
          char buf[8];
          if (op == 0) a3kFRead(rc, buf, sizeof buf); else a3kFWrite(rc, "xy", 2);
          a3kFClose(rc);
        }
        break;
      }
      case 2:
        rc = a3kFCreate(p, 1, 0x1E000000);
        if (rc >= 0) a3kFClose(rc);
        break;
      case 3: rc = a3kMkDir(p); break;
      case 4: rc = a3kFRename(p, next.c_str()); break;
      case 5: rc = a3kFRm(p); break;
      case 6: {
        rc = a3kOpenDir(p, 0);
        if (rc >= 0) {
          unsigned char e[ZENTRIO_DIRENT_SIZE];
          while (a3kReadDirEnt(rc, e) == 0) {}
          a3kCloseDir(rc);
        }
        break;
      }
      case 7: rc = a3kLocalToSfs(local.c_str(), p, 0x1E000000); break;
      case 8: rc = a3kFlush(p); break;
    }
    Check(a3ksfsErrorText(rc) != nullptr, "no error text");
  }
  Check(zentrioTestOpenFiles() == 0 && zentrioTestOpenDirs() == 0, "a descriptor stayed open");
  Check(testsupport::HostTree(box.dir.path(), {"disk"}) == box.outside, "the disk root's surroundings changed");
  return 0;
}
