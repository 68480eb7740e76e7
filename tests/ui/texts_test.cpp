// Every window of the program shows the whole text of its labels, buttons and tabs in the
// fonts of this platform; a picture of each goes to the screenshots folder.
#include <gmock/gmock.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include "tests/ui/MainWindowFixture.h"
#include "ui/A3kPAKFileInfoForm.h"
#include "ui/BrimvaleInfoForm.h"
#include "ui/SampleEdit.h"
#include "ui/Vol2CDTransfer.h"
#include "ui/UrlLabel.h"
#include "ui/splashscreen.h"

using vcl::BoxKind;

namespace {

// With the default flag an & that marks a shortcut takes no width, so "&Open" measures as "Open".
// For text of several lines the result is the widest line.
int TextWidth(const QWidget* w, const QString& text, int flags = Qt::TextShowMnemonic) {
  return w->fontMetrics().size(flags, text).width();
}

// Whether the font draws a narrow, a wide, a blank and a digit with one advance, as the
// columns of a dump need. The font database's fixed-pitch flag is no answer: it is false for
// some monospaced faces of common desktops.
bool DrawsMonospaced(const QFont& font) {
  const QFontMetricsF m(font);
  const qreal advance = m.horizontalAdvance(QLatin1Char('W'));
  for (QLatin1Char c : {QLatin1Char('i'), QLatin1Char(' '), QLatin1Char('0')})
    if (m.horizontalAdvance(c) != advance) return false;
  return advance > 0;
}

// The room a button's style leaves for its text and icon.
int ButtonRoom(const QAbstractButton* b, QStyle::SubElement contents) {
  // initFrom copies the general widget state such as rectangle, font metrics and direction, but
  // not the text or icon, which are therefore set by hand before the style is asked.
  QStyleOptionButton opt;
  opt.initFrom(b);
  opt.text = b->text();
  opt.icon = b->icon();
  opt.iconSize = b->iconSize();
  return b->style()->subElementRect(contents, &opt, b).width();
}

// An icon counts with its full icon size plus a gap of 4 px: text of 40 px beside a 16 px icon
// needs 60.
int ButtonContent(const QAbstractButton* b) {
  return TextWidth(b, b->text()) + (b->icon().isNull() ? 0 : b->iconSize().width() + 4);
}

// The rectangle in which a control shows its text (its parent's coordinates), or an empty
// one; `why` says what of the text the control cuts.
QRect TextArea(const QWidget* w, std::string& why) {
  // Writes a reason only when the text is too wide; an exact fit passes. A need of 52 in a room of
  // 50 gives "text needs 52 px, has 50".
  auto says = [&](const std::string& what, int need, int room) {
    if (need > room) why = what + " needs " + std::to_string(need) + " px, has " + std::to_string(room);
  };
  if (auto* l = qobject_cast<const QLabel*>(w)) {
    // A wrapped label breaks its text into lines, so comparing the unbroken width with the room
    // would report cuts that are not there.
    if (l->text().isEmpty() || !l->pixmap().isNull() || l->wordWrap()) return {};
    // A label treats & as a shortcut mark only if it has a buddy; otherwise the character is drawn
    // and has to be measured.
    const QSize text = l->fontMetrics().size(l->buddy() ? Qt::TextShowMnemonic : 0, l->text());
    const QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    says("text", text.width(), room.width());
    // Only the spot where the text lies is returned, moved from label to parent coordinates. A
    // sibling over the blank part of a wide label thus does not count as covering it.
    return QStyle::alignedRect(l->layoutDirection(), l->alignment(), text, room).translated(l->pos());
  }
  if (auto* c = qobject_cast<const QCheckBox*>(w)) {
    if (c->text().isEmpty()) return {};
    says("text", ButtonContent(c), ButtonRoom(c, QStyle::SE_CheckBoxContents));
    return c->geometry();
  }
  if (auto* r = qobject_cast<const QRadioButton*>(w)) {
    if (r->text().isEmpty()) return {};
    says("text", ButtonContent(r), ButtonRoom(r, QStyle::SE_RadioButtonContents));
    return r->geometry();
  }
  if (auto* p = qobject_cast<const QPushButton*>(w)) {
    if (p->text().isEmpty()) return {};
    says("text", ButtonContent(p), ButtonRoom(p, QStyle::SE_PushButtonContents));
    return p->geometry();
  }
  if (auto* t = qobject_cast<const QToolButton*>(w)) {
    // A button set to show only its icon can still carry a text, which is then not drawn and needs
    // no room.
    if (t->text().isEmpty() || t->toolButtonStyle() == Qt::ToolButtonIconOnly) return {};
    says("text", ButtonContent(t), t->width());
    return t->geometry();
  }
  if (auto* g = qobject_cast<const QGroupBox*>(w)) {
    if (g->title().isEmpty()) return {};
    // The style decides where the title goes, and it needs the text and the wanted parts in the
    // option to work that out.
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
    // QRect::right() is the last pixel inside, hence the + 1: a title at x 8 and 50 wide has
    // right() 57 and needs 58.
    says("title", label.right() + 1, g->width());
    return label.translated(g->pos());
  }
  if (auto* bar = qobject_cast<const QTabBar*>(w)) {
    // Stops at the first tab with a problem, because there is room for one reason only.
    for (int i = 0; i < bar->count() && why.empty(); ++i) {
      const QRect tab = bar->tabRect(i);
      says("tab " + bar->tabText(i).toStdString(),
           TextWidth(bar, bar->tabText(i)) + (bar->tabIcon(i).isNull() ? 0 : bar->iconSize().width() + 4), tab.width());
      // A tab can be wide enough for its text and still lie partly outside the bar when the tabs
      // together are wider than it.
      if (why.empty() && !bar->rect().contains(tab)) why = "tab " + bar->tabText(i).toStdString() + " runs out of its bar";
    }
    return {};  // the bar lays out its own tabs
  }
  return {};
}

// What of the control's text does not show: empty when all of it does.
std::string Cut(const QWidget* w) {
  // Width is checked first, inside TextArea. An empty rectangle without a reason means there is no
  // text to check, and the position checks are skipped.
  std::string why;
  const QRect area = TextArea(w, why);
  if (!why.empty() || area.isEmpty()) return why;
  // A control placed by position can still be cut by the edge of its parent or covered by a
  // sibling above it.
  const QWidget* parent = w->parentWidget();
  // A widget placed by its parent's layout is taken as neither cut nor covered. indexOf gives -1
  // for one that the layout does not hold, and that one goes on to the checks below.
  if (!parent || (parent->layout() && parent->layout()->indexOf(const_cast<QWidget*>(w)) >= 0)) return "";
  if (!parent->rect().contains(w->geometry())) return "runs out of " + parent->objectName().toStdString();
  const QObjectList& siblings = parent->children();
  // Child order is stacking order for sibling widgets, so only those after w can lie above it. The
  // list also holds objects that are not widgets, for which the cast gives null.
  for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(w)) + 1; i < siblings.size(); ++i) {
    auto* s = qobject_cast<QWidget*>(siblings[i]);
    if (s && !s->isWindow() && s->isVisible() && s->geometry().intersects(area))
      return "covered by " + s->objectName().toStdString();
  }
  return "";
}

// Every shown text control of the window whose text does not show whole.
std::vector<std::string> CutTexts(QWidget* window) {
  // Call this after the window is shown. Hidden widgets are skipped, so before that the list would
  // come back empty as if every text fitted. For the same reason each tab page has to be brought
  // to the front to be checked.
  std::vector<std::string> cut;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisible() || w->isWindow()) continue;
    const std::string why = Cut(w);
    // An entry reads like "Label1 (QLabel): text needs 52 px, has 50".
    if (!why.empty()) cut.push_back(w->objectName().toStdString() + " (" + w->metaObject()->className() + "): " + why);
  }
  return cut;
}

// A failed save is recorded as a test failure but does not stop the test; the name comes without
// its extension.
void Screenshot(QWidget* window, const std::string& name) {
  QDir().mkpath(BRIMVALE_SCREENSHOT_DIR);
  EXPECT_TRUE(window->grab().save(QString(BRIMVALE_SCREENSHOT_DIR) + "/" + QString::fromStdString(name) + ".png"));
}

// A failed ASSERT returns from this helper only, and the calling test goes on. The last call
// handles events still pending, so that sizes are final when texts are measured.
void Shown(QWidget* window) {
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  QApplication::processEvents();
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class TextsTest : public MainWindowTest {};

TEST_F(TextsTest, MainWindowOnEveryPage) {
  TBrimvaleMain& w = Start();
  Shown(&w);
  struct Page {
    // Every row sets all three page controls, so a check does not depend on what the row before it
    // left selected.
    int main, edit, second;
    const char* shot;
  } pages[] = {
      {0, 0, 0, "window-main-explorer"}, {0, 1, 1, "window-main-sbank-sampleedit"}, {0, 2, 0, "window-main-cdbuilder"},
      {1, 0, 0, "window-main-keyboard"}, {2, 0, 0, "window-main-log"},
  };
  for (const Page& p : pages) {
    // Names the page in failure messages, as the checks are the same for all rows.
    SCOPED_TRACE(p.shot);
    w.MainPageControl->setCurrentIndex(p.main);
    w.EditPage->setCurrentIndex(p.edit);
    w.SecondPage->setCurrentIndex(p.second);
    // Lets the newly selected page be laid out and shown before its texts are measured.
    QApplication::processEvents();
    EXPECT_THAT(CutTexts(&w), ::testing::IsEmpty());
    Screenshot(&w, p.shot);
  }
}

TEST_F(TextsTest, ActivityWindow) {
  TInfoForm form(nullptr);
  form.SetCaption("Mounting Partitions ...");
  Shown(&form);
  // The progress text is set after showing, so the check meets the window filled as in use.
  form.ShowProgress("-- Initializing file system...", 50);
  EXPECT_THAT(CutTexts(&form), ::testing::IsEmpty());
  Screenshot(&form, "window-activity");
}

TEST_F(TextsTest, CDTransferDialogShowsItsLabelsBesideTheFields) {
  TBrimvaleMain& w = Start();
  TVol2CDTransferDlg dialog(&w);
  Shown(&dialog);
  EXPECT_THAT(CutTexts(&dialog), ::testing::IsEmpty());
  // The fields keep their column; the dialog grew by what the labels needed.
  EXPECT_EQ(dialog.LocalDir->x(), dialog.CDPartitionName->x());
  // right() + 1 is the first pixel after the label, so a field may begin directly there but not
  // under the text.
  EXPECT_GE(dialog.LocalDir->x(), dialog.DstDirLabel->geometry().right() + 1);
  // A button at x 322 and 24 wide has its right edge at 345, which leaves 9 in a dialog 354 wide.
  // The same 9 in the grown dialog shows that the button moved along with the edge.
  EXPECT_EQ(dialog.width() - dialog.Button1->geometry().right(), 354 - (322 + 24 - 1));
  EXPECT_EQ(dialog.LocalDir->width(), 190);
  EXPECT_EQ(dialog.height(), 94);
  Screenshot(&dialog, "window-cdtransfer");
}

TEST_F(TextsTest, ArchiveDetailsFormInBothViews) {
  TBrimvaleMain& w = Start();
  TA3kPAKDetailsForm form(&w);
  form.A3kPAKDetailsMemo->appendPlainText("          Brimvale Volume ArKive\n" + QString(43, '-') +
                                          "\n       Volume Name : 01_ClassicBreaks");
  Shown(&form);
  EXPECT_THAT(CutTexts(&form), ::testing::IsEmpty());
  EXPECT_EQ(QFontInfo(form.A3kPAKDetailsMemo->font()).pixelSize(), 8) << "the memo keeps its font";
  EXPECT_TRUE(DrawsMonospaced(form.A3kPAKDetailsMemo->font()))
      << QFontInfo(form.A3kPAKDetailsMemo->font()).family().toStdString();
  Screenshot(&form, "window-details-save");
  SetPAKDetailsImportView(form);
  QApplication::processEvents();
  EXPECT_THAT(CutTexts(&form), ::testing::IsEmpty());
  Screenshot(&form, "window-details-import");
}

TEST_F(TextsTest, AboutWindowShowsEveryLineWhole) {
  TSplash about(nullptr);
  // No show() comes before this wait: the window puts itself on screen when it is constructed.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
  QApplication::processEvents();
  EXPECT_THAT(CutTexts(&about), ::testing::IsEmpty());
  // Positions and fonts are the form's; only widths grew.
  EXPECT_EQ(about.VersionLabel->pos(), QPoint(17, 192));
  EXPECT_EQ(about.UrlLabel2->pos(), QPoint(50, 224));
  EXPECT_EQ(QFontInfo(about.ProgName->font()).pixelSize(), 19);
  EXPECT_EQ(about.height(), 329);
  // At the limit 7 px stay free on the right: in a window 300 wide a label may end at pixel 292,
  // leaving 293 to 299.
  for (QLabel* l : about.findChildren<QLabel*>())
    EXPECT_LE(l->geometry().right(), about.width() - 8) << l->objectName().toStdString();
  Screenshot(&about, "window-about");
}

TEST_F(TextsTest, SampleEditWindow) {
  TBrimvaleMain& w = Start();
  // No disk is prepared here, so the error box comes between the loading and size boxes, and the
  // window is measured without a waveform.
  dialogs.Expect(BoxKind::Simple, "Brimvale for the Yamaha A3000 Sampler",
                 std::string("Loading : ") + TSampleEditForm::SamplePath, vcl::IDOK)
      .Expect(BoxKind::Application, "Fatal Error", "Could not open Valid Sample File - no such file or directory",
              vcl::IDOK)
      .Expect(BoxKind::Simple, "Brimvale for the Yamaha A3000 Sampler",
              "After Loading, A3kSample.WaveHdr.objSize = 128", vcl::IDOK);
  TSampleEditForm form(&w);
  Shown(&form);
  EXPECT_THAT(CutTexts(&form), ::testing::IsEmpty());
  Screenshot(&form, "window-sampleedit");
}

// The joke window, seen at its first pause.
class JokeAtPause : public testsupport::FakeSystem {
 public:
  std::vector<std::string> cut;
  bool seen = false;
  // SlurpBeer returns only when the joke is over, so its window is examined from inside, at a
  // moment when the program sleeps.
  void Sleep(uint32_t ms) override {
    FakeSystem::Sleep(ms);
    // Pauses before the window is visible leave this false, and the search is repeated at the next
    // one; after the first find nothing more is measured.
    if (seen) return;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* form = qobject_cast<TInfoForm*>(top); form && form->isVisible()) {
        seen = true;
        cut = CutTexts(form);
        Screenshot(form, "window-joke");
      }
  }
};

TEST_F(TextsTest, JokeWindow) {
  TBrimvaleMain& w = Start();
  // Nothing hands this object to the main window; constructing it is what makes the program's
  // pauses arrive here, so it has to exist before SlurpBeer runs.
  JokeAtPause joke;
  w.SlurpBeer();
  // Without this check an empty list would also pass when no window had been examined at all.
  EXPECT_TRUE(joke.seen);
  EXPECT_THAT(joke.cut, ::testing::IsEmpty());
}

}  // namespace
