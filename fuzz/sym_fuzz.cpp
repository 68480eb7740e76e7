// Arbitrary bytes as a YAMAHA.SYM directory file, paired with a small set of data files
// beside it. Every pair must name the directory's volume, and the count must match the pairs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "disk/A3kSYMFile.h"
#include "tests/support/TempDir.h"

namespace {

struct Folder {
  testsupport::TempDir dir;
  Folder() {
    for (const char* n : {"A.000", "A.001", "A.002", "A.003", "A.0AB", "B.250", "C.9", "NOTES.TXT"})
      testsupport::WriteHostFile(dir / n, n);
  }
};

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "sym_fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* folder = new Folder;  // lives for the whole run
  std::string path = folder->dir / "YAMAHA.SYM";
  testsupport::WriteHostFile(path, std::string(reinterpret_cast<const char*>(data), size));
  TA3kSYMFile f(path);
  f.ReadDirectory();
  int32_t n = f.MatchDataFiles();
  int32_t made = 0;
  for (const auto& p : f.Pairs) {
    if (p.Target.empty()) continue;
    ++made;
    Check(p.Target.rfind(f.VolumeName(), 0) == 0, "a pair outside the volume's name");
    Check(p.Source.rfind(f.Dir + "/", 0) == 0, "a data file outside the folder");
  }
  Check(n == made && n == f.PairCount, "the count does not match the pairs");
  return 0;
}
