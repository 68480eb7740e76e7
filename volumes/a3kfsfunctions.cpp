#include "volumes/a3kfsfunctions.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "disk/A3kPROGClass.h"
#include "disk/A3kSYMFile.h"
#include "disk/brimvaleutils.h"
#include "disk/zentrioInterface.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Strings.h"
#include "platform/vcl/SysUtils.h"

int32_t PartitionCount = 0;
TActivityWindow* ActivityForm = nullptr;

namespace {

TVolumeWindow* Window = nullptr;

void Log(const std::string& Msg) { VolumeWindow().SystemLog(Msg); }

void Hourglass() { vcl::SetCursor(VolumeWindow().Form(), vcl::crHourGlass); }
void DefaultCursor() { vcl::SetCursor(VolumeWindow().Form(), vcl::crDefault); }

// The activity window of one operation, closed and freed on every way out.
class ActivityScope {
 public:
  explicit ActivityScope(const std::string& caption) : form_(VolumeWindow().CreateActivityForm()) {
    ActivityForm = form_.get();
    form_->SetCaption(caption);
    form_->Show();
  }
  ~ActivityScope() {
    form_->Close();
    ActivityForm = nullptr;
  }
  ActivityScope(const ActivityScope&) = delete;
  ActivityScope& operator=(const ActivityScope&) = delete;
  TActivityWindow& operator*() { return *form_; }

 private:
  std::unique_ptr<TActivityWindow> form_;
};

void SortCaseInsensitive(vcl::TStringList& list) {
  std::sort(list.begin(), list.end(),
            [](const std::string& a, const std::string& b) { return vcl::LocaleCompareText(a, b) < 0; });
}

// The text of s up to its first NUL, at most n bytes.
std::string Field(const char* s, size_t n) { return std::string(s, strnlen(s, n)); }

std::string TrimRight(const std::string& s) {
  size_t end = s.size();
  while (end > 0 && static_cast<unsigned char>(s[end - 1]) <= ' ') --end;
  return s.substr(0, end);
}

// Walks a directory, handing every name that is not skipped to `each`; logs a directory
// that cannot be opened.
template <typename F>
void WalkDir(const std::string& Path, vcl::TStringList& List, F each) {
  Hourglass();
  List.clear();
  int32_t handle = a3kOpenDir(Path.c_str(), 0);
  if (handle < 0) {
    Log("Unable to build item list : " + Path);
    Log(std::string(" Error: ") + a3ksfsErrorText(handle));
    DefaultCursor();
    return;
  }
  DirEntry entry;
  while (a3kReadDirEnt(handle, &entry) == 0) {
    std::string name = DirEntryName(entry);
    if (!IsSkippedDirName(name)) each(name);
  }
  a3kCloseDir(handle);
  DefaultCursor();
}

void AddPoolItems(vcl::TTreeNode* Node, const char* type_dir, vcl::TStringList& list, const char* heading,
                  int image, const char* type, bool scroll) {
  Hourglass();
  TVolumeWindow& w = VolumeWindow();
  ReadDirNames(w.PartitionPath() + "\\" + Node->Text() + type_dir, list);
  if (!list.empty()) {
    Log(Node->Text() + heading);
    vcl::TListView* pool = w.SPoolLV();
    pool->Items().BeginUpdate();
    for (const std::string& name : list) {
      Log(" \\ " + name);
      vcl::TListItem* item = pool->Items().Add();
      item->SetCaption(name);
      item->SetImageIndex(image);
      item->SubItems().Add(type);
      if (scroll) item->MakeVisible(false);
    }
    pool->Items().EndUpdate();
    pool->AlphaSort();
  }
  DefaultCursor();
}

}  // namespace

void SetVolumeWindow(TVolumeWindow* window) { Window = window; }

TVolumeWindow& VolumeWindow() {
  if (!Window) throw vcl::Exception("The volume operations have no main window.");
  return *Window;
}

bool IsSkippedDirName(const std::string& Name) {
  return Name == "." || Name == ".." || Name == "sfserrlog" || Name == "sfserram";
}

// ---- mount, rescan, tree --------------------------------------------------------------------

void MountAllPartitions() {
  TVolumeWindow& w = VolumeWindow();
  Log("-- Mounting ...");
  {
    ActivityScope activity("Mounting all SFS partitions...");
    (*activity).ShowProgress("Mounting all SFS partitions...", 50);
    int32_t n = a3kMountAll();
    if (n < 0) {
      Log(std::string("Error Mounting partitions: ") + a3ksfsErrorText(n));
    } else {
      PartitionCount = n;
      Log(std::to_string(n) + " partitions mounted...");
      QComboBox* list = w.PartitionList();
      list->clear();
      // Each item keeps the driver's bytes beside the text it shows.
      if (n == 0) list->addItem("<insert a3k disk>", QByteArray("<insert a3k disk>"));
      for (int32_t i = 0; i < n; ++i) {
        char name[64] = {};
        char path[12] = {};
        if (a3kgetVolPath(i, name, path) != 0) continue;
        std::string item = Field(path, sizeof path) + " " + Field(name, sizeof name);
        (*activity).ShowProgress(item, 50 / n);
        Log(std::to_string(i) + "=" + item);
        list->addItem(vcl::ToQString(item), QByteArray::fromStdString(item));
      }
      // Selecting here runs no change handler: that one answers the user only.
      list->setCurrentIndex(list->count() > 0 ? 0 : -1);
      w.PartitionPath() = list->count() > 0 ? StrBefore(list->itemData(0).toByteArray().toStdString(), " ") : "";
      BuildVolumeTree();
      w.VolTree()->SetSelected(w.VolTree()->GetNodeAt(10, 10));
      w.SPoolLV()->Items().Clear();
    }
  }
  Log("-- Ready.");
}

void RescanPartitions() {
  Hourglass();
  Log("-- Rescan.");
  int32_t r = a3kUnMountAll();
  if (r != 0)
    Log(std::string("Error unmounting partitions: ") + a3ksfsErrorText(r));
  else
    MountAllPartitions();
  DefaultCursor();
}

void BuildVolumeTree() {
  TVolumeWindow& w = VolumeWindow();
  Hourglass();
  vcl::TTreeView* tree = w.VolTree();
  tree->Items().Clear();
  vcl::TStringList& volumes = w.VolumeList();
  ReadDirNames(w.PartitionPath(), volumes);
  SortCaseInsensitive(volumes);
  for (const std::string& v : volumes) {
    vcl::TTreeNode* node = tree->Items().Add(nullptr, v);
    node->SetImageIndex(1);
    node->SetSelectedIndex(5);
    Log("Volume: [" + v + "] ");
    vcl::TStringList& programs = w.ProgramList();
    ReadProgramNames(w.PartitionPath() + "\\" + v + "\\" + "PROG" + "\\", programs);
    SortCaseInsensitive(programs);
    for (const std::string& p : programs) {
      vcl::TTreeNode* child = tree->Items().AddChild(node, p);
      child->SetImageIndex(2);
      child->SetSelectedIndex(6);
    }
  }
  DefaultCursor();
}

// ---- listings -------------------------------------------------------------------------------

void ReadDirNames(const std::string& Path, vcl::TStringList& List) {
  WalkDir(Path, List, [&](const std::string& name) { List.push_back(name); });
}

void ReadProgramNames(const std::string& Path, vcl::TStringList& List) {
  WalkDir(Path, List, [&](const std::string& name) {
    TA3kProg program(Path + name);
    if (program.LoadName())
      List.push_back(TrimRight(name) + " : " + program.ProgramName);
    else
      vcl::ApplicationMessageBox("Can't Open Program File", "Fatal Error", vcl::MB_OKCANCEL);
  });
}

void ListVolumeSamples(vcl::TTreeNode* Node) {
  AddPoolItems(Node, "\\SBNK\\", VolumeWindow().SampleList(), " Volume Sample List:", 4, "Sample", true);
}

void ListVolumeSampleBanks(vcl::TTreeNode* Node) {
  AddPoolItems(Node, "\\SBAC\\", VolumeWindow().SampleBankList(), " Volume SBank List:", 3, "Sample Bank", false);
}

void ListProgramItems(vcl::TTreeNode* Node) {
  TVolumeWindow& w = VolumeWindow();
  std::string file = PadRight(StrBefore(Node->Text(), " : "), 16);
  std::string path = w.PartitionPath() + "\\" + Node->Parent()->Text() + "\\PROG\\" + file;
  Hourglass();
  TA3kProg program(path);
  if (program.Load()) {
    vcl::TListView* view = w.ProgEditLV();
    view->Items().Clear();
    int32_t banks = std::min<int32_t>(program.noOfBank(), TA3kProg::MaxBanks);
    for (int32_t i = 0; i < banks; ++i) {
      vcl::TListItem* item = view->Items().Add();
      item->SetCaption(program.BankName(i));
      item->SetImageIndex(4);
    }
  } else {
    vcl::ApplicationMessageBox("Can't Open Program File", "Fatal Error", vcl::MB_OKCANCEL);
  }
  DefaultCursor();
}

// ---- Floppy and .a3k archive imports -------------------------------------------------------

namespace {

const char* const TypeDirs[] = {"PROG", "SMPL", "SBAC", "SEQU", "SBNK"};

// Whether a path inside the partition names an object of the given volume: the volume, one
// of the five type directories and an item name without "\" or ":". Anything else would
// write into another volume or outside the volume's layout.
bool InsideVolume(const std::string& Target, const std::string& Volume) {
  if (Target.compare(0, Volume.size() + 1, Volume + "\\") != 0) return false;
  std::string rest = Target.substr(Volume.size() + 1);
  std::string type = StrBefore(rest, "\\");
  std::string item = rest.size() > type.size() ? rest.substr(type.size() + 1) : "";
  bool known = std::any_of(std::begin(TypeDirs), std::end(TypeDirs), [&](const char* t) { return type == t; });
  return known && !item.empty() && item.find_first_of("\\:") == std::string::npos;
}

void MakeVolumeDirs(const std::string& volume_dir) {
  a3kMkDir(volume_dir.c_str());
  for (const char* t : TypeDirs) a3kMkDir((volume_dir + "\\" + t).c_str());
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

bool ImportSymFile(const std::string& FileName) {
  TVolumeWindow& w = VolumeWindow();
  TA3kSYMFile sym(FileName);
  ActivityScope activity("Importing YAMAHA.SYM floppy file...");
  (*activity).ShowProgress("Importing SYM File...", 0);
  sym.ReadDirectory();
  const std::string volume = sym.VolumeName();
  const std::string volume_dir = w.PartitionPath() + "\\" + volume;
  Log("Creating Volume : [" + volume_dir + "]");
  MakeVolumeDirs(volume_dir);
  int32_t n = sym.MatchDataFiles();
  Log("Importing " + std::to_string(n) + " files from YAMAHA.SYM (floppy) archive");
  Log("Sym Import started: " + vcl::DateTimeToStr(vcl::Now()));
  const int32_t step = sym.PairCount > 0 ? (*activity).MaxValue() / sym.PairCount : 0;
  bool result = false;
  for (const TA3kSYMFile::TPair& pair : sym.Pairs) {
    if (Upper(pair.Source).find("A3000_SY.") != std::string::npos || StripUnprintable(pair.Source).empty() ||
        StripUnprintable(pair.Target).empty())
      continue;
    if (!InsideVolume(pair.Target, volume)) {
      Log("Skipping entry outside the volume : [" + pair.Target + "]");
      continue;
    }
    std::string message = "->" + pair.Source;
    Log(message);
    int32_t rc = a3kLocalToSfs(pair.Source.c_str(), (w.PartitionPath() + "\\" + pair.Target).c_str(), A3kCreateType);
    (*activity).ShowProgress(message, step);
    if (rc < 0)
      Log("Could not copy " + pair.Source + " : " + a3ksfsErrorText(rc));
    else
      result = true;
  }
  Log("Sym Import finished: " + vcl::DateTimeToStr(vcl::Now()));
  return result;
}

// (end of floppy and .a3k archive imports)

// ---- Volume sizes, the type-directory transfer, CD staging and the volume export ----------

// (end of sizes, transfer, staging and export)

// ---- Imports: .a3k archives, floppy archives and WAV files ---------------------------------

// (end of imports)
