/*
 * Tests the custom controls (slide bar, single and double knob, piano key button and credits
 * panel) with events sent straight to them and with pixels grabbed from a form. Small helpers
 * build the mouse and key events, turn an angle and radius into a point, and read one pixel of a
 * control out of the form's picture. The controls are placed on a form of a known colour, so a
 * pixel of that colour means that nothing was drawn there. Most tests loop over a table of cases
 * with a fresh control for each. The QApplication is shared: the first fixture SetUp creates it if
 * there is none, and a global test environment deletes it at the end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <climits>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>

#include "platform/widgets/CreditScroll.h"
#include "platform/widgets/Knob.h"
#include "platform/widgets/ShapeBtn.h"
#include "platform/widgets/SlideBar.h"

namespace {

// The application that widgets need: made by the first test that asks (unless one exists),
// and ended after the last test, so that nothing it holds is left behind.
QApplication* owned_application = nullptr;

void EnsureApplication() {
  // An application made elsewhere in the same program is used as it is. owned_application then
  // stays null, and nothing is deleted at the end.
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  // QApplication keeps referring to argc and argv for as long as it lives, so they are static and
  // not locals of this call.
  static int argc = 1;
  static char arg0[] = "platform_tests";
  static char* argv[] = {arg0, nullptr};
  owned_application = new QApplication(argc, argv);
}

struct ApplicationEnd : testing::Environment {
  void TearDown() override {
    // Deleting null does nothing, so this also holds when no test here had to make an application.
    delete owned_application;
    owned_application = nullptr;
  }
};
// Registered while globals are initialised, before the tests start. GoogleTest takes ownership of
// the environment, and the variable exists only to make the call happen.
[[maybe_unused]] testing::Environment* const application_end = testing::AddGlobalTestEnvironment(new ApplicationEnd);

class Widgets : public ::testing::Test {
 protected:
  void SetUp() override { EnsureApplication(); }
};

// A form of a known colour that the controls are placed on; the controls draw no background.
const QColor kFormColor(0x33, 0x66, 0x99);
// Without the automatic background fill the palette's Window colour would not be sure to show
// around the controls.
struct Form : QWidget {
  Form() {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kFormColor);
    setPalette(pal);
    resize(400, 300);
  }
};

// Grabs the form together with its children. Converting to one fixed format lets two shots be
// compared as whole images.
QImage Shot(QWidget& form) { return form.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// button is the one that caused the event and held is the state after it. sendEvent delivers at
// once, so the event can live on the stack and its effect can be checked on the next line.
void Mouse(QWidget& w, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent e(type, at, w.mapToGlobal(at), button, held, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &e);
}
void Press(QWidget& w, QPointF at) { Mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
// A move is caused by no button; the held left button is what makes it a drag.
void DragTo(QWidget& w, QPointF at) { Mouse(w, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
void Release(QWidget& w, QPointF at) { Mouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }
// Goes directly to the widget, which therefore needs neither focus nor a visible window.
void Key(QWidget& w, int key) {
  QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &e);
}

// A point `radius` pixels from the middle of `w`, in the direction `degrees` (counter-clockwise
// from the right, as on a clock face turned so that 90 is the top).
QPointF Toward(const QWidget& w, double degrees, double radius) {
  // The sine is subtracted because y grows downwards. In a 60 by 60 widget, 90 degrees and radius
  // 20 give the point (30, 10), above the centre.
  const double a = degrees * std::numbers::pi / 180.0;
  return QPointF(w.width() / 2.0 + radius * std::cos(a), w.height() / 2.0 - radius * std::sin(a));
}
// The pixel of `w` that holds the point `at`.
QColor PixelAt(const QImage& image, const QWidget& w, QPointF at) {
  // floor, unlike a plain cast, also rounds negative coordinates down, so -0.5 belongs to pixel -1
  // and not to 0. The result is mapped to the window because the image shows the whole form.
  const QPoint p = w.mapTo(w.window(), QPoint(static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y()))));
  return image.pixelColor(p);
}

// ---- ranges, shared by all three valued controls

struct RangeCase {
  // The first three numbers are what is set, in the order minimum, maximum, position; the want_
  // fields are what must be read back.
  const char* name;
  int min, max, position;
  int want_min, want_max, want_position;
};

// The last two rows depend on SetMin being called before SetMax. With 10 then 5, the new maximum
// pulls the minimum down to 5, and the position 7 is then clamped to 5.
const RangeCase kRanges[] = {
    {"inside", -64, 64, 10, -64, 64, 10},
    {"below the range", -64, 64, -100, -64, 64, -64},
    {"above the range", -127, 127, 500, -127, 127, 127},
    {"whole 32-bit range", INT_MIN, INT_MAX, INT_MAX, INT_MIN, INT_MAX, INT_MAX},
    {"max below min pulls min down", 10, 5, 7, 5, 5, 5},
    {"min above max pushes max up, then max pulls it back", 200, 150, 0, 150, 150, 150},
};

// Sets the range and position through `set_position`, reads back through `position`, and
// checks that narrowing the range moves a held position with it; then paints the control.
template <typename Control>
void CheckRanges(std::function<void(Control&, int)> set_position, std::function<int(const Control&)> position) {
  for (const RangeCase& c : kRanges) {
    SCOPED_TRACE(c.name);
    Form form;
    Control control(&form);
    control.resize(80, 80);
    control.SetMin(c.min);
    control.SetMax(c.max);
    set_position(control, c.position);
    EXPECT_EQ(control.Min(), c.want_min);
    EXPECT_EQ(control.Max(), c.want_max);
    EXPECT_EQ(position(control), c.want_position);
    Shot(form);  // every range paints, the single-value ones too
    // A press near the lower left corner must not carry the position out of the range, whatever
    // part of the control lies there. With a single-value range it has nowhere to go.
    Press(control, QPointF(5, 75));
    EXPECT_GE(position(control), control.Min());
    EXPECT_LE(position(control), control.Max());
  }
  Form form;
  Control control(&form);
  control.SetMin(0);
  control.SetMax(100);
  set_position(control, 80);
  control.SetMax(50);
  EXPECT_EQ(position(control), 50) << "a narrower range takes the position with it";
  // The range is 0 to 50 at this point, so a minimum of 70 pushes the maximum up to 70 as well and
  // leaves 70 as the only possible position.
  control.SetMin(70);
  EXPECT_EQ(position(control), 70);
}

// The double knob is checked twice, once through each of its positions, since both have to obey
// the one range.
TEST_F(Widgets, PositionsStayWithinTheRange) {
  {
    SCOPED_TRACE("TzSlideBar");
    CheckRanges<TzSlideBar>([](TzSlideBar& s, int v) { s.SetPosition(v); }, [](const TzSlideBar& s) { return s.Position(); });
  }
  {
    SCOPED_TRACE("TzKnob");
    CheckRanges<TzKnob>([](TzKnob& k, int v) { k.SetPosition(v); }, [](const TzKnob& k) { return k.Position(); });
  }
  {
    SCOPED_TRACE("TzDblKnob outer");
    CheckRanges<TzDblKnob>([](TzDblKnob& k, int v) { k.SetOuterPosition(v); }, [](const TzDblKnob& k) { return k.OuterPosition(); });
  }
  {
    SCOPED_TRACE("TzDblKnob inner");
    CheckRanges<TzDblKnob>([](TzDblKnob& k, int v) { k.SetInnerPosition(v); }, [](const TzDblKnob& k) { return k.InnerPosition(); });
  }
}

// ---- TzSlideBar

TEST_F(Widgets, SlideBarArrowKeysMoveOneStep) {
  struct Case {
    int min, max, start, key, want;
  } cases[] = {
      {-64, 64, 0, Qt::Key_Right, 1},     {-64, 64, 0, Qt::Key_Up, 1},
      {-64, 64, 0, Qt::Key_Left, -1},     {-64, 64, 0, Qt::Key_Down, -1},
      {-64, 64, 64, Qt::Key_Up, 64},      {-64, 64, -64, Qt::Key_Down, -64},
      {INT_MIN, INT_MAX, INT_MAX, Qt::Key_Up, INT_MAX},
      {INT_MIN, INT_MAX, INT_MIN, Qt::Key_Down, INT_MIN},
      {0, 100, 50, Qt::Key_Space, 50},
  };
  // The keys mean the same in both orientations: Right and Up raise the position, Left and Down
  // lower it.
  for (Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << orientation << " key " << c.key << " from " << c.start);
      TzSlideBar bar;
      bar.SetOrientation(orientation);
      bar.SetMin(c.min);
      bar.SetMax(c.max);
      bar.SetPosition(c.start);
      // At the ends of the full int range a plain addition or subtraction of one would overflow,
      // so the bar has to stop before the step leaves the range.
      Key(bar, c.key);
      EXPECT_EQ(bar.Position(), c.want);
    }
  }
}

TEST_F(Widgets, SlideBarFollowsTheMouse) {
  // Bars are 200 pixels long and 24 thick, so 0 and 199 are the end pixels. A vertical bar has its
  // maximum at the top: y 0 gives 64 and y 199 gives -64.
  struct Case {
    const char* name;
    Qt::Orientation orientation;
    int min, max;
    QPoint press;
    // Left empty for a plain click. A drag may end outside the bar, which must give the nearest
    // end of the range.
    std::optional<QPoint> drag;
    int want;
  } cases[] = {
      {"left end", Qt::Horizontal, 0, 100, {0, 12}, {}, 0},
      {"right end", Qt::Horizontal, 0, 100, {199, 12}, {}, 100},
      {"middle", Qt::Horizontal, -63, 63, {100, 12}, {}, 0},
      {"past the right end", Qt::Horizontal, 0, 100, {100, 12}, QPoint(400, 12), 100},
      {"drag back", Qt::Horizontal, 0, 100, {199, 12}, QPoint(100, 12), 50},
      {"top is max", Qt::Vertical, -64, 64, {12, 0}, {}, 64},
      {"bottom is min", Qt::Vertical, -64, 64, {12, 199}, {}, -64},
      {"vertical middle", Qt::Vertical, 0, 100, {12, 100}, {}, 50},
      {"drag up", Qt::Vertical, 0, 127, {12, 199}, QPoint(12, -50), 127},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TzSlideBar bar;
    bar.SetOrientation(c.orientation);
    bar.resize(c.orientation == Qt::Horizontal ? QSize(200, 24) : QSize(24, 200));
    bar.SetMin(c.min);
    bar.SetMax(c.max);
    // One above the minimum is a value that no case expects, so a press that is ignored fails even
    // where the minimum is wanted.
    bar.SetPosition(c.min + 1);
    Press(bar, c.press);
    if (c.drag) DragTo(bar, *c.drag);
    Release(bar, c.drag.value_or(c.press));
    EXPECT_EQ(bar.Position(), c.want);
  }
  TzSlideBar bar;
  bar.resize(200, 24);
  bar.SetPosition(30);
  // Both events are at the right end, where a left press would change the position, so an
  // unchanged 30 shows that they were ignored.
  Mouse(bar, QEvent::MouseMove, QPointF(199, 12), Qt::NoButton, Qt::NoButton);
  Mouse(bar, QEvent::MouseButtonPress, QPointF(199, 12), Qt::RightButton, Qt::RightButton);
  EXPECT_EQ(bar.Position(), 30) << "a hovering mouse and the right button leave it";
}

TEST_F(Widgets, SlideBarPaintsThumbAtItsPositionAndTicksOfItsSize) {
  // Three colours that differ from each other and from the form, so that one pixel tells which
  // part was painted there.
  const QColor thumb(200, 0, 0), track(0, 200, 0), tick(255, 255, 0);
  for (Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
    for (int tick_size : {2, 5}) {
      SCOPED_TRACE(testing::Message() << orientation << " tick size " << tick_size);
      const bool horizontal = orientation == Qt::Horizontal;
      Form form;
      TzSlideBar bar(&form);
      bar.move(10, 10);
      bar.resize(horizontal ? QSize(200, 24) : QSize(24, 200));
      bar.SetOrientation(orientation);
      bar.SetMin(-64);
      bar.SetMax(64);
      bar.SetTickSize(tick_size);
      bar.SetThumbColor(thumb);
      bar.SetTrackColor(track);
      bar.SetTickColor(tick);

      // Along the middle of the groove: where is the thumb, where the groove?
      auto along = [&](const QImage& image, int i) {
        return PixelAt(image, bar, horizontal ? QPointF(i, (24 - tick_size - 1) / 2) : QPointF((24 - tick_size - 1) / 2, i));
      };
      bar.SetPosition(-64);
      QImage at_min = Shot(form);
      bar.SetPosition(64);
      QImage at_max = Shot(form);
      // Three pixels in from each end of the 200 pixel length. The vertical bar has its minimum at
      // the bottom, so its two ends change places.
      const int min_end = horizontal ? 3 : 196;  // inside the thumb at its Min end
      const int max_end = horizontal ? 196 : 3;
      EXPECT_EQ(along(at_min, min_end), thumb);
      EXPECT_NE(along(at_min, max_end), thumb);
      EXPECT_EQ(along(at_max, max_end), thumb);
      EXPECT_NE(along(at_max, min_end), thumb);
      // With the thumb at either end, the middle of the length shows the bare groove.
      EXPECT_EQ(along(at_min, 100), track);
      EXPECT_EQ(along(at_max, 100), track);
      EXPECT_EQ(PixelAt(at_min, bar, horizontal ? QPointF(100, 1) : QPointF(1, 100)), kFormColor)
          << "beside the groove the form shows";

      // Tick marks lie in the last `tick_size` rows (columns) and nowhere else.
      int first_tick_line = -1, last_tick_line = -1;
      // Scans every line across the bar and notes the first and last one holding a tick pixel; -1
      // means that none has been found yet.
      for (int across = 0; across < 24; ++across) {
        bool seen = false;
        for (int i = 0; i < 200; ++i) {
          const QPointF at = horizontal ? QPointF(i, across) : QPointF(across, i);
          if (PixelAt(at_min, bar, at) == tick) seen = true;
        }
        if (seen && first_tick_line < 0) first_tick_line = across;
        if (seen) last_tick_line = across;
      }
      EXPECT_EQ(first_tick_line, 24 - tick_size);
      EXPECT_EQ(last_tick_line, 23);
    }
  }
}

// ---- TzKnob

TEST_F(Widgets, KnobTurnsTowardThePressAndFollowsTheDrag) {
  // The scale runs clockwise over 270 degrees, from 225 (minimum) through 90 to -45 (maximum). A
  // press at 180 is 45 degrees along, a sixth: -127 + 254 / 6 is -84.67, rounded to -85. With
  // ticks of 10 on 0 to 100 a sixth is 16.67, which goes to the nearest tick, 20.
  struct Case {
    const char* name;
    int min, max, steps_per_tick;
    double press_degrees;
    std::optional<double> drag_degrees;
    int want;
  } cases[] = {
      {"lower left is min", -127, 127, 1, 225, {}, -127},
      {"top is the middle", -127, 127, 1, 90, {}, 0},
      {"lower right is max", -127, 127, 1, -45, {}, 127},
      {"left is a sixth", -127, 127, 1, 180, {}, -85},
      {"right is five sixths", -127, 127, 1, 0, {}, 85},
      {"gap left of the bottom goes to min", -7, 7, 1, 265, {}, -7},
      {"gap right of the bottom goes to max", -7, 7, 1, 275, {}, 7},
      {"a drag follows", 0, 63, 1, 225, 90.0, 32},
      {"whole ticks only", 0, 100, 10, 180, {}, 20},
      {"the end of the scale is always reachable", 0, 95, 10, -45, {}, 95},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TzKnob knob;
    knob.resize(60, 60);
    knob.SetMin(c.min);
    knob.SetMax(c.max);
    knob.SetStepsPerTick(c.steps_per_tick);
    // No case expects this value, so a knob that does not react cannot pass.
    knob.SetPosition(c.min + 1);
    Press(knob, Toward(knob, c.press_degrees, 20));
    if (c.drag_degrees) DragTo(knob, Toward(knob, *c.drag_degrees, 20));
    EXPECT_EQ(knob.Position(), c.want);
  }
  TzKnob knob;
  knob.resize(60, 60);
  knob.SetMin(-63);
  knob.SetMax(63);
  knob.SetPosition(5);
  // Half a pixel from the centre is too close to give an angle, so the position must stay and not
  // jump to where 0 degrees would put it.
  Press(knob, Toward(knob, 0, 0.5));
  EXPECT_EQ(knob.Position(), 5) << "the centre has no direction";
}

TEST_F(Widgets, KnobArrowKeysTurnOneTick) {
  // A step is steps_per_tick wide and is cut off at the ends of the range: from 6, a step of 3
  // would reach 9 and stops at 7; from -5 it would reach -8 and stops at -7.
  struct Case {
    int steps_per_tick, start, key, want;
  } cases[] = {
      {1, 0, Qt::Key_Up, 1},    {1, 0, Qt::Key_Right, 1}, {1, 0, Qt::Key_Down, -1}, {1, 0, Qt::Key_Left, -1},
      {1, 7, Qt::Key_Up, 7},    {1, -7, Qt::Key_Down, -7}, {3, 0, Qt::Key_Up, 3},    {3, 6, Qt::Key_Up, 7},
      {3, -5, Qt::Key_Down, -7}, {1, 2, Qt::Key_Escape, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "steps " << c.steps_per_tick << " key " << c.key << " from " << c.start);
    TzKnob knob;
    knob.SetMin(-7);
    knob.SetMax(7);
    knob.SetStepsPerTick(c.steps_per_tick);
    knob.SetPosition(c.start);
    Key(knob, c.key);
    EXPECT_EQ(knob.Position(), c.want);
  }
  TzKnob knob;
  knob.SetMin(INT_MIN);
  knob.SetMax(INT_MAX);
  // The largest possible step taken from next to the end of the range: the plain int sum would
  // overflow, yet the knob must land exactly on INT_MAX, and on INT_MIN the other way.
  knob.SetStepsPerTick(INT_MAX);
  knob.SetPosition(INT_MAX - 1);
  Key(knob, Qt::Key_Up);
  EXPECT_EQ(knob.Position(), INT_MAX);
  knob.SetPosition(INT_MIN + 1);
  Key(knob, Qt::Key_Down);
  EXPECT_EQ(knob.Position(), INT_MIN);
}

// Of the colours on these forms only white has a high red part. Cyan and black have none and the
// form has 51, which is why a threshold of 120 is enough to recognise a tick.
const QColor kCyan(0, 255, 255), kWhite(255, 255, 255), kBlack(0, 0, 0);

// Neither the form, the cyan face nor the black pointer has much red: a tick does.
bool IsTick(const QColor& c) { return c.red() > 120; }

// Any pixel within a pixel of `at` that passes `test` (ticks are thin, antialiased lines).
bool Near(const QImage& image, const QWidget& w, QPointF at, bool (*test)(const QColor&)) {
  // Looks at the 3 by 3 block of pixels around the point and stops at the first one that passes.
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      if (test(PixelAt(image, w, at + QPointF(dx, dy)))) return true;
  return false;
}

// Shared by both kinds of knob. It also sets a size of 60 by 60, so a test that wants another size
// must resize after this call.
template <typename K>
void LookOfTheWindows(K& knob) {
  knob.resize(60, 60);
  knob.move(20, 20);
  knob.SetKnobColor(kCyan);
  knob.SetTickColor(kWhite);
  knob.SetPointerWidth(2);
}

TEST_F(Widgets, KnobPaintsItsFaceTicksAndPointer) {
  // pointer_degrees follows from the position: 21 is a third of 0 to 63, a third of 270 degrees is
  // 90, and 225 - 90 gives 135.
  struct Case {
    int min, max, position;
    double pointer_degrees;
  } cases[] = {{-127, 127, -127, 225}, {-127, 127, 0, 90}, {-7, 7, 7, -45}, {0, 63, 21, 135}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " at " << c.position);
    Form form;
    TzKnob knob(&form);
    LookOfTheWindows(knob);
    knob.SetMin(c.min);
    knob.SetMax(c.max);
    knob.SetPosition(c.position);
    const QImage image = Shot(form);
    EXPECT_EQ(PixelAt(image, knob, Toward(knob, c.pointer_degrees, 10)), kBlack) << "the pointer";
    // The opposite point at the same radius must show the plain face, so the pointer is a hand
    // from the centre and not a line right across.
    EXPECT_EQ(PixelAt(image, knob, Toward(knob, c.pointer_degrees + 180, 10)), kCyan) << "the face";
    // Both ends of the scale and its middle. Radius 26 is outside the face, where the ticks are.
    for (double ends : {225.0, -45.0, 90.0})
      EXPECT_TRUE(Near(image, knob, Toward(knob, ends, 26), IsTick)) << "a tick at " << ends;
    EXPECT_EQ(PixelAt(image, knob, Toward(knob, 270, 26)), kFormColor) << "no ticks in the gap below";
  }
}

// ---- TzDblKnob

TEST_F(Widgets, DoubleKnobTurnsThePartTheMouseTakes) {
  TzDblKnob knob;
  knob.resize(80, 80);
  knob.SetMin(-63);
  knob.SetMax(63);
  knob.SetOuterPosition(-63);
  knob.SetInnerPosition(-63);

  // The distance from the centre picks the part: radius 8 is on the inner knob, radius 24 further
  // down is on the ring. The angle then sets the value as on a single knob.
  Press(knob, Toward(knob, 90, 8));  // the inner knob
  EXPECT_EQ(knob.InnerPosition(), 0);
  EXPECT_EQ(knob.OuterPosition(), -63);
  DragTo(knob, Toward(knob, -45, 30));  // a drag keeps the part it took, wherever it goes
  EXPECT_EQ(knob.InnerPosition(), 63);
  EXPECT_EQ(knob.OuterPosition(), -63);
  // Keys turn the part that the mouse took last, here the inner knob even though the pointer is
  // now over the ring.
  Key(knob, Qt::Key_Down);
  EXPECT_EQ(knob.InnerPosition(), 62);
  Release(knob, Toward(knob, -45, 30));

  Press(knob, Toward(knob, 180, 24));  // the ring
  // A sixth of the scale: -63 + 126 / 6 is -42.
  EXPECT_EQ(knob.OuterPosition(), -42);
  EXPECT_EQ(knob.InnerPosition(), 62);
  Key(knob, Qt::Key_Up);
  EXPECT_EQ(knob.OuterPosition(), -41);
  EXPECT_EQ(knob.InnerPosition(), 62);
}

TEST_F(Widgets, DoubleKnobPaintsBothPointers) {
  Form form;
  TzDblKnob knob(&form);
  LookOfTheWindows(knob);
  // Must come after LookOfTheWindows, which sets 60 by 60; the radii used below are meant for 80.
  knob.resize(80, 80);
  knob.SetMin(-63);
  knob.SetMax(63);
  knob.SetOuterPosition(-63);  // lower left
  knob.SetInnerPosition(63);   // lower right
  const QImage image = Shot(form);
  EXPECT_EQ(PixelAt(image, knob, Toward(knob, 225, 22)), kBlack) << "outer pointer";
  // In the inner pointer's direction the ring stays plain, and the inner face stays plain in the
  // outer pointer's direction, so neither pointer runs into the other's part.
  EXPECT_EQ(PixelAt(image, knob, Toward(knob, -45, 22)), kCyan);
  EXPECT_EQ(PixelAt(image, knob, Toward(knob, -45, 8)), kBlack) << "inner pointer";
  EXPECT_EQ(PixelAt(image, knob, Toward(knob, 225, 8)), kCyan);
  EXPECT_TRUE(Near(image, knob, Toward(knob, 90, 35), IsTick)) << "ticks round the ring";
}

// ---- TzShapeBtn

TEST_F(Widgets, KeyTakesTheMouseOnlyWithinItsShape) {
  using S = TzShapeBtn;
  // Points are in the key's own coordinates, for a key 30 wide and 120 high. The cuts are at the
  // upper corners, so x 26 is outside at y 10 and inside at y 100.
  struct Case {
    const char* name;
    S::TKeyShape shape;
    QPoint at;
    bool inside;
  } cases[] = {
      {"C: upper left", S::ksWhiteKeyCutRight, {3, 10}, true},
      {"C: cut for the black key", S::ksWhiteKeyCutRight, {26, 10}, false},
      {"C: below the cut", S::ksWhiteKeyCutRight, {26, 100}, true},
      {"E: cut on the left", S::ksWhiteKeyCutLeft, {3, 10}, false},
      {"E: upper right", S::ksWhiteKeyCutLeft, {26, 10}, true},
      {"D: left cut", S::ksWhiteKeyCutBoth, {3, 10}, false},
      {"D: right cut", S::ksWhiteKeyCutBoth, {26, 10}, false},
      {"D: the neck", S::ksWhiteKeyCutBoth, {15, 10}, true},
      {"D: bottom corner", S::ksWhiteKeyCutBoth, {29, 119}, true},
      {"plain white key: corner", S::ksWhiteKey, {0, 0}, true},
      {"black key: corner", S::ksBlackKey, {29, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget keyboard;
    keyboard.resize(100, 200);
    TzShapeBtn key(&keyboard);
    key.move(10, 10);
    key.resize(30, 120);
    key.SetShape(c.shape);
    bool clicked = false;
    QObject::connect(&key, &QAbstractButton::clicked, [&] { clicked = true; });
    // The events are sent to the key itself, so a point in a cut does reach it, and the key has to
    // turn the click down on its own.
    Press(key, c.at);
    Release(key, c.at);
    EXPECT_EQ(clicked, c.inside);
    // The second half of the rule: the parent must not find the key at a cut point, so that the
    // mouse there can go to whatever lies underneath.
    EXPECT_EQ(keyboard.childAt(key.pos() + c.at) == &key, c.inside);
  }
}

TEST_F(Widgets, KeysPaintTheirColourAndTurnGreyWhenPressed) {
  Form form;
  TzShapeBtn white(&form), black(&form);
  white.SetShape(TzShapeBtn::ksWhiteKeyCutRight);
  white.setGeometry(10, 10, 30, 120);
  black.SetShape(TzShapeBtn::ksBlackKey);
  black.setGeometry(50, 10, 18, 75);
  // Pixels are in form coordinates. With the white key at (10, 10), the pixel (37, 12) is its own
  // (27, 2), inside the cut, and (25, 100) is in the lower body.
  QImage up = Shot(form);
  EXPECT_EQ(up.pixelColor(25, 100), kWhite);
  EXPECT_EQ(up.pixelColor(59, 40), kBlack);
  EXPECT_EQ(up.pixelColor(37, 12), kFormColor) << "the cut shows the form";
  EXPECT_LT(qGray(up.pixel(10, 100)), 128) << "an edge round the white key";

  // Sets the pressed look directly, without mouse events.
  white.setDown(true);
  black.setDown(true);
  QImage down = Shot(form);
  // Both keys move towards grey, in opposite directions: the white one gets darker and the black
  // one lighter. The exact shades are left open.
  EXPECT_LT(qGray(down.pixel(25, 100)), qGray(up.pixel(25, 100)));
  EXPECT_GT(qGray(down.pixel(59, 40)), qGray(up.pixel(59, 40)));
  EXPECT_EQ(down.pixelColor(37, 12), kFormColor);
}

// ---- TzcCreditScroll

void Tick(TzcCreditScroll& panel, int times) {
  // Firing the panel's own timer by hand makes the scrolling independent of real time. It works on
  // a stopped timer too.
  QTimer* timer = panel.findChild<QTimer*>();
  ASSERT_NE(timer, nullptr);
  for (int i = 0; i < times; ++i) QMetaObject::invokeMethod(timer, "timeout");
}

// The first row (from the top) of the panel where something other than the form shows.
std::optional<int> TopOfText(QWidget& form, TzcCreditScroll& panel) {
  // One shot serves the whole scan. An empty result means that no text is visible anywhere in the
  // panel.
  const QImage image = Shot(form);
  for (int y = 0; y < panel.height(); ++y)
    for (int x = 0; x < panel.width(); ++x)
      if (PixelAt(image, panel, QPointF(x, y)) != kFormColor) return y;
  return std::nullopt;
}

TEST_F(Widgets, CreditsRiseOnePixelPerTickAndComeRoundAgain) {
  Form form;
  TzcCreditScroll panel(&form);
  panel.setGeometry(142, 80, 225, 129);
  QFont font = panel.font();
  // A size in pixels keeps the text height independent of the screen's resolution.
  font.setPixelSize(16);
  panel.setFont(font);
  panel.SetFontColor(QColor(255, 0, 0));
  panel.SetLines({"Thanks to everyone", "who tested it", "Please support us"});

  EXPECT_EQ(panel.Interval(), 150);
  EXPECT_FALSE(panel.Active());
  // No event loop runs in this test, so the running timer adds no ticks besides those fired by
  // hand.
  panel.SetActive(true);
  EXPECT_TRUE(panel.Active());
  EXPECT_TRUE(panel.findChild<QTimer*>()->isActive());

  EXPECT_EQ(TopOfText(form, panel), std::nullopt) << "the lines enter from below";
  Tick(panel, 40);
  const std::optional<int> top = TopOfText(form, panel);
  ASSERT_TRUE(top);
  // After 40 ticks the first line's box starts at row 89 of 129. The ink of its letters may begin
  // a little lower, hence the allowance of 8 rows.
  EXPECT_GE(*top, 129 - 40);
  EXPECT_LT(*top, 129 - 40 + 8);
  const QImage after_40 = Shot(form);
  bool red = false;
  // Antialiasing mixes the text colour with the form's, so a clearly red pixel is looked for, not
  // an exact one.
  for (int y = 0; y < after_40.height(); ++y)
    for (int x = 0; x < after_40.width(); ++x)
      if (QColor c = after_40.pixelColor(x, y); c.red() > 200 && c.green() < 60 && c.blue() < 60) red = true;
  EXPECT_TRUE(red) << "red text";

  Tick(panel, 10);
  EXPECT_EQ(TopOfText(form, panel), *top - 10);

  // One round: through the panel and the text's own height; then it starts again below.
  const int round = 129 + 3 * QFontMetrics(font).lineSpacing();
  // 50 ticks have been made so far. round - 50 completes the round and 40 more lead to the same
  // place as after_40, so the two pictures must be identical.
  Tick(panel, round - 50 + 40);
  EXPECT_EQ(Shot(form), after_40);

  panel.SetActive(false);
  EXPECT_FALSE(panel.findChild<QTimer*>()->isActive());
  panel.SetInterval(0);
  EXPECT_EQ(panel.Interval(), 1) << "a zero interval would spin";
}

TEST_F(Widgets, EmptyCreditsPanelTicksSafely) {
  Form form;
  TzcCreditScroll panel(&form);
  // Without height or lines, one round as computed in the test above is 0 pixels long, and ticking
  // must cope with that.
  panel.resize(0, 0);
  Tick(panel, 3);
  // A panel that has room but still no lines keeps ticking and draws nothing.
  panel.resize(50, 50);
  Tick(panel, 3);
  EXPECT_EQ(TopOfText(form, panel), std::nullopt);
}

}  // namespace
