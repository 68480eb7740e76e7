// brimvale-demodisk: makes a demo sampler disk in a new disk root, so that a first start of
// the program shows a real disk. The driver's own tool makes the two partitions; everything
// on them is written through the driver, bound as the program binds it: waveforms holding
// short synthesised tones and samples naming them, with the object classes; sample banks,
// programs listing the banks, and a sequence, by their layout.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "disk/A3kPROGClass.h"
#include "disk/A3kSBNKClass.h"
#include "disk/A3kSMPLClass.h"
#include "disk/A3kSystemLog.h"
#include "disk/FailureReport.h"
#include "disk/ObjectFrame.h"
#include "disk/brimvaleutils.h"
#include "disk/zentrioInterface.h"
#include "platform/vcl/Desktop.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// ---- what the disk holds ------------------------------------------------------------------

enum class Shape { Sine, Saw, Square, Kick, Snare, Hat, Bell };

struct Wave {
  std::string name;  // 16 characters
  Shape shape;
  double freq;
  double seconds;
  double detune = 1.0;  // the right channel of a stereo pair plays a little apart
};

struct Sample {
  std::string name, left, right;  // right may be empty
};

struct Bank {
  std::string name;
  std::vector<std::string> samples;
};

struct Program {
  std::string file;   // item name
  std::string name8;  // the program's own name, blank-padded to 8 characters
  std::vector<std::string> banks;
};

struct Sequence {
  std::string name, program;
  std::vector<uint8_t> notes;
};

struct Volume {
  std::string partition, name;
  std::vector<Wave> waves;
  std::vector<Sample> samples;
  std::vector<Bank> banks;
  std::vector<Program> programs;
  std::vector<Sequence> sequences;
};

std::string N(const std::string& s) { return PadRight(s, 16); }

const std::vector<Volume>& Content() {
  static const std::vector<Volume> volumes = {
      {"0:5:0",
       "01_ClassicBreaks",
       {{"SMP 014231    -L", Shape::Kick, 55, 0.45},
        {"SMP 014232    -L", Shape::Snare, 190, 0.30},
        {"SMP 014233    -L", Shape::Hat, 0, 0.12}},
       {{N("Kick"), "SMP 014231    -L", ""}, {N("Snare"), "SMP 014232    -L", ""}, {N("Hat"), "SMP 014233    -L", ""}},
       {{N("Break Kit"), {N("Kick"), N("Snare"), N("Hat")}}},
       {{N("Classic Break"), "Breaks  ", {N("Break Kit")}}},
       {{N("Break Groove"), N("Classic Break"), {36, 42, 38, 42, 36, 36, 38, 42}}}},
      {"0:5:0",
       N("02_Analog Pads"),
       {{"SMP 020001    -L", Shape::Saw, 220, 0.50},
        {"SMP 020001    -R", Shape::Saw, 220, 0.50, 1.004},
        {"SMP 020002    -L", Shape::Square, 330, 0.50},
        {"SMP 020002    -R", Shape::Square, 330, 0.50, 0.996}},
       {{N("Warm Saw Pad"), "SMP 020001    -L", "SMP 020001    -R"},
        {N("Hollow Square"), "SMP 020002    -L", "SMP 020002    -R"}},
       {{N("Saw Layer"), {N("Warm Saw Pad")}}, {N("Square Layer"), {N("Hollow Square")}}},
       {{N("Pad Stack"), "PadStack", {N("Saw Layer"), N("Square Layer")}}, {N("Saw Only"), "Saw Pad", {N("Saw Layer")}}},
       {}},
      {"0:5:1",
       N("03_Bass Synth"),
       {{"SMP 030001    -L", Shape::Sine, 55, 0.50}, {"SMP 030002    -L", Shape::Saw, 110, 0.40}},
       {{N("Sub Bass"), "SMP 030001    -L", ""}, {N("Saw Bass"), "SMP 030002    -L", ""}},
       {{N("Bass Set"), {N("Sub Bass"), N("Saw Bass")}}},
       {{N("Basses"), "Bass", {N("Bass Set")}}},
       {}},
      {"0:5:1",
       N("04_Bells"),
       {{"SMP 040001    -L", Shape::Bell, 440, 0.50}, {"SMP 040002    -L", Shape::Bell, 880, 0.35}},
       {{N("Tubular Bell"), "SMP 040001    -L", ""}, {N("Glocken"), "SMP 040002    -L", ""}},
       {{N("Bell Tree"), {N("Tubular Bell"), N("Glocken")}}},
       {{N("Bells"), "Bells", {N("Bell Tree")}}},
       {}},
  };
  return volumes;
}

// ---- tones ----------------------------------------------------------------------------------

constexpr double Rate = 44100;
constexpr double Pi = 3.14159265358979323846;

// The tone as 16-bit samples, big-endian as the disk holds them.
std::string Synthesise(const Wave& w) {
  const int frames = static_cast<int>(w.seconds * Rate);
  const double f = w.freq * w.detune;
  uint32_t noise = 0x1234567u;
  double phase = 0, last_noise = 0;
  std::string pcm;
  pcm.reserve(static_cast<size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    const double t = i / Rate;
    // A short attack and release keep the tone from clicking.
    double env = std::min({1.0, t / 0.005, (w.seconds - t) / 0.02});
    noise = noise * 1664525u + 1013904223u;
    const double white = (noise >> 8) / double(1 << 24) * 2 - 1;
    double v = 0;
    switch (w.shape) {
      case Shape::Sine: v = std::sin(2 * Pi * f * t); break;
      case Shape::Saw:
        for (int k = 1; k <= 12; ++k) v += std::sin(2 * Pi * k * f * t) / k * 0.55;
        break;
      case Shape::Square:
        for (int k = 1; k <= 11; k += 2) v += std::sin(2 * Pi * k * f * t) / k * 0.9;
        break;
      case Shape::Kick:
        phase += 2 * Pi * (f + 95 * std::exp(-t * 30)) / Rate;
        v = std::sin(phase);
        env *= std::exp(-t * 7);
        break;
      case Shape::Snare:
        v = 0.6 * white + 0.4 * std::sin(2 * Pi * f * t);
        env *= std::exp(-t * 14);
        break;
      case Shape::Hat:
        v = 0.5 * (white - last_noise);  // the difference leaves the highs
        env *= std::exp(-t * 40);
        break;
      case Shape::Bell: {
        const double partials[4][3] = {{1, 1, 3}, {2.76, 0.6, 5}, {5.4, 0.4, 8}, {8.93, 0.25, 12}};
        for (const auto& p : partials) v += p[1] * std::sin(2 * Pi * f * p[0] * t) * std::exp(-t * p[2]);
        v *= 0.45;
        break;
      }
    }
    last_noise = white;
    const long s = std::lround(std::clamp(v * env, -1.0, 1.0) * 26000);
    const auto u = static_cast<uint16_t>(static_cast<int16_t>(s));
    pcm += static_cast<char>(u >> 8);
    pcm += static_cast<char>(u & 0xFF);
  }
  return pcm;
}

// ---- writing ---------------------------------------------------------------------------------

// A box of the object classes means something failed: say it and fail the tool.
class BoxesFail : public vcl::MessageBoxes, public IA3kSystemLog {
 public:
  bool failed = false;
  int Application(const std::string& text, const std::string& caption, uint32_t flags) override {
    std::fprintf(stderr, "brimvale-demodisk: [%s] %s\n", caption.c_str(), text.c_str());
    failed = true;
    return vcl::BoxAnswers(flags).back();
  }
  void Simple(const std::string& text) override {
    std::fprintf(stderr, "brimvale-demodisk: %s\n", text.c_str());
    failed = true;
  }
  void SystemLog(const std::string&) override {}
};

struct Failure {
  std::string what;
};

void Require(bool ok, const std::string& what) {
  if (!ok) throw Failure{what};
}

// A driver result of 0 or more.
void Check(int32_t rc, const std::string& what) {
  if (rc < 0) throw Failure{what + ": " + DriverText(rc)};
}

std::string PathOf(const Volume& v, const char* type, const std::string& item) {
  return v.partition + "\\" + v.name + "\\" + type + "\\" + item;
}

// A file written as the object savers write theirs: opened for writing, else created.
void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  int32_t fd = a3kFOpen(path.c_str(), 1, 0);
  if (fd < 0) fd = a3kFCreate(path.c_str(), 1, A3kCreateType);
  Check(fd, path);
  int32_t put = a3kFWrite(fd, data, static_cast<int32_t>(size));
  a3kFClose(fd);
  Check(put, path);
  Require(put == static_cast<int32_t>(size), path + ": written only in part");
}

// A name in a fixed-width field: blank-padded, cut at the field's width.
void PutName(uint8_t* p, const std::string& name, size_t width) {
  const std::string n = PadRight(name, static_cast<int32_t>(width)).substr(0, width);
  std::memcpy(p, n.data(), width);
}

// The frame of an object kind the system only lists and copies (sample banks, sequences),
// followed by `body`.
std::vector<uint8_t> FramedObject(const char (&type)[5], const std::string& name, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> file(frame::FrameSize, 0);
  uint8_t* p = file.data();
  PutId(p + frame::FSFSId, "FSFS");
  PutId(p + frame::DEV3Id, "DEV3");
  PutId(p + frame::SPLXId, "SPLX");
  PutId(p + frame::TypeId, type);
  put_be32(p + frame::version, 2);
  put_be32(p + frame::objSize, static_cast<uint32_t>(frame::vceCommonSize + body.size()));
  PutName(p + frame::name, name, 16);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

void AppendName(std::vector<uint8_t>& body, const std::string& name) {
  body.resize(body.size() + 16);
  PutName(body.data() + body.size() - 16, name, 16);
}

void WriteWave(const Volume& v, const Wave& w) {
  TA3kSMPL smpl(PathOf(v, "SMPL", w.name));
  const std::string pcm = Synthesise(w);
  smpl.PCMData.Write(pcm.data(), static_cast<int64_t>(pcm.size()));
  PutName(smpl.WaveHdr() + frame::name, w.name, 16);
  Require(smpl.Save(), smpl.Path);
}

void WriteSample(const Volume& v, const Sample& s) {
  int32_t samples = 0;
  for (const Wave& w : v.waves)
    if (w.name == s.left) samples = static_cast<int32_t>(w.seconds * Rate);
  TA3kSBank sbnk(PathOf(v, "SBNK", s.name));
  sbnk.SetWaveNames(s.left, s.right);
  sbnk.SetLength(samples);
  PutName(sbnk.WaveHdr() + frame::name, s.name, 16);
  Require(sbnk.Save(), sbnk.Path);
}

// A sample bank: our own body, the names of the samples it groups.
void WriteBank(const Volume& v, const Bank& b) {
  std::vector<uint8_t> body;
  for (const std::string& s : b.samples) AppendName(body, s);
  const std::vector<uint8_t> file = FramedObject("SBAC", b.name, body);
  WriteFile(PathOf(v, "SBAC", b.name), file.data(), file.size());
}

// A program by its layout, filled in host order in a program object and turned to disk
// order by its own conversion.
void WriteProgram(const Volume& v, const Program& p) {
  TA3kProg prog(PathOf(v, "PROG", p.file));
  uint8_t* image = prog.WaveHdr();
  const size_t size = TA3kProg::BankAt + p.banks.size() * TA3kProg::BankSize;
  PutId(image + frame::FSFSId, "FSFS");
  PutId(image + frame::DEV3Id, "DEV3");
  PutId(image + frame::SPLXId, "SPLX");
  PutId(image + frame::TypeId, "PROG");
  put_host32(image + frame::version, 2);
  put_host32(image + frame::objSize, static_cast<uint32_t>(size - frame::WaveHdrSize));
  PutName(image + frame::name, p.file, 16);
  PutName(image + TA3kProg::pgmCommon::name, p.name8, 8);
  image[TA3kProg::pgmCommon::volume] = 100;
  image[TA3kProg::pgmCommon::tempo] = 120;
  image[TA3kProg::pgmCommon::transpose] = 64;
  put_host16(image + TA3kProg::pgmCommon::noOfBank, static_cast<uint16_t>(p.banks.size()));
  for (size_t i = 0; i < p.banks.size(); ++i) {
    PutName(image + TA3kProg::BankAt + i * TA3kProg::BankSize, p.banks[i], 16);
  }
  prog.HostOrder = 1;
  prog.SwapByteOrder();
  WriteFile(prog.Path, image, size);
}

// A sequence: our own body, the program it plays and its notes, one 4-byte step each
// (step number, key, velocity, length in steps).
void WriteSequence(const Volume& v, const Sequence& s) {
  std::vector<uint8_t> body;
  AppendName(body, s.program);
  for (size_t i = 0; i < s.notes.size(); ++i) body.insert(body.end(), {static_cast<uint8_t>(i), s.notes[i], 100, 1});
  const std::vector<uint8_t> file = FramedObject("SEQU", s.name, body);
  WriteFile(PathOf(v, "SEQU", s.name), file.data(), file.size());
}

void WriteVolume(const Volume& v) {
  const std::string dir = v.partition + "\\" + v.name;
  Check(a3kMkDir(dir.c_str()), dir);
  for (const char* type : {"PROG", "SBAC", "SBNK", "SMPL", "SEQU"})
    Check(a3kMkDir((dir + "\\" + type).c_str()), dir + "\\" + type);
  for (const Wave& w : v.waves) WriteWave(v, w);
  for (const Sample& s : v.samples) WriteSample(v, s);
  for (const Bank& b : v.banks) WriteBank(v, b);
  for (const Program& p : v.programs) WriteProgram(v, p);
  for (const Sequence& s : v.sequences) WriteSequence(v, s);
}

// The partitions, made by the driver's own tool beside this one.
void MakePartitions(const std::string& root) {
  const std::string tool = (fs::read_symlink("/proc/self/exe").parent_path() / "zentrio-disk").string();
  std::vector<std::string> args = {tool, "--root", root, "init", "0:5:0=BRIMVALE DEMO 1", "0:5:1=BRIMVALE DEMO 2"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  Require(posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ) == 0, "cannot start " + tool);
  int status = 0;
  Require(waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0,
          "cannot make the partitions with " + tool);
}

void MakeDisk(const std::string& root, BoxesFail& boxes) {
  MakePartitions(root);
  setenv("ZENTRIO_DISK", root.c_str(), 1);
  LoadDriverDLL();
  Require(DriverLoaded, "cannot load " + std::string(DriverLibraryName));
  const int32_t setup = a3kaspiSetup();
  Require(setup == 0, "SCSI set-up failed: " + DriverText(setup));
  Require(a3kVmmInitialize() == 0, "the volume manager does not start");
  Require(a3kMountAll() == 2, "the two partitions do not mount");
  for (const Volume& v : Content()) {
    WriteVolume(v);
    Require(!boxes.failed, "a save failed");
  }
  for (const char* partition : {"0:5:0", "0:5:1"}) a3kFlush(partition);
  a3kUnMountAll();
  a3kaspiQuit();
  UnloadDriverDLL();
}

}  // namespace

namespace {
const char kUsage[] =
    "usage: brimvale-demodisk DISKROOT\n"
    "Makes a demo disk in DISKROOT, which must not exist yet.\n";
}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // An option is never taken for a folder to make ("./-x" names such a folder).
  if (argc == 2 && argv[1][0] == '-') {
    std::fprintf(stderr, "brimvale-demodisk: unknown option %s\n%s", argv[1], kUsage);
    return 2;
  }
  if (argc != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string root = argv[1];
  std::error_code ec;
  if (fs::symlink_status(root, ec).type() != fs::file_type::not_found) {
    std::fprintf(stderr, "brimvale-demodisk: %s exists and is left as it is\n", root.c_str());
    return 1;
  }
  BoxesFail boxes;
  vcl::InstallMessageBoxes(&boxes);
  SetA3kSystemLog(&boxes);
  try {
    MakeDisk(root, boxes);
  } catch (const Failure& f) {
    std::fprintf(stderr, "brimvale-demodisk: %s\n", f.what.c_str());
    fs::remove_all(root, ec);  // made here, so no half-made disk stays behind
    return 1;
  }
  uintmax_t bytes = 0;
  for (const auto& e : fs::recursive_directory_iterator(root, ec))
    if (e.is_regular_file(ec)) bytes += e.file_size(ec);
  std::printf("Made a demo disk of %ju bytes at %s\n", bytes, root.c_str());
  return 0;
}
