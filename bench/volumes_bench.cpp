// The first mount after a start of a partition with 300 volumes, whose crash recovery walks
// every type directory, against a later mount of the same partition; building the volume tree
// of a partition with 200 volumes of 20 programs each, and listing a volume of 500, 1000 and
// 2000 samples into the pool, each against a plain loop that opens, reads 128 bytes of and
// closes the same host files, in turn in the same run.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BestTime.h"
#include "disk/zentrioInterface.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestDisk.h"
#include "tests/support/VolumeWindowDouble.h"
#include "volumes/CrashRecovery.h"

namespace {

// Collects the paths before timing starts, so the reference loop pays for opening and reading but
// not for walking the directories. Files whose names begin with a dot are left out.
std::vector<std::string> HostFiles(const std::string& dir) {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file() && e.path().filename().string()[0] != '.') files.push_back(e.path().string());
  return files;
}

// Opens, reads 128 bytes of and closes each file.
void PlainLoop(const std::vector<std::string>& files) {
  char buf[128];
  for (const std::string& f : files) {
    int fd = ::open(f.c_str(), O_RDONLY);
    if (fd >= 0) {
      // The result is named only to quiet the warning about an ignored read(); the loop is there
      // for its time, not its data.
      [[maybe_unused]] ssize_t n = ::read(fd, buf, sizeof buf);
      ::close(fd);
    }
  }
}

// 300 volumes of 2 programs, 8 samples and 8 waveforms, with all five type directories.
void FirstMount() {
  testsupport::TestDisk disk;
  a3kaspiSetup();
  a3kVmmInitialize();
  a3kMountAll();
  testsupport::FakeWindow window;
  for (int v = 0; v < 300; ++v) {
    const std::string vol = "0:5:0\\" + testsupport::Pad16("VOLUME " + std::to_string(v)) + "\\";
    testsupport::MakeVolume("0:5:0", testsupport::Pad16("VOLUME " + std::to_string(v)),
                            {"PROG", "SBAC", "SBNK", "SMPL", "SEQU"});
    for (int p = 0; p < 2; ++p)
      testsupport::PutA3kFile(vol + "PROG\\" + testsupport::Pad16("PROGRAM " + std::to_string(p)),
                              testsupport::ProgramFileBytes("Prog" + std::to_string(p), {"Bank"}));
    for (int i = 0; i < 8; ++i)
      for (const char* type : {"SBNK\\", "SMPL\\"})
        testsupport::PutA3kFile(vol + type + testsupport::Pad16("OBJECT " + std::to_string(i)), "x");
  }
  BestPair mount = BestInterleaved({[] { MountAllPartitions(); }}, {[] {
                                     ForgetRecoveredPartitions();
                                     MountAllPartitions();
                                   }});
  std::printf("first mount after a start, 300 volumes: %.1f ms; a later mount: %.1f ms; ratio %.2f\n",
              mount.operation * 1e3, mount.reference * 1e3, mount.operation / mount.reference);
}

}  // namespace

int main() {
  UseOffscreenByDefault();
  testsupport::App();
  FirstMount();
  testsupport::TestDisk disk;
  a3kaspiSetup();
  a3kVmmInitialize();
  a3kMountAll();
  testsupport::FakeWindow window;

  // 200 volumes of 20 programs.
  for (int v = 0; v < 200; ++v) {
    std::string vol = testsupport::Pad16("VOLUME " + std::to_string(v));
    testsupport::MakeVolume("0:5:0", vol, {"PROG"});
    for (int p = 0; p < 20; ++p)
      testsupport::PutA3kFile("0:5:0\\" + vol + "\\PROG\\" + testsupport::Pad16("PROGRAM " + std::to_string(p)),
                              testsupport::ProgramFileBytes("Prog" + std::to_string(p), {"Bank"}));
  }
  window.partition_path = "0:5:0";
  const std::vector<std::string> tree_files = HostFiles(disk.Root() + "/0:5:0");
  BestPair tree = BestInterleaved({[&] { PlainLoop(tree_files); }}, {[&] { BuildVolumeTree(); }});
  std::printf("volume tree, 200 x 20 programs: %.1f ms; plain open/read/close loop: %.1f ms; ratio %.2f "
              "(aim: at most 1.5)\n",
              tree.operation * 1e3, tree.reference * 1e3, tree.operation / tree.reference);

  // Volumes of 500, 1000 and 2000 samples.
  for (int n : {500, 1000, 2000}) {
    std::string vol = testsupport::Pad16("SAMPLES " + std::to_string(n));
    testsupport::MakeVolume("0:5:0", vol, {"SBNK"});
    for (int i = 0; i < n; ++i)
      testsupport::PutA3kFile("0:5:0\\" + vol + "\\SBNK\\" + testsupport::Pad16("S" + std::to_string(i)), "x");
    vcl::TTreeNode* node = window.VolTree()->Items().Add(nullptr, vol);
    std::string host_dir;
    for (const auto& e : std::filesystem::directory_iterator(disk.Root() + "/0:5:0"))
      if (e.path().filename().string().rfind("SAMPLES%20" + std::to_string(n), 0) == 0) host_dir = e.path().string();
    const std::vector<std::string> files = HostFiles(host_dir);
    BestPair list = BestInterleaved({[&] { PlainLoop(files); }}, {[&] { ListVolumeSamples(node); },
                                                                  [&] {
                                                                    window.SPoolLV()->Items().Clear();
                                                                    window.log.clear();
                                                                  }});
    std::printf("sample pool, %4d samples: %.1f ms; plain loop: %.2f ms; ratio %.2f (aim: at most 1.5); "
                "per item %.1f us\n",
                n, list.operation * 1e3, list.reference * 1e3, list.operation / list.reference,
                list.operation * 1e6 / n);
  }
  return 0;
}
