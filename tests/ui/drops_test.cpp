// Drops from other programs on the main window: Qt's drag and drop events reach the drop
// target, which sends the control drag messages, and files that no control takes are
// imported by the file-drop handler.
#include <gmock/gmock.h>

#include <filesystem>
#include <functional>

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTreeView>
#include <QUrl>

#include "disk/zentrioInterface.h"
#include "tests/formats/wav_files.h"
#include "tests/support/WidgetEvents.h"
#include "tests/ui/MainWindowFixture.h"
#include "tests/ui/RealPointer.h"
#include "ui/DropTarget.h"
#include "ui/HETreeView.h"
#include "volumes/a3kfsfunctions.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

namespace {

// Tests reach the import by two ways: DropFiles sends Qt events to a widget and so passes the
// window's drop target, while a test that calls WMDropFiles itself starts behind it and needs no
// visible window.
class DropsTest : public MainWindowTest {
 protected:
  // PC files for the drops are written below this directory by File, so the paths expected in the
  // log are built from it.
  testsupport::TempDir pc;

  // Drags are placed by the position of widgets on the screen, so the window has to be exposed
  // before a position is mapped. The check is an EXPECT because a function that returns a value
  // cannot use ASSERT.
  TBrimvaleMain& Shown() {
    TBrimvaleMain& w = Start();
    w.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    return w;
  }

  // The name may hold directories, which are created first; for "t2/x1.Wav" the directory t2 is
  // made and the full path comes back as it will appear in the log.
  std::string File(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(pc / name).parent_path());
    testsupport::WriteHostFile(pc / name, bytes);
    return pc / name;
  }

  // A good WAV file with 2 * 300 = 600 bytes in its data chunk, that is 300 values of 16 bits; the
  // end-to-end test finds the same 600 in the size of the imported sample.
  static std::string Wav() {
    return wavtest::Riff(wavtest::Fmt16(wavtest::Pcm(1, 44100, 16)) + wavtest::Chunk("data", wavtest::Pattern(2 * 300)));
  }

  // A drag of local files from another program, over `widget` at its centre, then dropped
  // there; the posted file-drop message is delivered before it returns. The effect that the
  // dragging program is told.
  static Qt::DropAction DropFiles(QWidget* widget, const std::vector<std::string>& paths, Qt::KeyboardModifiers keys = {}) {
    // Qt's drag events keep a pointer to this object and do not copy it, so it has to live until
    // the drop event has been handled.
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& p : paths) urls << QUrl::fromLocalFile(QString::fromStdString(p));
    data.setUrls(urls);
    const QPointF at = QRectF(widget->rect()).center();
    // Three actions are offered, so a copy coming back is the choice of the target and not the one
    // thing it could answer.
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    // Enter, move and drop follow in the order Qt itself keeps. The first two take whole pixels,
    // the drop event a floating point position, hence the conversion here and not below.
    QDragEnterEvent enter(at.toPoint(), offered, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(widget, &enter);
    QDragMoveEvent move(at.toPoint(), offered, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(widget, &move);
    QDropEvent drop(at, offered, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(widget, &drop);
    QCoreApplication::processEvents();
    // A drop event carries a proposed action even when nobody took it, so the accepted flag must
    // be asked first; otherwise a refused drop would look like a copy or a move.
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
  }

  // The screen position at the middle of a control. A VCL control is measured by its client
  // widget; a plain widget such as the tool bar, for which ControlOf gives null, by itself.
  static QPoint Centre(QWidget* control) {
    QWidget* client = vcl::ControlOf(control) ? vcl::ControlOf(control)->ClientWidget() : control;
    return client->mapToGlobal(client->rect().center());
  }

  static ole::POINTL At(const QPoint& p) { return ole::POINTL{p.x(), p.y()}; }

  // Names on the sampler disk are padded to 16 characters, so "kick.wav" with its 8 characters has
  // to be filled up before the path matches the imported bank.
  std::string Sample(const std::string& name) {
    return testsupport::GetA3kFile("0:5:0\\ImportedWAVFiles\\SBNK\\" + testsupport::Pad16(name));
  }
};

TEST_F(DropsTest, WavDroppedOnTheTreeFromADeepFolderIsImportedEndToEnd) {
  TBrimvaleMain& w = Shown();
  system.draws = {42};
  const std::string path = File(std::string(60, 'd') + "/" + std::string(50, 'e') + "/kick.wav", Wav());
  ASSERT_GT(path.size(), 100u);
  const size_t from = w.LogLines().size();
  const int flushes = Harness().CallCount("a3kFlush");

  EXPECT_EQ(DropFiles(w.VolTree->viewport(), {path}), Qt::CopyAction);

  const auto log = LogFrom(from);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "Processing File : [" + path + "]");
  EXPECT_THAT(log, Contains("Successfully imported 1 out of 1 file(s)."));
  EXPECT_THAT(log, Not(Contains(::testing::HasSubstr("Cannot import unrecognized file type"))));
  EXPECT_GT(log.size(), 2u) << "the importer's own lines come between";
  EXPECT_EQ(Harness().CallCount("a3kFlush"), flushes + 2) << "the placement's record, then the commit";
  EXPECT_EQ(testsupport::GetA3kFile("0:5:0\\ImportedWAVFiles\\SMPL\\SMP 000042    -L").size(), 176u + 600u);
  EXPECT_EQ(Sample("kick.wav").substr(120, 16), "SMP 000042    -L");
  EXPECT_EQ(w.PartitionList->currentIndex(), 0);
  EXPECT_GT(w.VolTree->Items().Count(), 0);
  EXPECT_TRUE(w.isEnabled());
}

// Each file holds the same good WAV data, so the name alone decides. The extension counts in
// either case and only at the end: "yamaha.sym.wav" is a WAV, "x.wav.txt" is not, and in
// "dir.wav/x" the ".wav" belongs to the directory.
TEST_F(DropsTest, DroppedNamesGoToTheirImport) {
  TBrimvaleMain& w = Start();
  struct Case {
    const char* name;
    bool wav;  // a WAV import (the file is a good WAV file); else unrecognised
  } cases[] = {
      {"x1.Wav", true},      {"X2.WAV", true}, {"yamaha.sym.wav", true}, {"a\\b:c/d.wav", true},
      {"x.wave", false},     {"b.txt", false}, {"noext", false},         {"x.wav.txt", false},
      {"dir.wav/x", false},
  };
  int draw = 1;
  for (const Case& c : cases) {
    // Fresh numbers for each case, 11 to 13 for the first and 21 to 23 for the second, so that two
    // imports do not ask for the same sample name.
    system.draws = {draw * 10 + 1, draw * 10 + 2, draw * 10 + 3};
    ++draw;
    // The counter has already moved on, so the first case lies in directory t2. A name with a
    // slash, such as "dir.wav/x", gets its further directory from File.
    const std::string path = File(std::string("t") + std::to_string(draw) + "/" + c.name, Wav());
    const size_t from = w.LogLines().size();
    // The message is built by hand and handed to the handler, which leaves the drop target and the
    // event loop out of this test.
    TWMDropFiles message{ole::MakeDropHandle({path})};
    w.WMDropFiles(message);
    const auto log = LogFrom(from);
    EXPECT_EQ(log.front(), "Processing File : [" + path + "]") << c.name;
    EXPECT_THAT(log, Contains(std::string("Successfully imported ") + (c.wav ? "1" : "0") + " out of 1 file(s).")) << c.name;
    if (!c.wav) {
      // The refusal comes directly after the "Processing File" line, hence the fixed index.
      EXPECT_EQ(log[1], "Cannot import unrecognized file type : " + path) << c.name;
    }
  }
}

TEST_F(DropsTest, MixedDropCountsWhatWasImported) {
  TBrimvaleMain& w = Start();
  system.draws = {7};
  const std::string a = File("a.wav", Wav()), b = File("b.txt", "text");
  size_t from = w.LogLines().size();
  TWMDropFiles mixed{ole::MakeDropHandle({a, b})};
  w.WMDropFiles(mixed);
  EXPECT_THAT(LogFrom(from), Contains("Successfully imported 1 out of 2 file(s)."));
}

// A file whose import raised shows its message and costs only itself: the files after it are
// imported, the batch is summed up, committed once and rescanned.
TEST_F(DropsTest, AFileWhoseImportRaisedCostsOnlyItself) {
  TBrimvaleMain& w = Start();
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes
    size_t bad;  // the file whose import raises
    std::function<std::string(const std::string&)> message;  // its message, by its path
  } cases[] = {
      {"empty archive, then a WAV", {{"empty.a3k", ""}, {"ok_second.wav", Wav()}}, 0,
       [](const std::string& path) {
         return "Cannot open .a3k ArKive file \"" + path + "\": the file is shorter than the 1110-byte header.";
       }},
      {"seven WAVs, the sixth broken",
       {{"w1.wav", Wav()}, {"w2.wav", Wav()}, {"w3.wav", Wav()}, {"w4.wav", Wav()}, {"w5.wav", Wav()},
        {"w6.wav", "not RIFF"}, {"w7.wav", Wav()}},
       5, [](const std::string&) { return std::string("Not a wave file!"); }},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ++run;
    std::vector<int32_t> draws;
    for (size_t i = 0; i < c.files.size(); ++i) draws.push_back(run * 100 + static_cast<int32_t>(i));
    system.SetDraws(draws);
    std::vector<std::string> paths;
    for (const auto& [name, bytes] : c.files) paths.push_back(File("run" + std::to_string(run) + "/" + name, bytes));
    dialogs.Expect(vcl::BoxKind::Application, vcl::ApplicationTitle(), c.message(paths[c.bad]), vcl::IDOK);
    const size_t from = w.LogLines().size();
    const int flushes = Harness().CallCount("a3kFlush");
    const int mounts = Harness().CallCount("a3kMountAll");

    TWMDropFiles message{ole::MakeDropHandle(paths)};
    w.WMDropFiles(message);

    EXPECT_TRUE(dialogs.Done());
    const auto log = LogFrom(from);
    auto at = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) - log.begin(); };
    for (size_t i = 1; i < paths.size(); ++i)
      EXPECT_LT(at("Processing File : [" + paths[i - 1] + "]"), at("Processing File : [" + paths[i] + "]")) << i;
    const std::string summary = "Successfully imported " + std::to_string(paths.size() - 1) + " out of " +
                                std::to_string(paths.size()) + " file(s).";
    EXPECT_LT(at("Processing File : [" + paths.back() + "]"), at(summary));
    EXPECT_LT(at(summary), static_cast<long>(log.size()));
    for (size_t i = 0; i < c.files.size(); ++i) {
      if (i == c.bad) continue;
      EXPECT_EQ(Sample(c.files[i].first).substr(0, 4), "FSFS") << c.files[i].first;
    }
    // One for each placement's record (one group per WAV), then the commit.
    EXPECT_EQ(Harness().CallCount("a3kFlush"), flushes + static_cast<int>(paths.size()));
    EXPECT_GT(Harness().CallCount("a3kMountAll"), mounts) << "rescanned";
    EXPECT_TRUE(w.isEnabled());
    EXPECT_FALSE(VolumeOperationRunning());
  }
}

TEST_F(DropsTest, FloppyArchiveNameInAnyCaseGoesToItsImport) {
  TBrimvaleMain& w = Start();
  for (const char* name : {"YAMAHA.SYM", "yamaha.sym", "Yamaha.Sym"}) {
    const std::string path = File(std::string("f") + name + "/" + name, "not a floppy archive");
    for (int twice = 0; twice < 2; ++twice)
      dialogs.Expect(vcl::BoxKind::Application, "Import", path + " holds no entry that can be imported.", vcl::IDOK);
    size_t from = w.LogLines().size();
    const bool direct_result = ImportSymFile(path);
    const auto direct = LogFrom(from);
    ASSERT_FALSE(direct.empty()) << "the import reports itself";
    from = w.LogLines().size();
    TWMDropFiles message{ole::MakeDropHandle({path})};
    w.WMDropFiles(message);
    const auto log = LogFrom(from);
    ASSERT_GT(log.size(), direct.size() + 1);
    EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.begin() + 1 + static_cast<long>(direct.size())), direct)
        << name;
    EXPECT_EQ(log[1 + direct.size()],
              std::string("Successfully imported ") + (direct_result ? "1" : "0") + " out of 1 file(s).");
  }
}

// Until the partition is committed the imported objects may not be on the disk: a failed
// commit is reported, and the summary counts nothing as imported.
TEST_F(DropsTest, FailedCommitIsReportedAndNothingCountsAsImported) {
  TBrimvaleMain& w = Start();
  system.draws = {3};
  const std::string a = File("a.wav", Wav());
  const size_t from = w.LogLines().size();
  ASSERT_EQ(Harness().FailCall("a3kFlush", 2, -1), 0);  // the first commits the placement's record
  const std::string error = "Could not flush partition [0:5:0]. Error: i/o error";
  dialogs.Expect(vcl::BoxKind::Plain, "Error", error, vcl::IDOK);
  TWMDropFiles message{ole::MakeDropHandle({a})};
  w.WMDropFiles(message);
  EXPECT_TRUE(dialogs.Done());
  const auto log = LogFrom(from);
  EXPECT_THAT(log, Contains(error));
  EXPECT_THAT(log, Contains("Successfully imported 0 out of 1 file(s)."));
}

// A batch that changed nothing on the disk loses nothing when its commit fails: only the
// imports' own failures are said, and no file counts as imported.
TEST_F(DropsTest, FailedCommitAfterNothingWasWrittenSaysNothing) {
  struct Case {
    const char* label;
    std::function<void(testsupport::TestDisk&)> before_start;
    std::function<void()> before_drop;
    std::string refused;  // the import's own box
    bool txt;             // a text file is dropped before the WAV file
  } cases[] = {
      {"no partition",
       [](testsupport::TestDisk& d) { std::filesystem::remove_all(d.Root() + "/0:5:0"); }, [] {},
       "Unable to build item list : <insert\\ImportedWAVFiles\\SMPL Error: invalid name", true},
      {"no mount", [](testsupport::TestDisk&) { testsupport::DriverHarness::Get().FailCall("a3kMountAll", 1, -1); },
       [] {},
       "Unable to build item list : \\ImportedWAVFiles\\SMPL Error: partition not mounted", false},
      {"volume directory refused", [](testsupport::TestDisk&) {},
       [] {
         testsupport::DriverHarness::Get().FailCall("a3kMkDir", 1, -7);
         testsupport::DriverHarness::Get().FailCall("a3kFlush", 1, -1);
       },
       "Could not make directory [0:5:0\\ImportedWAVFiles] on A3k disk - disk full", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    {
      testsupport::TestDisk fresh;
      c.before_start(fresh);
      TBrimvaleMain& w = Start();
      const std::string a = File("a.wav", Wav()), b = File("b.txt", "text");
      c.before_drop();
      dialogs.Expect(vcl::BoxKind::Application, "Fatal Error", c.refused, vcl::IDOK);
      const size_t from = w.LogLines().size();
      TWMDropFiles message{ole::MakeDropHandle(c.txt ? std::vector<std::string>{b, a} : std::vector<std::string>{a})};
      w.WMDropFiles(message);
      EXPECT_TRUE(dialogs.Done());
      const auto log = LogFrom(from);
      EXPECT_THAT(log, Not(Contains(::testing::HasSubstr("Could not flush partition"))));
      EXPECT_THAT(log, Contains("Successfully imported 0 out of " + std::string(c.txt ? "2" : "1") + " file(s)."));
      window.reset();
    }
  }
}

// An import that wrote part of its objects and then failed changed the disk: its failed
// commit is said, after the import's own box.
TEST_F(DropsTest, FailedCommitAfterAPartialImportIsReported) {
  TBrimvaleMain& w = Start();
  system.draws = {5};
  const std::string a = File("a.wav", Wav());
  ASSERT_EQ(Harness().FailCall("a3kFCreate", 2, -7), 0);
  ASSERT_EQ(Harness().FailCall("a3kFlush", 1, -1), 0);
  dialogs.Expect(vcl::BoxKind::Application, "Fatal Error", "Could not create new SBNK file on A3k disk - disk full",
                 vcl::IDOK);
  const std::string volume = "0:5:0\\ImportedWAVFiles";
  dialogs.Expect(vcl::BoxKind::Application, "Import incomplete",
                 "Imported 0 of 2 objects from " + a + ". Not imported:\n" + volume +
                     "\\SMPL\\SMP 000005    -L - goes with " + volume + "\\SBNK\\" + testsupport::Pad16("a.wav") +
                     ", which was not imported\n" + volume + "\\SBNK\\" + testsupport::Pad16("a.wav") +
                     " - could not be written",
                 vcl::IDOK);
  dialogs.Expect(vcl::BoxKind::Plain, "Error", "Could not flush partition [0:5:0]. Error: i/o error", vcl::IDOK);
  const size_t from = w.LogLines().size();
  TWMDropFiles message{ole::MakeDropHandle({a})};
  w.WMDropFiles(message);
  EXPECT_TRUE(dialogs.Done());
  const auto log = LogFrom(from);
  EXPECT_THAT(log, Contains("Could not flush partition [0:5:0]. Error: i/o error"));
  EXPECT_THAT(log, Contains("Successfully imported 0 out of 1 file(s)."));
}

// No file at all is still a complete batch, unlike one that ends with an exception: it flushes
// once, rescans and writes its summary with 0 out of 0.
TEST_F(DropsTest, EmptyDropStillFlushesRescansAndLists) {
  TBrimvaleMain& w = Start();
  const size_t from = w.LogLines().size();
  const int flushes = Harness().CallCount("a3kFlush");
  const int mounts = Harness().CallCount("a3kMountAll");
  TWMDropFiles message{ole::MakeDropHandle({})};
  w.WMDropFiles(message);
  EXPECT_THAT(LogFrom(from), Contains("Successfully imported 0 out of 0 file(s)."));
  EXPECT_EQ(Harness().CallCount("a3kFlush"), flushes + 1);
  // Only a rise is asked for, as the number of mounts that a rescan makes is not what this test
  // fixes.
  EXPECT_GT(Harness().CallCount("a3kMountAll"), mounts);
}

TEST_F(DropsTest, NoSecondBatchOrCloseWhileOneRuns) {
  TBrimvaleMain& w = Start();
  const std::string a = File("a.wav", Wav());
  const size_t from = w.LogLines().size();
  {
    MainWindowBusy busy;
    TWMDropFiles message{ole::MakeDropHandle({a})};
    w.WMDropFiles(message);
    EXPECT_FALSE(w.close()) << "closing unloads the driver under the batch";
  }
  EXPECT_EQ(LogFrom(from), std::vector<std::string>{});
  // The close request was kept, and is answered now that nothing runs.
  dialogs.Expect(vcl::BoxKind::MessageDialog, "Confirm", "Are you sure you want to exit?", vcl::IDNO);
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialogs.Done());
}

// Sends the same kind of drop to widgets of both sorts: over the first three the files go to the
// import, while the last three are controls that keep the drop to themselves.
TEST_F(DropsTest, WhereDroppedFilesGo) {
  TBrimvaleMain& w = Shown();
  struct Case {
    const char* label;
    QWidget* widget;
    bool imported;
  } cases[] = {
      {"volume tree", w.VolTree->viewport(), true},
      {"log page", w.FileSystemLogMemo->viewport(), true},
      {"tool bar", w.MVToolBar, true},
      {"sample pool", vcl::ControlOf(w.SPoolLV)->ClientWidget(), false},
      {"program view", vcl::ControlOf(w.ProgEditLV)->ClientWidget(), false},
      {"CD builder list", vcl::ControlOf(w.Vol2CDLV)->ClientWidget(), false},
  };
  int draw = 1;
  for (const Case& c : cases) {
    // The widget must lie on the current page before it is dropped on. The log has a page of its
    // own and the CD builder list another, so both page controls are set for each case.
    w.MainPageControl->setCurrentWidget(c.widget == w.FileSystemLogMemo->viewport() ? w.TSLogSheet : w.TSExplorerSheet);
    w.EditPage->setCurrentWidget(c.widget == vcl::ControlOf(w.Vol2CDLV)->ClientWidget() ? w.Vol2CDPage : w.pgmEditPage);
    system.draws = {draw * 10 + 1, draw * 10 + 2, draw * 10 + 3};
    ++draw;
    // Both directory and name change with the case: w2/x2.wav, then w3/x3.wav. The imported banks
    // therefore do not share a name.
    const std::string path = File(std::string("w") + std::to_string(draw) + "/x" + std::to_string(draw) + ".wav", Wav());
    const size_t from = w.LogLines().size();
    // Where the files were taken for import, a copy; where a control took the drop and did
    // nothing with it, no effect, so that the dragging program keeps its files.
    EXPECT_EQ(DropFiles(c.widget, {path}), c.imported ? Qt::CopyAction : Qt::IgnoreAction) << c.label;
    // One comparison covers both directions: an import must leave lines in the log, and a drop
    // kept by a control must leave none.
    EXPECT_EQ(!LogFrom(from).empty(), c.imported) << c.label;
  }
}

// Data of a dragging program that answers a set number of reads and then has gone.
class LeavingSource : public QMimeData {
 public:
  explicit LeavingSource(const std::string& path) : url_(QUrl::fromLocalFile(QString::fromStdString(path))) {}
  // Starts high so that the reads of enter and move do not use it up; the test lowers it just
  // before the drop. It is mutable because retrieveData is const.
  mutable int answers = 1000;
  // The two questions about formats do not count as reads, so the source goes on offering a file
  // list even after its data has gone.
  bool hasFormat(const QString& type) const override { return type == "text/uri-list"; }
  QStringList formats() const override { return {"text/uri-list"}; }

 protected:
  // When the answers are used up an invalid value comes back, which QMimeData::urls() turns into
  // an empty list and not into an error.
  QVariant retrieveData(const QString& type, QMetaType) const override {
    if (type != "text/uri-list" || answers <= 0) return {};
    --answers;
    return QVariant(QList<QVariant>{url_});
  }

 private:
  QUrl url_;
};

// The drop decides and builds its paths from one read of the dragged list: a source that
// answers once more at the drop gives its file to the import, not an empty batch.
TEST_F(DropsTest, DropReadsTheDraggedListOnce) {
  TBrimvaleMain& w = Shown();
  system.draws = {42};
  const std::string path = File("once.wav", Wav());
  LeavingSource data(path);
  QWidget* tree = w.VolTree->viewport();
  const QPoint at = tree->rect().center();
  const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
  QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, {});
  QApplication::sendEvent(tree, &enter);
  QDragMoveEvent move(at, offered, &data, Qt::LeftButton, {});
  QApplication::sendEvent(tree, &move);
  const size_t from = w.LogLines().size();
  // Set after enter and move, so their reads do not matter. From here one read gets the file and a
  // second would get an empty list, with "0 out of 0" in the summary.
  data.answers = 1;
  QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, {});
  QApplication::sendEvent(tree, &drop);
  QCoreApplication::processEvents();
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
  EXPECT_THAT(LogFrom(from), Contains("Successfully imported 1 out of 1 file(s)."));
}

// Handles this program's events for `ms`, or until `done` holds.
template <typename Done>
bool PumpUntil(int ms, Done done) {
  QElapsedTimer t;
  t.start();
  // The condition is asked before the clock, so one that already holds succeeds without handling
  // events. With a condition that stays false the call is a pause during which the window goes on
  // answering.
  while (!done()) {
    if (t.elapsed() > ms) return false;
    // The window under test lives in this thread and must answer the dragging program, so the wait
    // has to handle events; a plain sleep would leave the drag without a reply.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// How the person drags: the keys held over the target, and whether the dragging program
// offers only a move.
struct DragWith {
  std::vector<const char*> keys;
  bool move_only = false;
};

// On the X server: another program drags the file from its window to `to` and drops it
// there, the pointer moved as a person would. What that program was told, its output lines.
QStringList RealDragAndDrop(const std::string& file, QPoint to, const DragWith& with = {}) {
  QProcess source;
  QStringList args{QString::fromStdString(file), "900", "100"};
  if (with.move_only) args << "move";
  source.start(BRIMVALE_DRAG_SOURCE, args);
  QStringList lines;
  auto read = [&] {
    source.waitForReadyRead(5);
    while (source.canReadLine()) lines << QString::fromUtf8(source.readLine()).trimmed();
    return true;
  };
  auto has = [&](const QString& line) { return read() && lines.contains(line); };
  auto taken = [&] { return read() && !lines.filter(QRegularExpression("^STATUS 1 ")).isEmpty(); };
  if (!PumpUntil(10000, [&] { return has("READY"); })) {
    ADD_FAILURE() << "the dragging program did not come up";
    source.kill();
    source.waitForFinished(5000);
    return lines;
  }
  const QPoint from(930, 130);
  testsupport::PointerTo(from);
  PumpUntil(50, [] { return false; });
  testsupport::PointerButton(true);
  PumpUntil(100, [] { return false; });
  for (const char* key : with.keys) testsupport::Key(key, true);
  // Over the target in steps, until it answers that it takes the drop (a drag that only
  // moves is given a while to be refused).
  for (int i = 1; i <= 10; ++i) {
    testsupport::PointerTo(from + (to - from) * i / 10);
    PumpUntil(20, [] { return false; });
  }
  for (int i = 0; i < (with.move_only ? 15 : 50) && !taken(); ++i) {
    testsupport::PointerTo(to + QPoint(i % 2, 0));
    PumpUntil(40, taken);
  }
  EXPECT_EQ(taken(), !with.move_only) << "the target took the drag";
  testsupport::PointerButton(false);
  for (const char* key : with.keys) testsupport::Key(key, false);
  PumpUntil(10000, [&] { return read() && source.state() == QProcess::NotRunning; });
  if (source.state() != QProcess::NotRunning) {
    ADD_FAILURE() << "the dragging program did not end";
    source.kill();
    source.waitForFinished(5000);
  }
  read();
  return lines;
}

// The last line of `lines` that starts with `prefix`, or "".
QString Last(const QStringList& lines, const QString& prefix) {
  for (auto it = lines.crbegin(); it != lines.crend(); ++it)
    if (it->startsWith(prefix)) return *it;
  return {};
}

// What a real dragging program is told when its files are dropped: no effect where a
// control took the drop and did nothing (so it must not delete them), a copy where the
// files went to the import. Over the pointer's moves it is never told move, which a Qt
// program takes as the drop's result, and its cursor shows a copy.
TEST_F(DropsTest, RealDragFromAnotherProgramIsToldWhatWasDone) {
  if (!testsupport::RealDisplay()) GTEST_SKIP() << "needs the X server";
  TBrimvaleMain& w = Start();
  w.move(0, 0);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  system.draws = {42};
  const std::string path = File("drag/kick.wav", Wav());
  struct Case {
    const char* label;
    QWidget* control;
    const char* finished;
    bool imported;
  } cases[] = {
      {"sample pool", w.SPoolLV, "FINISHED 0 None", false},
      {"program view", w.ProgEditLV, "FINISHED 0 None", false},
      {"CD builder list", w.Vol2CDLV, "FINISHED 0 None", false},
      {"volume tree", w.VolTree, "FINISHED 1 XdndActionCopy", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    w.EditPage->setCurrentWidget(c.control == w.Vol2CDLV ? w.Vol2CDPage : w.pgmEditPage);
    QWidget* client = vcl::ControlOf(c.control)->ClientWidget();
    ASSERT_TRUE(PumpUntil(2000, [&] { return client->isVisible(); }));
    const size_t from = w.LogLines().size();
    const QStringList said = RealDragAndDrop(path, client->mapToGlobal(client->rect().center()));
    EXPECT_TRUE(said.contains(c.finished)) << said.join(" | ").toStdString();
    EXPECT_EQ(Last(said, "STATUS ").toStdString(), "STATUS 1 XdndActionCopy") << said.join(" | ").toStdString();
    EXPECT_EQ(Last(said, "CURSOR ").toStdString(), "CURSOR dnd-copy");
    EXPECT_TRUE(said.contains("EXEC 1")) << "Qt's drag returned copy, not move";
    PumpUntil(3000, [&] { return !c.imported || !LogFrom(from).empty(); });
    EXPECT_EQ(!LogFrom(from).empty(), c.imported) << "the import ran";
    EXPECT_TRUE(std::filesystem::exists(path)) << "the dragged file stays";
  }
  EXPECT_EQ(Sample("kick.wav").substr(120, 16), "SMP 000042    -L");
}

// Whatever keys the person holds, the dragging program is never told move, over a list
// that does nothing with the drop or over the tree that imports the file; a program that
// offers only a move is refused, and keeps its file.
TEST_F(DropsTest, RealDragIsNeverAnsweredMoveWhateverTheKeys) {
  if (!testsupport::RealDisplay()) GTEST_SKIP() << "needs the X server";
  TBrimvaleMain& w = Start();
  w.move(0, 0);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  system.draws = {42};
  const std::string path = File("drag/kick.wav", Wav());
  struct Case {
    const char* label;
    QWidget* target;
    DragWith with;
    const char* status;  // the last answer to the pointer's moves
    const char* cursor;
    const char* exec;  // what Qt's drag returned to the dragging program
    bool imported;
  } cases[] = {
      {"pool, no keys", w.SPoolLV, {}, "STATUS 1 XdndActionCopy", "CURSOR dnd-copy", "EXEC 1", false},
      {"pool, Shift", w.SPoolLV, {{"Shift_L"}}, "STATUS 1 XdndActionCopy", "CURSOR dnd-copy", "EXEC 1", false},
      {"pool, Ctrl", w.SPoolLV, {{"Control_L"}}, "STATUS 1 XdndActionCopy", "CURSOR dnd-copy", "EXEC 1", false},
      {"pool, Ctrl and Shift", w.SPoolLV, {{"Control_L", "Shift_L"}}, "STATUS 1 XdndActionLink", "CURSOR dnd-link",
       "EXEC 4", false},
      {"pool, only a move offered", w.SPoolLV, {{}, true}, "STATUS 0 None", "CURSOR forbidden", "EXEC 0", false},
      // The tree takes the files into the import, whatever the keys.
      {"tree, Ctrl and Shift", w.VolTree, {{"Control_L", "Shift_L"}}, "STATUS 1 XdndActionCopy", "CURSOR dnd-copy",
       "EXEC 1", true},
      {"tree, only a move offered", w.VolTree, {{}, true}, "STATUS 0 None", "CURSOR forbidden", "EXEC 0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    QWidget* client = vcl::ControlOf(c.target)->ClientWidget();
    const size_t from = w.LogLines().size();
    const QStringList said = RealDragAndDrop(path, client->mapToGlobal(client->rect().center()), c.with);
    const std::string all = said.join(" | ").toStdString();
    EXPECT_EQ(Last(said, "STATUS ").toStdString(), c.status) << all;
    EXPECT_EQ(Last(said, "CURSOR ").toStdString(), c.cursor) << all;
    EXPECT_TRUE(said.contains(c.exec)) << all;
    PumpUntil(3000, [&] { return !c.imported || !LogFrom(from).empty(); });
    EXPECT_EQ(!LogFrom(from).empty(), c.imported) << "the import ran";
    EXPECT_TRUE(std::filesystem::exists(path)) << "the dragged file stays";
  }
}

TEST_F(DropsTest, NoFileDropsAfterTheScsiSetupFailed) {
  Harness().FailCall("a3kaspiSetup", 1, 1);
  dialogs.Expect(vcl::BoxKind::MessageDialog, "Error", "ERROR: Cannot access A3k SCSI disks", vcl::IDOK);
  TBrimvaleMain& w = Shown();
  const std::string path = File("x.wav", Wav());
  const size_t from = w.LogLines().size();
  EXPECT_EQ(DropFiles(w.VolTree->viewport(), {path}), Qt::IgnoreAction);
  EXPECT_EQ(LogFrom(from), std::vector<std::string>{});
}

// ---- the drop target -------------------------------------------------------------------------

TEST_F(DropsTest, EffectFollowsTheKeysOverAnAcceptingControlOnly) {
  TBrimvaleMain& w = Shown();
  // Control gives a copy, Control with Shift a link and the other combinations a move; Alt and the
  // mouse buttons make no difference to the effect.
  struct Case {
    uint32_t keys;
    uint32_t pool;  // over the sample pool, which accepts
  } cases[] = {
      {0, ole::DROPEFFECT_MOVE},
      {ole::MK_CONTROL, ole::DROPEFFECT_COPY},
      {ole::MK_CONTROL | ole::MK_SHIFT, ole::DROPEFFECT_LINK},
      {ole::MK_SHIFT, ole::DROPEFFECT_MOVE},
      {ole::MK_ALT, ole::DROPEFFECT_MOVE},
      {ole::MK_CONTROL | ole::MK_LBUTTON | ole::MK_RBUTTON | ole::MK_MBUTTON, ole::DROPEFFECT_COPY},
  };
  TQvDropInterface& drop = *w.DropInterface;
  for (const Case& c : cases) {
    uint32_t effect = ole::DROPEFFECT_COPY;  // what the source allows is not read
    EXPECT_EQ(drop.DragOver(c.keys, At(Centre(w.SPoolLV)), &effect), ole::S_OK);
    EXPECT_EQ(effect, c.pool) << c.keys;
    // Set to a copy again, so that the NONE below must have been written by DragOver and cannot be
    // left over from before.
    effect = ole::DROPEFFECT_COPY;
    drop.DragOver(c.keys, At(Centre(w.VolTree)), &effect);
    EXPECT_EQ(effect, ole::DROPEFFECT_NONE) << "the tree refuses other programs' drags";
  }
  // The Alt bit goes in but nothing comes out for it: the expected set holds the two keys and the
  // three buttons.
  EXPECT_EQ(KeyStateToShift(ole::MK_CONTROL | ole::MK_SHIFT | ole::MK_LBUTTON | ole::MK_MBUTTON | ole::MK_RBUTTON |
                            ole::MK_ALT),
            vcl::ssCtrl | vcl::ssShift | vcl::ssLeft | vcl::ssMiddle | vcl::ssRight);
}

TEST_F(DropsTest, DragMessagesReachTheControlUnderThePointerInOrder) {
  TBrimvaleMain& w = Shown();
  // The report style gives the list its column header, which the test needs as a child widget that
  // is no control.
  w.SPoolLV->SetViewStyle(vcl::vsReport);
  std::vector<std::string> seen;
  // Installs handlers that write down each message. The name and the answer are captured by value
  // because the handlers run long after this call has returned.
  auto record = [&](const char* who, vcl::TListView* view, bool accept) {
    view->OnDragOver = [&seen, who, accept](vcl::TObject*, vcl::TObject* source, int, int, vcl::TDragState s, bool& a) {
      EXPECT_NE(dynamic_cast<TQvComDragObject*>(source), nullptr);
      seen.push_back(std::string(who) + (s == vcl::dsDragEnter ? " enter" : s == vcl::dsDragLeave ? " leave" : " move"));
      a = accept;
    };
    view->OnDragDrop = [&seen, who](vcl::TObject*, vcl::TObject*, int, int) { seen.push_back(std::string(who) + " drop"); };
  };
  record("pool", w.SPoolLV, true);
  record("program", w.ProgEditLV, false);
  TQvDropInterface& drop = *w.DropInterface;
  uint32_t effect = 0;

  // Over the pool's column header, a child that is no control: the pool is the target.
  QHeaderView* header = w.SPoolLV->findChild<QHeaderView*>();
  ASSERT_NE(header, nullptr);
  ASSERT_TRUE(header->isVisible());
  const QPoint on_header = header->mapToGlobal(header->rect().center());
  EXPECT_EQ(FindDragWindow(on_header), w.SPoolLV);
  ole::IDataObject* data = new ole::IDataObject(nullptr);
  // Entering a target sends it an enter and at once a move; staying on it sends a move alone. A
  // change of target therefore adds three entries: a leave for the old one, an enter and a move
  // for the new one.
  drop.DragEnter(data, 0, At(on_header), &effect);
  EXPECT_EQ(drop.DataObject, data);
  drop.DragOver(0, At(Centre(w.ProgEditLV)), &effect);
  EXPECT_EQ(effect, ole::DROPEFFECT_NONE);
  // The control is asked once more with a move; it refuses, so no drop message follows and the
  // effect is none.
  drop.Drop(data, 0, At(Centre(w.ProgEditLV)), &effect);
  EXPECT_EQ(effect, ole::DROPEFFECT_NONE);
  drop.DragOver(0, At(Centre(w.SPoolLV)), &effect);
  // Here the same question is accepted, so "pool move" is followed by "pool drop", and the Control
  // key at this moment makes the effect a copy.
  drop.Drop(data, ole::MK_CONTROL, At(Centre(w.SPoolLV)), &effect);
  EXPECT_EQ(effect, ole::DROPEFFECT_COPY);
  EXPECT_EQ(drop.DataObject, nullptr);
  // Over no control: the last target hears a leave.
  drop.DragOver(0, At(Centre(w.MVToolBar)), &effect);
  EXPECT_EQ(effect, ole::DROPEFFECT_NONE);
  EXPECT_EQ(FindDragWindow(Centre(w.MVToolBar)), nullptr);
  // Gives back the reference that the test has held since it created the object; the pointer
  // comparisons above need the object until here.
  data->Release();

  EXPECT_THAT(seen, ElementsAre("pool enter", "pool move",                       // enter over the header
                                "pool leave", "program enter", "program move",  // to the program view
                                "program move",                                 // a refused drop
                                "program leave", "pool enter", "pool move",     // back to the pool
                                "pool move", "pool drop",                       // dropped there
                                "pool leave"));
}

// Recreating the window must end with the same target object registered once and locked once; a
// second lock would keep the count above zero after closing.
TEST_F(DropsTest, RecreatedWindowKeepsItsTargetAndClosingReleasesIt) {
  TBrimvaleMain& w = Start();
  TQvDropTarget* target = w.DropInterface->OleTarget;
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->State, 3);
  EXPECT_EQ(ole::RegisteredTarget(&w), target);
  EXPECT_EQ(ole::ExternalLocks(target), 1);

  w.RecreateWnd();
  EXPECT_EQ(w.DropInterface->OleTarget, target);
  EXPECT_EQ(target->State, 3);
  EXPECT_EQ(ole::RegisteredTarget(&w), target);
  EXPECT_EQ(ole::ExternalLocks(target), 1);

  // The address is kept as a key for the lookup after the window has been destroyed; it is not
  // dereferenced.
  QWidget* handle = &w;
  dialogs.Expect(vcl::BoxKind::MessageDialog, "Confirm", "Are you sure you want to exit?", vcl::IDYES);
  w.close();
  window.reset();
  EXPECT_EQ(ole::RegisteredTarget(handle), nullptr);
  EXPECT_EQ(ole::ExternalLocks(target), 0);
  // Closing takes back the registration and the lock of this window, while OLE itself stays
  // initialised.
  EXPECT_TRUE(ole::OleInitialized());
}

// A target built without a sink has nobody to pass the calls to and must answer E_UNEXPECTED for
// them, not call through the null pointer.
TEST_F(DropsTest, TargetWithoutSinkAnswersUnexpected) {
  TBrimvaleMain& w = Start();
  TQvDropTarget target(&w, nullptr);
  uint32_t effect = 0;
  EXPECT_EQ(target.DragOver(0, ole::POINTL{0, 0}, &effect), ole::E_UNEXPECTED);
  EXPECT_EQ(target.DragLeave(), ole::E_UNEXPECTED);
  EXPECT_EQ(target.Drop(nullptr, 0, ole::POINTL{0, 0}, &effect), ole::E_UNEXPECTED);
}

}  // namespace

namespace {

// Qt leaves one widget and enters the next as the pointer passes between them; the target
// sees that as movement within the window, and a leave only when the window is left.
TEST_F(DropsTest, QtLeaveBetweenWidgetsIsNoLeaveOfTheWindow) {
  TBrimvaleMain& w = Shown();
  std::vector<std::string> seen;
  for (auto [who, view] : {std::pair{"pool", w.SPoolLV}, std::pair{"program", w.ProgEditLV}}) {
    // The name is copied into the handler as a string, as the handler is called after the loop
    // variable has gone.
    view->OnDragOver = [&seen, who = std::string(who)](vcl::TObject*, vcl::TObject*, int, int, vcl::TDragState s,
                                                      bool& a) {
      seen.push_back(who + (s == vcl::dsDragEnter ? " enter" : s == vcl::dsDragLeave ? " leave" : " move"));
      a = true;
    };
  }
  QMimeData data;
  data.setText("from elsewhere");
  QWidget* pool = vcl::ControlOf(w.SPoolLV)->ClientWidget();
  QWidget* program = vcl::ControlOf(w.ProgEditLV)->ClientWidget();
  const QPoint in_pool = pool->rect().center(), in_program = program->rect().center();
  QDragEnterEvent enter(in_pool, Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(pool, &enter);
  // Kept for its identity: a new drag would bring another object, so the same pointer later shows
  // that the drag was not restarted.
  ole::IDataObject* first = w.DropInterface->DataObject;
  ASSERT_NE(first, nullptr);
  // Leave and enter are sent without a turn of the event loop between them. The processEvents
  // after the enter shows whether the leave was taken for one of the whole window.
  QDragLeaveEvent leave_pool;
  QApplication::sendEvent(pool, &leave_pool);
  QDragEnterEvent enter_program(in_program, Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(program, &enter_program);
  QCoreApplication::processEvents();
  EXPECT_EQ(w.DropInterface->DataObject, first) << "still the drag that entered the window";
  // No enter follows this leave, so once the events have been handled the target lets go of the
  // data.
  QDragLeaveEvent leave_window;
  QApplication::sendEvent(program, &leave_window);
  QCoreApplication::processEvents();
  EXPECT_EQ(w.DropInterface->DataObject, nullptr);
  // The "pool leave" in the middle comes from the change of target within the window, and the
  // "program leave" at the end from leaving the window.
  EXPECT_THAT(seen, ElementsAre("pool enter", "pool move", "pool leave", "program enter", "program move",
                                "program leave"));
}

}  // namespace
