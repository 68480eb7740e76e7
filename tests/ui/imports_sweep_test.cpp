// The fault sweep's rows for the archive and floppy imports, each dropped on the window as
// the user does: into a new volume, and into a volume that already holds objects of the
// names the import writes, which it may replace only whole.
#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "disk/A3kSBNKClass.h"
#include "formats/Pak.h"
#include "platform/vcl/Classes.h"
#include "tests/disk/SymFileWriter.h"
#include "tests/ui/FaultSweep.h"
#include "volumes/a3kfsfunctions.h"

namespace {

using testsupport::PutA3kFile;

const std::string P = "0:5:0";
const std::string Kit = "KIT";

struct Object {
  std::string item;       // "TYPE\\NAME"
  std::string new_bytes;  // what the import brings
  std::string old_bytes;  // on the disk before, in the existing volume; empty: not there
};

std::string Item(const std::string& type, const std::string& name) { return type + "\\" + testsupport::Pad16(name); }
std::string Key(const std::string& item) { return P + "\\" + Kit + "\\" + item; }

// A sample as the sampler stores it, naming its waveforms.
std::string SampleBytes(const std::string& volume, const std::string& name, const std::string& left,
                        const std::string& right) {
  const std::string path = P + "\\" + volume + "\\" + Item("SBNK", name);
  TA3kSBank sample(path);
  sample.SetWaveNames(testsupport::Pad16(left), right.empty() ? "" : testsupport::Pad16(right));
  EXPECT_TRUE(sample.Save());
  return testsupport::GetA3kFile(path);
}

// The import brings sample B naming its waveforms A and C, a program P, and sample D naming
// its waveform E; the existing volume holds an older A, and a B that names only A. A failure
// in the middle (P's) leaves the two pairs on either side of it to be placed.
std::vector<Object> Objects;

// Another volume with the objects the import brings, and in the existing case KIT with the
// old objects and one the import does not write.
void Disk(bool existing) {
  ASSERT_TRUE(testsupport::MakeVolume(P, "OTHER", {"SMPL", "SBNK"}));
  Objects = {{Item("SMPL", "A"), "new waveform A, longer than the old", "old waveform A"},
             {Item("SBNK", "B"), SampleBytes("OTHER", "B", "A", "C"), ""},
             {Item("SMPL", "C"), "new waveform C", ""},
             {Item("PROG", "P"), testsupport::ProgramFileBytes("Pro", {"B"}), ""},
             {Item("SMPL", "E"), "new waveform E", ""},
             {Item("SBNK", "D"), SampleBytes("OTHER", "D", "E", ""), ""}};
  for (const Object& o : Objects) {
    if (o.item.rfind("SMPL", 0) == 0) {
      ASSERT_TRUE(PutA3kFile(P + "\\OTHER\\" + o.item, o.new_bytes));
    }
  }
  if (!existing) return;
  ASSERT_TRUE(testsupport::MakeVolume(P, Kit, {"PROG", "SMPL", "SBNK", "SBAC", "SEQU"}));
  ASSERT_TRUE(PutA3kFile(Key(Objects[0].item), Objects[0].old_bytes));
  Objects[1].old_bytes = SampleBytes(Kit, "B", "A", "");
  ASSERT_TRUE(PutA3kFile(Key(Item("PROG", "KEEP")), testsupport::ProgramFileBytes("Keep", {"B"})));
}

void Archive(const testsupport::TempDir& pc) {
  TzulPak pak(pc / "kit.a3k", true);
  BeginVolumeArchive(pak, "\r\nKit\r\n");
  for (const Object& o : Objects) {
    vcl::TMemoryStream data;
    data.WriteBuffer(o.new_bytes.data(), static_cast<int64_t>(o.new_bytes.size()));
    pak.AddFile(data, Kit + "\\" + o.item, 1, 1, 0);
  }
  pak.Destroy();
}

void Floppy(const testsupport::TempDir& pc) {
  std::map<int, std::string> entries;
  for (size_t i = 0; i < Objects.size(); ++i) {
    entries[static_cast<int>(i) + 1] = "\\" + Objects[i].item;
    testsupport::WriteHostFile(pc / ("KIT.00" + std::to_string(i + 1)), Objects[i].new_bytes);
  }
  testsupport::WriteHostFile(pc / "YAMAHA.SYM", testsupport::SymDirectory(Kit, entries));
}

// The same floppy among files the reader must not take: a FIFO first in name order for
// number 3, and a second file of number 1 after the first.
void FloppyWithStrangers(const testsupport::TempDir& pc) {
  Floppy(pc);
  ASSERT_EQ(mkfifo((pc / "AAA.003").c_str(), 0644), 0);
  testsupport::WriteHostFile(pc / "ZZZ.001", "a second file of number 1");
}

// The objects that go together, by the key of their sample; the program alone.
std::string Unit(const std::string& key) {
  for (const auto& [unit, keys] : std::map<std::string, std::vector<std::string>>{
           {Key(Item("SBNK", "B")), {Key(Item("SMPL", "A")), Key(Item("SBNK", "B")), Key(Item("SMPL", "C"))}},
           {Key(Item("SBNK", "D")), {Key(Item("SMPL", "E")), Key(Item("SBNK", "D"))}},
           {Key(Item("PROG", "P")), {Key(Item("PROG", "P"))}}})
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) return unit;
  return "";
}

// The objects an import into the existing volume replaces.
std::vector<std::string> Replaced() { return {Key(Item("SMPL", "A")), Key(Item("SBNK", "B"))}; }

// The reads of the dropped file (the floppy's data files are read by the driver).
std::vector<std::string> Reads() { return {"FileOpen", "FileRead", "FileSeek", "FileClose"}; }

bool Drop(SweepContext& c, size_t from, const std::string& file) {
  TWMDropFiles message{ole::MakeDropHandle({c.pc / file})};
  c.window.WMDropFiles(message);
  const auto log = c.LogSince(from);
  return std::find(log.begin(), log.end(), "Successfully imported 1 out of 1 file(s).") != log.end();
}

std::vector<SweepRow> Rows() {
  auto nothing = [](SweepContext&) {};
  auto archive = [](SweepContext& c, size_t from) { return Drop(c, from, "kit.a3k"); };
  auto floppy = [](SweepContext& c, size_t from) { return Drop(c, from, "YAMAHA.SYM"); };
  return {
      {"ArchiveImportNewVolume",
       [](const testsupport::TempDir& pc) {
         Disk(false);
         Archive(pc);
       },
       nothing, archive, {}, SweepTakeBackCalls(), Reads(), {}, Unit},
      {"ArchiveImportExistingVolume",
       [](const testsupport::TempDir& pc) {
         Disk(true);
         Archive(pc);
       },
       nothing, archive, Replaced(), SweepTakeBackCalls(), Reads(), {}, Unit},
      {"FloppyImportNewVolume",
       [](const testsupport::TempDir& pc) {
         Disk(false);
         Floppy(pc);
       },
       nothing, floppy, {}, SweepTakeBackCalls(), Reads(), {}, Unit},
      {"FloppyImportExistingVolume",
       [](const testsupport::TempDir& pc) {
         Disk(true);
         Floppy(pc);
       },
       nothing, floppy, Replaced(), SweepTakeBackCalls(), Reads(), {}, Unit},
      {"FloppyImportBesideAFifoAndTwoFilesOfOneNumber",
       [](const testsupport::TempDir& pc) {
         Disk(false);
         FloppyWithStrangers(pc);
       },
       nothing,
       [](SweepContext& c, size_t from) {
         // Each entry takes the file of its own number, and nothing waits on the FIFO. (Read
         // from the log: the run's driver calls are the sweep's to fail.)
         const bool done = Drop(c, from, "YAMAHA.SYM");
         const auto log = c.LogSince(from);
         std::vector<std::string> copied;
         for (const std::string& line : log)
           if (line.rfind("->", 0) == 0) copied.push_back(line);
         std::vector<std::string> wanted;
         for (int i = 1; i <= 6; ++i) wanted.push_back("->" + c.pc / ("KIT.00" + std::to_string(i)));
         return done && copied == wanted;
       },
       {}, {}, {}, {}, Unit},
  };
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Imports, FaultSweep, ::testing::ValuesIn(Rows()), SweepRowName);
