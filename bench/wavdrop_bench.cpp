// The ten-minute WAV file dropped on the running program: the file-drop handler of the shown
// main window, with its own activity window and log, until both objects are written and the
// tree is built again; against sox converting the same file to raw big-endian 16-bit, in turn
// in the same run.
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/BestTime.h"
#include "bench/TenMinuteWav.h"
#include "platform/vcl/Forms.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestDisk.h"
#include "ui/brimvaleGUIMain.h"

int main() {
  UseOffscreenByDefault();
  testsupport::App();
  vcl::SetApplicationTitle("Brimvale for the Yamaha A3000 Sampler");
  testsupport::TestDisk disk;
  testsupport::ScriptedDialogs dialogs;  // any box fails the run
  TBrimvaleMain window;
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) {
    std::fprintf(stderr, "the main window was not shown\n");
    return 1;
  }

  const std::string wav = disk.Dir() / "ten-minutes-44100-1-16.wav";
  const std::string raw = disk.Dir() / "out.raw";
  tenminutes::WriteWav(wav);
  const std::string sox = "sox '" + wav + "' -t raw -e signed -b 16 -B '" + raw + "'";

  bool ok = true;
  Timed drop{[&] {
               TWMDropFiles message{ole::MakeDropHandle({wav})};
               window.WMDropFiles(message);
               ok = ok && std::find(window.LogLines().begin(), window.LogLines().end(),
                              "Successfully imported 1 out of 1 file(s).") != window.LogLines().end();
             },
             [&] {
               tenminutes::RemoveImported();
               window.ResetLogText();
             }};
  Timed reference{[&] { ok = Shell(sox) && ok; }, [&] { std::filesystem::remove(raw); }};
  BestPair best = BestInterleaved(reference, drop);
  if (!ok || !dialogs.Boxes().empty()) {
    std::fprintf(stderr, "a drop or the sox run failed\n");
    return 1;
  }
  std::printf("%.1f MB of PCM dropped on the main window: %.0f ms; sox to raw big-endian: %.0f ms; ratio %.2f "
              "(aim: at most 0.6)\n",
              tenminutes::kPCMBytes / 1e6, best.operation * 1e3, best.reference * 1e3,
              best.operation / best.reference);
  return 0;
}
