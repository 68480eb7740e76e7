// What a crash leaves on a partition, put right at the next start: a placement and a delete
// killed at each of their driver calls and host writes, records cut short, leftovers of many
// earlier crashes, and a disk that refuses the repair.
#include <gmock/gmock.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include "tests/support/ChildProcess.h"
#include "tests/volumes/VolumeFixture.h"

namespace {

using ::testing::StartsWith;

const std::string kDir = "0:5:0\\" + testsupport::Pad16("KIT") + "\\";
const std::string kWaveA = kDir + "SMPL\\" + testsupport::Pad16("A");
const std::string kWaveB = kDir + "SMPL\\" + testsupport::Pad16("B");  // new: no old object
const std::string kSample = kDir + "SBNK\\" + testsupport::Pad16("S");
const char* const kPutInPlace = "Put in place after a crash : [";
const char* const kRemoved = "Removed after a crash : [";
const std::vector<std::string> kOld = {"old A", "<missing>", "old S"};
const std::vector<std::string> kNew = {"new A", "new B", "new S"};

class CrashRecoveryTest : public VolumeTest {
 protected:
  CrashRecoveryTest() { Volume("0:5:0", testsupport::Pad16("KIT"), {"SMPL", "SBNK", "PROG"}); }

  // The old pair under its names, B's name free and nothing hidden.
  void OldState() {
    for (const std::string& hidden : Hidden()) a3kFRm(hidden.c_str());
    a3kFRm(kWaveB.c_str());
    Put(kWaveA, "old A");
    Put(kSample, "old S");
  }
  // The hidden names of the volume, as A3k paths.
  std::vector<std::string> Hidden() {
    std::vector<std::string> out;
    for (const char* type : {"SMPL", "SBNK", "PROG"}) {
      TDirListing dir(kDir + type, true);
      for (std::string name; dir.Next(name);)
        if (IsTemporaryObjectName(name)) out.push_back(kDir + type + "\\" + name);
    }
    return out;
  }
  static bool Place() {
    ObjectPlacer placer;
    auto bytes = [](const std::string& b) {
      return [b](const std::string& path) { return testsupport::PutA3kFile(path, b); };
    };
    const int s = placer.Stage(kSample, bytes("new S"), ObjectPlacer::Role::Sample);
    const int a = placer.Stage(kWaveA, bytes("new A"), ObjectPlacer::Role::Waveform);
    const int b = placer.Stage(kWaveB, bytes("new B"), ObjectPlacer::Role::Waveform);
    std::string failure;
    return placer.PlaceGroup({s, a, b}, failure);
  }
  // A delete: the sample and the two waveforms it names, taken away as one group.
  static bool RemoveGroup() {
    ObjectPlacer placer;
    const int s = placer.StageRemoval(kSample, ObjectPlacer::Role::Sample);
    const int a = placer.StageRemoval(kWaveA, ObjectPlacer::Role::Waveform);
    const int b = placer.StageRemoval(kWaveB, ObjectPlacer::Role::Waveform);
    std::string failure;
    return placer.PlaceGroup({s, a, b}, failure);
  }
  // The placement in a child process that the driver's seam kills at the given point; true
  // when it was killed.
  bool PlaceAndCrash(int32_t call, int32_t write) {
    return InChild(call, write, [] { Place(); });
  }
  // Runs what is given in a child process that the driver's seam kills at the given point
  // (counted from the child's start); true when it was killed.
  bool InChild(int32_t call, int32_t write, const std::function<void()>& run) {
    return testsupport::RunInChild([&] {
             Harness().CrashAt(call, write);
             run();
             return 0;
           })
        .killed;
  }
  // After the next start: the group whole one way or the other and nothing hidden left.
  void ExpectWholeAfterRecovery() {
    RecoverPartition("0:5:0");
    const std::vector<std::string> names = Names();
    EXPECT_TRUE(names == kOld || names == kNew) << names[0] << " / " << names[1] << " / " << names[2];
    EXPECT_TRUE(Hidden().empty()) << Hidden().front();
  }
  // What the three names hold.
  static std::vector<std::string> Names() {
    return {testsupport::GetA3kFile(kWaveA), testsupport::GetA3kFile(kWaveB), testsupport::GetA3kFile(kSample)};
  }
  std::vector<std::string> LogFrom(size_t from) const {
    return std::vector<std::string>(window.log.begin() + static_cast<long>(from), window.log.end());
  }
};

}  // namespace

// Killed at each driver call and after each host write of a placement: as the crash left it
// no visible sample names a waveform that is not there, and each name is old, new or (its old
// object aside) empty; after the next start the group stands whole one way or the other,
// nothing hidden stays, and each hidden object is logged as put in place or removed.
TEST_F(CrashRecoveryTest, APlacementKilledAtAnyPointIsFinishedOrTakenBackWhole) {
  OldState();
  const int32_t calls0 = Harness().Calls(), writes0 = Harness().HostWrites();
  ASSERT_TRUE(Place());
  const int32_t calls = Harness().Calls() - calls0, writes = Harness().HostWrites() - writes0;
  ASSERT_GT(calls, 20);
  std::vector<std::pair<int32_t, int32_t>> points;
  for (int32_t n = 1; n <= calls; ++n) points.emplace_back(n, 0);
  for (int32_t n = 1; n <= writes; ++n) points.emplace_back(0, n);
  int finished = 0, taken_back = 0;
  for (auto [call, write] : points) {
    SCOPED_TRACE(call ? "at call " + std::to_string(call) : "after host write " + std::to_string(write));
    OldState();
    ASSERT_TRUE(PlaceAndCrash(call, write));
    const std::vector<std::string> crashed = Names();
    if (crashed[2] == "new S") {
      EXPECT_TRUE(crashed[0] == "new A" && crashed[1] == "new B") << "the sample went last";
    }
    for (size_t i = 0; i < 3; ++i)
      EXPECT_TRUE(crashed[i] == kOld[i] || crashed[i] == kNew[i] || crashed[i] == "<missing>") << crashed[i];
    const std::vector<std::string> hidden = Hidden();
    const size_t from = window.log.size();

    RecoverPartition("0:5:0");

    const std::vector<std::string> names = Names();
    EXPECT_TRUE(names == kOld || names == kNew) << names[0] << " / " << names[1] << " / " << names[2];
    (names == kNew ? finished : taken_back)++;
    EXPECT_TRUE(Hidden().empty());
    // Each hidden object is logged: a new one put in place by its name, any other removed.
    std::set<std::string> removed;
    size_t put = 0, fresh = 0;
    for (const std::string& line : LogFrom(from)) {
      if (line.rfind(kPutInPlace, 0) == 0) ++put;
      else if (line.rfind(kRemoved, 0) == 0) removed.insert(line.substr(std::string(kRemoved).size()));
      else ADD_FAILURE() << line;
    }
    for (const std::string& h : hidden) {
      const bool is_fresh = h.find("~new-object~") != std::string::npos;
      fresh += is_fresh;
      if (!is_fresh || names == kOld) {
        EXPECT_TRUE(removed.count(h + "]")) << h;
      }
    }
    EXPECT_EQ(put, names == kNew ? fresh : 0u);
    EXPECT_EQ(Harness().OpenFiles(), 0);
  }
  EXPECT_GT(finished, 0);
  EXPECT_GT(taken_back, 0);
}

// A group whose rename failed, killed at each point of the placer's take-back (and of the
// forward move that follows a take-back that fails too), and a next start killed at each of
// its own calls: the start after that still leaves the group whole and nothing hidden.
TEST_F(CrashRecoveryTest, ACrashDuringATakeBackOrDuringRecoveryIsFinishedAtTheNextStart) {
  constexpr int32_t kIoError = -1;
  // Renames of the placement: 1 old S aside, 2 new A refused, 3 old A aside, 4 new A in,
  // 5 new B in, 6 new S in; then those of the take-back.
  const std::vector<std::vector<int32_t>> failing = {{3}, {4}, {5}, {6}, {6, 7}, {6, 8}, {6, 7, 9}};
  for (const std::vector<int32_t>& fail : failing) {
    for (bool by_write : {false, true})
      for (int32_t n = 1;; ++n) {
        SCOPED_TRACE("renames failing from " + std::to_string(fail.front()) + ", killed " +
                     (by_write ? "after host write " : "at call ") + std::to_string(n));
        OldState();
        const bool killed = InChild(by_write ? 0 : n, by_write ? n : 0, [&] {
          for (int32_t k : fail) Harness().FailCall("a3kFRename", k, kIoError);
          _exit(Place() ? 0 : 1);
        });
        ExpectWholeAfterRecovery();
        if (!killed || HasFailure()) break;
      }
  }
  // The next start itself killed at each of its calls, from each point a placement's crash
  // leaves something hidden.
  OldState();
  const int32_t calls0 = Harness().Calls();
  ASSERT_TRUE(Place());
  const int32_t calls = Harness().Calls() - calls0;
  for (int32_t p = 1; p <= calls && !HasFailure(); ++p) {
    OldState();
    ASSERT_TRUE(PlaceAndCrash(p, 0));
    if (Hidden().empty()) continue;
    for (int32_t q = 1;; ++q) {
      SCOPED_TRACE("placement killed at call " + std::to_string(p) + ", its recovery at call " + std::to_string(q));
      OldState();
      ASSERT_TRUE(PlaceAndCrash(p, 0));
      const bool killed = InChild(q, 0, [] { RecoverPartition("0:5:0"); });
      ExpectWholeAfterRecovery();
      if (!killed || HasFailure()) break;
    }
  }
}

// A group of many objects (samples that share waveforms chain into one group): its record
// reads back whole, so a crash right after its old sample stepped aside is finished at the
// next start rather than taken for a record cut short, which would remove the old sample
// and leave its name empty.
TEST_F(CrashRecoveryTest, ALargeGroupsRecordIsReadWhole) {
  for (int waveforms : {60, 300}) {
    SCOPED_TRACE(std::to_string(waveforms) + " waveforms");
    OldState();
    auto place = [waveforms] {
      ObjectPlacer placer;
      auto bytes = [](const std::string& b) {
        return [b](const std::string& path) { return testsupport::PutA3kFile(path, b); };
      };
      std::vector<int> ids = {placer.Stage(kSample, bytes("new S"), ObjectPlacer::Role::Sample)};
      for (int i = 0; i < waveforms; ++i)
        ids.push_back(placer.Stage(kDir + "SMPL\\" + testsupport::Pad16("W" + std::to_string(i)), bytes("new W"),
                                   ObjectPlacer::Role::Waveform));
      std::string failure;
      return placer.PlaceGroup(ids, failure);
    };
    // Killed at the call after the first rename: the old sample aside, its name empty.
    static int32_t first_rename = 0;
    static TA3kFRename real_rename = nullptr;
    real_rename = a3kFRename;
    first_rename = 0;
    a3kFRename = [](const char* from, const char* to) {
      if (!first_rename) first_rename = testsupport::DriverHarness::Get().Calls();
      return real_rename(from, to);
    };
    const int32_t calls0 = Harness().Calls();
    const bool placed = place();
    a3kFRename = real_rename;
    ASSERT_TRUE(placed);
    OldState();
    ASSERT_TRUE(InChild(first_rename - calls0 + 2, 0, [&] { _exit(place() ? 0 : 1); }));
    ASSERT_EQ(testsupport::GetA3kFile(kSample), "<missing>");
    RecoverPartition("0:5:0");
    EXPECT_EQ(testsupport::GetA3kFile(kSample), "new S");
    EXPECT_EQ(testsupport::GetA3kFile(kDir + "SMPL\\" + testsupport::Pad16("W" + std::to_string(waveforms - 1))),
              "new W");
    EXPECT_TRUE(Hidden().empty());
    for (int i = 0; i < waveforms; ++i) a3kFRm((kDir + "SMPL\\" + testsupport::Pad16("W" + std::to_string(i))).c_str());
  }
}

// Killed at each driver call and after each host write of a delete: as the crash left it no
// visible sample names a waveform that is not there, and after the next start the three are
// all there or all gone, nothing hidden stays, and each object removed is logged, by its own
// name where the record gives it.
TEST_F(CrashRecoveryTest, ARemovalKilledAtAnyPointIsFinishedOrNotBegun) {
  auto old_state = [&] {
    OldState();
    Put(kWaveB, "old B");
  };
  const std::vector<std::string> old = {"old A", "old B", "old S"};
  const std::vector<std::string> gone(3, "<missing>");
  const std::string members[] = {kWaveA, kWaveB, kSample};
  old_state();
  const int32_t calls0 = Harness().Calls(), writes0 = Harness().HostWrites();
  ASSERT_TRUE(RemoveGroup());
  const int32_t calls = Harness().Calls() - calls0, writes = Harness().HostWrites() - writes0;
  ASSERT_EQ(Names(), gone);
  std::vector<std::pair<int32_t, int32_t>> points;
  for (int32_t n = 1; n <= calls; ++n) points.emplace_back(n, 0);
  for (int32_t n = 1; n <= writes; ++n) points.emplace_back(0, n);
  int finished = 0, not_begun = 0;
  for (auto [call, write] : points) {
    SCOPED_TRACE(call ? "at call " + std::to_string(call) : "after host write " + std::to_string(write));
    old_state();
    ASSERT_TRUE(InChild(call, write, [] { _exit(RemoveGroup() ? 0 : 1); }));
    const std::vector<std::string> crashed = Names();
    if (crashed[2] == "old S") {
      EXPECT_TRUE(crashed[0] == "old A" && crashed[1] == "old B") << "the sample went first";
    }
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(crashed[i] == old[i] || crashed[i] == "<missing>") << crashed[i];
    const size_t hidden = Hidden().size();
    const size_t from = window.log.size();

    RecoverPartition("0:5:0");

    const std::vector<std::string> names = Names();
    EXPECT_TRUE(names == old || names == gone) << names[0] << " / " << names[1] << " / " << names[2];
    (names == gone ? finished : not_begun)++;
    EXPECT_TRUE(Hidden().empty());
    // One line for each hidden object, and one for each name that went at the start.
    size_t removed = 0, by_name = 0;
    for (const std::string& line : LogFrom(from)) {
      ASSERT_THAT(line, StartsWith(kRemoved));
      ++removed;
      for (const std::string& m : members) by_name += line == kRemoved + m + "]";
    }
    size_t went = 0;
    for (size_t i = 0; i < 3; ++i) went += crashed[i] != "<missing>" && names[i] == "<missing>";
    EXPECT_EQ(removed, hidden + went);
    if (names == old) {
      EXPECT_EQ(by_name, 0u) << "nothing of the group was taken";
    }
    EXPECT_GE(by_name, went);
    EXPECT_EQ(Harness().OpenFiles(), 0);
  }
  EXPECT_GT(finished, 0);
  EXPECT_GT(not_begun, 0);
}

// A record is whole or counts as absent: cut short or damaged, its group had not begun, and
// what it staged goes. A whole one is finished, from whichever step the crash stopped at.
TEST_F(CrashRecoveryTest, ARecordCutShortCountsAsAbsent) {
  const std::string fresh_a = kDir + "SMPL\\~new-object~00000000AA01";
  const std::string fresh_s = kDir + "SBNK\\~new-object~00000000AA02";
  const std::string aside_a = kDir + "SMPL\\~old-object~00000000AA03";
  const std::string aside_s = kDir + "SBNK\\~old-object~00000000AA04";
  PlacementRecord record;
  record.members = {{ObjectPlacer::Role::Waveform, "SMPL\\" + Pad("A"), fresh_a.substr(kDir.size() + 5),
                     aside_a.substr(kDir.size() + 5)},
                    {ObjectPlacer::Role::Sample, "SBNK\\" + Pad("S"), fresh_s.substr(kDir.size() + 5),
                     aside_s.substr(kDir.size() + 5)}};
  const std::string whole = record.Encode();
  std::string flipped = whole;
  flipped.back() = static_cast<char>(flipped.back() ^ 1);
  enum Stop { Staged, OldSampleAside, WaveformIn };
  struct Case {
    const char* label;
    std::string bytes;
    Stop stop;
    std::vector<std::string> after;  // A, S
  } cases[] = {
      {"empty", "", Staged, {"old A", "old S"}},
      {"the head only", whole.substr(0, 16), Staged, {"old A", "old S"}},
      {"one byte short", whole.substr(0, whole.size() - 1), Staged, {"old A", "old S"}},
      {"a byte changed", flipped, Staged, {"old A", "old S"}},
      {"whole, nothing renamed yet", whole, Staged, {"new A", "new S"}},
      {"whole, the old sample aside", whole, OldSampleAside, {"new A", "new S"}},
      {"whole, the waveform in", whole, WaveformIn, {"new A", "new S"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const std::string& hidden : Hidden()) a3kFRm(hidden.c_str());
    Put(kWaveA, "old A");
    Put(kSample, "old S");
    Put(fresh_a, "new A");
    Put(fresh_s, "new S");
    if (c.stop >= OldSampleAside) {
      ASSERT_EQ(a3kFRename(kSample.c_str(), aside_s.c_str()), 0);
    }
    if (c.stop >= WaveformIn) {
      ASSERT_EQ(a3kFRename(kWaveA.c_str(), aside_a.c_str()), 0);
      ASSERT_EQ(a3kFRename(fresh_a.c_str(), kWaveA.c_str()), 0);
    }
    Put(kDir + "SMPL\\~placement~000000000AA05", c.bytes);
    const size_t from = window.log.size();
    RecoverPartition("0:5:0");
    EXPECT_EQ(testsupport::GetA3kFile(kWaveA), c.after[0]);
    EXPECT_EQ(testsupport::GetA3kFile(kSample), c.after[1]);
    EXPECT_TRUE(Hidden().empty());
    const auto log = LogFrom(from);
    if (c.after[0] == "old A")
      EXPECT_THAT(log, ::testing::UnorderedElementsAre(kRemoved + kDir + "SMPL\\~placement~000000000AA05]",
                                                      kRemoved + fresh_a + "]", kRemoved + fresh_s + "]"));
    else
      EXPECT_THAT(log, ::testing::Contains(kPutInPlace + kSample + "]"));
  }
}

// Leftovers of many earlier crashes, on the very names the next placer draws: all go at the
// next start, and a placement after them succeeds. Once per start: a rescan does not walk the
// disk again, a new start does.
TEST_F(CrashRecoveryTest, LeftoversOfManyCrashesGoAtTheFirstMountAndNeverBlockAPlacement) {
  OldState();
  std::vector<std::string> leftovers;
  for (int i = 1; i <= 12; ++i) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%012X", i);
    for (const char* at : {"SMPL\\~new-object~", "SMPL\\~old-object~", "SBNK\\~old-object~"})
      leftovers.push_back(kDir + at + digits);
  }
  for (const std::string& l : leftovers) Put(l, "left by a crash");
  MountAllPartitions();
  std::vector<std::string> removed;
  for (const std::string& line : window.log)
    if (line.rfind(kRemoved, 0) == 0) removed.push_back(line.substr(std::string(kRemoved).size()));
  EXPECT_EQ(removed.size(), leftovers.size());
  EXPECT_TRUE(Hidden().empty());
  EXPECT_TRUE(Place());
  EXPECT_EQ(Names(), kNew);

  Put(kDir + "SMPL\\~old-object~FFFFFFFFFFFF", "left later");
  RescanPartitions();
  EXPECT_EQ(Hidden().size(), 1u) << "a rescan is no new start";
  ForgetRecoveredPartitions();
  RescanPartitions();
  EXPECT_TRUE(Hidden().empty());
}

// A disk that refuses the repair: the box names each object with the driver's text, and the
// record stays with everything it names, so that a later start finishes the group.
TEST_F(CrashRecoveryTest, ARepairTheDiskRefusesIsBoxedAndKeepsTheRecord) {
  constexpr int32_t kWriteProtected = -16;
  const std::string why = a3ksfsErrorText(kWriteProtected);
  OldState();
  // Killed right after the record was committed: found by its effect rather than counted.
  const std::string record_path = kDir + "SMPL\\~placement~0000000000007";
  PlacementRecord record;
  for (int32_t n = 1; n < 100; ++n) {
    OldState();
    ASSERT_TRUE(PlaceAndCrash(n, 0));
    // The three new objects and a whole record.
    if (Hidden().size() == 4 && Names() == kOld && PlacementRecord::Read(record_path, record) == 0) break;
  }
  ASSERT_EQ(Hidden().size(), 4u);
  const std::vector<std::string> before = Hidden();
  ASSERT_EQ(Harness().FailCall("a3kFRename", 1, kWriteProtected), 0);
  dialogs.Expect(vcl::BoxKind::Application, "Fatal Error",
                 "Could not put right what a crash left on partition [0:5:0]:\nCould not rename " + kSample + " to " +
                     kDir + "SBNK\\~old-object~000000000006 - " + why,
                 vcl::IDOK);
  RecoverPartition("0:5:0");
  EXPECT_TRUE(dialogs.Done());
  EXPECT_EQ(Hidden(), before) << "the record and all it names stay";
  EXPECT_EQ(Names(), kOld);
  EXPECT_THAT(window.log.back(), StartsWith("Could not rename " + kSample));

  // Write-protected for removals only: the group is finished, its record stays.
  ASSERT_EQ(Harness().FailCall("a3kFRm", 1, kWriteProtected), 0);
  dialogs.Expect(vcl::BoxKind::Application, "Fatal Error",
                 "Could not put right what a crash left on partition [0:5:0]:\nCould not remove " + record_path +
                     " - " + why,
                 vcl::IDOK);
  RecoverPartition("0:5:0");
  EXPECT_TRUE(dialogs.Done());
  EXPECT_EQ(Names(), kNew);
  EXPECT_EQ(Hidden().size(), 3u) << "the record and the two old objects it names";

  RecoverPartition("0:5:0");
  EXPECT_EQ(Names(), kNew);
  EXPECT_TRUE(Hidden().empty());
}

// The seed corpus of the record fuzz harness, made by the record's own writer: whole records
// and records cut short. With BRIMVALE_WRITE_SEEDS set it is written instead of checked.
TEST(PlacementRecordSeeds, CorpusIsWhatTheWriterMakes) {
  PlacementRecord one, three;
  one.members = {{ObjectPlacer::Role::Other, "PROG\\" + testsupport::Pad16("P"), "~new-object~000000000001",
                  "~old-object~000000000002"}};
  three.members = {{ObjectPlacer::Role::Waveform, "SMPL\\" + testsupport::Pad16("A"), "~new-object~000000000002",
                    "~old-object~000000000004"},
                   {ObjectPlacer::Role::Waveform, "SMPL\\" + testsupport::Pad16("B"), "~new-object~000000000003",
                    "~old-object~000000000005"},
                   {ObjectPlacer::Role::Sample, "SBNK\\" + testsupport::Pad16("S"), "~new-object~000000000001",
                    "~old-object~000000000006"}};
  // A delete's: members with no new object.
  PlacementRecord removal;
  removal.members = {{ObjectPlacer::Role::Waveform, "SMPL\\" + testsupport::Pad16("A"), "", "~old-object~000000000001"},
                     {ObjectPlacer::Role::Sample, "SBNK\\" + testsupport::Pad16("S"), "", "~old-object~000000000002"}};
  const std::string whole = three.Encode();
  const std::vector<std::pair<std::string, std::string>> seeds = {
      {"one-member.bin", one.Encode()},
      {"three-members.bin", whole},
      {"a-removal.bin", removal.Encode()},
      {"cut-in-the-head.bin", whole.substr(0, 10)},
      {"cut-in-a-name.bin", whole.substr(0, whole.size() - 7)},
  };
  EXPECT_THAT(testsupport::StaleSeeds(RECORD_CORPUS, seeds), ::testing::IsEmpty());
  for (const auto& [name, bytes] : seeds) {
    PlacementRecord read;
    EXPECT_EQ(PlacementRecord::Decode(bytes, read), bytes == whole || bytes == one.Encode() || bytes == removal.Encode())
        << name;
  }
}
