// Staging 256 MiB of volumes (four volumes, objects of 20 KiB to 4 MiB in all five type
// directories) into a CD tree, as the CD builder does it, against `cp -r` of the volumes'
// host files in turn in the same run.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BestTime.h"
#include "disk/zentrioInterface.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestDisk.h"
#include "tests/support/VolumeWindowDouble.h"

int main() {
  UseOffscreenByDefault();
  testsupport::App();
  testsupport::TestDisk disk;
  testsupport::ScriptedDialogs dialogs;  // any box fails the run
  a3kaspiSetup();
  a3kVmmInitialize();
  a3kMountAll();
  testsupport::FakeWindow window;

  constexpr int kVolumes = 4;
  // The three sizes are all multiples of 1 KiB that fit an int before they widen, and the last
  // object is cut so that the bytes written come to exactly kTotal.
  constexpr int64_t kTotal = 256 << 20, kSmallest = 20 << 10, kLargest = 4 << 20;
  // SMPL stands three times among the seven entries, so about three objects in seven go there; the
  // table sets the mix of types.
  const char* const types[] = {"SMPL", "SMPL", "SMPL", "SBNK", "SBAC", "PROG", "SEQU"};
  std::vector<std::string> volumes;
  for (int v = 0; v < kVolumes; ++v) {
    const std::string name = testsupport::Pad16("CD VOLUME " + std::to_string(v));
    testsupport::MakeVolume("0:5:0", name, {"PROG", "SBAC", "SBNK", "SMPL", "SEQU"});
    volumes.push_back("0:5:0\\" + name);
  }
  std::vector<char> block(kLargest);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
  uint32_t seed = 12345;
  int64_t written = 0;
  int objects = 0;
  while (written < kTotal) {
    // A fixed seed makes each run of the program write the same sizes, so results stay comparable.
    // The top 24 bits give f in [0, 1), and the power spreads sizes evenly on a log scale: f = 0
    // gives 20 KiB, f = 0.5 about 286 KiB, and f near 1 almost 4 MiB.
    seed = seed * 1664525u + 1013904223u;
    double f = (seed >> 8) / double(1 << 24);
    int64_t size = std::min<int64_t>(kTotal - written,
                                     static_cast<int64_t>(kSmallest * std::pow(kLargest / double(kSmallest), f)));
    size = std::max<int64_t>(size, 1);
    // The volume changes with each object and the type after every fourth, so all volumes get the
    // same mix: objects 0 to 3 are SMPL in volumes 0 to 3, and object 12 is the first SBNK, in
    // volume 0.
    std::string path = volumes[static_cast<size_t>(objects % kVolumes)] + "\\" + types[(objects / kVolumes) % 7] +
                       "\\" + testsupport::Pad16("OBJ " + std::to_string(objects));
    int32_t fd = a3kFCreate(path.c_str(), 1, A3kCreateType);
    a3kFWrite(fd, block.data(), static_cast<int32_t>(size));
    a3kFClose(fd);
    written += size;
    ++objects;
  }
  block = {};

  testsupport::TempDir out;
  const std::string base = out / "cd";
  Timed stage{[&] { StageVolumesForCD(base, "CD:BENCH", volumes); },
              [&] {
                std::filesystem::remove_all(base);
                std::filesystem::create_directory(base);
                window.log.clear();
                window.activities.clear();
              }};

  std::string cp = "cp -r";
  // Host directory names carry a space as %20, so the prefix is matched in that form. The names
  // are quoted for the shell.
  for (const auto& e : std::filesystem::directory_iterator(disk.Root() + "/0:5:0"))
    if (e.path().filename().string().rfind("CD%20VOLUME", 0) == 0) cp += " '" + e.path().string() + "'";
  const std::string copy = out / "copy";
  cp += " '" + copy + "'";
  bool ok = true;
  Timed reference{[&] { ok = Shell(cp) && ok; },
                  [&] {
                    // With several sources, cp needs an existing directory as its target, so an
                    // empty one is made again before each copy.
                    std::filesystem::remove_all(copy);
                    std::filesystem::create_directory(copy);
                  }};

  BestPair best = BestInterleaved(reference, stage);
  std::printf("CD staging of %d volumes, %d objects, %.0f MiB: %.0f ms; cp -r: %.0f ms; cp time / staging time %.2f "
              "(aim: at least 0.95)\n",
              kVolumes, objects, written / 1048576.0, best.operation * 1e3, best.reference * 1e3,
              best.reference / best.operation);
  return ok && dialogs.Boxes().empty() ? 0 : 1;
}
