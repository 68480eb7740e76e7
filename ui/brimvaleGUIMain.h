// The main window: every view of the sampler disk, the state the volume operations share,
// and the life cycle of the driver library (set up at creation, shut down at close).
#pragma once

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Classes.h"
#include "platform/vcl/Dialogs.h"
#include "ui/DropForm.h"

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Controls.h"
class THETreeView;
class TAdvSplitter;
class TAdvStatusBar;

using vcl::TStringList;

enum TCloseAction { caNone, caHide, caFree, caMinimize };

class TBrimvaleMain : public TDropForm {
  Q_OBJECT
 public:
  explicit TBrimvaleMain(QWidget* owner = nullptr);
  ~TBrimvaleMain() override;

  // State the volume operations share.
  int32_t SortColumn = 0;
  bool SortDirection = false;
  std::string PartitionPath;
  std::string CurrentVolume;
  std::unique_ptr<TStringList> VolumeList;
  std::unique_ptr<TStringList> ProgramList;
  std::unique_ptr<TStringList> SampleList;
  std::unique_ptr<TStringList> SampleBankList;

  // True when the start-up ended the program (no driver library): the window is never shown.
  bool StartFailed() const { return StartFailed_; }
  // Whether files dropped from other programs are taken.
  bool AcceptsFileDrops() const { return AcceptsFileDrops_; }

  // The activity log.
  void SystemLog(const std::string& Msg);
  void ResetLogText();
  void SaveLogFile();
  const std::vector<std::string>& LogLines() const { return LogLines_; }

  // Lists the objects of the selected tree node in the sample pool and program view.
  void SetupVolTree();

  // Handlers.
  void FormCreate(QObject* Sender);
  void FormClose(QObject* Sender, TCloseAction& Action);
  void FormResize(QObject* Sender);
  void ExitOptionClick(QObject* Sender);
  void ShouldLogClick(QObject* Sender);
  void ResetLogClick(QObject* Sender);
  void SaveLogClick(QObject* Sender);
  void AboutBrimvaleClick(QObject* Sender);
  void VelmoraClick(QObject* Sender);
  void UpgradeClick(QObject* Sender);
  void OnlineHelp1Click(QObject* Sender);
  void FreeSampleLibrary1Click(QObject* Sender);

  void PartitionListChange(QObject* Sender);
  void RescanBtnClick(QObject* Sender);
  void Rescan1Click(QObject* Sender);
  void RefreshClick(QObject* Sender);
  void RescanButtonClick(QObject* Sender);
  void Vol2CDXferBtnClick(QObject* Sender);
  void PEViewTypeBtnClick(QObject* Sender);
  void SPViewTypeClick(QObject* Sender);
  void EditPageChange(QObject* Sender);
  void VolTreeItemRenameClick(QObject* Sender);
  void MakeA3kArchive(QObject* Sender);
  void SPRenameClick(QObject* Sender);
  void SPDeleteClick(QObject* Sender);
  void SPEditClick(QObject* Sender);
  void Vol2CDAddAllClick(QObject* Sender);
  void VolTreeDragOver(vcl::TObject* Sender, vcl::TObject* Source, int X, int Y, vcl::TDragState State, bool& Accept);
  void VolTreeDragDrop(vcl::TObject* Sender, vcl::TObject* Source, int X, int Y);
  void VolTreeEdited(vcl::TObject* Sender, vcl::TTreeNode* Node, std::string& S);
  void VolTreeMouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void SPoolLVColumnClick(vcl::TObject* Sender, vcl::TListColumn* Column);
  void SPoolLVCompare(vcl::TObject* Sender, vcl::TListItem* Item1, vcl::TListItem* Item2, intptr_t Data, int& Compare);
  void SPoolLVMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void SPoolLVResize(vcl::TObject* Sender);
  void SPoolLVEdited(vcl::TObject* Sender, vcl::TListItem* Item, std::string& S);
  void SPoolLVDragOver(vcl::TObject* Sender, vcl::TObject* Source, int X, int Y, vcl::TDragState State, bool& Accept);
  void SPoolLVDragDrop(vcl::TObject* Sender, vcl::TObject* Source, int X, int Y);
  void ProgEditLVDragOver(vcl::TObject* Sender, vcl::TObject* Source, int X, int Y, vcl::TDragState State,
                          bool& Accept);
  void ProgEditLVDragDrop(vcl::TObject* Sender, vcl::TObject* Source, int X, int Y);
  void Vol2CDLVDragOver(vcl::TObject* Sender, vcl::TObject* Source, int X, int Y, vcl::TDragState State, bool& Accept);
  void Vol2CDLVDragDrop(vcl::TObject* Sender, vcl::TObject* Source, int X, int Y);
  void Vol2CDDeleteClick(QObject* Sender);
  void Vol2CDDeleteAllClick(QObject* Sender);
  void Vol2CDBtnClick(QObject* Sender);
  void Info2Click(QObject* Sender);
  void SPInfoClick(QObject* Sender);
  void TestBtnClick(QObject* Sender);
  void MVPluginsButtonClick(QObject* Sender);
  void InfoClick(QObject* Sender);
  void EjectMediaClick(QObject* Sender);
  void PrintCatalogClick(QObject* Sender);
  void CutClick(QObject* Sender);
  void CopyClick(QObject* Sender);
  void PasteClick(QObject* Sender);
  void SortClick(QObject* Sender);
  void PropertiesClick(QObject* Sender);
  void PluginsClick(QObject* Sender);
  void HelpTopicsClick(QObject* Sender);
  void MailOrvaskLogClick(QObject* Sender);

  // File drops.
  // Imports every recognised dropped file onto the current partition, then flushes it,
  // logs the count and rescans.
  void WMDropFiles(TWMDropFiles& Message) override;

  // Renames, deletes and the joke sequence.
  // Plays the joke in an activity window of its own; about 15 seconds of pauses.
  void SlurpBeer();

  // Archive export and program information.
  void DisplayInfo();

  // CD builder.
  // Lists a volume of the current partition with its used size.
  void AddVol2CDItem(const std::string& VolumeName);

  // Controls, named as the window names them (each one's objectName too).
  QMenuBar* MVMainMenu;
  QMenu* File1;
  QAction* RescanSCSIBus;
  QAction* N2;
  QAction* ExitOption;
  QMenu* Help1;
  QAction* AboutBrimvale;
  QAction* N5;
  QAction* Velmora;
  QAction* Upgrade;
  QAction* OnlineHelp1;
  QAction* N1;
  QAction* FreeSampleLibrary1;

  QWidget* MVToolBar;
  QComboBox* PartitionList;
  QPushButton* RescanBtn;
  QToolButton* SpeedButton1;
  QPushButton* Vol2CDXferBtn;

  QTabWidget* MainPageControl;
  QWidget* TSExplorerSheet;
  TAdvSplitter* MVSplitter;
  QWidget* VolTreePanel;
  THETreeView* VolTree;
  TAdvSplitter* AdvSplitter2;
  QWidget* Panel3;
  QToolBar* ToolBar3;
  QToolButton* PEViewTypeBtn;
  QAction* ToolButton1;
  QTabWidget* EditPage;
  QWidget* pgmEditPage;
  QWidget* sbkEditPage;
  QWidget* Vol2CDPage;
  vcl::TListView* ProgEditLV;
  vcl::TListView* SBankEditLV;
  vcl::TListView* Vol2CDLV;
  TAdvSplitter* AdvSplitter1;
  QWidget* Panel1;
  QToolBar* VSToolBar;
  QToolButton* SPViewType;
  QTabWidget* SecondPage;
  QWidget* TSSamplePool;
  QWidget* TSSampEdit;
  vcl::TListView* SPoolLV;
  QLabel* BadnewsLabel;
  QWidget* TabSheet1;
  QScrollArea* ScrollBox1;
  vcl::TListView* ListView1;

  QWidget* TSLogSheet;
  QGroupBox* SysLogGroup;
  QPlainTextEdit* FileSystemLogMemo;
  QWidget* Panel2;
  QPushButton* SaveLog;
  QPushButton* ResetLog;
  QCheckBox* ShouldLog;
  vcl::TSaveDialog LogSaveDialog;

  TAdvStatusBar* MainStatusBar;

  QMenu* VolTreeMenu;
  QAction* Rescan1;
  QAction* Delete1;
  QAction* VolTreeItemRename;
  QAction* SaveToLocal1;
  QMenu* SPoolMenu;
  QAction* SPRename;
  QAction* SPDelete;
  QAction* SPEdit;
  QMenu* Vol2CDMenu;
  QAction* Vol2CDAddAll;
  QAction* N6;
  QAction* Vol2CDDelete;
  QAction* Vol2CDDeleteAll;
  QMenu* SPViewModeMenu;
  QMenu* PEViewModeMenu;
  QMenu* PEditMenu;
  QAction* RemovefromProgram1;
  QAction* Edit3;
  // The view-style actions: ActionList1's set the style of the list whose view-style button
  // opened their menu (both buttons open it); ActionList2's have no handler and stay disabled.
  QActionGroup* ActionList1;
  QAction* SPLargeIconsView;
  QAction* SPListView;
  QAction* SPReportView;
  QAction* SPSmallIconsView;
  QActionGroup* ActionList2;
  QAction* PELargeIconsView;
  QAction* PEListView;
  QAction* PEReportView;
  QAction* PESmallIconsView;

  vcl::TImageList* SmallTreeIcons;
  vcl::TImageList* LargeTreeIcons;
  vcl::TImageList* ToolBarImageList;
  vcl::TImageList* TSIconList;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildImageLists();
  void AttachViewModeMenu(QToolButton* button, vcl::TListView* view);
  void BuildKeyboard(QWidget* parent);
  void BuildMenus();
  void BuildToolBar();
  void BuildExplorerSheet();
  void BuildKeyboardSheet();
  void BuildLogSheet();
  void BuildPopupMenus();
  void ShowFeatureMissing();
  // Answers a close request that came while a volume operation ran, now that none runs.
  void TakeUpWaitingClose() noexcept;

  class Links;
  std::unique_ptr<Links> Links_;
  std::vector<std::string> LogLines_;
  bool StartFailed_ = false;
  bool AcceptsFileDrops_ = false;
  bool Closing_ = false;
  bool CloseWaiting_ = false;
  vcl::TListView* ViewModeTarget_ = nullptr;
};

// The one main window, set before its construction runs.
extern TBrimvaleMain* BrimvaleMain;
// Start-up counts of the driver.
extern int32_t A3kDiskCount;
extern int32_t AdapterCount;
