// The main window's controls, as a person sees them and as the handlers find them.
#include <gmock/gmock.h>

#include <QDir>
#include <QScreen>
#include <cstdlib>
#include <functional>
#include <QTest>

#include "platform/widgets/ShapeBtn.h"
#include "tests/ui/MainWindowFixture.h"
#include "ui/AdvSplitter.h"
#include "ui/A3kPAKFileInfoForm.h"
#include "ui/AdvStatusBar.h"
#include "ui/BrimvaleInfoForm.h"
#include "ui/HETreeView.h"
#include "ui/SampleEdit.h"
#include "ui/Vol2CDTransfer.h"
#include "ui/splashscreen.h"

using ::testing::ElementsAre;

namespace {

// Captions come back in tab order with the ampersand that marks the shortcut letter still in them,
// since Qt returns the text as it was set. Expected lists must therefore write "&Explorer", not
// "Explorer".
std::vector<std::string> Tabs(const QTabWidget* t) {
  std::vector<std::string> out;
  for (int i = 0; i < t->count(); ++i) out.push_back(t->tabText(i).toStdString());
  return out;
}

// A list view without columns gives an empty vector, so captions and column order can be compared
// in one step.
std::vector<std::string> Columns(vcl::TListView* v) {
  std::vector<std::string> out;
  for (int i = 0; i < v->Columns().Count(); ++i) out.push_back(v->Columns()[i]->Caption());
  return out;
}

// A separator is returned as "-", so its place in the menu is compared along with the captions.
// Shortcut ampersands stay in the text.
std::vector<std::string> Items(const QMenu* m) {
  std::vector<std::string> out;
  for (QAction* a : m->actions()) out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  return out;
}

}  // namespace

// The lookup goes by object name through the whole tree below the window, and asks for plain
// QObject because the names cover menus and actions as well as widgets. Renaming a control, or
// creating one without its object name, fails here even if it still shows on the screen.
TEST_F(MainWindowTest, EveryControlIsThereByItsName) {
  TBrimvaleMain& w = Start();
  const char* names[] = {
      "MVMainMenu", "File1", "RescanSCSIBus", "N2", "ExitOption", "Help1", "AboutBrimvale", "N5", "Velmora",
      "Upgrade", "OnlineHelp1", "N1", "FreeSampleLibrary1", "MVToolBar", "PartitionList", "RescanBtn",
      "SpeedButton1", "Vol2CDXferBtn", "MainPageControl", "TSExplorerSheet", "MVSplitter", "VolTreePanel",
      "VolTree", "AdvSplitter2", "Panel3", "ToolBar3", "PEViewTypeBtn", "ToolButton1", "EditPage", "pgmEditPage",
      "sbkEditPage", "Vol2CDPage", "ProgEditLV", "SBankEditLV", "Vol2CDLV", "AdvSplitter1", "Panel1", "VSToolBar",
      "SPViewType", "SecondPage", "TSSamplePool", "TSSampEdit", "SPoolLV", "BadnewsLabel", "TabSheet1",
      "ScrollBox1", "ListView1", "TSLogSheet", "SysLogGroup", "FileSystemLogMemo", "Panel2", "SaveLog",
      "ResetLog", "ShouldLog", "MainStatusBar", "VolTreeMenu", "Rescan1", "Delete1", "VolTreeItemRename",
      "SaveToLocal1", "SPoolMenu", "SPRename", "SPDelete", "SPEdit", "Vol2CDMenu", "Vol2CDAddAll", "N6",
      "Vol2CDDelete", "Vol2CDDeleteAll", "SPViewModeMenu", "PEViewModeMenu", "PEditMenu", "RemovefromProgram1",
      "Edit3", "SPLargeIconsView", "SPListView", "SPReportView", "SPSmallIconsView", "PELargeIconsView",
      "PEListView", "PEReportView", "PESmallIconsView"};
  // EXPECT with the name streamed in, so that one run reports every missing control instead of
  // stopping at the first.
  for (const char* n : names) EXPECT_NE(w.findChild<QObject*>(n), nullptr) << n;
}

// All values are read straight after Start, without showing the window, so they are what the
// window's construction and start-up leave behind. Captions are compared as whole strings, with
// ampersands and trailing spaces.
TEST_F(MainWindowTest, CaptionsHintsAndSettings) {
  TBrimvaleMain& w = Start();
  EXPECT_THAT(Tabs(w.MainPageControl), ElementsAre("&Explorer", "TabSheet1", "Sys&Log"));
  EXPECT_THAT(Tabs(w.EditPage), ElementsAre("Program View", "SBank View", "A3kCD Builder"));
  EXPECT_THAT(Tabs(w.SecondPage), ElementsAre("Sample Pool", "Sample Edit"));
  EXPECT_EQ(w.EditPage->currentWidget(), w.pgmEditPage);
  EXPECT_EQ(w.SecondPage->currentWidget(), w.TSSamplePool);
  EXPECT_EQ(w.MainPageControl->tabToolTip(0).toStdString(), "Shows the Brimvale Explorer Panes.");
  EXPECT_EQ(w.ToolBar3->windowTitle().toStdString(), "Edit Section");
  EXPECT_EQ(w.VSToolBar->windowTitle().toStdString(), "Sample Pool");
  EXPECT_EQ(w.SPViewType->toolTip().toStdString(), "Set view mode for the Sample Pool.");
  EXPECT_EQ(w.BadnewsLabel->text().toStdString(), "<Sample Editor Not Installed>");
  EXPECT_EQ(w.RescanBtn->text().toStdString(), "&Rescan");
  EXPECT_TRUE(w.Vol2CDXferBtn->text().isEmpty());
  EXPECT_FALSE(w.Vol2CDXferBtn->isEnabled());
  EXPECT_FALSE(w.SpeedButton1->isEnabled());
  EXPECT_EQ(w.PartitionList->width(), 201);
  EXPECT_EQ(w.PartitionList->maxVisibleItems(), 16);
  EXPECT_FALSE(w.PartitionList->isEditable());
  EXPECT_EQ(w.PartitionList->toolTip().toStdString(),
            "List of all available A3k partitions found on your systems SCSI bus.");
  EXPECT_EQ(w.MVToolBar->height(), 33);
  EXPECT_EQ(w.SysLogGroup->title().toStdString(), "System Log");
  EXPECT_EQ(w.ShouldLog->text().toStdString(), "Log FS Activity");

  EXPECT_THAT(Columns(w.SPoolLV), ElementsAre("Name", "Type"));
  // The space after MIDI belongs to the expected caption; trimming it in the window fails this
  // line.
  EXPECT_THAT(Columns(w.ProgEditLV), ElementsAre("Sample Name", "MIDI ", "Loop Mode", "Key Map", "Output", "Size"));
  EXPECT_THAT(Columns(w.Vol2CDLV), ElementsAre("(H:S:P)\\Volume Name", "Size"));
  EXPECT_THAT(Columns(w.ListView1), ElementsAre("Note", "Sample Name", "MIDI Channel"));
  // This view starts with no columns at all, unlike the other lists checked here.
  EXPECT_EQ(w.SBankEditLV->Columns().Count(), 0);
  EXPECT_EQ(w.SPoolLV->ViewStyle(), vcl::vsSmallIcon);
  EXPECT_TRUE(w.SPoolLV->MultiSelect() && w.SPoolLV->RowSelect() && !w.SPoolLV->HideSelection());
  EXPECT_EQ(w.SPoolLV->SortType(), vcl::stBoth);
  EXPECT_EQ(w.SPoolLV->Color(), QColor(0, 128, 192));
  EXPECT_EQ(w.SPoolLV->FontColor(), QColor(Qt::white));
  EXPECT_EQ(w.ProgEditLV->Color(), QColor(0, 64, 128));
  EXPECT_EQ(w.ProgEditLV->DragMode, vcl::dmAutomatic);
  EXPECT_EQ(w.VolTree->DragMode, vcl::dmAutomatic);
  EXPECT_EQ(w.Vol2CDLV->ViewStyle(), vcl::vsReport);
  EXPECT_TRUE(w.Vol2CDLV->ReadOnly());
  EXPECT_EQ(w.Vol2CDLV->Columns()[0]->Width(), 250);
  EXPECT_EQ(w.Vol2CDLV->Columns()[1]->Alignment(), vcl::taCenter);

  EXPECT_THAT(Items(w.VolTreeMenu),
              ElementsAre("&Rescan SCSI Bus", "-", "Rena&me", "Save to Local .A3k &Archive ..."));
  EXPECT_THAT(Items(w.SPoolMenu), ElementsAre("Rena&me", "&Delete", "&Edit"));
  EXPECT_THAT(Items(w.Vol2CDMenu), ElementsAre("Add All &Volumes >>", "-", "&Remove Selected", "Remove &All"));
  // The pool's menu has "L&ist " with a trailing space, while the program view's menu below has
  // none. The two lists look alike but cannot share one expected value.
  EXPECT_THAT(Items(w.SPViewModeMenu), ElementsAre("L&arge Icons", "L&ist ", "R&eport", "Sma&ll Icons"));
  EXPECT_THAT(Items(w.PEViewModeMenu), ElementsAre("L&arge Icons", "L&ist", "R&eport", "Sma&ll Icons"));
  EXPECT_THAT(Items(w.PEditMenu), ElementsAre("&Remove from Program", "&Edit"));

  // ASSERT, because the next line indexes the first panel and must not run on an empty collection.
  ASSERT_EQ(w.MainStatusBar->Panels().Count(), 1);
  EXPECT_EQ(w.MainStatusBar->Panels()[0]->Width(), 50);
}

// The window has to be on the screen first: the neighbours and sizes checked here are those of a
// laid-out page, and the mouse events at the end need a visible splitter.
TEST_F(MainWindowTest, SplittersFindTheirNeighbours) {
  TBrimvaleMain& w = Start();
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  EXPECT_EQ(w.MVSplitter->FindControl(), nullptr) << "at the left edge of the page";
  EXPECT_EQ(w.AdvSplitter2->FindControl(), w.VolTreePanel);
  EXPECT_EQ(w.AdvSplitter1->FindControl(), w.Panel1);
  EXPECT_EQ(vcl::Width(w.VolTreePanel), 190);
  EXPECT_EQ(vcl::Height(w.Panel1), 262);
  EXPECT_EQ(w.AdvSplitter1->MinSize(), 60);
  EXPECT_EQ(w.AdvSplitter1->cursor().shape(), Qt::SplitVCursor);
  EXPECT_EQ(w.AdvSplitter2->cursor().shape(), Qt::SplitHCursor);
  // The tree's panel grows with the splitter up to its limit.
  QTest::mousePress(w.AdvSplitter2, Qt::LeftButton, {}, QPoint(4, 20));
  // The pointer goes from x = 4 to x = 60, which is 56 pixels. Without a limit the panel would
  // grow from 190 to 246; the check below expects it to stop at 195.
  QTest::mouseMove(w.AdvSplitter2, QPoint(60, 20));
  QTest::mouseRelease(w.AdvSplitter2, Qt::LeftButton, {}, QPoint(60, 20));
  EXPECT_EQ(vcl::Width(w.VolTreePanel), 195);
}

// Dragged far past either edge of the page, the splitter between the upper part and the
// sample pool keeps both in sight; a resize of the window brings a squeezed page back.
TEST_F(MainWindowTest, PoolSplitterCannotLoseThePage) {
  TBrimvaleMain& w = Start();
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QWidget* page = w.TSExplorerSheet;
  // Visibility alone is not enough, because Qt also calls a widget visible when it lies outside
  // its parent's area. The control's rectangle is therefore mapped into the page's coordinates and
  // must lie wholly inside it, and the height test rejects one squeezed to nothing.
  auto shows = [&](QWidget* c) {
    const QRect r(c->mapTo(page, QPoint(0, 0)), c->size());
    return c->isVisible() && page->rect().contains(r) && r.height() > 0;
  };
  // The same checks run after each step, so the trace text is what tells which step a failure
  // belongs to.
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    // The list's type is spelled out because the controls are pointers to different classes, from
    // which a bare braced list could not deduce a common type.
    for (QWidget* c : std::initializer_list<QWidget*>{w.VolTreePanel, w.Panel3, w.ToolBar3, w.AdvSplitter1, w.Panel1,
                                                      w.VSToolBar, w.SecondPage})
      EXPECT_TRUE(shows(c)) << c->objectName().toStdString();
    EXPECT_GE(vcl::Height(w.Panel3), 60) << "the upper part keeps the splitter's minimum";
    EXPECT_GE(vcl::Height(w.Panel1), 60);
  };
  // Positions are relative to the splitter, and a negative dy drags upwards, which makes the
  // pool's panel taller. With dy = -3000 the pointer is pressed at y = 4 and released at y =
  // -2996, far outside the window.
  auto drag = [&](int dy) {
    QTest::mousePress(w.AdvSplitter1, Qt::LeftButton, {}, QPoint(20, 4));
    QTest::mouseMove(w.AdvSplitter1, QPoint(20, 4 + dy));
    QTest::mouseRelease(w.AdvSplitter1, Qt::LeftButton, {}, QPoint(20, 4 + dy));
  };
  drag(-3000);
  check("above the window");
  EXPECT_EQ(vcl::Height(w.Panel3), 60);
  // Taken while the upper part is at its minimum of 60, so this is the most the pool's panel can
  // have at the window's starting size. It is compared again once the window is back at that size.
  const int tallest = vcl::Height(w.Panel1);
  drag(3000);
  check("below the window");
  EXPECT_EQ(vcl::Height(w.Panel1), 60);

  // The panel was just left at 60, which would fit a smaller window as it is. Dragging it to its
  // tallest again makes the shrinking below really squeeze it.
  drag(-3000);
  w.resize(600, 480);
  // Layout work caused by a resize can still be waiting in the event queue; without this call the
  // check could measure the old geometry.
  QApplication::processEvents();
  check("window at its smallest");
  // The size the window starts with. The comparison with the tallest height below holds only at
  // this height of 575.
  w.resize(817, 575);
  QApplication::processEvents();
  check("window back at its size");
  EXPECT_EQ(vcl::Height(w.Panel1), tallest) << "the chosen size comes back";

  // Setting the height directly goes round the splitter and its limits. The width then changes
  // from 817 to 820 because Qt sends no resize event when the size stays the same, and it is the
  // resize that has to repair the page.
  vcl::SetHeight(w.Panel1, 5000);  // squeezed as a drag without bounds left it
  w.resize(820, 575);
  QApplication::processEvents();
  check("after a resize");
}

// The counts fit seven octaves of twelve keys: 7 x 12 = 84 keys, of which 7 x 5 = 35 are black.
// The comparisons add 0 or 1 to each counter.
TEST_F(MainWindowTest, KeyboardMockUp) {
  TBrimvaleMain& w = Start();
  auto keys = w.TabSheet1->findChildren<TzShapeBtn*>();
  ASSERT_EQ(keys.size(), 84);
  int black = 0;
  for (TzShapeBtn* k : keys) black += k->Shape() == TzShapeBtn::ksBlackKey;
  EXPECT_EQ(black, 35);
  int labels = 0;
  // Labels with another text are passed over, so the page may hold more labels than the 84 counted
  // here.
  for (QLabel* l : w.TabSheet1->findChildren<QLabel*>()) labels += l->text() == "C7";
  EXPECT_EQ(labels, 84);
}

TEST_F(MainWindowTest, DragsInsideTheWindow) {
  TBrimvaleMain& w = Start();
  // A drag object that is none of the window's own controls; it plays the source in the rows for
  // another program.
  vcl::TDragObject ole_source;
  // Each row pairs a drag-over handler with a source and the answer it must give. The handlers
  // share one signature, so a member pointer can select them; a new drop target needs a handler of
  // that signature and a row for each source.
  struct Case {
    const char* label;
    void (TBrimvaleMain::*over)(vcl::TObject*, vcl::TObject*, int, int, vcl::TDragState, bool&);
    QObject* source;
    bool accepted;
  } cases[] = {
      {"pool item on the tree", &TBrimvaleMain::VolTreeDragOver, w.SPoolLV, true},
      {"tree node on the tree", &TBrimvaleMain::VolTreeDragOver, w.VolTree, false},
      {"program item on the tree", &TBrimvaleMain::VolTreeDragOver, w.ProgEditLV, false},
      {"other program on the tree", &TBrimvaleMain::VolTreeDragOver, &ole_source, false},
      {"pool item on the pool", &TBrimvaleMain::SPoolLVDragOver, w.SPoolLV, false},
      {"tree node on the pool", &TBrimvaleMain::SPoolLVDragOver, w.VolTree, false},
      {"other program on the pool", &TBrimvaleMain::SPoolLVDragOver, &ole_source, true},
      {"pool item on the program view", &TBrimvaleMain::ProgEditLVDragOver, w.SPoolLV, true},
      {"tree node on the program view", &TBrimvaleMain::ProgEditLVDragOver, w.VolTree, true},
      {"other program on the program view", &TBrimvaleMain::ProgEditLVDragOver, &ole_source, true},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected answer, so a handler that leaves the flag untouched
    // fails. For a pool item over the pool it goes in as true and must come back false.
    bool accept = !c.accepted;
    (w.*c.over)(&w, c.source, 5, 5, vcl::dsDragMove, accept);
    EXPECT_EQ(accept, c.accepted) << c.label;
  }
  // Two boxes are queued for the four drops below. Their texts differ in the capital of "Drop", so
  // the two messages cannot be swapped or merged unnoticed.
  dialogs.Expect(vcl::BoxKind::Plain, "Info", "Drag and Drop is not supported ... yet!", vcl::IDOK)
      .Expect(vcl::BoxKind::Plain, "Info", "Drag and drop is not supported ... yet!", vcl::IDOK);
  w.VolTreeDragDrop(w.VolTree, w.SPoolLV, 5, 5);
  w.ProgEditLVDragDrop(w.ProgEditLV, w.SPoolLV, 5, 5);
  w.ProgEditLVDragDrop(w.ProgEditLV, w.VolTree, 5, 5);
  w.SPoolLVDragDrop(w.SPoolLV, &ole_source, 5, 5);
}

// Every form opens in the middle of the screen's work area. Those placed when they are made
// stay where the user moved them when shown again; the others come back to the middle.
TEST_F(MainWindowTest, FormsOpenInTheMiddleOfTheScreen) {
  TBrimvaleMain& w = Start();
  // The available geometry leaves out areas such as a task bar, so this point can differ from the
  // middle of the whole screen.
  const QPoint middle = QGuiApplication::primaryScreen()->availableGeometry().center();
  struct Case {
    const char* form;
    // A function rather than a ready form, so each form is made only when its turn comes, inside
    // the trace. The new forms get the main window as parent, which deletes them with itself; the
    // loop only hides them.
    std::function<QWidget*()> make;
    // True for forms that are centred whenever they are shown, false for those centred once when
    // they are made.
    bool at_each_show;
  } cases[] = {
      {"main window", [&]() -> QWidget* { return &w; }, false},
      {"CD transfer", [&]() -> QWidget* { return new TVol2CDTransferDlg(&w); }, false},
      {"archive description", [&]() -> QWidget* { return new TA3kPAKDetailsForm(&w); }, false},
      {"activity", [&]() -> QWidget* { return new TInfoForm(&w); }, true},
      {"about", [&]() -> QWidget* { return new TSplash(&w); }, true},
      {"sample editor",
       [&]() -> QWidget* {
         // It loads its fixed waveform, which this disk does not hold, and says so.
         const std::string title = vcl::ApplicationTitle();
         // The answers are queued before the form exists, since its boxes may come up while it is
         // being made. They must stay in the order in which the load reports its steps.
         dialogs.Expect(vcl::BoxKind::Simple, title, std::string("Loading : ") + TSampleEditForm::SamplePath, vcl::IDOK)
             .Expect(vcl::BoxKind::Application, "Fatal Error",
                     "Could not open Valid Sample File - no such file or directory", vcl::IDOK)
             .Expect(vcl::BoxKind::Simple, title, "After Loading, A3kSample.WaveHdr.objSize = 128", vcl::IDOK);
         return new TSampleEditForm(&w);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    QWidget* form = c.make();
    if (!c.at_each_show) {
      EXPECT_EQ(form->frameGeometry().center(), middle) << "placed when made";
    }
    form->show();
    if (c.at_each_show) {
      EXPECT_EQ(form->frameGeometry().center(), middle) << "placed when shown";
    }
    // The shift of 40 and 30 pixels takes the form off the middle, so the checks after the second
    // show can tell a form that was centred again from one that stayed.
    const QPoint moved = form->pos() + QPoint(40, 30);
    form->move(moved);
    // Showing a form that is already visible does nothing in Qt, so it has to be hidden first for
    // the second show to count.
    form->hide();
    form->show();
    if (c.at_each_show) {
      EXPECT_EQ(form->frameGeometry().center(), middle) << "placed again";
    } else {
      EXPECT_EQ(form->pos(), moved) << "left where it was moved";
    }
    form->hide();
  }
}

TEST_F(MainWindowTest, Screenshot) {
  // On the demo disk, with the first volume listed.
  testsupport::TempDir demo;
  // The path is in single quotes for the shell and the tool's output is thrown away; a status of 0
  // means that the disk was made.
  ASSERT_EQ(std::system((std::string(BRIMVALE_DEMODISK) + " '" + demo / "disk" + "' >/dev/null").c_str()), 0);
  // Set before Start, so that the window opens on the demo disk and not on the fixture's; the old
  // value returns when this object goes out of scope.
  testsupport::ScopedEnv root("ZENTRIO_DISK", demo / "disk");
  TBrimvaleMain& w = Start();
  w.show();
  w.SetupVolTree();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QImage shot = w.grab().toImage();
  EXPECT_EQ(shot.size(), w.size());
  // Creates the folder with its parents and also succeeds when it is there already. Saving an
  // image does not create folders.
  QDir().mkpath(BRIMVALE_SCREENSHOT_DIR);
  EXPECT_TRUE(shot.save(QString(BRIMVALE_SCREENSHOT_DIR) + "/mainwindow.png"));
  // A grab paints the window as it stands, so the wanted page has to be made current before each
  // picture.
  w.MainPageControl->setCurrentWidget(w.TabSheet1);
  w.grab().toImage().save(QString(BRIMVALE_SCREENSHOT_DIR) + "/keyboard.png");
  w.MainPageControl->setCurrentWidget(w.TSLogSheet);
  w.grab().toImage().save(QString(BRIMVALE_SCREENSHOT_DIR) + "/log.png");
}
