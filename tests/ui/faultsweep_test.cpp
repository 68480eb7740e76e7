// The fault sweep over the disk-writing operations (its judge: tests/support/FaultSweep, on
// the engine of tests/support/FaultPlan), and its rows for the WAV drop, the type-directory
// transfer, the renames and the deletes.
#include <unistd.h>

#include <gmock/gmock.h>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "disk/A3kSBNKClass.h"
#include "disk/zentrioInterface.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/FieldText.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ReplacementFile.h"
#include "tests/formats/wav_files.h"
#include "tests/support/WidgetEvents.h"
#include "tests/ui/FaultSweep.h"
#include "tests/ui/SamplePair.h"
#include "ui/DropTarget.h"
#include "ui/HETreeView.h"
#include "ui/Vol2CDTransfer.h"
#include "volumes/a3kfsfunctions.h"

using testsupport::Pad16;
using testsupport::PcKey;
using testsupport::PutA3kFile;

std::vector<std::string> SweepContext::LogSince(size_t from) const {
  const auto& lines = window.LogLines();
  return from < lines.size() ? std::vector<std::string>(lines.begin() + static_cast<long>(from), lines.end())
                             : std::vector<std::string>{};
}

vcl::TTreeNode* SweepNode(TBrimvaleMain& w, const std::string& text) {
  for (int i = 0; i < w.VolTree->Items().Count(); ++i)
    if (w.VolTree->Items()[i]->Text() == text) return w.VolTree->Items()[i];
  return nullptr;
}

vcl::TListItem* SweepPoolItem(TBrimvaleMain& w, const std::string& caption) {
  for (int i = 0; i < w.SPoolLV->Items().Count(); ++i)
    if (w.SPoolLV->Items()[i]->Caption() == caption) return w.SPoolLV->Items()[i];
  return nullptr;
}

void SweepListNode(TBrimvaleMain& w, const std::string& text) {
  vcl::TTreeNode* node = SweepNode(w, text);
  ASSERT_NE(node, nullptr) << text;
  w.VolTree->SetSelected(node);
  w.SetupVolTree();  // what a click on the node does
}

void SweepTypeAndEnter(QWidget* view, const std::string& text) {
  ASSERT_TRUE(testsupport::TypeAndEnter(view, text)) << "no in-place editor";
}

// What a writer on the PC leaves while unfinished carries this mark; nothing else does.
bool IsUnfinishedPcName(const std::string& name) { return name.rfind(vcl::unfinished::kMark, 0) == 0; }

// A row's disk, PC and window, and the sweeper over them. The window is the program: a crash
// sweep's next start makes a new one.
class SweepBench {
 public:
  explicit SweepBench(const SweepRow& row) : row_(row) {
    testsupport::App();
    vcl::SetApplicationTitle("Brimvale for the Yamaha A3000 Sampler");
    // The driver's flush fsyncs what each run wrote; on a memory file system the sweep's many
    // flushes do not wait for the disk.
    if (access("/dev/shm", W_OK) == 0) in_memory_.emplace("TMPDIR", "/dev/shm");
    disk_ = std::make_unique<testsupport::TestDisk>();
    pc_ = std::make_unique<testsupport::TempDir>();
  }
  // The fixture, then the window; false when either could not be made.
  bool Start() {
    if (a3kaspiSetup() != 0 || a3kVmmInitialize() != 0 || a3kMountAll() != 1) return false;
    row_.fixture(*pc_);
    if (::testing::Test::HasFatalFailure()) return false;
    NewWindow();
    return QTest::qWaitForWindowExposed(window_.get());
  }
  testsupport::FaultSweeper Sweeper() {
    return {disk_->Root(), pc_->path(), dialogs_,
            [this]() -> const std::vector<std::string>& { return window_->LogLines(); }, IsTemporaryObjectName,
            IsUnfinishedPcName};
  }
  testsupport::SweepOp Op() {
    testsupport::SweepOp op{row_.name,
                            [this] {
                              // The window starts its log afresh at 1000 lines; a run's lines
                              // must all come after the mark.
                              if (window_->LogLines().size() > 500) window_->ResetLogClick(nullptr);
                              row_.prepare(*ctx_);
                            },
                            [this] { return row_.run(*ctx_, window_->LogLines().size()); }, row_.replaced, row_.paired,
                            row_.pc_calls, row_.view, row_.unit};
    op.restart = [this] { NewWindow(); };
    return op;
  }

 private:
  // The program's start: its main window sets the driver up and mounts the disk.
  void NewWindow() {
    ctx_.reset();
    window_.reset();
    window_ = std::make_unique<TBrimvaleMain>();
    window_->show();
    ctx_.emplace(SweepContext{*window_, *pc_, system_, dialogs_});
  }

  const SweepRow& row_;
  std::optional<testsupport::ScopedEnv> in_memory_;
  std::unique_ptr<testsupport::TestDisk> disk_;
  std::unique_ptr<testsupport::TempDir> pc_;
  testsupport::FakeSystem system_;
  testsupport::SweepDialogs dialogs_;
  std::unique_ptr<TBrimvaleMain> window_;
  std::optional<SweepContext> ctx_;
};

TEST_P(FaultSweep, NothingIsLostOnAnyFailingCall) {
  if (testsupport::OnPrivateXServer()) GTEST_SKIP() << "runs on the offscreen platform only";
  const SweepRow& row = GetParam();
  SweepBench bench(row);
  ASSERT_TRUE(bench.Start());
  testsupport::FaultSweeper sweeper = bench.Sweeper();
  const testsupport::SweepFigures figures = sweeper.Sweep(bench.Op());

  testsupport::PrintFigures(row.name, figures);
  RecordProperty("runs", figures.runs);
  RecordProperty("violations", static_cast<int>(figures.violations.size()));
  std::string listed;
  for (size_t i = 0; i < figures.violations.size() && i < 40; ++i) listed += "\n  " + figures.violations[i];
  EXPECT_TRUE(figures.violations.empty()) << figures.violations.size() << " violations:" << listed;
}

// Crash damage the program does not yet put right, found and reported: the row, and words of
// the finding.
const std::vector<std::pair<std::string, std::string>>& KnownCrashDamage() {
  static const std::vector<std::pair<std::string, std::string>> known = {};
  return known;
}

std::string CrashDamage(const std::map<std::string, int>& kinds) {
  std::string out;
  for (const auto& [kind, n] : kinds) out += (out.empty() ? "" : ", ") + kind + " " + std::to_string(n);
  return out.empty() ? "none" : out;
}

// The crash sweep: the operation ends as a crash would at each of its calls and after each
// of its writes, and the disk and PC are judged as the crash left them and after the next
// start.
TEST_P(FaultSweep, EveryCrashLeavesWholeObjectsAndTheNextStartPutsThemRight) {
  if (testsupport::OnPrivateXServer()) GTEST_SKIP() << "runs on the offscreen platform only";
  const SweepRow& row = GetParam();
  if (!row.crash_judged_in.empty()) GTEST_SKIP() << "judged in the crash sweep of " << row.crash_judged_in;
  SweepBench bench(row);
  ASSERT_TRUE(bench.Start());
  testsupport::FaultSweeper sweeper = bench.Sweeper();
  const testsupport::CrashFigures figures = sweeper.CrashSweep(bench.Op());

  std::cout << "[ crash    ] " << row.name << ": " << figures.points << " crash points (driver " << figures.driver_calls
            << " calls, " << figures.driver_writes << " writes; PC " << figures.pc_calls << " calls, "
            << figures.pc_writes << " writes), " << figures.judged << " judged (the rest left what the point before left)"
            << (figures.runs_again ? ", run again after each start" : "") << "; damage as left: "
            << CrashDamage(figures.as_left) << "; after the next start: " << CrashDamage(figures.after_start)
            << "; leftovers after the next start: " << figures.leftovers << "\n";
  RecordProperty("crash_points", figures.points);
  RecordProperty("violations", static_cast<int>(figures.violations.size()));
  // Damage the program does not put right yet is known, by the words of the finding; every
  // known entry must still be found, so one that was mended is taken out.
  std::vector<std::string> unknown;
  std::map<std::string, int> known;
  for (const auto& [name, words] : KnownCrashDamage())
    if (name == row.name) known[words] = 0;
  for (const std::string& v : figures.violations) {
    auto it = std::find_if(known.begin(), known.end(), [&](const auto& k) { return v.find(k.first) != std::string::npos; });
    if (it == known.end())
      unknown.push_back(v);
    else
      ++it->second;
  }
  for (const auto& [words, n] : known) {
    std::cout << "[ crash    ] " << row.name << ": known, " << n << " time(s): " << words << "\n";
    EXPECT_GT(n, 0) << "no longer found, take it out of the known damage: " << words;
  }
  std::string listed;
  for (size_t i = 0; i < unknown.size() && i < 40; ++i) listed += "\n  " + unknown[i];
  EXPECT_TRUE(unknown.empty()) << unknown.size() << " violations:" << listed;
}

namespace {

const std::string P = "0:5:0";
const std::string Alpha = Pad16("ALPHA");
std::string Obj(const std::string& volume, const std::string& type, const std::string& name) {
  return P + "\\" + volume + "\\" + type + "\\" + Pad16(name);
}

void PutSample(const std::string& volume, const std::string& name, const std::string& left,
               const std::string& right) {
  testsupport::PutSamplePair(P + "\\" + volume, name, left, right);
}

// One volume with two samples (one naming two waveforms), a sample bank and a program; a
// WAV file and an empty staging directory on the PC.
void SmallDiskWithoutImports(const testsupport::TempDir& pc) {
  ASSERT_TRUE(testsupport::MakeVolume(P, Alpha));
  PutSample(Alpha, "Kick", "KICK-L", "KICK-R");
  PutSample(Alpha, "Hat", "HAT-L", "");
  ASSERT_TRUE(PutA3kFile(Obj(Alpha, "SBAC", "Band"), "bank"));
  ASSERT_TRUE(PutA3kFile(Obj(Alpha, "PROG", "ORCH"), testsupport::ProgramFileBytes("Orch", {"Kick"})));
  testsupport::WriteHostFile(pc / "kick.wav",
                             wavtest::Riff(wavtest::Fmt16(wavtest::Pcm(1, 44100, 16)) +
                                           wavtest::Chunk("data", wavtest::Pattern(2 * 300))));
  std::filesystem::create_directory(pc / "stage");
}

// And the import volume with a waveform and sample under the names the WAV drop wants first.
void SmallDisk(const testsupport::TempDir& pc) {
  SmallDiskWithoutImports(pc);
  ASSERT_TRUE(testsupport::MakeVolume(P, "ImportedWAVFiles", {"SMPL", "SBNK", "PROG", "SEQU", "SBAC"}));
  PutSample("ImportedWAVFiles", "kick.wav", "SMP 000042    -L", "");
}

// The drop names its objects from the driver's listings, not from the window's tree, which
// the drop builds again when it is done.
void PrepareWavDrop(SweepContext& c) { c.system.SetDraws({42, 7}); }

// The reads of the dropped WAV file.
std::vector<std::string> WavReads() {
  return {"mmioOpen", "mmioRead", "mmioSeek", "mmioDescend", "mmioAscend", "mmioGetInfo", "mmioClose"};
}

bool DropKickWav(SweepContext& c, size_t from) {
  TWMDropFiles message{ole::MakeDropHandle({c.pc / "kick.wav"})};
  c.window.WMDropFiles(message);
  const auto log = c.LogSince(from);
  return std::find(log.begin(), log.end(), "Successfully imported 1 out of 1 file(s).") != log.end();
}

// The small disk, and a base directory for CD staging that holds the README.TXT of an
// earlier staging.
void StagingDisk(const testsupport::TempDir& pc) {
  SmallDisk(pc);
  testsupport::WriteHostFile(pc / "stage/README.TXT", "the instructions of an earlier staging\r\n");
}

std::string Field(const std::string& bytes, size_t at, size_t n) {
  return bytes.size() < at + n ? "" : vcl::FieldText(bytes.data() + at, n);
}

// Index records (32 bytes each) by DOS name: the name each gives its file.
std::map<std::string, std::string> IndexNames(const std::string& bytes) {
  std::map<std::string, std::string> names;
  for (size_t at = 0; at + 32 <= bytes.size(); at += 32) names[Field(bytes, at + 18, 14)] = Field(bytes, at + 1, 16);
  return names;
}

const std::string StageBase = PcKey("stage/");

// A staging tree below the base as the sampler reads it from the CD: volumes and objects by
// the names their index records give them, not by F numbers. A file no record names stays
// under its own key, and a record that names no file shows as one, so neither passes.
testsupport::SweepState StagingByName(const testsupport::SweepState& state) {
  testsupport::SweepState out;
  auto index = [&](const std::string& dir) {
    auto it = state.find(dir + "/0000");
    return it == state.end() ? std::map<std::string, std::string>{} : IndexNames(it->second);
  };
  for (const auto& [key, bytes] : state) {
    std::vector<std::string> parts;
    if (key.rfind(StageBase, 0) == 0) {
      std::stringstream in(key.substr(StageBase.size()));
      for (std::string part; std::getline(in, part, '/');) parts.push_back(part);
    }
    const std::string stage = parts.empty() ? "" : StageBase + parts[0];
    if (parts.size() < 2 || !state.count(stage + "/0000")) {
      out[key] = bytes;
      continue;
    }
    const auto volumes = index(stage);
    const auto volume = volumes.find(parts[1]);
    if (parts.back() == "0000" || volume == volumes.end() || parts.size() > 4) {
      if (parts.back() != "0000") out[key] = bytes;
      continue;
    }
    std::string name = stage + "/" + volume->second;
    if (parts.size() >= 3) name += "\\" + parts[2];
    if (parts.size() == 4) {
      const auto objects = index(stage + "/" + parts[1] + "/" + parts[2]);
      const auto object = objects.find(parts[3]);
      if (object == objects.end()) {
        out[key] = bytes;
        continue;
      }
      name += "\\" + object->second;
    }
    out[name] = bytes;
  }
  // Records whose file is missing.
  for (const auto& [key, bytes] : state) {
    if (key.rfind(StageBase, 0) != 0 || key.size() < 5 || key.substr(key.size() - 5) != "/0000") continue;
    const std::string dir = key.substr(0, key.size() - 5);
    for (const auto& [dos, name] : IndexNames(bytes))
      if (!state.count(dir + "/" + dos)) out[dir + "/" + dos + " (listed as " + name + ")"] = "<no file>";
  }
  return out;
}

// An object of a staging tree in that view: staging, volume, type directory and name.
std::string StagedObject(const std::string& key) {
  return key.rfind(StageBase, 0) == 0 && std::count(key.begin(), key.end(), '\\') == 2 ? key : "";
}

// The CD builder lists the volume and its transfer dialog is answered with the base.
void ListForCD(SweepContext& c) {
  c.system.SetDraws({0x10, 0, 0});
  c.window.Vol2CDLV->Items().Clear();
  c.window.AddVol2CDItem(Alpha);
  c.dialogs.modal = [&c](QDialog& d) {
    auto& dialog = dynamic_cast<TVol2CDTransferDlg&>(d);
    dialog.LocalDir->setText(QString::fromStdString(c.pc / "stage"));
    dialog.CDPartitionName->setText("CD:SWEEP");
    dialog.TransferButton->click();
    return d.result();
  };
}

// Listed as the user finds it: the tree rebuilt and the volume picked.
void ListAlpha(SweepContext& c) {
  RescanPartitions();
  SweepListNode(c.window, Alpha);
}

bool NoBox(const SweepContext& c) { return c.dialogs.boxes.empty(); }

// A rename typed into the tree's in-place editor; true when the node shows `shown`.
bool RenameNode(SweepContext& c, const std::string& from, const std::string& typed, const std::string& shown) {
  TBrimvaleMain& w = c.window;
  w.VolTree->SetSelected(SweepNode(w, from));
  w.VolTreeItemRename->trigger();
  SweepTypeAndEnter(w.VolTree, typed);
  return w.VolTree->Selected() && w.VolTree->Selected()->Text() == shown && NoBox(c);
}

bool RenamePoolItem(SweepContext& c, const std::string& from, const std::string& typed) {
  TBrimvaleMain& w = c.window;
  w.SPoolLV->ClearSelection();
  SweepPoolItem(w, Pad16(from))->SetSelected(true);
  w.SPRename->trigger();
  SweepTypeAndEnter(w.SPoolLV->CurrentView(), typed);
  return SweepPoolItem(w, Pad16(typed)) && NoBox(c);
}

bool DeletePoolItem(SweepContext& c, const std::string& name) {
  TBrimvaleMain& w = c.window;
  w.SPoolLV->ClearSelection();
  SweepPoolItem(w, Pad16(name))->SetSelected(true);
  w.SPDelete->trigger();
  return !SweepPoolItem(w, Pad16(name)) && NoBox(c);
}

std::vector<SweepRow> Rows() {
  return {
      {"WavDrop", SmallDisk, PrepareWavDrop, DropKickWav, {}, SweepTakeBackCalls(), WavReads()},
      {"WavDropIntoANewVolume", SmallDiskWithoutImports, PrepareWavDrop, DropKickWav, {}, SweepTakeBackCalls(),
       WavReads()},
      // As the CD staging runs it for each type directory: what a transfer that counted a
      // failure staged is discarded.
      {"TypeDirectoryTransfer", SmallDisk, [](SweepContext&) {},
       [](SweepContext& c, size_t) {
         TransferFailures = 0;
         const std::string stage = c.pc / "stage";
         const int32_t copied = TransferTypeDir(P + "\\" + Alpha, stage, "SBNK", nullptr);
         if (TransferFailures > 0) std::filesystem::remove_all(stage + "/SBNK");
         return TransferFailures == 0 && copied == 2;
       },
       {}, {}, {}, {}, {},
       // The staging gives it its hidden folder, which a crash leaves for the next staging
       // to remove; alone it writes into a folder of the user's.
       "CDStaging"},
      // Staging leaves no word of success: its tree and the new README.TXT stand, and no box.
      // An object that cannot be read costs only itself; a PC that refuses a write, the tree.
      {"CDStaging", StagingDisk, ListForCD,
       [](SweepContext& c, size_t) {
         c.window.Vol2CDXferBtnClick(c.window.Vol2CDXferBtn);
         return NoBox(c) && std::filesystem::exists(c.pc / "stage/00000010/0000");
       },
       {PcKey("stage/README.TXT")}, {}, SweepPcWrites(), StagingByName, StagedObject},
      {"VolumeRename", SmallDisk, ListAlpha,
       [](SweepContext& c, size_t) { return RenameNode(c, Alpha, "OMEGA", Pad16("OMEGA")); }, {}},
      {"ProgramRename", SmallDisk, ListAlpha,
       [](SweepContext& c, size_t) { return RenameNode(c, "ORCH : Orch", "STRINGS : Orch", "STRINGS : Orch"); }, {}},
      {"SampleRename", SmallDisk, ListAlpha, [](SweepContext& c, size_t) { return RenamePoolItem(c, "Kick", "Snare"); },
       {}},
      {"SampleBankRename", SmallDisk, ListAlpha,
       [](SweepContext& c, size_t) { return RenamePoolItem(c, "Band", "Kit"); }, {}},
      {"SampleDelete", SmallDisk, ListAlpha, [](SweepContext& c, size_t) { return DeletePoolItem(c, "Kick"); }, {},
       SweepTakeBackCalls()},
      {"SampleBankDelete", SmallDisk, ListAlpha, [](SweepContext& c, size_t) { return DeletePoolItem(c, "Band"); },
       {}, SweepTakeBackCalls()},
  };
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Disk, FaultSweep, ::testing::ValuesIn(Rows()), SweepRowName);

// The sweep's own judgement, checked on operations made for it: a disk with one volume, a PC
// folder and a sweeper over both.
class FaultSweepChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testsupport::OnPrivateXServer()) GTEST_SKIP() << "runs on the offscreen platform only";
    testsupport::App();
    disk = std::make_unique<testsupport::TestDisk>();
    dialogs = std::make_unique<testsupport::SweepDialogs>();
    ASSERT_EQ(a3kaspiSetup(), 0);
    ASSERT_EQ(a3kVmmInitialize(), 0);
    ASSERT_EQ(a3kMountAll(), 1);
    ASSERT_TRUE(testsupport::MakeVolume(P, Alpha));
  }
  testsupport::FaultSweeper Sweeper() {
    return {disk->Root(), pc.path(), *dialogs, [this]() -> const std::vector<std::string>& { return log; }};
  }

  testsupport::TempDir pc;
  std::unique_ptr<testsupport::TestDisk> disk;
  std::unique_ptr<testsupport::SweepDialogs> dialogs;
  std::vector<std::string> log;
};

// The sweep finds what a careless operation does: a careless save of a sample and its
// waveform that looks at no result and always claims success.
TEST_F(FaultSweepChecks, FindEachKindOfDamage) {
  ASSERT_TRUE(PutA3kFile(Obj(Alpha, "SBAC", "Band"), "bank"));
  testsupport::FaultSweeper sweeper = Sweeper();
  auto careless = [] {
    TA3kSBank sample(Obj(Alpha, "SBNK", "Kick"));
    sample.SetWaveNames(Pad16("KICK-L"), "");
    sample.Save();
    int32_t fd = a3kFCreate(Obj(Alpha, "SMPL", "KICK-L").c_str(), 1, A3kCreateType);
    a3kFWrite(fd, "wave ", 5);
    if (a3kFWrite(fd, "KICK-L", 6) == 6) a3kFClose(fd);
    a3kFRm(Obj(Alpha, "SBAC", "Band").c_str());
    return true;
  };
  const testsupport::SweepFigures figures = sweeper.Sweep({"careless", [] {}, careless, {}});
  auto found = [&](const std::string& fault, const std::string& what) {
    return std::any_of(figures.violations.begin(), figures.violations.end(), [&](const std::string& v) {
      return v.find(", " + fault + ": ") != std::string::npos && v.find(what) != std::string::npos;
    });
  };
  EXPECT_TRUE(found("a3kFWrite #5", "partial or stray: " + Obj(Alpha, "SMPL", "KICK-L")));
  EXPECT_TRUE(found("a3kFWrite #5", "1 descriptor(s) left open"));
  EXPECT_TRUE(found("a3kFCreate #2", "names a missing waveform"));
  EXPECT_TRUE(found("a3kFCreate #2", "failed without a report"));
  EXPECT_TRUE(found("a3kFCreate #2", "success claimed for an incomplete result"));
  EXPECT_TRUE(found("a3kFCreate #1", "waveform " + Obj(Alpha, "SMPL", "KICK-L") + " written without its sample"));
  EXPECT_TRUE(found("disk full at write 4", "partial or stray"));
  EXPECT_FALSE(found("without a fault", "")) << "the careless save works when nothing fails";
  EXPECT_EQ(figures.runs, 1 + 2 + 5 + 2 + 1 + 1 + 5) << "each call of each entry point, then each write";
}

// A PC sweep plans each call of the named operations in turn and a PC that fills up in the
// middle of each write, arms each for its run only, and counts the runs in which the judge
// found damage: here a careless save that looks at no write's result.
TEST_F(FaultSweepChecks, PcSweepFailsEachCallAndFillsThePcAtEachWrite) {
  const std::string file = pc / "saved.bin";
  std::string raised;
  auto careless = [&] {
    raised.clear();
    try {
      vcl::TFileStream out(file, vcl::fmCreate);
      out.Write("abcd", 4);
      out.Write("efghij", 6);
      out.Close();
    } catch (const vcl::Exception& e) {
      raised = e.Message();
    }
  };
  const std::vector<testsupport::SweepFault> plan =
      testsupport::PlanPcFaults(careless, {"FileOpen", "FileWrite", "FileClose"});
  std::vector<std::string> labels;
  for (const testsupport::SweepFault& f : plan) labels.push_back(f.label);
  EXPECT_THAT(labels, ::testing::ElementsAre("PC FileOpen #1", "PC FileWrite #1", "PC FileWrite #2", "PC FileClose #1",
                                             "PC full after 2 bytes", "PC full after 7 bytes"));
  EXPECT_EQ(plan[1].error, ENOSPC) << "a failing write fails as on a full disk";
  EXPECT_EQ(plan[0].error, EIO);

  testsupport::SweepFigures figures;
  testsupport::RunFaults(plan,
                         {[&](const testsupport::SweepFault&) { std::filesystem::remove(file); },
                          [&](const testsupport::SweepFault&) { careless(); },
                          [&](const testsupport::SweepFault& f, std::vector<std::string>& found) {
                            const std::string held = std::filesystem::exists(file) ? testsupport::ReadHostFile(file) : "";
                            if (held != "abcdefghij" && raised.empty()) found.push_back(f.label + ": " + held);
                          }},
                         figures);
  EXPECT_EQ(figures.runs, 6);
  EXPECT_EQ(figures.damaged_runs, 4) << "the open and the close raise; each write, or a full PC, cuts the file";
  EXPECT_THAT(figures.violations, ::testing::ElementsAre("PC FileWrite #1: efghij", "PC FileWrite #2: abcd",
                                                         "PC full after 2 bytes: ab", "PC full after 7 bytes: abcdefg"));
  careless();
  EXPECT_EQ(testsupport::ReadHostFile(file), "abcdefghij") << "no fault outlives its run";
}

// Judged object by object, the sweep finds an operation that gives up on the objects after
// the one it cannot read, and passes one that goes on past it.
TEST_F(FaultSweepChecks, ObjectRuleFindsWhatAFailureDidNotTouch) {
  for (const char* name : {"A", "B", "C"})
    ASSERT_TRUE(PutA3kFile(Obj(Alpha, "SBAC", name), std::string("bank ") + name));
  testsupport::FaultSweeper sweeper = Sweeper();
  // Copies each object to a PC file of its name; `go_on` past one it cannot read.
  auto copying = [&](bool go_on) {
    return [&, go_on] {
      bool all = true;
      for (const char* name : {"A", "B", "C"}) {
        const int32_t fd = a3kFOpen(Obj(Alpha, "SBAC", name).c_str(), 0, 0);
        char buffer[64];
        const int32_t got = fd < 0 ? -1 : a3kFRead(fd, buffer, sizeof buffer);
        if (fd >= 0) a3kFClose(fd);
        if (got <= 0) {
          all = false;
          log.push_back(std::string("could not read ") + name);
          if (go_on) continue;
          return false;
        }
        testsupport::WriteHostFile(pc / name, std::string(buffer, static_cast<size_t>(got)));
      }
      return all;
    };
  };
  auto object = [](const std::string& key) { return key.rfind("PC/", 0) == 0 ? key : ""; };
  testsupport::SweepOp gives_up{"gives up", [] {}, copying(false), {}};
  gives_up.unit = object;
  const testsupport::SweepFigures careless = sweeper.Sweep(gives_up);
  const std::string lost = "gives up, a3kFOpen #1: lacks what the failure did not touch: PC/A, PC/B, PC/C";
  EXPECT_NE(std::find(careless.violations.begin(), careless.violations.end(), lost), careless.violations.end())
      << careless.violations.size() << (careless.violations.empty() ? "" : ": " + careless.violations.front());
  testsupport::SweepOp goes_on{"goes on", [] {}, copying(true), {}};
  goes_on.unit = object;
  const testsupport::SweepFigures careful = sweeper.Sweep(goes_on);
  EXPECT_TRUE(careful.violations.empty()) << (careful.violations.empty() ? "" : careful.violations.front());
  EXPECT_GT(careful.runs, 6);
}

// A failed read of the PC file an import takes its objects from costs the object it was
// reading: an import that takes back the objects it had placed and gives up passes no more
// than one that gives up on a failed driver call does.
TEST_F(FaultSweepChecks, ObjectRuleFindsAnImportThatGivesUpOnAFailedPcRead) {
  for (const char* name : {"A", "B", "C"}) testsupport::WriteHostFile(pc / name, std::string("bank ") + name);
  testsupport::FaultSweeper sweeper = Sweeper();
  // Reads each PC file and writes it as an object of its name; `go_on` past one it cannot
  // read or write, else taking back what it wrote when a read fails.
  auto importing = [&](bool go_on) {
    return [&, go_on] {
      std::vector<std::string> written;
      bool all = true;
      for (const char* name : {"A", "B", "C"}) {
        std::string bytes(64, '\0');
        try {
          vcl::TFileStream file(pc / name, vcl::fmOpenRead);
          bytes.resize(static_cast<size_t>(file.ReadUpTo(bytes.data(), static_cast<int64_t>(bytes.size()))));
        } catch (const vcl::Exception&) {
          all = false;
          log.push_back(std::string("could not read ") + name);
          if (go_on) continue;
          for (const std::string& path : written) a3kFRm(path.c_str());
          return false;
        }
        const std::string path = Obj(Alpha, "SBAC", name);
        const int32_t fd = a3kFCreate(path.c_str(), 1, A3kCreateType);
        bool put = fd >= 0 && a3kFWrite(fd, bytes.data(), static_cast<int32_t>(bytes.size())) ==
                                  static_cast<int32_t>(bytes.size());
        if (fd >= 0 && a3kFClose(fd) < 0) put = false;
        if (!put) {
          a3kFRm(path.c_str());
          log.push_back(std::string("could not write ") + name);
          all = false;
          if (go_on) continue;
          return false;
        }
        written.push_back(path);
      }
      return all;
    };
  };
  auto object = [](const std::string& key) { return key.find("\\SBAC\\") != std::string::npos ? key : ""; };
  testsupport::SweepOp gives_up{"gives up", [] {}, importing(false), {}, {}, {"FileRead"}};
  gives_up.unit = object;
  const testsupport::SweepFigures careless = sweeper.Sweep(gives_up);
  const std::string lost = "gives up, PC FileRead #2: lacks what the failure did not touch: " +
                           Obj(Alpha, "SBAC", "A") + ", " + Obj(Alpha, "SBAC", "B") + ", " + Obj(Alpha, "SBAC", "C");
  EXPECT_NE(std::find(careless.violations.begin(), careless.violations.end(), lost), careless.violations.end())
      << careless.violations.size() << (careless.violations.empty() ? "" : ": " + careless.violations.front());
  testsupport::SweepOp goes_on{"goes on", [] {}, importing(true), {}, {}, {"FileRead"}};
  goes_on.unit = object;
  const testsupport::SweepFigures careful = sweeper.Sweep(goes_on);
  EXPECT_TRUE(careful.violations.empty()) << (careful.violations.empty() ? "" : careful.violations.front());
}

// The crash judge, on operations that write a new bank, a sample and its waveform (the
// waveform under a temporary name first, then renamed): a careless one writes the bank and
// the sample under their own names, the sample before its waveform, and its next start removes nothing; a
// careful one puts each in place whole, the waveform before its sample, and its next start
// removes what a crash left under a temporary name and takes back a waveform without its
// sample.
TEST_F(FaultSweepChecks, CrashJudgeFindsEachKindOfDamage) {
  auto temporary = [](const std::string& name) { return name.rfind("~tmp ", 0) == 0; };
  testsupport::FaultSweeper sweeper(disk->Root(), pc.path(), *dialogs,
                                    [this]() -> const std::vector<std::string>& { return log; }, temporary);
  const std::string temp_bank = P + "\\" + Alpha + "\\SBAC\\~tmp Kit";
  const std::string temp_wave = P + "\\" + Alpha + "\\SMPL\\~tmp KICK-L";
  auto write = [](const std::string& path, bool rename_to_final, const std::string& final_path) {
    const int32_t fd = a3kFCreate(path.c_str(), 1, A3kCreateType);
    a3kFWrite(fd, "whole ", 6);
    a3kFWrite(fd, "object", 6);
    a3kFClose(fd);
    if (rename_to_final) a3kFRename(path.c_str(), final_path.c_str());
  };
  const std::string temp_sample = P + "\\" + Alpha + "\\SBNK\\~tmp Kick";
  auto sample = [&](const std::string& path) {
    TA3kSBank kick(path);
    kick.SetWaveNames(Pad16("KICK-L"), "");
    kick.Save();
  };
  auto careless = [&] {
    write(Obj(Alpha, "SBAC", "Kit"), false, "");
    sample(Obj(Alpha, "SBNK", "Kick"));
    write(temp_wave, true, Obj(Alpha, "SMPL", "KICK-L"));
    return true;
  };
  auto careful = [&] {
    write(temp_bank, true, Obj(Alpha, "SBAC", "Kit"));
    write(temp_wave, true, Obj(Alpha, "SMPL", "KICK-L"));
    sample(temp_sample);
    a3kFRename(temp_sample.c_str(), Obj(Alpha, "SBNK", "Kick").c_str());
    return true;
  };
  testsupport::SweepOp careless_op{"careless", [] {}, careless, {}};
  const testsupport::CrashFigures found = sweeper.CrashSweep(careless_op);
  auto has = [&](const std::string& what) {
    return std::any_of(found.violations.begin(), found.violations.end(),
                       [&](const std::string& v) { return v.find(what) != std::string::npos; });
  };
  EXPECT_TRUE(has("as left: partial or stray: " + Obj(Alpha, "SBAC", "Kit")));
  EXPECT_TRUE(has("as left: sample " + Obj(Alpha, "SBNK", "Kick") + " names a missing waveform"));
  EXPECT_TRUE(has("after the next start: leftover: " + temp_wave));
  EXPECT_FALSE(has("without a crash")) << "the careless operation works when nothing crashes";
  EXPECT_GT(found.as_left.at("partial or stray"), 0);
  EXPECT_GT(found.as_left.at("missing waveform"), 0);
  EXPECT_GT(found.leftovers, 0);
  EXPECT_GT(found.driver_writes, 0);
  EXPECT_EQ(found.points, found.driver_calls + found.driver_writes) << "no PC write: no PC crash point";
  EXPECT_LT(found.judged, found.points) << "a crash at a read leaves what the point before left";

  testsupport::SweepOp careful_op{"careful", [] {}, careful, {}};
  careful_op.unit = [](const std::string& key) -> std::string {
    if (key == Obj(Alpha, "SBAC", "Kit")) return key;
    return key == Obj(Alpha, "SMPL", "KICK-L") || key == Obj(Alpha, "SBNK", "Kick") ? "Kick" : "";
  };
  // As a recovery does: temporaries removed, a waveform whose sample never came taken back.
  careful_op.restart = [&] {
    a3kaspiSetup();
    a3kVmmInitialize();
    a3kMountAll();
    a3kFRm(temp_bank.c_str());
    a3kFRm(temp_wave.c_str());
    a3kFRm(temp_sample.c_str());
    if (testsupport::GetA3kFile(Obj(Alpha, "SBNK", "Kick")) == "<missing>") a3kFRm(Obj(Alpha, "SMPL", "KICK-L").c_str());
  };
  const testsupport::CrashFigures passed = sweeper.CrashSweep(careful_op);
  EXPECT_TRUE(passed.violations.empty()) << passed.violations.size() << ": "
                                         << (passed.violations.empty() ? "" : passed.violations.front());
  EXPECT_GT(passed.judged, 3);
}

// Between a replacement's two renames its name is empty: the judge passes that only where
// the old object stands under a hidden name that a record of the volume names.
TEST_F(FaultSweepChecks, CrashJudgeAllowsAnEmptyNameOnlyWithItsOldObjectAsideAndRecorded) {
  ASSERT_TRUE(PutA3kFile(Obj(Alpha, "SBAC", "Band"), "old bank"));
  auto temporary = [](const std::string& name) { return name.rfind("~tmp ", 0) == 0; };
  testsupport::FaultSweeper sweeper(disk->Root(), pc.path(), *dialogs,
                                    [this]() -> const std::vector<std::string>& { return log; }, temporary);
  const std::string band = Obj(Alpha, "SBAC", "Band");
  const std::string fresh = P + "\\" + Alpha + "\\SBAC\\~tmp new";
  const std::string aside = P + "\\" + Alpha + "\\SBAC\\~tmp old";
  const std::string record = P + "\\" + Alpha + "\\~tmp record";
  auto put = [](const std::string& path, const std::string& bytes) {
    const int32_t fd = a3kFCreate(path.c_str(), 1, A3kCreateType);
    a3kFWrite(fd, bytes.data(), static_cast<int32_t>(bytes.size()));
    a3kFClose(fd);
  };
  auto replacing = [&](bool recorded) {
    return [&, recorded] {
      put(fresh, "new bank");
      if (recorded) put(record, "~tmp old");
      a3kFRename(band.c_str(), aside.c_str());
      a3kFRename(fresh.c_str(), band.c_str());
      a3kFRm(aside.c_str());
      if (recorded) a3kFRm(record.c_str());
      return true;
    };
  };
  // As a recovery does: with the record, the new object takes its name; then what is hidden
  // goes.
  auto recover = [&] {
    a3kaspiSetup();
    a3kVmmInitialize();
    a3kMountAll();
    if (testsupport::GetA3kFile(record) != "<missing>" && testsupport::GetA3kFile(band) == "<missing>")
      a3kFRename(fresh.c_str(), band.c_str());
    for (const std::string& path : {fresh, aside, record}) a3kFRm(path.c_str());
  };
  testsupport::SweepOp unrecorded{"unrecorded", [] {}, replacing(false), {band}};
  unrecorded.restart = recover;
  const testsupport::CrashFigures found = sweeper.CrashSweep(unrecorded);
  EXPECT_GT(found.as_left.count("lost") ? found.as_left.at("lost") : 0, 0);
  EXPECT_TRUE(std::any_of(found.violations.begin(), found.violations.end(), [&](const std::string& v) {
    return v.find("as left: lost: " + band) != std::string::npos;
  }));
  testsupport::SweepOp recorded{"recorded", [] {}, replacing(true), {band}};
  recorded.restart = recover;
  const testsupport::CrashFigures passed = sweeper.CrashSweep(recorded);
  EXPECT_TRUE(passed.violations.empty()) << passed.violations.size() << ": "
                                         << (passed.violations.empty() ? "" : passed.violations.front());
}
