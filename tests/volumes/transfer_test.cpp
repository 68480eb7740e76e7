// Volume sizes, the type-directory transfer in both modes and the volume export, on a test
// disk: what lands on the PC, in the archive, in the log and in the boxes.
#include <gmock/gmock.h>

#include <QTimer>
#include <filesystem>

#include "formats/Pak.h"
#include "tests/volumes/VolumeFixture.h"

using ::testing::ElementsAre;
using testsupport::HostTree;
using testsupport::ReadHostFile;
using vcl::BoxKind;

namespace {

// The driver's error codes used here.
constexpr int32_t ZERR_IO = -1, ZERR_MFILE = -8, ZERR_ACCESS = -12, ZERR_NOTREADY = -15;

// Volume names are padded to 16 characters, so the blanks are part of the paths, log lines and
// archive entry names expected below.
const std::string kVol = testsupport::Pad16("DRUMS");
const std::string kVolPath = "0:5:0\\" + kVol;

// Expected index bytes are built with the same CDIndexRecord the product code offers, so tests
// using this helper check which records are written and in what order. The byte layout itself is
// checked in FieldsInOrderCutOrEndedByNul.
std::string Record(const std::string& name, const std::string& dos) {
  CDIndexRecord r(name, dos);
  return std::string(reinterpret_cast<const char*>(r.Bytes()), CDIndexRecord::kSize);
}

// Each byte is the seed plus seven times its index, modulo 256. Objects with different seeds
// therefore differ from the first byte on, and a mix-up between them shows in the comparison.
std::string Bytes(size_t n, char seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 7);
  return s;
}

// Every entry of an archive as "name=bytes".
std::vector<std::string> Entries(const std::string& file) {
  // The false flag opens an existing archive, where true elsewhere starts a new one. Read-only
  // access keeps the check from changing what it looks at.
  TzulPak pak(file, false, TzulPakAccess::ReadOnly);
  std::vector<std::string> out;
  for (int i = 0; i < pak.Directory().Count(); ++i) {
    // A new stream for each entry, so that one entry's bytes cannot run into the next.
    vcl::TMemoryStream m;
    pak.ExtractFile(i, m);
    out.push_back(pak.Directory().Items(i).GetName() + "=" +
                  std::string(reinterpret_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size())));
  }
  pak.Destroy();
  return out;
}

std::vector<std::string> Names(const std::vector<std::string>& entries) {
  std::vector<std::string> out;
  // Cuts at the first "=", so the content may hold that character but an object name used with
  // this helper must not.
  for (const std::string& e : entries) out.push_back(e.substr(0, e.find('=')));
  return out;
}

// Offers both destinations of TransferTypeDir: a staging folder on the PC, passed with a null
// archive, or a new archive, passed with an empty folder. Volume operations report through
// globals, so the fixture also sets up and clears ActivityForm.
class TransferTest : public VolumeTest {
 protected:
  testsupport::TempDir pc;
  std::string stage = pc / "F001";
  std::string archive_file = pc / "out.a3k";
  // Points into window.activities, which owns the record; activity_form owns the window itself.
  RecordedActivity* activity = nullptr;
  std::unique_ptr<TActivityWindow> activity_form;

  TransferTest() { std::filesystem::create_directory(stage); }
  // A destructor's body runs before the members are destroyed, so the global is cleared while
  // activity_form still exists.
  ~TransferTest() override { ActivityForm = nullptr; }

  // The activity window and totals as a starting operation leaves them.
  void Start(int32_t total) {
    // Creating the form also appends its record to window.activities, which is why the next line
    // can take the last one.
    activity_form = window.CreateActivityForm();
    activity = window.activities.back().get();
    ActivityForm = activity_form.get();
    TotalBytes = total;
    DoneBytes = 0;
    // The gauge has 300 steps, and this is how many bytes one step stands for: a total of 9000
    // gives 30, a total of 2502 gives 8.
    BytesPerStep = UnitsPerStep(total, 300);
  }
  void PutObject(const std::string& type, const std::string& name, const std::string& bytes) {
    Put(kVolPath + "\\" + type + "\\" + name, bytes);
  }
  // Runs one transfer into a new archive and gives its result; the archive is finished.
  int32_t ToArchive(const std::string& type) {
    TzulPak pak(archive_file, true);
    int32_t k = TransferTypeDir(kVolPath, "", type, &pak);
    // Destroy finishes the archive file; callers open it again with Entries right after this.
    pak.Destroy();
    return k;
  }
};

}  // namespace

TEST(IndexRecord, CheckByteOfEachCharacterCode) {
  EXPECT_EQ(NameCheckByte(""), 0);
  // The plain sum of the three codes is 97 + 98 + 99 = 294, or 0x26 in one byte, so the expected
  // 0x2F shows that the check byte is not a simple sum.
  EXPECT_EQ(NameCheckByte("abc"), 0x2F);
  EXPECT_NE(NameCheckByte("abc"), NameCheckByte(testsupport::Pad16("abc"))) << "the blanks count";
}

TEST(IndexRecord, FieldsInOrderCutOrEndedByNul) {
  // The last two strings are the expected fields: name_field is already filled to 16 characters,
  // while dos_field is filled up to 14 in the loop.
  struct Case {
    const char* label;
    std::string name, dos, name_field, dos_field;
  } cases[] = {
      {"padded name", testsupport::Pad16("KICK"), "F001", testsupport::Pad16("KICK"), "F001"},
      {"fixed text", "CDROM", "F1000", "CDROM" + std::string(11, '\0'), "F1000"},
      {"longer than the fields", "ABCDEFGHIJKLMNOPQRST", "F0123456789ABCDEF", "ABCDEFGHIJKLMNOP", "F0123456789ABC"},
  };
  for (const Case& c : cases) {
    std::string dos_field = c.dos_field + std::string(14 - c.dos_field.size(), '\0');
    // A record is check byte, 16 name bytes, check byte, 14 DOS name bytes: 1 + 16 + 1 + 14 = 32.
    // Each check byte covers the text as stored, after cutting and without the NUL fill: "CDROM"
    // counts 5 characters, not 16, and the 20-letter name counts only the 16 that fit.
    std::string expected = std::string(1, static_cast<char>(NameCheckByte(c.name_field.substr(0, c.name_field.find('\0'))))) +
                           c.name_field + std::string(1, static_cast<char>(NameCheckByte(c.dos_field))) + dos_field;
    EXPECT_EQ(Record(c.name, c.dos), expected) << c.label;
  }
}

TEST_F(TransferTest, SizesAddUpTheTypeDirectoriesThatExist) {
  Volume("0:5:0", kVol, {"PROG", "SBNK", "SEQU"});
  PutObject("PROG", "P", Bytes(100, 'p'));
  PutObject("SBNK", "A", Bytes(2000, 'a'));
  PutObject("SBNK", "B", "");
  PutObject("SEQU", "S", Bytes(30, 's'));
  EXPECT_EQ(DirSize(kVolPath + "\\SBNK\\"), 2000);
  // 100 + 2000 + 0 + 30 = 2130; SBAC and SMPL do not exist in this volume and add nothing.
  EXPECT_EQ(VolumeSize(kVolPath), 2130);
  EXPECT_EQ(VolumeSize("0:5:0\\NO SUCH VOLUME"), 0);
  EXPECT_TRUE(window.log.empty()) << "a missing type directory counts 0 without a word";
  EXPECT_TRUE(dialogs.Boxes().empty());
}

TEST_F(TransferTest, SizeLeavesOutAFileThatCannotBeOpened) {
  Volume("0:5:0", kVol, {"SBNK"});
  PutObject("SBNK", "A", Bytes(10, 'a'));
  PutObject("SBNK", "B", Bytes(20, 'b'));
  // The driver lists A first, so the first open is A's. The fault strikes once, and B is still
  // opened and counted.
  ASSERT_EQ(Harness().FailCall("a3kFOpen", 1, ZERR_ACCESS), 0);
  dialogs.Expect(BoxKind::Application, "Fatal Error",
                 "Error : permission deniedfor file : " + kVolPath + "\\SBNK\\A", vcl::IDOK);
  EXPECT_EQ(DirSize(kVolPath + "\\SBNK\\"), 20);
  EXPECT_THAT(window.log, ElementsAre("Error : permission denied for file : " + kVolPath + "\\SBNK\\A"));

  // A listing that fails after A is reported the same way, for the directory.
  window.log.clear();
  // The count starts afresh when the fault is set: ".", ".." and A are reads 1 to 3. B is not
  // reached, so the size found so far, 10, is returned.
  ASSERT_EQ(Harness().FailCall("a3kReadDirEnt", 4, ZERR_IO), 0);
  dialogs.Expect(BoxKind::Application, "Fatal Error", "Error : i/o errorfor file : " + kVolPath + "\\SBNK\\",
                 vcl::IDOK);
  EXPECT_EQ(DirSize(kVolPath + "\\SBNK\\"), 10);
  EXPECT_THAT(window.log, ElementsAre("Error : i/o error for file : " + kVolPath + "\\SBNK\\"));
}

TEST_F(TransferTest, StagingWritesNumberedFilesAndTheirIndex) {
  Volume("0:5:0", kVol);
  // One object spans several 1024-byte reads, one fills a single read exactly, and one is shorter
  // than a read.
  const std::string a = Bytes(3000, 'a'), b = Bytes(1024, 'b'), c = Bytes(5, 'c');
  PutObject("SBNK", "Snare", a);
  // The name is stored with trailing blanks. The log must show it unchanged, while the index
  // record holds it padded to the full 16 characters.
  PutObject("SBNK", "KICK        ", b);
  PutObject("SBNK", "Hat", c);
  // Deliberately more than the 4029 bytes present: the total only feeds the progress figures, here
  // 9000 / 300 = 30 bytes for each step.
  Start(9000);
  EXPECT_EQ(TransferTypeDir(kVolPath, stage, "SBNK", nullptr), 3);

  const std::string dir = stage + "/SBNK/";
  EXPECT_EQ(ReadHostFile(dir + "F001"), Bytes(5, 'c')) << "driver order: Hat, KICK, Snare";
  EXPECT_EQ(ReadHostFile(dir + "F002"), b);
  EXPECT_EQ(ReadHostFile(dir + "F003"), a);
  EXPECT_EQ(ReadHostFile(dir + "0000"), Record(Pad("Hat"), "F001") + Record(Pad("KICK"), "F002") +
                                            Record(Pad("Snare"), "F003"));
  EXPECT_EQ(HostTree(stage).size(), 5u) << "the type directory, three files and the index";
  EXPECT_THAT(window.log, ElementsAre(kVolPath + "\\SBNK\\Hat->" + dir + "F001",
                                      kVolPath + "\\SBNK\\KICK        ->" + dir + "F002",
                                      kVolPath + "\\SBNK\\Snare->" + dir + "F003"));
  using P = std::pair<std::string, int32_t>;
  // Each file gives two reports, its path and then the running total. The gauge moves by the
  // file's own size over 30, rounded down: 5 gives 0, 1024 gives 34, 3000 gives 100. The text
  // shows bytes done so far in whole Kb: 5 + 1024 = 1029 reads as 1, 4029 as 3, and the 9000 total
  // as 8.
  EXPECT_THAT(activity->progress, ElementsAre(P(dir + "F001", 0), P("5 byte(s) of 8 Kb(s).", 0),
                                              P(dir + "F002", 0), P("1 Kb(s) of 8 Kb(s).", 34),
                                              P(dir + "F003", 0), P("3 Kb(s) of 8 Kb(s).", 100)));
  EXPECT_EQ(DoneBytes, 4029);
  EXPECT_TRUE(window.Form()->isEnabled());
  EXPECT_EQ(vcl::GetCursor(window.Form()), vcl::crDefault);
}

TEST_F(TransferTest, EmptyOrMissingTypeDirectoryLeavesNothingBehind) {
  Volume("0:5:0", kVol, {"SBNK"});
  // Here the directory exists and is merely empty, so nothing is logged; the missing SMPL below
  // returns the same 0 but leaves two log lines.
  EXPECT_EQ(TransferTypeDir(kVolPath, stage, "SBNK", nullptr), 0);
  EXPECT_FALSE(std::filesystem::exists(stage + "/SBNK")) << "made and removed again";
  EXPECT_TRUE(window.log.empty());

  EXPECT_EQ(TransferTypeDir(kVolPath, stage, "SMPL", nullptr), 0);
  EXPECT_EQ(ToArchive("SMPL"), 0);
  EXPECT_TRUE(HostTree(stage).empty());
  EXPECT_EQ(Entries(archive_file).size(), 0u);
  const std::vector<std::string> missing = {" Unable to xfer FILES : " + kVolPath + "\\SMPL\\",
                                            " Because of error: no such file or directory"};
  // One pair of lines from the staging run and one from the archive run. No box is queued, because
  // a volume may lack a type directory.
  EXPECT_THAT(window.log, ElementsAre(missing[0], missing[1], missing[0], missing[1]));
}

TEST_F(TransferTest, StagingIntoAnExistingTypeDirectoryRaisesAndClosesEverything) {
  Volume("0:5:0", kVol, {"SBNK"});
  PutObject("SBNK", "A", "a");
  // The transfer makes the type directory itself and raises when it is already there, so files of
  // an earlier run are not mixed with new ones.
  std::filesystem::create_directory(stage + "/SBNK");
  EXPECT_THROW(TransferTypeDir(kVolPath, stage, "SBNK", nullptr), vcl::Exception);
  EXPECT_TRUE(window.Form()->isEnabled());
}

TEST_F(TransferTest, ArchiveEntriesNameVolumeTypeAndItem) {
  Volume("0:5:0", kVol);
  const std::string a = Bytes(2500, 'a');
  PutObject("SMPL", "WAVE 1  ", a);
  PutObject("SMPL", "WAVE 2", "xy");
  Start(2502);
  EXPECT_EQ(ToArchive("SMPL"), 2);
  // Entry names leave out the partition but keep the padded volume name and the blanks at the end
  // of the object name.
  EXPECT_THAT(Entries(archive_file), ElementsAre(kVol + "\\SMPL\\WAVE 1  =" + a, kVol + "\\SMPL\\WAVE 2=xy"));
  const std::string dest = "\\SMPL\\F001";  // a name inside the archive, not a PC path
  // Both objects show F001, since the file number does not advance when the target is an archive.
  // Each object gives three lines: the destination, the description and the added entry.
  EXPECT_THAT(window.log,
              ElementsAre(kVolPath + "\\SMPL\\WAVE 1  ->" + dest, "A3kPakDescription: [" + kVol + "\\SMPL\\WAVE 1  ]",
                          "Added file to PAK : " + kVol + "\\SMPL\\WAVE 1  ", kVolPath + "\\SMPL\\WAVE 2->" + dest,
                          "A3kPakDescription: [" + kVol + "\\SMPL\\WAVE 2]", "Added file to PAK : " + kVol + "\\SMPL\\WAVE 2"));
  using P = std::pair<std::string, int32_t>;
  // In archive mode there is no report with a file path. The step is 2502 / 300 = 8 bytes, so 2500
  // bytes move the gauge by 312 and the last 2 bytes by 0.
  EXPECT_THAT(activity->progress, ElementsAre(P("2 Kb(s) of 2 Kb(s).", 312), P("2 Kb(s) of 2 Kb(s).", 0)));
}

// Objects after an empty one, one that cannot be opened or one whose read fails part-way
// still go; the faulty one leaves no file, record or entry.
TEST_F(TransferTest, FaultyObjectIsReportedAndTheWalkGoesOn) {
  struct Case {
    const char* label;
    const char* entry;
    // An nth of 0 sets no fault and makes B an empty object instead.
    int32_t nth, code;
    std::string box;  // empty: only logged
    std::string line;
  } cases[] = {
      {"empty", "a3kFRead", 0, 0, "", "Empty file not transferred : [" + kVolPath + "\\SBNK\\B]"},
      {"cannot open", "a3kFOpen", 2, ZERR_MFILE, "too many open files", ""},
      // A takes reads 1 to 3 (1024, 476 bytes, the end); B's first read is the 4th.
      {"read fails part-way", "a3kFRead", 5, ZERR_IO, "i/o error", ""},
      {"first read fails", "a3kFRead", 4, ZERR_NOTREADY, "driver not initialized", ""},
  };
  const std::string a = Bytes(1500, 'a'), c = Bytes(700, 'c');
  for (const Case& k : cases) {
    for (bool staging : {true, false}) {
      SCOPED_TRACE(std::string(k.label) + (staging ? " staging" : " archive"));
      testsupport::TempDir out;
      const std::string dest = out / "F001";
      std::filesystem::create_directory(dest);
      // Each run gets a new disk, and the driver has to be set up on it again before a volume can
      // be made. Call counts and faults of the previous run are thereby left behind.
      testsupport::TestDisk fresh;
      ASSERT_EQ(a3kaspiSetup(), 0);
      ASSERT_EQ(a3kVmmInitialize(), 0);
      Volume("0:5:0", kVol, {"SBNK"});
      PutObject("SBNK", "A", a);
      PutObject("SBNK", "B", k.nth == 0 ? std::string() : Bytes(3000, 'b'));
      PutObject("SBNK", "C", c);
      window.log.clear();
      // The counter is a global that the transfer only adds to, so it starts from 0 for each run.
      TransferFailures = 0;
      if (k.nth) {
        ASSERT_EQ(Harness().FailCall(k.entry, k.nth, k.code), 0);
      }
      const std::string b_path = kVolPath + "\\SBNK\\B";
      // Box and log line word the same failure differently: the log puts the path in brackets. For
      // the empty object neither a box nor this wording applies, and the line comes from the
      // table.
      if (!k.box.empty())
        dialogs.Expect(BoxKind::Application, "Fatal Error", "Can't Open File" + b_path + " Error : " + k.box,
                       vcl::IDOK);
      const std::string line =
          k.box.empty() ? k.line : "Can't Open File [" + b_path + "] Error : " + k.box;

      const std::string file = out / "out.a3k";
      int32_t copied;
      if (staging) {
        copied = TransferTypeDir(kVolPath, dest, "SBNK", nullptr);
      } else {
        TzulPak pak(file, true);
        copied = TransferTypeDir(kVolPath, "", "SBNK", &pak);
        pak.Destroy();
      }
      // A before the faulty object and C after it; B is not counted.
      EXPECT_EQ(copied, 2);
      EXPECT_EQ(TransferFailures, k.nth ? 1 : 0) << "an empty object is no failure";
      EXPECT_TRUE(dialogs.Done());
      const std::string dest_dir = staging ? dest + "/SBNK/" : "\\SBNK\\";
      EXPECT_EQ(window.log[0], kVolPath + "\\SBNK\\A->" + dest_dir + "F001");
      // A takes one log line when staging and three in an archive, so B's first line is at index 1
      // or 3. B announces F002 when staging, and after its failure C is written as F002, which
      // leaves no gap in the numbers.
      EXPECT_EQ(window.log[staging ? 1 : 3], b_path + "->" + dest_dir + (staging ? "F002" : "F001"))
          << "the number goes to the next file that is copied";
      EXPECT_EQ(window.log[staging ? 2 : 4], line);
      if (staging) {
        EXPECT_EQ(ReadHostFile(dest + "/SBNK/F001"), a);
        EXPECT_EQ(ReadHostFile(dest + "/SBNK/F002"), c);
        EXPECT_EQ(ReadHostFile(dest + "/SBNK/0000"), Record(Pad("A"), "F001") + Record(Pad("C"), "F002"));
        // The type directory, F001, F002 and the index.
        EXPECT_EQ(HostTree(dest).size(), 4u) << "no partial file of B";
      } else {
        EXPECT_THAT(Entries(file), ElementsAre(kVol + "\\SBNK\\A=" + a, kVol + "\\SBNK\\C=" + c));
      }
      // Holds for the failed reads too, where B was already open when the error came.
      EXPECT_EQ(Harness().OpenFiles(), 0);
      EXPECT_EQ(Harness().OpenDirs(), 0);
    }
  }
}

// A listing that fails is no end of the directory: the objects after it are missing, so the
// transfer is reported and counted as failed; a volume without the type directory is not.
TEST_F(TransferTest, FailedListingIsReportedAndCounted) {
  Volume("0:5:0", kVol, {"SBNK"});
  PutObject("SBNK", "A", "a");
  PutObject("SBNK", "B", "b");
  struct Case {
    const char* entry;
    int32_t nth, code;
    // A failed listing keeps what was copied before it: the first case returns 1 for A and still
    // counts one failure.
    int32_t copied, failures;
  } cases[] = {
      {"a3kReadDirEnt", 4, ZERR_IO, 1, 1},  // ".", "..", A, then the failure
      {"a3kOpenDir", 1, ZERR_MFILE, 0, 1},
      {"a3kOpenDir", 1, -2, 0, 0},  // no such directory
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.entry) + " " + std::to_string(c.code));
    // Each case needs a new target, because staging raises when the SBNK folder is already there.
    testsupport::TempDir out;
    window.log.clear();
    TransferFailures = 0;
    ASSERT_EQ(Harness().FailCall(c.entry, c.nth, c.code), 0);
    // A directory that is there but cannot be listed to its end is told in a box; one that
    // the volume lacks only in the log.
    if (c.failures)
      dialogs.Expect(BoxKind::Application, "Fatal Error",
                     "Unable to xfer FILES : " + kVolPath + "\\SBNK\\ Because of error: " + a3ksfsErrorText(c.code),
                     vcl::IDOK);
    EXPECT_EQ(TransferTypeDir(kVolPath, out.path(), "SBNK", nullptr), c.copied);
    EXPECT_TRUE(dialogs.Done());
    EXPECT_EQ(TransferFailures, c.failures);
    ASSERT_GE(window.log.size(), 2u);
    // The two lines come last in the log: in the first case they follow the line for A.
    EXPECT_EQ(window.log[window.log.size() - 2], " Unable to xfer FILES : " + kVolPath + "\\SBNK\\");
    EXPECT_EQ(window.log.back(), std::string(" Because of error: ") + a3ksfsErrorText(c.code));
    EXPECT_EQ(Harness().OpenDirs(), 0);
  }
}

TEST_F(TransferTest, DirectoryCloseFailureIsReportedButCounts) {
  Volume("0:5:0", kVol, {"SBNK"});
  PutObject("SBNK", "A", "a");
  // The close comes after the copying, so the object has already arrived and the transfer still
  // returns 1.
  ASSERT_EQ(Harness().FailCall("a3kCloseDir", 1, ZERR_IO), 0);
  // OK and Cancel, like every other "Fatal Error" box; the answer changes nothing.
  dialogs.Expect(BoxKind::Application, "Fatal Error", "Can't Close Dir for Reason : i/o error", vcl::IDCANCEL);
  EXPECT_EQ(TransferTypeDir(kVolPath, stage, "SBNK", nullptr), 1);
  EXPECT_THAT(dialogs.Boxes().back().answers, ElementsAre(vcl::IDOK, vcl::IDCANCEL));
  EXPECT_EQ(window.log.back(), "Can't Close Dir - Reason : i/o error");
  Harness().Reset();  // the failed close kept the handle open in the driver
}

TEST_F(TransferTest, WindowIsDisabledWhileTheLoopRunsAndEnabledOnEveryWayOut) {
  Volume("0:5:0", kVol, {"SBNK"});
  PutObject("SBNK", "A", "a");
  // Stays empty if the transfer never lets messages through, so the single element expected below
  // proves both that it does and what the state is then.
  std::vector<std::pair<bool, bool>> seen;  // enabled, running
  auto probe = [&] { seen.emplace_back(window.Form()->isEnabled(), VolumeOperationRunning()); };
  // A zero timer fires only when events are processed. It is set before the call, so it runs from
  // inside the transfer loop.
  QTimer::singleShot(0, probe);
  EXPECT_EQ(TransferTypeDir(kVolPath, stage, "SBNK", nullptr), 1);
  EXPECT_THAT(seen, ElementsAre(std::make_pair(false, true))) << "messages are let through inside the loop";
  EXPECT_TRUE(window.Form()->isEnabled());
  EXPECT_FALSE(VolumeOperationRunning());

  // An archive that takes no entries raises out of the loop.
  { TzulPak created(archive_file, true); created.Destroy(); }
  TzulPak read_only(archive_file, false, TzulPakAccess::ReadOnly);
  // The exception leaves from the middle of the loop, yet the window must be enabled and the
  // running flag cleared exactly as after a normal end; otherwise the program would stay locked.
  EXPECT_THROW(TransferTypeDir(kVolPath, "", "SBNK", &read_only), TzulPakException);
  EXPECT_TRUE(window.Form()->isEnabled());
  EXPECT_FALSE(VolumeOperationRunning());
  read_only.Destroy();
}

TEST_F(TransferTest, ExportAddsEveryTypeInOrderAndReportsEachVolume) {
  Volume("0:5:0", kVol, {"PROG", "SBAC", "SBNK", "SMPL", "SEQU"});
  Volume("0:5:0", Pad("EMPTY"), {"SBNK"});
  const std::string wave = Bytes(4000, 'w');
  // The objects are stored in the reverse of the expected archive order, so that order can only
  // come from the export's own list of types.
  PutObject("SEQU", "SONG", "sequence");
  PutObject("SMPL", "WAVE", wave);
  PutObject("SBNK", "SAMPLE", "sample");
  PutObject("SBAC", "BANK", "bank");
  PutObject("PROG", "PROGRAM", "program");
  const std::string empty_vol = "0:5:0\\" + Pad("EMPTY");

  TzulPak pak(archive_file, true);
  // The sizes of both volumes are added up before the first transfer starts, which is why two
  // total lines precede the first volume's heading.
  SaveVolumesToPak(pak, {kVolPath, empty_vol});
  pak.Destroy();

  EXPECT_THAT(Names(Entries(archive_file)),
              ElementsAre(kVol + "\\PROG\\PROGRAM", kVol + "\\SBAC\\BANK", kVol + "\\SBNK\\SAMPLE",
                          kVol + "\\SMPL\\WAVE", kVol + "\\SEQU\\SONG"));
  EXPECT_EQ(Entries(archive_file)[3], kVol + "\\SMPL\\WAVE=" + wave);
  const auto& log = window.log;
  ASSERT_GE(log.size(), 4u);
  // 8 + 4000 + 6 + 4 + 7 = 4025. The second volume adds 0, so the running total on the next line
  // is the same.
  EXPECT_EQ(log[0], "Total .A3k PAK file xfer Amount : 4025 bytes.");
  EXPECT_EQ(log[1], "Total .A3k PAK file xfer Amount : 4025 bytes.") << "the running total";
  EXPECT_EQ(log[2], "-XFER VOLUME START-----------");
  EXPECT_EQ(log[3], " Vol Src: [" + kVolPath + "]");
  EXPECT_THAT(log, ::testing::Not(::testing::Contains(::testing::StartsWith(" Vol Dst")))) << "an archive is no directory";
  std::vector<std::string> totals;
  // Keeps the count lines, which start with four blanks, the start and end markers and the empty
  // separators. The size lines begin with "Total" and no blanks, so they drop out.
  for (const std::string& line : log)
    if (line.rfind("    Total ", 0) == 0 || line.rfind("-XFER", 0) == 0 || line.empty()) totals.push_back(line);
  EXPECT_THAT(totals, ElementsAre("-XFER VOLUME START-----------", "    Total Programs: 1", "    Total SmpBanks: 1",
                                  "    Total Samples: 1", "    Total WaveForms: 1", "    Total Sequences: 1",
                                  "-XFER VOLUME END------------", "", "-XFER VOLUME START-----------",
                                  "    Total Programs: 0", "    Total SmpBanks: 0", "    Total Samples: 0",
                                  "    Total WaveForms: 0", "    Total Sequences: 0", "-XFER VOLUME END------------",
                                  ""));
  ASSERT_EQ(window.activities.size(), 1u);
  const RecordedActivity& a = *window.activities[0];
  EXPECT_EQ(a.caption, "Creating .a3k archival file.");
  EXPECT_TRUE(a.shown && a.closed);
  EXPECT_EQ(a.progress.front(), std::make_pair(std::string("Calculating Sizes ..."), 0));
  // 4025 / 300 = 13, rounded down.
  EXPECT_EQ(BytesPerStep, 13);
  EXPECT_EQ(ActivityForm, nullptr);
}

TEST_F(TransferTest, StepOfSmallAndEmptyTotals) {
  struct Case {
    std::string object;
    // A total under 300 would round down to 0, so the step is held at 1 or more: 3 and 299 bytes
    // both give 1, and 900 gives 3. An empty volume gives 300.
    int32_t step;
  } cases[] = {{"", 300}, {"abc", 1}, {std::string(299, 'x'), 1}, {std::string(900, 'x'), 3}};
  Volume("0:5:0", kVol, {"SBNK"});
  for (const Case& c : cases) {
    if (!c.object.empty()) PutObject("SBNK", "A", c.object);
    TzulPak pak(archive_file, true);
    SaveVolumesToPak(pak, {kVolPath});
    pak.Destroy();
    EXPECT_EQ(BytesPerStep, c.step) << c.object.size();
    std::filesystem::remove(archive_file);
    // Removes the object so that the next case's total counts only its own. For the empty case
    // there is nothing to remove, and the result is ignored.
    a3kFRm((kVolPath + "\\SBNK\\A").c_str());
  }
}

TEST_F(TransferTest, ArchiveErrorEndsTheExportAndClosesTheActivityWindow) {
  Volume("0:5:0", kVol, {"SBNK", "SMPL"});
  PutObject("SBNK", "A", "a");
  PutObject("SMPL", "W", "w");
  { TzulPak created(archive_file, true); created.Destroy(); }
  // The archive exists but takes no entries, so the sizes are still worked out and the first
  // object to be added raises.
  TzulPak read_only(archive_file, false, TzulPakAccess::ReadOnly);
  EXPECT_THROW(SaveVolumesToPak(read_only, {kVolPath}), TzulPakException);
  read_only.Destroy();
  ASSERT_EQ(window.activities.size(), 1u);
  EXPECT_TRUE(window.activities[0]->closed);
  EXPECT_EQ(ActivityForm, nullptr);
  // Attempts on missing directories count as well: five opens for the sizes, then PROG and SBAC,
  // which are not there, and SBNK, where the error ends the export before SMPL is tried.
  EXPECT_EQ(Harness().CallCount("a3kOpenDir"), 5 + 3) << "sizes, then PROG, SBAC and the failing SBNK";
}
