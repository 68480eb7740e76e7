// Every compressed encoding decodes as another tool plays it: files made by sox at run time,
// read through the WAV reader, compared sample for sample with sox's own 16-bit decode.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/waveio.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::TempDir;

std::vector<int16_t> Le16Samples(const std::string& bytes) {
  std::vector<int16_t> out(bytes.size() / 2);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
  return out;
}

std::vector<int16_t> ReadThroughReader(const std::string& path) {
  TFileWaveStream stream(path);
  TPCMWaveReader reader(stream);
  EXPECT_EQ(reader.PCMFormat->wBitsPerSample(), 16);
  const uint32_t frame = reader.PCMFormat->nBlockAlign();
  std::string all, buf(512 * size_t{frame}, '\0');
  while (int32_t n = reader.Read(buf.data(), 512)) all.append(buf, 0, size_t(n) * frame);
  stream.Destroy();
  return Le16Samples(all);
}

// Byte offset of the first "data" chunk's contents, walking the RIFF form's subchunks.
size_t DataAt(const std::string& file) {
  auto le32 = [&](size_t at) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<uint8_t>(file[at + size_t(k)]);
    return v;
  };
  for (size_t at = 12; at + 8 <= file.size(); at += 8 + size_t{le32(at + 4)} + (le32(at + 4) & 1))
    if (file.compare(at, 4, "data") == 0) return at + 8;
  return std::string::npos;
}

// sox with the given arguments, its clipping warnings left out.
bool Sox(const std::string& args) { return std::system(("sox -V1 " + args).c_str()) == 0; }

}  // namespace

TEST(WavSox, EveryEncodingDecodesAsSoxDecodesIt) {
  TempDir tmp;
  // Sources that reach the codecs' corners: a loud sweep that clips the float file and drives
  // the ADPCM predictors negative, and repeatable noise.
  const std::string sweep = tmp / "sweep.wav", noise = tmp / "noise.wav";
  ASSERT_TRUE(Sox("-R -n -r 44100 -c 1 -b 16 '" + sweep + "' synth 1 sine 30-12000 gain -n -0.5"));
  ASSERT_TRUE(Sox("-R -n -r 22050 -c 2 -b 16 '" + noise + "' synth 0.5 whitenoise gain -n -3"));
  struct Case {
    const char* name;
    const std::string& source;
    const char* encoding;
    const char* effect;
    bool is_float;
    int first_step_index = -1;  // written into the first block's header (first channel)
  } cases[] = {
      {"a-law", sweep, "-e a-law", "", false},
      {"mu-law stereo", noise, "-e u-law", "", false},
      {"ima-adpcm", sweep, "-e ima-adpcm", "", false},
      {"ima-adpcm stereo", noise, "-e ima-adpcm", "", false},
      {"ima-adpcm, first block's step index past the table", sweep, "-e ima-adpcm", "", false, 120},
      {"ms-adpcm", sweep, "-e ms-adpcm", "", false},
      {"ms-adpcm stereo", noise, "-e ms-adpcm", "", false},
      {"gsm", sweep, "-e gsm-full-rate", "", false},
      {"float at full scale", sweep, "-e floating-point -b 32", "vol 1.3", true},
      {"float stereo", noise, "-e floating-point -b 32", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string wav = tmp / "coded.wav", raw = tmp / "coded.raw";
    ASSERT_TRUE(Sox("-R '" + c.source + "' " + c.encoding + " '" + wav + "' " + c.effect));
    if (c.first_step_index >= 0) {
      std::string bytes = testsupport::ReadHostFile(wav);
      const size_t data = DataAt(bytes);
      ASSERT_NE(data, std::string::npos);
      bytes[data + 2] = static_cast<char>(c.first_step_index);
      testsupport::WriteHostFile(wav, bytes);
    }
    ASSERT_TRUE(Sox("-R '" + wav + "' -D -b 16 -e signed -t raw '" + raw + "'"));
    const std::vector<int16_t> want = Le16Samples(testsupport::ReadHostFile(raw));
    const std::vector<int16_t> got = ReadThroughReader(wav);
    ASSERT_EQ(got.size(), want.size());
    // A float sample that lies halfway between two steps may round either way.
    std::vector<float> floats;
    if (c.is_float) {
      const std::string fraw = tmp / "coded.f32";
      ASSERT_TRUE(Sox("'" + wav + "' -t raw -e floating-point -b 32 -L '" + fraw + "'"));
      const std::string bytes = testsupport::ReadHostFile(fraw);
      ASSERT_EQ(bytes.size(), 2 * want.size() * 2);
      for (size_t i = 0; i < want.size(); ++i) {
        uint32_t u = 0;
        for (int k = 3; k >= 0; --k) u = u << 8 | static_cast<uint8_t>(bytes[4 * i + size_t(k)]);
        floats.push_back(std::bit_cast<float>(u));
      }
    }
    size_t differ = 0, ties = 0, first = want.size();
    for (size_t i = 0; i < want.size(); ++i) {
      if (got[i] == want[i]) continue;
      if (!floats.empty()) {
        const double scaled = double{floats[i]} * 32768;
        if (scaled - std::floor(scaled) == 0.5 && std::abs(int{got[i]} - int{want[i]}) == 1) {
          ++ties;
          continue;
        }
      }
      if (first == want.size()) first = i;
      ++differ;
    }
    EXPECT_EQ(differ, 0u) << ties << " ties; first difference at " << first << ": "
                          << (first < got.size() ? got[first] : 0) << " for " << (first < want.size() ? want[first] : 0);
  }
}
