// Staging volumes into a tree for a sampler CD: the tree on the PC, its index files byte for
// byte, README.TXT, the log, and what a failure leaves behind.
#include <gmock/gmock.h>

#include <filesystem>

#include <unistd.h>

#include "disk/brimvaleutils.h"
#include "platform/vcl/ReplacementFile.h"
#include "tests/support/FaultPlan.h"
#include "tests/support/PcFaults.h"
#include "tests/support/ChildProcess.h"
#include "tests/volumes/VolumeFixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testsupport::ReadHostFile;

namespace {

constexpr int32_t ZERR_IO = -1, ZERR_ACCESS = -12;

// Builds the expected bytes with CDIndexRecord itself, so the tests pin which records an index
// holds and in what order, not the layout of a record. The length is passed because a string made
// from a bare pointer would stop at the first zero byte.
std::string Record(const std::string& name, const std::string& dos) {
  CDIndexRecord r(name, dos);
  return std::string(reinterpret_cast<const char*>(r.Bytes()), CDIndexRecord::kSize);
}

// Neighbouring bytes differ by 13, and because 13 is odd all 256 values occur before the pattern
// repeats. Another seed shifts the whole pattern, so mixed-up or misplaced blocks show in a
// comparison.
std::string Bytes(size_t n, char seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 13);
  return s;
}

// The part of README.TXT that is the same for each staging, up to the head of the directory table;
// Readme() adds the row and the end.
std::string FixedReadme() {
  return "---   ---   ---   ---   ---   ---   ---   ---\r\n"
         "   PLEASE READ THESE INSTRUCTIONS CAREFULLY\r\n"
         "---   ---   ---   ---   ---   ---   ---   ---\r\n"
         "\r\n"
         "\r\n"
         "Sample CD Translation Instructions\r\n"
         "\r\n"
         "This directory contains specially translated DOS directories for use\r\n"
         "in creating a Sample CD-ROM that is 100% compatible with the\r\n"
         "Yamaha A3000 Professional Sampler.\r\n"
         "\r\n"
         "You should *not* need to modify these directories or the files that\r\n"
         "they contain in order to produce a fully-compatible A3000 Sample CD.\r\n"
         "\r\n"
         "These directories and files have been translated by Brimvale from the\r\n"
         "A3000's proprietary disk format into regular DOS files for inclusion on\r\n"
         "an ISO-9660 compatible CD-ROM.\r\n"
         "\r\n"
         "The *entire* contents of this directory (including all subdirectories and\r\n"
         "all files) should be burned to an ISO-9660 (Level 1) CD-ROM with your\r\n"
         "CD-R software for use with the A3000 Sampler.\r\n"
         "\r\n"
         "(Do not include this README.TXT file on the CD-ROM!!)\r\n"
         "\r\n"
         "Once these directories have been copied to a CD-R, the following\r\n"
         "partitions will be available to the A3000 Sampler user when they\r\n"
         "mount the CD-R and use the Disk|Disk menu command to scroll through\r\n"
         "the A3000's mounted partitions:\r\n"
         "\r\n"
         "Directory    A3k Partition\r\n"
         "---------   ----------------\r\n";
}

// Every path below root, relative, sorted; directories end in "/".
std::vector<std::string> Layout(const std::string& root) {
  // The iterator gives entries in no fixed order, so the list is sorted before it is compared. The
  // slash tells an empty directory from a file of the same name.
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    out.push_back(std::filesystem::relative(e.path(), root).string() + (e.is_directory() ? "/" : ""));
  std::sort(out.begin(), out.end());
  return out;
}

class CDStagingTest : public VolumeTest {
 protected:
  testsupport::TempDir pc;
  testsupport::FakeSystem system;

  CDStagingTest() { window.partition_path = "0:5:0"; }

  // The staging directory the draws a, b, c name.
  void Draw(int32_t a, int32_t b = 0, int32_t c = 0) {
    // Each directory name uses up three draws. A single value with two zeros names the directory
    // directly: Draw(0x10) gives 00000010.
    system.draws.insert(system.draws.end(), {a, b, c});
  }
  // hex is empty when the tree went straight into the base directory, and base appears exactly as
  // the caller passed it.
  std::string Readme(const std::string& hex, const std::string& disk, const std::string& base) {
    return FixedReadme() + hex + "   [" + Pad(disk) + "]\r\n" + "\r\n" + base + "\r\n\r\n" +
           "\r\nStaged for your A3000 by Brimvale.";
  }
  // Expects exactly one activity window on record, so a test that stages repeatedly must clear the
  // record between runs. The arrow cursor and the enabled form show that the main window can be
  // used again, after success and failure alike.
  void ExpectClosedDown() {
    ASSERT_EQ(window.activities.size(), 1u);
    EXPECT_TRUE(window.activities[0]->closed);
    EXPECT_EQ(ActivityForm, nullptr);
    EXPECT_EQ(window.Form()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(window.Form()->isEnabled());
  }
};

TEST_F(CDStagingTest, VolumesBecomeNumberedDirectoriesWithIndexFiles) {
  Volume("0:5:0", Pad("DRUMS"));
  Volume("0:5:0", Pad("EMPTY"));
  const std::string prog = Program("KIT 1   ", {});
  const std::string wave1 = Bytes(3000, 'a'), wave2 = Bytes(1024, 'b');
  Put("0:5:0\\" + Pad("DRUMS") + "\\PROG\\" + Pad("KIT 1"), prog);
  Put("0:5:0\\" + Pad("DRUMS") + "\\SMPL\\" + Pad("KICK"), wave1);
  Put("0:5:0\\" + Pad("DRUMS") + "\\SMPL\\" + Pad("SNARE"), wave2);
  // No bit is set in two of the three values, so adding them and joining their bits give the same
  // name.
  Draw(0x01000000, 0x00ABCDEF, 0x00000010);  // 0x01ABCDFF
  StageVolumesForCD(pc.path(), "CD:MINE", {"0:5:0\\" + Pad("DRUMS"), "0:5:0\\" + Pad("EMPTY")});

  // Type directories without objects are left out: both volumes have all four on the disk, yet
  // DRUMS keeps PROG and SMPL and EMPTY becomes a bare F002. Numbers start at F001 again in each
  // directory, and the disk name takes the number after the last volume.
  EXPECT_THAT(Layout(pc.path()),
              ElementsAre("01ABCDFF/", "01ABCDFF/0000", "01ABCDFF/F001/", "01ABCDFF/F001/PROG/",
                          "01ABCDFF/F001/PROG/0000", "01ABCDFF/F001/PROG/F001", "01ABCDFF/F001/SMPL/",
                          "01ABCDFF/F001/SMPL/0000", "01ABCDFF/F001/SMPL/F001", "01ABCDFF/F001/SMPL/F002",
                          "01ABCDFF/F002/", "01ABCDFF/F003", "README.TXT"));
  const std::string s = pc / "01ABCDFF/";
  EXPECT_EQ(ReadHostFile(s + "0000"), Record(Pad("DRUMS"), "F001") + Record(Pad("EMPTY"), "F002") +
                                          Record("_DSKNAME", "F003"));
  EXPECT_EQ(ReadHostFile(s + "F001/PROG/0000"), Record(Pad("KIT 1"), "F001"));
  EXPECT_EQ(ReadHostFile(s + "F001/SMPL/0000"), Record(Pad("KICK"), "F001") + Record(Pad("SNARE"), "F002"));
  EXPECT_EQ(ReadHostFile(s + "F001/PROG/F001"), prog);
  EXPECT_EQ(ReadHostFile(s + "F001/SMPL/F001"), wave1);
  EXPECT_EQ(ReadHostFile(s + "F001/SMPL/F002"), wave2);
  EXPECT_EQ(ReadHostFile(s + "F003"), Pad("CD:MINE"));
  EXPECT_EQ(ReadHostFile(pc / "README.TXT"), Readme("01ABCDFF", "CD:MINE", pc.path()));
  EXPECT_EQ(FixedReadme().size(), 1216u);

  // The two waveforms are 3000 and 1024 bytes, 4024 together, and the program's bytes come on top.
  const std::string total = SizeToStr(int32_t(prog.size() + 4024));
  std::vector<std::string> log = window.log;
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[0], "Total CD xfer Amount : " + total + ".");
  EXPECT_EQ(log[1], "Total CD xfer Amount : " + total + ".");
  EXPECT_EQ(log[2], "-XFER VOLUME START-----------");
  EXPECT_EQ(log[3], " Vol Src: [0:5:0\\" + Pad("DRUMS") + "]");
  EXPECT_EQ(log[4], " Vol Dst: [" + s + "F001]");
  auto has = [&log](const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); };
  EXPECT_TRUE(has("    Total Programs: 1"));
  EXPECT_TRUE(has("    Total WaveForms: 2"));
  EXPECT_TRUE(has(" Vol Dst: [" + s + "F002]"));
  // The last lines belong to EMPTY: a volume without objects still gets its full block of totals.
  EXPECT_THAT(std::vector<std::string>(log.end() - 3, log.end()),
              ElementsAre("    Total Sequences: 0", "-XFER VOLUME END------------", ""));
  ASSERT_EQ(window.activities.size(), 1u);
  EXPECT_EQ(window.activities[0]->caption, "Prepping Volumes for A3k CD...");
  // The sizes are added up before anything is copied, as the gauge step is worked out from the
  // total.
  EXPECT_EQ(window.activities[0]->progress.front().first, "Calculating Sizes ...");
  ExpectClosedDown();
}

// The main window is disabled from the first type directory to the last, not enabled again
// between them, where a click would reach the window while the staging runs.
TEST_F(CDStagingTest, TheMainWindowStaysDisabledThroughTheWholeStaging) {
  Volume("0:5:0", Pad("DRUMS"));
  Volume("0:5:0", Pad("BASS"));
  Draw(1);
  static QWidget* form = nullptr;
  static std::vector<bool> enabled;
  static TA3kOpenDir real = nullptr;
  form = window.Form();
  enabled.clear();
  real = a3kOpenDir;
  a3kOpenDir = [](const char* path, int32_t flags) {
    enabled.push_back(form->isEnabled() || !VolumeOperationRunning());
    return real(path, flags);
  };
  StageVolumesForCD(pc.path(), "CD", {"0:5:0\\" + Pad("DRUMS"), "0:5:0\\" + Pad("BASS")});
  a3kOpenDir = real;
  EXPECT_GE(enabled.size(), 10u) << "each type directory of each volume is listed";
  EXPECT_EQ(std::count(enabled.begin(), enabled.end(), true), 0);
  EXPECT_TRUE(window.Form()->isEnabled());
  EXPECT_FALSE(VolumeOperationRunning());
}

// Objects each smaller than a gauge step still move the gauge: it ends full, not at 0.
TEST_F(CDStagingTest, ObjectsSmallerThanAGaugeStepFillTheGauge) {
  Volume("0:5:0", Pad("SMALL"));
  // 50 / 66 is 0, so a step worked out for each object alone would never move the gauge. The
  // leftover bytes have to be carried on: two objects make 100 bytes, which is one step with 34
  // left over.
  for (int i = 0; i < 400; ++i) Put("0:5:0\\" + Pad("SMALL") + "\\SMPL\\" + Pad("W" + std::to_string(i)), Bytes(50, 'w'));
  Draw(1);
  StageVolumesForCD(pc.path(), "CD", {"0:5:0\\" + Pad("SMALL")});
  ASSERT_EQ(window.activities.size(), 1u);
  int32_t sum = 0;
  for (const auto& [message, step] : window.activities[0]->progress) sum += step;
  EXPECT_EQ(BytesPerStep, 66) << "20000 bytes in 300 steps";
  EXPECT_EQ(sum, 303) << "20000 / 66";
  // The steps add up to 303 because 66 is rounded down from 66.7; the gauge stops at 300.
  EXPECT_EQ(window.activities[0]->gauge, 300);
}

// Volume index and disk-name file for lists of 0 and 3 volumes; the disk name is padded.
TEST_F(CDStagingTest, VolumeIndexHoldsOneRecordPerVolumeAndTheDiskName) {
  Volume("0:5:0", Pad("A"));
  Volume("0:5:0", Pad("B"));
  struct Case {
    std::vector<std::string> volumes;
    std::string index;
    std::string name_file;
  } cases[] = {
      {{}, Record("_DSKNAME", "F001"), "F001"},
      {{"0:5:0\\" + Pad("A"), "0:5:0\\" + Pad("B"), "0:5:0\\" + Pad("A")},
       Record(Pad("A"), "F001") + Record(Pad("B"), "F002") + Record(Pad("A"), "F003") + Record("_DSKNAME", "F004"),
       "F004"},
  };
  int32_t draw = 1;
  for (const Case& c : cases) {
    char hex[16];
    // Eight digits with leading zeros: draw 1 gives 00000001.
    std::snprintf(hex, sizeof hex, "%8.8X", draw);
    Draw(draw++);
    StageVolumesForCD(pc.path(), "CD:X", c.volumes);
    const std::string s = pc / hex + "/";
    EXPECT_EQ(ReadHostFile(s + "0000"), c.index) << c.volumes.size();
    EXPECT_EQ(ReadHostFile(s + c.name_file), Pad("CD:X"));
    for (size_t i = 1; i <= c.volumes.size(); ++i) {
      char dir[24];
      std::snprintf(dir, sizeof dir, "F%3.3zu", i);
      // The volumes hold no objects, so their directories must be there but empty.
      EXPECT_TRUE(std::filesystem::is_empty(s + dir)) << dir;
    }
  }
  // Three volumes and the disk name are four records, so a record takes 32 bytes.
  EXPECT_EQ(ReadHostFile(pc / "00000002/0000").size(), 128u);
}

TEST_F(CDStagingTest, ASecondStagingGetsItsOwnDirectoryAndTheReadme) {
  Volume("0:5:0", Pad("A"));
  Draw(0x10);
  StageVolumesForCD(pc.path(), "FIRST", {"0:5:0\\" + Pad("A")});
  // The directory of this name exists from the first staging, so all three values are used up and
  // three new ones are drawn.
  Draw(0x10);  // taken: drawn again
  Draw(0x20);
  StageVolumesForCD(pc.path(), "SECOND", {"0:5:0\\" + Pad("A")});
  EXPECT_TRUE(std::filesystem::is_directory(pc / "00000010"));
  EXPECT_TRUE(std::filesystem::is_directory(pc / "00000020"));
  EXPECT_EQ(ReadHostFile(pc / "00000010/F002"), Pad("FIRST"));
  EXPECT_EQ(ReadHostFile(pc / "00000020/F002"), Pad("SECOND"));
  // Both trees share one README.TXT in the base, and the later staging replaces it: only the
  // second directory is named there.
  EXPECT_EQ(ReadHostFile(pc / "README.TXT"), Readme("00000020", "SECOND", pc.path()));
}

// A base that does not exist is created and receives the tree itself, with or without the
// trailing separator the dialog's default carries.
TEST_F(CDStagingTest, MissingBaseReceivesTheTreeItself) {
  Volume("0:5:0", Pad("A"));
  // No numbered directory comes between here: the index and the README lie side by side in the
  // base. README.TXT repeats the base as given, while the paths read below need the slash added.
  for (const std::string& base : {pc / "new/", pc / "other"}) {
    StageVolumesForCD(base, "CD", {"0:5:0\\" + Pad("A")});
    const std::string s = base.back() == '/' ? base : base + "/";
    EXPECT_THAT(Layout(s), ElementsAre("0000", "F001/", "F002", "README.TXT")) << base;
    EXPECT_EQ(ReadHostFile(s + "0000"), Record(Pad("A"), "F001") + Record("_DSKNAME", "F002"));
    EXPECT_EQ(ReadHostFile(s + "README.TXT"), Readme("", "CD", base));
  }
  EXPECT_THAT(system.draws, IsEmpty()) << "no directory name drawn";
}

TEST_F(CDStagingTest, StagingDirectoryThatCannotBeCreatedIsReportedWithNothingWritten) {
  testsupport::WriteHostFile(pc / "plain", "x");
  Volume("0:5:0", Pad("A"));
  // Below a file, and no folder at all (nothing is made at the root).
  for (const std::string& base : {pc / "plain/cd/", std::string()}) {
    dialogs.Expect(vcl::BoxKind::MessageDialog, "Warning", "Cannot create CD Destination directory", vcl::mrOk);
    StageVolumesForCD(base, "CD", {"0:5:0\\" + Pad("A")});
    EXPECT_TRUE(dialogs.Done()) << base;
    EXPECT_THAT(Layout(pc.path()), ElementsAre("plain"));
    EXPECT_THAT(window.log, IsEmpty());
    ExpectClosedDown();
    window.activities.clear();
  }
}

// An object that cannot be read costs only itself: it is named in a box and left out, the
// objects after it in its type directory are staged under consecutive numbers, the index
// lists what was staged, and README.TXT names the new tree.
TEST_F(CDStagingTest, ObjectThatCannotBeReadIsLeftOutAndTheRestIsStaged) {
  Volume("0:5:0", Pad("A"));
  const std::string vol = "0:5:0\\" + Pad("A");
  const std::string w1 = Bytes(500, 'a'), w3 = Bytes(700, 'c');
  Put(vol + "\\PROG\\" + Pad("P1"), Program("P1      ", {}));
  Put(vol + "\\SMPL\\" + Pad("W1"), w1);
  Put(vol + "\\SMPL\\" + Pad("W2"), Bytes(600, 'b'));
  Put(vol + "\\SMPL\\" + Pad("W3"), w3);
  testsupport::WriteHostFile(pc / "README.TXT", "an earlier staging's\r\n");
  struct Case {
    const char* entry;
    int32_t nth;  // the size pass opens the four files first; P1 and W1 take two reads each
    int32_t code;
  } cases[] = {{"a3kFOpen", 7, ZERR_ACCESS}, {"a3kFRead", 5, ZERR_IO}, {"a3kGetFileSize", 7, ZERR_IO}};
  int32_t draw = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    window.log.clear();
    window.activities.clear();
    ASSERT_EQ(Harness().FailCall(c.entry, c.nth, c.code), 0);
    const std::string source = vol + "\\SMPL\\" + Pad("W2");
    dialogs.Expect(vcl::BoxKind::Application, "Fatal Error",
                   "Can't Open File" + source + " Error : " + a3ksfsErrorText(c.code), vcl::IDOK);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%8.8X", draw);
    Draw(draw++);
    StageVolumesForCD(pc.path(), "CD", {vol});
    EXPECT_TRUE(dialogs.Done());
    const std::string s = pc / hex + "/";
    EXPECT_THAT(Layout(s), ElementsAre("0000", "F001/", "F001/PROG/", "F001/PROG/0000", "F001/PROG/F001",
                                       "F001/SMPL/", "F001/SMPL/0000", "F001/SMPL/F001", "F001/SMPL/F002", "F002"));
    EXPECT_EQ(ReadHostFile(s + "F001/SMPL/0000"), Record(Pad("W1"), "F001") + Record(Pad("W3"), "F002"));
    EXPECT_EQ(ReadHostFile(s + "F001/SMPL/F001"), w1);
    EXPECT_EQ(ReadHostFile(s + "F001/SMPL/F002"), w3);
    EXPECT_EQ(ReadHostFile(pc / "README.TXT"), Readme(hex, "CD", pc.path()));
    const auto& log = window.log;
    auto has = [&log](const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); };
    EXPECT_TRUE(has("    Total Programs: 1"));
    EXPECT_TRUE(has("    Total WaveForms: 2"));
    EXPECT_EQ(log.back(), "CD staging [ " + s + " ] was written without 1 item(s) that could not be staged.");
    ExpectClosedDown();
    EXPECT_EQ(Harness().OpenFiles(), 0);
    EXPECT_EQ(Harness().OpenDirs(), 0);
  }
}

// A listed volume that is not on the disk when the staging reaches it (renamed or removed
// since it was listed) is named in a box and gets neither a directory nor an index record;
// the volumes after it keep consecutive numbers, and the disk name takes the next one. A
// type directory that an existing volume lacks stays silent.
TEST_F(CDStagingTest, VolumeThatIsGoneIsReportedAndTheOthersNumberedWithoutAGap) {
  Volume("0:5:0", Pad("A"), {"SMPL"});
  Volume("0:5:0", Pad("C"), {"SMPL"});
  const std::string a = "0:5:0\\" + Pad("A"), gone = "0:5:0\\" + Pad("B"), c = "0:5:0\\" + Pad("C");
  Put(a + "\\SMPL\\" + Pad("W1"), Bytes(300, 'a'));
  Put(c + "\\SMPL\\" + Pad("W2"), Bytes(400, 'c'));
  dialogs.Expect(vcl::BoxKind::MessageDialog, "Warning",
                 "Could not stage volume [" + gone + "] - no such volume on the disk.", vcl::mrOk);
  Draw(1);
  StageVolumesForCD(pc.path(), "CD", {a, gone, c});
  EXPECT_TRUE(dialogs.Done());
  const std::string s = pc / "00000001/";
  EXPECT_THAT(Layout(s), ElementsAre("0000", "F001/", "F001/SMPL/", "F001/SMPL/0000", "F001/SMPL/F001", "F002/",
                                     "F002/SMPL/", "F002/SMPL/0000", "F002/SMPL/F001", "F003"));
  EXPECT_EQ(ReadHostFile(s + "0000"), Record(Pad("A"), "F001") + Record(Pad("C"), "F002") + Record("_DSKNAME", "F003"));
  EXPECT_EQ(ReadHostFile(s + "F002/SMPL/F001"), Bytes(400, 'c'));
  EXPECT_EQ(ReadHostFile(s + "F003"), Pad("CD"));
  EXPECT_EQ(ReadHostFile(pc / "README.TXT"), Readme("00000001", "CD", pc.path()));
  const auto& log = window.log;
  EXPECT_NE(std::find(log.begin(), log.end(), "Could not stage volume [" + gone + "] - no such volume on the disk."),
            log.end());
  EXPECT_EQ(log.back(), "CD staging [ " + s + " ] was written without 1 item(s) that could not be staged.");
  EXPECT_EQ(std::count(log.begin(), log.end(), "-XFER VOLUME START-----------"), 2);
  ExpectClosedDown();
}

// Answers every box with OK and keeps what it said.
class BoxRecorder : public vcl::DialogResponder {
 public:
  explicit BoxRecorder(vcl::DialogResponder* restore) : restore_(restore) { vcl::SetDialogResponder(this); }
  ~BoxRecorder() override { vcl::SetDialogResponder(restore_); }
  BoxRecorder(const BoxRecorder&) = delete;
  BoxRecorder& operator=(const BoxRecorder&) = delete;
  std::vector<vcl::BoxRecord> boxes;
  int Box(const vcl::BoxRecord& record) override {
    boxes.push_back(record);
    return vcl::mrOk;
  }
  bool Save(vcl::TSaveDialog&) override { return false; }
  bool Folder(const std::string&, std::string&) override { return false; }
  int Modal(QDialog&) override { return vcl::mrCancel; }

 private:
  vcl::DialogResponder* restore_;
};

// Every PC file call of a staging failed in turn, and the disk filled in the middle of each
// write: the staging cannot go on, and one box says that the new tree was not kept, naming
// the file and its cause; the new staging directory is gone, an earlier staging and the
// README that names it stay byte for byte, and nothing is left open. Only the staging
// directory's own creation has a message of its own, and so has the last sync, of the folder
// where both the tree and the new README already stand: it says they may not be safe.
TEST_F(CDStagingTest, FailingPcCallsLeaveNoPartialTreeAndTheOldReadme) {
  Volume("0:5:0", Pad("A"));
  Volume("0:5:0", Pad("B"));
  Put("0:5:0\\" + Pad("A") + "\\PROG\\" + Pad("P1"), Program("P1      ", {}));
  Put("0:5:0\\" + Pad("A") + "\\SMPL\\" + Pad("W1"), Bytes(3000, 'w'));
  Put("0:5:0\\" + Pad("B") + "\\SMPL\\" + Pad("W2"), Bytes(1500, 'v'));
  const vcl::TStringList volumes{"0:5:0\\" + Pad("A"), "0:5:0\\" + Pad("B")};
  Draw(1);
  StageVolumesForCD(pc.path(), "OLD", volumes);
  const std::string readme = ReadHostFile(pc / "README.TXT");
  const auto before = testsupport::HostTree(pc.path());
  auto stage = [&] {
    Draw(2);
    StageVolumesForCD(pc.path(), "NEW", volumes);
  };
  auto restore = [&] {
    std::filesystem::remove_all(pc / "00000002");
    testsupport::WriteHostFile(pc / "README.TXT", readme);
  };

  const std::vector<testsupport::SweepFault> plan = testsupport::PlanPcFaults(stage);
  ASSERT_TRUE(std::filesystem::is_directory(pc / "00000002")) << "the clean run stages";
  restore();
  ASSERT_GT(plan.size(), 30u);
  int syncs = 0;
  for (const testsupport::SweepFault& f : plan) syncs += f.pc_call == "FileSync";
  auto first_directory = [](const testsupport::SweepFault& f) { return f.pc_call == "DirCreate" && f.nth == 1; };
  std::vector<vcl::BoxRecord> boxes;
  testsupport::SweepFigures figures;
  testsupport::RunFaults(
      plan,
      {[&](const testsupport::SweepFault& f) {
         restore();  // whatever a run before left
         window.activities.clear();
         boxes.clear();
         if (first_directory(f))
           dialogs.Expect(vcl::BoxKind::MessageDialog, "Warning", "Cannot create CD Destination directory", vcl::mrOk);
       },
       [&](const testsupport::SweepFault& f) {
         if (first_directory(f)) {
           stage();
         } else {
           BoxRecorder recorder(&dialogs);
           stage();
           boxes = recorder.boxes;
         }
       },
       [&](const testsupport::SweepFault& f, std::vector<std::string>&) {
         const bool last_sync = f.pc_call == "FileSync" && f.nth == syncs;
         if (first_directory(f)) {
           EXPECT_TRUE(dialogs.Done());
         } else if (last_sync) {
           ASSERT_EQ(boxes.size(), 1u);
           EXPECT_EQ(boxes[0].text, "CD staging [" + pc / "00000002" + "] was written, but may not be safe on the disk: " +
                                        "Cannot write to file \"" + pc / "README.TXT" + "\". " + std::strerror(EIO));
           EXPECT_EQ(ReadHostFile(pc / "00000002/F003"), Pad("NEW"));
           EXPECT_EQ(ReadHostFile(pc / "README.TXT"), Readme("00000002", "NEW", pc.path()));
           restore();  // what the rest of the judgement compares with
         } else {
           ASSERT_EQ(boxes.size(), 1u);
           const std::string& message = boxes[0].text;
           EXPECT_EQ(message.rfind("CD staging [" + pc / "00000002" + "] was not kept: ", 0), 0u) << message;
           EXPECT_NE(message.find("\"" + pc.path() + "/"), std::string::npos) << message;
           EXPECT_NE(message.find(std::strerror(f.pc_call == "FileWrite" || f.pc_call.empty() ? ENOSPC : EIO)), std::string::npos)
               << message;
         }
         EXPECT_EQ(testsupport::HostTree(pc.path()), before);
         EXPECT_EQ(Harness().OpenFiles(), 0);
         EXPECT_EQ(Harness().OpenDirs(), 0);
         EXPECT_THAT(testsupport::OpenFilesBelow(pc.path()), IsEmpty());
         ExpectClosedDown();
       }},
      figures);
  testsupport::PrintFigures("PC faults of a CD staging", figures);
}

// The new README cannot take its name, and the tree, already named, cannot be taken back from
// its name either: it stands whole, and the box says it was written, not that it was not kept.
TEST_F(CDStagingTest, ATreeThatCannotBeTakenBackIsNotCalledNotKept) {
  Volume("0:5:0", Pad("A"));
  Put("0:5:0\\" + Pad("A") + "\\SMPL\\" + Pad("W1"), Bytes(3000, 'w'));
  const vcl::TStringList volumes{"0:5:0\\" + Pad("A")};
  Draw(1);
  StageVolumesForCD(pc.path(), "OLD", volumes);
  const std::string readme = ReadHostFile(pc / "README.TXT");
  testsupport::PcFaults faults;
  ASSERT_TRUE(faults.Fail("FileRename", 2, EIO));  // the README's
  ASSERT_TRUE(faults.Fail("FileRename", 3, EIO));  // the tree's, out of its name again
  std::vector<vcl::BoxRecord> boxes;
  {
    BoxRecorder recorder(&dialogs);
    Draw(2);
    StageVolumesForCD(pc.path(), "NEW", volumes);
    boxes = recorder.boxes;
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "CD staging [" + pc / "00000002" + "] was written, but not finished: Cannot create file \"" +
                               pc / "README.TXT" + "\". " + std::strerror(EIO));
  EXPECT_EQ(ReadHostFile(pc / "00000002/F002"), Pad("NEW"));
  EXPECT_EQ(ReadHostFile(pc / "README.TXT"), readme) << "the README names the tree it stood for";
}

// A crash at each PC call and after each host write of a staging, into an existing base and
// into a missing one: the final names hold nothing or the whole new tree, README.TXT the old
// text or (with the tree standing) the new, and nothing else but marked leftovers; the next
// staging into that folder removes them, and a user's folder named like a staging stays.
TEST_F(CDStagingTest, CrashAnywhereLeavesNoPartialTreeAndTheNextStagingRemovesWhatItLeft) {
  Volume("0:5:0", Pad("A"));
  Put("0:5:0\\" + Pad("A") + "\\PROG\\" + Pad("P1"), Program("P1      ", {}));
  Put("0:5:0\\" + Pad("A") + "\\SMPL\\" + Pad("W1"), Bytes(3000, 'w'));
  Put("0:5:0\\" + Pad("A") + "\\SMPL\\" + Pad("W2"), Bytes(1000, 'v'));
  const vcl::TStringList volumes{"0:5:0\\" + Pad("A")};
  Draw(1);
  StageVolumesForCD(pc.path(), "OLD", volumes);
  std::filesystem::create_directories(pc / ".00000002.abc123");
  testsupport::WriteHostFile(pc / ".00000002.abc123/F001", "a user's folder");
  const std::string readme = ReadHostFile(pc / "README.TXT");
  auto marked = [](const std::string& entry) { return entry.rfind(vcl::unfinished::kMark, 0) == 0; };
  auto visible = [&] {
    std::vector<std::string> tree;
    for (const std::string& entry : testsupport::HostTree(pc.path()))
      if (!marked(entry)) tree.push_back(entry);
    return tree;
  };
  struct Case {
    const char* label;
    std::string base, final;  // final: the tree's name below pc
    bool readme_beside;
  } cases[] = {{"into an existing base", pc.path(), "00000002", true},
               {"into a missing base", pc / "new/", "new", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto stage = [&] {
      Draw(2);
      StageVolumesForCD(c.base, "NEW", volumes);
    };
    const std::vector<std::string> before = visible();
    stage();
    const std::vector<std::string> after = visible();
    auto restore = [&] {
      std::filesystem::remove_all(pc / c.final);
      testsupport::WriteHostFile(pc / "README.TXT", readme);
    };
    restore();
    ASSERT_EQ(visible(), before);
    // The parts a crash may leave old or new, each whole.
    auto part = [&](const std::vector<std::string>& tree, const std::string& prefix) {
      std::vector<std::string> out;
      for (const std::string& entry : tree)
        if (entry.rfind(prefix, 0) == 0) out.push_back(entry);
      return out;
    };
    const auto new_tree = part(after, c.final + "\t"), new_files = part(after, c.final + "/");
    for (bool calls : {true, false}) {
      int points = 0;
      for (int n = 1;; ++n) {
        SCOPED_TRACE((calls ? "crash at PC call " : "crash after host write ") + std::to_string(n));
        const testsupport::ChildEnd end = testsupport::RunInChild([&] {
          vcl::iofaults::Reset();
          vcl::iofaults::CrashAt(calls ? n : 0, calls ? 0 : n);
          stage();
          return 0;
        });
        if (!end.killed) {
          ASSERT_TRUE(end.RanThrough());
          EXPECT_EQ(visible(), after) << "the run past every crash point stages";
          restore();
          break;
        }
        ++points;
        const std::vector<std::string> now = visible();
        const bool tree_stands = !part(now, c.final + "\t").empty();
        EXPECT_EQ(part(now, c.final + "\t"), tree_stands ? new_tree : std::vector<std::string>{});
        EXPECT_EQ(part(now, c.final + "/"), tree_stands ? new_files : std::vector<std::string>{});
        const std::string readme_now = ReadHostFile(pc / "README.TXT");
        EXPECT_TRUE(readme_now == readme || (tree_stands && c.readme_beside &&
                                             readme_now == Readme("00000002", "NEW", pc.path())));
        auto rest = [&](const std::vector<std::string>& tree) {
          std::vector<std::string> out;
          for (const std::string& entry : tree)
            if (entry.rfind(c.final, 0) != 0 && entry.rfind("README.TXT", 0) != 0) out.push_back(entry);
          return out;
        };
        EXPECT_EQ(rest(now), rest(before)) << "and nothing else";
        // The next staging into that folder removes what the crash left.
        Draw(3);
        StageVolumesForCD(c.readme_beside ? pc.path() : pc / "other/", "NEXT", volumes);
        for (const std::string& entry : testsupport::HostTree(pc.path())) EXPECT_FALSE(marked(entry)) << entry;
        std::filesystem::remove_all(pc / "00000003");
        std::filesystem::remove_all(pc / "other");
        restore();
      }
      EXPECT_GT(points, 20);
      std::printf("PC crashes of a CD staging %s, at each %s: %d points\n", c.label, calls ? "call" : "host write",
                  points);
    }
  }
  EXPECT_EQ(ReadHostFile(pc / ".00000002.abc123/F001"), "a user's folder");
}

}  // namespace
