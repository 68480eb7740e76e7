// The fault sweep's rows for the archive and floppy imports, each dropped on the window as
// the user does: into a new volume, and into a volume that already holds objects of the
// names the import writes, which it may replace only whole.
#include <sys/stat.h>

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
std::string SampleBytes(const std::string& volume, const std::string& left, const std::string& right) {
  const std::string path = P + "\\" + volume + "\\" + Item("SBNK", "B");
  TA3kSBank sample(path);
  sample.SetWaveNames(testsupport::Pad16(left), right.empty() ? "" : testsupport::Pad16(right));
  EXPECT_TRUE(sample.Save());
  return testsupport::GetA3kFile(path);
}

// The import brings sample B naming its waveforms A and C; the existing volume holds an older
// A, and a B that names only A.
std::vector<Object> Objects;

// Another volume with the objects the import brings, and in the existing case KIT with the
// old objects and one the import does not write.
void Disk(bool existing) {
  ASSERT_TRUE(testsupport::MakeVolume(P, "OTHER", {"SMPL", "SBNK"}));
  Objects = {{Item("SMPL", "A"), "new waveform A, longer than the old", "old waveform A"},
             {Item("SBNK", "B"), SampleBytes("OTHER", "A", "C"), ""},
             {Item("SMPL", "C"), "new waveform C", ""}};
  for (const Object& o : Objects) {
    if (o.item.rfind("SMPL", 0) == 0) {
      ASSERT_TRUE(PutA3kFile(P + "\\OTHER\\" + o.item, o.new_bytes));
    }
  }
  if (!existing) return;
  ASSERT_TRUE(testsupport::MakeVolume(P, Kit, {"PROG", "SMPL", "SBNK", "SBAC", "SEQU"}));
  ASSERT_TRUE(PutA3kFile(Key(Objects[0].item), Objects[0].old_bytes));
  Objects[1].old_bytes = SampleBytes(Kit, "A", "");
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
       nothing, archive, {}, SweepTakeBackCalls(), Reads()},
      {"ArchiveImportExistingVolume",
       [](const testsupport::TempDir& pc) {
         Disk(true);
         Archive(pc);
       },
       nothing, archive, Replaced(), SweepTakeBackCalls(), Reads()},
      {"FloppyImportNewVolume",
       [](const testsupport::TempDir& pc) {
         Disk(false);
         Floppy(pc);
       },
       nothing, floppy, {}, SweepTakeBackCalls(), Reads()},
      {"FloppyImportExistingVolume",
       [](const testsupport::TempDir& pc) {
         Disk(true);
         Floppy(pc);
       },
       nothing, floppy, Replaced(), SweepTakeBackCalls(), Reads()},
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
         return done && copied == std::vector<std::string>{"->" + c.pc / "KIT.001", "->" + c.pc / "KIT.002",
                                                           "->" + c.pc / "KIT.003"};
       },
       {}},
  };
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Imports, FaultSweep, ::testing::ValuesIn(Rows()), SweepRowName);
