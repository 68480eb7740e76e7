#include <gmock/gmock.h>

#include "formats/Pak.h"
#include "platform/vcl/Classes.h"
#include "tests/volumes/VolumeFixture.h"

using ::testing::ElementsAre;

namespace {

struct Entry {
  std::string name, bytes;
};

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
    std::string path = pc / ("a" + std::to_string(++made_) + ".a3k");
    TzulPak pak(path, true);
    pak.Header().SetDescription(tag);
    pak.Header().SetVersion(version);
    pak.Header().SetRevision(revision);
    vcl::TMemoryStream text;
    text.WriteBuffer(description.data(), static_cast<int64_t>(description.size()));
    pak.AddFile(text, "/A3kFileInfo.txt", 0, 1, 0);
    for (const Entry& e : entries) {
      vcl::TMemoryStream data;
      data.WriteBuffer(e.bytes.data(), static_cast<int64_t>(e.bytes.size()));
      pak.AddFile(data, e.name, 1, 1, 0);
    }
    pak.Destroy();
    return path;
  }
  int made_ = 0;
};

const std::string kVol = testsupport::Pad16("STRINGS");

}  // namespace

TEST_F(PakImportTest, ExportedVolumeComesBackByteForByte) {
  Volume("0:5:0", kVol);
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
  window.log.clear();
  EXPECT_TRUE(ImportPakArchive(path));
  EXPECT_THAT(window.descriptions, ElementsAre("\r\nStrings\r\n"));
  EXPECT_THAT(window.log, ::testing::Contains("Making local directory : [0:6:0\\" + kVol + "]"));
  EXPECT_THAT(window.log, ::testing::Contains("Copy 1 = [0:6:0\\" + kVol + "\\PROG\\" + Pad("Quartet") + "]"));
  for (const char* item : {"\\SBNK\\Violin", "\\SMPL\\Violin-L", "\\PROG\\Quartet"}) {
    std::string type_item = std::string(item);
    std::string padded = type_item.substr(0, 6) + Pad(type_item.substr(6));
    EXPECT_EQ(testsupport::GetA3kFile("0:6:0\\" + kVol + padded), testsupport::GetA3kFile("0:5:0\\" + kVol + padded))
        << item;
  }
  const RecordedActivity& a = *window.activities.back();
  EXPECT_EQ(a.caption, "Importing .a3k ArKive file ...");
  EXPECT_EQ(a.progress[1], std::make_pair(std::string("Importing Item #1 from .a3k ArKive file."), 75))
      << "four entries: 75 each";
}

TEST_F(PakImportTest, OnlyArchivesOfThisSystemAreAccepted) {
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
  window.details_answer = 2;  // Cancel
  EXPECT_FALSE(ImportPakArchive(path));
  EXPECT_EQ(window.log.back(), "Import of " + path + " .a3k ArKive file was cancelled by the user.");
  window.details_answer = 1;
  EXPECT_FALSE(ImportPakArchive(Archive({}))) << "only the description";
  EXPECT_EQ(testsupport::HostTree(disk.Root() + "/0:6:0"), before);

  std::string empty = pc / "empty.a3k";
  {
    TzulPak pak(empty, true);
    pak.Header().SetDescription("BrimvalePC");
    pak.Header().SetVersion(1);
    pak.Header().SetRevision(0);
    pak.Destroy();
  }
  EXPECT_FALSE(ImportPakArchive(empty));
  EXPECT_EQ(window.descriptions.size(), 2u) << "an archive without entries shows no form";
  EXPECT_EQ(testsupport::HostTree(disk.Root() + "/0:6:0"), before);
}

TEST_F(PakImportTest, EntriesOutsideTheVolumeAreSkipped) {
  Volume("0:6:0", "OTHER");
  Put("0:6:0\\OTHER\\SMPL\\KEEP", "precious");
  const auto before = testsupport::HostTree(disk.Root() + "/0:6:0/OTHER");
  std::string path = Archive({{kVol + "\\SMPL\\" + Pad("GOOD"), "good"},
                              {"OTHER\\SMPL\\KEEP", "overwritten"},
                              {kVol + "\\FOO\\" + Pad("X"), "x"},
                              {kVol + "\\SMPL\\A\\B", "x"},
                              {kVol + "\\SMPL\\~new-object~000000000001", "hidden"},
                              {kVol + "\\SMPL\\" + Pad("EMPTY"), ""}});
  EXPECT_TRUE(ImportPakArchive(path));
  EXPECT_EQ(testsupport::HostTree(disk.Root() + "/0:6:0/OTHER"), before);
  for (const std::string& name : {std::string("OTHER\\SMPL\\KEEP"), kVol + "\\FOO\\" + Pad("X"), kVol + "\\SMPL\\A\\B",
                                  kVol + "\\SMPL\\~new-object~000000000001"})
    EXPECT_THAT(window.log, ::testing::Contains("Skipping ArKive entry outside the volume : [" + name + "]"));
  EXPECT_EQ(testsupport::GetA3kFile("0:6:0\\" + kVol + "\\SMPL\\" + Pad("GOOD")), "good");
  EXPECT_EQ(testsupport::GetA3kFile("0:6:0\\" + kVol + "\\SMPL\\" + Pad("EMPTY")), "") << "an empty entry, an empty file";
}

TEST_F(PakImportTest, FailedWritesLeaveNoFile) {
  std::string path = Archive({{kVol + "\\SMPL\\" + Pad("BIG"), std::string(5000, 'b')}});
  Harness().SetCapacity(1000);
  dialogs.Expect(vcl::BoxKind::Application, "Fatal Error", "Could not write file - disk full", vcl::IDOK);
  EXPECT_FALSE(ImportPakArchive(path));
  EXPECT_EQ(testsupport::GetA3kFile("0:6:0\\" + kVol + "\\SMPL\\" + Pad("BIG")), "<missing>");
  Harness().SetCapacity(-1);
}

// Objects already in the volume give way only to complete ones, and only all together: when
// one cannot be put in place, those put in place before it are taken back.
TEST_F(PakImportTest, ObjectsOfAnExistingVolumeAreReplacedWholeAndAllTogether) {
  Volume("0:6:0", kVol, {"PROG", "SMPL", "SBNK", "SEQU", "SBAC"});
  const std::string smpl = "0:6:0\\" + kVol + "\\SMPL\\";
  Put(smpl + Pad("A"), "old A");
  Put(smpl + Pad("B"), "old B");
  // An old object that an earlier import set aside and could not remove is never replaced.
  const std::string stray = smpl + "~old-object~000000000003";  // the first aside name drawn
  Put(stray, "set aside before");
  const auto before = testsupport::HostTree(disk.Root() + "/0:6:0");
  std::string path = Archive({{kVol + "\\SMPL\\" + Pad("A"), "new A"}, {kVol + "\\SMPL\\" + Pad("B"), "new B"}});

  // Entry 1 takes renames 1 (refused: the name is held), 2 (the old one aside) and 3 (the new
  // one into place); entry 2's old one cannot be renamed aside.
  ASSERT_EQ(Harness().FailCall("a3kFRename", 5, -1), 0);
  dialogs.Expect(vcl::BoxKind::Application, "Fatal Error", "Could not write file - i/o error", vcl::IDOK);
  EXPECT_FALSE(ImportPakArchive(path));
  EXPECT_EQ(window.log.back(), "Imported 0 of 2 files from .A3k ArKive [ " + path + " ]");
  EXPECT_EQ(testsupport::HostTree(disk.Root() + "/0:6:0"), before) << "A is the old one again; nothing else stays";

  EXPECT_TRUE(ImportPakArchive(path));
  EXPECT_EQ(testsupport::GetA3kFile(smpl + Pad("A")), "new A");
  EXPECT_EQ(testsupport::GetA3kFile(smpl + Pad("B")), "new B");
  EXPECT_EQ(window.log.back(), "Imported 2 of 2 files from .A3k ArKive [ " + path + " ]");
  EXPECT_EQ(testsupport::GetA3kFile(stray), "set aside before");
  EXPECT_EQ(testsupport::HostTree(disk.Root() + "/0:6:0").size(), before.size()) << "no temporary object stays";
}

// When a step cannot be taken back the import goes forward instead: each name holds its old
// object or its new one, whole, and what could be neither undone nor done is named. Renames:
// 1 refused (A is held), 2 old A aside, 3 new A in, 4 refused (B is held), 5 old B aside, 6 new
// B in; a failed step shifts the ones after it.
TEST_F(PakImportTest, StepsThatCannotBeTakenBackAreCompletedOrNamed) {
  enum Named { Nothing, NewA, EmptyA };  // what the report names as staying wrong
  struct Case {
    const char* label;
    std::vector<int32_t> failing;  // renames
    const char* failed;            // the step that failed first
    std::string a, b;              // then under the names
    Named named;
  } cases[] = {
      {"old B not aside, new A not back: forward", {5, 6}, "B", "new A", "new B", Nothing},
      {"new A not in, old A not back: forward", {3, 4}, "A", "new A", "new B", Nothing},
      {"new A not back, then new B not in", {5, 6, 7}, "B", "new A", "old B", NewA},
      {"A's name left empty", {3, 4, 5}, "A", "<missing>", "old B", EmptyA},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string vol = Pad("CASE" + std::to_string(++k));
    const std::string smpl = "0:6:0\\" + vol + "\\SMPL\\";
    const std::string aside = smpl + "~old-object~000000000003";  // old A's
    Volume("0:6:0", vol, {"PROG", "SMPL", "SBNK", "SEQU", "SBAC"});
    Put(smpl + Pad("A"), "old A");
    Put(smpl + Pad("B"), "old B");
    const std::string path =
        Archive({{vol + "\\SMPL\\" + Pad("A"), "new A"}, {vol + "\\SMPL\\" + Pad("B"), "new B"}});
    for (int32_t n : c.failing) ASSERT_EQ(Harness().FailCall("a3kFRename", n, -1), 0);
    if (c.named != Nothing) {
      const std::string named = c.named == NewA ? "Could not take back " + smpl + Pad("A")
                                                : "Could not rename " + aside + " back to " + smpl + Pad("A");
      dialogs.Expect(vcl::BoxKind::Application, "Fatal Error", "Could not write file - i/o error", vcl::IDOK)
          .Expect(vcl::BoxKind::Application, "Fatal Error", named + " - i/o error", vcl::IDOK);
    }
    window.log.clear();
    EXPECT_EQ(ImportPakArchive(path), c.named == Nothing);
    EXPECT_EQ(testsupport::GetA3kFile(smpl + Pad("A")), c.a);
    EXPECT_EQ(testsupport::GetA3kFile(smpl + Pad("B")), c.b);
    if (c.named == Nothing) {
      EXPECT_THAT(window.log, ::testing::Contains("Could not put " + smpl + Pad(c.failed) +
                                                  " in place - i/o error, and the import could not be taken back: "
                                                  "every object was put in place instead."));
      EXPECT_EQ(window.log.back(), "Imported 2 of 2 files from .A3k ArKive [ " + path + " ]");
    } else {
      EXPECT_EQ(window.log.back(), "Imported 0 of 2 files from .A3k ArKive [ " + path + " ]");
    }
    if (c.named == EmptyA) {
      EXPECT_EQ(testsupport::GetA3kFile(aside), "old A") << "kept where the report says";
    }
  }
}

TEST_F(PakImportTest, DamagedArchivesRaiseAndCloseTheActivityWindow) {
  std::string path = Archive({{kVol + "\\SMPL\\" + Pad("W"), std::string(100, 'w')}});
  std::string bytes = testsupport::ReadHostFile(path);
  testsupport::WriteHostFile(path, bytes.substr(0, bytes.size() - 100));
  EXPECT_THROW(ImportPakArchive(path), TzulPakException);
  EXPECT_TRUE(window.activities.back()->closed);
  testsupport::WriteHostFile(pc / "foreign.a3k", "RIFF not an archive");
  EXPECT_THROW(ImportPakArchive(pc / "foreign.a3k"), TzulPakException);
  EXPECT_EQ(testsupport::ReadHostFile(pc / "foreign.a3k"), "RIFF not an archive");
}
