// The application's default handling of an exception that leaves an event handler.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <memory>

#include "platform/vcl/Exception.h"
#include "platform/vcl/Forms.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/WidgetEvents.h"

namespace {

// A period is added when the last character lies above '.' in the character table. So '!', ')' and
// the blank get none, while '?' and digits do. The accented letter counts as above it too, so its
// bytes must not be compared as negative values.
TEST(VclForms, ExceptionBoxEndsTheMessageWithAPeriodOnlyAfterACharacterAboveIt) {
  struct Case {
    const char* message;
    const char* shown;
  } cases[] = {
      {"Not a wave file!", "Not a wave file!"},
      {"Disk full", "Disk full."},
      {"Done.", "Done."},
      {"Why?", "Why?."},
      {"code 7", "code 7."},
      {"(in brackets)", "(in brackets)"},
      {"ends in a blank ", "ends in a blank "},
      {"caf\xc3\xa9", "caf\xc3\xa9."},
  };
  vcl::SetApplicationTitle("Brimvale for the Yamaha A3000 Sampler");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect(vcl::BoxKind::Application, "Brimvale for the Yamaha A3000 Sampler", c.shown, vcl::IDOK);
    // Guard has to catch the exception and show the box; if it escaped, the test would fail here.
    vcl::Guard([&] { throw vcl::Exception(c.message); });
    // Stops the test when no box was shown, since the next line reads the first one.
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].icon, vcl::BoxRecord::Error);
  }
}

TEST(VclForms, PlaceFormPutsTheFrameInTheMiddleOfTheWorkAreaOrLeavesItWhereItStands) {
  testsupport::EnsureQApplication();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  struct Case {
    const char* label;
    vcl::TPosition position;
    vcl::TDefaultMonitor monitor;
    bool owned;
    QSize size;
    bool centred;
  } cases[] = {
      {"as designed", vcl::poDesigned, vcl::dmPrimary, false, {200, 100}, false},
      {"primary screen", vcl::poScreenCenter, vcl::dmPrimary, true, {200, 100}, true},
      {"the owner's screen", vcl::poScreenCenter, vcl::dmMainForm, true, {201, 99}, true},
      {"no owner: the primary screen", vcl::poScreenCenter, vcl::dmMainForm, false, {200, 100}, true},
      {"larger than the screen", vcl::poScreenCenter, vcl::dmPrimary, false, area.size() + QSize(101, 51), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    QWidget owner;
    owner.move(area.topLeft() + QPoint(5, 5));
    // Declared after owner so that it is destroyed first; otherwise the owner would delete its
    // child and the pointer would delete it again. Qt::Window makes an owned form a window with
    // screen coordinates.
    auto form = std::make_unique<QWidget>(c.owned ? &owner : nullptr, Qt::Window);
    form->resize(c.size);
    // A spot away from the centre, so that a form left alone can be told from a placed one.
    form->move(area.topLeft() + QPoint(17, 23));
    vcl::PlaceForm(form.get(), c.position, c.monitor);
    if (c.centred) {
      EXPECT_EQ(form->frameGeometry().center(), area.center());
      EXPECT_EQ(form->size(), c.size) << "placed, not resized";
    } else {
      EXPECT_EQ(form->pos(), area.topLeft() + QPoint(17, 23));
    }
  }
}

}  // namespace
