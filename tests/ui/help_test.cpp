/*
 * Checks the about window and the clickable address label it carries. The first test fires the
 * main window's About action and inspects the windows that result; the others build a bare label,
 * feed it mouse input and compare its colour, its click callback and the addresses collected in
 * the fake system's list. There the application object comes first, since widgets need one, and
 * the fake system is declared before the label so that it outlives it.
 */
#include <gmock/gmock.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QStyleHints>
#include <QTest>

#include "tests/support/WidgetEvents.h"
#include "tests/ui/MainWindowFixture.h"
#include "tests/ui/RealPointer.h"
#include "ui/UrlLabel.h"
#include "ui/splashscreen.h"

using ::testing::ElementsAre;

TEST_F(MainWindowTest, AboutTwiceShowsTwoWindows) {
  TBrimvaleMain& w = Start();
  w.AboutBrimvale->trigger();
  // The second trigger repoints the global, so the first window has to be remembered here to be
  // checked later.
  TSplash* first = Splash;
  w.AboutBrimvale->trigger();
  ASSERT_NE(Splash, first);
  EXPECT_TRUE(first->isVisible());
  EXPECT_TRUE(Splash->isVisible());
  EXPECT_EQ(Splash->windowTitle().toStdString(), "About Brimvale.");
  EXPECT_EQ(Splash->height(), 329);
  EXPECT_GE(Splash->width(), 381) << "wider where the texts need it";
  Splash->close();
  EXPECT_FALSE(Splash->isVisible()) << "closing only hides";
  // Both windows still hang under the main window after the close. If closing deleted them, the
  // count would drop and the visibility check above would read a dead object.
  EXPECT_EQ(w.findChildren<TSplash*>().size(), 2);

  EXPECT_EQ(first->UrlLabel1->Caption(), "Free Samples - https://brimvale.example/~archive/");
  EXPECT_EQ(first->UrlLabel2->URL, "https://brimvale.example/products/brimvale.htm");
  EXPECT_EQ(first->UrlLabel3->Caption(), "Free Yamaha A3000 Support - https://velmora.example/");
  EXPECT_EQ(first->Label2->text().toStdString(), "Please Support Independent Developers!  ");
  EXPECT_EQ(first->VersionLabel->text().toStdString(), "Version 1.0.3");
}

TEST(UrlLabel, OpensItsAddressOrCaption) {
  testsupport::App();
  testsupport::FakeSystem system;
  // A URL of spaces alone counts as blank and gives way to the caption, yet the caption itself is
  // not trimmed: " c.example " arrives with both spaces. If both are blank, the expected list is
  // empty.
  struct Case {
    const char* label;
    std::string url, caption;
    std::vector<std::string> opened;
  } cases[] = {
      {"address", "https://a.example/x", "Caption", {"https://a.example/x"}},
      {"blank address: the caption", "   ", "https://b.example/", {"https://b.example/"}},
      {"caption passed unchanged", "", " c.example ", {" c.example "}},
      {"both blank: nothing", "  ", "   ", {}},
  };
  for (const Case& c : cases) {
    // The list is shared by the cases; without this the second one would see two addresses instead
    // of one.
    system.opened.clear();
    TUrlLabel label;
    label.URL = c.url;
    label.SetCaption(c.caption);
    label.resize(100, 13);
    bool clicked = false;
    // Stays false if the handler never runs or runs after the address was opened, so one flag
    // covers both failures.
    label.OnClick = [&](QObject*) { clicked = system.opened.empty(); };
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(system.opened, c.opened) << c.label;
    EXPECT_TRUE(clicked) << "the label's click event fires first: " << c.label;
  }
}

TEST(UrlLabel, ColoursCursorAndCopy) {
  testsupport::App();
  testsupport::FakeSystem system;
  TUrlLabel label;
  label.SetCaption("Free Samples - https://brimvale.example/~archive/");
  label.URL = "https://brimvale.example/~archive/";
  label.resize(235, 13);
  EXPECT_EQ(label.FontColor(), QColor(0, 0, 255));
  EXPECT_TRUE(label.font().underline());
  EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);

  // A default QColor is invalid and equals no real colour, so the later comparison also fails if
  // the handler never ran.
  QColor during;
  label.OnClick = [&](QObject*) { during = label.FontColor(); };
  // Press and release are sent apart so that the colour in between can be read.
  QTest::mousePress(&label, Qt::LeftButton);
  EXPECT_EQ(label.FontColor(), QColor(128, 0, 128)) << "purple while the button is down";
  QTest::mouseRelease(&label, Qt::LeftButton);
  EXPECT_EQ(during, QColor(128, 0, 128)) << "the address opens while the label is purple";
  EXPECT_EQ(label.FontColor(), QColor(0, 0, 255));

  QTest::mousePress(&label, Qt::RightButton);
  EXPECT_EQ(label.FontColor(), QColor(0, 0, 255)) << "a right click leaves the colour";
  QTest::mouseRelease(&label, Qt::RightButton);
  ASSERT_EQ(label.PopupMenu()->actions().size(), 1);
  EXPECT_EQ(label.PopupMenu()->actions()[0]->text().toStdString(), "Copy");
  label.PopupMenu()->actions()[0]->trigger();
  // Copy takes the whole caption, not the URL, which is why the two differ in this test.
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "Free Samples - https://brimvale.example/~archive/");
  // The one entry comes from the left click; the right click and Copy add none.
  EXPECT_EQ(system.opened.size(), 1u);
}

// A double-click is one click: the address opens once. On the X server the pointer clicks
// through the window system; offscreen the label gets the events Qt makes of it.
TEST(UrlLabel, DoubleClickOpensTheAddressOnce) {
  testsupport::App();
  testsupport::FakeSystem system;
  TUrlLabel label;
  label.SetCaption("Free Samples - https://brimvale.example/~archive/");
  label.URL = "https://brimvale.example/~archive/";
  label.setGeometry(100, 100, 235, 13);
  label.show();
  // Real pointer clicks reach the label only once its window is on screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
  int clicks = 0;
  label.OnClick = [&](QObject*) { ++clicks; };
  const QPoint mid = label.rect().center();
  auto pump = [](int ms) { QTest::qWait(ms); };
  // Straight after each other: the server stamps the four events within the double-click
  // interval however long this program then takes to handle them.
  auto button = [&](bool down) { testsupport::PointerButton(down); };
  if (testsupport::RealDisplay()) {
    testsupport::PointerTo(label.mapToGlobal(mid));
    pump(50);
    for (bool down : {true, false, true, false}) button(down);
  } else {
    // The second press arrives as a double-click event in place of an ordinary press, but its
    // release is ordinary, so two releases must still count as one click.
    testsupport::Press(&label, mid);
    testsupport::Release(&label, mid);
    testsupport::SendMouse(&label, QEvent::MouseButtonDblClick, mid, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(label.FontColor(), QColor(128, 0, 128)) << "purple while the second press lasts";
    testsupport::Release(&label, mid);
  }
  // Lets queued window system events arrive before the totals are read.
  pump(50);
  EXPECT_EQ(system.opened, std::vector<std::string>{"https://brimvale.example/~archive/"});
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(label.FontColor(), QColor(0, 0, 255));

  // A click after the double-click interval is a click of its own.
  if (testsupport::RealDisplay()) {
    // The extra 100 ms puts the press clearly past the limit: an interval of 400 ms gives a wait
    // of 500 ms.
    pump(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    for (bool down : {true, false}) button(down);
    pump(50);
  } else {
    QTest::mouseClick(&label, Qt::LeftButton, Qt::NoModifier, mid);
  }
  // Totals run on from the double-click: one from there plus one from this click.
  EXPECT_EQ(system.opened.size(), 2u);
  EXPECT_EQ(clicks, 2);
}
