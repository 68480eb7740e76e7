// The unfinished sample editor and the main window's ways to it.
#include <gmock/gmock.h>

#include <QDir>
#include <QTest>
#include <cstdlib>

#include "platform/widgets/Knob.h"
#include "platform/widgets/SlideBar.h"
#include "tests/ui/MainWindowFixture.h"
#include "ui/AdvSplitter.h"
#include "ui/SampleEdit.h"
#include "waveview/nq_DataView.h"

using vcl::BoxKind;

namespace {
// Caption of the plain notices expected below; the fatal error and confirmation boxes have
// captions of their own.
const std::string kTitle = "Brimvale for the Yamaha A3000 Sampler";
// Wrapping the literal in std::string makes + join text even where SamplePath is a plain character
// array.
const std::string kLoading = std::string("Loading : ") + TSampleEditForm::SamplePath;
}  // namespace

// Log and child list are compared around the command, so a notice that also logged something or
// built an editor would fail.
TEST_F(MainWindowTest, EditInThePoolSaysTheEditorIsNotInstalled) {
  TBrimvaleMain& w = Start();
  // Deduced by plain auto, this is a copy, so lines logged later cannot slip into it.
  const auto log = w.LogLines();
  dialogs.Expect(BoxKind::Simple, kTitle, "The Brimvale sample editor is not currently installed!", vcl::IDOK);
  w.SPEdit->trigger();
  EXPECT_EQ(w.LogLines(), log) << "nothing changes";
  EXPECT_TRUE(w.findChildren<TSampleEditForm*>().isEmpty());
}

// With a generated disk in place the load succeeds, so no fatal error box is expected here, unlike
// in the tests that build the editor without one.
TEST_F(MainWindowTest, EachTestCommandMakesAnEditorThatLoadsTheFixedWaveform) {
  testsupport::TempDir demo;
  // The path is quoted so that the shell keeps it as one word. A failed run stops the test here,
  // since without the disk the boxes below would not match.
  ASSERT_EQ(std::system((std::string(BRIMVALE_DEMODISK) + " '" + demo / "disk" + "' >/dev/null").c_str()), 0);
  // Set before Start so that the variable is already in place for whatever the window reads while
  // it starts.
  testsupport::ScopedEnv root("ZENTRIO_DISK", demo / "disk");
  TBrimvaleMain& w = Start();
  // Each command raises two boxes, so two passes queue four: loading, size, loading, size.
  for (int i = 0; i < 2; ++i)
    dialogs.Expect(BoxKind::Simple, kTitle, kLoading, vcl::IDOK)
        .Expect(BoxKind::Simple, kTitle, "After Loading, A3kSample.WaveHdr.objSize = 128", vcl::IDOK);
  w.TestBtnClick(&w);
  w.TestBtnClick(&w);
  // The editors are not returned by the command; they are found as children of the main window,
  // which is also what keeps them alive after it.
  auto forms = w.findChildren<TSampleEditForm*>();
  ASSERT_EQ(forms.size(), 2);
  EXPECT_NE(forms[0]->Sample(), forms[1]->Sample()) << "each with its own waveform object";
  EXPECT_EQ(forms[0]->windowTitle().toStdString(), "Brimvale :: Sample Editor");
  EXPECT_EQ(forms[0]->size(), QSize(665, 581));
  EXPECT_THAT(w.LogLines(), ::testing::Contains("WaveHeader Dump")) << "the load dumps its header to the log";
}

// A failed open does not end construction: the size box still follows the error box, and the form
// still holds a sample object, with size 128 just as after a successful load.
TEST_F(MainWindowTest, EditorWithoutItsWaveformReportsTheNewObjectsSize) {
  TBrimvaleMain& w = Start();
  dialogs.Expect(BoxKind::Simple, kTitle, kLoading, vcl::IDOK)
      .Expect(BoxKind::Application, "Fatal Error", "Could not open Valid Sample File - no such file or directory",
              vcl::IDOK)
      .Expect(BoxKind::Simple, kTitle, "After Loading, A3kSample.WaveHdr.objSize = 128", vcl::IDOK);
  // The constructor itself raises the three boxes, so they are queued before this line. The form
  // is on the stack although w is its parent: its destructor takes it off w's child list, so w
  // does not delete it a second time.
  TSampleEditForm form(&w);
  EXPECT_NE(form.Sample(), nullptr);
}

TEST_F(MainWindowTest, EditorControlsAndNotices) {
  TBrimvaleMain& w = Start();
  dialogs.Expect(BoxKind::Simple, kTitle, kLoading, vcl::IDOK)
      .Expect(BoxKind::Application, "Fatal Error", "Could not open Valid Sample File - no such file or directory",
              vcl::IDOK)
      .Expect(BoxKind::Simple, kTitle, "After Loading, A3kSample.WaveHdr.objSize = 128", vcl::IDOK);
  // Made with new and not deleted here: as its parent, w owns it.
  auto* form = new TSampleEditForm(&w);
  // One box is queued per click, so each of the four buttons has to raise its own notice.
  for (QToolButton* b : {form->SEFCopyPage, form->SEFPastePage, form->SEFRescanSCSI, form->SEFExternalEditor}) {
    dialogs.Expect(BoxKind::Plain, "Feature missing", "This Feature is not currently enabled.", vcl::IDOK);
    b->click();
  }
  dialogs.Expect(BoxKind::Plain, "Feature missing", "This Feature is not currently enabled.", vcl::IDOK);
  form->SaveEditBtnClick(form);
  EXPECT_EQ(form->SEFCopyPage->toolTip().toStdString(), "Copy contents of current page to clipboard.");
  EXPECT_FALSE(form->SpeedButton1->isEnabled());
  // The boxes share one title, trailing space included, so they are told apart by object name.
  for (const char* name : {"GroupBox1", "GroupBox2", "GroupBox3", "GroupBox4"})
    EXPECT_EQ(form->findChild<QGroupBox*>(name)->title().toStdString(), "Velocity ") << name;
  // Ranges differ between similar sliders: zSlideBar10 runs from -64 to 64, zSlideBar11 only from
  // -63 to 63.
  struct Range {
    const char* name;
    int min, max;
  } sliders[] = {{"zSlideBar8", 0, 127}, {"zSlideBar10", -64, 64}, {"zSlideBar11", -63, 63}, {"zSlideBar12", 0, 100}};
  for (const Range& r : sliders) {
    auto* s = form->findChild<TzSlideBar*>(r.name);
    // ASSERT leaves the test before a missing slider is dereferenced in the next lines.
    ASSERT_NE(s, nullptr) << r.name;
    EXPECT_EQ(s->Min(), r.min);
    EXPECT_EQ(s->Max(), r.max);
  }
  auto* knob = form->findChild<TzKnob*>("zKnob6");
  ASSERT_NE(knob, nullptr);
  EXPECT_EQ(knob->Min(), -7);
  EXPECT_EQ(knob->KnobColor(), QColor(Qt::cyan));
  // These two buttons are down from the start, before any click; the test of the button groups
  // builds on SpeedButton16 being down.
  EXPECT_TRUE(form->findChild<QToolButton*>("SpeedButton16")->isChecked());
  EXPECT_TRUE(form->findChild<QToolButton*>("SpeedButton11")->isChecked());
  ASSERT_NE(form->DataView1, nullptr);
  EXPECT_EQ(form->DataView1->Zoom, 1.0f);
  EXPECT_FALSE(form->DataView1->IsZoomed);
  EXPECT_EQ(form->DataView1->ZoomOffset, 0);
  EXPECT_FALSE(form->DataView1->OnNeedData) << "no sample data is connected to the view";

  // The splitter's neighbour and the panel's height are read once the window is exposed, when its
  // geometry is settled.
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  EXPECT_EQ(form->AdvSplitter1->FindControl(), form->Panel1) << "the splitter resizes the waveform panel";
  EXPECT_EQ(vcl::Height(form->Panel1), 150);
  // Both ways out ask the same question: first the abort handler answered with No, then the
  // window's own close answered with Yes.
  dialogs.Expect(BoxKind::MessageDialog, "Confirm", "Are you sure you want to exit the Sample Editor?", vcl::IDNO);
  form->AbortEditBtnClick(form);
  EXPECT_TRUE(form->isVisible()) << "No keeps the window open";
  dialogs.Expect(BoxKind::MessageDialog, "Confirm", "Are you sure you want to exit the Sample Editor?", vcl::IDYES);
  form->close();
  EXPECT_FALSE(form->isVisible());
}

TEST_F(MainWindowTest, EditorScreenshot) {
  TBrimvaleMain& w = Start();
  dialogs.Expect(BoxKind::Simple, kTitle, kLoading, vcl::IDOK)
      .Expect(BoxKind::Application, "Fatal Error", "Could not open Valid Sample File - no such file or directory",
              vcl::IDOK)
      .Expect(BoxKind::Simple, kTitle, "After Loading, A3kSample.WaveHdr.objSize = 128", vcl::IDOK);
  TSampleEditForm form(&w);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // Saving does not create folders, so the folder is made first; mkpath also succeeds when it
  // already exists.
  QDir().mkpath(BRIMVALE_SCREENSHOT_DIR);
  EXPECT_TRUE(form.grab().toImage().save(QString(BRIMVALE_SCREENSHOT_DIR) + "/sampleedit.png"));
}

// A click releases the other buttons of its group on the same parent only.
TEST_F(MainWindowTest, EditorSpeedButtonGroupsArePerParent) {
  TBrimvaleMain& w = Start();
  dialogs.Expect(BoxKind::Simple, kTitle, kLoading, vcl::IDOK)
      .Expect(BoxKind::Application, "Fatal Error", "Could not open Valid Sample File - no such file or directory",
              vcl::IDOK)
      .Expect(BoxKind::Simple, kTitle, "After Loading, A3kSample.WaveHdr.objSize = 128", vcl::IDOK);
  TSampleEditForm form(&w);
  // The search goes down through the panels, so buttons are reached by name whatever their parent
  // is.
  auto button = [&](const char* name) { return form.findChild<QToolButton*>(name); };
  // Group number 2 occurs on Panel3, on Panel4 and on the form itself, which makes three separate
  // groups. The clicks below go through them one after another and check what stayed down
  // elsewhere.
  button("SpeedButton6")->click();  // Panel3, group 2
  EXPECT_TRUE(button("SpeedButton6")->isChecked());
  EXPECT_TRUE(button("SpeedButton16")->isChecked()) << "the form's group 2 is another group";
  button("SpeedButton3")->click();  // Panel4, group 2
  EXPECT_TRUE(button("SpeedButton6")->isChecked());
  // SpeedButton7 shares Panel3 with SpeedButton6 and releases it, while SpeedButton3 on Panel4
  // stays down.
  button("SpeedButton7")->click();
  EXPECT_FALSE(button("SpeedButton6")->isChecked()) << "same parent, same group";
  EXPECT_TRUE(button("SpeedButton7")->isChecked());
  EXPECT_TRUE(button("SpeedButton3")->isChecked());
  // SpeedButton16 has been down since the form was built and is released only now, by a button
  // with the same parent and the same number.
  button("SpeedButton5")->click();  // the form's own group 2
  EXPECT_FALSE(button("SpeedButton16")->isChecked());
  EXPECT_FALSE(button("SpeedButton15")->isChecked()) << "group 3 is untouched";
}
