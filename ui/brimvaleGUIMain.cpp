#include "ui/brimvaleGUIMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

#include "disk/zentrioInterface.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Strings.h"
#include "platform/vcl/SysUtils.h"
#include "ui/BrimvaleSettings.h"
#include "ui/splashscreen.h"
#include "volumes/a3kfsfunctions.h"

TBrimvaleMain* BrimvaleMain = nullptr;
int32_t A3kDiskCount = 0;
int32_t AdapterCount = 0;

namespace {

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

template <typename W>
W* Named(W* w, const char* name) {
  w->setObjectName(name);
  return w;
}

}  // namespace

TBrimvaleMain::TBrimvaleMain(QWidget* owner) : TDropForm(owner) {
  BrimvaleMain = this;  // the creation handler and what it calls find the window already
  setObjectName("BrimvaleMain");
  setWindowTitle("Brimvale - Disk Management Software for your Yamaha A3000 Sampler...");
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  f.setPixelSize(12);
  setFont(f);
  resize(817, 575);
  setMinimumSize(600, 480);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect r(QPoint(0, 0), size());
    r.moveCenter(screen->availableGeometry().center());
    move(r.topLeft());
  }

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
  PartitionList->setFocus();

  vcl::Guard([&] { FormCreate(this); });
}

TBrimvaleMain::~TBrimvaleMain() {
  if (BrimvaleMain == this) BrimvaleMain = nullptr;
}

// ---- layout ---------------------------------------------------------------------------------

void TBrimvaleMain::BuildMenus() {
  MVMainMenu = Named(new QMenuBar(this), "MVMainMenu");
  setMenuBar(MVMainMenu);
  File1 = Named(MVMainMenu->addMenu("&File"), "File1");
  RescanSCSIBus = MenuItem(File1, "RescanSCSIBus", "&Rescan SCSI Bus");
  N2 = Separator(File1, "N2");
  ExitOption = MenuItem(File1, "ExitOption", "E&xit");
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

  // View-style menus: radio items whose actions have no handler, shown disabled.
  auto view_actions = [this](QActionGroup*& group, const char* group_name, const char* const names[4],
                             const char* const captions[4], QAction* out[4]) {
    group = Named(new QActionGroup(this), group_name);
    for (int i = 0; i < 4; ++i) {
      out[i] = Named(new QAction(captions[i], group), names[i]);
      out[i]->setCheckable(true);
      out[i]->setEnabled(false);
    }
  };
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
  vcl::Bind(PartitionList, &QComboBox::activated, [this](int) { PartitionListChange(PartitionList); });
  RescanBtn = Named(new QPushButton(QIcon(":/brimvale/rescan.png"), "&Rescan", MVToolBar), "RescanBtn");
  vcl::Bind(RescanBtn, &QPushButton::clicked, [this](bool) { RescanBtnClick(RescanBtn); });
  SpeedButton1 = Named(new QToolButton(MVToolBar), "SpeedButton1");
  SpeedButton1->setAutoRaise(true);
  SpeedButton1->setEnabled(false);
  Vol2CDXferBtn = Named(new QPushButton(QIcon(":/brimvale/cd.png"), "", MVToolBar), "Vol2CDXferBtn");
  Vol2CDXferBtn->setEnabled(false);
  vcl::Bind(Vol2CDXferBtn, &QPushButton::clicked, [this](bool) { Vol2CDXferBtnClick(Vol2CDXferBtn); });
  row->addWidget(PartitionList);
  row->addWidget(RescanBtn);
  row->addWidget(SpeedButton1);
  row->addWidget(Vol2CDXferBtn);
  row->addStretch(1);
}

void TBrimvaleMain::BuildExplorerSheet() {
  TSExplorerSheet = Named(new QWidget(MainPageControl), "TSExplorerSheet");
  MainPageControl->addTab(TSExplorerSheet, QIcon(":/brimvale/tab-explorer.png"), "&Explorer");
  MainPageControl->setTabToolTip(0, "Shows the Brimvale Explorer Panes.");
}

void TBrimvaleMain::BuildKeyboardSheet() {
  TabSheet1 = Named(new QWidget(MainPageControl), "TabSheet1");
  MainPageControl->addTab(TabSheet1, QIcon(":/brimvale/tab-keyboard.png"), "TabSheet1");
}

void TBrimvaleMain::BuildLogSheet() {
  TSLogSheet = Named(new QWidget(MainPageControl), "TSLogSheet");
  MainPageControl->addTab(TSLogSheet, QIcon(":/brimvale/tab-log.png"), "Sys&Log");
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

  LogSaveDialog.DefaultExt = "txt";
  LogSaveDialog.Filter = "Text files (*.txt)|*.TXT";
  LogSaveDialog.Options = vcl::ofHideReadOnly;  // no overwrite question
}

// ---- start-up and close ---------------------------------------------------------------------

void TBrimvaleMain::FormCreate(QObject*) {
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
  if (a3kaspiSetup() != 0) {
    SystemLog("ASPI Init failed");
    vcl::SetCursor(this, vcl::crDefault);
    return;
  }
  A3kDiskCount = a3kNumA3kDisks();
  AdapterCount = a3kNumAdapters();
  SystemLog("Found " + std::to_string(AdapterCount) + " SCSI Host Adapters.");
  SystemLog("-- Initializing volume manager...");
  if (int32_t r = a3kVmmInitialize(); r != 0) {
    SystemLog(a3ksfsErrorText(r));
  } else {
    SystemLog("-- Initializing file system...");
    a3kclmInitialize();
    a3kpfsInitialize();
    SystemLog("-- Ready.");
    MountAllPartitions();
  }
  AcceptsFileDrops_ = true;
  vcl::SetCursor(this, vcl::crDefault);
}

void TBrimvaleMain::FormClose(QObject*, TCloseAction& Action) {
  Action = caNone;
  if (DriverLoaded) {
    if (vcl::MessageDlg("Are you sure you want to exit?", vcl::mtConfirmation, vcl::mbYes | vcl::mbNo) != vcl::mrYes)
      return;
    a3kUnMountAll();
    a3kaspiQuit();
    UnloadDriverDLL();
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
  if (!Closing_) vcl::Guard([&] { FormClose(this, action); });
  if (action == caFree) {
    Closing_ = true;
    event->accept();
    QApplication::quit();
  } else {
    event->ignore();
  }
}

void TBrimvaleMain::ExitOptionClick(QObject*) { close(); }

void TBrimvaleMain::resizeEvent(QResizeEvent* event) {
  TDropForm::resizeEvent(event);
  vcl::Guard([&] { FormResize(this); });
}

// ---- activity log ---------------------------------------------------------------------------

void TBrimvaleMain::SystemLog(const std::string& Msg) {
  if (!ShouldLog->isChecked()) return;
  if (LogLines_.size() >= 1000) ResetLogText();
  LogLines_.push_back(Msg);
  FileSystemLogMemo->appendPlainText(vcl::ToQString(Msg));
}

void TBrimvaleMain::ResetLogText() {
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
    ResetLogText();
  } else {
    ResetLog->setEnabled(false);
    SaveLog->setEnabled(false);
    LogLines_.assign(1, "Logging disabled.");
    FileSystemLogMemo->setPlainText("Logging disabled.");
  }
}

void TBrimvaleMain::ResetLogClick(QObject*) { ResetLogText(); }

void TBrimvaleMain::SaveLogClick(QObject*) { SaveLogFile(); }

void TBrimvaleMain::SaveLogFile() {
  LogSaveDialog.Title = "Save Log File";
  LogSaveDialog.FileName = "a3kfslog.txt";
  if (!LogSaveDialog.Execute(this)) return;
  std::string text;
  for (const std::string& line : LogLines_) text += line + "\r\n";
  vcl::TFileStream file(LogSaveDialog.FileName, vcl::fmCreate);
  file.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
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

// ---- handlers that the views, transfers and imports fill in ---------------------------------

void TBrimvaleMain::FormResize(QObject*) {}
void TBrimvaleMain::PartitionListChange(QObject*) {}
void TBrimvaleMain::RescanBtnClick(QObject*) {}
void TBrimvaleMain::Rescan1Click(QObject*) {}
void TBrimvaleMain::RefreshClick(QObject*) {}
void TBrimvaleMain::RescanButtonClick(QObject*) {}
void TBrimvaleMain::Vol2CDXferBtnClick(QObject*) {}
void TBrimvaleMain::PEViewTypeBtnClick(QObject*) {}
void TBrimvaleMain::SPViewTypeClick(QObject*) {}
void TBrimvaleMain::EditPageChange(QObject*) {}
void TBrimvaleMain::VolTreeItemRenameClick(QObject*) {}
void TBrimvaleMain::MakeA3kArchive(QObject*) {}
void TBrimvaleMain::SPRenameClick(QObject*) {}
void TBrimvaleMain::SPDeleteClick(QObject*) {}
void TBrimvaleMain::SPEditClick(QObject*) {}
void TBrimvaleMain::Vol2CDAddAllClick(QObject*) {}
void TBrimvaleMain::Vol2CDDeleteClick(QObject*) {}
void TBrimvaleMain::Vol2CDDeleteAllClick(QObject*) {}
void TBrimvaleMain::Vol2CDBtnClick(QObject*) {}
void TBrimvaleMain::Info2Click(QObject*) {}
void TBrimvaleMain::SPInfoClick(QObject*) {}
void TBrimvaleMain::TestBtnClick(QObject*) {}
