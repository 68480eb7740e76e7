// Selected rows and the in-place editor stand out from the lists they are on.
#include <gmock/gmock.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <cmath>

#include "tests/support/WidgetEvents.h"
#include "tests/ui/MainWindowFixture.h"
#include "ui/HETreeView.h"

namespace {

// Contrast by relative luminance (sRGB), 1 to 21.
double Contrast(const QColor& a, const QColor& b) {
  auto lum = [](const QColor& c) {
    // Undoes the sRGB encoding of one channel in 0 to 1: a straight line near black, a power curve
    // above it. The weights below apply only to these linear values.
    auto ch = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
  };
  const double x = lum(a), y = lum(b);
  // The larger luminance goes on top, so the order of the arguments does not matter. White and
  // black give (1 + 0.05) / (0 + 0.05) = 21, two equal colours give 1, and the 0.05 keeps black
  // from dividing by zero.
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

std::string Name(const QColor& c) { return c.name().toStdString(); }

// The selection of a palette against the background it is drawn on.
void ExpectSelectionStandsOut(const QPalette& p, const QColor& background, const std::string& what) {
  // A palette holds separate colours for each group, so a selection can pass in the focused window
  // and still fade when another one is active.
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    SCOPED_TRACE(what + (group == QPalette::Active ? " (focused window)" : " (other window active)"));
    const QColor selected = p.color(group, QPalette::Highlight), text = p.color(group, QPalette::HighlightedText);
    EXPECT_GE(Contrast(selected, background), 3.0) << Name(selected) << " on " << Name(background);
    // The text is measured against the highlight it is drawn on, not against the list's
    // background.
    EXPECT_GE(Contrast(text, selected), 4.5) << Name(text) << " on " << Name(selected);
  }
}

// Searches all descendants, so an editor nested deeper in the view is found too. Hidden ones are
// skipped, and the result is null when none is open.
QLineEdit* Editor(QWidget* view) {
  for (QLineEdit* e : view->findChildren<QLineEdit*>())
    if (e->isVisible()) return e;
  return nullptr;
}

class ContrastTest : public MainWindowTest {};

TEST_F(ContrastTest, SelectedRowsStandOutFromEveryList) {
  TBrimvaleMain& w = Start();
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  struct View {
    const char* name;
    QWidget* widget;
  } views[] = {{"SPoolLV", w.SPoolLV->CurrentView()},     {"ProgEditLV", w.ProgEditLV->CurrentView()},
               {"Vol2CDLV", w.Vol2CDLV->CurrentView()},   {"SBankEditLV", w.SBankEditLV->CurrentView()},
               {"ListView1", w.ListView1->CurrentView()}, {"VolTree", w.VolTree}};
  // On an X server the window becomes active a moment later; a widget has the focus only in
  // the active window.
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  for (const View& v : views) {
    // Lists that hide their selection without the focus show it once they have it.
    v.widget->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(v.widget->hasFocus()) << v.name;
    const QPalette p = v.widget->palette();
    // The background is the Active base for both groups.
    ExpectSelectionStandsOut(p, p.color(QPalette::Active, QPalette::Base), v.name);
  }
  EXPECT_EQ(w.SPoolLV->Color(), QColor(0, 128, 192)) << "the lists keep their own colours";
  EXPECT_EQ(w.ProgEditLV->Color(), QColor(0, 64, 128));
}

TEST_F(ContrastTest, InPlaceEditorStandsOutFromItsList) {
  ASSERT_EQ(a3kaspiSetup(), 0);
  ASSERT_EQ(a3kVmmInitialize(), 0);
  ASSERT_TRUE(testsupport::MakeVolume("0:5:0", "ALPHA           "));
  // Volume and file names are padded with blanks to 16 characters.
  ASSERT_TRUE(testsupport::PutA3kFile("0:5:0\\ALPHA           \\SBAC\\Band            ", "bank"));
  TBrimvaleMain& w = Start();
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.VolTree->SetSelected(w.VolTree->Items()[0]);
  w.SetupVolTree();
  // The bank written above must be listed before it can be selected for the rename.
  ASSERT_EQ(w.SPoolLV->Items().Count(), 1);
  w.SPoolLV->Items()[0]->SetSelected(true);

  struct Case {
    const char* name;
    QWidget* view;
    std::function<void()> open;
  } cases[] = {
      {"pool", w.SPoolLV->CurrentView(), [&] { w.SPRename->trigger(); }},
      {"tree", w.VolTree, [&] { w.VolTreeItemRename->trigger(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // trigger() runs directly connected slots before it returns, so the editor is looked for at
    // once.
    c.open();
    QLineEdit* e = Editor(c.view);
    ASSERT_NE(e, nullptr);
    const QPalette p = e->palette();
    const QColor base = p.color(QPalette::Active, QPalette::Base);
    EXPECT_GE(Contrast(p.color(QPalette::Active, QPalette::Text), base), 4.5);
    ExpectSelectionStandsOut(p, base, "editor's selected text");
    const QColor list = c.view->palette().color(QPalette::Active, QPalette::Base);
    // Either is enough: a white editor in a white list has contrast 1 and passes only with a
    // frame.
    EXPECT_TRUE(Contrast(base, list) >= 3.0 || e->hasFrame()) << Name(base) << " in " << Name(list);
    QDir().mkpath(BRIMVALE_SCREENSHOT_DIR);
    w.grab().save(QString(BRIMVALE_SCREENSHOT_DIR) + "/window-main-editor-" + c.name + ".png");
    // Comes after the screenshot, which needs the editor open. The pointer is not used again once
    // events have run.
    testsupport::SendKey(e, Qt::Key_Escape);
    QCoreApplication::processEvents();
  }
}

}  // namespace
