// The WAV import with the real main window: its partition path and its activity window.
#include <gmock/gmock.h>

#include <QApplication>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <map>

#include "platform/ole/ole.h"

#include "tests/formats/wav_files.h"
#include "tests/support/WidgetEvents.h"
#include "tests/ui/ActivityPaints.h"
#include "tests/ui/MainWindowFixture.h"
#include "tests/ui/RealPointer.h"
#include "ui/BrimvaleInfoForm.h"
#include "volumes/a3kfsfunctions.h"

namespace {

// Runs ImportWavFile against the main window with a scripted random draw and tick count, so object
// names and paint times are the same in each run. Source files lie in a directory of the PC, the
// results on the test disk.
class WavImportWindowTest : public MainWindowTest {
 protected:
  testsupport::TempDir pc;

  std::string File(const std::string& name, const std::string& bytes) {
    testsupport::WriteHostFile(pc / name, bytes);
    return pc / name;
  }
  // Frames here are sample frames: one channel of 16 bits takes 2 bytes each, so 700 frames make
  // 1400 bytes of data.
  std::string Wave(const std::string& name, size_t frames) {
    return File(name, wavtest::Riff(wavtest::Fmt16(wavtest::Pcm(1, 44100, 16)) +
                                    wavtest::Chunk("data", wavtest::Pattern(2 * frames))));
  }
};

// 3000 blocks with the tick count moving 1 ms at each reading, once a block: 16 blocks a
// frame. At every step the window's paints are at most a frame behind the import, no frame
// paints more than a frame's worth, and the last paints show where the import ended.
TEST_F(WavImportWindowTest, ActivityWindowPaintsEveryFrameOfALongImport) {
  Start();
  system.draws = {42};
  system.tick_step = 1;
  // The 100 frames taken off leave a last block of 412, so a short block is covered too. 1535900
  // frames over 300 gauge steps give 5119 frames a step.
  constexpr int kBlocks = 3000, kFrames = kBlocks * 512 - 100, kPerStep = kFrames / 300;
  const std::string path = Wave("long.wav", kFrames);
  ActivityPaints watch(system);
  // The title is the first reading; block b (from 1) is the reading after it.
  auto gauge_after_blocks = [](int64_t b) { return static_cast<int>(std::min<int64_t>(300, b * 512 / kPerStep)); };
  int steps = 0, screens = 0;
  // Runs inside the import, at each reading of the tick count. A failed ASSERT leaves only this
  // lambda; the import itself goes on.
  system.on_tick = [&](uint32_t tick) {
    ++steps;
    TInfoForm* form = ActivityPaints::Shown();
    ASSERT_NE(form, nullptr);
    const ActivityPaint* gauge = watch.Last(true);
    const ActivityPaint* text = watch.Last(false);
    ASSERT_TRUE(gauge && text) << "painted before the first step";
    // What was painted last is what the controls hold.
    EXPECT_EQ(text->text, form->ReportText->toPlainText().toStdString()) << "at tick " << tick;
    EXPECT_EQ(gauge->progress, form->ProgressGauge->Progress()) << "at tick " << tick;
    // ... and the controls are at most a frame behind the blocks read.
    const int64_t blocks_done = std::min<int64_t>(kBlocks, int64_t{tick} - 2);
    EXPECT_GE(form->ProgressGauge->Progress(), gauge_after_blocks(blocks_done - TInfoForm::FrameTicks))
        << "at tick " << tick;
    if (testsupport::RealDisplay() && tick % 250 == 0) {
      EXPECT_TRUE(watch.ScreenShowsControls(form)) << "at tick " << tick;
      ++screens;
    }
  };
  ASSERT_TRUE(ImportWavFile(path));
  // The lambda holds references to locals of this test, so it must be gone before they are.
  system.on_tick = nullptr;
  // One reading for the title, one for each block and one for the message shown while the import
  // saves.
  EXPECT_EQ(steps, kBlocks + 2);

  std::map<uint32_t, int> gauge_paints;
  // Gauge paints are grouped by slices of FrameTicks: with 16 ticks a frame, ticks 32 to 47 fall
  // into group 2.
  for (const ActivityPaint& p : watch.paints)
    if (p.gauge) ++gauge_paints[p.tick / TInfoForm::FrameTicks];
  for (const auto& [frame, n] : gauge_paints) EXPECT_LE(n, 2) << "frame " << frame;
  // A paint at each step would make at least 3000; the limit is 750.
  EXPECT_LT(watch.paints.size(), size_t{kBlocks} / 4) << "the steps between frames paint nothing";

  ASSERT_NE(watch.Last(true), nullptr);
  EXPECT_EQ(watch.Last(true)->progress, 300) << "the gauge painted full";
  const std::string text = watch.Last(false)->text;
  // Takes the last line of the text. Without any line break rfind gives npos, and npos + 1 is 0,
  // so the whole text is taken.
  EXPECT_EQ(text.substr(text.rfind('\n') + 1), "Converting sample data to A3k File format...")
      << "the message shown while the import saves";
  if (testsupport::RealDisplay()) {
    // Every 250th tick from 250 to 3000 makes 12 looks at the screen; another number would mean
    // that some were skipped.
    EXPECT_EQ(screens, 12);
  }
}

// Notes, for each kind of event, whether it reached its handler while an import ran.
class DeliveryWatch : public QObject {
 public:
  // A filter on the application sees each event before its receiver does, so it is noted ahead of
  // any handler it starts.
  explicit DeliveryWatch(TBrimvaleMain& w) : w_(w) { qApp->installEventFilter(this); }
  ~DeliveryWatch() override { qApp->removeEventFilter(this); }
  std::vector<std::pair<std::string, bool>> seen;  // kind, during an import
  // The activity window exists only while an import runs, so a non-null ActivityForm marks the
  // moment as inside one.
  void Note(const std::string& kind) { seen.emplace_back(kind, ActivityForm != nullptr); }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    // The release is noted and not the press, because a button clicks when it is released.
    if (o == w_.RescanBtn && e->type() == QEvent::MouseButtonRelease) Note("click");
    if (o == w_.PartitionList && e->type() == QEvent::KeyPress) Note("key");
    if (o == &w_ && e->type() == ole::DropFilesEvent::EventType()) Note("drop");
    if (o == &w_ && e->type() == QEvent::Close) Note("close");
    // False lets the event go on to its receiver; the watch only looks.
    return false;
  }

 private:
  TBrimvaleMain& w_;
};

// A click, a key, a further drop, a close request, a timer and a queued call that arrive
// while a dropped file is imported wait until the import has ended.
TEST_F(WavImportWindowTest, EventsThatArriveDuringAnImportWaitForItsEnd) {
  TBrimvaleMain& w = Start();
  w.move(0, 0);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  // On the X server the pointer clicks the button as well, through the window system.
  const size_t expected = testsupport::RealDisplay() ? 8 : 7;
  system.draws = {42, 43};
  system.tick_step = 1;
  // 400 blocks take the first import well past tick 100, where the other events are sent. Each of
  // the two imports uses one draw.
  const std::string first = Wave("first.wav", 400 * 512), second = Wave("second.wav", 10);
  dialogs.Expect(vcl::BoxKind::MessageDialog, "Confirm", "Are you sure you want to exit?", vcl::IDNO);
  DeliveryWatch watch(w);
  system.on_tick = [&](uint32_t tick) {
    // The equality sends the events a single time, in the middle of the first import.
    if (tick != 100) return;
    const QPoint mid = w.RescanBtn->rect().center();
    const QPointF global(w.RescanBtn->mapToGlobal(mid));
    // postEvent takes ownership of the event, so it must come from new and must not be deleted
    // here.
    QCoreApplication::postEvent(w.RescanBtn, new QMouseEvent(QEvent::MouseButtonPress, mid, global, Qt::LeftButton,
                                                             Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(w.RescanBtn, new QMouseEvent(QEvent::MouseButtonRelease, mid, global, Qt::LeftButton,
                                                             Qt::NoButton, Qt::NoModifier));
    QCoreApplication::postEvent(w.PartitionList, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
    QCoreApplication::postEvent(&w, new ole::DropFilesEvent(ole::MakeDropHandle({second})));
    QCoreApplication::postEvent(&w, new QCloseEvent);
    if (testsupport::RealDisplay()) {
      testsupport::PointerTo(QPoint(global.toPoint()));
      testsupport::PointerButton(true);
      testsupport::PointerButton(false);
    }
    QTimer::singleShot(0, &w, [&] { watch.Note("timer"); });
    QMetaObject::invokeMethod(&w, [&] { watch.Note("queued call"); }, Qt::QueuedConnection);
  };
  QCoreApplication::postEvent(&w, new ole::DropFilesEvent(ole::MakeDropHandle({first})));
  // The import starts from the event loop, as a real drop does. The limit of 200 rounds ends the
  // wait if an event never arrives, so the test fails instead of hanging.
  for (int i = 0; i < 200 && watch.seen.size() < expected; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  system.on_tick = nullptr;

  std::vector<std::string> kinds;
  for (const auto& [kind, during] : watch.seen) {
    // Leaves out the first drop, the one that starts the import; the second is checked like the
    // rest. The kind is added to the list only after this test, or the first drop would find
    // itself.
    if (kind != "drop" || kinds.end() != std::find(kinds.begin(), kinds.end(), "drop")) {
      EXPECT_FALSE(during) << kind << " handled during the import";
    }
    kinds.push_back(kind);
  }
  // Compared without order: the events must all arrive after the import, but not in a fixed
  // sequence.
  std::vector<std::string> want = {"drop", "click", "key", "drop", "close", "timer", "queued call"};
  if (testsupport::RealDisplay()) want.push_back("click");
  EXPECT_THAT(kinds, ::testing::UnorderedElementsAreArray(want));
  const auto& log = w.LogLines();
  auto at = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) - log.begin(); };
  EXPECT_LT(at("Successfully imported 1 out of 1 file(s)."), at("Processing File : [" + second + "]"));
  EXPECT_TRUE(dialogs.Done()) << "the exit question came, after the import";
  EXPECT_TRUE(w.VolumeList) << "answered No: the driver stays";
}

TEST_F(WavImportWindowTest, ImportsIntoTheWindowsPartitionAndFreesItsActivityWindow) {
  TBrimvaleMain& w = Start();
  system.draws = {42};
  const std::string pcm = wavtest::Pattern(2 * 700);
  ASSERT_TRUE(ImportWavFile(File("kick.wav", wavtest::Riff(wavtest::Fmt16(wavtest::Pcm(1, 44100, 16)) +
                                                           wavtest::Chunk("data", pcm)))));
  const std::string smpl = testsupport::GetA3kFile("0:5:0\\ImportedWAVFiles\\SMPL\\SMP 000042    -L");
  // The waveform file is 176 bytes longer than its PCM data, here 1576 in all, and carries its own
  // name at offset 50.
  ASSERT_EQ(smpl.size(), 176 + pcm.size());
  EXPECT_EQ(smpl.substr(50, 16), "SMP 000042    -L");
  const std::string sbnk = testsupport::GetA3kFile("0:5:0\\ImportedWAVFiles\\SBNK\\kick.wav        ");
  ASSERT_EQ(sbnk.size(), 356u);
  // The bank, named after the WAV file, refers to the waveform by that same 16-character name. If
  // the two differed, the bank would point at nothing.
  EXPECT_EQ(sbnk.substr(120, 16), "SMP 000042    -L");
  EXPECT_EQ(w.LogLines().back(), "");
  // qobject_cast gives null for a widget of another class, so any activity window still alive
  // fails here.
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
  // The name is drawn and logged before the contents are found not to be a wave; nothing else may
  // reach the log.
  EXPECT_THAT(LogFrom(before), ::testing::ElementsAre("Random Name [SMP 000042]"));
  for (QWidget* top : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<TInfoForm*>(top), nullptr);
  EXPECT_EQ(ActivityForm, nullptr);
  EXPECT_EQ(Harness().OpenFiles(), 0);
}

}  // namespace
