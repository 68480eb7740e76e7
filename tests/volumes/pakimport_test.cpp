/*
 * Imports archives into a partition of the test disk and compares what the disk, the log, the
 * message boxes and the activity window show afterwards. Most tests build their file with Archive,
 * arm a driver failure or a disk limit where one is wanted, queue the expected boxes in the order
 * they come up, and then call ImportPakArchive, whose result is true where everything was
 * imported. Failures are given as the nth call of a driver function, so the order of the archive's
 * entries and of the placer's renames is part of each such test. The last test kills the import in
 * a child process at one driver call after another and lets RecoverPartition clear up.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include <unistd.h>

#include "disk/A3kSBNKClass.h"
#include "formats/Pak.h"
#include "platform/vcl/Classes.h"
#include "tests/support/ChildProcess.h"
#include "tests/volumes/VolumeFixture.h"
#include "volumes/CrashRecovery.h"

using ::testing::ElementsAre;

namespace {

// One file of an archive. The name is a path inside it, volume\type\object, with the volume and
// object names padded as on the disk.
struct Entry {
  std::string name, bytes;
};

// Gives the import a partition of its own, 0:6:0, apart from the 0:5:0 that the export test reads
// from, so that both copies can be compared. The constructor points window.partition_path at it,
// which is what makes it the target of the imports.
class PakImportTest : public VolumeTest {
 protected:
  PakImportTest() {
    EXPECT_EQ(Harness().MakePartition("0:6:0", "TARGET"), 0);
    a3kMountAll();
    window.partition_path = "0:6:0";
  }
  testsupport::TempDir pc;

  // An archive with a header of the given marks, the description as entry 0 and the files.
  std::string Archive(const std::vector<Entry>& entries, const std::string& tag = "BrimvalePC", uint16_t version = 1,
                      uint16_t revision = 0, const std::string& description = "\r\nMy volume\r\n") {
    // The counter gives each archive of a test its own file, a1.a3k, then a2.a3k, so that a later
    // one does not overwrite an earlier one.
    std::string path = pc / ("a" + std::to_string(++made_) + ".a3k");
    TzulPak pak(path, true);
    pak.Header().SetDescription(tag);
    pak.Header().SetVersion(version);
    pak.Header().SetRevision(revision);
    vcl::TMemoryStream text;
    text.WriteBuffer(description.data(), static_cast<int64_t>(description.size()));
    // The description goes in as an entry but is no object: an archive of six files is reported as
    // "of 6 objects", and one with the description alone holds nothing to import.
    pak.AddFile(text, "/A3kFileInfo.txt", 0, 1, 0);
    for (const Entry& e : entries) {
      vcl::TMemoryStream data;
      data.WriteBuffer(e.bytes.data(), static_cast<int64_t>(e.bytes.size()));
      pak.AddFile(data, e.name, 1, 1, 0);
    }
    // The archive is finished before its path is handed out, because the import opens the file
    // again by that path.
    pak.Destroy();
    return path;
  }
  int made_ = 0;
};

const std::string kVol = testsupport::Pad16("STRINGS");

}  // namespace

TEST_F(PakImportTest, ExportedVolumeComesBackByteForByte) {
  Volume("0:5:0", kVol);
  // Whatever waveform name is read out of these bytes is a run of 'v' and matches nothing in the
  // archive. The sample is imported all the same, so a name that leads nowhere does not hold it
  // back.
  Put("0:5:0\\" + kVol + "\\SBNK\\" + Pad("Violin"), std::string(356, 'v'));
  Put("0:5:0\\" + kVol + "\\SMPL\\" + Pad("Violin-L"), std::string(5000, 'w'));
  Put("0:5:0\\" + kVol + "\\PROG\\" + Pad("Quartet"), Program("Quartet", {"Violin"}));
  std::string path = pc / "strings.a3k";
  {
    TzulPak pak(path, true);
    BeginVolumeArchive(pak, "\r\nStrings\r\n");
    AddVolumeToPak(pak, "0:5:0\\" + kVol);
    pak.Destroy();
  }
  // Drops what the export logged, so that the lines looked for below can come from the import
  // alone.
  window.log.clear();
  EXPECT_TRUE(ImportPakArchive(path));
  EXPECT_THAT(window.descriptions, ElementsAre("\r\nStrings\r\n"));
  EXPECT_THAT(window.log, ::testing::Contains("Making local directory : [0:6:0\\" + kVol + "]"));
  EXPECT_THAT(window.log, ::testing::Contains("Copy 1 = [0:6:0\\" + kVol + "\\PROG\\" + Pad("Quartet") + "]"));
  for (const char* item : {"\\SBNK\\Violin", "\\SMPL\\Violin-L", "\\PROG\\Quartet"}) {
    std::string type_item = std::string(item);
    // The first six characters are the type directory with both its backslashes, as "\SBNK\", and
    // stay as they are; the object's name after them is padded.
    std::string padded = type_item.substr(0, 6) + Pad(type_item.substr(6));
    EXPECT_EQ(testsupport::GetA3kFile("0:6:0\\" + kVol + padded), testsupport::GetA3kFile("0:5:0\\" + kVol + padded))
        << item;
  }
  const RecordedActivity& a = *window.activities.back();
  EXPECT_EQ(a.caption, "Importing .a3k ArKive file ...");
  // The description counts as an entry for the progress although it is no object: three objects
  // and the description make the four steps.
  EXPECT_EQ(a.progress[1], std::make_pair(std::string("Importing Item #1 from .a3k ArKive file."), 75))
      << "four entries: 75 each";
}

TEST_F(PakImportTest, OnlyArchivesOfThisSystemAreAccepted) {
  // The tag must match letter for letter, the revision must be 0 and the version 0 or 1. The
  // second accepted case meets the object W that the first one placed, and still has to report
  // success.
  struct Case {
    const char* label;
    std::string tag;
    uint16_t version, revision;
    bool accepted;
  } cases[] = {{"version 0, revision 0", "BrimvalePC", 0, 0, true},
               {"as the export writes it", "BrimvalePC", 1, 0, true},
               {"revision 1", "BrimvalePC", 1, 1, false},
               {"version 2", "BrimvalePC", 2, 0, false},
               {"tag in other letter case", "brimvalepc", 1, 0, false},
               {"the archive object's default header", "", 0, 1, false}};
  for (const Case& c : cases) {
    std::string path = Archive({{kVol + "\\SMPL\\" + Pad("W"), "w"}}, c.tag, c.version, c.revision);
    const std::string before = testsupport::ReadHostFile(path);
    window.log.clear();
    EXPECT_EQ(ImportPakArchive(path), c.accepted) << c.label;
    EXPECT_EQ(testsupport::ReadHostFile(path), before) << "the archive file is never changed: " << c.label;
    if (!c.accepted) {
      EXPECT_EQ(window.log.back(), ".A3k ArKive " + path + " is not compatible with this version of Brimvale.  Please upgrade.")
          << c.label;
    }
  }
}

TEST_F(PakImportTest, CancelAndEmptyArchivesMakeNothing) {
  const auto before = testsupport::HostTree(disk.Root() + "/0:6:0");
  std::string path = Archive({{kVol + "\\SMPL\\" + Pad("W"), "w"}});
  // The answer is given before the call because the form is shown during the import. Cancelling
  // there must come before anything is made on the disk, which the tree taken above is compared
  // with.
  window.details_answer = 2;  // Cancel
  EXPECT_FALSE(ImportPakArchive(path));
  EXPECT_EQ(window.log.back(), "Import of " + path + " .a3k ArKive file was cancelled by the user.");
  window.details_answer = 1;
  // Only the description: nothing to import, and the user is told so.
  const std::string described = Archive({});
  dialogs.Expect(vcl::BoxKind::Application, "Import",
                 ".A3k ArKive " + described + " holds no object that can be imported.", vcl::IDOK);
  EXPECT_FALSE(ImportPakArchive(described));
  EXPECT_EQ(testsupport::HostTree(disk.Root() + "/0:6:0"), before);

  std::string empty = pc / "empty.a3k";
  {
    // Built by hand, since Archive puts in a description even when it is given no files. The
    // header is a valid one, so the refusal comes from the missing entries and not from the marks.
    TzulPak pak(empty, true);
    pak.Header().SetDescription("BrimvalePC");
    pak.Header().SetVersion(1);
    pak.Header().SetRevision(0);
    pak.Destroy();
  }
  EXPECT_FALSE(ImportPakArchive(empty));
  // The two forms are those of the cancelled import and of the archive with just a description.
  EXPECT_EQ(window.descriptions.size(), 2u) << "an archive without entries shows no form";
  EXPECT_EQ(testsupport::HostTree(disk.Root() + "/0:6:0"), before);
}

TEST_F(PakImportTest, EntriesOutsideTheVolumeAreSkipped) {
  Volume("0:6:0", "OTHER");
  Put("0:6:0\\OTHER\\SMPL\\KEEP", "precious");
  const auto before = testsupport::HostTree(disk.Root() + "/0:6:0/OTHER");
  // Four of the six entries are turned away, each for a different reason: another volume, an
  // unknown type directory, one level too many, and a name kept for temporary objects. GOOD and
  // EMPTY remain, hence "2 of 6".
  std::string path = Archive({{kVol + "\\SMPL\\" + Pad("GOOD"), "good"},
                              {"OTHER\\SMPL\\KEEP", "overwritten"},
                              {kVol + "\\FOO\\" + Pad("X"), "x"},
                              {kVol + "\\SMPL\\A\\B", "x"},
                              {kVol + "\\SMPL\\~new-object~000000000001", "hidden"},
                              {kVol + "\\SMPL\\" + Pad("EMPTY"), ""}});
  const std::vector<std::string> skipped = {"OTHER\\SMPL\\KEEP", kVol + "\\FOO\\" + Pad("X"), kVol + "\\SMPL\\A\\B",
                                            kVol + "\\SMPL\\~new-object~000000000001"};
  // The box lists the skipped entries in archive order by their names in the archive, whereas an
  // object that failed to be written is listed by its full path on the disk. The volume appears
  // without its padding.
  std::string box = "Imported 2 of 6 objects from " + path + ". Not imported:";
  for (const std::string& name : skipped) box += "\n" + name + " - no object of the volume STRINGS; skipped";
  dialogs.Expect(vcl::BoxKind::Application, "Import incomplete", box, vcl::IDOK);
  EXPECT_FALSE(ImportPakArchive(path)) << "not all of it was imported";
  EXPECT_EQ(testsupport::HostTree(disk.Root() + "/0:6:0/OTHER"), before);
  for (const std::string& name : skipped)
    EXPECT_THAT(window.log, ::testing::Contains("Skipping ArKive entry outside the volume : [" + name + "]"));
  EXPECT_EQ(testsupport::GetA3kFile("0:6:0\\" + kVol + "\\SMPL\\" + Pad("GOOD")), "good");
  // GetA3kFile gives "<missing>" for a file that is not there, so an empty string proves that the
  // file was made.
  EXPECT_EQ(testsupport::GetA3kFile("0:6:0\\" + kVol + "\\SMPL\\" + Pad("EMPTY")), "") << "an empty entry, an empty file";
}

TEST_F(PakImportTest, FailedWritesLeaveNoFile) {
  std::string path = Archive({{kVol + "\\SMPL\\" + Pad("BIG"), std::string(5000, 'b')}});
  // Room for 1000 bytes against an object of 5000: the volume can still be made, and it is the
  // write that fails.
  Harness().SetCapacity(1000);
  const std::string big = "0:6:0\\" + kVol + "\\SMPL\\" + Pad("BIG");
  // Two boxes in this order: the driver's reason at the moment of the failure, then the summary
  // once the import is through.
  dialogs.Expect(vcl::BoxKind::Application, "Fatal Error", "Could not write file - disk full", vcl::IDOK)
      .Expect(vcl::BoxKind::Application, "Import incomplete",
              "Imported 0 of 1 objects from " + path + ". Not imported:\n" + big +
                  " - could not be written - disk full",
              vcl::IDOK);
  EXPECT_FALSE(ImportPakArchive(path));
  EXPECT_EQ(testsupport::GetA3kFile(big), "<missing>");
  EXPECT_FALSE(std::filesystem::exists(disk.Root() + "/0:6:0/" + kVol)) << "the volume made for it goes again";
  EXPECT_THAT(window.log, ::testing::Contains("Removed empty volume : [0:6:0\\" + kVol + "]"));
  Harness().SetCapacity(-1);
}

namespace {

// A sample's bytes as far as the import reads them: the two waveform names.
std::string SampleNaming(const std::string& left, const std::string& right = "") {
  // Every other byte is zero, and without a right name that field stays zero too. Each replace
  // swaps 16 bytes for 16, so the length stays FileBytes. SampleNaming("A") and SampleNaming("A",
  // "A") therefore differ in the right name alone, which lets a test tell an old sample from a new
  // one while both go with waveform A.
  std::string bytes(TA3kSBank::FileBytes, '\0');
  bytes.replace(TA3kSBank::LeftWaveAt, 16, testsupport::Pad16(left));
  if (!right.empty()) bytes.replace(TA3kSBank::RightWaveAt, 16, testsupport::Pad16(right));
  return bytes;
}

}  // namespace

// One object that fails costs only itself and the objects it goes with: the sample S goes
// with its waveform A, B and the program P stand alone. The import goes on, names what it
// did not place in one box at the end, and claims no success.
TEST_F(PakImportTest, OneFailedObjectCostsOnlyItselfAndItsGroup) {
  // The number of the failing call follows the archive order A, S, B, P: the third create is B's
  // and the first write is A's. In a reason, @A stands for A's full path, which is known once the
  // case has its volume.
  struct Case {
    const char* label;
    const char* entry;
    int32_t nth;
    std::vector<std::string> placed;                          // of A, S, B, P
    std::vector<std::pair<std::string, std::string>> missed;  // name, why
    std::vector<std::string> first_boxes;
  } cases[] = {
      {"B cannot be created", "a3kFCreate", 3, {"A", "S", "P"}, {{"B", "could not be created - i/o error"}},
       {"Could not create new file on A3k disk - i/o error"}},
      {"A cannot be written: S stays out with it", "a3kFWrite", 1, {"B", "P"},
       {{"A", "could not be written - i/o error"}, {"S", "goes with @A, which was not imported"}},
       {"Could not write file - i/o error"}},
      // Renames: 1 S's name tried aside (nobody holds it), 2 A in, 3 S in.
      {"S cannot take its name: A is taken back", "a3kFRename", 3, {"B", "P"},
       {{"A", "it and the objects with it could not be put in place - i/o error"},
        {"S", "it and the objects with it could not be put in place - i/o error"}},
       {}},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A volume for each case, so that an object placed by one case cannot pass for one placed by
    // the next.
    const std::string vol = Pad("CASE" + std::to_string(++k));
    const std::string dir = "0:6:0\\" + vol + "\\";
    // P names S as its bank and is still placed where S is not: a program does not wait for its
    // banks, as a sample does for its waveforms.
    std::map<std::string, std::pair<std::string, std::string>> objects = {
        {"A", {"SMPL\\" + Pad("A"), "wave A"}},
        {"S", {"SBNK\\" + Pad("S"), SampleNaming("A")}},
        {"B", {"SMPL\\" + Pad("B"), "wave B"}},
        {"P", {"PROG\\" + Pad("P"), Program("P", {"S"})}}};
    std::vector<Entry> entries;
    // The order is written out because the map would give A, B, P, S, and the third create would
    // then be P's instead of B's.
    for (const char* name : {"A", "S", "B", "P"})
      entries.push_back({vol + "\\" + objects[name].first, objects[name].second});
    const std::string path = Archive(entries);
    ASSERT_EQ(Harness().FailCall(c.entry, c.nth, -1), 0);
    std::string box = "Imported " + std::to_string(c.placed.size()) + " of 4 objects from " + path + ". Not imported:";
    for (const auto& [name, why] : c.missed) {
      std::string text = why;
      if (auto at = text.find("@A"); at != std::string::npos) text.replace(at, 2, dir + objects["A"].first);
      box += "\n" + dir + objects[name].first + " - " + text;
    }
    // Queued ahead of the summary, since these boxes come up while the objects are being written.
    // The rename case has none: its reason appears in the summary alone.
    for (const std::string& first : c.first_boxes)
      dialogs.Expect(vcl::BoxKind::Application, "Fatal Error", first, vcl::IDOK);
    dialogs.Expect(vcl::BoxKind::Application, "Import incomplete", box, vcl::IDOK);
    window.log.clear();
    EXPECT_FALSE(ImportPakArchive(path));
    // Checks both sides: a placed object has its full content, and one reported as missed has left
    // no file under its name.
    for (const auto& [name, object] : objects) {
      const bool placed = std::find(c.placed.begin(), c.placed.end(), name) != c.placed.end();
      EXPECT_EQ(testsupport::GetA3kFile(dir + object.first), placed ? object.second : "<missing>") << name;
    }
    EXPECT_EQ(window.log.back(),
              "Imported " + std::to_string(c.placed.size()) + " of 4 files from .A3k ArKive [ " + path + " ]");
    for (const std::string& entry : testsupport::HostTree(disk.Root() + "/0:6:0"))
      EXPECT_EQ(entry.find("-object~"), std::string::npos)        << "no temporary object stays";
  }
}

// Objects already in the volume give way only to complete ones: a sample and the waveform it
// names replace the old pair together or not at all.
TEST_F(PakImportTest, AnOldPairGivesWayOnlyToTheWholeNewOne) {
  Volume("0:6:0", kVol, {"PROG", "SMPL", "SBNK", "SEQU", "SBAC"});
  const std::string dir = "0:6:0\\" + kVol + "\\";
  Put(dir + "SMPL\\" + Pad("A"), "old A");
  Put(dir + "SBNK\\" + Pad("S"), SampleNaming("A"));
  // An old object that an earlier run set aside is never replaced by an import (the next
  // start removes it).
  const std::string stray = dir + "SBNK\\~old-object~000000000003";
  Put(stray, "set aside before");
  const auto before = testsupport::HostTree(disk.Root() + "/0:6:0");
  // The new sample also names A on the right, so its bytes differ from the old one's and show
  // which of the two holds the name.
  const std::string new_sample = SampleNaming("A", "A");
  std::string path = Archive({{kVol + "\\SMPL\\" + Pad("A"), "new A"}, {kVol + "\\SBNK\\" + Pad("S"), new_sample}});

  // Renames: 1 old S aside, 2 new A refused (A is held), 3 old A aside, 4 new A in, 5 new S in.
  ASSERT_EQ(Harness().FailCall("a3kFRename", 5, -1), 0);
  dialogs.Expect(vcl::BoxKind::Application, "Import incomplete",
                 "Imported 0 of 2 objects from " + path + ". Not imported:\n" + dir + "SMPL\\" + Pad("A") +
                     " - it and the objects with it could not be put in place - i/o error\n" + dir + "SBNK\\" +
                     Pad("S") + " - it and the objects with it could not be put in place - i/o error",
                 vcl::IDOK);
  EXPECT_FALSE(ImportPakArchive(path));
  EXPECT_EQ(window.log.back(), "Imported 0 of 2 files from .A3k ArKive [ " + path + " ]");
  EXPECT_EQ(testsupport::HostTree(disk.Root() + "/0:6:0"), before) << "the old pair again; nothing else stays";

  // The armed failure was used up by the first import, so the same archive now goes through and
  // replaces both objects.
  EXPECT_TRUE(ImportPakArchive(path));
  EXPECT_EQ(testsupport::GetA3kFile(dir + "SMPL\\" + Pad("A")), "new A");
  EXPECT_EQ(testsupport::GetA3kFile(dir + "SBNK\\" + Pad("S")), new_sample);
  EXPECT_EQ(window.log.back(), "Imported 2 of 2 files from .A3k ArKive [ " + path + " ]");
  EXPECT_EQ(testsupport::GetA3kFile(stray), "set aside before");
  // New objects took over the names of the old ones, so the number of entries is the same. One
  // more would be a temporary object or a record left behind.
  EXPECT_EQ(testsupport::HostTree(disk.Root() + "/0:6:0").size(), before.size()) << "no temporary object stays";
}

TEST_F(PakImportTest, AnArchiveWithNothingToImportMakesNoVolumeAndSaysSo) {
  const auto before = testsupport::HostTree(disk.Root() + "/0:6:0");
  // FOO is no type directory of a volume, so the archive's one file does not count as an object.
  // The volume must not be made before that is known.
  std::string path = Archive({{kVol + "\\FOO\\" + Pad("X"), "x"}});
  dialogs.Expect(vcl::BoxKind::Application, "Import", ".A3k ArKive " + path + " holds no object that can be imported.",
                 vcl::IDOK);
  EXPECT_FALSE(ImportPakArchive(path));
  EXPECT_EQ(testsupport::HostTree(disk.Root() + "/0:6:0"), before);
}

TEST_F(PakImportTest, DamagedArchivesRaiseAndCloseTheActivityWindow) {
  std::string path = Archive({{kVol + "\\SMPL\\" + Pad("W"), std::string(100, 'w')}});
  std::string bytes = testsupport::ReadHostFile(path);
  // Cuts the last 100 bytes off the file. A damaged file raises an exception, unlike one with the
  // wrong marks, which is logged and answered with false.
  testsupport::WriteHostFile(path, bytes.substr(0, bytes.size() - 100));
  EXPECT_THROW(ImportPakArchive(path), TzulPakException);
  // The exception leaves the import halfway, and the activity window it had opened must be closed
  // on that way out too.
  EXPECT_TRUE(window.activities.back()->closed);
  testsupport::WriteHostFile(pc / "foreign.a3k", "RIFF not an archive");
  EXPECT_THROW(ImportPakArchive(pc / "foreign.a3k"), TzulPakException);
  EXPECT_EQ(testsupport::ReadHostFile(pc / "foreign.a3k"), "RIFF not an archive");
}

// Where a failed group can be neither taken back nor completed, the count says what the names
// hold: here A holds the new waveform and S's name is empty, its old sample kept aside.
// Renames: 1 old S aside, 2 new A refused, 3 old A aside, 4 new A in, 5 new S in (fails); back:
// 6 old S back, 7 A back (fails); forward: 8 old S aside again, 9 new S in (fails).
TEST_F(PakImportTest, CountsTellWhatTheNamesHoldWhereNeitherWayWent) {
  Volume("0:6:0", kVol, {"PROG", "SMPL", "SBNK", "SEQU", "SBAC"});
  const std::string dir = "0:6:0\\" + kVol + "\\";
  const std::string a = dir + "SMPL\\" + Pad("A"), s = dir + "SBNK\\" + Pad("S");
  Put(a, "old A");
  Put(s, SampleNaming("A"));
  const std::string path =
      Archive({{kVol + "\\SMPL\\" + Pad("A"), "new A"}, {kVol + "\\SBNK\\" + Pad("S"), SampleNaming("A", "A")}});
  // All three failures are armed before the first rename, so 5, 7 and 9 are places in one running
  // count, the one traced above.
  for (int32_t n : {5, 7, 9}) ASSERT_EQ(Harness().FailCall("a3kFRename", n, -1), 0);
  // Aside names are drawn in step order after the temporary ones: A's, then S's.
  const std::string aside = dir + "SBNK\\~old-object~000000000004";
  // The new A and the new S take the numbers before these, so the old waveform gets 3 and the old
  // sample 4.
  const std::string old_a = dir + "SMPL\\~old-object~000000000003";
  // The first two boxes tell the user where the old objects are kept, which is the way back to
  // them. The summary counts A as imported because its name holds the new waveform, and lists S
  // alone.
  dialogs
      .Expect(vcl::BoxKind::Application, "Fatal Error",
              "Could not take back " + a + " - i/o error; the object it replaced is kept as " + old_a, vcl::IDOK)
      .Expect(vcl::BoxKind::Application, "Fatal Error", "Could not rename " + aside + " back to " + s + " - i/o error",
              vcl::IDOK)
      .Expect(vcl::BoxKind::Application, "Import incomplete",
              "Imported 1 of 2 objects from " + path + ". Not imported:\n" + s +
                  " - it and the objects with it could not be put in place - i/o error",
              vcl::IDOK);
  EXPECT_FALSE(ImportPakArchive(path));
  EXPECT_EQ(testsupport::GetA3kFile(a), "new A");
  EXPECT_EQ(testsupport::GetA3kFile(s), "<missing>");
  // The old sample has no right name, so this comparison could not be met by the new one kept
  // under a temporary name.
  EXPECT_EQ(testsupport::GetA3kFile(aside), SampleNaming("A")) << "kept where the box says";
  EXPECT_EQ(testsupport::GetA3kFile(old_a), "old A") << "the waveform the old sample names, kept where the box says";
  EXPECT_EQ(window.log.back(), "Imported 1 of 2 files from .A3k ArKive [ " + path + " ]");
}

// Killed at any driver call of an import into a new volume: a visible sample always has its
// waveforms beside it, and after the next start the pair stands whole or not at all, with
// nothing hidden left.
TEST_F(PakImportTest, AnImportKilledAnywhereLeavesNoSampleWithoutItsWaveform) {
  const std::string dir = "0:6:0\\" + kVol + "\\";
  const std::string a = dir + "SMPL\\" + Pad("A"), s = dir + "SBNK\\" + Pad("S");
  const std::string sample = SampleNaming("A", "A");
  // The sample stands first in the archive, so the waveform cannot be the first to appear merely
  // because it was read first.
  const std::string path = Archive({{kVol + "\\SBNK\\" + Pad("S"), sample}, {kVol + "\\SMPL\\" + Pad("A"), "new A"}});
  // Removes the volumes straight from the host's directory, without a driver call, and leaves the
  // partition's plain files alone.
  auto clear = [&] {
    for (const auto& e : std::filesystem::directory_iterator(disk.Root() + "/0:6:0"))
      if (e.is_directory()) std::filesystem::remove_all(e.path());
  };
  // A complete run gives the number of driver calls, and the loop then stops the import at each of
  // them in turn. The run must succeed, or calls after the point of failure would not be tried.
  const int32_t before = Harness().Calls();
  ASSERT_TRUE(ImportPakArchive(path));
  const int32_t calls = Harness().Calls() - before;
  for (int32_t n = 1; n <= calls; ++n) {
    SCOPED_TRACE("killed at call " + std::to_string(n));
    // Each pass needs a partition without the volume, as the counted run had; otherwise old
    // objects would have to step aside and the calls would be different ones.
    clear();
    // The kill takes down the child alone, while the files it wrote stay on the host for this
    // process to look at. Asserting killed makes sure that the import really reached call n.
    ASSERT_TRUE(testsupport::RunInChild([&] {
                  Harness().CrashAt(n, 0);
                  ImportPakArchive(path);
                  return 0;
                }).killed);
    // This looks at the disk as the kill left it, before any recovery. A waveform alone is allowed
    // here, a sample without its waveform is not.
    if (testsupport::GetA3kFile(s) == sample) {
      EXPECT_EQ(testsupport::GetA3kFile(a), "new A") << "the sample went last";
    }
    // Plays the next start. After it the sample decides what is expected of the waveform: with S
    // there A must be the new one, and without S the name of A must be free as well.
    RecoverPartition("0:6:0");
    const bool whole = testsupport::GetA3kFile(s) == sample;
    EXPECT_EQ(testsupport::GetA3kFile(a), whole ? "new A" : "<missing>");
    for (const std::string& entry : testsupport::HostTree(disk.Root() + "/0:6:0"))
      EXPECT_TRUE(entry.find("-object~") == std::string::npos && entry.find("~placement~") == std::string::npos)
          << entry;
  }
}
