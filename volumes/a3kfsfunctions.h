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
#include "volumes/ObjectPlacer.h"
#include "volumes/TypeDirectories.h"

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
  // Shows an archive's description (its bytes, lines ended by CR LF) in the archive details
  // form's import view, modally; the form's modal result (OK: import).
  virtual int RunArchiveDetailsImport(const std::string& Description) = 0;
  // The last running volume operation has ended (MainWindowBusy): a request that had to
  // wait for it, such as a close, can be taken up now.
  virtual void VolumeOperationsEnded() {}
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

// One walk over a directory of the disk, closed on every way out. Next hands out the names
// that are not skipped (IsSkippedDirName) in the driver's order; it is false at the end of
// the listing and on a failed read, which Result then tells apart: 0 while the listing is
// open or after it came to its end, else the driver's error code (also a failed open).
class TDirListing {
 public:
  // `Hidden`: the temporary names are handed out too, for the walks that clean them up.
  explicit TDirListing(const std::string& Path, bool Hidden = false);
  ~TDirListing();
  TDirListing(const TDirListing&) = delete;
  TDirListing& operator=(const TDirListing&) = delete;
  bool Opened() const { return handle_ >= 0; }
  bool Next(std::string& Name);
  int32_t Result() const { return result_; }
  bool Complete() const { return done_ && result_ == 0; }
  // Closes the directory; the driver's result of the close.
  int32_t Close();

 private:
  int32_t handle_;
  bool hidden_;
  int32_t result_ = 0;
  bool done_ = false;
};

// Makes a volume directory and then its type directories, in the order given (each import
// has its own); one that exists already is fine. False after the box and log line with the driver's text for the first
// directory that could not be made; a volume directory it made is then removed again.
// `Made`, when given, tells whether the volume directory itself is new.
bool MakeVolumeDirs(const std::string& VolumeDir, const TypeOrder& Types, bool* Made = nullptr);
// Removes a volume that an operation made and put nothing into: its type directories, then
// the volume. True when the volume is gone; one that holds any object stays.
bool RemoveEmptyVolume(const std::string& VolumeDir);

// Listings. The readers are false when the directory could not be read to its end (logged);
// the names read before stay in the list.
bool ReadDirNames(const std::string& Path, vcl::TStringList& List);
// Files, when given, receives each listed program's file name, in the order of List.
bool ReadProgramNames(const std::string& Path, vcl::TStringList& List, vcl::TStringList* Files = nullptr);
// The file name of a program node's program, as its directory holds it: the node shows it
// without its trailing blanks, and a name need not be padded to 16 characters.
std::string ProgramFileName(const vcl::TTreeNode* Node);
void SetProgramFileName(vcl::TTreeNode* Node, const std::string& File);
void ListVolumeSamples(vcl::TTreeNode* Node);
void ListVolumeSampleBanks(vcl::TTreeNode* Node);
void ListProgramItems(vcl::TTreeNode* Node);

// True for the names every directory walk skips: ".", "..", "sfserrlog" and "sfserram", and
// the temporary names of objects that an import is putting in place and of its records.
bool IsSkippedDirName(const std::string& Name);

// ---- Floppy and .a3k archive imports -------------------------------------------------------

// Unpacks an .a3k archive that the system wrote into a volume of the current partition,
// after the user confirmed its description. Each object takes its place whole or leaves its
// name as it was, an object already there giving way to the new one; a sample goes together
// with the waveforms it names in the same archive. One object that fails costs only itself
// and its group; the last box names each one not placed. True when every object it meant to
// write was placed.
bool ImportPakArchive(const std::string& FileName);

// Copies a YAMAHA.SYM floppy archive (the directory file and the numbered data files beside
// it) into a volume of the current partition, object by object as the archive import does;
// true when every entry it meant to copy was placed.
bool ImportSymFile(const std::string& FileName);

// (end of floppy and .a3k archive imports)

// ---- Volume sizes, the type-directory transfer, CD staging and the volume export ----------

// Transfer totals of the running operation: set by the operation that starts a transfer,
// advanced by the type-directory transfer.
extern int32_t TotalBytes;
extern int32_t DoneBytes;
extern int32_t BytesPerStep;
// Listings and files the running transfer could not move (each one reported); set to 0 by
// the operation that starts it. A result is whole only while this stays 0.
extern int32_t TransferFailures;
// What those failures left out, by A3k path (an object, or a listing that could not be read
// to its end), in the order they came; emptied with TransferFailures.
extern vcl::TStringList TransferMissing;

// Units of work per gauge step for a measured total (bytes or frames): the total divided by
// the gauge maximum, the maximum itself for a total of 0, and at least 1.
int32_t UnitsPerStep(int32_t total, int32_t max_value);
// The gauge steps to advance when `units` more are done after `done`: the steps that the
// running total crosses, so that what a piece leaves short of a step carries to the next
// and the gauge ends at the total divided by the units per step.
int32_t GaugeSteps(int64_t done, int64_t units, int32_t units_per_step);

// Used bytes of a volume ("H:S:P\VOLUME"): the sum of its type directories' sizes.
int32_t VolumeSize(const std::string& Volume);
// The sum of the sizes of the files in a directory path ending with "\".
int32_t DirSize(const std::string& Directory);

// The check byte the sampler expects beside each name of a CD index record.
uint8_t NameCheckByte(const std::string& Text);

// One 32-byte record of a CD index file ("0000"): check byte, 16-byte name, check byte,
// 14-byte DOS name; names longer than their field are cut, shorter ones end in NULs.
class CDIndexRecord {
 public:
  static constexpr int64_t kSize = 32;
  CDIndexRecord(const std::string& Name, const std::string& DosName);
  const unsigned char* Bytes() const { return Bytes_; }
  void AppendTo(vcl::TStream& Index) const;

 private:
  unsigned char Bytes_[kSize];
};

class TzulPak;

// Copies every file of Volume's type directory off the disk. Staging mode (Archive null):
// into Destination/Type/ on the PC as F001, F002, ... with their index file "0000".
// Archive mode (Destination empty): as entries "VOLUME\TYPE\ITEM" of the open archive.
// Returns the number of files copied.
int32_t TransferTypeDir(const std::string& Volume, const std::string& Destination, const std::string& Type,
                        TzulPak* Archive);

// The creator tag that marks the system's own archives.
inline constexpr const char* CreatorTag = "BrimvalePC";
// Marks a new archive as the system's own (creator tag, version 1, revision 0) and stores the
// description (lines ended by CR LF) as its entry 0.
void BeginVolumeArchive(TzulPak& Archive, const std::string& Description);

// Adds the objects of every listed volume to the open archive, with an activity window.
void SaveVolumesToPak(TzulPak& Archive, const vcl::TStringList& Volumes);
// Adds the objects of one volume and logs its report.
void AddVolumeToPak(TzulPak& Archive, const std::string& Volume);

// Keeps the main window disabled while an operation's loop lets messages through. Meanwhile
// VolumeOperationRunning() is true: a close request then must wait, since closing unloads
// the driver under the running operation; the window hears when the last guard ends.
class MainWindowBusy {
 public:
  MainWindowBusy();
  ~MainWindowBusy();
  MainWindowBusy(const MainWindowBusy&) = delete;
  MainWindowBusy& operator=(const MainWindowBusy&) = delete;

 private:
  TVolumeWindow* window_;
};
bool VolumeOperationRunning();

// Stages the listed volumes ("H:S:P\VOLUME") below BaseDir as a tree the sampler reads from
// a CD: a fresh 8-hex-digit directory (BaseDir itself when it does not exist) with the volume
// index, one directory per volume and the disk-name file; README.TXT goes into BaseDir. The
// tree is built under a hidden name beside where it will stand and takes its name only whole,
// never over a name taken meanwhile; what a crashed staging left there is removed first.
void StageVolumesForCD(const std::string& BaseDir, const std::string& DiskName, const vcl::TStringList& Volumes);
// Stages the five type directories of one volume into its directory of the tree, with its
// report in the log.
void CopyVolumeToCDDir(const std::string& VolumeDir, const std::string& Volume);

// (end of sizes, transfer, staging and export)

// ---- WAV import ----------------------------------------------------------------------------

// Imports one WAV file of 44100 Hz 16-bit mono (after the reader's conversion) as a waveform
// and a sample naming it, in the volume "ImportedWAVFiles" of the current partition. True
// when both were saved; exceptions of the WAV reader travel on.
bool ImportWavFile(const std::string& FileName);

// (end of WAV import)
