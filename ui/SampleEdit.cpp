/*
 * Builds the whole editor window in code, then loads its waveform object as the constructor's last
 * step and shows a size from the header. Small factories make the panels, tool buttons, sliders
 * and knobs, and the constructor places what they return. Tool buttons made by SpeedButton share
 * exclusive groups through the Groups map. The toolbar handlers all end in one message, and a
 * close request passes through closeEvent to the question in FormCloseQuery.
 */
#include "ui/SampleEdit.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QStyle>

#include "disk/ObjectFrame.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TextFit.h"
#include "platform/widgets/Knob.h"
#include "platform/widgets/SlideBar.h"
#include "ui/AdvSplitter.h"
#include "waveview/nq_DataView.h"

namespace {

// Hands back the pointer it was given, with its own type, so a widget can be made, named and
// stored in one expression.
template <typename W>
W* Named(W* w, const char* name) {
  w->setObjectName(name);
  return w;
}

// The align layout is installed here, so callers can use SetAlign on a panel's children straight
// away.
QWidget* Panel(QWidget* parent, const char* name) {
  auto* p = Named(new QWidget(parent), name);
  vcl::AlignLayout(p);
  return p;
}

// Boxes are 150 wide and stand 8 apart: one at 8 ends at 158, so the next begins at 166 and the
// third at 324. A caller that resizes a box must move the ones to its right.
QGroupBox* VelocityBox(QWidget* parent, const char* name, int x) {
  auto* g = Named(new QGroupBox("Velocity ", parent), name);
  g->setGeometry(x, 8, 150, 190);
  return g;
}

}  // namespace

TSampleEditForm::TSampleEditForm(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("SampleEditForm");
  setWindowTitle("Brimvale :: Sample Editor");
  resize(665, 581);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(0x33, 0x66, 0x99));
  setPalette(p);
  QFont f = font();
  f.setPixelSize(11);
  setFont(f);
  vcl::AlignLayout(this);

  // Three buttons lie on the form itself, behind the toolbar that covers them.
  SpeedButton(this, "SpeedButton5", 2)->setGeometry(8, 4, 23, 22);
  SpeedButton(this, "SpeedButton15", 3)->setGeometry(32, 4, 23, 22);
  // In group 2 together with SpeedButton5, so pressing either releases the other; this one starts
  // down. SpeedButton15 is alone in group 3.
  SpeedButton(this, "SpeedButton16", 2, true)->setGeometry(56, 4, 23, 22);

  ToolBar1 = Named(new QToolBar(this), "ToolBar1");
  vcl::SetAlign(ToolBar1, vcl::alTop);
  vcl::SetHeight(ToolBar1, 33);
  ToolBar1->setAutoFillBackground(true);
  // A gap in the toolbar is a disabled, flat button 16 pixels wide, which takes no clicks.
  auto spacer = [this](const char* name) {
    auto* b = Named(new QToolButton(ToolBar1), name);
    b->setFixedSize(16, 23);
    b->setAutoRaise(true);
    b->setEnabled(false);
    ToolBar1->addWidget(b);
    return b;
  };
  // The handler is a member function pointer, captured by value because the connection outlives
  // this call; the button itself is passed to it as the sender.
  auto tool = [this](const char* name, QStyle::StandardPixmap glyph, const char* hint, void (TSampleEditForm::*h)(QObject*)) {
    auto* b = Named(new QToolButton(ToolBar1), name);
    b->setFixedSize(25, 23);
    b->setIcon(style()->standardIcon(glyph));
    b->setToolTip(hint);
    ToolBar1->addWidget(b);
    vcl::Bind(b, &QToolButton::clicked, [this, b, h](bool) { (this->*h)(b); });
    return b;
  };
  SpeedButton1 = spacer("SpeedButton1");
  SEFCopyPage = tool("SEFCopyPage", QStyle::SP_FileDialogContentsView, "Copy contents of current page to clipboard.",
                     &TSampleEditForm::SEFCopyPageClick);
  SEFPastePage = tool("SEFPastePage", QStyle::SP_DialogApplyButton, "Paste clipboard contents to current page.",
                      &TSampleEditForm::SEFPastePageClick);
  SpeedButton2 = spacer("SpeedButton2");
  SEFRescanSCSI = tool("SEFRescanSCSI", QStyle::SP_BrowserReload, "Rescan SCSI Bus.", &TSampleEditForm::SEFRescanSCSIClick);
  MVButtonSpacer1 = spacer("MVButtonSpacer1");
  SEFExternalEditor = tool("SEFExternalEditor", QStyle::SP_FileDialogDetailedView,
                           "Edit RAW sample with an external editor.", &TSampleEditForm::SEFExternalEditorClick);

  // The waveform panel, between its two panels of tool buttons and sliders.
  Panel1 = Panel(this, "Panel1");
  vcl::SetAlign(Panel1, vcl::alTop);
  vcl::SetConstraints(Panel1, {0, 150, 0, 0});
  vcl::SetHeight(Panel1, 150);
  Panel3 = Panel(Panel1, "Panel3");
  vcl::SetAlign(Panel3, vcl::alLeft);
  vcl::SetWidth(Panel3, 40);
  // One column: button 6 lies at y = 4 and button 10 at y = 4 + 4 * 24 = 100. All five are in
  // group 2 of Panel3, and none starts down.
  for (int i = 6; i <= 10; ++i) {
    QToolButton* b = SpeedButton(Panel3, ("SpeedButton" + std::to_string(i)).c_str(), 2);
    b->setGeometry(8, 4 + (i - 6) * 24, 23, 22);
  }
  Panel4 = Panel(Panel1, "Panel4");
  vcl::SetAlign(Panel4, vcl::alRight);
  vcl::SetWidth(Panel4, 128);
  static const int panel4_buttons[] = {3, 4, 13, 14, 17, 18, 19, 20, 21};
  // The names skip numbers, so they come from the table while i gives the place, three to a row.
  // For i = 5, SpeedButton18, that is column 2 and row 1: x = 52, y = 28. The last column ends at
  // 75, clear of the slider at 80.
  for (int i = 0; i < 9; ++i) {
    QToolButton* b = SpeedButton(Panel4, ("SpeedButton" + std::to_string(panel4_buttons[i])).c_str(), 2);
    b->setGeometry(4 + (i % 3) * 24, 4 + (i / 3) * 24, 23, 22);
  }
  Slider(Panel4, "zSlideBar6", Qt::Vertical, 0, 100)->setGeometry(80, 4, 20, 140);
  Slider(Panel4, "zSlideBar1", Qt::Vertical, 0, 100)->setGeometry(104, 4, 20, 140);
  DataView1 = Named(new TDataView(Panel1), "DataView1");
  vcl::SetAlign(DataView1, vcl::alClient);
  DataView1->Zoom = 1.0f;
  DataView1->IsZoomed = false;
  DataView1->ZoomOffset = 0;

  AdvSplitter1 = Named(new TAdvSplitter(this), "AdvSplitter1");
  vcl::SetAlign(AdvSplitter1, vcl::alTop);
  vcl::SetHeight(AdvSplitter1, 4);
  vcl::SetCursor(AdvSplitter1, vcl::crHSplit);

  Panel5 = Panel(this, "Panel5");
  vcl::SetAlign(Panel5, vcl::alBottom);
  vcl::SetHeight(Panel5, 36);
  Button1 = Named(new QPushButton("Button1", Panel5), "Button1");
  Button1->setGeometry(8, 6, 75, 25);
  Button2 = Named(new QPushButton("Button2", Panel5), "Button2");
  Button2->setGeometry(92, 6, 75, 25);

  Panel2 = Panel(this, "Panel2");
  vcl::SetAlign(Panel2, vcl::alClient);
  ScrollBox1 = Named(new QScrollArea(Panel2), "ScrollBox1");
  vcl::SetAlign(ScrollBox1, vcl::alClient);
  auto* content = Named(new QWidget(ScrollBox1), "ScrollBox1Content");
  GroupBox1 = VelocityBox(content, "GroupBox1", 8);
  CheckBox5 = Named(new QCheckBox("Velocity Crossfade", GroupBox1), "CheckBox5");
  CheckBox5->setGeometry(8, 18, 134, 17);
  Slider(GroupBox1, "zSlideBar8", Qt::Vertical, 0, 127)->setGeometry(12, 40, 20, 140);
  Slider(GroupBox1, "zSlideBar9", Qt::Vertical, 0, 127)->setGeometry(60, 40, 20, 140);
  Slider(GroupBox1, "zSlideBar10", Qt::Vertical, -64, 64)->setGeometry(108, 40, 20, 140);
  GroupBox2 = VelocityBox(content, "GroupBox2", 166);
  // The two buttons form group 1 of GroupBox2, and SpeedButton11 is down at the start.
  SpeedButton(GroupBox2, "SpeedButton11", 1, true)->setGeometry(12, 24, 23, 22);
  SpeedButton(GroupBox2, "SpeedButton12", 1)->setGeometry(40, 24, 23, 22);
  CheckBox3 = Named(new QCheckBox("Portamento", GroupBox2), "CheckBox3");
  CheckBox3->setGeometry(12, 56, 120, 17);
  GroupBox3 = VelocityBox(content, "GroupBox3", 324);
  // Widened from 150 because the fourth knob reaches 152 + 44 = 196.
  GroupBox3->resize(200, 190);
  Knob(GroupBox3, "zKnob1", -127, 127)->setGeometry(8, 20, 44, 44);
  Knob(GroupBox3, "zKnob2", -63, 63)->setGeometry(56, 20, 44, 44);
  Knob(GroupBox3, "zKnob3", 0, 63)->setGeometry(104, 20, 44, 44);
  Knob(GroupBox3, "zKnob6", -7, 7)->setGeometry(152, 20, 44, 44);
  // Set up by hand, since Knob makes only a TzKnob. Colours and pointer width match the other
  // knobs; the steps per tick are left as the class has them.
  auto* dbl = Named(new TzDblKnob(GroupBox3), "zDblKnob1");
  dbl->SetMin(-63);
  dbl->SetMax(63);
  dbl->SetKnobColor(Qt::cyan);
  dbl->SetTickColor(Qt::white);
  dbl->SetPointerWidth(2);
  dbl->setGeometry(8, 76, 64, 64);
  CheckBox4 = Named(new QCheckBox("Fixed Across Key Range", GroupBox3), "CheckBox4");
  CheckBox4->setGeometry(8, 152, 180, 17);
  GroupBox4 = VelocityBox(content, "GroupBox4", 532);
  GroupBox4->resize(110, 190);
  Slider(GroupBox4, "zSlideBar11", Qt::Horizontal, -63, 63)->setGeometry(8, 24, 94, 20);
  Slider(GroupBox4, "zSlideBar12", Qt::Vertical, 0, 100)->setGeometry(44, 52, 20, 130);
  // The content has no layout and the scroll area by default leaves its widget's size alone, so
  // the size is worked out here: the last box ends at 532 + 110 = 642, and a margin of 8 gives
  // 650; 8 + 190 + 8 gives 206. Moving or adding boxes means changing these numbers.
  content->resize(650, 206);
  // From here on the scroll area owns the content.
  ScrollBox1->setWidget(content);
  // Keeps the toolbar above its siblings: the three buttons on the form end at y = 26, within its
  // height of 33.
  ToolBar1->raise();

  vcl::FitTexts(this);
  // Comes last because FormCreate opens a message, and by then every control exists.
  vcl::Guard([&] { FormCreate(this); });
}

// Nothing is freed by hand: controls and button groups are descendants of the form, and the sample
// belongs to its unique_ptr.
TSampleEditForm::~TSampleEditForm() = default;

// The group index counts per parent: group 2 on the form, on Panel3 and on Panel4 are three
// separate groups. Being exclusive, a group keeps its pressed button down when it is clicked
// again; only another button of the same group releases it.
QToolButton* TSampleEditForm::SpeedButton(QWidget* parent, const char* name, int group, bool down) {
  auto* b = Named(new QToolButton(parent), name);
  b->setCheckable(true);
  b->setChecked(down);
  // A reference into the map: the first use of a key inserts a null pointer, and the group made
  // below is stored through it for the next button.
  QButtonGroup*& buttons = Groups[{parent, group}];
  if (!buttons) {
    buttons = new QButtonGroup(this);
    buttons->setExclusive(true);
  }
  buttons->addButton(b);
  return b;
}

// Callers place the slider but keep no pointer to it, so the object name is what identifies it
// later.
TzSlideBar* TSampleEditForm::Slider(QWidget* parent, const char* name, Qt::Orientation o, int min, int max) {
  auto* s = Named(new TzSlideBar(parent), name);
  s->SetOrientation(o);
  s->SetMin(min);
  s->SetMax(max);
  s->SetTickSize(2);
  return s;
}

TzKnob* TSampleEditForm::Knob(QWidget* parent, const char* name, int min, int max) {
  auto* k = Named(new TzKnob(parent), name);
  k->SetMin(min);
  k->SetMax(max);
  k->SetStepsPerTick(1);
  k->SetKnobColor(Qt::cyan);
  k->SetTickColor(Qt::white);
  k->SetPointerWidth(2);
  return k;
}

// Calling this again would replace the sample and free the earlier one, leaving pointers taken
// from Sample() dangling. The size is cast to unsigned so that a value with the top bit set prints
// without a minus sign.
void TSampleEditForm::FormCreate(QObject*) {
  A3kSample = std::make_unique<TA3kSMPL>(SamplePath);
  A3kSample->Load();
  vcl::ShowMessage("After Loading, A3kSample.WaveHdr.objSize = " +
                   std::to_string(static_cast<uint32_t>(host32(A3kSample->WaveHdr() + frame::objSize))));
}

// Only the answer No keeps the form open; any other result of the box lets it close.
void TSampleEditForm::FormCloseQuery(QObject*, bool& CanClose) {
  CanClose = vcl::MessageDlg("Are you sure you want to exit the Sample Editor?", vcl::mtConfirmation,
                             vcl::mbYes | vcl::mbNo) != vcl::mrNo;
}

void TSampleEditForm::closeEvent(QCloseEvent* event) {
  // Starts as true, so the form closes unless FormCloseQuery sets it to false.
  bool can_close = true;
  vcl::Guard([&] { FormCloseQuery(this, can_close); });
  if (can_close)
    event->accept();
  else
    event->ignore();
}

// Placement is repeated at each show event and done before the base class handles it.
void TSampleEditForm::showEvent(QShowEvent* event) {
  vcl::PlaceForm(this, vcl::poScreenCenter, vcl::dmMainForm);
  QWidget::showEvent(event);
}

void TSampleEditForm::ShowFeatureMissing() {
  vcl::MessageBox(this, "This Feature is not currently enabled.", "Feature missing", vcl::MB_OK);
}

void TSampleEditForm::SEFCopyPageClick(QObject*) { ShowFeatureMissing(); }
void TSampleEditForm::SEFPastePageClick(QObject*) { ShowFeatureMissing(); }
void TSampleEditForm::SEFRescanSCSIClick(QObject*) { ShowFeatureMissing(); }
void TSampleEditForm::SEFExternalEditorClick(QObject*) { ShowFeatureMissing(); }
void TSampleEditForm::SaveEditBtnClick(QObject*) { ShowFeatureMissing(); }
// close() sends a close event, so the question in FormCloseQuery is still asked first.
void TSampleEditForm::AbortEditBtnClick(QObject*) { close(); }
void TSampleEditForm::SampleDataViewNeedData(vcl::TObject*, float*&, float*&, int32_t&) {}
