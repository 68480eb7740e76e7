// Exporting a volume of 256 MiB (objects of 20 KiB to 4 MiB in all five type directories) to
// an .a3k archive, as the export command does it, against `cp -r` of the volume's host files
// in turn in the same run; and the export's peak resident memory as a multiple of the largest
// object. Then the import of that archive onto a second partition, against the same copy.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BestTime.h"
#include "bench/ResidentMemory.h"
#include "disk/zentrioInterface.h"
#include "formats/Pak.h"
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

  const std::string vol = testsupport::Pad16("BIG VOLUME");
  const std::string vol_path = "0:5:0\\" + vol;
  testsupport::MakeVolume("0:5:0", vol, {"PROG", "SBAC", "SBNK", "SMPL", "SEQU"});
  // Sizes spread evenly on a log scale from 20 KiB to 4 MiB, by a fixed generator.
  constexpr int64_t kTotal = 256 << 20, kSmallest = 20 << 10, kLargest = 4 << 20;
  const char* const types[] = {"SMPL", "SMPL", "SMPL", "SBNK", "SBAC", "PROG", "SEQU"};
  std::vector<char> block(kLargest);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
  uint32_t seed = 12345;
  int64_t written = 0;
  int objects = 0;
  int64_t largest = 0;
  while (written < kTotal) {
    seed = seed * 1664525u + 1013904223u;
    double f = (seed >> 8) / double(1 << 24);
    int64_t size = std::min<int64_t>(kTotal - written, static_cast<int64_t>(kSmallest * std::pow(kLargest / double(kSmallest), f)));
    size = std::max<int64_t>(size, 1);
    std::string path = vol_path + "\\" + types[objects % 7] + "\\" + testsupport::Pad16("OBJ " + std::to_string(objects));
    int32_t fd = a3kFCreate(path.c_str(), 1, A3kCreateType);
    a3kFWrite(fd, block.data(), static_cast<int32_t>(size));
    a3kFClose(fd);
    written += size;
    largest = std::max(largest, size);
    ++objects;
  }
  block = {};

  testsupport::TempDir out;
  const std::string archive_file = out / "big.a3k";
  auto export_volume = [&] {
    TzulPak pak(archive_file, true);
    BeginVolumeArchive(pak, "\r\n");
    SaveVolumesToPak(pak, {vol_path});
    pak.Pack();
    pak.Destroy();
    window.log.clear();
    window.activities.clear();
  };

  std::string host_vol;
  for (const auto& e : std::filesystem::directory_iterator(disk.Root() + "/0:5:0"))
    if (e.path().filename().string().rfind("BIG%20VOLUME", 0) == 0) host_vol = e.path().string();
  const std::string copy = out / "copy";
  bool ok = true;
  Timed cp{[&] { ok = Shell("cp -r '" + host_vol + "' '" + copy + "'") && ok; },
           [&] { std::filesystem::remove_all(copy); }};

  // Peak memory first, while nothing else has grown the process.
  long before = StatusKiB("VmRSS");
  ResetPeak();
  export_volume();
  long peak = StatusKiB("VmHWM");

  BestPair exported = BestInterleaved(cp, {export_volume, [&] { std::filesystem::remove(archive_file); }});
  int64_t archive_size = static_cast<int64_t>(std::filesystem::file_size(archive_file));
  std::printf("export of %d objects, %.0f MiB (largest %.1f MiB) to a %.0f MiB archive: %.0f ms; cp -r: %.0f ms; "
              "cp time / export time %.2f (aim: at least 0.9)\n",
              objects, written / 1048576.0, largest / 1048576.0, archive_size / 1048576.0,
              exported.operation * 1e3, exported.reference * 1e3, exported.reference / exported.operation);
  std::printf("peak resident memory during the export: %.1f MiB (%.1f MiB above the %.1f MiB before it), "
              "%.2f x the largest object\n",
              peak / 1024.0, (peak - before) / 1024.0, before / 1024.0, (peak - before) * 1024.0 / largest);

  // The archive imported again onto a second partition, against the same cp -r.
  testsupport::DriverHarness::Get().MakePartition("0:6:0", "IMPORT");
  a3kMountAll();
  window.partition_path = "0:6:0";
  Timed import{[&] { ok = ImportPakArchive(archive_file) && ok; },
               [&] {
                 // Into an empty partition each time, as cp -r writes into a new folder.
                 std::filesystem::remove_all(disk.Root() + "/0:6:0");
                 testsupport::DriverHarness::Get().MakePartition("0:6:0", "IMPORT");
                 a3kMountAll();
                 window.log.clear();
                 window.activities.clear();
               }};
  BestPair imported = BestInterleaved(cp, import);
  std::printf("import of that archive: %.0f ms; cp -r: %.0f ms; cp time / import time %.2f (aim: at least 0.9)\n",
              imported.operation * 1e3, imported.reference * 1e3, imported.reference / imported.operation);
  if (!ok) std::fprintf(stderr, "a copy or the import failed\n");
  return ok && dialogs.Boxes().empty() ? 0 : 1;
}
