// Importing a 10-minute 44100 Hz 16-bit mono WAV file (about 53 MB of PCM) onto a test disk,
// against sox converting the same file to raw big-endian 16-bit in turn in the same run;
// and the peak resident memory that the import adds, as a multiple of the PCM size.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/BestTime.h"
#include "bench/ResidentMemory.h"
#include "bench/TenMinuteWav.h"
#include "disk/zentrioInterface.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestDisk.h"
#include "tests/support/VolumeWindowDouble.h"

int main() {
  UseOffscreenByDefault();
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
  tenminutes::WriteWav(wav);
  const std::string sox = "sox '" + wav + "' -t raw -e signed -b 16 -B '" + raw + "'";

  // Peak memory first, while the process is still small.
  tenminutes::RemoveImported();
  const bool reset = ResetPeak();
  const long base_kb = StatusKiB("VmRSS");
  bool ok = ImportWavFile(wav);
  const long peak_kb = StatusKiB("VmHWM");

  Timed import{[&] { ok = ImportWavFile(wav) && ok; }, [&] {
                 tenminutes::RemoveImported();
                 window.log.clear();
               }};
  Timed reference{[&] { ok = Shell(sox) && ok; }, [&] { std::filesystem::remove(raw); }};
  BestPair best = BestInterleaved(reference, import);
  if (!ok) {
    std::fprintf(stderr, "an import or the sox run failed\n");
    return 1;
  }

  const double pcm_mb = tenminutes::kPCMBytes / 1e6;
  std::printf("import of %.1f MB of PCM: %.0f ms; sox to raw big-endian: %.0f ms; ratio %.2f (aim: at most 0.6)\n",
              pcm_mb, best.operation * 1e3, best.reference * 1e3, best.operation / best.reference);
  const double peak_mb = (peak_kb - base_kb) * 1024 / 1e6;
  std::printf("peak resident memory of the import%s: %.1f MB = %.2f x the PCM size (aim: at most 1.1 x PCM + 10 MB "
              "= %.1f MB)\n",
              reset ? "" : " (peak not reset: includes the start)", peak_mb, peak_mb / pcm_mb, 1.1 * pcm_mb + 10);
  return 0;
}
