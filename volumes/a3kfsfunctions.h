// Volume operations on the sampler disk: mount and rescan, the volume tree and the item
// listings, sizes, transfers and imports. They reach the main window through the small
// interface below, which the window provides and registers at start.
#pragma once

#include <QComboBox>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/vcl/Classes.h"
#include "platform/vcl/ComCtrls.h"

// The activity window as the operations use it.
class TActivityWindow {
 public:
  virtual ~TActivityWindow() = default;
  virtual void SetCaption(const std::string& Caption) = 0;
  virtual void Show() = 0;
  virtual void ShowProgress(const std::string& Msg, int32_t Delta) = 0;
  virtual int32_t MaxValue() const = 0;
  virtual void Close() = 0;
};

// What the operations read and fill of the main window.
class TVolumeWindow {
 public:
  virtual ~TVolumeWindow() = default;
  virtual void SystemLog(const std::string& Msg) = 0;
  // The window itself: its cursor and its enabled state.
  virtual QWidget* Form() = 0;
  virtual QComboBox* PartitionList() = 0;
  virtual vcl::TTreeView* VolTree() = 0;
  virtual vcl::TListView* SPoolLV() = 0;
  virtual vcl::TListView* ProgEditLV() = 0;
  virtual std::string& PartitionPath() = 0;
  virtual vcl::TStringList& VolumeList() = 0;
  virtual vcl::TStringList& ProgramList() = 0;
  virtual vcl::TStringList& SampleList() = 0;
  virtual vcl::TStringList& SampleBankList() = 0;
  // A new activity window, owned by the caller.
  virtual std::unique_ptr<TActivityWindow> CreateActivityForm() = 0;
};

void SetVolumeWindow(TVolumeWindow* window);
TVolumeWindow& VolumeWindow();

// Partitions of the last successful mount.
extern int32_t PartitionCount;
// The activity window of the operation that runs; null between operations.
extern TActivityWindow* ActivityForm;

// Mount, rescan and the volume tree.
void MountAllPartitions();
void RescanPartitions();
void BuildVolumeTree();

// Listings.
void ReadDirNames(const std::string& Path, vcl::TStringList& List);
void ReadProgramNames(const std::string& Path, vcl::TStringList& List);
void ListVolumeSamples(vcl::TTreeNode* Node);
void ListVolumeSampleBanks(vcl::TTreeNode* Node);
void ListProgramItems(vcl::TTreeNode* Node);

// True for the names every directory walk skips: ".", "..", "sfserrlog" and "sfserram".
bool IsSkippedDirName(const std::string& Name);

// ---- Floppy and .a3k archive imports -------------------------------------------------------

// Copies a YAMAHA.SYM floppy archive (the directory file and the numbered data files beside
// it) into a new volume of the current partition; true when at least one data file was copied.
bool ImportSymFile(const std::string& FileName);

// (end of floppy and .a3k archive imports)

// ---- Volume sizes, the type-directory transfer, CD staging and the volume export ----------

// (end of sizes, transfer, staging and export)

// ---- Imports: .a3k archives, floppy archives and WAV files ---------------------------------

// (end of imports)
