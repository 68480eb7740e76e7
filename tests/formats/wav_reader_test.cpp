#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "formats/waveio.h"
#include "platform/vcl/Exception.h"
#include "tests/formats/wav_files.h"
#include "tests/support/TempDir.h"

namespace {

using namespace wavtest;
using testsupport::TempDir;
using testsupport::WriteHostFile;

std::string Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const vcl::Exception& e) {
    return e.Message();
  }
  return "(no exception)";
}

// Everything a reader delivers in reads of `count` frames, up to the first read that returns 0.
std::string ReadAll(TPCMWaveReader& r, int32_t count = 512) {
  const uint32_t frame = r.PCMFormat->nBlockAlign();
  std::string all, buf(size_t(count) * frame, '\0');
  while (int32_t n = r.Read(buf.data(), count)) {
    EXPECT_GT(n, 0);
    EXPECT_LE(n, count);
    all.append(buf, 0, size_t(n) * frame);
  }
  return all;
}

// Equal bytes, or where they first differ.
testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
  if (got == want) return testing::AssertionSuccess();
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return testing::AssertionFailure() << got.size() << " bytes where " << want.size() << " were due, first difference at "
                                     << i;
}
std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

struct WavFile {
  TempDir tmp;
  std::string path;
  explicit WavFile(const std::string& bytes) : path(tmp / "test.wav") { WriteHostFile(path, bytes); }
};

TEST(WavReader, PcmSources) {
  const std::string data = Pattern(5000);
  struct Case {
    const char* name;
    std::string file;
    int32_t length;
    std::string delivered;
  } cases[] = {
      {"trailing list", Riff(Fmt16(Pcm(1, 44100, 16)) + Chunk("data", data) + Info()), 2500, data},
      {"fmt of 18", Riff(Fmt(Pcm(2, 44100, 16)) + Chunk("data", data) + Info()), 1250, data},
      {"odd size and a chunk behind", Riff(Fmt16(Pcm(1, 8000, 16)) + Chunk("data", data + "z") + Info()), 2500, data},
      // The data chunk's pad byte makes the last frame.
      {"data longer than the file", Riff(Fmt16(Pcm(1, 44100, 16)) + Chunk("data", data + "z", 9000)), 4500,
       data + "z" + '\0'},
      {"unfinished stream size", Riff(Fmt16(Pcm(1, 44100, 8)) + Chunk("data", data, 0xFFFFFFFF)), INT32_MAX, data},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WavFile f(c.file);
    TFileWaveStream stream(f.path);
    TPCMWaveReader reader(stream);
    EXPECT_EQ(reader.Length, c.length);
    EXPECT_EQ(reader.Ratio, 1);
    EXPECT_EQ(reader.AcmStream, nullptr);
    WAVEFORMATEX expected = *stream.Format;
    expected.cbSize(0);
    EXPECT_EQ(*reader.PCMFormat, expected) << "the stream's format, without extra bytes";
    EXPECT_TRUE(SameBytes(ReadAll(reader), c.delivered)) << "no byte of another chunk becomes a sample";
    std::string buf(4, '\0');
    EXPECT_EQ(reader.Read(buf.data(), 1), 0) << "and it stays at the end";
    stream.Destroy();
  }
}

TEST(WavReader, CountsBelowOneReadNothing) {
  WavFile f(Riff(Fmt16(Pcm(1, 8000, 16)) + Chunk("data", Pattern(100))));
  TFileWaveStream stream(f.path);
  TPCMWaveReader reader(stream);
  char buf[4] = {'.', '.', '.', '.'};
  for (int32_t count : {0, -1, INT32_MIN}) {
    EXPECT_EQ(reader.Read(buf, count), 0);
    EXPECT_EQ(reader.Position, 0);
  }
  EXPECT_EQ(std::string(buf, 4), "....");
  stream.Destroy();
}

// A read-only file is read to the end.
TEST(WavReader, ReadOnlyFile) {
  WavFile f(Riff(Fmt16(Pcm(1, 44100, 16)) + Chunk("data", Pattern(3000))));
  ASSERT_EQ(chmod(f.path.c_str(), 0444), 0);
  TFileWaveStream stream(f.path);
  TPCMWaveReader reader(stream);
  EXPECT_TRUE(SameBytes(ReadAll(reader), Pattern(3000)));
  stream.Destroy();
}

// Source blocks for a codec, `blocks` of them, with data its decoder accepts.
std::string Blocks(const WAVEFORMATEX& format, int blocks) {
  std::string s = Pattern(size_t(format.nBlockAlign()) * blocks, format.wFormatTag());
  if (format.wFormatTag() == WAVE_FORMAT_ADPCM)  // predictor numbers within the seven pairs
    for (int b = 0; b < blocks; ++b)
      for (int c = 0; c < format.nChannels(); ++c) s[size_t(b) * format.nBlockAlign() + c] &= 3;
  return s;
}

// Every codec read 512 frames at a time over many refills delivers each frame once, in
// order: the same as decoding the whole data at once.
TEST(WavReader, ConvertedSourcesDeliverEveryFrameOnce) {
  struct Case {
    const char* name;
    WAVEFORMATEX format;
    int blocks;
    int32_t ratio;
  } cases[] = {
      {"ima adpcm mono", acmtest::Ima(1, 22050, 512), 77, 1017},
      {"ima adpcm stereo", acmtest::Ima(2, 44100, 2048), 31, 2041},
      {"ms adpcm mono", acmtest::MsAdpcm(1, 22050, 256), 123, 500},
      {"ms adpcm stereo", acmtest::MsAdpcm(2, 44100, 1024), 45, 1012},
      {"gsm 6.10", acmtest::Gsm(8000), 171, 320},
      {"a-law", acmtest::Plain(WAVE_FORMAT_ALAW, 1, 8000, 8), 50001, 1},
      {"mu-law stereo", acmtest::Plain(WAVE_FORMAT_MULAW, 2, 8000, 8), 30011, 1},
      {"float", acmtest::Plain(WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 32), 20011, 1},
      {"extensible pcm", acmtest::Extensible(2, 48000, 24), 17011, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string data = Blocks(c.format, c.blocks);
    // A partial block and a list chunk behind the data give nothing.
    WavFile f(Riff(Fmt(c.format) + Chunk("data", data + std::string(c.format.nBlockAlign() - 1, 'p')) + Info()));
    TFileWaveStream stream(f.path);
    TPCMWaveReader reader(stream);
    EXPECT_EQ(reader.Ratio, c.ratio);
    EXPECT_EQ(reader.Length, c.blocks * c.ratio);
    EXPECT_EQ(reader.PCMFormat->wFormatTag(), WAVE_FORMAT_PCM);
    const std::vector<uint8_t> whole = acmtest::DecodeAll(c.format, data);
    ASSERT_EQ(whole.size(), size_t(reader.Length) * reader.PCMFormat->nBlockAlign());
    ASSERT_GT(reader.Length, 3 * (reader.PCMBufferSize / reader.PCMFormat->nBlockAlign())) << "several refills";
    EXPECT_TRUE(SameBytes(ReadAll(reader), Bytes(whole)));
    EXPECT_EQ(reader.Position, reader.Length);
    stream.Destroy();
  }
}

// Reads of other sizes, and sizes that end exactly on a decoded buffer, deliver the same.
TEST(WavReader, ReadSizesAcrossBuffers) {
  const WAVEFORMATEX format = acmtest::Ima(1, 22050, 256);  // 505 frames a block, 19 a buffer
  const std::string data = Blocks(format, 60);
  const std::vector<uint8_t> whole = acmtest::DecodeAll(format, data);
  WavFile f(Riff(Fmt(format) + Chunk("data", data)));
  for (int32_t count : {1, 505, 505 * 19, 505 * 19 + 1, 100000}) {
    SCOPED_TRACE(count);
    TFileWaveStream stream(f.path);
    TPCMWaveReader reader(stream);
    EXPECT_EQ(reader.BlocksPerBuffer, 19);
    EXPECT_TRUE(SameBytes(ReadAll(reader, count), Bytes(whole)));
    stream.Destroy();
  }
}

TEST(WavReader, ShortConvertedSourceFillsOnce) {
  const WAVEFORMATEX format = acmtest::MsAdpcm(1, 22050, 256);
  const std::string data = Blocks(format, 3);
  WavFile f(Riff(Fmt(format) + Chunk("data", data)));
  TFileWaveStream stream(f.path);
  TPCMWaveReader reader(stream);
  EXPECT_EQ(reader.PCMBufferSamples, 0) << "nothing decoded before the first read";
  std::string buf(2000 * 2, '\0');
  ASSERT_EQ(reader.Read(buf.data(), 10), 10);
  EXPECT_EQ(reader.PCMBufferSamplePos, 0);
  EXPECT_EQ(reader.PCMBufferSamples, 1500) << "the whole source in one refill";
  ASSERT_EQ(reader.Read(buf.data() + 20, 2000), 1490);
  const std::vector<uint8_t> whole = acmtest::DecodeAll(format, data);
  EXPECT_TRUE(SameBytes(buf.substr(0, 3000), Bytes(whole)));
  stream.Destroy();
}

// The source's data ends before its declared size: the reads end there. A size no 32-bit
// frame count holds (an unfinished stream's) holds at the largest count instead of wrapping.
TEST(WavReader, ConvertedSourceShorterThanDeclared) {
  const WAVEFORMATEX format = acmtest::Ima(1, 22050, 256);
  const std::string data = Blocks(format, 50);
  const std::vector<uint8_t> whole = acmtest::DecodeAll(format, data);
  for (auto [declared, length] : {std::pair<int64_t, int32_t>{256 * 400, 400 * 505}, {0xFFFFFFFF, INT32_MAX}}) {
    SCOPED_TRACE(declared);
    WavFile f(Riff(Fmt(format) + Chunk("data", data, declared)));
    TFileWaveStream stream(f.path);
    TPCMWaveReader reader(stream);
    EXPECT_EQ(reader.Length, length);
    EXPECT_TRUE(SameBytes(ReadAll(reader), Bytes(whole)));
    stream.Destroy();
  }
}

TEST(WavReader, ConstructionFailures) {
  struct Case {
    const char* name;
    WAVEFORMATEX format;
    std::string message;
  } cases[] = {
      {"unknown encoding", acmtest::Format(0x22, 1, 8000, 1, 32), "Can't suggest pcm format."},
      {"ima with a wrong frame count", acmtest::Format(WAVE_FORMAT_IMA_ADPCM, 1, 8000, 4, 256, Le16(1)),
       "Can't suggest pcm format."},
      {"extensible float", acmtest::Extensible(1, 44100, 32, 3), "Can't suggest pcm format."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WavFile f(Riff(Fmt(c.format) + Chunk("data", Pattern(1024))));
    TFileWaveStream stream(f.path);
    EXPECT_EQ(Message([&] { TPCMWaveReader reader(stream); }), c.message);
    stream.Destroy();
  }
}

// A block that cannot be decoded fails the read that needs it; the reader stays where it was.
TEST(WavReader, UndecodableBlock) {
  const WAVEFORMATEX format = acmtest::MsAdpcm(1, 22050, 256);
  std::string data = Blocks(format, 40);
  data[256 * 30] = 9;  // block 30 names a ninth predictor pair
  WavFile f(Riff(Fmt(format) + Chunk("data", data)));
  TFileWaveStream stream(f.path);
  TPCMWaveReader reader(stream);
  std::vector<char> buf(512 * 2);
  int32_t done = 0;
  std::string message;
  try {
    for (;;) done += reader.Read(buf.data(), 512);
  } catch (const vcl::Exception& e) {
    message = e.Message();
  }
  EXPECT_EQ(message, "Unable to convert sample.");
  EXPECT_EQ(reader.Position, done);
  EXPECT_LT(done, 30 * 500);
  EXPECT_EQ(Message([&] { reader.Read(buf.data(), 512); }), "Unable to convert sample.") << "and again";
  stream.Destroy();
}

// A refill that fails leaves no half-overwritten buffer behind to be served as good frames.
TEST(WavReader, FailedRefillServesNoStaleFrames) {
  const WAVEFORMATEX format = acmtest::MsAdpcm(1, 22050, 256);  // 500 frames a block, 20 a buffer
  std::string data = Blocks(format, 40);
  data[256 * 25] = 9;  // the second buffer fails at its sixth block, the first five decoded
  const std::vector<uint8_t> good = acmtest::DecodeAll(format, data.substr(0, 256 * 20));
  WavFile f(Riff(Fmt(format) + Chunk("data", data)));
  TFileWaveStream stream(f.path);
  TPCMWaveReader reader(stream);
  ASSERT_EQ(reader.BlocksPerBuffer, 20);
  std::vector<char> buf(12000 * 2);
  EXPECT_EQ(Message([&] { reader.Read(buf.data(), 12000); }), "Unable to convert sample.");
  EXPECT_EQ(reader.Position, 0);
  ASSERT_EQ(reader.Read(buf.data(), 100), 100);
  EXPECT_TRUE(SameBytes(std::string(buf.data(), 200), Bytes(good).substr(0, 200))) << "frames of block 0";
  stream.Destroy();
}

// The stream may go first: the reader's end touches only its conversion.
TEST(WavReader, StreamFreedBeforeReader) {
  const WAVEFORMATEX format = acmtest::Gsm(8000);
  WavFile f(Riff(Fmt(format) + Chunk("data", Blocks(format, 200))));
  auto stream = std::make_unique<TFileWaveStream>(f.path);
  auto reader = std::make_unique<TPCMWaveReader>(*stream);
  std::vector<char> buf(512 * 2);
  EXPECT_EQ(reader->Read(buf.data(), 512), 512);
  stream->Destroy();
  stream.reset();
  reader.reset();
}

}  // namespace
