// WAV import: the two objects on the disk byte for byte, the names, the log, the activity
// window, refused formats, failures of the reader and of the saves.
#include <gmock/gmock.h>

#include "disk/A3kSBNKClass.h"
#include "tests/disk/ObjectFixture.h"
#include "tests/formats/wav_files.h"
#include "tests/support/FaultPlan.h"
#include "tests/volumes/VolumeFixture.h"

using ::testing::ElementsAre;
using ::testing::Contains;
using ::testing::ElementsAreArray;

namespace {

const std::string kVolume = "0:5:0\\ImportedWAVFiles";
const std::string kSmpl = kVolume + "\\SMPL\\";
const std::string kSbnk = kVolume + "\\SBNK\\";

// The one format the import takes undecoded. The bytes keep the order of a WAV file, low byte
// first.
std::string Mono16(const std::string& pcm) {
  return wavtest::Riff(wavtest::Fmt16(wavtest::Pcm(1, 44100, 16)) + wavtest::Chunk("data", pcm));
}

// 16-bit samples with their two bytes exchanged.
std::string Swapped(std::string pcm) {
  for (size_t i = 0; i + 1 < pcm.size(); i += 2) std::swap(pcm[i], pcm[i + 1]);
  return pcm;
}

// A waveform file as the import writes it: the new waveform's header with its name fields
// and counts, then the PCM bytes.
std::string WaveFile(const std::string& name16, const std::string& pcm_on_disk) {
  // n counts bytes. The fields at 28 and 32 take it whole, while the three pairs from 144 on take
  // n / 2, the number of 16-bit samples: 2000 bytes give 2000 in the first two and 1000 in the
  // pairs.
  const auto n = static_cast<uint32_t>(pcm_on_disk.size());
  Bytes b(176);
  // Numbers on this disk are big-endian: 00 00 00 B0 is 176, the size of the header built here,
  // and AC 44 further down is 44100, the rate also written at 40.
  b.Text(0, "FSFSDEV3SPLXSMPL").Hex(16, "00 00 00 B0  00 00 00 03  00 00 00 80");
  b.BE32(28, n).BE32(32, n).BE32(36, 0).BE16(40, 44100).BE16(42, 2);
  b.U8(48, 2).U8(49, 0xC0).Text(50, name16).Hex(66, "36 8C 00 00 00 00 00 00");
  // The field at 50 holds all 16 characters of the name, the one at 84 only 15 and a NUL. The
  // second string is given its length because a constructor from a plain literal would stop at the
  // first NUL.
  b.Text(84, name16.substr(0, 15) + '\0').Text(100, std::string("BrimvalePC\0\0\0\0\0\0", 16));
  b.Hex(120, "09 13 70 D0  AC 44  3C  00  13 AB  00 00  30");
  for (int i = 0; i < 3; ++i) b.BE32(144 + 8 * i, 1).BE32(148 + 8 * i, n / 2);
  return b.str() + pcm_on_disk;
}

// A sample file as the import writes it: a new sample's bytes with its name, its left
// waveform and the positions of `samples` samples.
std::string SampleFile(const std::string& name16, const std::string& wave16, uint32_t samples) {
  // Starting from a new TA3kSBank limits the patches to the fields that the import sets. The swap
  // must come before the image is taken; BE32 already writes the later numbers big-endian.
  TA3kSBank fresh("");
  fresh.SwapByteOrder();  // the defaults in the disk's order
  Bytes b(TA3kSBank::FileBytes);
  b.Text(0, Image(fresh.WaveHdr(), TA3kSBank::FileBytes));
  b.Text(50, name16.substr(0, 15) + '\0').Text(120, wave16);
  // The loop position lies four samples before the end: 1000 gives 996. The subtraction is
  // unsigned, so counts below four wrap; the one-frame import is compared with 0xFFFFFFFD.
  const uint32_t loop = samples - 4;
  const uint32_t positions[6] = {loop, samples, 0, 0, loop, samples};
  for (int i = 0; i < 6; ++i) b.BE32(240 + 4 * i, positions[i]);
  b.BE32(348, loop).BE32(352, loop);
  return b;
}

// Rebuilds the name that the import makes from a draw. Numbers up to six digits give exactly 16
// characters, and the 17th byte takes the terminator.
std::string Wave(int number) {
  char name[17];
  std::snprintf(name, sizeof name, "SMP %06d    -L", number);
  return name;
}

// The tests write a WAV file into pc, queue the numbers the import will draw in system and call
// ImportWavFile, then compare the disk, the log and the recorded activity window.
class WavImportTest : public VolumeTest {
 protected:
  WavImportTest() { window.partition_path = "0:5:0"; }

  testsupport::TempDir pc;
  testsupport::FakeSystem system;

  // A file on the PC.
  std::string File(const std::string& name, const std::string& bytes) {
    testsupport::WriteHostFile(pc / name, bytes);
    return pc / name;
  }

  // The names in a directory of the disk, as the driver gives them.
  static std::vector<std::string> Names(const std::string& path) {
    std::vector<std::string> names;
    int32_t dir = a3kOpenDir(path.c_str(), 0);
    // A directory that can't be opened gives one made-up entry, so an expectation of an empty
    // directory fails on a missing one instead of passing.
    if (dir < 0) return {"<missing>"};
    DirEntry entry;
    // Any result but 0 ends the listing, so a read error looks like the end of the directory.
    while (a3kReadDirEnt(dir, &entry) == 0)
      if (!IsSkippedDirName(DirEntryName(entry))) names.push_back(DirEntryName(entry));
    a3kCloseDir(dir);
    return names;
  }

  static std::string Get(const std::string& path) { return testsupport::GetA3kFile(path); }

  const RecordedActivity& Activity() const { return *window.activities.back(); }

  // Has to be called before the import, since it announces the box that is to appear and the
  // answer to it; dialogs.Done() is checked afterwards.
  void ExpectFatal(const std::string& text) {
    dialogs.Expect(vcl::BoxKind::Application, "Fatal Error", text, vcl::IDOK);
  }
};

TEST_F(WavImportTest, KickWavBecomesAWaveformAndASampleNamingIt) {
  // The draw becomes the number in the waveform's name. The name is drawn before the file is
  // looked at, which is why its line stands ahead of the Start line in the log.
  system.draws = {4711};
  const std::string pcm = wavtest::Pattern(2 * 1000);
  const std::string path = File("kick.wav", Mono16(pcm));
  EXPECT_TRUE(ImportWavFile(path));

  const std::string wave = "SMP 004711    -L";
  const std::string sample = "kick.wav        ";
  EXPECT_THAT(Names(kVolume), ElementsAre("PROG", "SBAC", "SBNK", "SEQU", "SMPL"));
  EXPECT_THAT(Names(kSmpl), ElementsAre(wave));
  EXPECT_THAT(Names(kSbnk), ElementsAre(sample));
  EXPECT_EQ(Get(kSmpl + wave), WaveFile(wave, Swapped(pcm)));
  EXPECT_EQ(Get(kSbnk + sample), SampleFile(sample, wave, 1000));
  // Size counts frames, not bytes: the 2000 bytes of PCM are logged as 1000. The waveform's
  // success line precedes the sample's, and a blank line closes the log.
  EXPECT_THAT(window.log, ElementsAre("Random Name [SMP 004711]", "---- .WAV File Importer v1.0 Start",
                                      "        File : " + path, "   FormatTag : 1", "  # Channels : 1",
                                      "nSample Rate : 44100", "        Bits : 16", "        Size : 1000",
                                      "Successfully imported " + kSmpl + wave,
                                      "Successfully imported " + kSbnk + sample,
                                      "---- .WAV File Importer v1.0 Completed", ""));
  ASSERT_EQ(window.activities.size(), 1u);
  EXPECT_EQ(Activity().caption, "Importing .WAV File ...");
  EXPECT_TRUE(Activity().shown);
  EXPECT_TRUE(Activity().closed);
  EXPECT_EQ(ActivityForm, nullptr);
}

// Each block advances the gauge by the steps that the frames read so far have crossed, so a
// block shorter than a step still moves it, and the gauge ends at frames / frames per step.
TEST_F(WavImportTest, BlocksOf512FramesAdvanceTheGauge) {
  using Steps = std::vector<std::pair<std::string, int32_t>>;
  const std::pair<std::string, int32_t> first{"Importing .WAV File ...", 0}, last{"Converting sample data to A3k File format...", 0};
  const std::string t = "Translating .WAV file...";
  // The frames per step are frames / 300 rounded down, but at least 1. For 1000 frames that is 3:
  // after 512 frames 170 steps are crossed, after all 1000 it is 333, so the second block gives
  // 163.
  struct Case {
    int frames;
    int blocks;
    int32_t total;  // frames divided by the frames per step
    Steps steps;    // when given: each block's steps
  } cases[] = {
      {1, 1, 1, {{t, 1}}},
      {299, 1, 299, {{t, 299}}},  // below 300 frames, one step per frame
      {512, 1, 512, {{t, 512}}},
      {1000, 2, 333, {{t, 170}, {t, 163}}},  // 512 and 488 frames, 3 frames a step: 1000 / 3
      {90000, 176, 300, {}},                 // 175 blocks of 512 and one of 400, 300 frames a step
      {200000, 391, 300, {}},                // 666 frames a step: every block is shorter than a step
  };
  int draw = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    // A new number for each case, because the waveforms of the earlier cases stay on the disk and
    // a repeated draw would be passed over.
    system.draws.push_back(draw);
    const std::string pcm = wavtest::Pattern(2 * static_cast<size_t>(c.frames), static_cast<unsigned>(c.frames));
    ASSERT_TRUE(ImportWavFile(File(std::to_string(c.frames) + ".wav", Mono16(pcm))));
    const Steps& got = Activity().progress;
    ASSERT_EQ(got.size(), static_cast<size_t>(c.blocks) + 2);
    EXPECT_EQ(got.front(), first);
    EXPECT_EQ(got.back(), last);
    const Steps blocks(got.begin() + 1, got.end() - 1);
    if (!c.steps.empty()) {
      EXPECT_EQ(blocks, c.steps);
    }
    int32_t sum = 0;
    for (const auto& [message, step] : blocks) {
      EXPECT_EQ(message, t);
      sum += step;
    }
    EXPECT_EQ(sum, c.total);
    // The steps may add up to more than the gauge holds: 1000 frames give 333 steps, yet the gauge
    // stops at 300.
    EXPECT_EQ(Activity().gauge, std::min(c.total, 300)) << "never past the maximum";
    const std::string name = Pad(std::to_string(c.frames) + ".wav");
    EXPECT_EQ(Get(kSmpl + Wave(draw)), WaveFile(Wave(draw), Swapped(pcm)));
    EXPECT_EQ(Get(kSbnk + name), SampleFile(name, Wave(draw), static_cast<uint32_t>(c.frames)));
    ++draw;
  }
}

// The log repeats the size that the chunk declares, 0x7FFFFFF0 / 2 = 1073741816 frames, while the
// objects hold the 1000 bytes really there, so SampleFile gets 500.
TEST_F(WavImportTest, DataChunkDeclaringMoreThanTheFileHoldsGivesWhatIsThere) {
  system.draws = {9};
  const std::string pcm = wavtest::Pattern(1000);
  const std::string path = File("cut.wav", wavtest::Riff(wavtest::Fmt16(wavtest::Pcm(1, 44100, 16)) +
                                                          wavtest::Chunk("data", pcm, 0x7FFFFFF0)));
  EXPECT_TRUE(ImportWavFile(path));
  EXPECT_EQ(window.log[7], "        Size : 1073741816");
  EXPECT_EQ(Get(kSmpl + Wave(9)), WaveFile(Wave(9), Swapped(pcm)));
  EXPECT_EQ(Get(kSbnk + Pad("cut.wav")), SampleFile(Pad("cut.wav"), Wave(9), 500));
}

TEST_F(WavImportTest, SampleNameIsTheFileNameInLatin1CutTo16) {
  // The cut counts characters after the conversion to Latin-1, not bytes of the UTF-8 name, and
  // shorter names are filled with blanks to 16. Some literals are broken before an e because a hex
  // escape would take that letter as another digit.
  struct Case {
    const char* file;
    std::string sample;  // the file name on the disk; the object's name is its first 15
  } cases[] = {
      {"kick.wav", "kick.wav        "},
      {"a_long_file_name.wav", "a_long_file_name"},
      {"Gr\xC3\xB6\xC3\x9F" "e.wav", "Gr\xF6\xDF" "e.wav       "},
      // 17 two-byte characters: 16 whole ones
      {"\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84"
       "\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84.wav",
       std::string(16, '\xC4')},
      {"\xE2\x82\xAC" "5 \xF0\x9F\xA5\x81.wav", "?5 ?.wav        "},  // euro sign and a drum: one '?' each
      {"caf\xE9.wav", "caf\xE9.wav        "},  // not UTF-8: taken as it is
      // the driver's separators are no characters of a name
      {"Kick: hard.wav", "Kick_ hard.wav  "},
      {"a\\b:c\\d.wav", "a_b_c_d.wav     "},
  };
  int draw = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    system.draws.push_back(draw);
    ASSERT_TRUE(ImportWavFile(File(c.file, Mono16(wavtest::Pattern(8)))));
    EXPECT_EQ(Get(kSbnk + c.sample), SampleFile(c.sample, Wave(draw), 4));
    EXPECT_EQ(window.log[window.log.size() - 3], "Successfully imported " + kSbnk + c.sample);
    ++draw;
  }
}

// A copy's mark follows the name's last character, inside the 15 characters the sampler
// shows, so that the copies can be told apart there.
TEST_F(WavImportTest, TakenSampleNameGetsTheFirstFreeNumber) {
  const std::string kick = "kick.wav        ";
  struct Case {
    std::vector<std::string> existing;
    std::string file, used;
  } cases[] = {
      {{kick}, "kick.wav", "kick.wav~2      "},
      {{kick, "kick.wav~2      ", "kick.wav~4      "}, "kick.wav", "kick.wav~3      "},
      {{kick, "kick.wav~2      ", "kick.wav~3      ", "kick.wav~4      ", "kick.wav~5      ", "kick.wav~6      ",
        "kick.wav~7      ", "kick.wav~8      ", "kick.wav~9      "},
       "kick.wav",
       "kick.wav~10     "},
      {{"a_long_file_name"}, "a_long_file_name_2.wav", "a_long_file_n~2 "},
      // What the sampler shows of the name is taken, though the file names differ.
      {{"a_long_file_namX"}, "a_long_file_nameY.wav", "a_long_file_n~2 "},
      // An old copy whose mark the sampler does not show is no copy of the new one's name.
      {{kick, "kick.wav      ~2"}, "kick.wav", "kick.wav~2      "},
      {{"123456789012345 "}, "123456789012345.wav", "1234567890123~2 "},
  };
  Volume("0:5:0", "ImportedWAVFiles", {"SBNK"});
  int draw = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.used);
    for (const std::string& name : Names(kSbnk)) ASSERT_EQ(a3kFRm((kSbnk + name).c_str()), 0);
    for (const std::string& name : c.existing) Put(kSbnk + name, "earlier");
    window.log.clear();
    system.draws.push_back(draw);
    ASSERT_TRUE(ImportWavFile(File(c.file, Mono16(wavtest::Pattern(8)))));
    EXPECT_EQ(window.log[1], "Sample name exists, using [" + c.used + "]");
    EXPECT_EQ(Get(kSbnk + c.used), SampleFile(c.used, Wave(draw), 4));
    ++draw;
    for (const std::string& name : c.existing) EXPECT_EQ(Get(kSbnk + name), "earlier") << name;
  }
}

TEST_F(WavImportTest, FilesInARowKeepTheirOwnWaveformsAndSamples) {
  // Draws that repeat, as a generator seeded from a fixed clock gives them.
  system.draws = {7, 7, 8, 8, 7, 10};
  const std::string one = wavtest::Pattern(600, 1), two = wavtest::Pattern(600, 2), three = wavtest::Pattern(600, 3);
  ASSERT_TRUE(ImportWavFile(File("a_long_file_name_1.wav", Mono16(one))));
  ASSERT_TRUE(ImportWavFile(File("a_long_file_name_2.wav", Mono16(two))));
  ASSERT_TRUE(ImportWavFile(File("a_long_file_name_1.wav", Mono16(three))));
  EXPECT_THAT(Names(kSmpl), ElementsAre(Wave(7), Wave(8), Wave(10)));
  EXPECT_EQ(Get(kSmpl + Wave(7)), WaveFile(Wave(7), Swapped(one)));
  EXPECT_EQ(Get(kSmpl + Wave(8)), WaveFile(Wave(8), Swapped(two)));
  EXPECT_EQ(Get(kSmpl + Wave(10)), WaveFile(Wave(10), Swapped(three)));
  EXPECT_EQ(Get(kSbnk + "a_long_file_name"), SampleFile("a_long_file_name", Wave(7), 300));
  EXPECT_EQ(Get(kSbnk + "a_long_file_n~2 "), SampleFile("a_long_file_n~2 ", Wave(8), 300));
  EXPECT_EQ(Get(kSbnk + "a_long_file_n~3 "), SampleFile("a_long_file_n~3 ", Wave(10), 300));
}

// A refused file leaves no new volume behind.
TEST_F(WavImportTest, OtherFormatsAreRefusedAndMakeNoVolume) {
  struct Case {
    const char* label;
    WAVEFORMATEX format;
    std::vector<std::string> format_lines;
  } cases[] = {
      {"stereo", wavtest::Pcm(2, 44100, 16),
       {"   FormatTag : 1", "  # Channels : 2", "nSample Rate : 44100", "        Bits : 16", "        Size : 100"}},
      {"22050 Hz", wavtest::Pcm(1, 22050, 16),
       {"   FormatTag : 1", "  # Channels : 1", "nSample Rate : 22050", "        Bits : 16", "        Size : 200"}},
      {"8 bits", wavtest::Pcm(1, 44100, 8),
       {"   FormatTag : 1", "  # Channels : 1", "nSample Rate : 44100", "        Bits : 8", "        Size : 400"}},
      {"16-bit mono in frames of 4 bytes", acmtest::Format(WAVE_FORMAT_PCM, 1, 44100, 16, 4),
       {"   FormatTag : 1", "  # Channels : 1", "nSample Rate : 44100", "        Bits : 16", "        Size : 100"}},
      {"16-bit mono in frames of 1 byte", acmtest::Format(WAVE_FORMAT_PCM, 1, 44100, 16, 1),
       {"   FormatTag : 1", "  # Channels : 1", "nSample Rate : 44100", "        Bits : 16", "        Size : 400"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    window.log.clear();
    system.draws.push_back(3);
    const std::string path =
        File("refused.wav", wavtest::Riff(wavtest::Fmt16(c.format) + wavtest::Chunk("data", wavtest::Pattern(400))));
    EXPECT_FALSE(ImportWavFile(path));
    std::vector<std::string> want = {"Random Name [SMP 000003]", "---- .WAV File Importer v1.0 Start",
                                     "        File : " + path};
    want.insert(want.end(), c.format_lines.begin(), c.format_lines.end());
    want.insert(want.end(), {"** ERROR - Cannot import file ***", ".WAV files must be: 44.1khz 16-bit Mono!",
                             "---- .WAV File Importer v1.0 Completed", ""});
    EXPECT_THAT(window.log, ElementsAreArray(want));
    EXPECT_THAT(Names("0:5:0"), ::testing::Not(::testing::Contains(::testing::StartsWith("ImportedWAVFiles"))));
    EXPECT_TRUE(Activity().closed);
  }
}

TEST_F(WavImportTest, ImaAdpcmThatDecodesTo44100MonoIsTaken) {
  // A mono block of 256 bytes has a 4-byte header that carries one sample, and 252 bytes of two
  // samples each: 1 + 504 = 505. Two blocks give 1010 frames, or 2020 decoded bytes.
  const WAVEFORMATEX ima = acmtest::Ima(1, 44100, 256);  // 505 frames a block
  const std::string data = wavtest::Pattern(2 * 256, 5);
  const std::vector<uint8_t> decoded = acmtest::DecodeAll(ima, data);
  ASSERT_EQ(decoded.size(), 2u * 1010);
  system.draws = {12};
  const std::string path = File("ima.wav", wavtest::Riff(wavtest::Fmt(ima) + wavtest::Chunk("data", data)));
  EXPECT_TRUE(ImportWavFile(path));
  // The five format lines describe the decoded sound, so the tag is 1 for PCM and not the tag of
  // the file.
  EXPECT_THAT(std::vector<std::string>(window.log.begin() + 3, window.log.begin() + 8),
              ElementsAre("   FormatTag : 1", "  # Channels : 1", "nSample Rate : 44100", "        Bits : 16",
                          "        Size : 1010"));
  EXPECT_EQ(Get(kSmpl + Wave(12)), WaveFile(Wave(12), Swapped(std::string(decoded.begin(), decoded.end()))));
  EXPECT_EQ(Get(kSbnk + Pad("ima.wav")), SampleFile(Pad("ima.wav"), Wave(12), 1010));
}

TEST_F(WavImportTest, FileThatIsNotAWaveRaisesAndLeavesNoActivityWindow) {
  system.draws = {3};
  const auto descriptors = wavtest::OpenDescriptors();
  const std::string path = File("movie.wav", wavtest::Riff(wavtest::Chunk("avih", "xxxx"), "AVI "));
  try {
    ImportWavFile(path);
    ADD_FAILURE() << "no exception";
  } catch (const vcl::Exception& e) {
    EXPECT_EQ(e.Message(), "Not a wave file!");
  }
  EXPECT_THAT(window.log, ElementsAre("Random Name [SMP 000003]")) << "no Completed line";
  ASSERT_EQ(window.activities.size(), 1u);
  EXPECT_TRUE(Activity().closed);
  EXPECT_EQ(ActivityForm, nullptr);
  EXPECT_THAT(Names("0:5:0"), ::testing::Not(::testing::Contains(::testing::StartsWith("ImportedWAVFiles"))))
      << "no volume made for a file that was not taken";
  EXPECT_EQ(wavtest::OpenDescriptors(), descriptors) << "the file is closed";
}

// A failure anywhere leaves no object of the import: the sample is written only after its
// waveform, a waveform whose sample failed is removed, the two take their names together,
// the last box names both and why, and no success line is logged.
TEST_F(WavImportTest, FailedStepsLeaveNeitherObjectAndClaimNoSuccess) {
  enum Missed { Wave5, Sample, Placing, Stopped };  // what failed, for the last box
  struct Case {
    const char* label;
    const char* entry;  // fails on its nth call with `code`; null: the capacity below
    int32_t nth, code;
    int64_t capacity;
    std::string report;  // the first box, or for a listing the logged error; empty: none
    Missed missed;
  } cases[] = {
      {"waveform create", "a3kFCreate", 1, -7, -1, "Could not create new SMPL file on A3k disk - disk full", Wave5},
      {"disk full in the PCM data", nullptr, 0, 0, 176 + 4096 + 100,
       "Could not write PCM structure to SMPL file - disk full", Wave5},
      {"waveform close", "a3kFClose", 1, -1, -1, "Could not write PCM structure to SMPL file - i/o error", Wave5},
      {"sample create", "a3kFCreate", 2, -7, -1, "Could not create new SBNK file on A3k disk - disk full", Sample},
      {"sample structure short", "a3kFWrite", 8, 10, -1,
       "Could not write sample structure to SBNK file - only 10 of 236 bytes were written", Sample},
      {"disk full in the sample", nullptr, 0, 0, 176 + 10000 + 100,
       "Could not write common structure to SBNK file - disk full", Sample},
      {"sample close", "a3kFClose", 2, -1, -1, "Could not write sample structure to SBNK file - i/o error", Sample},
      {"the sample's name tried aside", "a3kFRename", 1, -1, -1, "", Placing},
      {"waveform into place", "a3kFRename", 2, -1, -1, "", Placing},
      {"sample into place, the waveform taken back", "a3kFRename", 3, -12, -1, "", Placing},
      {"volume directory", "a3kMkDir", 1, -16, -1,
       "Could not make directory [0:5:0\\ImportedWAVFiles] on A3k disk - disk is write-protected", Stopped},
      {"type directory", "a3kMkDir", 3, -1, -1,
       "Could not make directory [0:5:0\\ImportedWAVFiles\\SBNK] on A3k disk - i/o error", Stopped},
  };
  const std::string wave = kSmpl + Wave(5), sample = kSbnk + Pad("kick.wav");
  Volume("0:5:0", "ImportedWAVFiles", {"SMPL", "SBNK", "PROG", "SEQU", "SBAC"});  // not new: it stays
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    system.SetDraws({5});
    const std::string file = File("kick.wav", Mono16(wavtest::Pattern(10000)));
    window.log.clear();
    if (c.entry) {
      ASSERT_EQ(Harness().FailCall(c.entry, c.nth, c.code), 0);
    }
    Harness().SetCapacity(c.capacity);
    if (!c.report.empty()) ExpectFatal(c.report);
    const std::string placing = std::string(" - it and the objects with it could not be put in place - ") +
                                (c.code == -12 ? "permission denied" : "i/o error");
    const std::string head = "Imported 0 of 2 objects from " + file + ". Not imported:\n";
    if (c.missed == Wave5)
      dialogs.Expect(vcl::BoxKind::Application, "Import incomplete",
                     head + wave + " - could not be written\n" + sample + " - goes with " + wave +
                         ", which was not imported",
                     vcl::IDOK);
    if (c.missed == Sample)
      dialogs.Expect(vcl::BoxKind::Application, "Import incomplete",
                     head + wave + " - goes with " + sample + ", which was not imported\n" + sample +
                         " - could not be written",
                     vcl::IDOK);
    if (c.missed == Placing)
      dialogs.Expect(vcl::BoxKind::Application, "Import incomplete", head + wave + placing + "\n" + sample + placing,
                     vcl::IDOK);
    EXPECT_FALSE(ImportWavFile(file));
    Harness().SetCapacity(-1);
    EXPECT_TRUE(dialogs.Done());
    EXPECT_TRUE(Names(kSmpl).empty());
    EXPECT_TRUE(Names(kSbnk).empty());
    EXPECT_EQ(Harness().OpenFiles(), 0);
    EXPECT_EQ(Harness().OpenDirs(), 0);
    for (const std::string& line : window.log) EXPECT_EQ(line.rfind("Successfully", 0), std::string::npos) << line;
    EXPECT_EQ(window.log.back(), "");
    Harness().Reset();
    ASSERT_EQ(a3kaspiSetup(), 0);
    ASSERT_EQ(a3kVmmInitialize(), 0);
    ASSERT_EQ(a3kMountAll(), 1);
  }
}

// The names are drawn against listings of the volume: a listing that fails stops the import
// before anything is written, and says so.
TEST_F(WavImportTest, AFailedListingStopsBeforeAnyObject) {
  Volume("0:5:0", "ImportedWAVFiles", {"SMPL", "SBNK", "PROG", "SEQU", "SBAC"});
  struct Case {
    const char* label;
    int32_t nth, code;
    std::string logged, dir;
  } cases[] = {{"waveform listing", 1, -1, " Error: i/o error", kVolume + "\\SMPL"},
               {"sample listing", 4, -5, " Error: bad descriptor", kVolume + "\\SBNK"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    system.SetDraws({5});
    const std::string file = File("kick.wav", Mono16(wavtest::Pattern(100)));
    window.log.clear();
    ASSERT_EQ(Harness().FailCall("a3kReadDirEnt", c.nth, c.code), 0);
    ExpectFatal("Unable to build item list : " + c.dir + c.logged);
    EXPECT_FALSE(ImportWavFile(file));
    EXPECT_THAT(window.log, Contains(c.logged));
    EXPECT_TRUE(Names(kSmpl).empty());
    EXPECT_TRUE(Names(kSbnk).empty());
    EXPECT_EQ(Harness().OpenDirs(), 0);
    Harness().Reset();
    ASSERT_EQ(a3kaspiSetup(), 0);
    ASSERT_EQ(a3kVmmInitialize(), 0);
    ASSERT_EQ(a3kMountAll(), 1);
  }
}

// Every multimedia call on the dropped file failed in turn: the import raises or refuses
// and writes neither object, or it is the one a clean import writes. Nothing stays open.
TEST_F(WavImportTest, FailingReadsOfTheFileLeaveNoObject) {
  const std::string file = File("kick.wav", Mono16(wavtest::Pattern(10000)));
  const auto descriptors = wavtest::OpenDescriptors();
  auto import = [&] {
    system.SetDraws({5});
    return ImportWavFile(file);
  };
  const std::vector<testsupport::SweepFault> plan =
      testsupport::PlanPcFaults([&] { ASSERT_TRUE(import()); }, {"mmioOpen", "mmioClose", "mmioRead", "mmioSeek",
                                                                 "mmioFlush", "mmioGetInfo", "mmioDescend", "mmioAscend"});
  const std::string wave = Get(kSmpl + Wave(5)), sample = Get(kSbnk + Pad("kick.wav"));
  ASSERT_GT(plan.size(), 10u);
  bool done = false;
  std::string raised;
  testsupport::SweepFigures figures;
  testsupport::RunFaults(plan,
                         {[&](const testsupport::SweepFault&) {
                            a3kFRm((kSmpl + Wave(5)).c_str());
                            a3kFRm((kSbnk + Pad("kick.wav")).c_str());
                            window.log.clear();
                            done = false;
                            raised.clear();
                          },
                          [&](const testsupport::SweepFault&) {
                            try {
                              done = import();
                            } catch (const vcl::Exception& e) {
                              raised = e.Message();
                            }
                          },
                          [&](const testsupport::SweepFault&, std::vector<std::string>&) {
                            if (done) {
                              EXPECT_EQ(Get(kSmpl + Wave(5)), wave);
                              EXPECT_EQ(Get(kSbnk + Pad("kick.wav")), sample);
                            } else {
                              EXPECT_FALSE(raised.empty()) << "a refusal says why";
                              EXPECT_TRUE(Names(kSmpl).empty());
                              EXPECT_TRUE(Names(kSbnk).empty());
                              for (const std::string& line : window.log)
                                EXPECT_EQ(line.rfind("Successfully", 0), std::string::npos) << line;
                            }
                            EXPECT_EQ(Harness().OpenFiles(), 0);
                            EXPECT_EQ(Harness().OpenDirs(), 0);
                            EXPECT_EQ(wavtest::OpenDescriptors(), descriptors);
                            EXPECT_EQ(ActivityForm, nullptr);
                          }},
                         figures);
  testsupport::PrintFigures("PC faults of a WAV import", figures);
}

}  // namespace
