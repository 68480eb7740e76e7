// The seed corpus of the object-file fuzz harness, made by the object classes' own writers.
// Each seed is one selector byte (see fuzz/objects_fuzz.cpp) and a file. The test checks
// that the committed seeds are what the writers make today; with BRIMVALE_WRITE_SEEDS set
// it writes them into the corpus instead.
#include <gmock/gmock.h>

#include "disk/A3kSBNKClass.h"
#include "disk/A3kSMPLClass.h"
#include "tests/disk/ObjectFixture.h"

namespace {

using ObjectSeeds = ObjectTest;

constexpr char NoFailure = 0x00;
constexpr char FirstReadFails = 0x03;
constexpr char SecondReadFails = 0x07;
constexpr char SizeIsHuge = 0x12;

TEST_F(ObjectSeeds, CorpusIsWhatTheWritersMake) {
  TA3kSMPL wave(SmplPath());
  for (int i = 0; i < 32; ++i) {
    const uint8_t sample[2] = {static_cast<uint8_t>(i * 8), static_cast<uint8_t>(255 - i)};
    wave.PCMData.Write(sample, 2);
  }
  ASSERT_TRUE(wave.Save());
  const std::string smpl = Get(SmplPath());

  TA3kSBank sample(SbnkPath());
  sample.SetWaveNames("SMP 000042    -L", "SMP 000042    -R");
  sample.SetLength(32);
  ASSERT_TRUE(sample.Save());
  const std::string sbnk = Get(SbnkPath());

  const std::string prog = ProgramFile("Piano   ", 3, 3);
  const std::vector<std::pair<std::string, std::string>> seeds = {
      {"empty.bin", std::string(1, NoFailure)},
      {"smpl-new.bin", NoFailure + smpl},
      {"smpl-read-fails.bin", FirstReadFails + smpl},
      {"sbnk-new.bin", NoFailure + sbnk},
      {"sbnk-200-bytes.bin", NoFailure + sbnk.substr(0, 200)},
      {"sbnk-400-bytes.bin", NoFailure + sbnk + std::string(44, '\x7F')},
      {"sbnk-second-read-fails.bin", SecondReadFails + sbnk},
      {"prog-3-banks.bin", NoFailure + prog},
      {"prog-1200-banks-ending-early.bin", NoFailure + ProgramFile("Organ   ", 1200, 2)},
      {"prog-huge-size.bin", SizeIsHuge + prog},
      {"prog-name-only.bin", NoFailure + prog.substr(0, 124)},
  };

  EXPECT_THAT(testsupport::StaleSeeds(OBJECTS_CORPUS, seeds), ::testing::IsEmpty());
}

}  // namespace
