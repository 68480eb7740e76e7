// Renames in the tree and the pool, deletes from the pool and the joke sequence, on a test
// disk through the real main window and its in-place editors.
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <tuple>

#include <QLineEdit>
#include <QTest>

#include "disk/A3kSBNKClass.h"
#include "tests/support/WidgetEvents.h"
#include "tests/ui/MainWindowFixture.h"
#include "tests/ui/SamplePair.h"
#include "tests/ui/ActivityPaints.h"
#include "ui/BrimvaleInfoForm.h"
#include "ui/HETreeView.h"
#include "volumes/CrashRecovery.h"
#include "volumes/ObjectPlacer.h"
#include "volumes/a3kfsfunctions.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using testsupport::GetA3kFile;
using testsupport::Pad16;
using testsupport::PutA3kFile;

namespace {

// Partition that holds the volumes of these tests. The path helpers below build on it:
// Vol("ALPHA") is "0:5:0\" followed by ALPHA and eleven blanks, since volume and object names are
// padded to 16 characters.
const std::string P = "0:5:0";

std::string Vol(const std::string& volume) { return P + "\\" + Pad16(volume); }
// Pads the object name as well, so it cannot address a file stored under a shorter, unpadded name.
// A test that needs such a file joins the path by hand.
std::string Obj(const std::string& volume, const std::string& type, const std::string& name) {
  return Vol(volume) + "\\" + type + "\\" + Pad16(name);
}
// Decides by reading the file and comparing with the marker text that GetA3kFile gives for a
// missing one. It therefore answers for files; for volumes the tests look at DirNames instead.
bool Exists(const std::string& path) { return GetA3kFile(path) != "<missing>"; }

// The names in a directory of the disk, as the driver delivers them.
std::vector<std::string> DirNames(const std::string& path) {
  // A directory that cannot be opened gives the same empty list as one without entries. The order
  // is the driver's, and the ElementsAre checks on these lists depend on it.
  std::vector<std::string> out;
  int32_t h = a3kOpenDir(path.c_str(), 0);
  if (h < 0) return out;
  DirEntry e;
  // Any nonzero result ends the listing, so an error midway looks like the end of the directory.
  // Names the application itself skips are left out, which keeps the expected lists down to real
  // objects.
  while (a3kReadDirEnt(h, &e) == 0) {
    std::string n = DirEntryName(e);
    if (!IsSkippedDirName(n)) out.push_back(n);
  }
  a3kCloseDir(h);
  return out;
}


// A sample naming its two waveforms (empty: the field stays NUL), with the waveform files.
void PutSample(const std::string& volume, const std::string& name, const std::string& left,
               const std::string& right) {
  testsupport::PutSamplePair(Vol(volume), name, left, right);
}

// Fixture for the tests below: it fills a disk, opens the real window on it and drives renames and
// deletes through the window's own actions. Boxes are announced to `dialogs` before the action
// that raises them, and results are read back from the widgets, the log, the disk and the
// harness's call counts.
class RenamesTest : public MainWindowTest {
 protected:
  // ALPHA: samples Kick (two waveforms), Hat (left only), a bank, a program; BETA and GAMMA
  // with a sample of the same name as ALPHA's.
  TBrimvaleMain& StartOnDisk(const std::function<void()>& more = {}) {
    // The driver is brought up here, ahead of Start(), because the volumes must be on the disk
    // before the window reads it.
    EXPECT_EQ(a3kaspiSetup(), 0);
    EXPECT_EQ(a3kVmmInitialize(), 0);
    for (const char* v : {"ALPHA", "BETA", "GAMMA"}) EXPECT_TRUE(testsupport::MakeVolume(P, Pad16(v)));
    PutSample("ALPHA", "Kick", "KICK-L", "KICK-R");
    PutSample("ALPHA", "Hat", "HAT-L", "");
    EXPECT_TRUE(PutA3kFile(Obj("ALPHA", "SBAC", "Band"), "bank"));
    // The file name and the name stored inside the program differ in case on purpose: the tree
    // shows both, as "ORCH : Orch", so a test can tell which of the two a rename has touched.
    EXPECT_TRUE(PutA3kFile(Obj("ALPHA", "PROG", "ORCH"), testsupport::ProgramFileBytes("Orch", {"Kick"})));
    EXPECT_TRUE(PutA3kFile(Obj("ALPHA", "PROG", "DRUMS"), testsupport::ProgramFileBytes("Drums", {"Hat"})));
    PutSample("BETA", "Tom", "TOM-L", "");
    PutSample("GAMMA", "Kick", "KICK-L", "KICK-R");
    // Extra content goes in after the standard volumes and before the window starts, so `more` can
    // add to ALPHA and the first listing already includes it.
    if (more) more();
    TBrimvaleMain& w = Start();
    w.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    return w;
  }

  // Matches the whole text: volumes appear with their padding, programs as "FILE : Name" without
  // it. The first match wins. A missing node is recorded as a failure and gives null.
  vcl::TTreeNode* Node(const std::string& text) {
    for (int i = 0; i < window->VolTree->Items().Count(); ++i)
      if (window->VolTree->Items()[i]->Text() == text) return window->VolTree->Items()[i];
    ADD_FAILURE() << "no node " << text;
    return nullptr;
  }
  // Looks only at what the pool lists at the moment, so the volume has to be listed first. The
  // caption must include its padding.
  vcl::TListItem* PoolItem(const std::string& caption) {
    for (int i = 0; i < window->SPoolLV->Items().Count(); ++i)
      if (window->SPoolLV->Items()[i]->Caption() == caption) return window->SPoolLV->Items()[i];
    ADD_FAILURE() << "no pool item " << caption;
    return nullptr;
  }
  // Selecting a node does not list it; the mouse release does. RenameNode relies on this
  // difference: it selects a node for its rename and the pool stays with the volume it showed
  // before.
  void List(vcl::TTreeNode* node) {
    window->VolTree->SetSelected(node);
    QTest::mouseRelease(window->VolTree->ClientWidget(), Qt::LeftButton, {}, QPoint(5, 5));
  }

  // Types `text` into the editor that a command opened and confirms it with Enter.
  void TypeAndEnter(QWidget* view, const std::string& text) {
    // A fatal assertion leaves just this helper, not the test that called it, so a test goes on to
    // its own checks even when no editor was open.
    ASSERT_TRUE(testsupport::TypeAndEnter(view, text)) << "no in-place editor";
  }
  // The rename action works on the selected node, so selection comes first. The trigger opens the
  // in-place editor, and the typed text then replaces the old name.
  void RenameNode(vcl::TTreeNode* node, const std::string& text) {
    window->VolTree->SetSelected(node);
    window->VolTreeItemRename->trigger();
    TypeAndEnter(window->VolTree, text);
  }
  // The old selection is cleared first because a delete acts on the first selected item; a
  // leftover higher in the list would be deleted in place of the one asked for.
  void Select(const std::string& caption) {
    window->SPoolLV->ClearSelection();
    PoolItem(Pad16(caption))->SetSelected(true);
  }
  // Takes the item and not its caption, so a test can keep the pointer and look at the same item
  // after the rename. The editor is searched in the pool's current view, where the list control
  // opens it.
  void RenamePoolItem(vcl::TListItem* item, const std::string& text) {
    window->SPoolLV->ClearSelection();
    item->SetSelected(true);
    window->SPRename->trigger();
    TypeAndEnter(window->SPoolLV->CurrentView(), text);
  }
  void DeleteSelected() { window->SPDelete->trigger(); }

  // Counts since the harness began, so most tests compare a difference. Filling the disk and
  // starting the window add nothing to it, which is why the program rename test can expect plain
  // totals of 1 and 2.
  int Flushes() { return Harness().CallCount("a3kFlush"); }
  // Needs the whole line to be equal, at any position in the log. Tests that care about position
  // look at the last line or use LogFrom.
  bool Logged(const std::string& line) {
    const auto& l = window->LogLines();
    return std::find(l.begin(), l.end(), line) != l.end();
  }
  // Has to come before the action: the box is modal and is answered with OK from this
  // announcement.
  void ExpectError(const std::string& text) { dialogs.Expect(vcl::BoxKind::Plain, "Error", text, vcl::IDOK); }
  // What a delete set aside or recorded and left behind, in ALPHA.
  static std::vector<std::string> HiddenNames() {
    // Goes through the three directories that a sample or bank delete touches. An empty result
    // means that neither a set-aside object nor a record is left there.
    std::vector<std::string> out;
    for (const char* type : {"SMPL", "SBNK", "SBAC"}) {
      TDirListing dir(Vol("ALPHA") + "\\" + type, true);
      for (std::string name; dir.Next(name);)
        if (IsTemporaryObjectName(name)) out.push_back(name);
    }
    return out;
  }
  // PlacerDrawStart is a global function pointer that some tests replace. Without putting it back,
  // later tests in the same process would draw their temporary names from the replaced start.
  ~RenamesTest() override { PlacerDrawStart = real_draw_start_; }
  // Initialized when the fixture is constructed, which is before the test body can replace the
  // pointer, so it holds the real function.
  uint64_t (*real_draw_start_)() = PlacerDrawStart;
};

// What the joke window shows at each pause, and whether it was painted so.
struct JokeFrame {
  uint32_t pause;
  std::string caption, text;
  // Stays -1 when no joke window is shown at the pause, a value that matches none of the expected
  // ones.
  int gauge;
  // Taken from the disk: true once the sample Kick can no longer be read under the volume's old
  // name.
  bool volume_renamed;
  bool painted;  // the step painted its text, and the last paints show text and gauge
  bool on_screen;  // on a real display: the screen shows the controls (else true)
};

// Takes the place of the system's clock during the joke. Each pause of the joke ends up in Sleep,
// which does not wait but photographs the window, so the seven steps can be checked one by one
// afterwards.
class JokeWatch : public testsupport::FakeSystem {
 public:
  std::vector<JokeFrame> frames;
  std::string old_volume;
  ActivityPaints paints{*this};
  // Index of the first paint that no earlier pause has counted. It separates the paints of one
  // step from those of the steps before.
  size_t paints_seen = 0;
  void Sleep(uint32_t ms) override {
    // The starting values describe a pause without a window: no texts, gauge -1, not painted.
    // on_screen starts as true because it is only examined on a real display.
    JokeFrame f{ms, "", "", -1, !Exists(old_volume + "\\SBNK\\" + Pad16("Kick")), false, true};
    if (TInfoForm* form = ActivityPaints::Shown()) {
      f.caption = form->windowTitle().toStdString();
      f.text = form->ReportText->toPlainText().toStdString();
      f.gauge = form->ProgressGauge->Progress();
      bool text_painted = false;
      // Only paints since the previous pause count here. A text painted for an earlier step would
      // otherwise hide that this step did not repaint.
      for (size_t i = paints_seen; i < paints.paints.size(); ++i) text_painted |= !paints.paints[i].gauge;
      paints_seen = paints.paints.size();
      const ActivityPaint* gauge = paints.Last(true);
      const ActivityPaint* text = paints.Last(false);
      // The text must have been painted within this step, but the last gauge paint may be older:
      // steps two and three both stand at 40, so the gauge has no reason to repaint between them.
      // Both last paints must agree with what the controls hold now.
      f.painted = text_painted && gauge && text && gauge->progress == f.gauge && text->text == f.text;
      if (testsupport::RealDisplay()) f.on_screen = paints.ScreenShowsControls(form);
    }
    // The base class records the duration in `sleeps`, which the test compares with the expected
    // list of pauses.
    FakeSystem::Sleep(ms);
    frames.push_back(f);
  }
};

}  // namespace

TEST_F(RenamesTest, VolumeNamesAreMadeSixteenCharactersAndOnlyTheTriggerPlaysTheJoke) {
  TBrimvaleMain& w = StartOnDisk();
  struct Case {
    std::string typed, stored;
    bool joke;
  } cases[] = {
      {"sip the ale", "sip the ale     ", true},
      {"SIP THE ALE", "SIP THE ALE     ", true},
      {" SIP THE ALE", " SIP THE ALE    ", false},
      {"SIP  THE ALE", "SIP  THE ALE    ", false},
      {"A NAME LONGER THAN SIXTEEN", "A NAME LONGER TH", false},
      {"Short", "Short           ", false},
  };
  // The cases form a chain: each one renames the volume that the case before left behind. The
  // second changes nothing but upper and lower case, so it also shows that such a rename is not
  // refused as an existing name.
  std::string current = Pad16("ALPHA");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // The list of pauses grows over all cases, so the joke is recognized by its increase: seven
    // more pauses when it played, none otherwise. Case does not matter to the trigger, but a
    // leading blank or a doubled one does.
    size_t pauses = system.sleeps.size();
    int flushes = Flushes();
    RenameNode(Node(current), c.typed);
    vcl::TTreeNode* renamed = w.VolTree->Selected();
    // Short names are filled with blanks and long ones cut: of "A NAME LONGER THAN SIXTEEN" the
    // first 16 characters, "A NAME LONGER TH", remain.
    EXPECT_EQ(renamed->Text(), c.stored);
    EXPECT_EQ(renamed->Level(), 0);
    EXPECT_EQ(system.sleeps.size() - pauses, c.joke ? 7u : 0u);
    EXPECT_TRUE(Logged("Renaming Volume [" + P + "\\" + current + "] to [" + P + "\\" + c.stored + "]"));
    EXPECT_THAT(DirNames(P), Contains(c.stored));
    EXPECT_THAT(DirNames(P), Not(Contains(current)));
    EXPECT_EQ(GetA3kFile(P + "\\" + c.stored + "\\SMPL\\" + Pad16("KICK-L")), "wave KICK-L") << "contents move along";
    // One rename is one commit, also when the joke has run before it.
    EXPECT_EQ(Flushes(), flushes + 1);
    current = c.stored;
  }
  EXPECT_TRUE(dialogs.Boxes().empty());
}

TEST_F(RenamesTest, JokeRunsItsSevenStepsBeforeTheRename) {
  TBrimvaleMain& w = StartOnDisk();
  // Created after the window is up, so that its list holds the pauses of the joke and none from
  // the start.
  JokeWatch watch;
  watch.old_volume = Vol("ALPHA");
  RenameNode(Node(Pad16("ALPHA")), "Sip The Ale");
  EXPECT_EQ(w.VolTree->Selected()->Text(), "Sip The Ale     ");
  // Five pauses of 1000 ms and two of 5000 ms add up to 15000 ms. The fake returns at once, so the
  // test does not take that long.
  EXPECT_THAT(watch.sleeps, ElementsAre(1000, 1000, 1000, 1000, 1000, 5000, 5000)) << "15 seconds in all";
  ASSERT_EQ(watch.frames.size(), 7u);
  // Each step's message, then an empty one, in the same frame: the window shows the message
  // for the whole pause; the empty call after the fourth line clears the view for the next.
  const int gauges[] = {20, 40, 40, 60, 80, 150, 300};
  for (size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(watch.frames[i].gauge, gauges[i]);
    EXPECT_EQ(watch.frames[i].caption.rfind("Brimvale", 0), 0u) << watch.frames[i].caption;
    EXPECT_FALSE(watch.frames[i].volume_renamed) << "the rename waits for the end of the joke";
    EXPECT_TRUE(watch.frames[i].painted) << "the window shows the step for its whole pause";
    EXPECT_TRUE(watch.frames[i].on_screen);
  }
  // Splits a recorded text into its lines and drops empty ones, so the blank messages between the
  // steps do not affect the counts. The text grows from one line to four, is cleared, and begins
  // again with the fifth step.
  auto lines = [&](size_t frame) {
    std::vector<std::string> out;
    QString text = QString::fromStdString(watch.frames[frame].text);
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) out.push_back(line.toStdString());
    return out;
  };
  EXPECT_THAT(lines(0), ElementsAre("Opening BEER socket..."));
  EXPECT_EQ(lines(1).size(), 2u);
  EXPECT_EQ(lines(2).size(), 3u);
  ASSERT_EQ(lines(3).size(), 4u) << "the fourth step's message stays for its pause";
  EXPECT_EQ(lines(3)[0], "Opening BEER socket...");
  EXPECT_THAT(lines(4), ElementsAre("Slurping..."));
  ASSERT_EQ(lines(5).size(), 2u);
  EXPECT_EQ(lines(5)[1].substr(lines(5)[1].size() - 3), ":-P") << "the half pint ends with a tongue out";
  ASSERT_EQ(lines(6).size(), 3u);
  EXPECT_EQ(lines(6)[2], "Aahh... that's better... back to work.");
  // The joke window has no parent to look under, so the search goes over the application's
  // top-level widgets.
  for (QWidget* top : QApplication::topLevelWidgets())
    EXPECT_EQ(qobject_cast<TInfoForm*>(top), nullptr) << "the joke window is freed";
  EXPECT_TRUE(Exists(P + "\\Sip The Ale     \\SBNK\\" + Pad16("Kick")));
}

TEST_F(RenamesTest, FailedRenamesKeepTheOldNameAndFlushNothing) {
  TBrimvaleMain& w = StartOnDisk();
  // The pool cases need ALPHA listed. The volume cases in between fail, so the listing and the
  // node keep their names and each case starts from the same state.
  List(Node(Pad16("ALPHA")));
  struct Case {
    bool in_pool;
    std::string typed, driver_text;
  } cases[] = {
      {false, "ALPHA\\SBNK", "invalid argument"},
      {false, "AL:PHA", "invalid name"},
      {false, "BETA", "name exists"},
      {true, "Kick\\x", "invalid name"},
      {true, "K:ck", "invalid name"},
      {true, "Hat", "name exists"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string error = "Could not rename item. Error: " + c.driver_text;
    ExpectError(error);
    int flushes = Flushes();
    if (c.in_pool) {
      RenamePoolItem(PoolItem(Pad16("Kick")), c.typed);
      // The captions keep their order as well as their names: the pool sorts from Z to A, and a
      // name changed even for a moment could have moved its item.
      EXPECT_EQ(Captions(w.SPoolLV), (std::vector<std::string>{Pad16("Kick"), Pad16("Hat"), Pad16("Band")}));
    } else {
      RenameNode(Node(Pad16("ALPHA")), c.typed);
      EXPECT_EQ(w.VolTree->Selected()->Text(), Pad16("ALPHA"));
    }
    EXPECT_EQ(w.LogLines().back(), error);
    EXPECT_EQ(Flushes(), flushes);
    EXPECT_TRUE(dialogs.Done());
  }
  // Checked on the disk after all cases, so that a rename which took effect in spite of its error
  // box would show here.
  EXPECT_THAT(DirNames(P), ElementsAre(Pad16("ALPHA"), Pad16("BETA"), Pad16("GAMMA")));
  EXPECT_THAT(DirNames(Vol("ALPHA") + "\\SBNK"), ElementsAre(Pad16("Hat"), Pad16("Kick")));
}

// A name of blanks only would leave an entry the sampler cannot show: it is refused like a
// name the driver refuses, and the driver is not asked.
TEST_F(RenamesTest, BlankNamesAreRefused) {
  TBrimvaleMain& w = StartOnDisk();
  List(Node(Pad16("ALPHA")));
  struct Case {
    const char* what;
    std::string typed;
  } cases[] = {
      {"volume", ""}, {"volume", "      "}, {"program", " "}, {"sample", ""}, {"bank", "                "},
  };
  const std::string error = "Could not rename item. Error: invalid name";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " [" + c.typed + "]");
    // The box has the same text as a refusal by the driver, so the text cannot tell who refused.
    // The unchanged count of a3kFRename calls does.
    const int renames = Harness().CallCount("a3kFRename"), flushes = Flushes();
    ExpectError(error);
    // A std::string makes the comparisons below compare characters; with the bare pointer they
    // would compare addresses.
    const std::string what = c.what;
    if (what == "volume") {
      RenameNode(Node(Pad16("ALPHA")), c.typed);
      EXPECT_EQ(w.VolTree->Selected()->Text(), Pad16("ALPHA"));
    } else if (what == "program") {
      RenameNode(Node("ORCH : Orch"), c.typed);
      EXPECT_EQ(w.VolTree->Selected()->Text(), "ORCH : Orch");
    } else {
      // The item is looked up once and kept, so the check after the rename reads the caption of
      // that very item.
      vcl::TListItem* item = PoolItem(Pad16(what == "sample" ? "Kick" : "Band"));
      RenamePoolItem(item, c.typed);
      EXPECT_EQ(item->Caption(), Pad16(what == "sample" ? "Kick" : "Band"));
    }
    EXPECT_TRUE(dialogs.Done());
    EXPECT_EQ(w.LogLines().back(), error);
    EXPECT_EQ(Harness().CallCount("a3kFRename"), renames);
    EXPECT_EQ(Flushes(), flushes);
  }
  EXPECT_THAT(DirNames(P), ElementsAre(Pad16("ALPHA"), Pad16("BETA"), Pad16("GAMMA")));
  EXPECT_THAT(DirNames(Vol("ALPHA") + "\\SBNK"), ElementsAre(Pad16("Hat"), Pad16("Kick")));
  EXPECT_THAT(DirNames(Vol("ALPHA") + "\\PROG"), ElementsAre(Pad16("DRUMS"), Pad16("ORCH")));
}

// The in-place editor takes no more characters than the disk keeps: 16 for a volume, a
// program's file, a sample and a sample bank; a program's editor holds its file name only.
TEST_F(RenamesTest, EditorTakesAsManyCharactersAsTheDiskKeeps) {
  TBrimvaleMain& w = StartOnDisk();
  List(Node(Pad16("ALPHA")));
  // Editors of earlier cases may still exist as hidden children of the same view, so the first
  // visible one is taken.
  auto editor = [](QWidget* view) -> QLineEdit* {
    for (QLineEdit* e : view->findChildren<QLineEdit*>())
      if (e->isVisible()) return e;
    return nullptr;
  };
  struct Case {
    const char* what;
    // Opens the editor for one kind of object and returns the view that holds it: the tree for
    // volumes and programs, the pool's current view for samples and banks.
    std::function<QWidget*()> open;
    std::string starts_with;
  } cases[] = {
      {"volume", [&] { w.VolTree->SetSelected(Node(Pad16("BETA"))); w.VolTreeItemRename->trigger(); return w.VolTree; },
       Pad16("BETA")},
      {"program", [&] { w.VolTree->SetSelected(Node("DRUMS : Drums")); w.VolTreeItemRename->trigger(); return w.VolTree; },
       "DRUMS"},
      {"sample", [&] {
         w.SPoolLV->ClearSelection();
         PoolItem(Pad16("Hat"))->SetSelected(true);
         w.SPRename->trigger();
         return w.SPoolLV->CurrentView();
       }, Pad16("Hat")},
      {"bank", [&] {
         w.SPoolLV->ClearSelection();
         PoolItem(Pad16("Band"))->SetSelected(true);
         w.SPRename->trigger();
         return w.SPoolLV->CurrentView();
       }, Pad16("Band")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget* view = c.open();
    QLineEdit* e = editor(view);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->text().toStdString(), c.starts_with);
    // The typed alphabet tests the same limit from the user's side: of 26 letters the first 16, A
    // to P, arrive. The field is emptied first so that the old name takes up none of the room.
    EXPECT_EQ(e->maxLength(), 16);
    e->clear();
    QTest::keyClicks(e, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(e->text().toStdString(), "ABCDEFGHIJKLMNOP");
    testsupport::SendKey(e, Qt::Key_Escape);
    QCoreApplication::processEvents();
    // processEvents() can leave deferred deletions pending. Delivering them explicitly removes the
    // closed editor before the next case opens its own.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_EQ(Harness().CallCount("a3kFRename"), 0) << "Escape renames nothing";
}

TEST_F(RenamesTest, PoolRenamesSamplesAndBanks) {
  TBrimvaleMain& w = StartOnDisk();
  List(Node(Pad16("ALPHA")));
  struct Case {
    std::string from, typed, stored, type;
  } cases[] = {
      {"Kick", "Snare", "Snare           ", "SBNK"},
      {"Band", "A very long bank name", "A very long bank", "SBAC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    int flushes = Flushes();
    RenamePoolItem(PoolItem(Pad16(c.from)), c.typed);
    EXPECT_THAT(Captions(w.SPoolLV), Contains(c.stored));
    EXPECT_THAT(Captions(w.SPoolLV), Not(Contains(Pad16(c.from))));
    // The path is built from the stored form of the name, not the typed one: "A very long bank
    // name" ends up as "A very long bank", exactly 16 characters.
    const std::string new_path = Vol("ALPHA") + "\\" + c.type + "\\" + c.stored;
    EXPECT_EQ(w.LogLines().back(), "Renaming [" + Obj("ALPHA", c.type, c.from) + "] to [" + new_path + "]");
    EXPECT_TRUE(Exists(new_path));
    EXPECT_FALSE(Exists(Obj("ALPHA", c.type, c.from)));
    EXPECT_EQ(Flushes(), flushes + 1);
  }
  EXPECT_THAT(Captions(w.SPoolLV), ElementsAre("Snare           ", Pad16("Hat"), "A very long bank"))
      << "a changed caption re-sorts the pool (Z to A)";
}

TEST_F(RenamesTest, PoolItemOfAnotherKindIsRefused) {
  TBrimvaleMain& w = StartOnDisk();
  List(Node(Pad16("ALPHA")));
  vcl::TListItem* item = PoolItem(Pad16("Kick"));
  // The pool takes an item's kind from its image index, not from its caption or the disk. Index 2
  // turns the sample into a PATH, a kind that can be neither renamed nor deleted.
  item->SetImageIndex(2);
  // One sum covers renames, removals and flushes. As each count can only grow, an equal sum at the
  // end means that neither attempt reached the driver.
  const int calls = Harness().CallCount("a3kFRename") + Harness().CallCount("a3kFRm") + Flushes();
  ExpectError("Could not rename item due to invalid type PATH");
  RenamePoolItem(item, "Other");
  EXPECT_EQ(item->Caption(), Pad16("Kick"));
  ExpectError("Could not remove item due to invalid type PATH");
  DeleteSelected();
  EXPECT_EQ(w.LogLines().back(), "Could not remove item due to invalid type PATH");
  EXPECT_EQ(Harness().CallCount("a3kFRename") + Harness().CallCount("a3kFRm") + Flushes(), calls);
  EXPECT_TRUE(Exists(Obj("ALPHA", "SBNK", "Kick")));
}

TEST_F(RenamesTest, ProgramRenameRenamesItsFile) {
  TBrimvaleMain& w = StartOnDisk();
  const std::string prog = Vol("ALPHA") + "\\PROG\\";
  // Of the typed text the part before " : " becomes the file name, padded to 16 on the disk but
  // shown without padding in the tree. The 14 characters typed here fit the editor's limit of 16.
  RenameNode(Node("ORCH : Orch"), "STRINGS : Orch");
  EXPECT_EQ(w.VolTree->Selected()->Text(), "STRINGS : Orch");
  EXPECT_EQ(w.LogLines().back(),
            "Renaming Program [" + prog + Pad16("ORCH") + "] to [" + prog + Pad16("STRINGS") + "]");
  EXPECT_THAT(DirNames(Vol("ALPHA") + "\\PROG"), ElementsAre(Pad16("DRUMS"), Pad16("STRINGS")));
  EXPECT_EQ(Flushes(), 1);
  // Listing through the renamed node proves more than its caption does: the node must also address
  // the file by the new name to find the program's samples.
  List(Node("STRINGS : Orch"));
  EXPECT_THAT(Captions(w.ProgEditLV), ElementsAre("Kick")) << "the renamed node lists its program";

  // Without the separator the whole input is the file name, and the node adds the program's own
  // name again.
  RenameNode(Node("STRINGS : Orch"), "BRASS");
  EXPECT_EQ(w.VolTree->Selected()->Text(), "BRASS : Orch") << "the program's name is kept";

  ExpectError("Could not rename item. Error: name exists");
  RenameNode(Node("BRASS : Orch"), "DRUMS : Orch");
  EXPECT_EQ(w.VolTree->Selected()->Text(), "BRASS : Orch");
  EXPECT_EQ(w.LogLines().back(), "Could not rename item. Error: name exists");
  // The two successful renames made one commit each; the refused third one made none.
  EXPECT_EQ(Flushes(), 2);
  EXPECT_THAT(DirNames(Vol("ALPHA") + "\\PROG"), ElementsAre(Pad16("BRASS"), Pad16("DRUMS")));
}

TEST_F(RenamesTest, ProgramFileNotPaddedTo16IsRenamedByItsOwnName) {
  // Joined by hand because Obj would pad "ABC" to 16 characters and so name another file. The log
  // line below shows the short old name and the padded new one.
  const std::string prog = Vol("ALPHA") + "\\PROG\\";
  TBrimvaleMain& w =
      StartOnDisk([&] { EXPECT_TRUE(PutA3kFile(prog + "ABC", testsupport::ProgramFileBytes("Abc", {"Low"}))); });
  RenameNode(Node("ABC : Abc"), "XYZ : Abc");
  EXPECT_EQ(w.LogLines().back(), "Renaming Program [" + prog + "ABC] to [" + prog + Pad16("XYZ") + "]");
  EXPECT_THAT(DirNames(Vol("ALPHA") + "\\PROG"), ElementsAre(Pad16("DRUMS"), Pad16("ORCH"), Pad16("XYZ")));
  List(Node("XYZ : Abc"));
  EXPECT_THAT(Captions(w.ProgEditLV), ElementsAre("Low")) << "the node keeps the file's new name";
}

TEST_F(RenamesTest, DeletesRemoveSamplesWithTheirWaveforms) {
  TBrimvaleMain& w = StartOnDisk([] {
    PutSample("ALPHA", "Ride", "RIDE-L", "RIDE-R");
    // Removing this file beforehand leaves Ride pointing to a right waveform that does not exist.
    // Crash, in the next line, names one waveform for both sides.
    EXPECT_EQ(a3kFRm(Obj("ALPHA", "SMPL", "RIDE-R").c_str()), 0);
    PutSample("ALPHA", "Crash", "CRASH", "CRASH");
  });
  List(Node(Pad16("ALPHA")));
  struct Case {
    std::string item;
    std::vector<std::string> deleted;  // logged, in this order, and gone
    std::vector<std::string> kept;
  } cases[] = {
      {"Band", {Obj("ALPHA", "SBAC", "Band")},
       {Obj("ALPHA", "SBNK", "Kick"), Obj("ALPHA", "SMPL", "KICK-L"), Obj("ALPHA", "SBNK", "Hat")}},
      {"Kick", {Obj("ALPHA", "SBNK", "Kick"), Obj("ALPHA", "SMPL", "KICK-L"), Obj("ALPHA", "SMPL", "KICK-R")}, {}},
      {"Hat", {Obj("ALPHA", "SBNK", "Hat"), Obj("ALPHA", "SMPL", "HAT-L")}, {}},
      // A waveform that is missing already is nothing to remove: no failure.
      {"Ride", {Obj("ALPHA", "SBNK", "Ride"), Obj("ALPHA", "SMPL", "RIDE-L")}, {}},
      // One waveform on both sides is removed once.
      {"Crash", {Obj("ALPHA", "SBNK", "Crash"), Obj("ALPHA", "SMPL", "CRASH")}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    // Taken anew in each case, since the cases share one disk and every delete shortens the pool
    // by one item.
    const int listed = w.SPoolLV->Items().Count();
    const int flushes = Flushes();
    const size_t from = w.LogLines().size();
    Select(c.item);
    DeleteSelected();
    EXPECT_TRUE(dialogs.Done());
    for (const std::string& gone : c.deleted) EXPECT_FALSE(Exists(gone)) << gone;
    for (const std::string& kept : c.kept) EXPECT_TRUE(Exists(kept)) << kept;
    std::vector<std::string> deleted;
    // The prefix "Deleted File: " is 14 characters long, so substr(14) leaves the path. Comparing
    // the collected vectors checks the order too: the sample first, then its left and right
    // waveform.
    for (const std::string& line : LogFrom(from))
      if (line.rfind("Deleted File: ", 0) == 0) deleted.push_back(line.substr(14));
    EXPECT_EQ(deleted, c.deleted);
    EXPECT_TRUE(HiddenNames().empty());
    EXPECT_THAT(Captions(w.SPoolLV), Not(Contains(Pad16(c.item)))) << "the volume is listed again";
    EXPECT_EQ(w.SPoolLV->Items().Count(), listed - 1);
    // Just "more than before": a sample's delete also commits its record, so it flushes more often
    // than a single remove does.
    EXPECT_GT(Flushes(), flushes);
  }
  EXPECT_EQ(Harness().OpenFiles(), 0);
}

// A sample and its waveforms go together or not at all: a step that fails takes back the
// steps before it, and the box names the object whose step failed. Renames: 1 the sample
// aside, 2 its left waveform, 3 its right one; a take-back: 4 the left one back, 5 the
// sample. Where the take-back fails, the delete goes forward; where that fails too, the next
// start finishes it.
TEST_F(RenamesTest, ASampleDeleteRemovesTheSampleWithItsWaveformsOrNone) {
  // A fixed start makes the drawn names predictable, so the messages can be compared with
  // ~old-object~000000000001 and its successors.
  PlacerDrawStart = [] { return uint64_t{0}; };
  TBrimvaleMain& w = StartOnDisk();
  const std::vector<std::string> group = {Obj("ALPHA", "SBNK", "Kick"), Obj("ALPHA", "SMPL", "KICK-L"),
                                          Obj("ALPHA", "SMPL", "KICK-R")};
  // Kept: the group is whole under its own names. Gone: it was removed in this run.
  // GoneAtTheNextStart: neither direction could be completed, and the recovery removes the rest.
  enum Outcome { Kept, Gone, GoneAtTheNextStart };
  struct Case {
    const char* label;
    std::vector<std::pair<const char*, int32_t>> failing;
    std::string box;  // "": none
    Outcome outcome;
  } cases[] = {
      {"the record", {{"a3kFCreate", 1}}, "Could not remove item. Error: i/o error", Kept},
      {"the record's commit", {{"a3kFlush", 1}}, "Could not remove item. Error: i/o error", Kept},
      {"the sample", {{"a3kFRename", 1}}, "Could not remove item. Error: i/o error", Kept},
      {"the left waveform", {{"a3kFRename", 2}}, "Could not remove L item. Error: i/o error", Kept},
      {"the right waveform", {{"a3kFRename", 3}}, "Could not remove R item. Error: i/o error", Kept},
      {"the right waveform, the left not back: forward", {{"a3kFRename", 3}, {"a3kFRename", 4}}, "", Gone},
      {"neither way", {{"a3kFRename", 3}, {"a3kFRename", 4}, {"a3kFRename", 5}},
       "Could not remove R item. Error: i/o error", GoneAtTheNextStart},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Every case needs a complete group. Some cases before it leave the group in place and others
    // remove it, so it is written again and the volume listed anew.
    PutSample("ALPHA", "Kick", "KICK-L", "KICK-R");
    List(Node(Pad16("ALPHA")));
    const size_t from = w.LogLines().size();
    // A failure is counted from the moment it is set, so number 1 is the first such call of this
    // delete, whatever earlier cases did. Several failures can be waiting at once; the last two
    // cases need that to block the way back as well.
    for (const auto& [entry, nth] : c.failing) ASSERT_EQ(Harness().FailCall(entry, nth, -1), 0);
    if (!c.box.empty()) ExpectError(c.box);
    Select("Kick");
    DeleteSelected();
    EXPECT_TRUE(dialogs.Done());
    const auto log = LogFrom(from);
    if (!c.box.empty()) {
      EXPECT_THAT(log, Contains(c.box));
    }
    const std::vector<std::string> listed = Captions(w.SPoolLV);
    EXPECT_EQ(std::find(listed.begin(), listed.end(), Pad16("Kick")) != listed.end(), c.outcome == Kept)
        << "the pool shows what the disk holds";
    for (const std::string& object : group) {
      // In the split state the objects differ: the sample and the left waveform lie aside, while
      // the right one did not get away from its place. No single expectation fits all three, so
      // this case is checked separately below.
      if (c.outcome != GoneAtTheNextStart) {
        EXPECT_EQ(Exists(object), c.outcome == Kept) << object;
      }
      EXPECT_EQ(std::find(log.begin(), log.end(), "Deleted File: " + object) != log.end(), c.outcome == Gone) << object;
    }
    if (c.outcome == GoneAtTheNextStart) {
      EXPECT_FALSE(Exists(group[0])) << "the sample went first";
      // The names drawn: an aside name for each of the left, the right waveform, the sample.
      EXPECT_THAT(log, Contains("At the next start the removal of " + group[0] +
                                " and the objects with it is finished; until then what went aside is kept as " +
                                Vol("ALPHA") + "\\SMPL\\~old-object~000000000001, " + Vol("ALPHA") +
                                "\\SBNK\\~old-object~000000000003."));
      // Stands in for a new start within the same process: once the partitions count as not yet
      // recovered, the rescan finishes the recorded removal.
      ForgetRecoveredPartitions();
      RescanPartitions();
      for (const std::string& object : group) EXPECT_FALSE(Exists(object)) << object;
    } else if (c.outcome == Gone) {
      // This way out shows no box, because the sample did go as asked. The log alone tells that a
      // step failed and that the removal was completed instead of taken back.
      EXPECT_THAT(log, Contains("Could not remove " + group[0] +
                                " and the objects with it - i/o error, and could not take that back: all of them were removed."));
    }
    EXPECT_TRUE(HiddenNames().empty());
  }
}

// Once the group stands, a set-aside object the driver will not remove is named in a box:
// its name is free, the object goes at the next start.
TEST_F(RenamesTest, AWaveformThatCannotBeRemovedAtTheEndIsNamed) {
  PlacerDrawStart = [] { return uint64_t{0}; };
  TBrimvaleMain& w = StartOnDisk();
  List(Node(Pad16("ALPHA")));
  const size_t from = w.LogLines().size();
  // The names drawn: the waveform's aside name first, then the sample's.
  const std::string aside = Vol("ALPHA") + "\\SMPL\\~old-object~000000000001";
  const std::string box =
      "Could not remove " + Obj("ALPHA", "SMPL", "HAT-L") + " - disk is write-protected; it is kept as " + aside;
  // Hat has just a left waveform, so its aside name is the first one drawn and the message can be
  // written out in full beforehand.
  ExpectError(box);
  // 1 removes the record, 2 the waveform set aside.
  ASSERT_EQ(Harness().FailCall("a3kFRm", 2, -16), 0);
  // Read before the delete, so that the set-aside file can be compared with the original content
  // and not merely found.
  const std::string wave = GetA3kFile(Obj("ALPHA", "SMPL", "HAT-L"));
  Select("Hat");
  DeleteSelected();
  EXPECT_TRUE(dialogs.Done());
  EXPECT_EQ(GetA3kFile(aside), wave) << "kept where the box says";
  const auto log = LogFrom(from);
  EXPECT_THAT(log, Contains(box));
  // The sample is reported as deleted and the waveform is not, although both names are free now:
  // the log counts an object as deleted when it is really gone from the disk.
  EXPECT_THAT(log, Contains("Deleted File: " + Obj("ALPHA", "SBNK", "Hat")));
  EXPECT_THAT(log, Not(Contains("Deleted File: " + Obj("ALPHA", "SMPL", "HAT-L"))));
  EXPECT_FALSE(Exists(Obj("ALPHA", "SBNK", "Hat")));
  EXPECT_FALSE(Exists(Obj("ALPHA", "SMPL", "HAT-L")));
  // As at the next start, the rescan clears what was set aside. The simulated failure applied to
  // one call, so the removal succeeds this time.
  ForgetRecoveredPartitions();
  RescanPartitions();
  EXPECT_TRUE(HiddenNames().empty());
}

// A change the partition could not commit is said as a failed commit, not as a failure of
// the change the driver took: the entry shows what the driver holds.
TEST_F(RenamesTest, FailedCommitIsReportedAsSuch) {
  TBrimvaleMain& w = StartOnDisk();
  auto pooled = [&](const std::string& name) {
    const std::vector<std::string> captions = Captions(w.SPoolLV);
    return std::find(captions.begin(), captions.end(), Pad16(name)) != captions.end();
  };
  struct Case {
    const char* label;
    int32_t code;
    std::string error;
    std::function<void()> act;
    // Asked after the failed commit and expected to be true: the pool or tree and the driver
    // already hold the change, and an error in the flush must not turn the display back.
    std::function<bool()> done;  // the entry and the disk show the change
    // Which flush after setting the failure is to fail. With the default of 1 a sample delete
    // would fail at its record, before anything was removed, and would be a different case.
    int32_t flush = 1;           // the commit of the change
  } cases[] = {
      {"pool rename", -7, "disk full", [&] { RenamePoolItem(PoolItem(Pad16("Kick")), "Boom"); },
       [&] { return pooled("Boom") && !pooled("Kick") && Exists(Obj("ALPHA", "SBNK", "Boom")); }},
      {"volume rename", -7, "disk full", [&] { RenameNode(Node(Pad16("BETA")), "DELTA"); },
       [&] { return w.VolTree->Selected()->Text() == Pad16("DELTA") && !DirNames(Vol("DELTA")).empty(); }},
      {"program rename", -1, "i/o error", [&] { RenameNode(Node("ORCH : Orch"), "STRINGS : Orch"); },
       [&] { return w.VolTree->Selected()->Text() == "STRINGS : Orch" && Exists(Obj("ALPHA", "PROG", "STRINGS")); }},
      {"delete", -1, "i/o error",
       [&] {
         Select("Hat");
         DeleteSelected();
       },
       [&] {
         return !pooled("Hat") && !Exists(Obj("ALPHA", "SBNK", "Hat")) && !Exists(Obj("ALPHA", "SMPL", "HAT-L"));
       },
       // The first commits the record of the sample's group.
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The cases run on one disk and each uses an object that the others leave alone. The volume
    // rename moves the tree's selection to BETA, so ALPHA is listed again for each case.
    List(Node(Pad16("ALPHA")));
    const size_t from = w.LogLines().size();
    ASSERT_EQ(Harness().FailCall("a3kFlush", c.flush, c.code), 0);
    const std::string text = "Could not flush partition [" + P + "]. Error: " + c.error;
    ExpectError(text);
    c.act();
    EXPECT_TRUE(dialogs.Done());
    EXPECT_TRUE(c.done());
    const auto log = LogFrom(from);
    EXPECT_THAT(log, Contains(text));
    // "Could not re" is the common beginning of "Could not rename" and "Could not remove", so one
    // check rules out both messages.
    EXPECT_THAT(log, Not(Contains(::testing::HasSubstr("Could not re"))));
  }
}

TEST_F(RenamesTest, OnlyTheFirstSelectedItemIsDeleted) {
  TBrimvaleMain& w = StartOnDisk();
  List(Node(Pad16("ALPHA")));
  // Selected in the opposite order to the list. The pool sorts from Z to A, so Kick stands first
  // and is the one deleted, although it was selected last.
  for (const char* n : {"Band", "Hat", "Kick"}) PoolItem(Pad16(n))->SetSelected(true);
  DeleteSelected();
  EXPECT_THAT(Captions(w.SPoolLV), ElementsAre(Pad16("Hat"), Pad16("Band")));
  EXPECT_FALSE(Exists(Obj("ALPHA", "SBNK", "Kick")));
  EXPECT_TRUE(Exists(Obj("ALPHA", "SBNK", "Hat")));
  EXPECT_TRUE(Exists(Obj("ALPHA", "SMPL", "HAT-L")));
  EXPECT_TRUE(Exists(Obj("ALPHA", "SBAC", "Band")));
}

// A delete refused at its first step changes no list. A sample bank's single remove flushes
// nothing; a sample's group had committed its record, and commits that it was taken back.
TEST_F(RenamesTest, FailedDeleteChangesNoList) {
  TBrimvaleMain& w = StartOnDisk();
  List(Node(Pad16("ALPHA")));
  // Each entry names the item, the driver call to fail and the flushes expected. Kick's 2 are the
  // commit of the record and the commit after it was taken back; Band has no record and so makes
  // none.
  for (const auto& [item, entry, commits] : {std::tuple{"Band", "a3kFRm", 0}, std::tuple{"Kick", "a3kFRename", 2}}) {
    SCOPED_TRACE(item);
    const int flushes = Flushes();
    Select(item);
    ASSERT_EQ(Harness().FailCall(entry, 1, -16), 0);
    ExpectError("Could not remove item. Error: disk is write-protected");
    DeleteSelected();
    EXPECT_EQ(w.LogLines().back(), "Could not remove item. Error: disk is write-protected");
    EXPECT_THAT(Captions(w.SPoolLV), ElementsAre(Pad16("Kick"), Pad16("Hat"), Pad16("Band")));
    EXPECT_EQ(Flushes() - flushes, commits);
    EXPECT_TRUE(HiddenNames().empty());
  }
  EXPECT_TRUE(Exists(Obj("ALPHA", "SBAC", "Band")));
  for (const std::string& kept : {Obj("ALPHA", "SBNK", "Kick"), Obj("ALPHA", "SMPL", "KICK-L"), Obj("ALPHA", "SMPL", "KICK-R")})
    EXPECT_TRUE(Exists(kept)) << kept << ": a sample that stays keeps its waveforms";
}

TEST_F(RenamesTest, AfterAProgramIsListedThePoolActsInItsVolume) {
  TBrimvaleMain& w = StartOnDisk();
  // BETA is listed first to give the pool a different volume. The program listed next lies in
  // ALPHA, so a pool that kept its old volume would act in BETA.
  List(Node(Pad16("BETA")));
  ASSERT_EQ(w.CurrentVolume, Pad16("BETA"));
  List(Node("ORCH : Orch"));
  RenamePoolItem(PoolItem(Pad16("Kick")), "Boom");
  EXPECT_TRUE(Exists(Obj("ALPHA", "SBNK", "Boom")));
  Select("Boom");
  DeleteSelected();
  EXPECT_THAT(DirNames(Vol("ALPHA") + "\\SBNK"), ElementsAre(Pad16("Hat")));
  EXPECT_THAT(DirNames(Vol("ALPHA") + "\\SMPL"), ElementsAre(Pad16("HAT-L")));
  EXPECT_THAT(DirNames(Vol("BETA") + "\\SBNK"), ElementsAre(Pad16("Tom")));
  // The program still names Kick, although that sample was renamed and then deleted: neither
  // action rewrites the programs that refer to it.
  EXPECT_THAT(Captions(w.ProgEditLV), ElementsAre("Kick")) << "the program node is listed again";
}

// The pool keeps addressing the volume it lists, whatever name that volume has now, and
// never another volume that has taken its old name.
TEST_F(RenamesTest, PoolFollowsItsVolumeThroughRenames) {
  TBrimvaleMain& w = StartOnDisk();
  List(Node(Pad16("ALPHA")));
  RenameNode(Node(Pad16("ALPHA")), "BRAVO");
  EXPECT_EQ(w.CurrentVolume, Pad16("BRAVO"));
  // GAMMA takes the name that the pool's volume has just given up. It has a Kick of its own, so a
  // pool that still used the old path would delete that sample without any error.
  RenameNode(Node(Pad16("GAMMA")), "ALPHA");
  EXPECT_EQ(w.CurrentVolume, Pad16("BRAVO")) << "another volume's rename leaves the pool's volume";
  RenamePoolItem(PoolItem(Pad16("Hat")), "Ride");
  Select("Kick");
  DeleteSelected();
  // No box may appear. Hat exists in BRAVO but not in the new ALPHA, so a rename sent to the wrong
  // volume would have failed visibly here.
  EXPECT_TRUE(dialogs.Boxes().empty());
  EXPECT_TRUE(Logged("Renaming [" + Obj("BRAVO", "SBNK", "Hat") + "] to [" + Obj("BRAVO", "SBNK", "Ride") + "]"));
  EXPECT_TRUE(Logged("Deleted File: " + Obj("BRAVO", "SBNK", "Kick")));
  EXPECT_THAT(DirNames(Vol("BRAVO") + "\\SBNK"), ElementsAre(Pad16("Ride")));
  EXPECT_THAT(DirNames(Vol("BRAVO") + "\\SMPL"), ElementsAre(Pad16("HAT-L")));
  // The new ALPHA, once GAMMA, is untouched.
  EXPECT_THAT(DirNames(Vol("ALPHA") + "\\SBNK"), ElementsAre(Pad16("Kick")));
  // The waveforms have the same names in both volumes, so this also shows that the delete looked
  // for them beside its own sample.
  EXPECT_THAT(DirNames(Vol("ALPHA") + "\\SMPL"), ElementsAre(Pad16("KICK-L"), Pad16("KICK-R")));
}
