// The WAV fuzzer's seeds are files of the tests' own writers: this test keeps them so.
// BRIMVALE_WRITE_CORPUS=1 in the environment writes them afresh.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/formats/wav_files.h"
#include "tests/support/TempDir.h"

namespace {

using namespace wavtest;

// Each pair is a file name in the corpus directory and the exact bytes due there. The bytes depend
// only on the constants here and the helpers, since Pattern repeats for a given length and seed; a
// change in Pattern, Chunk or Riff therefore alters the expected files too.
std::vector<std::pair<std::string, std::string>> Seeds() {
  const WAVEFORMATEX mono16 = Pcm(1, 44100, 16);
  // A copy, so that mono16 keeps its block align for the other seeds.
  WAVEFORMATEX no_align = mono16;
  no_align.nBlockAlign(0);
  // Two mono blocks of 256 bytes. Each begins with its predictor number, which must be 0 to 6 to
  // be decodable, so the pattern's bytes at 0 and 256 are replaced.
  std::string ms = Pattern(2 * 256, 2);
  ms[0] = 1;
  ms[256] = 6;
  // Only the data chunk's size is overstated in the longer-than-file seed: it declares 5000 over
  // 100 bytes, while RIFF holds the real 4 + 24 + 108 = 136.
  return {
      {"pcm-44100-1-16.wav", Riff(Fmt16(mono16) + Chunk("data", Pattern(600)))},
      {"pcm-8000-2-8-list.wav", Riff(Fmt(Pcm(2, 8000, 8)) + Chunk("data", Pattern(301)) + Info())},
      {"pcm-data-before-fmt.wav", Riff(Chunk("data", Pattern(100)) + Fmt16(mono16))},
      {"pcm-data-longer-than-file.wav", Riff(Fmt16(mono16) + Chunk("data", Pattern(100), 5000))},
      {"pcm-no-data.wav", Riff(Fmt16(mono16) + Info())},
      {"pcm-fmt-15.wav", Riff(Chunk("fmt ", FmtBody(mono16, 15)) + Chunk("data", Pattern(10)))},
      {"pcm-block-align-0.wav", Riff(Fmt16(no_align) + Chunk("data", Pattern(10)))},
      {"mp3.wav", Riff(Fmt(acmtest::Format(WAVE_FORMAT_MPEGLAYER3, 2, 44100, 0, 1, Pattern(12))) +
                       Chunk("data", Pattern(50)))},
      {"extensible-48000-2-24.wav", Riff(Fmt(acmtest::Extensible(2, 48000, 24)) + Chunk("data", Pattern(120)))},
      {"float-44100-2-32.wav",
       Riff(Fmt(acmtest::Plain(WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 32)) + Chunk("data", Pattern(160)))},
      {"alaw-8000-1.wav", Riff(Fmt(acmtest::Plain(WAVE_FORMAT_ALAW, 1, 8000, 8)) + Chunk("data", Pattern(99)))},
      {"mulaw-8000-2.wav", Riff(Fmt(acmtest::Plain(WAVE_FORMAT_MULAW, 2, 8000, 8)) + Chunk("data", Pattern(98)))},
      {"ima-22050-1.wav", Riff(Fmt(acmtest::Ima(1, 22050, 256)) + Chunk("data", Pattern(2 * 256, 3)))},
      {"ima-44100-2.wav", Riff(Fmt(acmtest::Ima(2, 44100, 64)) + Chunk("data", Pattern(3 * 64, 4)))},
      {"msadpcm-22050-1.wav", Riff(Fmt(acmtest::MsAdpcm(1, 22050, 256)) + Chunk("data", ms))},
      {"msadpcm-8000-2.wav", Riff(Fmt(acmtest::MsAdpcm(2, 8000, 32)) + Chunk("data", std::string(64, '\x01')))},
      {"gsm-8000.wav", Riff(Fmt(acmtest::Gsm(8000)) + Chunk("data", Pattern(3 * 65, 5)))},
      {"unknown-tag.wav", Riff(Fmt(acmtest::Format(0x22, 1, 8000, 1, 32)) + Chunk("data", Pattern(64)))},
  };
}

// Goes through Seeds() only, so a file in the directory that no seed names goes unnoticed.
TEST(WavCorpus, SeedsAreTheWritersFiles) {
  const std::filesystem::path dir = WAV_CORPUS;
  const char* write = std::getenv("BRIMVALE_WRITE_CORPUS");
  for (const auto& [name, bytes] : Seeds()) {
    SCOPED_TRACE(name);
    const std::string path = (dir / name).string();
    // The null test must come first, as getenv gives null for an unset variable. Writing before
    // the checks lets the same run read back what it wrote.
    if (write && std::string(write) == "1") testsupport::WriteHostFile(path, bytes);
    // A missing file ends the test here, while differing bytes let the remaining seeds be
    // compared.
    ASSERT_TRUE(std::filesystem::exists(path));
    // Comparing inside EXPECT_TRUE keeps the binary contents out of the failure message.
    EXPECT_TRUE(testsupport::ReadHostFile(path) == bytes) << "differs from its writer's file";
  }
}

}  // namespace
