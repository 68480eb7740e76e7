// The five type directories of a volume: the order in which each import makes a new volume's.
#include <gmock/gmock.h>

#include <filesystem>
#include <functional>

#include "formats/Pak.h"
#include "tests/disk/SymFileWriter.h"
#include "tests/formats/wav_files.h"
#include "tests/volumes/VolumeFixture.h"

namespace {

class TypeDirectoriesTest : public VolumeTest {
 protected:
  TypeDirectoriesTest() { window.partition_path = "0:5:0"; }
  testsupport::TempDir pc;
  testsupport::FakeSystem system;

  std::string SymFloppy() {
    testsupport::WriteHostFile(pc / "A.001", "data of A.001");
    testsupport::WriteHostFile(pc / "YAMAHA.SYM", testsupport::SymDirectory("DRUMS", {{1, "\\SBNK\\KICK"}}));
    return pc / "YAMAHA.SYM";
  }
  std::string PakArchive() {
    const std::string path = pc / "drums.a3k";
    TzulPak pak(path, true);
    BeginVolumeArchive(pak, "\r\nDrums\r\n");
    vcl::TMemoryStream data;
    data.WriteBuffer("kick", 4);
    pak.AddFile(data, "DRUMS\\SBNK\\KICK", 1, 1, 0);
    pak.Destroy();
    return path;
  }
  std::string WavFile() {
    testsupport::WriteHostFile(pc / "kick.wav", wavtest::Riff(wavtest::Fmt16(wavtest::Pcm(1, 44100, 16)) +
                                                              wavtest::Chunk("data", wavtest::Pattern(200))));
    return pc / "kick.wav";
  }
};

}  // namespace

// Where the k-th directory cannot be made, the box names it: so the boxes of a failure at
// each directory in turn spell the order. A new volume that fails goes again whole.
TEST_F(TypeDirectoriesTest, EachImportMakesANewVolumesTypeDirectoriesInItsOwnOrder) {
  struct Case {
    const char* import;
    std::function<bool()> run;
    std::string volume;  // on partition 0:5:0
    std::vector<std::string> order;
  } cases[] = {
      {"floppy", [&] { return ImportSymFile(SymFloppy()); }, "DRUMS", {"PROG", "SMPL", "SBAC", "SEQU", "SBNK"}},
      {".a3k archive", [&] { return ImportPakArchive(PakArchive()); }, "DRUMS",
       {"PROG", "SMPL", "SBNK", "SEQU", "SBAC"}},
      {".WAV file", [&] { return ImportWavFile(WavFile()); }, "ImportedWAVFiles",
       {"SMPL", "SBNK", "PROG", "SEQU", "SBAC"}},
  };
  for (const Case& c : cases) {
    for (size_t k = 0; k < c.order.size(); ++k) {
      SCOPED_TRACE(std::string(c.import) + ", directory " + c.order[k]);
      ASSERT_EQ(Harness().FailCall("a3kMkDir", static_cast<int32_t>(k) + 2, -1), 0) << "the volume's own first";
      dialogs.Expect(vcl::BoxKind::Application, "Fatal Error",
                     "Could not make directory [0:5:0\\" + c.volume + "\\" + c.order[k] + "] on A3k disk - i/o error",
                     vcl::IDOK);
      EXPECT_FALSE(c.run());
      EXPECT_TRUE(dialogs.Done());
      EXPECT_FALSE(std::filesystem::exists(disk.Root() + "/0:5:0/" + c.volume)) << "the new volume goes again";
    }
  }
}
