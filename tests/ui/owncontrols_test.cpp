/*
 * Checks the splitter, the status bar and the sorting tree view as real widgets, through sent
 * mouse events and direct calls. Splitter tests lay out a parent with aligned controls, send
 * press, move and release to the splitter, and read the neighbour's size; the layout is complete
 * before the press, when the neighbour is known. Tree tests fill a tree, trigger a sort or a
 * drag-over, and read back the order of a level or the top item. The splitter's painted pixels are
 * also compared one by one.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Forms.h"
#include "tests/support/WidgetEvents.h"
#include "ui/AdvSplitter.h"
#include "ui/AdvStatusBar.h"
#include "ui/HETreeView.h"

using namespace vcl;
using testsupport::Move;
using testsupport::Press;
using testsupport::Release;

namespace {

// Qt needs a QApplication before the first QWidget is constructed, so it is ensured ahead of each
// test body and the tests can create widgets at once.
class OwnControls : public testing::Test {
 protected:
  void SetUp() override { testsupport::EnsureQApplication(); }
};

// The size is given in both directions, and the alignment then decides which one counts: an alLeft
// panel of 100 in a 300 by 200 parent stays 100 wide while its height follows the parent. The
// parent owns the panel, so callers do not delete it.
QWidget* Panel(QWidget* parent, TAlign align, int size) {
  auto* w = new QWidget(parent);
  w->resize(size, size);
  SetAlign(w, align);
  return w;
}

// ---------------------------------------------------------------------------------------
// Splitter

TEST_F(OwnControls, SplitterStartsAsTheClassLibrarysSplitter) {
  QWidget parent;
  parent.resize(300, 200);
  // Declared after the parent so that it is destroyed first and takes itself out of the parent's
  // children; in the other order the parent would delete an object on the stack.
  TAdvSplitter splitter(&parent);
  EXPECT_EQ(Align(&splitter), alLeft);
  EXPECT_EQ(Width(&splitter), 4);
  EXPECT_EQ(GetCursor(&splitter), crHSplit);
  EXPECT_EQ(splitter.MinSize(), 30);
  EXPECT_FALSE(splitter.Beveled());
  EXPECT_TRUE(splitter.ParentColor());
}

// One drag, with the layout before it and the size it must lead to. In the constraints the second
// number acts as a minimum height and the third as a maximum width, and 0 sets no limit.
struct SplitCase {
  const char* name;
  TAlign align;        // of the neighbour and of the splitter placed just inside it
  int size;            // the neighbour's width or height
  int min_size;        // the splitter's MinSize (0: its default)
  TSizeConstraints constraints;
  QPoint pointer;      // where the drag goes, in the splitter's client coordinates
  int expected;        // the neighbour's size afterwards
};
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitterDrag : public OwnControls, public testing::WithParamInterface<SplitCase> {};

// The press grabs the splitter at (1, 1), but that offset does not enter the result: the pointer
// itself marks the neighbour's new edge. With a neighbour 100 wide and the pointer at x 20 the
// width becomes 100 + 20 = 120. On the right the splitter starts at x 196, so pointer x -30 is
// parent x 166, and 300 - 166 - 4 leaves 130.
TEST_P(SplitterDrag, ResizesTheNeighbour) {
  const SplitCase& c = GetParam();
  QWidget parent;
  parent.resize(300, 200);
  QWidget* neighbour = Panel(&parent, c.align, c.size);
  SetConstraints(neighbour, c.constraints);
  SetWidth(neighbour, c.size);
  SetHeight(neighbour, c.size);
  auto* splitter = new TAdvSplitter(&parent);
  SetAlign(splitter, c.align);
  // Aligned left or right the splitter keeps its default width of 4; for top and bottom the height
  // is set to 8. The limits at the far edge subtract exactly these sizes.
  if (c.align == alTop || c.align == alBottom) SetHeight(splitter, 8);
  if (c.min_size) splitter->SetMinSize(c.min_size);
  Panel(&parent, alClient, 10);
  int moved = 0;
  splitter->OnMoved = [&](TObject* Sender) {
    EXPECT_EQ(Sender, splitter);
    ++moved;
  };

  Press(splitter, QPoint(1, 1));
  EXPECT_EQ(splitter->Neighbour(), neighbour);
  Move(splitter, c.pointer);
  bool horizontal = c.align == alLeft || c.align == alRight;
  // Read before the release: the neighbour follows the pointer during the drag and not only at its
  // end.
  EXPECT_EQ(horizontal ? Width(neighbour) : Height(neighbour), c.expected);
  Release(splitter, c.pointer);
  EXPECT_EQ(moved, 1);
  // The splitter stays at the neighbour's edge.
  QRect n = BoundsRect(neighbour), s = BoundsRect(splitter);
  // QRect's right() and bottom() name the last pixel inside, so touching edges differ by one: a
  // neighbour from x 0 with width 120 has right() 119, and the splitter begins at 120.
  switch (c.align) {
    case alLeft: EXPECT_EQ(s.left(), n.right() + 1); break;
    case alRight: EXPECT_EQ(s.right() + 1, n.left()); break;
    case alTop: EXPECT_EQ(s.top(), n.bottom() + 1); break;
    default: EXPECT_EQ(s.bottom() + 1, n.top()); break;
  }
}

// At the far edges the result is the parent's size less the splitter less MinSize. The left case
// asks for 100 + 500 = 600 and gets 300 - 4 - 30 = 266; the bottom case, with MinSize 60, gets 200
// - 8 - 60 = 132. Where the neighbour has constraints they win over the pointer: 190 + 50 would be
// 240, but a maximum of 195 holds it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitterDrag,
    testing::Values(
        // Splitter at x 100: the pointer marks the neighbour's new right edge.
        SplitCase{"LeftFollowsThePointer", alLeft, 100, 0, {}, {20, 5}, 120},
        SplitCase{"LeftPastTheNeighboursLeftEdge", alLeft, 100, 0, {}, {-150, 5}, 30},
        SplitCase{"LeftPastTheEdgeWithMinSize", alLeft, 100, 60, {}, {-150, 5}, 60},
        SplitCase{"LeftHeldByTheNeighboursMaximum", alLeft, 190, 0, {0, 0, 195, 0}, {50, 5}, 195},
        // Splitter at x 196: measured from the parent's right edge.
        SplitCase{"RightWidensLeftwards", alRight, 100, 0, {}, {-30, 5}, 130},
        SplitCase{"TopFollowsThePointer", alTop, 50, 0, {}, {5, 30}, 80},
        SplitCase{"TopHeldByTheNeighboursMinimum", alTop, 150, 0, {0, 150, 0, 0}, {5, -100}, 150},
        // Splitter 8 high at y 92.
        SplitCase{"BottomFollowsThePointer", alBottom, 100, 60, {}, {5, -20}, 120},
        SplitCase{"BottomStopsAtMinSize", alBottom, 100, 60, {}, {5, 60}, 60},
        // Past the far edge the splitter stays inside its parent with MinSize beyond it.
        SplitCase{"LeftPastTheFarEdge", alLeft, 100, 0, {}, {500, 5}, 300 - 4 - 30},
        SplitCase{"RightPastTheFarEdge", alRight, 100, 0, {}, {-500, 5}, 300 - 4 - 30},
        SplitCase{"TopPastTheFarEdge", alTop, 50, 0, {}, {5, 900}, 200 - 8 - 30},
        SplitCase{"BottomPastTheFarEdge", alBottom, 100, 60, {}, {5, -900}, 200 - 8 - 60}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// A parent too small for the chosen size squeezes the neighbour; once it grows again the
// neighbour gets its chosen size back.
TEST_F(OwnControls, SplitterKeepsTheLayoutAcrossResizes) {
  QWidget parent;
  parent.resize(300, 400);
  QWidget* top = Panel(&parent, alTop, 40);
  QWidget* neighbour = Panel(&parent, alBottom, 100);
  auto* splitter = new TAdvSplitter(&parent);
  SetAlign(splitter, alBottom);
  SetHeight(splitter, 8);
  splitter->SetMinSize(60);
  QWidget* rest = Panel(&parent, alClient, 10);
  parent.show();
  // Qt holds back resize events for a window that is not shown, so the steps below need the parent
  // on screen before they can rely on its layout.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  Press(splitter, QPoint(1, 1));
  Move(splitter, QPoint(1, -150));  // the neighbour's top 150 higher: 250 high
  Release(splitter, QPoint(1, -150));
  ASSERT_EQ(Height(neighbour), 250);
  // The neighbour first gives way so that the client panel keeps 60: 300 - 40 - 8 - 60 = 192. At
  // 150 that would leave 42, below its own MinSize, so it stays at 60. At 100 not even 60 fits and
  // it gets the remaining 52. From 400 on the chosen 250 is back, and more room does not widen it.
  struct Step {
    int height, neighbour;
  } steps[] = {{300, 300 - 40 - 8 - 60}, {150, 60}, {100, 100 - 40 - 8}, {400, 250}, {600, 250}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.height);
    parent.resize(300, s.height);
    QApplication::processEvents();
    EXPECT_EQ(Height(neighbour), s.neighbour);
    EXPECT_GE(Top(splitter), 0) << "inside its parent";
    EXPECT_EQ(Height(top), 40);
    if (s.height - 40 - 8 - s.neighbour >= 60) {
      EXPECT_GE(Height(rest), 60);
    }
  }
  // A neighbour made too large by other means is brought back inside by the next resize.
  SetHeight(neighbour, 5000);
  parent.resize(300, 401);
  QApplication::processEvents();
  EXPECT_EQ(Height(neighbour), 250);
}

TEST_F(OwnControls, SplitterWithoutNeighbourResizesNothingAndStillReportsTheMove) {
  // Three ways to have no neighbour: left-aligned at the parent's edge with nothing before it,
  // unaligned although it touches the panel at x 100, and client-aligned, which has no side to
  // look at.
  for (TAlign align : {alLeft, alNone, alClient}) {
    QWidget parent;
    parent.resize(300, 200);
    auto* splitter = new TAdvSplitter(&parent);  // the first left-aligned control: at the edge
    QWidget* panel = Panel(&parent, alLeft, 100);
    SetAlign(splitter, align);
    if (align == alNone) SetBounds(splitter, 100, 0, 4, 200);
    QRect before = BoundsRect(panel);
    int moved = 0;
    splitter->OnMoved = [&](TObject*) { ++moved; };
    Press(splitter, QPoint(1, 1));
    EXPECT_EQ(splitter->Neighbour(), nullptr) << "align " << align;
    Move(splitter, QPoint(60, 5));
    Release(splitter, QPoint(60, 5));
    EXPECT_EQ(BoundsRect(panel), before) << "align " << align;
    EXPECT_EQ(moved, 1) << "align " << align;
  }
}

TEST_F(OwnControls, OnlyTheLeftButtonDragsAndAnyReleaseEndsIt) {
  QWidget parent;
  parent.resize(300, 200);
  QWidget* panel = Panel(&parent, alLeft, 100);
  auto* splitter = new TAdvSplitter(&parent);
  int moved = 0;
  splitter->OnMoved = [&](TObject*) { ++moved; };
  Press(splitter, QPoint(1, 1), Qt::RightButton);
  testsupport::SendMouse(splitter, QEvent::MouseMove, QPoint(40, 5), Qt::NoButton, Qt::RightButton);
  EXPECT_EQ(Width(panel), 100) << "a right press starts no drag";
  Release(splitter, QPoint(40, 5), Qt::RightButton);
  EXPECT_EQ(moved, 0);

  Press(splitter, QPoint(1, 1));
  Move(splitter, QPoint(40, 5));
  EXPECT_EQ(Width(panel), 140);
  // The release names another button than the press, yet it ends the drag and reports the move.
  // The later move to x 10 must therefore leave the width at 140.
  Release(splitter, QPoint(40, 5), Qt::RightButton);
  EXPECT_EQ(moved, 1) << "a right release ends the left drag";
  testsupport::SendMouse(splitter, QEvent::MouseMove, QPoint(10, 5), Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(Width(panel), 140);
}

TEST_F(OwnControls, AHiddenControlIsNotTheNeighbour) {
  QWidget parent;
  parent.resize(300, 200);
  // First in the parent's order, covering the probe point, but hidden.
  auto* hidden = new QWidget(&parent);
  hidden->setGeometry(0, 0, 100, 200);
  hidden->hide();
  QWidget* shown = Panel(&parent, alLeft, 100);
  auto* splitter = new TAdvSplitter(&parent);
  EXPECT_EQ(splitter->FindControl(), shown);
  hidden->show();
  EXPECT_EQ(splitter->FindControl(), hidden) << "once visible, the first in order wins";
}

// Expected colour of a pixel of the painted splitter.
struct PaintCase {
  const char* name;
  TAlign align;
  QSize size;  // the parent's size is chosen so that the aligned splitter gets this size
  bool beveled;
  std::function<QColor(int x, int y)> expected;
};

TEST_F(OwnControls, SplitterPaint) {
  const QColor fill(10, 20, 30);
  const PaintCase cases[] = {
      {"Plain", alLeft, {4, 20}, false, [&](int, int) { return fill; }},
      // Both frames 2 wide and 4 taller than the splitter: shadow up-left, highlight down-right.
      {"BeveledLeft", alLeft, {4, 20}, true, [](int x, int) { return x < 2 ? clBtnShadow() : clBtnHighlight(); }},
      {"BeveledRight", alRight, {4, 20}, true, [](int x, int) { return x < 2 ? clBtnShadow() : clBtnHighlight(); }},
      {"BeveledTop", alTop, {30, 4}, true, [](int, int y) { return y < 2 ? clBtnShadow() : clBtnHighlight(); }},
  };
  ASSERT_NE(clBtnShadow(), clBtnHighlight());
  for (const PaintCase& c : cases) {
    QWidget parent;
    parent.resize(c.size.width(), c.size.height());
    TAdvSplitter splitter(&parent);
    SetAlign(&splitter, c.align);
    if (c.align == alTop) SetHeight(&splitter, c.size.height());
    splitter.SetColor(fill);
    splitter.SetBeveled(c.beveled);
    // grab() renders the widget into a pixmap without a window on screen. The size is asserted
    // first so that the pixel reads below stay inside the image.
    QImage shown = splitter.grab().toImage();
    ASSERT_EQ(shown.size(), c.size);
    for (int y = 0; y < c.size.height(); ++y) {
      for (int x = 0; x < c.size.width(); ++x) {
        ASSERT_EQ(shown.pixel(x, y), c.expected(x, y).rgb()) << c.name << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(OwnControls, SplitterColourFollowsTheParentUntilSet) {
  QWidget parent;
  QPalette p = parent.palette();
  p.setColor(parent.backgroundRole(), QColor(1, 2, 3));
  parent.setPalette(p);
  TAdvSplitter splitter(&parent);
  EXPECT_EQ(splitter.Color(), QColor(1, 2, 3));
  splitter.SetColor(clBtnFace());
  EXPECT_FALSE(splitter.ParentColor());
  EXPECT_EQ(splitter.grab().toImage().pixel(1, 1), clBtnFace().rgb());
}

// ---------------------------------------------------------------------------------------
// Status bar

TEST_F(OwnControls, StatusBarHoldsPanelsAndControls) {
  QWidget form;
  form.resize(400, 100);
  TAdvStatusBar bar(&form);
  bar.setGeometry(0, 70, 400, 30);
  EXPECT_TRUE(bar.AcceptsControls());
  TStatusPanel* credit = bar.Panels().Add();
  credit->SetText("Credits");
  auto* placed = new QLabel("on the bar", &bar);
  placed->setGeometry(200, 2, 80, 20);
  form.show();
  QCoreApplication::processEvents();
  // A panel added without a width gets 50.
  EXPECT_EQ(credit->Width(), 50);
  EXPECT_EQ(bar.Panels()[0], credit);
  EXPECT_TRUE(placed->isVisible());
  EXPECT_EQ(placed->geometry(), QRect(200, 2, 80, 20)) << "a control placed on the bar stays where it was put";
}

// ---------------------------------------------------------------------------------------
// Sorting tree view

std::vector<std::string> Level(vcl::TTreeNode* first) {
  std::vector<std::string> out;
  for (vcl::TTreeNode* n = first; n; n = n->getNextSibling()) out.push_back(n->Text());
  return out;
}

// GetNext goes through the whole tree, children included, so a nested node such as "r" under "b"
// is found too. The match is exact in case, and the first one wins.
vcl::TTreeNode* Find(THETreeView& tree, const std::string& text) {
  for (vcl::TTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext())
    if (n->Text() == text) return n;
  return nullptr;
}

TEST_F(OwnControls, DefaultNodeCompareIgnoresCase) {
  THETreeView tree(nullptr);
  struct {
    const char *a, *b;
    int sign;
  } cases[] = {{"b", "A", 1}, {"A", "b", -1}, {"a", "A", 0}, {"Volume 2", "volume 10", 1}};
  for (const auto& c : cases) {
    vcl::TTreeNode* a = tree.Items().AddChild(nullptr, c.a);
    vcl::TTreeNode* b = tree.Items().AddChild(nullptr, c.b);
    int r = DefaultNodeCompare(a, b, 12345);
    // Only the sign matters, so the result is reduced to -1, 0 or 1. "Volume 2" comes after
    // "volume 10" because digits compare as characters: 2 is greater than 1.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
  }
}

struct SortTypeCase {
  const char* name;
  TSortType first;  // set before the nodes exist (no window yet)
  bool handler;     // an OnCompare handler that reverses the case-sensitive order
  TSortType then;
  std::vector<std::string> roots;
  std::vector<std::string> children;  // of "A"
};
void PrintTo(const SortTypeCase& c, std::ostream* os) { *os << c.name; }

class HETreeSortType : public OwnControls, public testing::WithParamInterface<SortTypeCase> {};

TEST_P(HETreeSortType, SettingTheSortTypeSortsByTheRules) {
  const SortTypeCase& c = GetParam();
  THETreeView tree(nullptr);
  // The order matters: this type is in force while the nodes are added, the handler follows, and
  // only the second SetSortType may sort. When both types are equal that call changes nothing and
  // the nodes stay as added.
  tree.SetSortType(c.first);
  EXPECT_EQ(tree.SortType(), c.first) << "stored without a window";
  for (const char* s : {"b", "A", "c"}) tree.Items().AddChild(nullptr, s);
  vcl::TTreeNode* a = Find(tree, "A");
  for (const char* s : {"y", "X", "x"}) tree.Items().AddChild(a, s);
  if (c.handler) {
    tree.OnCompare = [](TObject*, vcl::TTreeNode* n1, vcl::TTreeNode* n2, intptr_t, int& Compare) {
      // The negation turns the case-sensitive order x, X, y into y, X, x.
      Compare = -LocaleCompareStr(n1->Text(), n2->Text());
    };
  }
  tree.SetSortType(c.then);
  EXPECT_EQ(tree.SortType(), c.then);
  EXPECT_EQ(Level(tree.Items().GetFirstNode()), c.roots);
  EXPECT_EQ(Level(a->GetFirstChild()), c.children);
}

const std::vector<std::string> kRootsAsAdded{"b", "A", "c"}, kRootsSorted{"A", "b", "c"};
const std::vector<std::string> kChildrenAsAdded{"y", "X", "x"}, kChildrenByCase{"x", "X", "y"},
    kChildrenByHandler{"y", "X", "x"};

INSTANTIATE_TEST_SUITE_P(
    Cases, HETreeSortType,
    testing::Values(
        SortTypeCase{"SameValueDoesNotSort", stText, false, stText, kRootsAsAdded, kChildrenAsAdded},
        SortTypeCase{"TextSortsEveryLevel", stNone, false, stText, kRootsSorted, kChildrenByCase},
        SortTypeCase{"BothSortsEveryLevel", stNone, false, stBoth, kRootsSorted, kChildrenByCase},
        SortTypeCase{"DataWithoutHandlerDoesNotSort", stNone, false, stData, kRootsAsAdded, kChildrenAsAdded},
        // The root level never asks the handler; the levels below do.
        SortTypeCase{"DataWithHandler", stNone, true, stData, kRootsSorted, kChildrenByHandler},
        SortTypeCase{"BothWithHandler", stNone, true, stBoth, kRootsSorted, kChildrenByHandler},
        SortTypeCase{"NoneDoesNotSort", stText, true, stNone, kRootsAsAdded, kChildrenAsAdded}),
    [](const testing::TestParamInfo<SortTypeCase>& info) { return std::string(info.param.name); });

TEST_F(OwnControls, CaseCountsBelowTheRootOnly) {
  THETreeView tree(nullptr);
  for (const char* s : {"B", "b"}) tree.Items().AddChild(nullptr, s);
  vcl::TTreeNode* first = tree.Items().GetFirstNode();
  for (const char* s : {"B", "b"}) tree.Items().AddChild(first, s);
  EXPECT_TRUE(tree.AlphaSort());
  EXPECT_EQ(Level(tree.Items().GetFirstNode()), (std::vector<std::string>{"B", "b"})) << "equal at the root";
  EXPECT_EQ(Level(first->GetFirstChild()), (std::vector<std::string>{"b", "B"})) << "unequal below";
}

TEST_F(OwnControls, CustomSortUsesItsProcedureOnEveryLevel) {
  THETreeView tree(nullptr);
  EXPECT_FALSE(tree.AlphaSort()) << "no window: nothing sorted";
  EXPECT_FALSE(tree.CustomSort(nullptr, 0));
  for (const char* s : {"b", "A", "c"}) tree.Items().AddChild(nullptr, s);
  vcl::TTreeNode* b = Find(tree, "b");
  for (const char* s : {"q", "r", "p"}) tree.Items().AddChild(b, s);
  vcl::TTreeNode* r = Find(tree, "r");
  for (const char* s : {"2", "3", "1"}) tree.Items().AddChild(r, s);
  intptr_t seen = 0;
  // A lambda without captures cannot use the local variable, so it reaches it through a static
  // pointer, which is set again on each run.
  static intptr_t* seen_at = nullptr;
  seen_at = &seen;
  EXPECT_TRUE(tree.CustomSort([](vcl::TTreeNode* n1, vcl::TTreeNode* n2, intptr_t data) {
    *seen_at = data;
    return -LocaleCompareText(n1->Text(), n2->Text());
  }, 77));
  EXPECT_EQ(seen, 77);
  EXPECT_EQ(Level(tree.Items().GetFirstNode()), (std::vector<std::string>{"c", "b", "A"}));
  EXPECT_EQ(Level(b->GetFirstChild()), (std::vector<std::string>{"r", "q", "p"}));
  EXPECT_EQ(Level(r->GetFirstChild()), (std::vector<std::string>{"3", "2", "1"}));
}

struct ScrollCase {
  int y;         // of the drag-over event, in client coordinates; the tree is 200 high
  bool accepts;  // the OnDragOver handler's answer
  int lines;     // how far the tree scrolled once the posted requests ran
};

TEST_F(OwnControls, DragsNearTheEdgesScrollOneLinePerEvent) {
  // From 20 to 180 nothing scrolls. Below 20, also above the tree at -5, the tree goes one line
  // up; 181 to 199 goes one line down, while 200 already lies outside and scrolls nothing. A drag
  // that the handler refuses scrolls nothing either.
  const ScrollCase cases[] = {
      {180, true, 0},  {181, true, 1}, {199, true, 1}, {200, true, 0}, {100, true, 0},
      {20, true, 0},   {19, true, -1}, {0, true, -1},  {-5, true, -1}, {181, false, 0},
      {19, false, 0},
  };
  THETreeView tree(nullptr);
  tree.resize(150, 200);
  for (int i = 0; i < 60; ++i) tree.Items().AddChild(nullptr, "Volume " + std::to_string(100 + i));
  tree.show();
  ASSERT_EQ(Height(&tree), 200);
  for (const ScrollCase& c : cases) {
    tree.OnDragOver = [&](TObject*, TObject*, int, int, TDragState, bool& Accept) { Accept = c.accepts; };
    tree.SetTopItem(tree.Items()[20]);
    QCoreApplication::processEvents();
    ASSERT_EQ(tree.TopItem(), tree.Items()[20]);
    bool accept = false;
    tree.DragOver(&tree, 10, c.y, dsDragMove, accept);
    EXPECT_EQ(accept, c.accepts);
    EXPECT_EQ(tree.TopItem(), tree.Items()[20]) << "posted, not yet run";
    QCoreApplication::processEvents();
    EXPECT_EQ(tree.TopItem(), tree.Items()[20 + c.lines]) << "Y = " << c.y;
  }
  tree.OnDragOver = nullptr;
  // Starts as true to show that DragOver itself clears it; 190 lies in the strip that would scroll
  // down if the drag were accepted.
  bool accept = true;
  tree.DragOver(&tree, 10, 190, dsDragMove, accept);
  QCoreApplication::processEvents();
  EXPECT_FALSE(accept) << "no handler: refused";
  EXPECT_EQ(tree.TopItem(), tree.Items()[20]);
}

}  // namespace
