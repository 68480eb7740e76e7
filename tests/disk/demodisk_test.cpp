// The demo-disk maker, run as run.sh runs it, and its disk read back with the object classes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "disk/A3kPROGClass.h"
#include "disk/A3kSBNKClass.h"
#include "disk/A3kSMPLClass.h"
#include "platform/vcl/FieldText.h"
#include "tests/disk/ObjectFixture.h"

namespace {

// The result is the raw status of std::system, not the exit code: on Linux an exit with 2 comes
// back as 512. Callers may therefore only compare it with 0, or must decode it first.
int RunTool(const std::string& root) {
  std::string cmd = std::string(DEMODISK_TOOL) + " '" + root + "' >/dev/null 2>&1";
  return std::system(cmd.c_str());
}

// The names of a directory, without the four that every walk skips.
std::vector<std::string> Names(const std::string& path) {
  std::vector<std::string> names;
  int32_t h = a3kOpenDir(path.c_str(), 0);
  // A fatal ASSERT needs a function returning void, so a directory that will not open is noted as
  // a failure here and the caller gets an empty list.
  EXPECT_GE(h, 0) << path;
  if (h < 0) return names;
  DirEntry e;
  while (a3kReadDirEnt(h, &e) == 0) {
    std::string n = DirEntryName(e);
    if (n != "." && n != ".." && n != "sfserrlog" && n != "sfserram") names.push_back(n);
  }
  a3kCloseDir(h);
  return names;
}

// The order of the members matters: root is built from tmp, which must be constructed first. The
// root is only a path at this point; the tool has to create it, as it refuses one that exists.
class DemoDiskTest : public ::testing::Test {
 protected:
  testsupport::TempDir tmp;
  std::string root = tmp / "disk";
  testsupport::ScriptedDialogs dialogs;
  RecordedLog log;
};

TEST_F(DemoDiskTest, MakesADiskThatTheObjectClassesRead) {
  ASSERT_EQ(RunTool(root), 0);
  testsupport::ScopedEnv env("ZENTRIO_DISK", root);
  testsupport::DriverHarness& h = testsupport::DriverHarness::Get();
  h.Reset();
  ASSERT_EQ(a3kaspiSetup(), 0);
  ASSERT_EQ(a3kVmmInitialize(), 0);
  ASSERT_EQ(a3kMountAll(), 2);

  std::vector<std::string> partitions;
  for (int32_t i = 0; i < 2; ++i) {
    char name[64] = {}, path[12] = {};
    ASSERT_EQ(a3kgetVolPath(i, name, path), 0);
    partitions.push_back(vcl::FieldText(path, sizeof path) + " " + name);
  }
  EXPECT_EQ(partitions, (std::vector<std::string>{"0:5:0 BRIMVALE DEMO 1", "0:5:1 BRIMVALE DEMO 2"}));

  std::map<std::string, std::vector<std::string>> volumes;
  // The names keep their trailing blanks up to 16 characters, both in the lists compared below and
  // in the paths built from them.
  for (const char* p : {"0:5:0", "0:5:1"}) volumes[p] = Names(p);
  EXPECT_EQ(volumes["0:5:0"], (std::vector<std::string>{"01_ClassicBreaks", "02_Analog Pads  "}));
  EXPECT_EQ(volumes["0:5:1"], (std::vector<std::string>{"03_Bass Synth   ", "04_Bells        "}));

  int sequences = 0, stereo = 0;
  // Within a volume the object types are read in the order of their references: waveforms, then
  // the samples that name them, the banks that group samples, the programs that list banks and the
  // sequence that names a program. Each step checks its names against the set gathered by the step
  // before, so the blocks cannot be reordered.
  for (const auto& [partition, names] : volumes) {
    for (const std::string& volume : names) {
      SCOPED_TRACE(volume);
      const std::string v = partition + "\\" + volume;
      EXPECT_EQ(Names(v), (std::vector<std::string>{"PROG", "SBAC", "SBNK", "SEQU", "SMPL"}));

      std::map<std::string, uint32_t> waves;  // name -> samples
      for (const std::string& name : Names(v + "\\SMPL")) {
        TA3kSMPL w(v + "\\SMPL\\" + name);
        // Load shows this box itself, so the expectation has to be queued first.
        dialogs.Expect(vcl::BoxKind::Simple, "", "Loading : " + w.Path, vcl::IDOK);
        ASSERT_TRUE(w.Load()) << name;
        const uint32_t bytes = host32(w.WaveHdr() + frame::totPCMBytes);
        EXPECT_EQ(w.FileSize, static_cast<int32_t>(176 + bytes));
        EXPECT_EQ(host16(w.WaveHdr() + frame::sampFreq), 44100);
        // At two bytes a sample the limits are 4410 and 88200 bytes, that is 0.05 and 1 second at
        // 44100 Hz.
        EXPECT_GT(bytes, 0.05 * 44100 * 2) << "a short tone";
        EXPECT_LT(bytes, 1.0 * 44100 * 2) << "a short tone";
        const std::string file = ObjectTest::Get(w.Path);
        // The search starts after the 176 header bytes, whose text would otherwise pass for sound.
        EXPECT_NE(file.substr(176).find_first_not_of('\0'), std::string::npos) << "not silent";
        EXPECT_EQ(vcl::FieldText(reinterpret_cast<const uint8_t*>(file.data()) + frame::name, 16), name);
        waves[name] = bytes / 2;
      }
      EXPECT_FALSE(waves.empty());

      std::set<std::string> samples;
      for (const std::string& name : Names(v + "\\SBNK")) {
        TA3kSBank s(v + "\\SBNK\\" + name);
        ASSERT_TRUE(s.Load()) << name;
        // This must stop the test before the next line, where operator[] would quietly insert a
        // missing waveform with length 0.
        ASSERT_TRUE(waves.count(s.LeftWaveName())) << name << " names " << s.LeftWaveName();
        EXPECT_EQ(host32(s.WaveHdr() + 244), waves[s.LeftWaveName()]) << "its length";
        // An empty right name marks a mono sample; only the others count towards stereo.
        if (!s.RightWaveName().empty()) {
          EXPECT_TRUE(waves.count(s.RightWaveName())) << name << " names " << s.RightWaveName();
          ++stereo;
        }
        samples.insert(name);
      }
      EXPECT_FALSE(samples.empty());

      std::set<std::string> banks;
      for (const std::string& name : Names(v + "\\SBAC")) {
        // Bank files are checked as raw bytes: 16-byte sample names from offset 120 on. A file of
        // 136 bytes holds one name, and a rest shorter than 16 bytes is passed over.
        const std::string file = ObjectTest::Get(v + "\\SBAC\\" + name);
        EXPECT_EQ(file.substr(0, 16), "FSFSDEV3SPLXSBAC");
        ASSERT_GT(file.size(), 120u);
        for (size_t at = 120; at + 16 <= file.size(); at += 16)
          EXPECT_TRUE(samples.count(file.substr(at, 16))) << name << " groups " << file.substr(at, 16);
        banks.insert(name);
      }
      EXPECT_FALSE(banks.empty());

      std::set<std::string> programs;
      for (const std::string& name : Names(v + "\\PROG")) {
        TA3kProg p(v + "\\PROG\\" + name);
        ASSERT_TRUE(p.Load()) << name;
        EXPECT_EQ(vcl::FieldText(p.WaveHdr() + frame::TypeId, 4), "PROG");
        // The size in the header leaves out the first 48 bytes. With one bank the file has 288 +
        // 56 = 344 bytes and the header says 296.
        EXPECT_EQ(host32(p.WaveHdr() + frame::objSize), static_cast<uint32_t>(p.FileSize - 48));
        ASSERT_GT(p.noOfBank(), 0);
        EXPECT_EQ(p.FileSize, static_cast<int32_t>(288 + 56 * p.noOfBank()));
        for (int32_t i = 0; i < p.noOfBank(); ++i)
          EXPECT_TRUE(banks.count(p.BankName(i))) << name << " lists " << p.BankName(i);
        // A second object reads the same file through LoadName, which must find the same name as
        // the full Load.
        TA3kProg named(p.Path);
        ASSERT_TRUE(named.LoadName());
        EXPECT_EQ(named.ProgramName, p.ProgramName);
        EXPECT_EQ(p.ProgramName.size(), 8u);
        programs.insert(name);
      }
      EXPECT_FALSE(programs.empty());

      for (const std::string& name : Names(v + "\\SEQU")) {
        const std::string file = ObjectTest::Get(v + "\\SEQU\\" + name);
        EXPECT_EQ(file.substr(0, 16), "FSFSDEV3SPLXSEQU");
        EXPECT_TRUE(programs.count(file.substr(120, 16))) << name << " plays " << file.substr(120, 16);
        ++sequences;
      }
    }
  }
  // Both counters run over all volumes of both partitions: one sequence on the whole disk, and at
  // least one stereo sample somewhere.
  EXPECT_EQ(sequences, 1);
  EXPECT_GT(stereo, 0);

  // The waveform that the sample-edit window loads.
  TA3kSMPL edit("0:5:0\\01_ClassicBreaks\\SMPL\\SMP 014231    -L");
  dialogs.Expect(vcl::BoxKind::Simple, "", "Loading : " + edit.Path, vcl::IDOK);
  EXPECT_TRUE(edit.Load());

  uintmax_t bytes = 0;
  // Sums the host files that make up the disk, so the limit of 2 MiB covers whatever the tool
  // wrote and not just the objects read above.
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_regular_file()) bytes += e.file_size();
  EXPECT_LT(bytes, 2u * 1024 * 1024);
  EXPECT_EQ(h.OpenFiles(), 0);
  EXPECT_EQ(h.OpenDirs(), 0);
}

TEST_F(DemoDiskTest, LeavesAnExistingDiskRootAlone) {
  std::filesystem::create_directories(root + "/0:5:0");
  testsupport::WriteHostFile(root + "/0:5:0/.name", "MY OWN DISK\n");
  // The snapshot is of the whole temporary directory, so a stray file beside the root would show
  // up as well.
  const auto before = testsupport::HostTree(tmp.path());
  EXPECT_NE(RunTool(root), 0);
  EXPECT_EQ(testsupport::HostTree(tmp.path()), before);

  const std::string empty = tmp / "empty";
  std::filesystem::create_directories(empty);
  EXPECT_NE(RunTool(empty), 0) << "an empty root is a root too";
  EXPECT_TRUE(std::filesystem::is_empty(empty));
}

// Options are answered or refused in the folder the tool runs in; nothing is made there.
TEST_F(DemoDiskTest, HelpPrintsTheUsageAndUnknownOptionsAreRefused) {
  // The arguments go to the shell unquoted, so "a b" arrives as two arguments and "" as none; both
  // must end in the usage text on stderr.
  struct Case {
    const char* args;
    int status;
    const char* out;  // what stdout begins with; nullptr: nothing
    const char* err;  // what stderr holds; nullptr: nothing
  } cases[] = {
      {"--help", 0, "usage: brimvale-demodisk DISKROOT\n", nullptr},
      {"-h", 0, "usage: brimvale-demodisk DISKROOT\n", nullptr},
      {"--force", 2, nullptr, "brimvale-demodisk: unknown option --force\n"},
      {"-", 2, nullptr, "unknown option -\n"},
      {"", 2, nullptr, "usage: brimvale-demodisk DISKROOT\n"},
      {"a b", 2, nullptr, "usage: brimvale-demodisk DISKROOT\n"},
  };
  const std::string work = tmp / "work";
  std::filesystem::create_directories(work);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // The command changes into the empty work folder first, so DEMODISK_TOOL has to be an absolute
    // path. The output files lie outside that folder, or the check that it stays empty would fail
    // on them.
    const std::string cmd = "cd '" + work + "' && " + DEMODISK_TOOL + " " + c.args + " >'" + (tmp / "out") +
                            "' 2>'" + (tmp / "err") + "'";
    const int status = std::system(cmd.c_str());
    // The exit code can be taken from the status only if the program ended by exiting and not by a
    // signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    const std::string out = testsupport::ReadHostFile(tmp / "out"), err = testsupport::ReadHostFile(tmp / "err");
    if (c.out)
      EXPECT_EQ(out.rfind(c.out, 0), 0u) << out;
    else
      EXPECT_EQ(out, "");
    if (c.err)
      EXPECT_NE(err.find(c.err), std::string::npos) << err;
    else
      EXPECT_EQ(err, "");
    EXPECT_TRUE(std::filesystem::is_empty(work));
  }
}

}  // namespace
