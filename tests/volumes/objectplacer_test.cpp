// The placer driven directly: a group of a waveform and the sample naming it, each with an
// old object under its name, placed or removed, and the renames failing in turn.
#include <gmock/gmock.h>

#include "tests/volumes/VolumeFixture.h"
#include "volumes/CrashRecovery.h"
#include "volumes/ObjectPlacer.h"

namespace {

const std::string kDir = "0:5:0\\" + testsupport::Pad16("KIT") + "\\";
const std::string kWave = kDir + "SMPL\\" + testsupport::Pad16("A");
const std::string kSample = kDir + "SBNK\\" + testsupport::Pad16("S");

// Every rename the placer asks for, whether it worked or not.
std::vector<std::pair<std::string, std::string>>* Renames = nullptr;
TA3kFRename RealRename = nullptr;
int32_t RecordRename(const char* from, const char* to) {
  Renames->emplace_back(from, to);
  return RealRename(from, to);
}

class ObjectPlacerTest : public VolumeTest {
 protected:
  ObjectPlacerTest() {
    Volume("0:5:0", testsupport::Pad16("KIT"), {"SMPL", "SBNK", "PROG"});
    Put(kWave, "old A");
    Put(kSample, "old S");
    Renames = &renames;
    RealRename = a3kFRename;
    a3kFRename = RecordRename;
  }
  ~ObjectPlacerTest() override {
    a3kFRename = RealRename;
    Renames = nullptr;
  }
  static ObjectPlacer::Writer Bytes(const std::string& bytes) {
    return [bytes](const std::string& path) { return testsupport::PutA3kFile(path, bytes); };
  }
  // The names of the directory as the host holds them, temporary ones included.
  std::vector<std::string> Temporaries() {
    std::vector<std::string> out;
    for (const std::string& e : testsupport::HostTree(disk.Root() + "/0:5:0"))
      if (e.find("-object~") != std::string::npos || e.find("~placement~") != std::string::npos) out.push_back(e);
    return out;
  }
  std::vector<std::pair<std::string, std::string>> renames;
};

}  // namespace

// Renames of the group: 1 old S aside, 2 new A refused (A is held), 3 old A aside, 4 new A in,
// 5 new S in. A take-back goes the other way, the old sample back last: A to its temporary
// name, A's old one back, S's old one back. A take-back that fails turns into going forward.
TEST_F(ObjectPlacerTest, AGroupStandsWholeOrAsItWas) {
  enum Left { Nothing, TakeBackOfA, EmptyS };
  struct Case {
    const char* label;
    std::vector<int32_t> failing;  // renames
    bool placed;                   // what PlaceGroup says
    std::string a, s;              // then under the names
    bool placed_a, placed_s;
    Left left;
  } cases[] = {
      {"nothing fails", {}, true, "new A", "new S", true, true, Nothing},
      {"old S not aside: nothing was done", {1}, false, "old A", "old S", false, false, Nothing},
      {"old A not aside: S's old one back", {3}, false, "old A", "old S", false, false, Nothing},
      {"S not in: taken back", {5}, false, "old A", "old S", false, false, Nothing},
      {"S not in, A not to its temporary name: forward", {5, 6}, true, "new A", "new S", true, true, Nothing},
      {"S not in, A's old one not back: forward", {5, 7}, true, "new A", "new S", true, true, Nothing},
      {"S not in, S's old one not back: forward", {5, 8}, true, "new A", "new S", true, true, Nothing},
      {"neither way: A stays new, S's name empty", {5, 7, 9}, false, "new A", "<missing>", true, false, EmptyS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Put(kWave, "old A");
    Put(kSample, "old S");
    renames.clear();
    for (int32_t n : c.failing) ASSERT_EQ(Harness().FailCall("a3kFRename", n, -1), 0);
    ObjectPlacer placer;
    const int a = placer.Stage(kWave, Bytes("new A"), ObjectPlacer::Role::Waveform);
    const int s = placer.Stage(kSample, Bytes("new S"), ObjectPlacer::Role::Sample);
    ASSERT_GE(a, 0);
    ASSERT_GE(s, 0);
    std::string failure;
    EXPECT_EQ(placer.PlaceGroup({s, a}, failure), c.placed);
    EXPECT_EQ(failure, c.placed ? "" : "i/o error");
    EXPECT_EQ(placer.Placed(a), c.placed_a);
    EXPECT_EQ(placer.Placed(s), c.placed_s);
    placer.Discard();
    EXPECT_EQ(testsupport::GetA3kFile(kWave), c.a);
    EXPECT_EQ(testsupport::GetA3kFile(kSample), c.s);
    if (c.failing == std::vector<int32_t>{5}) {
      EXPECT_EQ(renames.back().second, kSample) << "the old sample comes back last, beside its old waveform";
    }
    EXPECT_EQ(placer.Notes().empty(), c.failing.size() < 2) << "a group that went forward, or goes at the next start";
    if (c.left == EmptyS) {
      EXPECT_THAT(placer.Notes(), ::testing::ElementsAre(::testing::StartsWith(
                                      "At the next start " + kSample +
                                      " is put in place and the objects it replaces are removed; until then it is "
                                      "kept as " + kDir + "SBNK\\~new-object~")));
      ASSERT_EQ(placer.Leftovers().size(), 2u);
      const std::string took = "Could not take back " + kWave + " - i/o error; the object it replaced is kept as ";
      EXPECT_THAT(placer.Leftovers()[0], ::testing::StartsWith(took + kDir + "SMPL\\~old-object~"));
      EXPECT_THAT(placer.Leftovers()[1], ::testing::StartsWith("Could not rename " + kDir + "SBNK\\~old-object~"));
      EXPECT_THAT(placer.Leftovers()[1], ::testing::EndsWith(" back to " + kSample + " - i/o error"));
      const std::string old_a = placer.Leftovers()[0].substr(took.size());
      const std::string old_s = placer.Leftovers()[1].substr(17, kDir.size() + 5 + 24);
      EXPECT_EQ(testsupport::GetA3kFile(old_a), "old A") << "kept where the report says";
      EXPECT_EQ(testsupport::GetA3kFile(old_s), "old S") << "kept where the report says";
      EXPECT_EQ(Temporaries().size(), 4u) << "the two old objects, the new S and the record that names them";
      RecoverPartition("0:5:0");
      EXPECT_EQ(testsupport::GetA3kFile(kSample), "new S") << "the next start finishes the group";
      EXPECT_TRUE(Temporaries().empty()) << "nothing else stays behind";
    } else {
      EXPECT_TRUE(placer.Leftovers().empty());
      EXPECT_TRUE(Temporaries().empty()) << "no temporary object stays";
    }
  }
}

// A group taken back, or not begun because its record's commit failed, on a disk that then
// refuses removals: the record stays, and with it every object it names, so that the next
// start finishes the group whole rather than the part whose temporaries happened to stay.
TEST_F(ObjectPlacerTest, ARecordThatCannotBeRemovedKeepsEveryObjectItNames) {
  struct Case {
    const char* label;
    const char* failing;  // the call that stops the group
    int32_t nth;
    int32_t refused;  // removals refused from then on: 1 the record's, 2 the new A's
  } cases[] = {
      {"taken back, the record stays", "a3kFRename", 5, 1},
      {"taken back, the record and the new A stay", "a3kFRename", 5, 2},
      {"commit failed, the record and the new A stay", "a3kFlush", 1, 2},
  };
  static int32_t refusing = 0;
  static TA3kPathProc real_rm = nullptr;
  real_rm = a3kFRm;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Put(kWave, "old A");
    Put(kSample, "old S");
    ASSERT_EQ(Harness().FailCall(c.failing, c.nth, -1), 0);
    ObjectPlacer placer;
    const int a = placer.Stage(kWave, Bytes("new A"), ObjectPlacer::Role::Waveform);
    const int s = placer.Stage(kSample, Bytes("new S"), ObjectPlacer::Role::Sample);
    refusing = c.refused;
    a3kFRm = [](const char* path) { return refusing-- > 0 ? int32_t{-1} : real_rm(path); };
    std::string failure;
    EXPECT_FALSE(placer.PlaceGroup({s, a}, failure));
    placer.Discard();
    a3kFRm = real_rm;
    EXPECT_EQ(testsupport::GetA3kFile(kWave), "old A");
    EXPECT_EQ(testsupport::GetA3kFile(kSample), "old S");
    EXPECT_THAT(placer.Notes(), ::testing::ElementsAre("At the next start " + kWave +
                                                       " and the objects with it are put in place and the objects "
                                                       "they replace are removed; until then they are kept as " +
                                                       placer.StagedPath(a) + ", " + placer.StagedPath(s) + "."));
    EXPECT_EQ(Temporaries().size(), 3u) << "the record and the two new objects";
    RecoverPartition("0:5:0");
    EXPECT_EQ(testsupport::GetA3kFile(kWave), "new A");
    EXPECT_EQ(testsupport::GetA3kFile(kSample), "new S");
    EXPECT_TRUE(Temporaries().empty());
  }
}

// The crash-safe order: the old sample steps aside first, then the waveform takes its name,
// then the sample; a sample is never visible beside a waveform it does not go with.
TEST_F(ObjectPlacerTest, OldSamplesStepAsideFirstThenWaveformsThenSamples) {
  ObjectPlacer placer;
  const int s = placer.Stage(kSample, Bytes("new S"), ObjectPlacer::Role::Sample);
  const int a = placer.Stage(kWave, Bytes("new A"), ObjectPlacer::Role::Waveform);
  std::string failure;
  ASSERT_TRUE(placer.PlaceGroup({s, a}, failure));
  ASSERT_EQ(renames.size(), 5u);
  EXPECT_EQ(renames[0].first, kSample);
  EXPECT_THAT(renames[0].second, ::testing::HasSubstr("~old-object~"));
  EXPECT_EQ(renames[1].second, kWave) << "refused: the old A holds the name";
  EXPECT_EQ(renames[2].first, kWave);
  EXPECT_EQ(renames[3].second, kWave);
  EXPECT_EQ(renames[4].second, kSample);
  EXPECT_TRUE(Temporaries().empty()) << "the old ones are removed once the group stands";
}

// Groups are independent: one that fails leaves the next one to be placed; an object whose
// writer failed leaves nothing.
TEST_F(ObjectPlacerTest, OneGroupFailingLeavesTheOthers) {
  const std::string prog = kDir + "PROG\\" + testsupport::Pad16("P");
  ObjectPlacer placer;
  EXPECT_EQ(placer.Stage(kDir + "SMPL\\" + testsupport::Pad16("B"),
                         [](const std::string& path) {
                           testsupport::PutA3kFile(path, "half");
                           return false;
                         }),
            -1);
  const int a = placer.Stage(kWave, Bytes("new A"), ObjectPlacer::Role::Waveform);
  const int p = placer.Stage(prog, Bytes("program"));
  ASSERT_EQ(Harness().FailCall("a3kFRename", 1, -1), 0);  // A's first try
  std::string failure;
  EXPECT_FALSE(placer.PlaceGroup({a}, failure));
  EXPECT_TRUE(placer.PlaceGroup({p}, failure));
  EXPECT_EQ(testsupport::GetA3kFile(kWave), "old A");
  EXPECT_EQ(testsupport::GetA3kFile(prog), "program");
  EXPECT_TRUE(Temporaries().empty());
}

// A delete's group: the sample steps aside first, then its waveforms; each goes once the
// whole group stands. A waveform that is not there is nothing to remove. A step that fails
// puts back what went aside and names the object it failed on.
TEST_F(ObjectPlacerTest, ARemovalGroupGoesWholeOrStaysWhole) {
  const std::string missing = kDir + "SMPL\\" + testsupport::Pad16("GONE");
  for (int32_t failing : {0, 1, 2}) {
    SCOPED_TRACE(failing);
    Put(kWave, "old A");
    Put(kSample, "old S");
    renames.clear();
    if (failing) {
      ASSERT_EQ(Harness().FailCall("a3kFRename", failing, -1), 0);
    }
    ObjectPlacer placer;
    const int s = placer.StageRemoval(kSample, ObjectPlacer::Role::Sample);
    const int a = placer.StageRemoval(kWave, ObjectPlacer::Role::Waveform);
    const int g = placer.StageRemoval(missing, ObjectPlacer::Role::Waveform);
    std::string failure;
    EXPECT_EQ(placer.PlaceGroup({a, g, s}, failure), failing == 0);
    ASSERT_GE(renames.size(), 1u);
    EXPECT_EQ(renames[0].first, kSample) << "the sample steps aside first";
    if (failing == 0) {
      EXPECT_TRUE(placer.Removed(s) && placer.Removed(a));
      EXPECT_TRUE(placer.Placed(g) && !placer.Removed(g)) << "its name was free";
      EXPECT_EQ(testsupport::GetA3kFile(kWave), "<missing>");
      EXPECT_EQ(testsupport::GetA3kFile(kSample), "<missing>");
    } else {
      EXPECT_EQ(failure, "i/o error");
      EXPECT_EQ(placer.FailedAt(), failing == 1 ? s : a);
      EXPECT_FALSE(placer.Placed(s) || placer.Placed(a) || placer.Removed(s) || placer.Removed(a));
      EXPECT_EQ(testsupport::GetA3kFile(kWave), "old A");
      EXPECT_EQ(testsupport::GetA3kFile(kSample), "old S");
    }
    EXPECT_TRUE(placer.Leftovers().empty());
    EXPECT_TRUE(placer.Notes().empty());
    EXPECT_TRUE(Temporaries().empty());
  }
}

// A removal taken back on a disk that then refuses removals: its record stays, and the next
// start finishes the removal from it, as it would a placement.
TEST_F(ObjectPlacerTest, ARemovalWhoseRecordCannotBeRemovedIsFinishedAtTheNextStart) {
  static TA3kPathProc real_rm = nullptr;
  real_rm = a3kFRm;
  ASSERT_EQ(Harness().FailCall("a3kFRename", 2, -1), 0);  // the waveform's step aside
  ObjectPlacer placer;
  const int a = placer.StageRemoval(kWave, ObjectPlacer::Role::Waveform);
  const int s = placer.StageRemoval(kSample, ObjectPlacer::Role::Sample);
  a3kFRm = [](const char*) { return int32_t{-1}; };
  std::string failure;
  EXPECT_FALSE(placer.PlaceGroup({s, a}, failure));
  a3kFRm = real_rm;
  EXPECT_EQ(placer.FailedAt(), a);
  EXPECT_EQ(testsupport::GetA3kFile(kWave), "old A");
  EXPECT_EQ(testsupport::GetA3kFile(kSample), "old S");
  EXPECT_THAT(placer.Notes(),
              ::testing::ElementsAre("At the next start the removal of " + kSample + " and the objects with it is finished."));
  EXPECT_EQ(Temporaries().size(), 1u) << "the record";
  RecoverPartition("0:5:0");
  EXPECT_EQ(testsupport::GetA3kFile(kWave), "<missing>");
  EXPECT_EQ(testsupport::GetA3kFile(kSample), "<missing>");
  EXPECT_TRUE(Temporaries().empty());
}

// A single removal is one remove, which nothing can split: no record, no rename, and the
// driver's word where it fails.
TEST_F(ObjectPlacerTest, ASingleRemovalIsOneRemove) {
  const int32_t creates = Harness().CallCount("a3kFCreate");
  ObjectPlacer placer;
  const int a = placer.StageRemoval(kWave, ObjectPlacer::Role::Waveform);
  const int b = placer.StageRemoval(kDir + "SMPL\\" + testsupport::Pad16("GONE"), ObjectPlacer::Role::Waveform);
  std::string failure;
  EXPECT_TRUE(placer.PlaceGroup({a}, failure));
  EXPECT_TRUE(placer.Removed(a));
  EXPECT_FALSE(placer.PlaceGroup({b}, failure));
  EXPECT_EQ(failure, "no such file or directory");
  EXPECT_EQ(placer.FailedAt(), b);
  EXPECT_TRUE(renames.empty());
  EXPECT_EQ(Harness().CallCount("a3kFCreate"), creates);
  EXPECT_EQ(testsupport::GetA3kFile(kWave), "<missing>");
}

TEST(TemporaryObjectNames, AreTheMarksAndTwelveHexDigits) {
  EXPECT_TRUE(IsTemporaryObjectName("~new-object~00000000000A"));
  EXPECT_TRUE(IsTemporaryObjectName("~old-object~FFFFFFFFFFFF"));
  EXPECT_FALSE(IsTemporaryObjectName("~new-object~00000000000a")) << "lower case is a name of the user's";
  EXPECT_FALSE(IsTemporaryObjectName("~new-object~0000000000A"));
  EXPECT_FALSE(IsTemporaryObjectName("kick.wav~2      "));
}
