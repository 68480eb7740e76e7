// Importing a 10-minute 44100 Hz 16-bit mono WAV file (about 53 MB of PCM) onto a test disk,
// against sox converting the same file to raw big-endian 16-bit in the same run; and the
// peak resident memory that the import adds, as a multiple of the PCM size.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/ResidentMemory.h"
#include "disk/zentrioInterface.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestDisk.h"
#include "tests/support/VolumeWindowDouble.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kRate = 44100;
constexpr uint32_t kFrames = kRate * 600;
constexpr uint32_t kPCMBytes = kFrames * 2;

double Seconds(const std::function<void()>& run) {
  auto t0 = Clock::now();
  run();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void PutLe(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i));
}

// A RIFF WAVE file of a slowly sweeping tone, written a megabyte at a time.
void WriteWav(const std::string& path) {
  std::string head = "RIFF";
  PutLe(head, 36 + kPCMBytes, 4);
  head += "WAVEfmt ";
  PutLe(head, 16, 4);
  PutLe(head, 1, 2);
  PutLe(head, 1, 2);
  PutLe(head, kRate, 4);
  PutLe(head, kRate * 2, 4);
  PutLe(head, 2, 2);
  PutLe(head, 16, 2);
  head += "data";
  PutLe(head, kPCMBytes, 4);
  std::ofstream out(path, std::ios::binary);
  out << head;
  std::string block;
  double phase = 0;
  for (uint32_t i = 0; i < kFrames; ++i) {
    phase += 2 * M_PI * (200.0 + (i % kRate) / 100.0) / kRate;
    PutLe(block, static_cast<uint32_t>(static_cast<int32_t>(12000 * std::sin(phase))), 2);
    if (block.size() >= (1 << 20) || i + 1 == kFrames) {
      out << block;
      block.clear();
    }
  }
}

// Removes what an import made, so that every run starts from the same disk.
void RemoveImported() {
  for (const char* type : {"SMPL", "SBNK"}) {
    const std::string dir = std::string("0:5:0\\ImportedWAVFiles\\") + type;
    std::vector<std::string> names;
    int32_t handle = a3kOpenDir(dir.c_str(), 0);
    DirEntry entry;
    while (handle >= 0 && a3kReadDirEnt(handle, &entry) == 0) {
      std::string name = DirEntryName(entry);
      if (!IsSkippedDirName(name)) names.push_back(name);
    }
    if (handle >= 0) a3kCloseDir(handle);
    for (const std::string& name : names) a3kFRm((dir + "\\" + name).c_str());
  }
}

}  // namespace

int main() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testsupport::App();
  testsupport::TestDisk disk;
  a3kaspiSetup();
  a3kVmmInitialize();
  a3kMountAll();
  testsupport::ScriptedDialogs dialogs;
  testsupport::FakeWindow window;
  window.partition_path = "0:5:0";

  const std::string wav = disk.Dir() / "ten-minutes-44100-1-16.wav";
  const std::string raw = disk.Dir() / "out.raw";
  WriteWav(wav);
  const std::string sox = "sox '" + wav + "' -t raw -e signed -b 16 -B '" + raw + "'";

  // Peak memory first, while the process is still small.
  RemoveImported();
  const bool reset = ResetPeak();
  const long base_kb = StatusKiB("VmRSS");
  bool ok = ImportWavFile(wav);
  const long peak_kb = StatusKiB("VmHWM");

  double import_best = 1e9, sox_best = 1e9;
  for (int i = 0; i < 5; ++i) {
    RemoveImported();
    window.log.clear();
    import_best = std::min(import_best, Seconds([&] { ok = ImportWavFile(wav) && ok; }));
    sox_best = std::min(sox_best, Seconds([&] {
                          if (std::system(sox.c_str()) != 0) ok = false;
                        }));
  }
  if (!ok) {
    std::fprintf(stderr, "an import or the sox run failed\n");
    return 1;
  }

  const double pcm_mb = kPCMBytes / 1e6;
  std::printf("import of %.1f MB of PCM: %.0f ms; sox to raw big-endian: %.0f ms; ratio %.2f (aim: at most 1)\n",
              pcm_mb, import_best * 1e3, sox_best * 1e3, import_best / sox_best);
  const double peak_mb = (peak_kb - base_kb) * 1024 / 1e6;
  std::printf("peak resident memory of the import%s: %.1f MB = %.2f x the PCM size (aim: at most 2.5 x PCM + 30 MB = %.1f MB)\n",
              reset ? "" : " (peak not reset: includes the start)", peak_mb, peak_mb / pcm_mb, 2.5 * pcm_mb + 30);
  return 0;
}
