/*
 * Drives drag and drop between controls with made-up mouse and key events and checks the messages,
 * cursor and mouse capture that result. The fixture's Watch writes each drag message of a control
 * to a log, together with the last source and position, and the tests compare that log with the
 * exact order they expect. A drag runs as press, move past the threshold, then release or Escape,
 * with the events sent to the source's viewport even when the pointer is over another control. The
 * last test skips the mouse and sends drag messages directly, with a source that is not a control.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>

#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Controls.h"
#include "tests/support/WidgetEvents.h"

using namespace vcl;
using testsupport::Press;
using testsupport::Release;

namespace {

const char* StateName(TDragState s) {
  switch (s) {
    case dsDragEnter: return "enter";
    case dsDragLeave: return "leave";
    case dsDragMove: return "move";
  }
  return "?";
}

// A window with a tree that drags by itself, two lists and a plain widget that is no control.
class VclDrag : public testing::Test {
 protected:
  // The window owns the widgets made here, so the fixture's raw pointers go stale when it is
  // reset. It is shown at the end because the tests look up controls by their place on the screen.
  void SetUp() override {
    testsupport::EnsureQApplication();
    window = std::make_unique<QWidget>();
    window->resize(400, 340);
    tree = new TTreeView(window.get());
    tree->setObjectName("VolTree");
    tree->setGeometry(0, 0, 150, 300);
    tree->DragMode = dmAutomatic;
    for (const char* v : {"Volume A", "Volume B", "Volume C"}) tree->Items().AddChild(nullptr, v);
    pool = new TListView(window.get());
    pool->setObjectName("SPoolLV");
    pool->setGeometry(160, 0, 240, 140);
    pool->SetViewStyle(vsReport);
    pool->Columns().Add()->SetCaption("Name");
    for (const char* s : {"Kick", "Snare"}) pool->Items().Add()->SetCaption(s);
    prog = new TListView(window.get());
    prog->setObjectName("ProgEditLV");
    prog->setGeometry(160, 150, 240, 150);
    plain = new QWidget(window.get());
    plain->setGeometry(0, 300, 400, 40);
    window->show();
  }
  void TearDown() override {
    // A test that stopped halfway may leave a drag running. It is ended while its source still
    // exists, because the reset below deletes that control.
    if (DragSource()) ControlOf(DragSource())->EndDrag(false);
    window.reset();
  }

  // Records the drag messages of a control; it accepts when `accept` says so.
  void Watch(TControl* c, const std::string& name, bool accept) {
    // The name and the answer are captured by value, since the handler runs long after Watch has
    // returned. The fixture is captured by pointer so that the handlers of several controls share
    // one log and its order shows.
    c->OnDragOver = [this, name, accept](TObject*, TObject* Source, int X, int Y, TDragState State, bool& Accept) {
      log.push_back(name + " " + StateName(State));
      last_source = Source;
      last_pos = QPoint(X, Y);
      Accept = accept;
    };
    c->OnDragDrop = [this, name](TObject*, TObject* Source, int X, int Y) {
      log.push_back(name + " drop");
      last_source = Source;
      last_pos = QPoint(X, Y);
    };
  }

  // A pointer move (left button held) to a point of `over`, delivered to `to` as the
  // window system does while `to` has the mouse captured.
  void MoveTo(QWidget* to, QWidget* over, QPoint local) {
    // The point goes through screen coordinates because the receiver and the widget under the
    // pointer differ. Seen from the receiver, the result may well lie outside its own area.
    QPoint global = over->mapToGlobal(local);
    // A move is caused by no button, hence Qt::NoButton, while Qt::LeftButton says which one is
    // held down during it.
    testsupport::SendMouse(to, QEvent::MouseMove, to->mapFromGlobal(global), Qt::NoButton, Qt::LeftButton);
  }
  void ReleaseOver(QWidget* to, QWidget* over, QPoint local) {
    QPoint global = over->mapToGlobal(local);
    Release(to, to->mapFromGlobal(global));
  }

  // The result is used as a point of the tree's viewport, whose coordinates are the tree's client
  // coordinates.
  QPoint NodeCenter(int i) { return tree->Items()[i]->DisplayRect(false).center(); }

  // Qt::BitmapCursor stands for "no override cursor", so a comparison with the copy or forbidden
  // shape fails cleanly when no drag has set one.
  static Qt::CursorShape DragCursor() {
    return QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::BitmapCursor;
  }

  std::unique_ptr<QWidget> window;
  TTreeView* tree;
  TListView* pool;
  TListView* prog;
  QWidget* plain;
  std::vector<std::string> log;
  TObject* last_source = nullptr;
  QPoint last_pos;
};

TEST_F(VclDrag, AutomaticDragStartsAfterTheThresholdAndDropsOnAnAcceptingControl) {
  Watch(prog, "prog", true);
  // The address 1 is a marker that is never dereferenced. It differs from null and from every
  // control, so the check at the end also fails if OnEndDrag did not run.
  TObject* end_target = reinterpret_cast<TObject*>(1);
  tree->OnEndDrag = [&](TObject*, TObject* Target, int, int) { end_target = Target; };
  QWidget* vp = tree->viewport();
  QPoint start = NodeCenter(1);
  Press(vp, start);
  EXPECT_EQ(tree->Selected(), tree->Items()[1]) << "the press selects the node it drags";
  // One pixel short of the threshold, the press is still an ordinary click, with no message and no
  // drag cursor.
  MoveTo(vp, vp, start + QPoint(DragThreshold() - 1, 0));
  EXPECT_TRUE(log.empty()) << "no drag before the threshold";
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // This single event both passes the threshold and lands on the other control, so enter and move
  // arrive together and in that order.
  MoveTo(vp, prog, QPoint(30, 40));
  ASSERT_EQ(log, (std::vector<std::string>{"prog enter", "prog move"}));
  EXPECT_EQ(last_source, tree) << "a control drag's source is the control";
  EXPECT_EQ(last_pos, ScreenToClient(prog, prog->mapToGlobal(QPoint(30, 40))));
  EXPECT_EQ(DragCursor(), Qt::DragCopyCursor);
  EXPECT_EQ(QWidget::mouseGrabber(), vp) << "the mouse is captured where the tree's mouse events arrive";
  EXPECT_TRUE(tree->Dragging());

  // The button comes up one pixel away from the last move, which shows that the drop reports the
  // place of the release and not the last move's.
  ReleaseOver(vp, prog, QPoint(31, 41));
  EXPECT_EQ(log.back(), "prog drop");
  EXPECT_EQ(last_pos, ScreenToClient(prog, prog->mapToGlobal(QPoint(31, 41))));
  EXPECT_EQ(end_target, prog);
  EXPECT_FALSE(tree->Dragging());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST_F(VclDrag, RefusedDragShowsNoDropAndDropsNothing) {
  Watch(pool, "pool", false);
  TObject* end_target = reinterpret_cast<TObject*>(1);
  tree->OnEndDrag = [&](TObject*, TObject* Target, int, int) { end_target = Target; };
  QWidget* vp = tree->viewport();
  Press(vp, NodeCenter(0));
  // The drag has started, and the refusal shows in the cursor alone: the handler still gets its
  // messages while it answers false.
  MoveTo(vp, pool, QPoint(40, 40));
  EXPECT_EQ(DragCursor(), Qt::ForbiddenCursor);
  MoveTo(vp, prog, QPoint(40, 40));  // no handler at all: refused
  EXPECT_EQ(DragCursor(), Qt::ForbiddenCursor);
  ReleaseOver(vp, prog, QPoint(40, 40));
  // The leave comes from moving on to the other list, which has no handler and so adds nothing to
  // the log. No drop follows, and the end handler gets a null target.
  EXPECT_EQ(log, (std::vector<std::string>{"pool enter", "pool move", "pool leave"}));
  EXPECT_EQ(end_target, nullptr);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(VclDrag, MovingBetweenControlsSendsLeaveEnterMoveInOrder) {
  Watch(pool, "pool", true);
  Watch(prog, "prog", true);
  QWidget* vp = tree->viewport();
  Press(vp, NodeCenter(0));
  MoveTo(vp, prog, QPoint(40, 40));
  // A second move inside the same control gives a move without a new enter.
  MoveTo(vp, prog, QPoint(41, 40));
  MoveTo(vp, pool, QPoint(40, 60));
  // Leaving for a place with no control still sends the leave, and coming back to the same control
  // sends a fresh enter.
  MoveTo(vp, plain, QPoint(10, 10));  // no control there
  EXPECT_EQ(DragCursor(), Qt::ForbiddenCursor);
  MoveTo(vp, pool, QPoint(40, 60));
  EXPECT_EQ(log, (std::vector<std::string>{"prog enter", "prog move", "prog move", "prog leave", "pool enter",
                                           "pool move", "pool leave", "pool enter", "pool move"}));
}

TEST_F(VclDrag, EscapeCancels) {
  Watch(prog, "prog", true);
  TObject* end_target = reinterpret_cast<TObject*>(1);
  tree->OnEndDrag = [&](TObject*, TObject* Target, int, int) { end_target = Target; };
  QWidget* vp = tree->viewport();
  Press(vp, NodeCenter(0));
  MoveTo(vp, prog, QPoint(40, 40));
  // Escape takes the drag back as a refusal would: the control under the pointer gets its leave
  // and the end handler a null target. The later release then finds no drag to finish.
  testsupport::SendKey(vp, Qt::Key_Escape);
  EXPECT_FALSE(tree->Dragging());
  EXPECT_EQ(end_target, nullptr);
  ReleaseOver(vp, prog, QPoint(40, 40));
  EXPECT_EQ(log, (std::vector<std::string>{"prog enter", "prog move", "prog leave"})) << "no drop after Escape";
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

struct ThresholdCase {
  int threshold;  // as given to BeginDrag; -1: the platform's
  int dx, dy;     // the pointer's move after the press; with threshold -1, added to it
  bool drags;
};
void PrintTo(const ThresholdCase& c, std::ostream* os) {
  *os << "threshold " << c.threshold << ", move " << c.dx << "," << c.dy;
}

// Joins the fixture's window and helpers with the case table, so that each case starts from a new
// window.
class VclDragThreshold : public VclDrag, public testing::WithParamInterface<ThresholdCase> {};

TEST_P(VclDragThreshold, BeginDragWaitsForTheThresholdAlongEitherAxis) {
  const ThresholdCase& c = GetParam();
  // A manual drag, started by the list's own mouse-down handler over an item.
  pool->OnMouseDown = [&](TObject*, TMouseButton Button, TShiftState, int X, int Y) {
    // The button and item checks keep the handler from starting a drag on another button or on
    // empty space. The false asks for a drag that waits for the threshold.
    if (Button == mbLeft && pool->GetItemAt(X, Y)) pool->BeginDrag(false, c.threshold);
  };
  Watch(prog, "prog", true);
  QWidget* vp = pool->CurrentView()->viewport();
  // DisplayRect is in the list's coordinates while the events go to the view's viewport, so the
  // point has to be mapped first.
  QPoint start = vp->mapFrom(pool, pool->Items()[0]->DisplayRect().center());
  Press(vp, start);
  EXPECT_TRUE(pool->Dragging()) << "pending until the button is released";
  QPoint moved = start + QPoint(c.dx, c.dy);
  // The platform's threshold differs between systems, so the case gives an offset from it: -1 is
  // one pixel short and 0 is exactly on it, which already drags.
  if (c.threshold < 0) moved.rx() += DragThreshold();
  testsupport::Move(vp, moved);
  // Dragging() is true even while the drag is pending, so the override cursor is what tells a
  // started drag from a waiting one.
  EXPECT_EQ(QApplication::overrideCursor() != nullptr, c.drags);
  Release(vp, moved);
  EXPECT_FALSE(pool->Dragging());
}

// With a threshold of 5, a move of 4 and -4 must not start a drag although the two add up to 8 and
// lie about 5.7 pixels from the start: each axis is measured alone. A move of -5 does start one,
// so the direction does not matter.
INSTANTIATE_TEST_SUITE_P(Cases, VclDragThreshold,
                         testing::Values(ThresholdCase{5, 4, 0, false}, ThresholdCase{5, 5, 0, true},
                                         ThresholdCase{5, 0, 5, true}, ThresholdCase{5, 4, -4, false},
                                         ThresholdCase{5, -5, 0, true}, ThresholdCase{-1, -1, 0, false},
                                         ThresholdCase{-1, 0, 0, true}),
                         [](const testing::TestParamInfo<ThresholdCase>& info) {
                           const ThresholdCase& c = info.param;
                           // GoogleTest takes letters, digits and underscores in a case name, so a
                           // minus sign is written as "m". The case {5, 4, -4} becomes T5_4_m4,
                           // and {-1, -1, 0} becomes Platform_m1_0.
                           auto n = [](int v) { return (v < 0 ? "m" : "") + std::to_string(v < 0 ? -v : v); };
                           return (c.threshold < 0 ? std::string("Platform") : "T" + n(c.threshold)) + "_" + n(c.dx) +
                                  "_" + n(c.dy);
                         });

TEST_F(VclDrag, AClickThatNeverMovedIsAClick) {
  Watch(prog, "prog", true);
  bool up = false;
  // A control that drags by itself must still pass on a plain click, so the press may not swallow
  // the release that belongs to it.
  tree->OnMouseUp = [&](TObject*, TMouseButton Button, TShiftState, int, int) { up = Button == mbLeft; };
  QWidget* vp = tree->viewport();
  Press(vp, NodeCenter(2));
  Release(vp, NodeCenter(2));
  EXPECT_TRUE(up) << "the release reaches the control";
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(tree->Dragging());
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST_F(VclDrag, TheDragIsOverWhenTheDropHandlerRuns) {
  // A drop handler may show a modal box: nothing of the drag may hold the mouse then.
  bool dragging = true, cursor = true, grabbed = true;
  prog->OnDragOver = [](TObject*, TObject*, int, int, TDragState, bool& Accept) { Accept = true; };
  prog->OnDragDrop = [&](TObject*, TObject*, int, int) {
    // The three flags start as true and are cleared here, so the checks after the release also
    // fail if the drop handler never ran.
    dragging = DragSource() != nullptr;
    cursor = QApplication::overrideCursor() != nullptr;
    grabbed = QWidget::mouseGrabber() != nullptr;
  };
  QWidget* vp = tree->viewport();
  Press(vp, NodeCenter(0));
  MoveTo(vp, prog, QPoint(40, 40));
  ReleaseOver(vp, prog, QPoint(40, 40));
  EXPECT_FALSE(dragging);
  EXPECT_FALSE(cursor);
  EXPECT_FALSE(grabbed);
}

TEST_F(VclDrag, AHandlerWithoutAcceptLeftAloneAccepts) {
  // The handler leaves Accept untouched, so the copy cursor shows that the flag was already true
  // when it was called.
  prog->OnDragOver = [](TObject*, TObject*, int, int, TDragState, bool&) {};
  QWidget* vp = tree->viewport();
  Press(vp, NodeCenter(0));
  MoveTo(vp, prog, QPoint(40, 40));
  EXPECT_EQ(DragCursor(), Qt::DragCopyCursor);
}

TEST_F(VclDrag, DragMessagesWithASourceOfAnotherModule) {
  Watch(tree, "tree", true);
  Watch(pool, "pool", false);
  // This source is a bare TDragObject and no control. The messages carry it through as the same
  // object, which a handler can recognize with a dynamic_cast.
  TDragObject foreign;
  QPoint over_tree = tree->viewport()->mapToGlobal(NodeCenter(1));
  // Over the tree's item area (a child widget of the control), the control is found.
  EXPECT_EQ(DragFindTarget(window.get(), over_tree), tree);
  EXPECT_EQ(FindDragTarget(over_tree), tree);
  // The two lookups differ where there is no control: the one that is given a window falls back to
  // that window, the other returns null.
  EXPECT_EQ(DragFindTarget(window.get(), plain->mapToGlobal(QPoint(5, 5))), window.get())
      << "no control there: the window itself";
  EXPECT_EQ(FindDragTarget(plain->mapToGlobal(QPoint(5, 5))), nullptr);
  EXPECT_EQ(DragFindTarget(nullptr, over_tree), nullptr);

  // The return value is the handler's Accept for enter and move; the drop returns true as well,
  // though its handler has no such flag.
  EXPECT_TRUE(SendDragMessage(tree, dmDragEnter, &foreign, over_tree));
  EXPECT_TRUE(SendDragMessage(tree, dmDragMove, &foreign, over_tree));
  EXPECT_EQ(last_source, &foreign);
  EXPECT_NE(dynamic_cast<TDragObject*>(last_source), nullptr);
  EXPECT_EQ(last_pos, NodeCenter(1)) << "the tree's client coordinates are its item area's";
  EXPECT_TRUE(SendDragMessage(tree, dmDragDrop, &foreign, over_tree));
  QPoint over_pool = pool->mapToGlobal(QPoint(20, 60));
  EXPECT_FALSE(SendDragMessage(pool, dmDragMove, &foreign, over_pool));
  EXPECT_FALSE(SendDragMessage(prog, dmDragMove, &foreign, over_pool)) << "no handler: refused";
  EXPECT_FALSE(SendDragMessage(window.get(), dmDragMove, &foreign, over_pool)) << "no control: refused";
  // Messages sent one by one bring no others with them: the pool has a move without an enter, and
  // the tree gets no leave after its drop.
  EXPECT_EQ(log, (std::vector<std::string>{"tree enter", "tree move", "tree drop", "pool move"}));
}

}  // namespace
