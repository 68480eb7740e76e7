// Arbitrary bytes loaded through the driver as a waveform, a sample (whole, and its waveform
// names alone) and a program file. The first byte of an input picks a driver failure to
// inject into each load, the rest is the file:
//   bits 0-1  entry point: none, a3kFOpen, a3kGetFileSize, a3kFRead
//   bits 2-3  which call of it fails: 1 to 4
//   bit 4     the result is 0x7FFFFFF0 (a bogus count) instead of an error code
//   bit 5     the result is 0 instead of an error code
// Afterwards no descriptor may be open; the sanitizers see any read past an object.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "disk/A3kPROGClass.h"
#include "disk/A3kSBNKClass.h"
#include "disk/A3kSMPLClass.h"
#include "disk/A3kSystemLog.h"
#include "disk/zentrioInterface.h"
#include "platform/vcl/Dialogs.h"
#include "tests/support/TestDisk.h"
#include "tests/support/TempDir.h"

namespace {

const std::string Volume = "0:5:0\\FUZZ VOLUME     ";

// Boxes are answered at once; log lines are dropped.
class Quiet : public vcl::DialogResponder, public IA3kSystemLog {
 public:
  int Box(const vcl::BoxRecord& record) override { return record.answers.front(); }
  bool Save(vcl::TSaveDialog&) override { return false; }
  bool Folder(const std::string&, std::string&) override { return false; }
  int Modal(QDialog&) override { return 0; }
  void SystemLog(const std::string&) override {}
};

struct Sandbox {
  testsupport::TempDir dir;
  Quiet quiet;
  testsupport::DriverHarness* harness;

  Sandbox() {
    setenv("ZENTRIO_DISK", (dir / "disk").c_str(), 1);
    harness = &testsupport::DriverHarness::Get();
    harness->Reset();
    harness->MakePartition("0:5:0", "FUZZ DISK");
    vcl::SetDialogResponder(&quiet);
    SetA3kSystemLog(&quiet);
    Mount();
    a3kMkDir(Volume.c_str());
    for (const char* type : {"\\SMPL", "\\SBNK", "\\PROG"}) a3kMkDir((Volume + type).c_str());
  }

  void Mount() {
    a3kaspiSetup();
    a3kVmmInitialize();
    a3kMountAll();
  }

  void Fresh() {
    harness->Reset();
    Mount();
  }
};

Sandbox& Box() {
  static auto* box = new Sandbox;  // lives for the whole run; the fuzzer exits without unwinding
  return *box;
}

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "objects_fuzz: %s\n", what);
    std::abort();
  }
}

void Put(const std::string& path, const uint8_t* data, size_t size) {
  int32_t fd = a3kFCreate(path.c_str(), 1, A3kCreateType);
  Check(fd >= 0, "cannot create the input file");
  if (size > 0) Check(a3kFWrite(fd, data, static_cast<int32_t>(size)) == static_cast<int32_t>(size), "short write");
  a3kFClose(fd);
}

void Inject(Sandbox& box, uint8_t selector) {
  static const char* const entries[] = {nullptr, "a3kFOpen", "a3kGetFileSize", "a3kFRead"};
  const char* entry = entries[selector & 3];
  if (!entry) return;
  int32_t code = (selector & 0x10) ? 0x7FFFFFF0 : (selector & 0x20) ? 0 : -1;
  box.harness->FailCall(entry, ((selector >> 2) & 3) + 1, code);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  Sandbox& box = Box();
  box.Fresh();
  const uint8_t selector = size > 0 ? data[0] : 0;
  const uint8_t* file = size > 0 ? data + 1 : data;
  const size_t file_size = size > 0 ? size - 1 : 0;

  const std::string smpl = Volume + "\\SMPL\\FUZZ WAVE       ";
  const std::string sbnk = Volume + "\\SBNK\\FUZZ SAMPLE     ";
  const std::string prog = Volume + "\\PROG\\FUZZ PROGRAM    ";
  for (const std::string* path : {&smpl, &sbnk, &prog}) Put(*path, file, file_size);

  Inject(box, selector);
  TA3kSMPL wave(smpl);
  wave.Load();
  Check(box.harness->OpenFiles() == 0, "the waveform load left a descriptor open");

  box.Fresh();
  Inject(box, selector);
  TA3kSBank sample(sbnk);
  sample.Load();
  (void)sample.LeftWaveName();
  (void)sample.RightWaveName();
  Check(box.harness->OpenFiles() == 0, "the sample load left a descriptor open");

  // The imports read a staged sample's waveform names this way, to group it with them.
  box.Fresh();
  Inject(box, selector);
  std::string left, right;
  if (TA3kSBank::PeekWaveNames(sbnk, left, right))
    Check(left.size() <= 16 && right.size() <= 16, "a waveform name longer than its field");
  else
    Check(left.empty() && right.empty(), "names kept from a sample that could not be read");
  Check(box.harness->OpenFiles() == 0, "the waveform-name read left a descriptor open");

  box.Fresh();
  Inject(box, selector);
  TA3kProg program(prog);
  if (program.Load()) {
    program.DumpToLog();
    for (int32_t i = 0; i < program.noOfBank() && i < TA3kProg::MaxBanks; ++i) (void)program.BankName(i);
  }
  Check(box.harness->OpenFiles() == 0, "the program load left a descriptor open");

  box.Fresh();
  Inject(box, selector);
  TA3kProg named(prog);
  named.LoadName();
  Check(box.harness->OpenFiles() == 0, "the program name load left a descriptor open");
  return 0;
}
