/*
 * Checks where child widgets end up when they carry an alignment, by comparing their bounds with
 * rectangles worked out by hand. The parameterized test builds a parent of 200 x 100, fills it
 * through Place and compares the bounds child by child. The VclAlignLayout tests change one thing,
 * such as a size, a limit, the visibility or the alignment itself, and look at what that does to
 * the control and its neighbours. Both fixtures make sure a QApplication exists first, because Qt
 * cannot create a widget without one.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include <memory>
#include <vector>

#include "platform/vcl/Controls.h"
#include "tests/support/WidgetEvents.h"

using namespace vcl;

namespace {

// Alignment keeps at most one of the two sizes: the height for alTop and alBottom, the width for
// alLeft and alRight, neither for alClient. The tables put 5 where the size is going to be
// overwritten.
struct Child {
  TAlign align;
  int width, height;
};

struct PlacingCase {
  const char* name;
  std::vector<Child> children;  // in the order they are aligned
  std::vector<QRect> expected;  // their bounds in a 200 x 100 parent
};
void PrintTo(const PlacingCase& c, std::ostream* os) { *os << c.name; }

class VclAlign : public testing::TestWithParam<PlacingCase> {
 protected:
  void SetUp() override { testsupport::EnsureQApplication(); }
};

// Each widget gets its size before SetAlign, since the alignment takes the width or height it
// keeps from there. The parent owns the widgets, so the returned pointers are good for as long as
// the parent lives.
std::vector<QWidget*> Place(QWidget& parent, const std::vector<Child>& children) {
  std::vector<QWidget*> made;
  for (const Child& c : children) {
    auto* w = new QWidget(&parent);
    w->resize(c.width, c.height);
    SetAlign(w, c.align);
    made.push_back(w);
  }
  return made;
}

TEST_P(VclAlign, PlacesGroupsInTheClassLibrarysOrder) {
  const PlacingCase& c = GetParam();
  QWidget parent;
  parent.resize(200, 100);
  std::vector<QWidget*> made = Place(parent, c.children);
  for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(BoundsRect(made[i]), c.expected[i]) << "child " << i;
}

// In AllFive the top takes 20 and the bottom 10, which leaves a height of 70 for the rest. Left
// and right take 30 and 40 of the width, so the client gets 200 - 30 - 40 = 130. In
// ExplorerUpperPart 2 + 190 + 8 uses up the whole width, and the client ends at width 0, not at a
// negative one.
INSTANTIATE_TEST_SUITE_P(
    Cases, VclAlign,
    testing::Values(
        PlacingCase{"AllFive",
                    {{alTop, 5, 20}, {alBottom, 5, 10}, {alLeft, 30, 5}, {alRight, 40, 5}, {alClient, 5, 5}},
                    {{0, 0, 200, 20}, {0, 90, 200, 10}, {0, 20, 30, 70}, {160, 20, 40, 70}, {30, 20, 130, 70}}},
        // Groups are placed top, bottom, left, right, client whatever order they came in.
        PlacingCase{"ClientAndSidesBeforeTop",
                    {{alClient, 5, 5}, {alLeft, 30, 5}, {alTop, 5, 20}},
                    {{30, 20, 170, 80}, {0, 20, 30, 80}, {0, 0, 200, 20}}},
        // Within a group the first added lies at the edge, the next one inward.
        PlacingCase{"StackedFromTheEdge",
                    {{alLeft, 30, 5}, {alLeft, 8, 5}, {alRight, 20, 5}, {alRight, 10, 5}, {alBottom, 5, 15}, {alBottom, 5, 5}},
                    {{0, 0, 30, 80}, {30, 0, 8, 80}, {180, 0, 20, 80}, {170, 0, 10, 80}, {0, 85, 200, 15}, {0, 80, 200, 5}}},
        // The main window's Explorer page: splitter at the page's edge, tree panel, splitter.
        PlacingCase{"ExplorerUpperPart",
                    {{alLeft, 2, 5}, {alLeft, 190, 5}, {alLeft, 8, 5}, {alClient, 5, 5}},
                    {{0, 0, 2, 100}, {2, 0, 190, 100}, {192, 0, 8, 100}, {200, 0, 0, 100}}}),
    [](const testing::TestParamInfo<PlacingCase>& info) { return std::string(info.param.name); });

class VclAlignLayout : public testing::Test {
 protected:
  void SetUp() override { testsupport::EnsureQApplication(); }
};

TEST_F(VclAlignLayout, SizeChangesRealignAtOnce) {
  QWidget parent;
  parent.resize(200, 100);
  auto made = Place(parent, {{alLeft, 50, 5}, {alLeft, 8, 5}, {alClient, 5, 5}});
  // Going from 50 to 80 pushes the second control to x 80, and the client starts at 80 + 8 = 88
  // with 112 left.
  SetWidth(made[0], 80);
  EXPECT_EQ(BoundsRect(made[0]), QRect(0, 0, 80, 100));
  EXPECT_EQ(BoundsRect(made[1]), QRect(80, 0, 8, 100)) << "the splitter follows its neighbour";
  EXPECT_EQ(BoundsRect(made[2]), QRect(88, 0, 112, 100));
  SetHeight(made[0], 10);
  EXPECT_EQ(Height(made[0]), 100) << "a left-aligned control keeps the parent's height";

  parent.resize(300, 60);
  // Qt holds back the resize event of a widget that is not shown, so the test asks for the new
  // layout itself.
  AlignLayout(&parent)->Realign();
  EXPECT_EQ(BoundsRect(made[2]), QRect(88, 0, 212, 60));
}

TEST_F(VclAlignLayout, ConstraintsHold) {
  QWidget parent;
  parent.resize(200, 300);
  auto made = Place(parent, {{alLeft, 190, 5}, {alTop, 5, 150}, {alClient, 5, 5}});
  // The third value is the MaxWidth read back below. In the next call the second value is a lower
  // limit on the height, so asking for 40 still gives 150.
  SetConstraints(made[0], {0, 0, 195, 0});
  SetConstraints(made[1], {0, 150, 0, 0});
  SetWidth(made[0], 250);
  EXPECT_EQ(Width(made[0]), 195);
  SetHeight(made[1], 40);
  EXPECT_EQ(Height(made[1]), 150);
  EXPECT_EQ(BoundsRect(made[0]), QRect(0, 150, 195, 150)) << "top first, then left";
  EXPECT_EQ(Constraints(made[0]).MaxWidth, 195);
  EXPECT_EQ(Constraints(made[0]).MaxHeight, 0) << "0 stands for no limit";
}

TEST_F(VclAlignLayout, HiddenControlsTakeNoRoom) {
  QWidget parent;
  parent.resize(200, 100);
  auto made = Place(parent, {{alTop, 5, 20}, {alLeft, 30, 5}, {alClient, 5, 5}});
  parent.show();
  EXPECT_TRUE(Visible(made[0]));
  made[0]->hide();
  EXPECT_FALSE(Visible(made[0]));
  // The bounds are compared after the pending events have run, so the test does not require hide()
  // or show() to realign before it returns.
  QCoreApplication::processEvents();
  EXPECT_EQ(BoundsRect(made[1]), QRect(0, 0, 30, 100));
  made[0]->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(BoundsRect(made[1]), QRect(0, 20, 30, 80));
}

TEST_F(VclAlignLayout, VisibleIsTheControlsOwnSetting) {
  QWidget parent;
  auto* child = new QWidget(&parent);
  EXPECT_TRUE(Visible(child)) << "a child of a window not yet shown";
  parent.show();
  parent.hide();
  EXPECT_TRUE(Visible(child)) << "a child of a hidden window";
  child->hide();
  EXPECT_FALSE(Visible(child));
}

TEST_F(VclAlignLayout, AlNoneLeavesTheControlWhereItIs) {
  QWidget parent;
  parent.resize(200, 100);
  auto made = Place(parent, {{alLeft, 30, 5}, {alClient, 5, 5}});
  // Once the control is out of the layout, SetBounds holds in both directions; while it was
  // alLeft, the layout would have set its position and height again.
  SetAlign(made[0], alNone);
  SetBounds(made[0], 50, 10, 20, 20);
  EXPECT_EQ(BoundsRect(made[0]), QRect(50, 10, 20, 20));
  EXPECT_EQ(BoundsRect(made[1]), QRect(0, 0, 200, 100)) << "the client takes the freed room";
  EXPECT_EQ(Align(made[0]), alNone);
}

TEST_F(VclAlignLayout, NestedAlignmentFollowsTheParentsSize) {
  QWidget form;
  form.resize(300, 200);
  auto* panel = new QWidget(&form);
  SetAlign(panel, alClient);
  auto* bottom = new QWidget(panel);
  bottom->resize(5, 60);
  SetAlign(bottom, alBottom);
  // The panel already fills the 300 x 200 form when the strip is aligned inside it, so the strip
  // starts at 200 - 60 = 140.
  EXPECT_EQ(BoundsRect(bottom), QRect(0, 140, 300, 60));
  EXPECT_EQ(ClientWidth(panel), 300);
  EXPECT_EQ(ClientHeight(panel), 200);
}

}  // namespace
