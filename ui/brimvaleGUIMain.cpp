/*
 * Builds the main window and drives the disk work behind it, from loading the driver at start to
 * unmounting and unloading it at close. The constructor makes the widgets first and then runs
 * FormCreate, which loads the driver and mounts the partitions. Choosing a partition sets
 * PartitionPath and rebuilds the volume tree; clicking a tree node runs SetupVolTree, which fills
 * the object lists and sets CurrentVolume. Renames, deletes, archive export and the CD builder
 * form their backslash paths from this state, so it must match what the lists show. The disk layer
 * and the volume operations reach back to the window through the Links object, and a close request
 * that arrives while they run is kept until they end.
 */
#include "ui/brimvaleGUIMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "disk/A3kPROGClass.h"
#include "disk/A3kSBNKClass.h"
#include "disk/A3kSystemLog.h"
#include "disk/DiskChangeCounter.h"
#include "disk/FailureReport.h"
#include "disk/brimvaleutils.h"
#include "disk/zentrioInterface.h"
#include "formats/Pak.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Strings.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TextFit.h"
#include "platform/widgets/ShapeBtn.h"
#include "ui/A3kPAKFileInfoForm.h"
#include "ui/AdvSplitter.h"
#include "ui/AdvStatusBar.h"
#include "ui/BrimvaleInfoForm.h"
#include "ui/BrimvaleSettings.h"
#include "ui/DiskCommands.h"
#include "ui/HETreeView.h"
#include "ui/SampleEdit.h"
#include "ui/splashscreen.h"
#include "ui/Vol2CDTransfer.h"
#include "volumes/CrashRecovery.h"
#include "volumes/ObjectPlacer.h"
#include "volumes/a3kfsfunctions.h"

// Set near the top of the constructor and cleared by the destructor, there only when it still
// points at the window being destroyed.
TBrimvaleMain* BrimvaleMain = nullptr;
// Both counts are read from the driver in FormCreate after disk access was set up; until then, or
// when that set-up fails, they stay 0.
int32_t A3kDiskCount = 0;
int32_t AdapterCount = 0;

namespace {

// The menu owns the action it creates, so callers keep a plain pointer and delete nothing.
QAction* MenuItem(QMenu* menu, const char* name, const char* caption) {
  QAction* a = menu->addAction(caption);
  a->setObjectName(name);
  return a;
}

QAction* Separator(QMenu* menu, const char* name) {
  QAction* a = menu->addSeparator();
  a->setObjectName(name);
  return a;
}

// Returns the pointer it was given, with its own type, so a widget can be created, named and
// stored in one expression.
template <typename W>
W* Named(W* w, const char* name) {
  w->setObjectName(name);
  return w;
}

}  // namespace

// What the disk layer and the volume operations reach of the window.
class TBrimvaleMain::Links : public TVolumeWindow, public IA3kSystemLog {
 public:
  // Holds a plain reference to the window. The window owns this object and takes it out of both
  // registrations in its destructor, so the reference does not outlive its target.
  explicit Links(TBrimvaleMain& w) : w_(w) {}
  void SystemLog(const std::string& Msg) override { w_.SystemLog(Msg); }
  QWidget* Form() override { return &w_; }
  QComboBox* PartitionList() override { return w_.PartitionList; }
  vcl::TTreeView* VolTree() override { return w_.VolTree; }
  vcl::TListView* SPoolLV() override { return w_.SPoolLV; }
  vcl::TListView* ProgEditLV() override { return w_.ProgEditLV; }
  std::string& PartitionPath() override { return w_.PartitionPath; }
  // This and the three lists below go through List, which raises an exception once FormClose has
  // released them. A late caller gets an error message instead of a null reference.
  vcl::TStringList& VolumeList() override { return List(w_.VolumeList); }
  vcl::TStringList& ProgramList() override { return List(w_.ProgramList); }
  vcl::TStringList& SampleList() override { return List(w_.SampleList); }
  vcl::TStringList& SampleBankList() override { return List(w_.SampleBankList); }
  // Owned by the application, not the main window: a child window would be disabled with
  // the main window while a transfer runs.
  std::unique_ptr<TActivityWindow> CreateActivityForm() override { return std::make_unique<TInfoForm>(nullptr); }
  int RunArchiveDetailsImport(const std::string& Description) override {
    TA3kPAKDetailsForm form(&w_);
    // The text is taken as Latin-1 with its length given, so a zero byte inside it does not cut it
    // short. The memo breaks lines at a bare LF, hence the change from CR LF.
    form.A3kPAKDetailsMemo->setPlainText(QString::fromLatin1(Description.data(), static_cast<qsizetype>(Description.size()))
                                              .replace("\r\n", "\n"));
    SetPAKDetailsImportView(form);
    return vcl::ShowModal(form);
  }
  // The moment a close request kept by FormClose is taken up again.
  void VolumeOperationsEnded() override { w_.TakeUpWaitingClose(); }

 private:
  // The lists go with the driver at close; nothing may use them after that.
  static vcl::TStringList& List(const std::unique_ptr<vcl::TStringList>& list) {
    // The reference handed out is valid until FormClose resets the lists, so it should not be kept
    // across a close.
    if (!list) throw vcl::Exception("The volume operations ended with the program.");
    return *list;
  }
  TBrimvaleMain& w_;
};

// The pictures are compiled into the program's own library, which registers them on first use.
static void InitBrimvaleResources() { Q_INIT_RESOURCE(brimvale); }

// The order of the steps matters. Resources come before the picture lists that load from them, the
// picture lists before the tool bar and sheets that show their icons, and the popup menus before
// the sheets that attach them. FormCreate comes last, because it writes to the log memo and fills
// the partition list and the tree.
TBrimvaleMain::TBrimvaleMain(QWidget* owner) : TDropForm(owner) {
  InitBrimvaleResources();
  BrimvaleMain = this;  // the creation handler and what it calls find the window already
  // Registered before any widget exists, so the disk layer has its window and log by the time
  // FormCreate loads the driver. The log itself can be written only after BuildLogSheet, since
  // SystemLog reads the ShouldLog box.
  Links_ = std::make_unique<Links>(*this);
  SetVolumeWindow(Links_.get());
  SetA3kSystemLog(Links_.get());
  setObjectName("BrimvaleMain");
  setWindowTitle("Brimvale - Disk Management Software for your Yamaha A3000 Sampler...");
  // Set before the sheets are built: BuildKeyboard copies the window's font and shrinks the copy
  // for its key labels.
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  f.setPixelSize(12);
  setFont(f);
  resize(817, 575);
  setMinimumSize(600, 480);
  vcl::PlaceForm(this, vcl::poScreenCenter);

  BuildImageLists();
  BuildMenus();
  BuildPopupMenus();
  auto* central = Named(new QWidget(this), "BrimvaleMainClient");
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  BuildToolBar();
  column->addWidget(MVToolBar);
  MainPageControl = Named(new QTabWidget(central), "MainPageControl");
  column->addWidget(MainPageControl, 1);
  setCentralWidget(central);
  BuildExplorerSheet();
  BuildKeyboardSheet();
  BuildLogSheet();
  MainPageControl->setCurrentWidget(TSExplorerSheet);
  MainStatusBar = Named(new TAdvStatusBar(this), "MainStatusBar");
  vcl::TStatusPanel* credit = MainStatusBar->Panels().Add();
  credit->SetWidth(50);
  credit->SetText("Brimvale v1.0b1 - made by and for A3000 owners");
  setStatusBar(MainStatusBar);
  // Runs when the sheets and the status bar are in place, so that it finds their texts.
  vcl::FitTexts(this);
  PartitionList->setFocus();

  // An exception from the start-up is caught here, so the window still finishes its construction.
  vcl::Guard([&] { FormCreate(this); });
}

// The global pointer and the two registrations are cleared only if they still belong to this
// window, so one that has since registered itself keeps its place.
TBrimvaleMain::~TBrimvaleMain() {
  if (BrimvaleMain == this) BrimvaleMain = nullptr;
  if (&VolumeWindow() == Links_.get()) SetVolumeWindow(nullptr);
  if (A3kSystemLog() == Links_.get()) SetA3kSystemLog(nullptr);
  // The views index the picture lists until they go.
  delete centralWidget();
  // The picture lists have no parent widget, so nothing else deletes them.
  delete SmallTreeIcons;
  delete LargeTreeIcons;
  delete ToolBarImageList;
  delete TSIconList;
}

// ---- layout ---------------------------------------------------------------------------------

void TBrimvaleMain::BuildMenus() {
  // The window owns the menu bar and menus; the members are plain pointers used to reach them by
  // name.
  MVMainMenu = Named(new QMenuBar(this), "MVMainMenu");
  setMenuBar(MVMainMenu);
  File1 = Named(MVMainMenu->addMenu("&File"), "File1");
  RescanSCSIBus = MenuItem(File1, "RescanSCSIBus", "&Rescan SCSI Bus");
  N2 = Separator(File1, "N2");
  ExitOption = MenuItem(File1, "ExitOption", "E&xit");
  // Rescans like the tree's item of the same caption.
  vcl::Bind(RescanSCSIBus, &QAction::triggered, [this](bool) { Rescan1Click(RescanSCSIBus); });
  vcl::Bind(ExitOption, &QAction::triggered, [this](bool) { ExitOptionClick(ExitOption); });

  Help1 = Named(MVMainMenu->addMenu("&Help"), "Help1");
  AboutBrimvale = MenuItem(Help1, "AboutBrimvale", "&About Brimvale");
  N5 = Separator(Help1, "N5");
  Velmora = MenuItem(Help1, "Velmora", "&Velmora");
  Upgrade = MenuItem(Help1, "Upgrade", "Check for &Upgrade");
  OnlineHelp1 = MenuItem(Help1, "OnlineHelp1", "&Online Help");
  N1 = Separator(Help1, "N1");
  FreeSampleLibrary1 = MenuItem(Help1, "FreeSampleLibrary1", "Free &Sample Library");
  vcl::Bind(AboutBrimvale, &QAction::triggered, [this](bool) { AboutBrimvaleClick(AboutBrimvale); });
  vcl::Bind(Velmora, &QAction::triggered, [this](bool) { VelmoraClick(Velmora); });
  vcl::Bind(Upgrade, &QAction::triggered, [this](bool) { UpgradeClick(Upgrade); });
  vcl::Bind(OnlineHelp1, &QAction::triggered, [this](bool) { OnlineHelp1Click(OnlineHelp1); });
  vcl::Bind(FreeSampleLibrary1, &QAction::triggered,
            [this](bool) { FreeSampleLibrary1Click(FreeSampleLibrary1); });
}

// The context menus and the view-style actions are made here, before the controls that open them.
// BuildExplorerSheet later hands VolTreeMenu, SPoolMenu and Vol2CDMenu to their views, so this has
// to run first.
void TBrimvaleMain::BuildPopupMenus() {
  VolTreeMenu = Named(new QMenu(this), "VolTreeMenu");
  Rescan1 = MenuItem(VolTreeMenu, "Rescan1", "&Rescan SCSI Bus");
  Delete1 = Separator(VolTreeMenu, "Delete1");
  VolTreeItemRename = MenuItem(VolTreeMenu, "VolTreeItemRename", "Rena&me");
  SaveToLocal1 = MenuItem(VolTreeMenu, "SaveToLocal1", "Save to Local .A3k &Archive ...");
  vcl::Bind(Rescan1, &QAction::triggered, [this](bool) { Rescan1Click(Rescan1); });
  vcl::Bind(VolTreeItemRename, &QAction::triggered, [this](bool) { VolTreeItemRenameClick(VolTreeItemRename); });
  vcl::Bind(SaveToLocal1, &QAction::triggered, [this](bool) { MakeA3kArchive(SaveToLocal1); });

  SPoolMenu = Named(new QMenu(this), "SPoolMenu");
  SPRename = MenuItem(SPoolMenu, "SPRename", "Rena&me");
  SPDelete = MenuItem(SPoolMenu, "SPDelete", "&Delete");
  SPEdit = MenuItem(SPoolMenu, "SPEdit", "&Edit");
  vcl::Bind(SPRename, &QAction::triggered, [this](bool) { SPRenameClick(SPRename); });
  vcl::Bind(SPDelete, &QAction::triggered, [this](bool) { SPDeleteClick(SPDelete); });
  vcl::Bind(SPEdit, &QAction::triggered, [this](bool) { SPEditClick(SPEdit); });

  Vol2CDMenu = Named(new QMenu(this), "Vol2CDMenu");
  Vol2CDAddAll = MenuItem(Vol2CDMenu, "Vol2CDAddAll", "Add All &Volumes >>");
  N6 = Separator(Vol2CDMenu, "N6");
  Vol2CDDelete = MenuItem(Vol2CDMenu, "Vol2CDDelete", "&Remove Selected");
  Vol2CDDeleteAll = MenuItem(Vol2CDMenu, "Vol2CDDeleteAll", "Remove &All");
  vcl::Bind(Vol2CDAddAll, &QAction::triggered, [this](bool) { Vol2CDAddAllClick(Vol2CDAddAll); });
  vcl::Bind(Vol2CDDelete, &QAction::triggered, [this](bool) { Vol2CDDeleteClick(Vol2CDDelete); });
  vcl::Bind(Vol2CDDeleteAll, &QAction::triggered, [this](bool) { Vol2CDDeleteAllClick(Vol2CDDeleteAll); });

  // View-style menus: radio items, made disabled; ActionList1's get handlers below.
  auto view_actions = [this](QActionGroup*& group, const char* group_name, const char* const names[4],
                             const char* const captions[4], QAction* out[4]) {
    // A QActionGroup is exclusive unless told otherwise, so of its four checkable actions one at
    // most is ticked, which gives the radio look. The group also owns the actions.
    group = Named(new QActionGroup(this), group_name);
    for (int i = 0; i < 4; ++i) {
      out[i] = Named(new QAction(captions[i], group), names[i]);
      out[i]->setCheckable(true);
      out[i]->setEnabled(false);
    }
  };
  // The position in these arrays ties a name, a caption and an action together, and for the first
  // group also the style in sp_styles: index 2 is SPReportView, "R&eport" and vcl::vsReport.
  // Reordering one array means reordering them all.
  static const char* const sp_names[] = {"SPLargeIconsView", "SPListView", "SPReportView", "SPSmallIconsView"};
  static const char* const sp_captions[] = {"L&arge Icons", "L&ist ", "R&eport", "Sma&ll Icons"};
  static const char* const pe_names[] = {"PELargeIconsView", "PEListView", "PEReportView", "PESmallIconsView"};
  static const char* const pe_captions[] = {"L&arge Icons", "L&ist", "R&eport", "Sma&ll Icons"};
  QAction* sp[4];
  QAction* pe[4];
  view_actions(ActionList1, "ActionList1", sp_names, sp_captions, sp);
  view_actions(ActionList2, "ActionList2", pe_names, pe_captions, pe);
  SPLargeIconsView = sp[0], SPListView = sp[1], SPReportView = sp[2], SPSmallIconsView = sp[3];
  PELargeIconsView = pe[0], PEListView = pe[1], PEReportView = pe[2], PESmallIconsView = pe[3];
  SPViewModeMenu = Named(new QMenu(this), "SPViewModeMenu");
  SPViewModeMenu->addActions(ActionList1->actions());
  // The view-style buttons' menu sets the style of the list whose button opened it.
  static const vcl::TViewStyle sp_styles[] = {vcl::vsIcon, vcl::vsList, vcl::vsReport, vcl::vsSmallIcon};
  for (int i = 0; i < 4; ++i) {
    sp[i]->setEnabled(true);
    // Copied into a local that the handler captures by value; the loop variable is gone by the
    // time a menu item is clicked.
    vcl::TViewStyle style = sp_styles[i];
    vcl::Bind(sp[i], &QAction::triggered, [this, style](bool) {
      if (ViewModeTarget_) ViewModeTarget_->SetViewStyle(style);
    });
  }
  // The ticks are set afresh whenever the menu opens, because the two lists share these four
  // actions and the style can also change by a click on the button. The lambda copies the array of
  // pointers, which is local to this method; sp_styles is static and needs no capture.
  vcl::Bind(SPViewModeMenu, &QMenu::aboutToShow, [this, sp] {
    for (int i = 0; i < 4; ++i) sp[i]->setChecked(ViewModeTarget_ && ViewModeTarget_->ViewStyle() == sp_styles[i]);
  });
  PEViewModeMenu = Named(new QMenu(this), "PEViewModeMenu");
  PEViewModeMenu->addActions(ActionList2->actions());

  PEditMenu = Named(new QMenu(this), "PEditMenu");
  RemovefromProgram1 = MenuItem(PEditMenu, "RemovefromProgram1", "&Remove from Program");
  Edit3 = MenuItem(PEditMenu, "Edit3", "&Edit");
}

void TBrimvaleMain::BuildToolBar() {
  MVToolBar = Named(new QWidget(this), "MVToolBar");
  MVToolBar->setFixedHeight(33);
  auto* row = new QHBoxLayout(MVToolBar);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(2);
  PartitionList = Named(new QComboBox(MVToolBar), "PartitionList");
  PartitionList->setEditable(false);
  PartitionList->setFixedWidth(201);
  PartitionList->setMaxVisibleItems(16);
  PartitionList->setToolTip("List of all available A3k partitions found on your systems SCSI bus.");
  // The activated signal comes from the user's choice, not from code that fills the list or sets
  // its index, so refilling the list does not itself start PartitionListChange.
  vcl::Bind(PartitionList, &QComboBox::activated, [this](int) { PartitionListChange(PartitionList); });
  RescanBtn = Named(new QPushButton(ToolBarImageList->Icon(0), "&Rescan", MVToolBar), "RescanBtn");
  vcl::Bind(RescanBtn, &QPushButton::clicked, [this](bool) { RescanBtnClick(RescanBtn); });
  SpeedButton1 = Named(new QToolButton(MVToolBar), "SpeedButton1");
  SpeedButton1->setAutoRaise(true);
  SpeedButton1->setEnabled(false);
  Vol2CDXferBtn = Named(new QPushButton(ToolBarImageList->Icon(1), "", MVToolBar), "Vol2CDXferBtn");
  // Starts disabled because the CD builder's list is empty; adding volumes enables it and emptying
  // the list disables it again.
  Vol2CDXferBtn->setEnabled(false);
  vcl::Bind(Vol2CDXferBtn, &QPushButton::clicked, [this](bool) { Vol2CDXferBtnClick(Vol2CDXferBtn); });
  row->addWidget(PartitionList);
  row->addWidget(RescanBtn);
  row->addWidget(SpeedButton1);
  row->addWidget(Vol2CDXferBtn);
  row->addStretch(1);
}

// Runs before the tool bar and the sheets, which fetch their icons from these lists by number.
void TBrimvaleMain::BuildImageLists() {
  // The order defines the image numbers used throughout: 0 disk, 1 volume, 2 program, 3 sample
  // bank, 4 sample, 5 open volume, 6 selected program. PoolTypeDir and SPDeleteClick tell samples
  // from banks by 3 and 4, and AddVol2CDItem uses 1, so inserting a picture in the middle would
  // send renames and deletes to the wrong directory.
  static const char* const tree_pictures[] = {"disk", "volume", "program", "samplebank",
                                              "sample", "volume-open", "program-selected"};
  SmallTreeIcons = new vcl::TImageList(16, 16);
  LargeTreeIcons = new vcl::TImageList(32, 32);
  // Both sizes are added in one loop so that a number means the same picture in small and large
  // icon views.
  for (const char* name : tree_pictures) {
    SmallTreeIcons->Add(QImage(QString(":/brimvale/%1-16.png").arg(name)));
    LargeTreeIcons->Add(QImage(QString(":/brimvale/%1-32.png").arg(name)));
  }
  ToolBarImageList = new vcl::TImageList(16, 16);
  // Numbers used by the buttons: 0 for the rescan button, 1 for the CD transfer button and 2 for
  // the two view-style buttons.
  for (const char* name : {"rescan", "cd", "views"}) ToolBarImageList->Add(QImage(QString(":/brimvale/%1.png").arg(name)));
  TSIconList = new vcl::TImageList(16, 16);
  // One icon for each main tab in tab order: 0 explorer, 1 keyboard, 2 log.
  for (const char* name : {"tab-explorer", "tab-keyboard", "tab-log"})
    TSIconList->Add(QImage(QString(":/brimvale/%1.png").arg(name)));
}

namespace {

// A panel of the class library: a plain container whose children align.
QWidget* Panel(QWidget* parent, const char* name) {
  auto* p = Named(new QWidget(parent), name);
  vcl::AlignLayout(p);
  return p;
}

void AttachPopup(QWidget* control, QMenu* menu) {
  // Qt reports the click in the control's own coordinates, while a popup menu is placed in screen
  // coordinates, so the point is mapped first. The menu must live as long as the control, because
  // the handler keeps its pointer.
  control->setContextMenuPolicy(Qt::CustomContextMenu);
  vcl::Bind(control, &QWidget::customContextMenuRequested,
            [control, menu](const QPoint& at) { menu->popup(control->mapToGlobal(at)); });
}

void AddColumn(vcl::TListView* view, const char* caption, int width, vcl::TAlignment alignment = vcl::taLeftJustify) {
  vcl::TListColumn* c = view->Columns().Add();
  c->SetCaption(caption);
  c->SetWidth(width);
  c->SetAlignment(alignment);
}

}  // namespace

// One menu serves two buttons. The target list is stored before the menu pops up, because the
// menu's aboutToShow handler reads it to tick the current style and the chosen action then applies
// to it. A right click on PEViewTypeBtn, for example, makes ProgEditLV the target, and picking
// "R&eport" changes that list and not the pool.
void TBrimvaleMain::AttachViewModeMenu(QToolButton* button, vcl::TListView* view) {
  button->setContextMenuPolicy(Qt::CustomContextMenu);
  vcl::Bind(button, &QWidget::customContextMenuRequested, [this, button, view](const QPoint& at) {
    ViewModeTarget_ = view;
    SPViewModeMenu->popup(button->mapToGlobal(at));
  });
}

// Builds the explorer from the bottom up: the sample pool, a splitter, the volume tree on the left
// and the edit section in what remains. The handlers are attached here as well, so this is the
// place to look for which event of a view reaches which method.
void TBrimvaleMain::BuildExplorerSheet() {
  TSExplorerSheet = Named(new QWidget(MainPageControl), "TSExplorerSheet");
  MainPageControl->addTab(TSExplorerSheet, TSIconList->Icon(0), "&Explorer");
  MainPageControl->setTabToolTip(0, "Shows the Brimvale Explorer Panes.");
  vcl::AlignLayout(TSExplorerSheet);

  // Lower part: the sample pool.
  Panel1 = Panel(TSExplorerSheet, "Panel1");
  // Panel1 is fixed to the bottom at 262 pixels; AdvSplitter1, made below, lies above it as the
  // movable edge.
  vcl::SetAlign(Panel1, vcl::alBottom);
  vcl::SetHeight(Panel1, 262);
  VSToolBar = Named(new QToolBar("Sample Pool", Panel1), "VSToolBar");
  vcl::SetAlign(VSToolBar, vcl::alTop);
  vcl::SetHeight(VSToolBar, 26);
  SPViewType = Named(new QToolButton(VSToolBar), "SPViewType");
  SPViewType->setIcon(ToolBarImageList->Icon(2));
  SPViewType->setToolTip("Set view mode for the Sample Pool.");
  VSToolBar->addWidget(SPViewType);
  vcl::Bind(SPViewType, &QToolButton::clicked, [this](bool) { SPViewTypeClick(SPViewType); });
  SecondPage = Named(new QTabWidget(Panel1), "SecondPage");
  SecondPage->setDocumentMode(true);  // tabs drawn as flat buttons
  vcl::SetAlign(SecondPage, vcl::alClient);
  TSSamplePool = Named(new QWidget(SecondPage), "TSSamplePool");
  SecondPage->addTab(TSSamplePool, "Sample Pool");
  vcl::AlignLayout(TSSamplePool);
  SPoolLV = Named(new vcl::TListView(TSSamplePool), "SPoolLV");
  vcl::SetAlign(SPoolLV, vcl::alClient);
  SPoolLV->SetViewStyle(vcl::vsSmallIcon);
  for (const char* caption : {"Name", "Type"}) {
    AddColumn(SPoolLV, caption, 150);
    // Count() - 1 is the column AddColumn has just appended. The width starts at its upper limit
    // of 150 and can shrink to 100.
    SPoolLV->Columns()[SPoolLV->Columns().Count() - 1]->SetMinWidth(100);
    SPoolLV->Columns()[SPoolLV->Columns().Count() - 1]->SetMaxWidth(150);
  }
  SPoolLV->SetMultiSelect(true);
  SPoolLV->SetRowSelect(true);
  SPoolLV->SetHideSelection(false);
  SPoolLV->SetSortType(vcl::stBoth);
  vcl::SetCursor(SPoolLV, vcl::crHandPoint);
  SPoolLV->SetFontColor(Qt::white);
  SPoolLV->SetColor(QColor(0, 128, 192));
  SPoolLV->SetSmallImages(SmallTreeIcons);
  SPoolLV->SetLargeImages(LargeTreeIcons);
  AttachPopup(SPoolLV, SPoolMenu);
  SPoolLV->OnColumnClick = [this](vcl::TObject* s, vcl::TListColumn* c) { SPoolLVColumnClick(s, c); };
  SPoolLV->OnCompare = [this](vcl::TObject* s, vcl::TListItem* a, vcl::TListItem* b, intptr_t d, int& r) {
    SPoolLVCompare(s, a, b, d, r);
  };
  // The pool starts its drags itself from this handler, in contrast to the tree and ProgEditLV,
  // which use automatic dragging.
  SPoolLV->OnMouseDown = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    SPoolLVMouseDown(s, b, sh, x, y);
  };
  SPoolLV->OnResize = [this](vcl::TObject* s) { SPoolLVResize(s); };
  // The text is passed by reference: what the handler leaves in it is what the list shows, so a
  // refused rename puts the old name back.
  SPoolLV->OnEdited = [this](vcl::TObject* s, vcl::TListItem* i, std::string& t) { SPoolLVEdited(s, i, t); };
  // Sample and sample bank names are 16 characters on the disk.
  SPoolLV->OnEditorShow = [](vcl::TObject*, vcl::TListItem*, std::string&, int& max_length) { max_length = 16; };
  SPoolLV->OnDragDrop = [this](vcl::TObject* s, vcl::TObject* src, int x, int y) { SPoolLVDragDrop(s, src, x, y); };
  SPoolLV->OnDragOver = [this](vcl::TObject* s, vcl::TObject* src, int x, int y, vcl::TDragState st, bool& a) {
    SPoolLVDragOver(s, src, x, y, st, a);
  };
  AttachViewModeMenu(SPViewType, SPoolLV);
  TSSampEdit = Named(new QWidget(SecondPage), "TSSampEdit");
  SecondPage->addTab(TSSampEdit, "Sample Edit");
  BadnewsLabel = Named(new QLabel("<Sample Editor Not Installed>", TSSampEdit), "BadnewsLabel");
  BadnewsLabel->setTextFormat(Qt::PlainText);
  BadnewsLabel->move(16, 16);
  BadnewsLabel->adjustSize();
  SecondPage->setCurrentWidget(TSSamplePool);

  AdvSplitter1 = Named(new TAdvSplitter(TSExplorerSheet), "AdvSplitter1");
  vcl::SetAlign(AdvSplitter1, vcl::alBottom);
  vcl::SetHeight(AdvSplitter1, 8);
  AdvSplitter1->SetMinSize(60);
  AdvSplitter1->SetColor(vcl::clBtnFace());
  vcl::SetCursor(AdvSplitter1, vcl::crVSplit);

  // Upper part: the volume tree and the edit section.
  MVSplitter = Named(new TAdvSplitter(TSExplorerSheet), "MVSplitter");
  vcl::SetAlign(MVSplitter, vcl::alLeft);
  vcl::SetWidth(MVSplitter, 2);
  VolTreePanel = Panel(TSExplorerSheet, "VolTreePanel");
  vcl::SetAlign(VolTreePanel, vcl::alLeft);
  vcl::SetConstraints(VolTreePanel, {0, 0, 195, 0});
  vcl::SetWidth(VolTreePanel, 190);
  VolTree = Named(new THETreeView(VolTreePanel), "VolTree");
  vcl::SetAlign(VolTree, vcl::alClient);
  vcl::SetConstraints(VolTree, {0, 0, 190, 0});
  VolTree->DragMode = vcl::dmAutomatic;
  VolTree->SetImages(SmallTreeIcons);
  VolTree->SetHideSelection(false);
  AttachPopup(VolTree, VolTreeMenu);
  VolTree->OnDragDrop = [this](vcl::TObject* s, vcl::TObject* src, int x, int y) { VolTreeDragDrop(s, src, x, y); };
  VolTree->OnDragOver = [this](vcl::TObject* s, vcl::TObject* src, int x, int y, vcl::TDragState st, bool& a) {
    VolTreeDragOver(s, src, x, y, st, a);
  };
  VolTree->OnEdited = [this](vcl::TObject* s, vcl::TTreeNode* n, std::string& t) { VolTreeEdited(s, n, t); };
  // A volume's name and a program's file name are 16 characters on the disk; a program node
  // shows its program's name after the file name, which the rename keeps.
  VolTree->OnEditorShow = [](vcl::TObject*, vcl::TTreeNode* node, std::string& text, int& max_length) {
    // For a node shown as "LEAD : Soft Lead" the editor opens with "LEAD" alone; volumes, at level
    // 0, are edited as they stand.
    max_length = 16;
    if (node->Level() == 1) text = StrBefore(text, " : ");
  };
  VolTree->OnMouseUp = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    VolTreeMouseUp(s, b, sh, x, y);
  };
  AdvSplitter2 = Named(new TAdvSplitter(TSExplorerSheet), "AdvSplitter2");
  vcl::SetAlign(AdvSplitter2, vcl::alLeft);
  vcl::SetWidth(AdvSplitter2, 8);
  AdvSplitter2->SetColor(vcl::clBtnFace());

  Panel3 = Panel(TSExplorerSheet, "Panel3");
  vcl::SetAlign(Panel3, vcl::alClient);
  ToolBar3 = Named(new QToolBar("Edit Section", Panel3), "ToolBar3");
  vcl::SetAlign(ToolBar3, vcl::alTop);
  vcl::SetHeight(ToolBar3, 26);
  PEViewTypeBtn = Named(new QToolButton(ToolBar3), "PEViewTypeBtn");
  PEViewTypeBtn->setIcon(ToolBarImageList->Icon(2));
  ToolBar3->addWidget(PEViewTypeBtn);
  vcl::Bind(PEViewTypeBtn, &QToolButton::clicked, [this](bool) { PEViewTypeBtnClick(PEViewTypeBtn); });
  ToolButton1 = Named(ToolBar3->addSeparator(), "ToolButton1");
  EditPage = Named(new QTabWidget(Panel3), "EditPage");
  vcl::SetAlign(EditPage, vcl::alClient);

  pgmEditPage = Named(new QWidget(EditPage), "pgmEditPage");
  EditPage->addTab(pgmEditPage, "Program View");
  vcl::AlignLayout(pgmEditPage);
  ProgEditLV = Named(new vcl::TListView(pgmEditPage), "ProgEditLV");
  vcl::SetAlign(ProgEditLV, vcl::alClient);
  ProgEditLV->SetViewStyle(vcl::vsSmallIcon);
  for (const char* caption : {"Sample Name", "MIDI ", "Loop Mode", "Key Map", "Output", "Size"})
    AddColumn(ProgEditLV, caption, 80);
  ProgEditLV->SetHint("List of all of the items in the selected Volume or Program.");
  ProgEditLV->SetMultiSelect(true);
  ProgEditLV->SetSortType(vcl::stText);
  ProgEditLV->DragMode = vcl::dmAutomatic;
  ProgEditLV->SetFontColor(Qt::white);
  ProgEditLV->SetColor(QColor(0, 64, 128));
  ProgEditLV->SetSmallImages(SmallTreeIcons);
  ProgEditLV->SetLargeImages(LargeTreeIcons);
  ProgEditLV->OnDragDrop = [this](vcl::TObject* s, vcl::TObject* src, int x, int y) {
    ProgEditLVDragDrop(s, src, x, y);
  };
  ProgEditLV->OnDragOver = [this](vcl::TObject* s, vcl::TObject* src, int x, int y, vcl::TDragState st, bool& a) {
    ProgEditLVDragOver(s, src, x, y, st, a);
  };
  AttachViewModeMenu(PEViewTypeBtn, ProgEditLV);

  sbkEditPage = Named(new QWidget(EditPage), "sbkEditPage");
  EditPage->addTab(sbkEditPage, "SBank View");
  vcl::AlignLayout(sbkEditPage);
  SBankEditLV = Named(new vcl::TListView(sbkEditPage), "SBankEditLV");
  vcl::SetAlign(SBankEditLV, vcl::alClient);

  Vol2CDPage = Named(new QWidget(EditPage), "Vol2CDPage");
  EditPage->addTab(Vol2CDPage, "A3kCD Builder");
  vcl::AlignLayout(Vol2CDPage);
  Vol2CDLV = Named(new vcl::TListView(Vol2CDPage), "Vol2CDLV");
  vcl::SetAlign(Vol2CDLV, vcl::alClient);
  Vol2CDLV->SetViewStyle(vcl::vsReport);
  // The captions are the volume paths that the transfer later reads back, so they must not be
  // edited by hand.
  Vol2CDLV->SetReadOnly(true);
  Vol2CDLV->SetMultiSelect(true);
  AddColumn(Vol2CDLV, "(H:S:P)\\Volume Name", 250);
  AddColumn(Vol2CDLV, "Size", 100, vcl::taCenter);
  Vol2CDLV->SetSmallImages(SmallTreeIcons);
  AttachPopup(Vol2CDLV, Vol2CDMenu);
  Vol2CDLV->OnDragDrop = [this](vcl::TObject* s, vcl::TObject* src, int x, int y) { Vol2CDLVDragDrop(s, src, x, y); };
  Vol2CDLV->OnDragOver = [this](vcl::TObject* s, vcl::TObject* src, int x, int y, vcl::TDragState st, bool& a) {
    Vol2CDLVDragOver(s, src, x, y, st, a);
  };
  EditPage->setCurrentWidget(pgmEditPage);
  // Bound last on purpose. Adding the first tab and choosing the current page also emit
  // currentChanged, and a handler attached earlier would run EditPageChange while the sheet is
  // still being built.
  vcl::Bind(EditPage, &QTabWidget::currentChanged, [this](int) { EditPageChange(EditPage); });
}

void TBrimvaleMain::BuildKeyboard(QWidget* parent) {
  // Seven octaves of an inert mock-up keyboard: 49 white and 35 black keys, each with its
  // label below.
  constexpr int white_width = 14, white_height = 80, left = 8, top = 8;
  // The overlap between white and black keys comes from the button class, so the black keys fit
  // the notches that the white shapes leave for them.
  const int cut = TzShapeBtn::CutWidth(white_width);
  const int black_height = TzShapeBtn::CutDepth(white_height);
  // The two tables describe the same seven keys and must agree: a key with black_after set is cut
  // on its right, and the key that follows it is cut on its left. Entries 2 and 6 have no black
  // key after them, so entries 3 and 0 are cut on the right side only.
  static const TzShapeBtn::TKeyShape white_shapes[7] = {
      TzShapeBtn::ksWhiteKeyCutRight, TzShapeBtn::ksWhiteKeyCutBoth, TzShapeBtn::ksWhiteKeyCutLeft,
      TzShapeBtn::ksWhiteKeyCutRight, TzShapeBtn::ksWhiteKeyCutBoth, TzShapeBtn::ksWhiteKeyCutBoth,
      TzShapeBtn::ksWhiteKeyCutLeft};
  static const bool black_after[7] = {true, true, false, true, true, true, false};
  QFont small = font();
  small.setPixelSize(9);
  // Shared by both loops through the lambda, so the labels are numbered on: KeyLabel1 to
  // KeyLabel49 under the white keys, KeyLabel50 to KeyLabel84 under the black ones.
  int key = 0;
  auto label = [&](int x, int y) {
    auto* l = new QLabel("C7", parent);
    l->setObjectName(QString("KeyLabel%1").arg(++key));
    l->setFont(small);
    l->setGeometry(x, y, white_width, 12);
  };
  for (int w = 0; w < 49; ++w) {
    auto* b = new TzShapeBtn(parent);
    b->setObjectName(QString("WhiteKey%1").arg(w + 1));
    b->SetShape(white_shapes[w % 7]);
    // Key w starts at 8 + 14 * w, so the keys run without a gap from x = 8 for the first to x =
    // 680 for the last, which ends just before 694.
    b->setGeometry(left + w * white_width, top, white_width, white_height);
    label(left + w * white_width, top + white_height + 2);
  }
  // Counts the black keys made so far, since w also counts the positions that are skipped. Five in
  // each group of seven give BlackKey1 to BlackKey35.
  int black = 0;
  for (int w = 0; w < 49; ++w) {
    if (!black_after[w % 7]) continue;
    auto* b = new TzShapeBtn(parent);
    b->setObjectName(QString("BlackKey%1").arg(++black));
    b->SetShape(TzShapeBtn::ksBlackKey);
    // Centred on the border between white key w and the next one: for w = 0 the border is at 8 +
    // 14 = 22, and the key reaches from 22 - cut to 22 + cut.
    b->setGeometry(left + (w + 1) * white_width - cut, top, 2 * cut, black_height);
    // The black keys overlap their white neighbours and have to lie on top of them to be drawn
    // whole.
    b->raise();
    // Set 14 pixels lower than the labels of the white keys, so that the two rows do not cover
    // each other.
    label(left + (w + 1) * white_width - cut, top + white_height + 16);
  }
}

void TBrimvaleMain::BuildKeyboardSheet() {
  TabSheet1 = Named(new QWidget(MainPageControl), "TabSheet1");
  MainPageControl->addTab(TabSheet1, TSIconList->Icon(1), "TabSheet1");
  vcl::AlignLayout(TabSheet1);
  ScrollBox1 = Named(new QScrollArea(TabSheet1), "ScrollBox1");
  vcl::SetAlign(ScrollBox1, vcl::alClient);
  auto* content = Named(new QWidget(ScrollBox1), "ScrollBox1Content");
  BuildKeyboard(content);
  ListView1 = Named(new vcl::TListView(content), "ListView1");
  ListView1->SetViewStyle(vcl::vsReport);
  for (const char* caption : {"Note", "Sample Name", "MIDI Channel"}) AddColumn(ListView1, caption, 120);
  ListView1->setGeometry(8, 150, 380, 120);
  // A QScrollArea keeps its widget at the widget's own size by default, so the size must be set
  // here. The last key ends at pixel 693, which gives a width of 693 + 8 = 701; 400 is the lower
  // bound, wide enough for the table that ends at 387.
  content->resize(std::max(content->childrenRect().right() + 8, 400), 280);
  ScrollBox1->setWidget(content);
}

// Must run before the first call of SystemLog, which uses both the memo and the check box made
// here.
void TBrimvaleMain::BuildLogSheet() {
  TSLogSheet = Named(new QWidget(MainPageControl), "TSLogSheet");
  MainPageControl->addTab(TSLogSheet, TSIconList->Icon(2), "Sys&Log");
  auto* column = new QVBoxLayout(TSLogSheet);
  column->setContentsMargins(0, 0, 0, 0);
  SysLogGroup = Named(new QGroupBox("System Log", TSLogSheet), "SysLogGroup");
  auto* inner = new QVBoxLayout(SysLogGroup);
  FileSystemLogMemo = Named(new QPlainTextEdit(SysLogGroup), "FileSystemLogMemo");
  FileSystemLogMemo->setReadOnly(true);
  FileSystemLogMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FileSystemLogMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  FileSystemLogMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  FileSystemLogMemo->setToolTip("System-wide Logging information of all A3k Disk-related activity.");
  inner->addWidget(FileSystemLogMemo);
  column->addWidget(SysLogGroup, 1);

  Panel2 = Named(new QWidget(TSLogSheet), "Panel2");
  Panel2->setFixedHeight(37);
  auto* row = new QHBoxLayout(Panel2);
  SaveLog = Named(new QPushButton("&Save Log", Panel2), "SaveLog");
  SaveLog->setToolTip("Save the existing log information to a text file for future reference.");
  ResetLog = Named(new QPushButton("&Reset Log", Panel2), "ResetLog");
  ResetLog->setToolTip("Reset the Log information and start a new log.");
  ShouldLog = Named(new QCheckBox("Log FS Activity", Panel2), "ShouldLog");
  // Logging is on from the start, so FormCreate's messages are kept. The handler bound below
  // listens to clicked, which setChecked does not emit.
  ShouldLog->setChecked(true);
  ShouldLog->setToolTip("Specify whether Brimvale should log all A3k Disk activity or not.");
  row->addWidget(SaveLog);
  row->addWidget(ResetLog);
  row->addWidget(ShouldLog);
  row->addStretch(1);
  column->addWidget(Panel2);
  vcl::Bind(SaveLog, &QPushButton::clicked, [this](bool) { SaveLogClick(SaveLog); });
  vcl::Bind(ResetLog, &QPushButton::clicked, [this](bool) { ResetLogClick(ResetLog); });
  vcl::Bind(ShouldLog, &QCheckBox::clicked, [this](bool) { ShouldLogClick(ShouldLog); });

  // The save dialog is a member set up once; SaveLogFile fills in the title and the file name
  // before it opens.
  LogSaveDialog.DefaultExt = "txt";
  LogSaveDialog.Filter = "Text files (*.txt)|*.TXT";
  LogSaveDialog.Options = vcl::ofHideReadOnly;  // no overwrite question
}

// ---- start-up and close ---------------------------------------------------------------------

void TBrimvaleMain::FormCreate(QObject*) {
  // The three ways out differ. Without the driver the method stops before the lists exist and
  // marks the start as failed. When disk access fails the lists exist, but nothing is mounted and
  // file drops stay off. Otherwise the method runs to its end, where drops are switched on and the
  // normal cursor returns.
  vcl::SetCursor(this, vcl::crAppStart);
  ResetLogText();
  LoadDriverDLL();
  if (!DriverLoaded) {
    SystemLog("Cannot load zentrio.dll...");
    vcl::MessageDlg("FATAL ERROR: Cannot load A3k filesystem driver (zentrio.dll)!", vcl::mtError, vcl::mbOK);
    StartFailed_ = true;
    return;
  }
  SystemLog("-- Brimvale v1.0b1 Started.");
  VolumeList = std::make_unique<TStringList>();
  ProgramList = std::make_unique<TStringList>();
  SampleList = std::make_unique<TStringList>();
  SampleBankList = std::make_unique<TStringList>();
  // Zero means success. The driver has a text for negative codes; for a positive one the reason
  // stays empty and the box shows the general message alone.
  if (int32_t r = a3kaspiSetup(); r != 0) {
    SystemLog("ASPI Init failed");
    // Why, in the driver's words: another program may hold the disk. The window stays
    // empty, so the user is told at once rather than left to find the log.
    const std::string reason = r < 0 ? DriverText(r) : "";
    if (!reason.empty()) SystemLog(reason);
    vcl::SetCursor(this, vcl::crDefault);
    vcl::MessageDlg("ERROR: Cannot access A3k SCSI disks" + (reason.empty() ? "" : " - " + reason), vcl::mtError,
                    vcl::mbOK);
    return;
  }
  // A new start: each partition is put right again at its first mount.
  ForgetRecoveredPartitions();
  // Valid only now that a3kaspiSetup has succeeded.
  A3kDiskCount = a3kNumA3kDisks();
  AdapterCount = a3kNumAdapters();
  SystemLog("Found " + std::to_string(AdapterCount) + " SCSI Host Adapters.");
  SystemLog("-- Initializing volume manager...");
  // The two initialisations below and the mounting depend on this step: when it fails, its error
  // is logged and no partition is mounted.
  if (int32_t r = a3kVmmInitialize(); r != 0) {
    SystemLog(DriverText(r));
  } else {
    SystemLog("-- Initializing file system...");
    a3kclmInitialize();
    a3kpfsInitialize();
    SystemLog("-- Ready.");
    // Comes last, after the file system was initialised, because it is the first step here that
    // works on the partitions themselves.
    MountAllPartitions();
  }
  // The flag is what WMDropFiles checks; the call below tells the system to send drops to this
  // window.
  AcceptsFileDrops_ = true;
  ole::DragAcceptFiles(this, true);
  vcl::SetCursor(this, vcl::crDefault);
}

void TBrimvaleMain::FormClose(QObject*, TCloseAction& Action) {
  // Set before anything else, so that a return or an exception on the way leaves the window open.
  // Only the last line allows the close.
  Action = caNone;
  // Closing unloads the driver: not while an operation that lets messages through runs. The
  // request is kept and answered once the operation has ended.
  if (VolumeOperationRunning()) {
    // Kept for TakeUpWaitingClose, which repeats the request when the operation reports its end.
    // Several requests during one operation are remembered as one.
    CloseWaiting_ = true;
    return;
  }
  // With no driver loaded there is nothing to unmount and the window closes without a question.
  if (DriverLoaded) {
    if (vcl::MessageDlg("Are you sure you want to exit?", vcl::mtConfirmation, vcl::mbYes | vcl::mbNo) != vcl::mrYes)
      return;
    // Undoes FormCreate in reverse: partitions are unmounted, disk access is ended, and the driver
    // is unloaded last, because the first two steps work through it.
    a3kUnMountAll();
    a3kaspiQuit();
    UnloadDriverDLL();
    // From here on Links refuses access to the lists with an exception.
    VolumeList.reset();
    ProgramList.reset();
    SampleList.reset();
    SampleBankList.reset();
  }
  Action = caFree;
}

void TBrimvaleMain::closeEvent(QCloseEvent* event) {
  // The driver is gone once a close went through; the window only finishes closing then.
  TCloseAction action = Closing_ ? caFree : caNone;
  // FormClose changes action through the reference. If it raises, Guard catches the exception,
  // action is still caNone, and the event is ignored below, so the window stays.
  if (!Closing_) vcl::Guard([&] { FormClose(this, action); });
  if (action == caFree) {
    // Set before quit, which may bring another close event: that one is accepted at once and does
    // not run FormClose again with the driver already unloaded.
    Closing_ = true;
    event->accept();
    QApplication::quit();
  } else {
    event->ignore();
  }
}

void TBrimvaleMain::ExitOptionClick(QObject*) { close(); }

void TBrimvaleMain::TakeUpWaitingClose() noexcept {
  // Called at the end of volume operations, usually with nothing waiting. The flag is cleared
  // before the close is queued, so one kept request leads to one question; if the user answers no,
  // nothing is left pending.
  if (!CloseWaiting_) return;
  CloseWaiting_ = false;
  // Queued: the operation's handler finishes (its summary, its rescan) before the question.
  QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}

void TBrimvaleMain::resizeEvent(QResizeEvent* event) {
  // The base class handles the event first, so the views are refreshed after it. Guard keeps an
  // exception from passing out into Qt's event handling.
  TDropForm::resizeEvent(event);
  vcl::Guard([&] { FormResize(this); });
}

// ---- activity log ---------------------------------------------------------------------------

void TBrimvaleMain::SystemLog(const std::string& Msg) {
  // An unticked box drops the message here, so callers can log without checking the setting.
  if (!ShouldLog->isChecked()) return;
  // Limits the log to 1000 lines. The reset calls this method again for its three heading lines,
  // which is harmless because the list is empty by then. When message 1001 arrives, the log
  // therefore starts again with three headings and that message as its fourth line.
  if (LogLines_.size() >= 1000) ResetLogText();
  LogLines_.push_back(Msg);
  FileSystemLogMemo->appendPlainText(vcl::ToQString(Msg));
}

void TBrimvaleMain::ResetLogText() {
  // LogLines_ and the memo hold the same lines and are always changed together; the file is
  // written from LogLines_. The headings go through SystemLog and so are left out while logging is
  // off.
  LogLines_.clear();
  FileSystemLogMemo->clear();
  SystemLog("File System Activity Log.");
  SystemLog("Log Start " + vcl::DateTimeToStr(vcl::Now()));
  SystemLog(std::string(50, '='));
}

void TBrimvaleMain::ShouldLogClick(QObject*) {
  if (ShouldLog->isChecked()) {
    ResetLog->setEnabled(true);
    SaveLog->setEnabled(true);
    // Runs with the box already ticked, so the headings are accepted and a new log begins. What
    // was logged before the box was unticked is not brought back.
    ResetLogText();
  } else {
    ResetLog->setEnabled(false);
    SaveLog->setEnabled(false);
    // The earlier lines are replaced, not kept aside. SystemLog refuses further messages while the
    // box is unticked, so this one line stays.
    LogLines_.assign(1, "Logging disabled.");
    FileSystemLogMemo->setPlainText("Logging disabled.");
  }
}

void TBrimvaleMain::ResetLogClick(QObject*) { ResetLogText(); }

void TBrimvaleMain::SaveLogClick(QObject*) { SaveLogFile(); }

void TBrimvaleMain::SaveLogFile() {
  // Title and name are set on each call, so a name chosen the last time is not offered again.
  LogSaveDialog.Title = "Save Log File";
  LogSaveDialog.FileName = "a3kfslog.txt";
  if (!LogSaveDialog.Execute(this)) return;
  std::string text;
  // Lines end with CR LF, the Windows text file convention, whatever line break the memo uses
  // inside.
  for (const std::string& line : LogLines_) text += line + "\r\n";
  // An existing log is replaced only by a whole one.
  vcl::ReplacementFile file(LogSaveDialog.FileName);
  file.Stream().WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  file.Commit();
}

// ---- help menu ------------------------------------------------------------------------------

void TBrimvaleMain::AboutBrimvaleClick(QObject*) {
  // Owned by the main window, so the hidden about windows go when the program ends.
  Splash = new TSplash(this);
  Splash->show();
  Splash->repaint();
}

void TBrimvaleMain::VelmoraClick(QObject*) { vcl::ShellExecuteOpen(BrimvaleSettings::CommunitySite()); }
void TBrimvaleMain::UpgradeClick(QObject*) { vcl::ShellExecuteOpen(BrimvaleSettings::VersionPage()); }
void TBrimvaleMain::OnlineHelp1Click(QObject*) { vcl::ShellExecuteOpen(BrimvaleSettings::DocumentationPage()); }
void TBrimvaleMain::FreeSampleLibrary1Click(QObject*) { vcl::ShellExecuteOpen(BrimvaleSettings::SampleLibrary()); }

// ---- partition list, volume tree and object views -----------------------------------------

void TBrimvaleMain::PartitionListChange(QObject*) {
  // The entry's data, not its visible caption, carries the item text. The path is the part before
  // the first blank, and the log line shows both.
  std::string item = PartitionList->currentData().toByteArray().toStdString();
  PartitionPath = StrBefore(item, " ");
  SystemLog("Item: " + item + " selected, listing Volumes in [" + PartitionPath + "]");
  // The tree now shows volumes of another partition, so the two object lists are emptied until a
  // node is chosen and SetupVolTree fills them again.
  BuildVolumeTree();
  SPoolLV->Items().Clear();
  ProgEditLV->Items().Clear();
}

// Fills the pool and the program view for the selected node. A volume is at level 0 and a program
// at level 1; a program uses the samples of its volume, so the pool is listed from its parent.
// CurrentVolume is set in the same step because pool renames and deletes build their paths from
// it.
void TBrimvaleMain::SetupVolTree() {
  // A fresh listing is sorted by name again; the direction last chosen stays.
  SortColumn = 0;
  vcl::TTreeNode* node = VolTree->Selected();
  // While the CD builder page is open the pool stays empty, and without a selection the lists are
  // left as they are.
  if (EditPage->currentWidget() == Vol2CDPage || !node) return;
  SPoolLV->Items().Clear();
  ProgEditLV->Items().Clear();
  if (node->Level() == 0) {
    ListVolumeSamples(node);
    ListVolumeSampleBanks(node);
    CurrentVolume = node->Text();
  } else if (node->Level() == 1) {
    ListVolumeSamples(node->Parent());
    ListVolumeSampleBanks(node->Parent());
    CurrentVolume = node->Parent()->Text();
    ListProgramItems(node);
  }
  SPoolLV->UpdateItems(0, SPoolLV->Items().Count() - 1);
}

void TBrimvaleMain::VolTreeMouseUp(vcl::TObject*, vcl::TMouseButton Button, vcl::TShiftState, int, int) {
  // Other buttons leave the lists alone; the right one opens the tree's popup menu.
  if (Button == vcl::mbLeft) SetupVolTree();
}

void TBrimvaleMain::EditPageChange(QObject*) {
  if (EditPage->currentWidget() == Vol2CDPage) {
    // The pool has no use while the CD is being built, so it is emptied and disabled. Leaving the
    // page enables it and lists the selected node again.
    SPoolLV->setEnabled(false);
    SPoolLV->Items().Clear();
  } else {
    SPoolLV->setEnabled(true);
    SetupVolTree();
  }
}

void TBrimvaleMain::SPoolLVColumnClick(vcl::TObject*, vcl::TListColumn* Column) {
  // A second click on the same column turns the order round. A click on another column keeps the
  // direction flag as it is.
  if (Column->Index() == SortColumn) SortDirection = !SortDirection;
  SortColumn = Column->Index();
  SPoolLV->AlphaSort();
}

void TBrimvaleMain::SPoolLVCompare(vcl::TObject*, vcl::TListItem* Item1, vcl::TListItem* Item2, intptr_t,
                                   int& Compare) {
  // By character code, not by locale; the flag runs the other way on the sub-item columns.
  auto text = [this](vcl::TListItem* item) -> std::string {
    // Column 0 is the caption and column n is sub-item n - 1. An item without that sub-item
    // compares as empty text, so the index is never out of range.
    if (SortColumn == 0) return item->Caption();
    int sub = SortColumn - 1;
    return sub < item->SubItems().Count() ? item->SubItems()[sub] : std::string();
  };
  // With SortDirection true, column 0 runs upwards: "ABC" against "ABD" gives -1 and "ABC" comes
  // first. In column 1 the same flag swaps the two texts, the result is 1, and the order runs
  // downwards.
  bool first_then_second = SortColumn == 0 ? SortDirection : !SortDirection;
  int c = first_then_second ? text(Item1).compare(text(Item2)) : text(Item2).compare(text(Item1));
  // std::string::compare promises just a sign, so the result is brought to -1, 0 or 1.
  Compare = c < 0 ? -1 : c > 0 ? 1 : 0;
}

namespace {
// Large icons -> report -> small icons -> large icons; the list style stays.
void CycleViewStyle(vcl::TListView* view) {
  switch (view->ViewStyle()) {
    case vcl::vsIcon: view->SetViewStyle(vcl::vsReport); break;
    case vcl::vsReport: view->SetViewStyle(vcl::vsSmallIcon); break;
    case vcl::vsSmallIcon: view->SetViewStyle(vcl::vsIcon); break;
    case vcl::vsList: break;
  }
}
}  // namespace

void TBrimvaleMain::SPViewTypeClick(QObject*) { CycleViewStyle(SPoolLV); }
void TBrimvaleMain::PEViewTypeBtnClick(QObject*) { CycleViewStyle(ProgEditLV); }

void TBrimvaleMain::SPoolLVResize(vcl::TObject*) { SPoolLV->UpdateItems(0, SPoolLV->Items().Count() - 1); }

void TBrimvaleMain::SPoolLVMouseDown(vcl::TObject*, vcl::TMouseButton Button, vcl::TShiftState, int X, int Y) {
  // GetItemAt returns null over empty space, so a press there starts no drag and can still clear
  // or change the selection.
  if (Button == vcl::mbLeft && SPoolLV->GetItemAt(X, Y)) SPoolLV->BeginDrag(false);
}

void TBrimvaleMain::RescanBtnClick(QObject*) { RescanPartitions(); }
void TBrimvaleMain::Rescan1Click(QObject*) { RescanPartitions(); }
void TBrimvaleMain::RefreshClick(QObject*) { RescanPartitions(); }
void TBrimvaleMain::RescanButtonClick(QObject*) { RescanPartitions(); }

// ---- control drags inside the window ------------------------------------------------------

void TBrimvaleMain::VolTreeDragOver(vcl::TObject*, vcl::TObject* Source, int, int, vcl::TDragState, bool& Accept) {
  // Accepts drags from the sample pool alone; VolTreeDragDrop answers them with a message.
  Accept = Source == SPoolLV;
}

void TBrimvaleMain::VolTreeDragDrop(vcl::TObject*, vcl::TObject* Source, int, int) {
  if (Source == SPoolLV) vcl::MessageBox(this, "Drag and Drop is not supported ... yet!", "Info", vcl::MB_OK);
}

void TBrimvaleMain::SPoolLVDragOver(vcl::TObject*, vcl::TObject* Source, int, int, vcl::TDragState, bool& Accept) {
  // Only drags from other programs, which come with a drag object of their own.
  Accept = dynamic_cast<vcl::TDragObject*>(Source) != nullptr;
}

void TBrimvaleMain::SPoolLVDragDrop(vcl::TObject*, vcl::TObject*, int, int) {}

void TBrimvaleMain::ProgEditLVDragOver(vcl::TObject*, vcl::TObject*, int, int, vcl::TDragState, bool& Accept) {
  // Shows the drop cursor for whatever is dragged here; ProgEditLVDragDrop then reacts to drags
  // from the pool and ignores the others.
  Accept = true;
}

void TBrimvaleMain::ProgEditLVDragDrop(vcl::TObject*, vcl::TObject* Source, int, int) {
  if (Source == SPoolLV) vcl::MessageBox(this, "Drag and drop is not supported ... yet!", "Info", vcl::MB_OK);
}

// ---- features not built ---------------------------------------------------------------------

void TBrimvaleMain::ShowFeatureMissing() {
  vcl::MessageBox(this, "This Feature is not currently enabled.", "Feature missing", vcl::MB_OK);
}

void TBrimvaleMain::MVPluginsButtonClick(QObject*) { ShowFeatureMissing(); }
void TBrimvaleMain::InfoClick(QObject*) { ShowFeatureMissing(); }
void TBrimvaleMain::EjectMediaClick(QObject*) { ShowFeatureMissing(); }
void TBrimvaleMain::PrintCatalogClick(QObject*) { ShowFeatureMissing(); }
void TBrimvaleMain::CutClick(QObject*) { ShowFeatureMissing(); }
void TBrimvaleMain::CopyClick(QObject*) { ShowFeatureMissing(); }
void TBrimvaleMain::PasteClick(QObject*) { ShowFeatureMissing(); }
void TBrimvaleMain::SortClick(QObject*) { ShowFeatureMissing(); }
void TBrimvaleMain::PropertiesClick(QObject*) { ShowFeatureMissing(); }
void TBrimvaleMain::PluginsClick(QObject*) { ShowFeatureMissing(); }
void TBrimvaleMain::HelpTopicsClick(QObject*) { ShowFeatureMissing(); }
void TBrimvaleMain::MailOrvaskLogClick(QObject*) { ShowFeatureMissing(); }

// ---- redraw --------------------------------------------------------------------------------

void TBrimvaleMain::FormResize(QObject*) {
  for (vcl::TListView* view : {ProgEditLV, SBankEditLV, SPoolLV}) view->UpdateItems(0, view->Items().Count() - 1);
}

// ---- file drops ----------------------------------------------------------------------------

void TBrimvaleMain::WMDropFiles(TWMDropFiles& Message) {
  // The handle has to be given back with DragFinish on both ways out, the early return as well as
  // the normal end.
  ole::HDROP drop = Message.Drop;
  // One volume operation at a time: a drop posted while a batch runs is given back.
  if (!AcceptsFileDrops() || VolumeOperationRunning()) {
    ole::DragFinish(drop);
    return;
  }
  // The index 0xFFFFFFFF asks DragQueryFile for the number of files instead of a name.
  const uint32_t n = ole::DragQueryFileA(drop, 0xFFFFFFFFu, nullptr);
  uint32_t k = 0;
  // The archive import lets messages through, and the rescan may show a box: meanwhile the
  // window's commands, further drops and a close request wait until the handler is done.
  MainWindowBusy busy;
  // The imports' results do not say whether the disk changed: one that placed part of its
  // objects returns false.
  const uint64_t changes = DiskChangeCount();
  for (uint32_t i = 0; i < n; ++i) {
    // Declared outside the guarded block, so it is still false, and the file is not counted, when
    // the import raises.
    bool imported = false;
    // A file whose import raised costs only itself: its message is shown as for any
    // handler, and the batch goes on with the next file.
    vcl::Guard([&] {
      // The full path: a file in a deep folder is the file it names.
      std::string path;
      ole::DragQueryFileA(drop, i, &path);
      // Only the part after the last slash decides the kind of file, in upper case so that
      // "Kick.wav" matches ".WAV". The import gets the path as it was dropped, with its letters
      // unchanged.
      const size_t slash = path.rfind('/');
      const std::string name = vcl::UpperCase(slash == std::string::npos ? path : path.substr(slash + 1));
      // Searched in the name and not in the path, so a dot in a folder's name does no harm.
      // "Kit.v2.a3k" gives ".A3K"; a name without a dot gives an empty extension and ends in the
      // log as unrecognized.
      const size_t dot = name.rfind('.');
      const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
      SystemLog("Processing File : [" + path + "]");
      // Known by its full name, so it is tested before the extensions.
      if (name == "YAMAHA.SYM") {
        imported = ImportSymFile(path);
      } else if (ext == ".WAV") {
        imported = ImportWavFile(path);
      } else if (ext == ".A3K") {
        imported = ImportPakArchive(path);
      } else {
        SystemLog("Cannot import unrecognized file type : " + path);
      }
    });
    if (imported) ++k;
  }
  // The names have all been read by now, so the handle can go before the commit and the rescan.
  ole::DragFinish(drop);
  // What the imports wrote is not known to be on the disk when the commit fails.
  if (!CommitPartition(*this, DiskChangeCount() != changes)) k = 0;
  // If one of three files raises, the log says 2 out of 3. If the commit then fails, k was set to
  // 0 above and it says 0 out of 3.
  SystemLog("Successfully imported " + std::to_string(k) + " out of " + std::to_string(n) + " file(s).");
  // The rescan brings the partition list and tree up to date with what was written; SetupVolTree
  // then fills the object lists for the node selected afterwards.
  RescanPartitions();
  SetupVolTree();
}

// (end of file drops)

// ---- renames and deletes --------------------------------------------------------------------

// Helpers of the renames and deletes, in a namespace of their own within this file.
namespace renames {
namespace {

// Names on the disk are exactly 16 characters: padded, then cut.
std::string DiskName(const std::string& typed) { return TruncateStr(PadRight(typed, 16), 16); }

// The type directory of a pool item by its picture; nullptr for any other kind.
const char* PoolTypeDir(const vcl::TListItem* item) {
  // The numbers are positions in the picture table of BuildImageLists: 3 is a sample bank and 4 a
  // sample. The result starts and ends with a backslash, so callers put it straight between the
  // volume and the object's name.
  switch (item->ImageIndex()) {
    case 3: return "\\SBAC\\";
    case 4: return "\\SBNK\\";
    default: return nullptr;
  }
}

// Padded with five blanks to 16 characters, because it is compared with names that DiskName has
// already padded.
const char* const JokeTrigger = "SIP THE ALE     ";

bool IsJokeTrigger(const std::string& name) {
  // Changes the letters a to z only, independent of the locale. Typing "sip the ale" is enough:
  // DiskName adds the blanks before the comparison.
  std::string upper = name;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper == JokeTrigger;
}

}  // namespace
}  // namespace renames

void TBrimvaleMain::VolTreeItemRenameClick(QObject*) {
  // Opens the editor only; the rename itself happens in VolTreeEdited when the editing ends.
  if (vcl::TTreeNode* node = VolTree->Selected()) node->EditText();
}

void TBrimvaleMain::SPRenameClick(QObject*) {
  vcl::TListItem* item = SPoolLV->Selected();
  if (!item) return;
  SPoolLV->setFocus();
  item->EditCaption();
}

void TBrimvaleMain::VolTreeEdited(vcl::TObject*, vcl::TTreeNode*, std::string& S) {
  // S carries the typed text in and the text to display out, so the branches below set it to the
  // new name after success and back to old_text after a failure. Typing "Bass" gives "Bass" and
  // twelve blanks, the form in which the name is stored.
  std::string name = renames::DiskName(S);
  vcl::TTreeNode* node = VolTree->Selected();
  if (!node) return;
  const std::string old_text = node->Text();
  if (node->Level() == 0) {
    // The little show plays before the rename, which then goes on as for any other name.
    if (renames::IsJokeTrigger(name)) SlurpBeer();
    // Taken from the node's present text, which is still the old name while this handler runs. The
    // CD builder's captions have the same form, partition, backslash and volume, and so can be
    // compared with it below.
    std::string old_path = PartitionPath + "\\" + old_text;
    std::string new_path = PartitionPath + "\\" + name;
    if (!RenameOnDisk(*this, "Volume ", old_path, new_path, name)) {
      S = old_text;
    } else {
      S = name;
      // The pool's items now live under the new name; the old one may soon name another volume.
      if (CurrentVolume == old_text) CurrentVolume = name;
      // The CD builder's items name volumes by path: they follow too, or a staging would find
      // the old name gone, or another volume that took it since.
      for (int i = 0; i < Vol2CDLV->Items().Count(); ++i)
        if (Vol2CDLV->Items()[i]->Caption() == old_path) Vol2CDLV->Items()[i]->SetCaption(new_path);
    }
  } else if (node->Level() == 1) {
    // A program node shows "file : program name"; the rename changes the file's name.
    std::string dir = PartitionPath + "\\" + node->Parent()->Text() + "\\PROG\\";
    // Cut at the separator before padding, so that a typed " : " and what follows do not become
    // part of the file name.
    std::string file = renames::DiskName(StrBefore(S, " : "));
    // The old path uses the file name kept with the node and not the visible text, from which
    // trailing blanks have been cut.
    std::string old_path = dir + ProgramFileName(node);
    std::string new_path = dir + file;
    if (!RenameOnDisk(*this, "Program ", old_path, new_path, file)) {
      S = old_text;
    } else {
      // The kept name is updated along with the text, otherwise the next rename or the program
      // information would look for the old file.
      SetProgramFileName(node, file);
      // For a name of blanks only, find_last_not_of returns npos; npos + 1 wraps to 0 and the
      // whole string is erased, which is valid.
      file.erase(file.find_last_not_of(' ') + 1);  // as the tree lists it
      // Renaming "OLD : Piano" to "NEW" shows "NEW : Piano": the program's own name is not
      // touched.
      S = file + " : " + StrAfter(old_text, " : ");
    }
  }
  SPoolLV->UpdateItems(0, SPoolLV->Items().Count() - 1);
}

void TBrimvaleMain::SPoolLVEdited(vcl::TObject*, vcl::TListItem* Item, std::string& S) {
  // The caption still holds the old name here; the typed one is in S.
  const std::string old_name = Item->Caption();
  const char* type_dir = renames::PoolTypeDir(Item);
  if (!type_dir) {
    ReportError(*this, "Could not rename item due to invalid type PATH");
    S = old_name;
    return;
  }
  std::string name = renames::DiskName(S);
  // The path starts from CurrentVolume, the volume the pool was listed from, so VolTreeEdited has
  // to keep it in step when that volume is renamed.
  std::string old_path = PartitionPath + "\\" + CurrentVolume + type_dir + old_name;
  std::string new_path = PartitionPath + "\\" + CurrentVolume + type_dir + name;
  // On success the item shows the full 16 characters, because the caption is used as the file name
  // by the next rename or delete.
  S = RenameOnDisk(*this, "", old_path, new_path, name) ? name : old_name;
}

void TBrimvaleMain::SPDeleteClick(QObject*) {
  // Works in two stages: the removals are first staged with the placer, then PlaceGroup carries
  // them out together. What was really removed is asked of the placer afterwards, since success of
  // the group and the state of a single name are different questions.
  vcl::TListItem* item = SPoolLV->Selected();
  if (!item) return;
  const char* type_dir = renames::PoolTypeDir(item);
  if (!type_dir) {
    ReportError(*this, "Could not remove item due to invalid type PATH");
    return;
  }
  const std::string volume_path = PartitionPath + "\\" + CurrentVolume;
  const std::string path = volume_path + type_dir + item->Caption();
  // A sample goes with its waveforms, all or none, as one group of the placer: a crash or a
  // failure at any step leaves the sample with all of them, or none of the three.
  struct Member {
    std::string path;
    const char* failure;  // the box of a step of this object that failed
    int id;
  };
  ObjectPlacer placer;
  // The item itself is the first member, which is why its message serves when the placer names no
  // member as the failed one.
  std::vector<Member> members;
  const bool sample = item->ImageIndex() == 4;
  members.push_back(
      {path, "Could not remove item. Error: ",
       placer.StageRemoval(path, sample ? ObjectPlacer::Role::Sample : ObjectPlacer::Role::Other)});
  if (sample) {
    // Read while the sample is still on the disk, because it holds the names of its waveforms. If
    // it cannot be loaded, the item alone is removed.
    TA3kSBank bank(path);
    // After a failed load the names are not trusted: no waveform is removed by them.
    if (bank.Load()) {
      // With "PAD L" and "PAD R" the group has three members, with "KICK" on both sides two. An
      // empty name is skipped. The test name == &right compares pointers: it asks whether this is
      // the right side's turn, not whether the texts are equal.
      const std::string left = bank.LeftWaveName(), right = bank.RightWaveName();
      // A sample may name one waveform on both sides; it is removed once.
      for (const auto& [name, failure] : {std::pair{&left, "Could not remove L item. Error: "},
                                          std::pair{&right, "Could not remove R item. Error: "}})
        if (!name->empty() && !(name == &right && right == left)) {
          // Waveforms are looked for in the SMPL directory of the sample's own volume.
          const std::string wave = volume_path + "\\SMPL\\" + *name;
          members.push_back({wave, failure, placer.StageRemoval(wave, ObjectPlacer::Role::Waveform)});
        }
    }
  }
  std::vector<int> ids;
  for (const Member& m : members) ids.push_back(m.id);
  // Taken before the group runs, so that a later difference shows that something was written even
  // when PlaceGroup returns false.
  const uint64_t changes = DiskChangeCount();
  std::string failure;
  const bool removed = placer.PlaceGroup(ids, failure);
  if (!removed) {
    // Finds the object whose step failed, so that the box names the item, the left or the right
    // waveform.
    const auto failed =
        std::find_if(members.begin(), members.end(), [&](const Member& m) { return m.id == placer.FailedAt(); });
    ReportError(*this, (failed == members.end() ? members.front().failure : failed->failure) + failure);
  }
  // Notes go to the log alone, while leftovers are shown to the user as errors.
  for (const std::string& note : placer.Notes()) SystemLog(note);
  for (const std::string& text : placer.Leftovers()) ReportError(*this, text);
  for (const Member& m : members)
    if (placer.Removed(m.id)) SystemLog("Deleted File: " + m.path);
  // A group that was taken back commits that too: else its committed record could come back
  // and the next start would finish a delete that was reported as failed.
  if (DiskChangeCount() != changes) CommitPartition(*this);
  // A failed delete changes no list, unless a name is gone all the same.
  if (removed || std::any_of(members.begin(), members.end(), [&](const Member& m) { return placer.Placed(m.id); }))
    SetupVolTree();
}

// Steps through a fixed table, showing a message, then an empty line, then pausing. The pauses add
// up to five times one second plus twice five, 15 seconds in all, and the rename that called it
// waits for that long.
void TBrimvaleMain::SlurpBeer() {
  struct Step {
    const char* message;
    int32_t delta;
    uint32_t pause_ms;
  };
  static const Step steps[] = {
      {"Opening BEER socket...", 20, 1000},
      {"Transferring beer credits from Antwerp...", 20, 1000},
      {"Hello Teodric!", 0, 1000},
      {"CONNECTION TO QUILLMOOR GOLDEN ALE ESTABLISHED!", 20, 1000},
      {"Slurping...", 20, 1000},
      {"Teodric only drank half a pint :-P", 70, 5000},
      {"Aahh... that's better... back to work.", 150, 5000},
  };
  // Created without a parent, like the activity window of Links, and held by a unique_ptr so that
  // it goes even if a step raises.
  auto form = std::make_unique<TInfoForm>(nullptr);
  form->SetCaption("Brimvale BeerLink - a cold one over SCSI...");
  form->Show();
  for (const Step& step : steps) {
    form->ShowProgress(step.message, step.delta);
    form->ShowProgress("", 0);
    vcl::Sleep(step.pause_ms);
  }
  form->Close();
}

// (end of renames and deletes)

// ---- archive export and program information -------------------------------------------------

namespace {

// The memo's lines as the class library counts them: a final line break ends the last line
// and starts none, so an empty memo has no lines.
std::vector<std::string> MemoLines(const QPlainTextEdit* memo) {
  // Splitting returns at least one part, so back() is valid even for an empty memo, whose single
  // empty part is then removed. "a\nb\n" gives two lines, and "a\n\n" keeps its blank second line.
  QStringList parts = memo->toPlainText().split('\n');
  if (parts.back().isEmpty()) parts.pop_back();
  std::vector<std::string> lines;
  for (const QString& line : parts) lines.push_back(vcl::ToLatin1(line));
  return lines;
}

// Adds a line (or several, split at its CR LF breaks) after the memo's last line.
void MemoAdd(QPlainTextEdit* memo, const std::string& text) {
  QString t = memo->toPlainText();
  // If the user's text ends without a break, one is added first, so the new line does not run on
  // from the old. Adding an empty text gives a blank line.
  if (!t.isEmpty() && !t.endsWith('\n')) t += '\n';
  t += vcl::ToQString(text).replace("\r\n", "\n") + '\n';
  memo->setPlainText(t);
}


}  // namespace

void TBrimvaleMain::MakeA3kArchive(QObject*) {
  // Exports one whole volume; with a program selected, or nothing, the command does nothing.
  vcl::TTreeNode* node = VolTree->Selected();
  if (!node || node->Level() != 0) return;
  const std::string volume = PartitionPath + "\\" + node->Text();
  SystemLog("Saving volume [ " + volume + " ] to .A3k File...");

  vcl::TSaveDialog dialog;
  dialog.DefaultExt = "a3k";
  dialog.Filter = "A3K Archive Files|*.a3k";
  dialog.Title = "Save Volume to .a3k (archive) file named ...";
  // Asks before an existing file is replaced.
  dialog.Options = vcl::ofHideReadOnly | vcl::ofOverwritePrompt;
  if (!dialog.Execute()) return;

  TA3kPAKDetailsForm form;
  // The heading is only a proposal: the user can edit it in the dialog, and what the memo holds at
  // OK becomes the archive's description. Cancelling there ends the export before a file is
  // created.
  MemoAdd(form.A3kPAKDetailsMemo, "          Brimvale Volume ArKive\r\n" + std::string(43, '-'));
  MemoAdd(form.A3kPAKDetailsMemo, "       Volume Name : " + node->Text());
  MemoAdd(form.A3kPAKDetailsMemo, "     Creation date : " + vcl::DateTimeToStr(vcl::Now()));
  MemoAdd(form.A3kPAKDetailsMemo, "");
  if (vcl::ShowModal(form) != vcl::mrOk) return;

  // The archive takes the chosen file's place only when written whole: an export that fails
  // part-way leaves no truncated archive, and a file that was there stays as it was.
  std::error_code ignored;
  // Asked before the export begins, because the answer decides below whether an incomplete archive
  // may be kept. The form with an error code does not throw; if the check fails, the result is
  // false.
  const bool replacing = std::filesystem::exists(dialog.FileName, ignored);
  vcl::ReplacementFile file(dialog.FileName);
  TzulPak archive(file.NewStream());
  std::string description;
  // The memo uses bare line feeds; the archive's description gets CR LF, which
  // RunArchiveDetailsImport turns back when it is shown on import.
  for (const std::string& line : MemoLines(form.A3kPAKDetailsMemo)) description += line + "\r\n";
  BeginVolumeArchive(archive, description);
  const TStringList volumes{volume};
  SystemLog("Saving volume [ " + volume + " ] to .A3k File [ " + dialog.FileName + " ]");
  // Through the export's last box: a close request waits until the handler is done.
  MainWindowBusy busy;
  // Gives no result here; what went wrong is read from TransferFailures and TransferMissing, so
  // both must be read before another transfer runs.
  SaveVolumesToPak(archive, volumes);
  std::string missing;
  // Joins the names with a comma and a blank between them and none in front.
  for (const std::string& item : TransferMissing) missing += (missing.empty() ? "" : ", ") + item;
  // The archive that was there may hold the only good copy of an object that cannot be read
  // now: an archive without it does not take its place.
  if (TransferFailures != 0 && replacing) {
    ReportError(*this, ".A3k File [ " + dialog.FileName +
                           " ] was left as it was, since what follows could not be read: " + missing);
    return;
  }
  // Pack and Destroy finish the archive before Commit puts it in the chosen file's place. With the
  // commit first, an unfinished archive could replace a good one.
  archive.Pack();
  archive.Destroy();
  file.Commit();
  // A new file holds what could be read; the user learns what it lacks.
  if (TransferFailures != 0)
    ReportError(*this, ".A3k File [ " + dialog.FileName + " ] was written without what could not be read: " + missing);
}

void TBrimvaleMain::Info2Click(QObject*) {
  if (vcl::TTreeNode* node = VolTree->Selected()) {
    if (node->Level() == 0) {
      SystemLog("Info for Volume : " + node->Text());
    } else if (node->Level() == 1) {
      SystemLog("Info for Program : " + node->Text());
      // Uses the kept file name, since the node's text also holds the program's name and lacks
      // trailing blanks.
      const std::string path = PartitionPath + "\\" + node->Parent()->Text() + "\\PROG\\" + ProgramFileName(node);
      vcl::ShowMessage("Loading " + path);
      TA3kProg program(path);
      // The program's details are written to the log, and the second box appears, only after a
      // successful load.
      if (program.Load()) {
        program.DumpToLog();
        vcl::ShowMessage("Info logged");
      }
    }
  }
  DisplayInfo();
}

void TBrimvaleMain::DisplayInfo() {}

void TBrimvaleMain::SPInfoClick(QObject*) {
  if (vcl::TListItem* item = SPoolLV->Selected()) SystemLog("Info for Sample type item: " + item->Caption());
}

// (end of archive export and program information)

// ---- CD builder -----------------------------------------------------------------------------

void TBrimvaleMain::AddVol2CDItem(const std::string& VolumeName) {
  // The caption is the item's identity: the transfer reads it as the volume's path, the drag test
  // compares with it, and a volume rename rewrites it.
  const std::string caption = PartitionPath + "\\" + VolumeName;
  vcl::TListItem* item = Vol2CDLV->Items().Add();
  item->SetCaption(caption);
  item->SetImageIndex(1);
  // Measured once when the volume is added; later changes to the volume do not alter the size
  // shown.
  item->SubItems().Add(SizeToStr(VolumeSize(caption)));
  SystemLog("Vol2CD: Added Item [" + caption + "]");
}

void TBrimvaleMain::Vol2CDLVDragOver(vcl::TObject*, vcl::TObject* Source, int, int, vcl::TDragState, bool& Accept) {
  // Accepting is the default, and the one refusal is for a volume that is already listed under the
  // same partition. A program node may be dragged over the list, but Vol2CDLVDragDrop adds no item
  // for it.
  Accept = true;
  if (Source != VolTree) return;
  vcl::TTreeNode* node = VolTree->Selected();
  if (!node || node->Level() != 0) return;
  const std::string caption = PartitionPath + "\\" + node->Text();
  for (int i = 0; i < Vol2CDLV->Items().Count(); ++i)
    if (vcl::LocaleCompareText(Vol2CDLV->Items()[i]->Caption(), caption) == 0) {
      Accept = false;
      return;
    }
}

void TBrimvaleMain::Vol2CDLVDragDrop(vcl::TObject*, vcl::TObject* Source, int, int) {
  if (Source == VolTree)
    if (vcl::TTreeNode* node = VolTree->Selected(); node && node->Level() == 0) AddVol2CDItem(node->Text());
  if (!Vol2CDXferBtn->isEnabled()) Vol2CDXferBtn->setEnabled(true);
}

void TBrimvaleMain::Vol2CDAddAllClick(QObject*) {
  // GetNext walks through the whole tree, programs included, so the level test picks out the
  // volumes.
  for (vcl::TTreeNode* node = VolTree->Items().GetFirstNode(); node; node = node->GetNext())
    if (node->Level() == 0) AddVol2CDItem(node->Text());
  if (!Vol2CDXferBtn->isEnabled()) Vol2CDXferBtn->setEnabled(true);
  SystemLog("Vol2CD: Added all Volumes to Vol2CD list...");
}

void TBrimvaleMain::Vol2CDDeleteClick(QObject*) {
  vcl::TListItem* item = Vol2CDLV->Selected();
  if (!item) return;
  SystemLog("Vol2CD: Removed Item [" + item->Caption() + "]");
  Vol2CDLV->Items().Delete(item->Index());
  // With the last item gone there is nothing to transfer, so the button is switched off until a
  // volume is added.
  if (Vol2CDLV->Items().Count() == 0) Vol2CDXferBtn->setEnabled(false);
}

void TBrimvaleMain::Vol2CDDeleteAllClick(QObject*) {
  SystemLog("Vol2CD: Removed all items...");
  Vol2CDLV->Items().Clear();
  Vol2CDXferBtn->setEnabled(false);
}

void TBrimvaleMain::Vol2CDXferBtnClick(QObject*) {
  TVol2CDTransferDlg dialog(nullptr);
  // Any result but OK ends the command before something is staged. The dialog object lives to the
  // end of the method, so its fields can still be read after it has closed.
  if (vcl::ShowModal(dialog) != vcl::mrOk) return;
  vcl::TStringList volumes;
  // The volumes are handed on as full paths, so the list may hold volumes of several partitions,
  // whichever one is selected now.
  for (int i = 0; i < Vol2CDLV->Items().Count(); ++i) volumes.push_back(Vol2CDLV->Items()[i]->Caption());
  const std::string destination = TrimText(vcl::FromQString(dialog.LocalDir->text()));
  SystemLog("Vol2CD: Destination [" + destination + "]");
  // The destination is a path on this computer, and the partition name is text for the disk,
  // converted to Latin-1 as the program's other disk texts are.
  StageVolumesForCD(destination, vcl::ToLatin1(dialog.CDPartitionName->text()), volumes);
}

void TBrimvaleMain::Vol2CDBtnClick(QObject* Sender) { Vol2CDXferBtnClick(Sender); }

// (end of CD builder)

// ---- sample editor --------------------------------------------------------------------------

void TBrimvaleMain::SPEditClick(QObject*) { vcl::ShowMessage("The Brimvale sample editor is not currently installed!"); }

void TBrimvaleMain::TestBtnClick(QObject*) {
  // Owned by the main window, so it goes when the program ends; no reference is kept.
  (new TSampleEditForm(this))->show();
}

// (end of sample editor)
