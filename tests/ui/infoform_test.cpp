/*
 * Tests the activity window that a long operation feeds with messages and gauge steps through
 * ShowProgress. Each form test builds a TInfoForm directly and reads back its text, gauge, cursor
 * or visibility. The tests that call ShowProgress first create a fake system whose tick step is
 * one frame, so that the controls can be read right after each call.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

#include "platform/vcl/Forms.h"
#include "tests/support/TestDisk.h"
#include "ui/BrimvaleInfoForm.h"

namespace {
std::string Text(const TInfoForm& f) { return f.ReportText->toPlainText().toStdString(); }
}  // namespace

// Each step a frame of its own: the controls show every step.
struct EveryStepAFrame : testsupport::FakeSystem {
  EveryStepAFrame() { tick_step = TInfoForm::FrameTicks; }
};

TEST(ActivityWindow, ShowsTheLastFourMessages) {
  testsupport::App();
  EveryStepAFrame system;
  TInfoForm form;
  EXPECT_EQ(form.ReportText->document()->blockCount(), 4) << "four banner lines before the first call";
  EXPECT_EQ(form.ProgressGauge->MaxValue(), 300);
  EXPECT_EQ(vcl::GetCursor(&form), vcl::crHourGlass);
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(form.size(), QSize(311, 68));

  form.ShowProgress("one", 0);
  EXPECT_EQ(Text(form), "one") << "the first call clears the banner";
  form.ShowProgress("two", 0);
  form.ShowProgress("three", 0);
  form.ShowProgress("four", 0);
  EXPECT_EQ(Text(form), "one\ntwo\nthree\nfour");
  form.ShowProgress("five", 0);
  EXPECT_EQ(Text(form), "five") << "the fifth message clears the four before it";
  form.ShowProgress("", 0);
  EXPECT_EQ(Text(form), "five") << "an empty message adds no line";
  // The view holds "five" here, so b, c and d fill it to four lines. The empty message then meets
  // a full view and clears it without adding a line.
  for (const char* m : {"b", "c", "d"}) form.ShowProgress(m, 0);
  form.ShowProgress("", 0);
  EXPECT_EQ(Text(form), "") << "an empty message on four lines empties the view";
  EXPECT_EQ(form.ProgressGauge->Progress(), 0) << "a delta of 0 changes only the text";
}

TEST(ActivityWindow, GaugeStaysInsideItsRange) {
  testsupport::App();
  EveryStepAFrame system;
  TInfoForm form;
  // The steps run on one form, so each result starts from the one before: 250 + 100 is held at
  // 300, and 280 - 1000 at 0. The int32_t extremes at the end must stop at the same two bounds.
  struct Step {
    int32_t delta;
    int expected;
  } steps[] = {{50, 50}, {200, 250}, {100, 300}, {1000, 300}, {-20, 280}, {-1000, 0}, {-1, 0}, {INT32_MAX, 300},
               {INT32_MIN, 0}};
  for (const Step& s : steps) {
    form.ShowProgress("step", s.delta);
    EXPECT_EQ(form.ProgressGauge->Progress(), s.expected) << s.delta;
  }
}

TEST(ActivityWindow, UnitsPerGaugeStep) {
  // A whole division by 300 with a floor of 1: 599 / 300 gives 1, and 2147483647 / 300 gives
  // 7158278. A total of 0 is a case of its own and gives 300.
  struct Case {
    int32_t total, units;
  } cases[] = {{0, 300}, {150, 1}, {299, 1}, {300, 1}, {599, 1}, {600, 2}, {3000, 10}, {2147483647, 7158278}};
  for (const Case& c : cases) EXPECT_EQ(UnitsPerStep(c.total, 300), c.units) << c.total;
}

TEST(ActivityWindow, CursorBackToDefaultWhenFreed) {
  testsupport::App();
  auto* form = new TInfoForm;
  // Called directly, because the cursor has to be read while the form still exists.
  form->FormDestroy(form);
  EXPECT_EQ(vcl::GetCursor(form), vcl::crDefault);
  delete form;
}

// The close box only hides the window; the operation goes on feeding it and frees it.
TEST(ActivityWindow, CloseBoxHidesTheWindow) {
  testsupport::App();
  EveryStepAFrame system;
  auto* form = new TInfoForm;
  // A QPointer turns null when its object is deleted, so the test can tell whether close() freed
  // the form without touching a dead pointer.
  QPointer<TInfoForm> alive(form);
  form->Show();
  form->ShowProgress("one", 30);
  form->close();
  QCoreApplication::processEvents();
  ASSERT_TRUE(alive);
  EXPECT_FALSE(form->isVisible());
  form->ShowProgress("two", 30);
  // The hidden form goes on counting: 30 before the close and 30 after it.
  EXPECT_EQ(form->ProgressGauge->Progress(), 60);
  EXPECT_EQ(Text(*form), "one\ntwo");
  delete form;
}
