// Failures of the driver at each open, create, read and write step of the object classes:
// exactly one box with the step's text, one close of what was opened, no partly written
// file left behind, and no descriptor left open.
#include <gtest/gtest.h>

#include <functional>

#include "disk/A3kPROGClass.h"
#include "disk/A3kSBNKClass.h"
#include "disk/A3kSMPLClass.h"
#include "tests/disk/ObjectFixture.h"

namespace {

using ObjectFaultTest = ObjectTest;

// Results the harness returns in place of the driver's own. The tables below show the wording each
// leads to: -7 gives "disk full", -1 "i/o error" and -12 "permission denied".
constexpr int32_t DiskFull = -7, IoError = -1, Denied = -12;

enum Op { SaveSmpl, SaveSbnk, LoadSmpl, LoadSbnk, LoadProg, LoadProgName };

// One row of the tables: call number nth of entry returns code. A negative code is an error; zero
// or more on a write stands for the bytes written, so 100 on the 128-byte header makes a short
// write.
struct Fault {
  const char* label;
  Op op;
  const char* entry;
  // Counted from 1, starting when FailCall arms the fault, so the calls PutGoodFile made before do
  // not count.
  int32_t nth;
  int32_t code;
  std::string box;  // empty: no box
  // Closes expected once the fault has struck: 0 where no descriptor was obtained, 1 where one
  // was.
  int32_t closes;
  bool saved;  // a save that still succeeds
};

// Saving and loading the same type share a path, so the file PutGoodFile lays down is the one
// RunOp then reads or overwrites. The names are padded to 16 characters.
std::string PathOf(Op op) {
  switch (op) {
    case SaveSmpl: case LoadSmpl: return ObjectTest::In("SMPL", "WAVE 1          ");
    case SaveSbnk: case LoadSbnk: return ObjectTest::In("SBNK", "SAMPLE 1        ");
    default: return ObjectTest::In("PROG", "PROGRAM 1       ");
  }
}

// A waveform of 10000 PCM bytes: written as 48, 128, then 4096, 4096 and 1808.
void FillTone(TA3kSMPL& w) {
  std::string pcm(10000, '\0');
  // The cast keeps the low eight bits, so the pattern repeats every 256 bytes. The PCM pieces
  // therefore hold data other than zeros.
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<char>(i);
  w.PCMData.Write(pcm.data(), 10000);
}

// Runs the operation; true when it reported success.
bool RunOp(Op op) {
  // Each operation gets a new object, so no state carries over from PutGoodFile or an earlier row.
  // Only the waveform needs a named object, because its PCM data must be filled in before Save.
  const std::string path = PathOf(op);
  switch (op) {
    case SaveSmpl: {
      TA3kSMPL w(path);
      FillTone(w);
      return w.Save();
    }
    case SaveSbnk: return TA3kSBank(path).Save();
    case LoadSmpl: return TA3kSMPL(path).Load();
    case LoadSbnk: return TA3kSBank(path).Load();
    case LoadProg: return TA3kProg(path).Load();
    case LoadProgName: return TA3kProg(path).LoadName();
  }
  // Not reached for the values of Op, as each case returns; the switch has no default, so the
  // function still needs an ending.
  return false;
}

// For SMPL, write 1 is the wave header, write 2 the object header and writes 3 to 5 the PCM
// pieces. A short PCM write is reported as the total so far: 4096 + 100 = 4196 for the second
// piece, 4096 + 4096 + 1000 = 9192 for the last. For SBNK, writes 1 to 3 are the file header,
// common structure and sample structure. A failing close is reported with the text of the last
// write step, since the data counts as saved only once the close succeeds.
const Fault Saves[] = {
    {"SMPL create", SaveSmpl, "a3kFCreate", 1, DiskFull, "Could not create new SMPL file on A3k disk - disk full", 0, false},
    {"SMPL open for writing, then create", SaveSmpl, "a3kFOpen", 1, Denied, "", 1, true},
    {"SMPL wave header", SaveSmpl, "a3kFWrite", 1, DiskFull, "Could not write Wave header to SMPL file - disk full", 1, false},
    {"SMPL object header", SaveSmpl, "a3kFWrite", 2, IoError, "Could not write smpl Object header to SMPL file - i/o error", 1, false},
    {"SMPL object header short", SaveSmpl, "a3kFWrite", 2, 100, "Could not write smpl Object header to SMPL file - only 100 of 128 bytes were written", 1, false},
    {"SMPL first PCM piece", SaveSmpl, "a3kFWrite", 3, DiskFull, "Could not write PCM structure to SMPL file - disk full", 1, false},
    {"SMPL second PCM piece short", SaveSmpl, "a3kFWrite", 4, 100,
     "Could not write PCM structure to SMPL file - only 4196 of 10000 bytes were written", 1, false},
    {"SMPL last PCM piece short", SaveSmpl, "a3kFWrite", 5, 1000,
     "Could not write PCM structure to SMPL file - only 9192 of 10000 bytes were written", 1, false},
    {"SMPL header short", SaveSmpl, "a3kFWrite", 1, 0, "Could not write Wave header to SMPL file - only 0 of 48 bytes were written", 1, false},
    {"SMPL close after the writes", SaveSmpl, "a3kFClose", 1, DiskFull, "Could not write PCM structure to SMPL file - disk full", 1, false},
    {"SMPL PCM piece that writes nothing", SaveSmpl, "a3kFWrite", 3, 0,
     "Could not write PCM structure to SMPL file - only 0 of 10000 bytes were written", 1, false},
    {"SBNK create", SaveSbnk, "a3kFCreate", 1, DiskFull, "Could not create new SBNK file on A3k disk - disk full", 0, false},
    {"SBNK file header", SaveSbnk, "a3kFWrite", 1, DiskFull, "Could not write file Header to SBNK file - disk full", 1, false},
    {"SBNK common structure", SaveSbnk, "a3kFWrite", 2, IoError, "Could not write common structure to SBNK file - i/o error", 1, false},
    {"SBNK sample structure", SaveSbnk, "a3kFWrite", 3, DiskFull, "Could not write sample structure to SBNK file - disk full", 1, false},
    {"SBNK sample structure short", SaveSbnk, "a3kFWrite", 3, 235, "Could not write sample structure to SBNK file - only 235 of 236 bytes were written", 1, false},
    {"SBNK close after the writes", SaveSbnk, "a3kFClose", 1, IoError, "Could not write sample structure to SBNK file - i/o error", 1, false},
};

// A row whose open fails expects no close; the others fail with the file open and expect exactly
// one. LoadName reads in two steps like Load, so it too has a row for its second read.
const Fault Loads[] = {
    {"SMPL open", LoadSmpl, "a3kFOpen", 1, Denied, "Could not open Valid Sample File - permission denied", 0, false},
    {"SMPL size", LoadSmpl, "a3kGetFileSize", 1, IoError, "Could not open Valid Sample File - i/o error", 1, false},
    {"SMPL header", LoadSmpl, "a3kFRead", 1, IoError, "Could not open Valid Sample File - i/o error", 1, false},
    {"SBNK open", LoadSbnk, "a3kFOpen", 1, Denied, "Could not open Valid Sample Bank File - permission denied", 0, false},
    {"SBNK file header", LoadSbnk, "a3kFRead", 1, IoError, "Could not read Sample file header - i/o error", 1, false},
    {"SBNK common header", LoadSbnk, "a3kFRead", 2, IoError, "Could not read Sample common header - i/o error", 1, false},
    {"SBNK sample structure", LoadSbnk, "a3kFRead", 3, IoError, "Could not open Valid Sample Bank File - i/o error", 1, false},
    {"PROG open", LoadProg, "a3kFOpen", 1, Denied, "Could not open Valid Program File - permission denied", 0, false},
    {"PROG header", LoadProg, "a3kFRead", 1, IoError, "Could not open Valid Program File - i/o error", 1, false},
    {"PROG body", LoadProg, "a3kFRead", 2, IoError, "Could not open Valid Program File - i/o error", 1, false},
    {"PROG name open", LoadProgName, "a3kFOpen", 1, Denied, "Could not open Valid Program File - permission denied", 0, false},
    {"PROG name size", LoadProgName, "a3kGetFileSize", 1, IoError, "Could not open Valid Program File - i/o error", 1, false},
    {"PROG name header", LoadProgName, "a3kFRead", 1, IoError, "Could not open Valid Program File - i/o error", 1, false},
    {"PROG name rest", LoadProgName, "a3kFRead", 2, IoError, "Could not open Valid Program File - i/o error", 1, false},
};

// A good file at the operation's path, as the object classes write it.
void PutGoodFile(Op op) {
  // Call this before arming a fault, because the saves here go through the same driver entry
  // points and would use it up. A failed ASSERT leaves only this helper, not the test that called
  // it.
  const std::string path = PathOf(op);
  switch (op) {
    case SaveSmpl: case LoadSmpl: {
      TA3kSMPL w(path);
      FillTone(w);
      ASSERT_TRUE(w.Save());
      break;
    }
    case SaveSbnk: case LoadSbnk: ASSERT_TRUE(TA3kSBank(path).Save()); break;
    default: {
      // The program file is built by hand: 288 bytes up to the banks and one 56-byte bank entry,
      // with the bank count of 1 at offset 150.
      Bytes b(288 + 56);
      b.Text(0, "FSFSDEV3SPLXPROG").Text(120, "Piano   ").BE16(150, 1);
      ObjectTest::Put(path, b);
    }
  }
}

// Runs each row twice, with no file at the path and over a good one, because an existing file is
// opened while a new one has to be created.
TEST_F(ObjectFaultTest, SaveFailures) {
  for (const Fault& f : Saves) {
    for (bool existed : {false, true}) {
      SCOPED_TRACE(std::string(f.label) + (existed ? ", over an existing file" : ", new file"));
      const std::string path = PathOf(f.op);
      // Clears what an earlier round left. The result is ignored, as there may be nothing to
      // remove.
      a3kFRm(path.c_str());
      if (existed) PutGoodFile(f.op);
      const std::string before = Get(path);
      // Over an existing file the open succeeds, so a failing create is never reached.
      const bool reaches = !(existed && std::string(f.entry) == "a3kFCreate");
      // Taken after the clean-up and PutGoodFile, so the differences below count only the calls of
      // the operation itself.
      const int32_t closes = Calls("a3kFClose"), removes = Calls("a3kFRm"), creates = Calls("a3kFCreate");
      ASSERT_EQ(Harness().FailCall(f.entry, f.nth, f.code), 0);
      if (reaches && !f.box.empty()) ExpectFatal(f.box);
      NotedTransfers noted;
      const bool ok = RunOp(f.op);
      const bool fails = reaches && !f.saved;
      EXPECT_EQ(ok, !fails);
      // When the fault is not reached, the save runs to its end and closes its file once, whatever
      // the row says.
      EXPECT_EQ(Calls("a3kFClose") - closes, reaches ? f.closes : 1);
      // A failed save removes its file only if it had one open. After a failed create there is
      // nothing to remove.
      EXPECT_EQ(Calls("a3kFRm") - removes, fails && f.closes > 0 ? 1 : 0);
      // An existing file is opened and needs no create, so the count is 0. If that open is made to
      // fail, Save falls back to creating, and the count is 1 as for a new file.
      EXPECT_EQ(Calls("a3kFCreate") - creates, existed && std::string(f.entry) != "a3kFOpen" ? 0 : 1);
      if (fails && std::string(f.entry) == "a3kFWrite") {
        // The failing write is noted too: a fault on write 2 must leave exactly two.
        EXPECT_EQ(NotedTransfers::Writes().size(), static_cast<size_t>(f.nth)) << "no write after the failed one";
      }
      if (fails) {
        // A write that fails over an existing file removes that file, so its old contents are not
        // kept either. A failed create must leave the path as it was.
        EXPECT_EQ(Get(path), f.closes > 0 ? "<missing>" : before) << "no partly written file stays";
      } else {
        EXPECT_NE(Get(path), "<missing>");
      }
      EXPECT_EQ(Harness().OpenFiles(), 0);
      Harness().Reset();
      // Setup, initialisation and mount are repeated in this order after the reset, so that the
      // next round can remove and write files again.
      ASSERT_EQ(a3kaspiSetup(), 0);
      ASSERT_EQ(a3kVmmInitialize(), 0);
      ASSERT_EQ(a3kMountAll(), 1);
    }
  }
}

TEST_F(ObjectFaultTest, FailedCreateLeavesTheObjectAsItWas) {
  TA3kSMPL w(SmplPath());
  // Taken before the fault, in host order. If Save converted the header before creating the file,
  // both this image and HostOrder would differ after the failure.
  const std::string before = Image(w.WaveHdr(), TA3kSMPL::HeaderSize);
  Harness().FailCall("a3kFCreate", 1, DiskFull);
  ExpectFatal("Could not create new SMPL file on A3k disk - disk full");
  EXPECT_FALSE(w.Save());
  EXPECT_EQ(w.HostOrder, 1);
  EXPECT_EQ(Image(w.WaveHdr(), TA3kSMPL::HeaderSize), before);
}

// Nothing is reset between the rows, so each fault must be spent by its own row: the next
// PutGoodFile saves through the same driver and would fail otherwise.
TEST_F(ObjectFaultTest, LoadFailures) {
  for (const Fault& f : Loads) {
    SCOPED_TRACE(f.label);
    PutGoodFile(f.op);
    const std::string path = PathOf(f.op);
    const std::string before = Get(path);
    const int32_t closes = Calls("a3kFClose");
    ASSERT_EQ(Harness().FailCall(f.entry, f.nth, f.code), 0);
    // Only the SMPL load announces itself with a box, which is expected ahead of the fatal one.
    if (f.op == LoadSmpl) dialogs.Expect(vcl::BoxKind::Simple, "", "Loading : " + path, vcl::IDOK);
    ExpectFatal(f.box);
    NotedTransfers noted;
    EXPECT_FALSE(RunOp(f.op));
    EXPECT_EQ(Calls("a3kFClose") - closes, f.closes);
    if (std::string(f.entry) == "a3kFRead") {
      // The failed read is counted as well, so a fault on read 2 means two reads and no third.
      EXPECT_EQ(NotedTransfers::Reads().size(), static_cast<size_t>(f.nth)) << "no read after the failed one";
    }
    // A load that fails must leave the file on the disk byte for byte as it was.
    EXPECT_EQ(Get(path), before);
    EXPECT_EQ(Harness().OpenFiles(), 0);
    log.Lines.clear();
  }
}

}  // namespace
