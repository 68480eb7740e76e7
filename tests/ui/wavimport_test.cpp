// The WAV import with the real main window: its partition path and its activity window.
#include <gmock/gmock.h>

#include <QApplication>

#include "tests/formats/wav_files.h"
#include "tests/ui/MainWindowFixture.h"
#include "ui/BrimvaleInfoForm.h"
#include "volumes/a3kfsfunctions.h"

namespace {

class WavImportWindowTest : public MainWindowTest {
 protected:
  testsupport::TempDir pc;

  std::string File(const std::string& name, const std::string& bytes) {
    testsupport::WriteHostFile(pc / name, bytes);
    return pc / name;
  }
};

TEST_F(WavImportWindowTest, ImportsIntoTheWindowsPartitionAndFreesItsActivityWindow) {
  TBrimvaleMain& w = Start();
  system.draws = {42};
  const std::string pcm = wavtest::Pattern(2 * 700);
  ASSERT_TRUE(ImportWavFile(File("kick.wav", wavtest::Riff(wavtest::Fmt16(wavtest::Pcm(1, 44100, 16)) +
                                                           wavtest::Chunk("data", pcm)))));
  const std::string smpl = testsupport::GetA3kFile("0:5:0\\ImportedWAVFiles\\SMPL\\SMP 000042    -L");
  ASSERT_EQ(smpl.size(), 176 + pcm.size());
  EXPECT_EQ(smpl.substr(50, 16), "SMP 000042    -L");
  const std::string sbnk = testsupport::GetA3kFile("0:5:0\\ImportedWAVFiles\\SBNK\\kick.wav        ");
  ASSERT_EQ(sbnk.size(), 356u);
  EXPECT_EQ(sbnk.substr(120, 16), "SMP 000042    -L");
  EXPECT_EQ(w.LogLines().back(), "");
  for (QWidget* top : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<TInfoForm*>(top), nullptr);
  EXPECT_EQ(ActivityForm, nullptr);
}

TEST_F(WavImportWindowTest, FileThatIsNotAWaveLeavesNoActivityWindowBehind) {
  TBrimvaleMain& w = Start();
  const size_t before = w.LogLines().size();
  system.draws = {42};
  const std::string path = File("notes.wav", "just some text, not RIFF at all");
  try {
    ImportWavFile(path);
    ADD_FAILURE() << "no exception";
  } catch (const vcl::Exception& e) {
    EXPECT_EQ(e.Message(), "Not a wave file!");
  }
  EXPECT_THAT(LogFrom(before), ::testing::ElementsAre("Random Name [SMP 000042]"));
  for (QWidget* top : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<TInfoForm*>(top), nullptr);
  EXPECT_EQ(ActivityForm, nullptr);
  EXPECT_EQ(Harness().OpenFiles(), 0);
}

}  // namespace
