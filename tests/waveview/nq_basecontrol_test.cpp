/*
 * Drives nqBaseControl, which draws into an off-screen buffer and copies that to its window,
 * through a probe that counts the calls made to it. A size message replaces the buffer and sets
 * Dirty; the next paint renders and overlays if Dirty is set, and otherwise only copies. The tests
 * cause these with resizes, messages and forced repaints, then compare counts, buffer sizes and
 * window pixels.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <string>

#include "platform/gdi/gdi.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/WidgetEvents.h"
#include "waveview/nq_basecontrol.h"

namespace {

const vcl::TColor kFill = 0x1E140A;  // red 10, green 20, blue 30

// Counts what the base control asks of a derived class; renders one colour.
struct Probe : nqBaseControl {
  using nqBaseControl::nqBaseControl;
  int renders = 0, overlays = 0, notifies = 0;
  void RenderBuffer() override {
    ++renders;
    Buffer->Canvas->Brush.Color = kFill;
    Buffer->Canvas->FillRect(vcl::Rect(0, 0, Buffer->GetWidth(), Buffer->GetHeight()));
  }
  void PaintOverlay() override { ++overlays; }
  void UserNotify() override { ++notifies; }
};

class BaseControl : public testing::Test {
 protected:
  void SetUp() override { testsupport::EnsureQApplication(); }
  // A shown control that has had its first paint.
  void Show(Probe& p, int w = 200, int h = 100) {
    // Sizing comes before showing so that the first size message carries this size. If event
    // processing has already painted, the repaint only copies, so renders is 1 either way.
    p.resize(w, h);
    p.show();
    QApplication::processEvents();
    p.repaint();
  }
};

}  // namespace

TEST_F(BaseControl, Defaults) {
  Probe p(nullptr);
  EXPECT_EQ(p.Buffer->GetWidth(), 12);
  EXPECT_EQ(p.Buffer->GetHeight(), 12);
  EXPECT_EQ(p.Buffer->GetBitCount(), 24);
  EXPECT_FALSE(p.Dirty);
  EXPECT_EQ(p.AnchorMode, 0);
  EXPECT_EQ(p.BufferWidth, -1);
  EXPECT_EQ(p.BufferHeight, -1);
  EXPECT_EQ(p.ControlStyle, unsigned{csCaptureMouse | csClickEvents | csSetCaption | csOpaque | csDoubleClicks});
}

TEST_F(BaseControl, BufferSizeOnResize) {
  // A buffer side of -1 follows the window and the other values replace that side: 300 x 200 with
  // buffer width 100 gives 100 x 200. A window with a zero side gets an 8 x 8 buffer, even when
  // the buffer width is fixed.
  struct Case {
    int width, height, buffer_width, buffer_height, want_width, want_height;
  } cases[] = {
      {487, 148, -1, -1, 487, 148}, {0, 100, -1, -1, 8, 8},    {100, 0, -1, -1, 8, 8},
      {300, 200, 100, -1, 100, 200}, {300, 0, 100, -1, 8, 8}, {300, 200, -1, 50, 300, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    Probe p(nullptr);
    p.BufferWidth = c.buffer_width;
    p.BufferHeight = c.buffer_height;
    p.resize(c.width, c.height);
    p.show();  // the first size message of the window
    EXPECT_EQ(p.Buffer->GetWidth(), c.want_width);
    EXPECT_EQ(p.Buffer->GetHeight(), c.want_height);
    EXPECT_TRUE(p.Dirty);
  }
}

TEST_F(BaseControl, RendersOnlyWhenDirty) {
  Probe p(nullptr);
  Show(p);
  EXPECT_EQ(p.renders, 1);
  EXPECT_EQ(p.overlays, 1);
  EXPECT_FALSE(p.Dirty);
  EXPECT_EQ(gdi::WindowImage(&p).pixel(150, 80), qRgb(10, 20, 30));

  // The expected counts are running totals from the 1 that Show leaves, so the steps depend on
  // their order. The posted message gets two rounds of event processing because the paint it asks
  // for can come after it.
  struct Step {
    const char* name;
    std::function<void()> act;
    int renders, overlays;
  } steps[] = {
      {"a repaint with nothing changed copies only", [&] { p.repaint(); }, 1, 1},
      {"a part of the window copies only", [&] { p.repaint(10, 10, 5, 5); }, 1, 1},
      {"SetDirty renders and overlays", [&] { p.SetDirty(true); QApplication::processEvents(); }, 2, 2},
      {"WM_USER+1 renders at the next paint", [&] { EXPECT_EQ(p.Perform(WM_USER + 1), 1); p.repaint(); }, 3, 3},
      {"a posted WM_USER+1 too", [&] { PostMessage(&p, WM_USER + 1); QApplication::processEvents(); QApplication::processEvents(); }, 4, 4},
      {"a resize renders", [&] { p.resize(220, 90); QApplication::processEvents(); }, 5, 5},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.act();
    EXPECT_EQ(p.renders, s.renders);
    EXPECT_EQ(p.overlays, s.overlays);
  }
  EXPECT_EQ(p.Buffer->GetWidth(), 220);
}

TEST_F(BaseControl, UserMessages) {
  Probe p(nullptr);
  // A result of 1 means handled, 0 not handled. WM_USER+1 only sets Dirty; rendering waits for a
  // paint.
  EXPECT_EQ(p.Perform(WM_USER + 2), 1);
  EXPECT_EQ(p.notifies, 1);
  EXPECT_EQ(p.Perform(WM_ERASEBKGND), 1);
  EXPECT_EQ(p.Perform(WM_USER + 1), 1);
  EXPECT_TRUE(p.Dirty);
  EXPECT_EQ(p.Perform(WM_USER + 3), 0);
}

TEST_F(BaseControl, PaintsNothingWhileLoading) {
  Probe p(nullptr);
  // While csLoading is set, a paint neither renders nor validates, so the update region stays
  // pending until Loaded() sets Dirty and events run again.
  p.ComponentState = csLoading;
  p.resize(100, 50);
  p.show();
  QApplication::processEvents();
  p.repaint();
  EXPECT_EQ(p.renders, 0);
  gdi::RECT pending;
  EXPECT_TRUE(gdi::GetUpdateRect(&p, &pending, 0));  // not validated
  EXPECT_EQ(pending.right, 100);
  p.Loaded();
  EXPECT_TRUE(p.Dirty);
  QApplication::processEvents();
  EXPECT_EQ(p.renders, 1);
  EXPECT_FALSE(gdi::GetUpdateRect(&p, &pending, 0));
  EXPECT_EQ(gdi::WindowImage(&p).pixel(99, 49), qRgb(10, 20, 30));
}

TEST_F(BaseControl, AnchoredChildrenKeepTheirDistances) {
  // Mode value 1 keeps the child's left edge at a fixed distance from the parent's right edge,
  // value 2 its top from the parent's bottom. In mode 1, 500 - 420 records 80, so left becomes 600
  // - 80 = 520, while the unanchored axis records its plain position, 200. Mode 7 acts like mode
  // 0.
  struct Case {
    uint8_t mode;
    int right_offset, bottom_offset;
    int left, top;  // after the parent grows from 500 x 300 to 600 x 350
  } cases[] = {
      {0, 0, 0, 420, 200}, {1, 80, 200, 520, 200}, {2, 420, 100, 420, 250}, {3, 80, 100, 520, 250}, {7, 0, 0, 420, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int{c.mode});
    Probe parent(nullptr);
    parent.resize(500, 300);
    parent.show();
    auto* child = new Probe(&parent);
    auto* plain = new QWidget(&parent);
    child->AnchorMode = c.mode;
    vcl::SetBounds(child, 420, 200, 30, 20);
    vcl::SetBounds(plain, 420, 200, 30, 20);
    child->show();
    plain->show();
    // Loaded() records the offsets from the current bounds, so the mode, the bounds and the
    // parent's size must be set first.
    child->Loaded();
    EXPECT_EQ(child->RightOffset, c.right_offset);
    EXPECT_EQ(child->BottomOffset, c.bottom_offset);
    parent.resize(600, 350);
    EXPECT_EQ(vcl::Left(child), c.left);
    EXPECT_EQ(vcl::Top(child), c.top);
    EXPECT_EQ(vcl::Width(child), 30);
    EXPECT_EQ(vcl::Height(child), 20);
    EXPECT_EQ(vcl::BoundsRect(plain), QRect(420, 200, 30, 20));
    EXPECT_EQ(child->RightOffset, c.right_offset);  // the move recorded the same distances
  }
}

TEST_F(BaseControl, FailedBufferReplacementPaintsFromNoBuffer) {
  Probe p(nullptr);
  Show(p);
  const int renders = p.renders;
  // At 24 bits a row would take 50331648 bytes, about 5 GB over 100 rows.
  p.BufferWidth = 1 << 24;  // more memory than a section may hold
  try {
    p.Perform(WM_SIZE);
    ADD_FAILURE() << "a buffer was made";
  } catch (const vcl::Exception& e) {
    EXPECT_EQ(e.Message(), "Windows Error 8");
  }
  EXPECT_EQ(p.Buffer, nullptr);
  p.SetDirty(true);
  p.repaint();
  EXPECT_EQ(p.renders, renders);  // nothing rendered into, or copied from, a freed buffer
  {
    // A resize message that fails reaches the default handler, which shows the message.
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect(vcl::BoxKind::Application, vcl::ApplicationTitle(), "Windows Error 8.", 1);
    p.resize(210, 100);
    EXPECT_TRUE(dialogs.Done());
  }
  // With -1 the buffer follows the window again, so the next resize can make one.
  p.BufferWidth = -1;
  p.resize(230, 100);
  ASSERT_NE(p.Buffer, nullptr);
  EXPECT_EQ(p.Buffer->GetWidth(), 230);
  p.repaint();
  EXPECT_EQ(p.renders, renders + 1);
}
