// The partition list, volume tree and object views driven as a person drives them.
#include <gmock/gmock.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <set>

#include "tests/support/WidgetEvents.h"
#include "tests/ui/MainWindowFixture.h"
#include "tests/ui/RealPointer.h"
#include "ui/HETreeView.h"

using ::testing::ElementsAre;
using testsupport::Pad16;

namespace {


// The tests share one rule of the window: selecting a tree node does not fill the pool list
// SPoolLV, but a left release over the tree does, and it also sets CurrentVolume. So most tests
// call StartOnDisk, then ReleaseOverTree, then look at the lists.
class ViewsTest : public MainWindowTest {
 protected:
  // Two volumes with samples, banks and a program; a second partition with one volume.
  TBrimvaleMain& StartOnDisk() {
    // The disk is filled before Start() opens the window, so the partitions and volumes are there
    // for its first scan. The checks are EXPECT and not ASSERT because a fatal assertion needs a
    // function that returns void.
    EXPECT_EQ(a3kaspiSetup(), 0);
    EXPECT_EQ(a3kVmmInitialize(), 0);
    EXPECT_EQ(Harness().MakePartition("0:6:0", "SECOND"), 0);
    EXPECT_TRUE(testsupport::MakeVolume("0:5:0", Pad16("ALPHA")));
    EXPECT_TRUE(testsupport::MakeVolume("0:5:0", Pad16("BETA")));
    EXPECT_TRUE(testsupport::MakeVolume("0:6:0", Pad16("GAMMA")));
    // Stored in neither rising nor falling order, so a sorted listing cannot pass by merely
    // repeating the order of creation.
    for (const char* n : {"Bass", "Alto", "Cello"})
      EXPECT_TRUE(testsupport::PutA3kFile("0:5:0\\" + Pad16("ALPHA") + "\\SBNK\\" + Pad16(n), "x"));
    // The pool shows a file from SBAC as type "Sample Bank" and files from SBNK as "Sample". This
    // one bank among three samples is what makes a sort by type visible.
    EXPECT_TRUE(testsupport::PutA3kFile("0:5:0\\" + Pad16("ALPHA") + "\\SBAC\\" + Pad16("Band"), "x"));
    EXPECT_TRUE(testsupport::PutA3kFile("0:5:0\\" + Pad16("ALPHA") + "\\PROG\\" + Pad16("ORCH"),
                                        testsupport::ProgramFileBytes("Orch", {"Strings", "Brass"})));
    EXPECT_TRUE(testsupport::PutA3kFile("0:5:0\\" + Pad16("BETA") + "\\SBNK\\" + Pad16("Beta one"), "x"));
    TBrimvaleMain& w = Start();
    w.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    return w;
  }


  // Sends a release with no press before it, so no press can move the selection: the node a test
  // selected is the one listed, even when the point lies over another row or over none.
  void ReleaseOverTree(TBrimvaleMain& w, Qt::MouseButton button, QPoint at = QPoint(5, 5)) {
    QTest::mouseRelease(w.VolTree->ClientWidget(), button, {}, at);
  }
};

}  // namespace

// ALPHA is selected at once because it is the first volume of the first partition. SortDirection
// starts as false, which later makes the first listing run from Z to A.
TEST_F(ViewsTest, StartSelectsTheFirstVolumeButListsNothing) {
  TBrimvaleMain& w = StartOnDisk();
  EXPECT_EQ(w.PartitionPath, "0:5:0");
  ASSERT_NE(w.VolTree->Selected(), nullptr);
  EXPECT_EQ(w.VolTree->Selected()->Text(), Pad16("ALPHA"));
  EXPECT_EQ(w.SPoolLV->Items().Count(), 0);
  EXPECT_EQ(w.CurrentVolume, "");
  EXPECT_EQ(w.SortColumn, 0);
  EXPECT_FALSE(w.SortDirection);
}

TEST_F(ViewsTest, LeftReleaseOverTheTreeListsOtherButtonsAndKeysDoNot) {
  TBrimvaleMain& w = StartOnDisk();
  ReleaseOverTree(w, Qt::RightButton);
  EXPECT_EQ(w.SPoolLV->Items().Count(), 0) << "a right release lists nothing";
  ReleaseOverTree(w, Qt::LeftButton, QPoint(150, 250));  // empty space: the selected node counts
  EXPECT_THAT(Captions(w.SPoolLV), ElementsAre(Pad16("Cello"), Pad16("Bass"), Pad16("Band"), Pad16("Alto")))
      << "a fresh start lists names from Z to A";
  EXPECT_EQ(w.CurrentVolume, Pad16("ALPHA"));

  // Down moves to the next row shown, which is ALPHA's program or BETA depending on whether ALPHA
  // is open. The test therefore asks only that the selection left ALPHA, while CurrentVolume and
  // the four listed items stay.
  QTest::keyClick(w.VolTree, Qt::Key_Down);
  EXPECT_NE(w.VolTree->Selected()->Text(), Pad16("ALPHA"));
  EXPECT_EQ(w.CurrentVolume, Pad16("ALPHA")) << "moving with the keyboard lists nothing";
  EXPECT_EQ(w.SPoolLV->Items().Count(), 4);
}

TEST_F(ViewsTest, ProgramNodeListsItsVolumeAndItsBanks) {
  TBrimvaleMain& w = StartOnDisk();
  vcl::TTreeNode* program = w.VolTree->Items().GetFirstNode()->GetFirstChild();
  ASSERT_NE(program, nullptr);
  // A program's caption joins its file name without the padding, "ORCH", and the name kept inside
  // the file, "Orch".
  EXPECT_EQ(program->Text(), "ORCH : Orch");
  w.VolTree->SetSelected(program);
  ReleaseOverTree(w, Qt::LeftButton);
  EXPECT_EQ(w.CurrentVolume, Pad16("ALPHA"));
  EXPECT_EQ(w.SPoolLV->Items().Count(), 4);
  // The file names Strings before Brass, so this order shows that the view sorted them.
  EXPECT_THAT(Captions(w.ProgEditLV), ElementsAre("Brass", "Strings")) << "the program view sorts by caption";
}

TEST_F(ViewsTest, ProgramNodesOpenTheFilesTheyWereListedFrom) {
  // Names another writer may leave: not padded to 16 characters, or two that show alike.
  ASSERT_EQ(a3kaspiSetup(), 0);
  ASSERT_EQ(a3kVmmInitialize(), 0);
  ASSERT_TRUE(testsupport::MakeVolume("0:5:0", Pad16("KIT")));
  // The volume name is padded but the file names below are not. "ABC" and "ABC  " both show as
  // "ABC : Abc", so a path rebuilt from the caption could not tell them apart; each node has to
  // lead to the exact name found in the directory.
  const std::string prog = "0:5:0\\" + Pad16("KIT") + "\\PROG\\";
  ASSERT_TRUE(testsupport::PutA3kFile(prog + "ABC", testsupport::ProgramFileBytes("Abc", {"Low"})));
  ASSERT_TRUE(testsupport::PutA3kFile(prog + "ABC  ", testsupport::ProgramFileBytes("Abc", {"High"})));
  TBrimvaleMain& w = Start();
  vcl::TTreeNode* kit = w.VolTree->Items().GetFirstNode();
  ASSERT_EQ(kit->Count(), 2);
  // A set, so the order of the two nodes does not matter. If both nodes opened the same file, it
  // would hold one entry instead of two and the comparison below would fail.
  std::set<std::vector<std::string>> listed;
  for (vcl::TTreeNode* program : {kit->Item(0), kit->Item(1)}) {
    EXPECT_EQ(program->Text(), "ABC : Abc");
    w.VolTree->SetSelected(program);
    w.SetupVolTree();  // a box would fail the test: "Can't Open Program File"
    listed.insert(Captions(w.ProgEditLV));
  }
  EXPECT_EQ(listed, (std::set<std::vector<std::string>>{{"Low"}, {"High"}})) << "each node its own file";

  w.VolTree->SetSelected(kit->Item(0));  // the directory lists "ABC" first
  // The boxes are announced before Info2Click because they open during that call. The first must
  // name the unpadded path, and Done() then confirms that both appeared.
  dialogs.Expect(vcl::BoxKind::Simple, "Brimvale for the Yamaha A3000 Sampler", "Loading " + prog + "ABC", vcl::IDOK)
      .Expect(vcl::BoxKind::Simple, "Brimvale for the Yamaha A3000 Sampler", "Info logged", vcl::IDOK);
  w.Info2Click(nullptr);
  EXPECT_TRUE(dialogs.Done());
}

TEST_F(ViewsTest, CdBuilderPageDisablesAndEmptiesThePool) {
  TBrimvaleMain& w = StartOnDisk();
  ReleaseOverTree(w, Qt::LeftButton);
  ASSERT_EQ(w.SPoolLV->Items().Count(), 4);
  // Changing the page is enough to empty and disable the pool. The release below then shows that
  // the tree does not fill it again while this page is in front.
  w.EditPage->setCurrentWidget(w.Vol2CDPage);
  EXPECT_FALSE(w.SPoolLV->isEnabled());
  EXPECT_EQ(w.SPoolLV->Items().Count(), 0);
  ReleaseOverTree(w, Qt::LeftButton);
  EXPECT_EQ(w.SPoolLV->Items().Count(), 0) << "releases over the tree list nothing";
  w.EditPage->setCurrentWidget(w.pgmEditPage);
  EXPECT_TRUE(w.SPoolLV->isEnabled());
  EXPECT_EQ(w.SPoolLV->Items().Count(), 4) << "switching back lists the selected node at once";
}

// Clicking the column already sorted flips SortDirection, while clicking another column keeps it.
// From false, Name flips it to true (A to Z), Type keeps true (descending), and Type again flips
// it to false (ascending). The same flag value means opposite orders for names and types, as
// CompareRules pins down.
TEST_F(ViewsTest, ColumnClicksSortThePool) {
  TBrimvaleMain& w = StartOnDisk();
  ReleaseOverTree(w, Qt::LeftButton);
  auto types = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < w.SPoolLV->Items().Count(); ++i) out.push_back(w.SPoolLV->Items()[i]->SubItems()[0]);
    return out;
  };
  struct Click {
    int column;
    std::vector<std::string> names_or_types;
  } clicks[] = {
      {0, {Pad16("Alto"), Pad16("Band"), Pad16("Bass"), Pad16("Cello")}},  // first click on Name: A to Z
      {1, {"Sample Bank", "Sample", "Sample", "Sample"}},                  // then Type: descending
      {1, {"Sample", "Sample", "Sample", "Sample Bank"}},                  // again: ascending
  };
  for (const Click& c : clicks) {
    w.SPoolLVColumnClick(w.SPoolLV, w.SPoolLV->Columns()[c.column]);
    EXPECT_EQ(c.column == 0 ? Captions(w.SPoolLV) : types(), c.names_or_types) << "column " << c.column;
  }
  // A new listing sorts by name again, in the direction of the last flag (now false: Z to A).
  ReleaseOverTree(w, Qt::LeftButton);
  EXPECT_EQ(w.SortColumn, 0);
  EXPECT_THAT(Captions(w.SPoolLV), ElementsAre(Pad16("Cello"), Pad16("Bass"), Pad16("Band"), Pad16("Alto")));
}

// The start sorts by name with the flag false. Moving to Type keeps false, which for types is
// ascending, so the only "Sample Bank" comes last, at index 3.
TEST_F(ViewsTest, FirstClickOnTypeAfterStartSortsAscending) {
  TBrimvaleMain& w = StartOnDisk();
  ReleaseOverTree(w, Qt::LeftButton);
  w.SPoolLVColumnClick(w.SPoolLV, w.SPoolLV->Columns()[1]);
  EXPECT_EQ(w.SPoolLV->Items()[3]->SubItems()[0], "Sample Bank");
}

// Nothing is listed yet, so the two items are added by hand. With direction true, names give 1,
// which puts "B" before "a" (ascending), and types also give 1, which puts "Sample Bank" before
// "Sample" (descending). False reverses both.
TEST_F(ViewsTest, CompareRules) {
  TBrimvaleMain& w = StartOnDisk();
  vcl::TListItem* a = w.SPoolLV->Items().Add();
  a->SetCaption("a");
  a->SubItems().Add("Sample");
  vcl::TListItem* b = w.SPoolLV->Items().Add();
  b->SetCaption("B");
  b->SubItems().Add("Sample Bank");
  struct Row {
    int column;
    bool direction;
    int expected;  // sign of compare(a, b)
  } rows[] = {{0, true, 1}, {0, false, -1}, {1, true, 1}, {1, false, -1}};
  for (const Row& r : rows) {
    w.SortColumn = r.column;
    w.SortDirection = r.direction;
    int c = 0;
    w.SPoolLVCompare(w.SPoolLV, a, b, 0, c);
    EXPECT_EQ(c, r.expected) << r.column << " " << r.direction << ": by character code, 'B' before 'a'";
  }
}

TEST_F(ViewsTest, ViewStyleCycles) {
  TBrimvaleMain& w = StartOnDisk();
  // Four clicks for a cycle of three styles: the pool starts with small icons, and the fourth
  // click shows that the cycle wraps round to icons.
  vcl::TViewStyle seen[4];
  for (vcl::TViewStyle& s : seen) {
    w.SPViewType->click();
    s = w.SPoolLV->ViewStyle();
  }
  EXPECT_EQ(seen[0], vcl::vsIcon);
  EXPECT_EQ(seen[1], vcl::vsReport);
  EXPECT_EQ(seen[2], vcl::vsSmallIcon);
  EXPECT_EQ(seen[3], vcl::vsIcon);
  // The list style is not part of the cycle, so a click on the button must leave it alone.
  w.ProgEditLV->SetViewStyle(vcl::vsList);
  w.PEViewTypeBtn->click();
  EXPECT_EQ(w.ProgEditLV->ViewStyle(), vcl::vsList) << "the list style stays";
}

TEST_F(ViewsTest, ChoosingAPartitionAndRescanning) {
  TBrimvaleMain& w = StartOnDisk();
  ReleaseOverTree(w, Qt::LeftButton);
  w.PartitionList->setCurrentIndex(1);
  // Setting the index from code does not send the activated signal that a person's choice does, so
  // the test calls the change handler itself.
  w.PartitionListChange(w.PartitionList);
  EXPECT_EQ(w.PartitionPath, "0:6:0");
  EXPECT_EQ(w.LogLines().back(), "Volume: [" + Pad16("GAMMA") + "] ");
  EXPECT_THAT(w.LogLines(), ::testing::Contains("Item: 0:6:0 SECOND selected, listing Volumes in [0:6:0]"));
  EXPECT_EQ(w.VolTree->Items().GetFirstNode()->Text(), Pad16("GAMMA"));
  EXPECT_EQ(w.SPoolLV->Items().Count(), 0);
  EXPECT_EQ(w.ProgEditLV->Items().Count(), 0);

  QTest::mouseClick(w.RescanBtn, Qt::LeftButton);
  EXPECT_EQ(w.PartitionPath, "0:5:0") << "a rescan selects the first partition again";
  EXPECT_EQ(w.PartitionList->currentIndex(), 0);
  EXPECT_EQ(w.VolTree->Items().GetFirstNode()->Text(), Pad16("ALPHA"));
  EXPECT_EQ(w.SPoolLV->Items().Count(), 0);
  w.RescanSCSIBus->trigger();
  EXPECT_EQ(w.LogLines().back(), "-- Ready.");
  // One unmount comes from the button's rescan and one from the menu item's.
  EXPECT_EQ(Harness().CallCount("a3kUnMountAll"), 2) << "the File menu's item rescans too";
}

TEST_F(ViewsTest, PoolItemDraggedOntoTheTree) {
  TBrimvaleMain& w = StartOnDisk();
  ReleaseOverTree(w, Qt::LeftButton);
  w.SPoolLV->SetViewStyle(vcl::vsReport);
  // Fetched after SetViewStyle, so that it belongs to the view now in use. DisplayRect is in the
  // list's coordinates and has to be mapped to this viewport.
  QWidget* vp = w.SPoolLV->CurrentView()->viewport();
  QPoint at = vp->mapFrom(w.SPoolLV, w.SPoolLV->Items()[0]->DisplayRect().center());
  // Every event goes to the pool's viewport, even with the pointer over the tree, because Qt keeps
  // sending mouse events to the pressed widget until the release. A point over the tree is
  // converted through global coordinates. As in Qt's own events, a move names no button but has
  // the left one held, and a release names the left one with none held.
  auto send = [&](QEvent::Type type, QWidget* over, QPoint local) {
    QPoint global = over->mapToGlobal(local);
    testsupport::SendMouse(vp, type, vp->mapFromGlobal(global),
                           type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                           type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton);
  };
  send(QEvent::MouseButtonPress, vp, at);
  // One pixel short of the threshold, the largest move that must not yet start a drag.
  send(QEvent::MouseMove, vp, at + QPoint(vcl::DragThreshold() - 1, 0));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "no drag before the threshold";
  QWidget* tree = w.VolTree->ClientWidget();
  send(QEvent::MouseMove, tree, QPoint(20, 40));
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::DragCopyCursor) << "the tree accepts pool items";
  dialogs.Expect(vcl::BoxKind::Plain, "Info", "Drag and Drop is not supported ... yet!", vcl::IDOK);
  send(QEvent::MouseButtonRelease, tree, QPoint(20, 40));
  EXPECT_FALSE(w.SPoolLV->Dragging());
}

// How many pixels of a node's row on the screen are painted in the tree's selection colour.
int MarkedPixels(vcl::TTreeView* tree, vcl::TTreeNode* node) {
  // The grab uses the viewport's coordinates, as the node's rectangle does. Only exact matches of
  // the highlight colour count, so callers ask whether the result is zero and not how large it is.
  const QImage shot = tree->viewport()->grab().toImage();
  const QColor marked = tree->palette().color(QPalette::Highlight);
  const QRect row = node->DisplayRect(true);
  int n = 0;
  for (int y = row.top(); y <= row.bottom(); ++y)
    for (int x = row.left(); x <= row.right(); ++x) n += shot.pixelColor(x, y) == marked;
  return n;
}

// A person right-clicks a volume other than the selected one and picks a command of the
// popup: the node is marked before the menu opens and the command acts on it.
TEST_F(ViewsTest, RealRightClickOnAVolumeMarksItForThePopupsCommand) {
  // The clicks below go through the display server as real pointer input, which a run without one
  // cannot deliver.
  if (!testsupport::RealDisplay()) GTEST_SKIP() << "needs the X server";
  TBrimvaleMain& w = StartOnDisk();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  vcl::TTreeNode* alpha = nullptr;
  vcl::TTreeNode* beta = nullptr;
  for (vcl::TTreeNode* n = w.VolTree->Items().GetFirstNode(); n; n = n->GetNext()) {
    if (n->Text() == Pad16("ALPHA")) alpha = n;
    if (n->Text() == Pad16("BETA")) beta = n;
  }
  ASSERT_TRUE(alpha && beta);
  QWidget* tree = w.VolTree->ClientWidget();
  // Handles events until done() holds or the time is up, then asks once more, so a state reached
  // in the last round still counts. With a condition that is never true it is a plain pause during
  // which the window keeps working.
  auto pump = [](int ms, auto done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
  };
  // Events are handled between the steps, so the program sees the move before the press and the
  // press before the release. Buttons follow the X numbering: 1 is left, 3 is right.
  auto click = [&](QPoint global, unsigned button) {
    testsupport::PointerTo(global);
    pump(50, [] { return false; });
    testsupport::PointerButton(true, button);
    pump(100, [] { return false; });
    testsupport::PointerButton(false, button);
  };
  struct Case {
    const char* label;
    QAction* item;
    std::function<void()> expect;  // set up before the item is chosen
    std::function<void()> check;
  } cases[] = {
      {"Rename", w.VolTreeItemRename, [] {},
       [&] {
         QLineEdit* editor = nullptr;
         pump(2000, [&] {
           for (QLineEdit* e : tree->findChildren<QLineEdit*>())
             if (e->isVisible()) editor = e;
           return editor != nullptr;
         });
         // A failed ASSERT leaves only this lambda, so the loop still goes on to the next case.
         ASSERT_NE(editor, nullptr) << "the name is open for editing";
         EXPECT_EQ(editor->text().trimmed().toStdString(), "BETA");
         // Escape drops the edit, so the volume is still called BETA when the next case looks for
         // that name in the log.
         QTest::keyClick(editor, Qt::Key_Escape);
       }},
      {"Save to Local .A3k Archive ...", w.SaveToLocal1, [&] { dialogs.ExpectSave(""); },
       [&] {
         EXPECT_THAT(w.LogLines(),
                     testing::Contains("Saving volume [ 0:5:0\\" + Pad16("BETA") + " ] to .A3k File..."));
         EXPECT_TRUE(dialogs.Done()) << "the file was asked for";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    w.VolTree->SetSelected(alpha);
    // Waits until ALPHA is really painted as selected; otherwise finding no marked pixels on it
    // later would prove nothing.
    ASSERT_TRUE(pump(1000, [&] { return MarkedPixels(w.VolTree, alpha) > 0; })) << "ALPHA shows selected";
    click(tree->mapToGlobal(beta->DisplayRect(true).center()), 3);
    ASSERT_TRUE(pump(2000, [&] { return w.VolTreeMenu->isVisible(); })) << "the popup opened";
    EXPECT_EQ(w.VolTree->Selected(), beta);
    EXPECT_GT(MarkedPixels(w.VolTree, beta), 0) << "the clicked volume is marked while the menu shows";
    EXPECT_EQ(MarkedPixels(w.VolTree, alpha), 0);
    EXPECT_EQ(w.SPoolLV->Items().Count(), 0) << "a right release lists nothing";
    c.expect();
    // The item's rectangle is read while the menu is open and laid out, then clicked with the left
    // button.
    click(w.VolTreeMenu->mapToGlobal(w.VolTreeMenu->actionGeometry(c.item).center()), 1);
    pump(2000, [&] { return !w.VolTreeMenu->isVisible(); });
    c.check();
    EXPECT_EQ(w.CurrentVolume, "") << "choosing from the popup lists nothing";
  }
}

// Both buttons share one menu, and its items act on the list of the button that opened it last.
// Choosing the list style from the second button changes ProgEditLV and leaves the pool in report
// style.
TEST_F(ViewsTest, ViewStyleMenuSetsTheStyleOfItsButtonsList) {
  TBrimvaleMain& w = StartOnDisk();
  emit w.SPViewType->customContextMenuRequested(QPoint(2, 2));
  EXPECT_TRUE(w.SPSmallIconsView->isChecked()) << "the menu shows the pool's style";
  w.SPReportView->trigger();
  EXPECT_EQ(w.SPoolLV->ViewStyle(), vcl::vsReport);
  // Triggering an action from code does not close the menu, so it is hidden by hand before the
  // other button opens it.
  w.SPViewModeMenu->hide();
  emit w.PEViewTypeBtn->customContextMenuRequested(QPoint(2, 2));
  w.SPListView->trigger();
  EXPECT_EQ(w.ProgEditLV->ViewStyle(), vcl::vsList);
  EXPECT_EQ(w.SPoolLV->ViewStyle(), vcl::vsReport);
  w.SPViewModeMenu->hide();
}

TEST_F(ViewsTest, PartitionNamesKeepTheirBytesInTheLog) {
  // Made before SECOND, yet it is entry 2 of the list, after 0:5:0 and 0:6:0. The byte E9 is é in
  // Latin-1: the log must keep that single byte, while the list shows the character é, written
  // below as the UTF-8 bytes C3 A9.
  EXPECT_EQ(Harness().MakePartition("0:7:0", "caf\xE9 disk"), 0);
  TBrimvaleMain& w = StartOnDisk();
  w.PartitionList->setCurrentIndex(2);
  w.PartitionListChange(w.PartitionList);
  EXPECT_THAT(w.LogLines(), ::testing::Contains("Item: 0:7:0 caf\xE9 disk selected, listing Volumes in [0:7:0]"));
  EXPECT_EQ(w.PartitionList->itemText(2), QString::fromUtf8("0:7:0 caf\xC3\xA9 disk"));
}
