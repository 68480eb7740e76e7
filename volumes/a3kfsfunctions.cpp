#include "volumes/a3kfsfunctions.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "disk/A3kPROGClass.h"
#include "disk/A3kSBNKClass.h"
#include "disk/A3kSMPLClass.h"
#include "disk/A3kSYMFile.h"
#include "disk/FailureReport.h"
#include "disk/ObjectFrame.h"
#include "disk/brimvaleutils.h"
#include "disk/zentrioInterface.h"
#include "formats/Pak.h"
#include "formats/waveio.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/FieldText.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/IoFaults.h"
#include "platform/vcl/ReplacementFile.h"
#include "platform/vcl/Strings.h"
#include "platform/vcl/SysUtils.h"
#include "volumes/CrashRecovery.h"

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

void SortCaseInsensitive(vcl::TStringList& list) { vcl::SortLocaleText(list); }

std::string TrimRight(const std::string& s) {
  size_t end = s.size();
  while (end > 0 && static_cast<unsigned char>(s[end - 1]) <= ' ') --end;
  return s.substr(0, end);
}

// Walks a directory, handing every name that is not skipped to `each`; logs a directory
// that cannot be opened or read to its end, and is then false. An import's listing
// (`for_import`) lists a directory that is not there yet as empty, and shows a failure,
// which stops the import, in a box as well.
template <typename F>
bool WalkDir(const std::string& Path, vcl::TStringList& List, F each, bool for_import = false) {
  Hourglass();
  List.clear();
  TDirListing dir(Path);
  if (for_import && dir.Result() == A3kNoSuchFile) {
    DefaultCursor();
    return true;
  }
  for (std::string name; dir.Next(name);) each(name);
  dir.Close();
  if (!dir.Complete()) {
    const std::string error = std::string(" Error: ") + DriverText(dir.Result());
    Log("Unable to build item list : " + Path);
    Log(error);
    if (for_import)
      FatalErrorBox("Unable to build item list : " + Path + error);
  }
  DefaultCursor();
  return dir.Complete();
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
  return Name == "." || Name == ".." || Name == "sfserrlog" || Name == "sfserram" || IsTemporaryObjectName(Name);
}

TDirListing::TDirListing(const std::string& Path, bool Hidden) : handle_(a3kOpenDir(Path.c_str(), 0)), hidden_(Hidden) {
  if (handle_ < 0) {
    result_ = handle_;
    done_ = true;
  }
}

TDirListing::~TDirListing() { Close(); }

bool TDirListing::Next(std::string& Name) {
  while (!done_) {
    DirEntry entry;
    const int32_t r = a3kReadDirEnt(handle_, &entry);
    if (r != 0) {
      // Only the driver's end of file ends a listing; any other result is a failed read.
      done_ = true;
      result_ = r == A3kEndOfFile ? 0 : r;
      break;
    }
    Name = DirEntryName(entry);
    if (!IsSkippedDirName(Name) || (hidden_ && IsTemporaryObjectName(Name))) return true;
  }
  return false;
}

int32_t TDirListing::Close() {
  const int32_t r = handle_ >= 0 ? a3kCloseDir(handle_) : 0;
  handle_ = -1;
  return r;
}

bool MakeVolumeDirs(const std::string& VolumeDir, const TypeOrder& Types, bool* Made) {
  std::vector<std::string> dirs{VolumeDir};
  for (const char* type : Types) dirs.push_back(VolumeDir + "\\" + type);
  bool made = false;
  for (const std::string& dir : dirs) {
    const int32_t r = a3kMkDir(dir.c_str());
    if (dir == VolumeDir) made = r >= 0;
    if (Made) *Made = made;
    if (r >= 0 || r == A3kNameExists) continue;
    // Said here, with the driver's own reason, rather than later as a missing directory.
    const std::string text = "Could not make directory [" + dir + "] on A3k disk - " + DriverText(r);
    FatalErrorBoxAndLog(text, text);
    // A volume with part of its type directories is no volume the sampler shows.
    if (made && RemoveEmptyVolume(VolumeDir) && Made) *Made = false;
    return false;
  }
  return true;
}

bool RemoveEmptyVolume(const std::string& VolumeDir) {
  std::vector<std::string> removed;
  for (const char* type : TypeDirectories)
    if (a3kFRm((VolumeDir + "\\" + type).c_str()) >= 0) removed.push_back(VolumeDir + "\\" + type);
  if (a3kFRm(VolumeDir.c_str()) >= 0) {
    Log("Removed empty volume : [" + VolumeDir + "]");
    return true;
  }
  // A volume that stays keeps all its type directories.
  for (const std::string& dir : removed) a3kMkDir(dir.c_str());
  return false;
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
      Log(std::string("Error Mounting partitions: ") + DriverText(n));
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
        // What a crash left is put right before the tree shows the partition.
        RecoverAtFirstMount(vcl::FieldText(path, sizeof path));
        std::string item = vcl::FieldText(path, sizeof path) + " " + vcl::FieldText(name, sizeof name);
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
    Log(std::string("Error unmounting partitions: ") + DriverText(r));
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
    vcl::TStringList files;
    ReadProgramNames(w.PartitionPath() + "\\" + v + "\\" + "PROG" + "\\", programs, &files);
    // Sorted by their texts, each keeping its file.
    std::vector<std::pair<std::string, std::string>> listed;
    for (size_t i = 0; i < programs.size(); ++i) listed.emplace_back(programs[i], files[i]);
    std::stable_sort(listed.begin(), listed.end(),
                     [](const auto& a, const auto& b) { return vcl::LocaleCompareText(a.first, b.first) < 0; });
    programs.clear();
    for (const auto& [text, file] : listed) {
      programs.push_back(text);
      vcl::TTreeNode* child = tree->Items().AddChild(node, text);
      SetProgramFileName(child, file);
      child->SetImageIndex(2);
      child->SetSelectedIndex(6);
    }
  }
  DefaultCursor();
}

// ---- listings -------------------------------------------------------------------------------

bool ReadDirNames(const std::string& Path, vcl::TStringList& List) {
  return WalkDir(Path, List, [&](const std::string& name) { List.push_back(name); });
}

bool ReadProgramNames(const std::string& Path, vcl::TStringList& List, vcl::TStringList* Files) {
  if (Files) Files->clear();
  return WalkDir(Path, List, [&](const std::string& name) {
    TA3kProg program(Path + name);
    if (program.LoadName()) {
      List.push_back(TrimRight(name) + " : " + program.ProgramName);
      if (Files) Files->push_back(name);
    } else {
      FatalErrorBox("Can't Open Program File");
    }
  });
}

std::string ProgramFileName(const vcl::TTreeNode* Node) {
  const QVariant file = Node->data(0, Qt::UserRole);
  // A node the tree was not built with: its text, padded as the sampler pads names.
  if (!file.isValid()) return PadRight(StrBefore(Node->Text(), " : "), 16);
  return file.toByteArray().toStdString();
}

void SetProgramFileName(vcl::TTreeNode* Node, const std::string& File) {
  Node->setData(0, Qt::UserRole, QByteArray::fromStdString(File));
}

void ListVolumeSamples(vcl::TTreeNode* Node) {
  AddPoolItems(Node, "\\SBNK\\", VolumeWindow().SampleList(), " Volume Sample List:", 4, "Sample", true);
}

void ListVolumeSampleBanks(vcl::TTreeNode* Node) {
  AddPoolItems(Node, "\\SBAC\\", VolumeWindow().SampleBankList(), " Volume SBank List:", 3, "Sample Bank", false);
}

void ListProgramItems(vcl::TTreeNode* Node) {
  TVolumeWindow& w = VolumeWindow();
  std::string path = w.PartitionPath() + "\\" + Node->Parent()->Text() + "\\PROG\\" + ProgramFileName(Node);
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
    FatalErrorBox("Can't Open Program File");
  }
  DefaultCursor();
}

// ---- Floppy and .a3k archive imports -------------------------------------------------------

namespace {

// Whether a path inside the partition names an object of the given volume: the volume, one
// of the five type directories and an item name without "\" or ":". Anything else would
// write into another volume or outside the volume's layout.
bool InsideVolume(const std::string& Target, const std::string& Volume) {
  if (Target.compare(0, Volume.size() + 1, Volume + "\\") != 0) return false;
  std::string rest = Target.substr(Volume.size() + 1);
  std::string type = StrBefore(rest, "\\");
  std::string item = rest.size() > type.size() ? rest.substr(type.size() + 1) : "";
  // A temporary name would hide the object from every listing.
  return IsTypeDirectory(type) && !item.empty() && item.find_first_of("\\:") == std::string::npos &&
         !IsTemporaryObjectName(item);
}

// Up to `count` bytes from the start of a PC file; fewer where it cannot be read.
std::string FileHead(const std::string& Path, size_t count) {
  std::string bytes(count, '\0');
  try {
    vcl::TFileStream file(Path, vcl::fmOpenRead | vcl::fmShareDenyNone);
    bytes.resize(static_cast<size_t>(file.ReadUpTo(bytes.data(), static_cast<int64_t>(count))));
  } catch (const vcl::Exception&) {
    bytes.clear();
  }
  return bytes;
}

// The objects of one import: each staged under a temporary name, then placed with the
// objects it goes with, and whatever was not placed named at the end. A sample goes with the
// waveforms it names in the same import; samples that share a waveform go together.
class ObjectImport {
 public:
  // Writes the object at the temporary path; false after its own box, with `why` saying in a
  // few words what went wrong.
  using Writer = std::function<bool(const std::string& Temp, std::string& Why)>;

  ObjectImport() = default;

  // The first bytes of an object as its source holds them (fewer where there are fewer).
  using Head = std::function<std::string()>;

  // Its number, for Together. For a sample, `SourceHead` tells the waveforms it names where
  // its staged copy cannot be read: one that failed still holds them back.
  size_t Add(const std::string& Path, const Writer& Write, Head SourceHead = {}) {
    Item item{Path, -1, "", std::move(SourceHead)};
    item.id = placer_.Stage(Path, [&](const std::string& temp) { return Write(temp, item.why); }, RoleOf(Path));
    if (item.id < 0 && item.why.empty()) item.why = "could not be written";
    items_.push_back(std::move(item));
    return items_.size() - 1;
  }
  // Two objects known to go together, without reading them.
  void Together(size_t a, size_t b) { together_.emplace_back(a, b); }
  // An object that could not even be staged.
  size_t Fail(const std::string& Path, const std::string& Why, std::string SourceHead = {}) {
    items_.push_back({Path, -1, Why, [head = std::move(SourceHead)] { return head; }});
    return items_.size() - 1;
  }
  bool Staged(size_t i) const { return items_[i].id >= 0; }
  // An entry that is no object of the volume, refused unread: named, but in no group.
  void Skip(const std::string& Name, const std::string& Why) { skipped_.push_back({Name, Why}); }

  // Places each group of staged objects, all of it or none.
  void PlaceAll() {
    std::vector<size_t> root(items_.size());
    for (size_t i = 0; i < root.size(); ++i) root[i] = i;
    auto find = [&](size_t i) {
      while (root[i] != i) i = root[i] = root[root[i]];
      return i;
    };
    std::map<std::string, std::vector<size_t>> waves;  // item name -> the waveforms of that name
    for (size_t i = 0; i < items_.size(); ++i)
      if (RoleOf(items_[i].path) == ObjectPlacer::Role::Waveform) waves[ItemOf(items_[i].path)].push_back(i);
    for (auto [a, b] : together_) root[find(a)] = find(b);
    for (size_t i = 0; i < items_.size(); ++i) {
      if (RoleOf(items_[i].path) != ObjectPlacer::Role::Sample ||
          std::any_of(together_.begin(), together_.end(), [&](auto t) { return t.first == i || t.second == i; }))
        continue;
      // One that can be read neither way, or is too short to name a waveform, stands alone.
      std::string left, right;
      if (items_[i].id < 0 || !TA3kSBank::PeekWaveNames(placer_.StagedPath(items_[i].id), left, right)) {
        const std::string head = items_[i].head ? items_[i].head() : std::string();
        if (!TA3kSBank::WaveNamesIn(reinterpret_cast<const uint8_t*>(head.data()), head.size(), left, right))
          continue;
      }
      for (const std::string* name : {&left, &right})
        if (auto w = waves.find(*name); !name->empty() && w != waves.end())
          for (size_t j : w->second) root[find(j)] = find(i);
    }
    std::vector<size_t> order;  // the groups by their first object
    std::map<size_t, std::vector<size_t>> groups;
    for (size_t i = 0; i < items_.size(); ++i) {
      auto& members = groups[find(i)];
      if (members.empty()) order.push_back(find(i));
      members.push_back(i);
    }
    for (size_t g : order) {
      const std::vector<size_t>& members = groups[g];
      auto failed = std::find_if(members.begin(), members.end(), [&](size_t i) { return items_[i].id < 0; });
      if (failed != members.end()) {
        for (size_t i : members)
          if (items_[i].id >= 0) items_[i].why = "goes with " + items_[*failed].path + ", which was not imported";
        continue;
      }
      std::vector<int> ids;
      for (size_t i : members) ids.push_back(items_[i].id);
      std::string failure;
      if (!placer_.PlaceGroup(ids, failure))
        for (size_t i : members)
          if (!placer_.Placed(items_[i].id))
            items_[i].why = members.size() > 1 ? "it and the objects with it could not be put in place - " + failure
                                               : "could not be put in place - " + failure;
    }
    placer_.Discard();
  }

  int32_t Meant() const { return static_cast<int32_t>(items_.size() + skipped_.size()); }
  int32_t Placed() const {
    return static_cast<int32_t>(
        std::count_if(items_.begin(), items_.end(), [&](const Item& i) { return placer_.Placed(i.id); }));
  }
  bool Whole() const { return Meant() > 0 && Placed() == Meant() && placer_.Leftovers().empty(); }

  // What stayed behind, and one box that names each object not placed and why; `NewVolume`,
  // a volume made for this import that none of its objects went into and that could not be
  // removed again.
  void Report(const std::string& Source, const std::string& NewVolume = "") const {
    for (const std::string& note : placer_.Notes()) Log(note);
    for (const std::string& text : placer_.Leftovers()) FatalErrorBox(text);
    if (Placed() == Meant()) return;
    std::string text = "Imported " + std::to_string(Placed()) + " of " + std::to_string(Meant()) + " objects from " +
                       Source + ". Not imported:";
    for (const Item& i : items_)
      if (!placer_.Placed(i.id)) {
        text += "\n" + i.path + " - " + i.why;
        Log("Not imported : [" + i.path + "] " + i.why);
      }
    for (const auto& [name, why] : skipped_) text += "\n" + name + " - " + why;
    if (Placed() == 0 && !NewVolume.empty()) text += "\nThe new volume " + NewVolume + " was left empty.";
    vcl::ApplicationMessageBox(text, "Import incomplete", vcl::MB_OK);
  }

 private:
  struct Item {
    std::string path;
    int id;
    std::string why;
    Head head;
  };

  static std::string ItemOf(const std::string& path) { return path.substr(path.rfind('\\') + 1); }
  static ObjectPlacer::Role RoleOf(const std::string& path) {
    const std::string type = A3kPathType(path);
    return type == "SMPL" ? ObjectPlacer::Role::Waveform
                          : type == "SBNK" ? ObjectPlacer::Role::Sample : ObjectPlacer::Role::Other;
  }

  ObjectPlacer placer_;
  std::vector<Item> items_;
  std::vector<std::pair<size_t, size_t>> together_;
  std::vector<std::pair<std::string, std::string>> skipped_;
};

}  // namespace

bool ImportPakArchive(const std::string& FileName) {
  TVolumeWindow& w = VolumeWindow();
  ActivityScope activity("Importing .a3k ArKive file ...");
  Log("Importing .A3k ArKive [ " + FileName + " ] to A3k Disk...");
  // Read only: a refused, foreign or imported archive stays byte for byte as it was.
  TzulPak pak(FileName, false, TzulPakAccess::ReadOnly);
  const TzulPakHeader& header = pak.Header();
  if (header.GetDescription() != CreatorTag || header.Version() > 1 || header.Revision() != 0) {
    Log(".A3k ArKive " + FileName + " is not compatible with this version of Brimvale.  Please upgrade.");
    return false;
  }
  const TzulPakDirectory& dir = pak.Directory();
  if (dir.Count() == 0) {
    Log(".A3k ArKive " + FileName + " holds no description and no objects; nothing was imported.");
    return false;
  }
  (*activity).ShowProgress("Retrieving ArKive text ...", 0);
  vcl::TMemoryStream text;
  pak.ExtractFile(0, text);
  std::string description(reinterpret_cast<const char*>(text.Memory()), static_cast<size_t>(text.Size()));
  if (w.RunArchiveDetailsImport(description) != vcl::mrOk) {
    Log("Import of " + FileName + " .a3k ArKive file was cancelled by the user.");
    return false;
  }
  // The volume is named by the first object; an archive of the description alone names none.
  const std::string volume = dir.Count() < 2 ? "" : A3kPathVolume(w.PartitionPath() + "\\" + dir.Items(1).GetName());
  const std::string volume_dir = w.PartitionPath() + "\\" + volume;
  // A volume is made only for an archive that brings something to put into it.
  bool any = false;
  for (int32_t i = 1; i < dir.Count() && !any; ++i)
    any = !volume.empty() && InsideVolume(dir.Items(i).GetName(), volume);
  if (!any) {
    vcl::ApplicationMessageBox(".A3k ArKive " + FileName + " holds no object that can be imported.", "Import",
                               vcl::MB_OK);
    Log(".A3k ArKive " + FileName + " holds no object that can be imported.");
    return false;
  }
  Log("Making local directory : [" + volume_dir + "]");
  bool made = false;
  if (!MakeVolumeDirs(volume_dir, {"PROG", "SMPL", "SBNK", "SEQU", "SBAC"}, &made)) return false;
  const int32_t step = (*activity).MaxValue() / dir.Count();
  ObjectImport import;
  for (int32_t i = 1; i < dir.Count(); ++i) {
    vcl::ProcessMessages();
    (*activity).ShowProgress("Importing Item #" + std::to_string(i) + " from .a3k ArKive file.", step);
    const std::string name = dir.Items(i).GetName();
    if (!InsideVolume(name, volume)) {
      Log("Skipping ArKive entry outside the volume : [" + name + "]");
      import.Skip(name, "no object of the volume " + TrimRight(volume) + "; skipped");
      continue;
    }
    const std::string path = w.PartitionPath() + "\\" + name;
    vcl::TMemoryStream data;
    try {
      pak.ExtractFile(i, data);
    } catch (const vcl::Exception& e) {
      // One damaged entry costs only its object.
      Log("Could not read ArKive entry #" + std::to_string(i) + " : " + e.Message());
      // The waveforms a damaged sample names are held back with it, where its start can
      // still be read.
      vcl::TMemoryStream head;
      try {
        pak.ExtractHead(i, head, TA3kSBank::NamesEnd);
      } catch (const vcl::Exception&) {
        head.Clear();
      }
      import.Fail(path, "could not be read from the archive - " + e.Message(),
                  std::string(reinterpret_cast<const char*>(head.Memory()), static_cast<size_t>(head.Size())));
      continue;
    }
    Log("Copy " + std::to_string(i) + " = [" + path + "]");
    import.Add(path, [&](const std::string& temp, std::string& why) {
      int32_t fd = a3kFCreate(temp.c_str(), 1, A3kCreateType);
      if (fd < 0) {
        FatalErrorBox("Could not create new file on A3k disk - " + DriverText(fd));
        why = "could not be created - " + DriverText(fd);
        return false;
      }
      const auto size = static_cast<int32_t>(data.Size());
      int32_t done = size > 0 ? a3kFWrite(fd, data.Memory(), size) : 0;
      const bool whole = done == size;
      if (!whole) {
        why = "could not be written - " + ShortWriteText(done, done, size);
        FatalErrorBox("Could not write file - " + ShortWriteText(done, done, size));
      }
      return FinishSave(fd, temp, whole, "Could not write file - ");
    }, [head = std::string(reinterpret_cast<const char*>(data.Memory()),
                           static_cast<size_t>(std::min<int64_t>(data.Size(), TA3kSBank::NamesEnd)))] { return head; });
  }
  import.PlaceAll();
  // A volume made for this import and left empty goes again.
  const bool left = made && import.Placed() == 0 && !RemoveEmptyVolume(volume_dir);
  import.Report(FileName, left ? volume_dir : "");
  Log("Imported " + std::to_string(import.Placed()) + " of " + std::to_string(import.Meant()) +
      " files from .A3k ArKive [ " + FileName + " ]");
  return import.Whole();
}

bool ImportSymFile(const std::string& FileName) {
  TVolumeWindow& w = VolumeWindow();
  TA3kSYMFile sym(FileName);
  ActivityScope activity("Importing YAMAHA.SYM floppy file...");
  (*activity).ShowProgress("Importing SYM File...", 0);
  sym.ReadDirectory();
  const std::string volume = sym.VolumeName();
  const std::string volume_dir = w.PartitionPath() + "\\" + volume;
  // The pairs first, from the PC alone: a volume is made only for a floppy that brings
  // something to put into it.
  int32_t n = sym.MatchDataFiles();
  auto usable = [&](const TA3kSYMFile::TPair& pair) {
    return vcl::UpperCase(pair.Source).find("A3000_SY.") == std::string::npos &&
           !StripUnprintable(pair.Source).empty() && !StripUnprintable(pair.Target).empty();
  };
  if (std::none_of(sym.Pairs.begin(), sym.Pairs.end(),
                   [&](const TA3kSYMFile::TPair& p) { return usable(p) && InsideVolume(p.Target, volume); })) {
    vcl::ApplicationMessageBox(FileName + " holds no entry that can be imported.", "Import", vcl::MB_OK);
    Log(FileName + " holds no entry that can be imported.");
    return false;
  }
  Log("Creating Volume : [" + volume_dir + "]");
  bool made = false;
  if (!MakeVolumeDirs(volume_dir, {"PROG", "SMPL", "SBAC", "SEQU", "SBNK"}, &made)) return false;
  Log("Importing " + std::to_string(n) + " files from YAMAHA.SYM (floppy) archive");
  Log("Sym Import started: " + vcl::DateTimeToStr(vcl::Now()));
  const int32_t step = sym.PairCount > 0 ? (*activity).MaxValue() / sym.PairCount : 0;
  ObjectImport import;
  for (size_t i = 0; i < sym.Pairs.size(); ++i) {
    const TA3kSYMFile::TPair& pair = sym.Pairs[i];
    if (!usable(pair)) continue;
    if (!InsideVolume(pair.Target, volume)) {
      Log("Skipping entry outside the volume : [" + pair.Target + "]");
      import.Skip(pair.Target, "no object of the volume " + TrimRight(volume) + "; skipped");
      continue;
    }
    const std::string path = w.PartitionPath() + "\\" + pair.Target;
    std::string message = "->" + pair.Source;
    Log(message);
    if (pair.Missing) {
      char number[8];
      std::snprintf(number, sizeof number, ".%03d", static_cast<int>(i));
      const std::string why = std::string("no file numbered ") + number + " in " + sym.Dir;
      Log("Could not copy entry #" + std::to_string(i) + " : " + why);
      import.Fail(path, why);
    } else {
      import.Add(path, [&](const std::string& temp, std::string& why) {
        int32_t rc = a3kLocalToSfs(pair.Source.c_str(), temp.c_str(), A3kCreateType);
        if (rc < 0) {
          Log("Could not copy " + pair.Source + " : " + DriverText(rc));
          why = "could not be copied from " + pair.Source + " - " + DriverText(rc);
        }
        return rc >= 0;
      }, [source = pair.Source] { return FileHead(source, TA3kSBank::NamesEnd); });
    }
    (*activity).ShowProgress(message, step);
  }
  import.PlaceAll();
  // A volume made for this import and left empty goes again.
  const bool left = made && import.Placed() == 0 && !RemoveEmptyVolume(volume_dir);
  import.Report(FileName, left ? volume_dir : "");
  Log("Copied " + std::to_string(import.Placed()) + " of " + std::to_string(import.Meant()) +
      " files from YAMAHA.SYM (floppy) archive");
  Log("Sym Import finished: " + vcl::DateTimeToStr(vcl::Now()));
  return import.Whole();
}

// (end of floppy and .a3k archive imports)

// ---- Volume sizes, the type-directory transfer, CD staging and the volume export ----------

int32_t TotalBytes = 0;
int32_t DoneBytes = 0;
int32_t BytesPerStep = 0;
int32_t TransferFailures = 0;
vcl::TStringList TransferMissing;

namespace {

// The totals are 32-bit signed; a sum past their range wraps here, since a signed overflow
// would be undefined.
int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}


class SourceFile {
 public:
  explicit SourceFile(int32_t fd) : fd_(fd) {}
  ~SourceFile() { Close(); }
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;
  int32_t Get() const { return fd_; }
  void Close() {
    if (fd_ >= 0) a3kFClose(fd_);
    fd_ = -1;
  }

 private:
  int32_t fd_;
};

int32_t Running = 0;

void ReportUnreadable(const std::string& source_file, const std::string& reason) {
  ++TransferFailures;
  TransferMissing.push_back(source_file);
  FatalErrorBoxAndLog("Can't Open File" + source_file + " Error : " + reason,
                      "Can't Open File [" + source_file + "] Error : " + reason);
}

// A type directory that is there but could not be listed to its end: what it still held is
// missing, and the user is told so as for an object.
void ReportUnlisted(const std::string& source_dir, int32_t code) {
  ++TransferFailures;
  TransferMissing.push_back(source_dir);
  const std::string text = DriverText(code);
  Log(" Unable to xfer FILES : " + source_dir);
  Log(" Because of error: " + text);
  FatalErrorBox("Unable to xfer FILES : " + source_dir + " Because of error: " + text);
}

constexpr int32_t kReadSize = 1024;

// Why a read loop that ended after `got` of `size` bytes with result `r` failed; "" when the
// whole file came. The end shows as a negative result (or a read of 0); a file that ends
// before its size failed part-way.
std::string ReadFailure(int64_t got, int32_t size, int32_t r) {
  if (got >= size) return "";
  if (r < 0) return DriverText(r);
  return "the file ended after " + std::to_string(got) + " of " + std::to_string(size) + " bytes";
}

// Reads the open source file whole, in calls of at most 1024 bytes, straight into the memory
// stream, which ends up holding exactly the bytes read.
std::string ReadWhole(int32_t fd, int32_t size, vcl::TMemoryStream& dest) {
  int64_t room = int64_t{size} + kReadSize;  // the read that finds the end needs room too
  dest.SetSize(room);
  int64_t got = 0;
  int32_t r;
  for (;;) {
    if (got + kReadSize > room) {
      room *= 2;
      dest.SetSize(room);
    }
    if ((r = a3kFRead(fd, dest.Memory() + got, kReadSize)) <= 0) break;
    got += r;
  }
  dest.SetSize(got);
  return ReadFailure(got, size, r);
}

std::string DosName(int32_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "F%3.3d", n);
  return text;
}

[[noreturn]] void RaiseInOutError(const std::string& what, const std::string& path, const std::error_code& e) {
  throw vcl::Exception("I/O error: cannot " + what + " \"" + vcl::ShownName(path) + "\": " + e.message());
}

}  // namespace

int32_t UnitsPerStep(int32_t total, int32_t max_value) {
  if (total == 0) return max_value;
  int32_t units = max_value == 0 ? total : total / max_value;
  return units == 0 ? 1 : units;
}

int32_t GaugeSteps(int64_t done, int64_t units, int32_t units_per_step) {
  if (units_per_step <= 0 || units <= 0 || done < 0) return 0;
  return static_cast<int32_t>((done + units) / units_per_step - done / units_per_step);
}

// Only the outermost guard disables and enables: an inner one that enabled the window would
// let commands in while the outer operation still runs, and each toggle repaints it whole.
MainWindowBusy::MainWindowBusy() : window_(&VolumeWindow()) {
  if (Running++ == 0) window_->Form()->setEnabled(false);
}

MainWindowBusy::~MainWindowBusy() {
  if (--Running > 0) return;
  window_->Form()->setEnabled(true);
  window_->VolumeOperationsEnded();
}

bool VolumeOperationRunning() { return Running > 0; }

int32_t VolumeSize(const std::string& Volume) {
  int32_t sum = 0;
  for (const char* type : TypeDirectories) sum = WrapAdd(sum, DirSize(Volume + "\\" + type + "\\"));
  return sum;
}

namespace {
void ReportSizeError(int32_t code, const std::string& path) {
  const std::string text = DriverText(code);
  FatalErrorBoxAndLog("Error : " + text + "for file : " + path, "Error : " + text + " for file : " + path);
}
}  // namespace

int32_t DirSize(const std::string& Directory) {
  TDirListing dir(Directory);
  if (!dir.Opened()) return 0;
  int32_t sum = 0;
  for (std::string name; dir.Next(name);) {
    std::string path = Directory + name;
    SourceFile file(a3kFOpen(path.c_str(), 0, 0));
    if (file.Get() < 0) {
      ReportSizeError(file.Get(), path);
      continue;
    }
    // A negative size is a driver error, not bytes that the transfer would move.
    int32_t size = a3kGetFileSize(file.Get());
    if (size > 0) sum = WrapAdd(sum, size);
  }
  // The sum then falls short; the transfer lists the directory again and reports for itself.
  if (!dir.Complete()) ReportSizeError(dir.Result(), Directory);
  return sum;
}

uint8_t NameCheckByte(const std::string& Text) {
  static const uint8_t table[4] = {0xAA, 0x55, 0xC3, 0x3C};
  uint8_t value = 0;
  for (char c : Text) value = static_cast<uint8_t>((value ^ table[value & 3]) + static_cast<unsigned char>(c));
  return value;
}

CDIndexRecord::CDIndexRecord(const std::string& Name, const std::string& DosName) {
  std::memset(Bytes_, 0, sizeof Bytes_);
  const std::string name = Name.substr(0, 16);
  const std::string dos = DosName.substr(0, 14);
  Bytes_[0] = NameCheckByte(name);
  std::memcpy(Bytes_ + 1, name.data(), name.size());
  Bytes_[17] = NameCheckByte(dos);
  std::memcpy(Bytes_ + 18, dos.data(), dos.size());
}

void CDIndexRecord::AppendTo(vcl::TStream& Index) const { Index.WriteBuffer(Bytes_, kSize); }

int32_t TransferTypeDir(const std::string& Volume, const std::string& Destination, const std::string& Type,
                        TzulPak* Archive) {
  const std::string source_dir = Volume + "\\" + Type + "\\";
  TDirListing dir(source_dir);
  if (!dir.Opened()) {
    // A volume may lack a type directory; one that is there but cannot be read is a failure.
    if (dir.Result() == A3kNoSuchFile) {
      Log(" Unable to xfer FILES : " + source_dir);
      Log(" Because of error: " + DriverText(dir.Result()));
    } else {
      ReportUnlisted(source_dir, dir.Result());
    }
    return 0;
  }
  const bool staging = Archive == nullptr;
  // Staging writes PC files; in an archive the destination is an A3k-side name (\TYPE\F001).
  const std::string dest_dir = staging ? Destination + "/" + Type + "/" : "\\" + Type + "\\";
  const std::string index_path = dest_dir + "0000";
  std::optional<vcl::TFileStream> index;
  if (staging) {
    std::error_code e;
    if (!vcl::CreateDir(dest_dir, e)) RaiseInOutError("create directory", dest_dir, e);
    index.emplace(index_path, vcl::fmCreate);
  }

  int32_t n = 1;
  int32_t added = 0;
  {
    MainWindowBusy busy;
    for (;;) {
      vcl::ProcessMessages();
      std::string name;
      if (!dir.Next(name)) break;
      const std::string dos = DosName(n);
      const std::string dest_file = dest_dir + dos;
      const std::string source_file = source_dir + name;
      Log(source_file + "->" + vcl::ShownName(dest_file));

      SourceFile source(a3kFOpen(source_file.c_str(), 0, 0));
      if (source.Get() < 0) {
        ReportUnreadable(source_file, DriverText(source.Get()));
        continue;
      }
      const int32_t size = a3kGetFileSize(source.Get());
      if (size < 0) {
        ReportUnreadable(source_file, DriverText(size));
        continue;
      }
      // An empty object has nothing the sampler could load; the ones after it still count.
      if (size == 0) {
        Log("Empty file not transferred : [" + source_file + "]");
        continue;
      }
      // Collected whole, then written in one piece: one write per file, not per block.
      vcl::TMemoryStream data;
      if (const std::string failure = ReadWhole(source.Get(), size, data); !failure.empty()) {
        ReportUnreadable(source_file, failure);
        continue;
      }
      if (staging) {
        // A file cut short is never left: a staging that stops here removes its whole tree.
        vcl::TFileStream dest(dest_file, vcl::fmCreate);
        dest.WriteBuffer(data.Memory(), data.Size());
        dest.Close();
      } else {
        const std::string entry_name =
            A3kPathVolume(source_file) + "\\" + A3kPathType(source_file) + "\\" + A3kPathItem(source_file);
        Log("A3kPakDescription: [" + entry_name + "]");
        Archive->AddFile(data, entry_name, 1, 1, 0);
        Log("Added file to PAK : " + entry_name);
        ++added;
      }
      source.Close();
      if (staging && ActivityForm) ActivityForm->ShowProgress(vcl::ShownName(dest_file), 0);
      // The running total, unsigned: it wraps only past 4 GB.
      const int32_t steps = GaugeSteps(static_cast<uint32_t>(DoneBytes), size, BytesPerStep);
      DoneBytes = WrapAdd(DoneBytes, size);
      if (ActivityForm) ActivityForm->ShowProgress(SizeToStr(DoneBytes) + " of " + SizeToStr(TotalBytes) + ".", steps);
      if (staging) {
        CDIndexRecord(PadRight(name, 16), dos).AppendTo(*index);
        ++n;
      }
    }
  }
  if (index) index->Close();

  if (!dir.Complete()) ReportUnlisted(source_dir, dir.Result());
  if (int32_t r = dir.Close(); r != 0) {
    FatalErrorBoxAndLog("Can't Close Dir for Reason : " + DriverText(r), "Can't Close Dir - Reason : " + DriverText(r));
  }
  if (staging && n == 1) {
    std::error_code e;
    if (std::filesystem::remove(index_path, e)) {
      vcl::iofaults::Wrote();
      if (!std::filesystem::remove(dest_dir, e))
        RaiseInOutError("remove directory", dest_dir, e ? e : std::make_error_code(std::errc::no_such_file_or_directory));
      vcl::iofaults::Wrote();
    }
  }
  DefaultCursor();
  return staging ? n - 1 : added;
}

void BeginVolumeArchive(TzulPak& Archive, const std::string& Description) {
  Archive.Header().SetDescription(CreatorTag);
  Archive.Header().SetVersion(1);
  Archive.Header().SetRevision(0);
  vcl::TMemoryStream text;
  text.WriteBuffer(Description.data(), static_cast<int64_t>(Description.size()));
  Archive.AddFile(text, "/A3kFileInfo.txt", 0, 1, 0);
}

void SaveVolumesToPak(TzulPak& Archive, const vcl::TStringList& Volumes) {
  ActivityScope activity("Creating .a3k archival file.");
  (*activity).ShowProgress("Calculating Sizes ...", 0);
  TotalBytes = 0;
  DoneBytes = 0;
  TransferFailures = 0;
  TransferMissing.clear();
  for (const std::string& volume : Volumes) {
    TotalBytes = WrapAdd(TotalBytes, VolumeSize(volume));
    Log("Total .A3k PAK file xfer Amount : " + std::to_string(TotalBytes) + " bytes.");
  }
  BytesPerStep = UnitsPerStep(TotalBytes, (*activity).MaxValue());
  MainWindowBusy busy;
  for (const std::string& volume : Volumes) AddVolumeToPak(Archive, volume);
}

namespace {

// The heading of each type directory's count in a volume's transfer report, in the order of
// TypeDirectories.
constexpr const char* TypeHeadings[std::size(TypeDirectories)] = {
    "    Total Programs: ", "    Total SmpBanks: ", "    Total Samples: ", "    Total WaveForms: ",
    "    Total Sequences: "};

// The five type directories of a volume into the archive, or, without one, into the
// directory VolumeDir; the log tells what each brought. The export and the CD staging differ
// only in where the objects go.
void TransferVolume(const std::string& Volume, const std::string& VolumeDir, TzulPak* Archive) {
  Log("-XFER VOLUME START-----------");
  Log(" Vol Src: [" + Volume + "]");
  if (!Archive) Log(" Vol Dst: [" + vcl::ShownName(VolumeDir) + "]");
  for (size_t i = 0; i < std::size(TypeDirectories); ++i) {
    const int32_t k = TransferTypeDir(Volume, VolumeDir, TypeDirectories[i], Archive);
    Log(TypeHeadings[i] + std::to_string(k));
  }
  Log("-XFER VOLUME END------------");
  Log("");
}

}  // namespace

void AddVolumeToPak(TzulPak& Archive, const std::string& Volume) { TransferVolume(Volume, "", &Archive); }

namespace {

// The instructions that open README.TXT beside a staging tree; each line ends in CR LF.
const char* const CDReadmeLines[] = {
    "---   ---   ---   ---   ---   ---   ---   ---",
    "   PLEASE READ THESE INSTRUCTIONS CAREFULLY",
    "---   ---   ---   ---   ---   ---   ---   ---",
    "",
    "",
    "Sample CD Translation Instructions",
    "",
    "This directory contains specially translated DOS directories for use",
    "in creating a Sample CD-ROM that is 100% compatible with the",
    "Yamaha A3000 Professional Sampler.",
    "",
    "You should *not* need to modify these directories or the files that",
    "they contain in order to produce a fully-compatible A3000 Sample CD.",
    "",
    "These directories and files have been translated by Brimvale from the",
    "A3000's proprietary disk format into regular DOS files for inclusion on",
    "an ISO-9660 compatible CD-ROM.",
    "",
    "The *entire* contents of this directory (including all subdirectories and",
    "all files) should be burned to an ISO-9660 (Level 1) CD-ROM with your",
    "CD-R software for use with the A3000 Sampler.",
    "",
    "(Do not include this README.TXT file on the CD-ROM!!)",
    "",
    "Once these directories have been copied to a CD-R, the following",
    "partitions will be available to the A3000 Sampler user when they",
    "mount the CD-R and use the Disk|Disk menu command to scroll through",
    "the A3000's mounted partitions:",
    "",
    "Directory    A3k Partition",
    "---------   ----------------",
};

const char* const CDReadmeCredit = "Staged for your A3000 by Brimvale.";

// The default cursor again on every way out of the staging.
struct CursorRestore {
  CursorRestore() = default;
  ~CursorRestore() { DefaultCursor(); }
  CursorRestore(const CursorRestore&) = delete;
  CursorRestore& operator=(const CursorRestore&) = delete;
};

void WriteText(vcl::TStream& stream, const std::string& text) {
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

bool PathExists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

// A fresh staging directory below an existing base: 8 upper-case hex digits, drawn until no
// such directory exists. The draws together stay below 0x11111111 + 0xEEEEEEEE.
std::string FreshStagingName(const std::string& base) {
  std::string name;
  do {
    uint32_t h = static_cast<uint32_t>(vcl::Random(0x11111111)) + static_cast<uint32_t>(vcl::Random(0x77777777)) +
                 static_cast<uint32_t>(vcl::Random(0x77777777));
    char text[16];
    std::snprintf(text, sizeof text, "%8.8X", h);
    name = text;
  } while (PathExists(base + "/" + name + "/"));
  return name;
}

// True only when the driver says there is no such volume: one renamed or removed since it
// was listed. Any other failure is left to the type directories' own reports.
bool VolumeMissing(const std::string& volume) {
  TDirListing dir(volume + "\\");
  return !dir.Opened() && dir.Result() == A3kNoSuchFile;
}

}  // namespace

void StageVolumesForCD(const std::string& BaseDir, const std::string& DiskName, const vcl::TStringList& Volumes) {
  TotalBytes = 0;
  DoneBytes = 0;
  TransferFailures = 0;
  TransferMissing.clear();
  Hourglass();
  CursorRestore cursor;
  ActivityScope activity("Prepping Volumes for A3k CD...");
  MainWindowBusy busy;

  vcl::Randomize();
  std::string hex;
  // Where the tree will stand, as the messages name it.
  std::string stage;
  const bool base_exists = PathExists(BaseDir);
  if (base_exists) {
    hex = FreshStagingName(BaseDir);
    stage = BaseDir + "/" + hex + "/";
  } else {
    // A base that does not exist receives the tree itself; names go below it, not beside it.
    stage = BaseDir.empty() || BaseDir.back() != '/' ? BaseDir + "/" : BaseDir;
  }
  // Built under a hidden name beside where it will stand, and given that name only when
  // whole: a crash never leaves a tree that stopped part-way where a CD could be burnt from.
  std::optional<vcl::StagingFolder> made;
  try {
    made.emplace(stage);
  } catch (const vcl::EStreamError&) {
    vcl::MessageDlg("Cannot create CD Destination directory", vcl::mtWarning, vcl::mbOK);
    return;
  }
  const std::string tree = made->Path();
  std::string folder = stage;
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();

  // One object that cannot be read costs only itself (the transfer reports it and goes on);
  // only a PC that refuses a write stops the staging, and then no tree that stopped part-way
  // is left behind to be burnt.
  std::optional<vcl::ReplacementFile> readme_file;
  try {
    const std::string disk_name = PadRight(DiskName, 16);
    vcl::TFileStream index(tree + "0000", vcl::fmCreate);
    (*activity).ShowProgress("Calculating Sizes ...", 0);
    for (const std::string& volume : Volumes) {
      TotalBytes = WrapAdd(TotalBytes, VolumeSize(volume));
      Log("Total CD xfer Amount : " + SizeToStr(TotalBytes) + ".");
    }
    BytesPerStep = UnitsPerStep(TotalBytes, (*activity).MaxValue());

    // Numbered by what is staged, so that a volume left out leaves no gap in the F numbers.
    int32_t staged = 0;
    std::error_code e;
    for (const std::string& volume : Volumes) {
      if (VolumeMissing(volume)) {
        const std::string text = "Could not stage volume [" + volume + "] - no such volume on the disk.";
        ++TransferFailures;
        TransferMissing.push_back(volume);
        Log(text);
        vcl::MessageDlg(text, vcl::mtWarning, vcl::mbOK);
        continue;
      }
      ++staged;
      CDIndexRecord(PadRight(StrAfter(volume, "\\"), 16), DosName(staged)).AppendTo(index);
      const std::string volume_dir = tree + DosName(staged);
      if (!vcl::CreateDir(volume_dir, e)) RaiseInOutError("create directory", volume_dir, e);
      CopyVolumeToCDDir(volume_dir, volume);
    }
    {
      vcl::TFileStream name_file(tree + DosName(staged + 1), vcl::fmCreate);
      WriteText(name_file, disk_name);
      name_file.Close();
    }
    CDIndexRecord("_DSKNAME", DosName(staged + 1)).AppendTo(index);
    index.Close();

    std::string readme;
    for (const char* line : CDReadmeLines) readme += std::string(line) + "\r\n";
    readme += hex + "   [" + disk_name + "]\r\n";
    readme += "\r\n" + BaseDir + "\r\n\r\n";
    readme += std::string("\r\n") + CDReadmeCredit;
    if (base_exists) {
      // Written before the tree takes its name and put in place right after it, so it names
      // the new tree only once that stands; the README of an earlier staging stays as it was
      // unless this one is written whole.
      readme_file.emplace((BaseDir.back() != '/' ? BaseDir + "/" : BaseDir) + "README.TXT");
      WriteText(readme_file->Stream(), readme);
    } else {
      // The tree is the base itself: its README is part of it and takes its name with it.
      vcl::TFileStream readme_new(tree + "README.TXT", vcl::fmCreate);
      WriteText(readme_new, readme);
      readme_new.Close();
    }
    made->Commit();
    if (readme_file) readme_file->Commit();
  } catch (const std::exception& failure) {
    // Once README.TXT names the new tree, the two stand together; only making that durable
    // failed, and the user hears so rather than that nothing was kept.
    if (readme_file && readme_file->Committed()) {
      made->Keep();
      const std::string text =
          "CD staging [" + folder + "] was written, but may not be safe on the disk: " + failure.what();
      Log(text);
      vcl::MessageDlg(text, vcl::mtError, vcl::mbOK);
      return;
    }
    made->Discard();
    // A tree that had its name and could not be taken back stands whole; the user hears so.
    const std::string text = made->Named()
                                 ? "CD staging [" + folder + "] was written, but not finished: " + failure.what()
                                 : "CD staging [" + folder + "] was not kept: " + failure.what();
    Log(text);
    vcl::MessageDlg(text, vcl::mtError, vcl::mbOK);
    return;
  }
  made->Keep();
  // Each object left out was named in a box as it came; the log says the tree lacks them.
  if (TransferFailures > 0)
    Log("CD staging [ " + stage + " ] was written without " + std::to_string(TransferMissing.size()) +
        " item(s) that could not be staged.");
}

void CopyVolumeToCDDir(const std::string& VolumeDir, const std::string& Volume) {
  TransferVolume(Volume, VolumeDir, nullptr);
}

// (end of sizes, transfer, staging and export)

// ---- WAV import ----------------------------------------------------------------------------

namespace {

const char* const WavImportVolume = "ImportedWAVFiles";
const char* const WavImportTitle = "Importing .WAV File ...";
// Random base names are below this.
constexpr int32_t WavNameRange = 999999;
// Frames per read: 512 mono 16-bit frames; the buffer holds twice that.
constexpr int32_t WavBlockFrames = 512;
constexpr size_t WavBufferSize = 2048;


std::string WavBaseName(int32_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "SMP %6.6d", n);
  return text;
}

std::string LeftWaveName(const std::string& Base) {
  std::string name = PadRight(Base, 16);
  name.replace(14, 2, "-L");
  return name;
}

// A base name whose left waveform is not in `Taken`. The generator is seeded once per run:
// seeding it again for each file would give the files of one drop the same number.
std::string FreeWavBaseName(const std::set<std::string>& Taken) {
  static bool seeded = false;
  if (!seeded) {
    vcl::Randomize();
    seeded = true;
  }
  std::string base;
  do base = WavBaseName(vcl::Random(WavNameRange));
  while (Taken.count(LeftWaveName(base)) != 0);
  return base;
}

// The file-name part of a PC path in the disk's character set, cut or padded to 16
// characters; converting first keeps a multibyte character whole. The A3k path separators,
// legal in a PC name, become "_": the driver refuses a name that holds them.
std::string WavSampleName(const std::string& FileName) {
  std::string part = vcl::ToLatin1(vcl::ToQString(FileName.substr(FileName.rfind('/') + 1)));
  ReplaceChar(':', '_', part);
  ReplaceChar('\\', '_', part);
  return PadRight(TruncateStr(part, 16), 16);
}

// What the sampler shows of a sample name: its first 15 characters, without trailing blanks.
std::string ShownName(const std::string& Name) { return TrimRight(Name.substr(0, 15)); }

// Name, or when what the sampler shows of it is taken, the first free one with "~2", "~3",
// ... right after its last character, cut so that name and mark fit in what is shown.
std::string FreeSampleName(const std::string& Name, const std::set<std::string>& Taken) {
  std::set<std::string> shown;
  for (const std::string& t : Taken) shown.insert(ShownName(t));
  const std::string stem = ShownName(Name);
  std::string name = Name;
  for (int i = 2; shown.count(ShownName(name)) != 0; ++i) {
    const std::string mark = "~" + std::to_string(i);
    name = PadRight(TrimRight(stem.substr(0, 15 - std::min<size_t>(mark.size(), 15))) + mark, 16);
  }
  return name;
}

// The names in a type directory of the import volume, none while it is not there yet;
// false when they could not all be read.
bool TypeDirNames(const std::string& Path, std::set<std::string>& Names) {
  vcl::TStringList names;
  const bool complete = WalkDir(Path, names, [&](const std::string& name) { names.push_back(name); }, true);
  Names = {names.begin(), names.end()};
  return complete;
}

}  // namespace

namespace {

// Exchanges the two bytes of each 16-bit sample, eight bytes at a time.
void SwapBytePairs(uint8_t* p, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t v;
    std::memcpy(&v, p + i, 8);
    v = ((v & 0x00FF00FF00FF00FFull) << 8) | ((v >> 8) & 0x00FF00FF00FF00FFull);
    std::memcpy(p + i, &v, 8);
  }
  for (; i + 1 < n; i += 2) std::swap(p[i], p[i + 1]);
}

// The import between the opening and the closing of its activity window.
bool ImportWavSteps(const std::string& FileName, TActivityWindow& activity) {
  TVolumeWindow& w = VolumeWindow();
  bool result = false;
  // The names are drawn against what the directories hold. Names drawn against a listing
  // that failed could be taken, and a save would overwrite that object. The volume itself is
  // made only for a file that is taken.
  const std::string volume = w.PartitionPath() + "\\" + WavImportVolume;
  std::set<std::string> waves, samples;
  if (!TypeDirNames(volume + "\\SMPL", waves) || !TypeDirNames(volume + "\\SBNK", samples))
    return false;

  const std::string base = FreeWavBaseName(waves);
  Log("Random Name [" + base + "]");
  const std::string wave_name = LeftWaveName(base);
  const std::string wanted = WavSampleName(FileName);
  const std::string sample_name = FreeSampleName(wanted, samples);
  if (sample_name != wanted) Log("Sample name exists, using [" + sample_name + "]");
  const std::string wave_path = volume + "\\SMPL\\" + wave_name;
  const std::string sample_path = volume + "\\SBNK\\" + sample_name;

  auto stream = std::make_unique<TFileWaveStream>(FileName);
  auto reader = std::make_unique<TPCMWaveReader>(*stream);
  const int32_t frames_per_step = UnitsPerStep(reader->Length, activity.MaxValue());
  const WAVEFORMATEX& format = *reader->PCMFormat;
  Log("---- .WAV File Importer v1.0 Start");
  Log("        File : " + FileName);
  Log("   FormatTag : " + std::to_string(format.wFormatTag()));
  Log("  # Channels : " + std::to_string(format.nChannels()));
  Log("nSample Rate : " + std::to_string(format.nSamplesPerSec()));
  Log("        Bits : " + std::to_string(format.wBitsPerSample()));
  Log("        Size : " + std::to_string(reader->Length));

  // A frame of any other size than one 16-bit sample is a broken header: refused, so that
  // no read can overrun the buffer.
  if (format.nSamplesPerSec() != 44100 || format.wBitsPerSample() != 16 || format.nChannels() != 1 ||
      format.nBlockAlign() != 2) {
    Log("** ERROR - Cannot import file ***");
    Log(".WAV files must be: 44.1khz 16-bit Mono!");
  } else {
    TA3kSBank sample(sample_path);
    TA3kSMPL wave(wave_path);
    // Room for the whole data at once, which spares the stream its growing: as much as the
    // header declares, but never more than the file holds.
    const int64_t held = int64_t{stream->Seek(0, 2)} * reader->Ratio;
    wave.PCMData.SetCapacity(2 * std::min<int64_t>(reader->Length, held));
    uint8_t buffer[WavBufferSize];
    int64_t frames_done = 0;
    static const std::string translating = "Translating .WAV file...";
    for (int32_t n = reader->Read(buffer, WavBlockFrames); n > 0; n = reader->Read(buffer, WavBlockFrames)) {
      SwapBytePairs(buffer, 2 * static_cast<size_t>(n));
      wave.PCMData.Write(buffer, 2 * int64_t{n});
      activity.ShowProgress(translating, GaugeSteps(frames_done, n, frames_per_step));
      frames_done += n;
    }
    wave.PCMData.SetSize(wave.PCMData.Position());
    // The file is finished with before anything goes onto the disk: a stream that fails to
    // end cleanly stops the import with nothing written, not after a reported success.
    stream->Destroy();
    activity.ShowProgress("Converting sample data to A3k File format...", 0);

    uint8_t* image = wave.WaveHdr();
    std::memcpy(image + frame::name, wave_name.data(), 16);
    std::memcpy(image + frame::orgFmtName, wave_name.data(), 15);
    image[frame::orgFmtName + 15] = 0;
    std::memset(image + frame::orgVolName, 0, 16);
    std::memcpy(image + frame::orgVolName, "BrimvalePC", 10);
    sample.SetWaveNames(vcl::FieldText(image + frame::name, 16), "");
    sample.SetLength(static_cast<int32_t>(wave.PCMData.Size() / 2));
    uint8_t* sample_image = sample.WaveHdr();
    std::memcpy(sample_image + frame::name, sample_name.data(), 15);
    sample_image[frame::name + 15] = 0;
    // The two go onto the disk as a pair or not at all: each is written under a temporary
    // name, the sample only after its waveform, and they take their names together.
    bool made = false;
    if (!MakeVolumeDirs(volume, {"SMPL", "SBNK", "PROG", "SEQU", "SBAC"}, &made)) return false;
    ObjectImport import;
    auto saved_at = [](auto& object) {
      return [&object](const std::string& temp, std::string&) {
        const std::string path = object.Path;
        object.SetPath(temp);
        const bool saved = object.Save();
        object.SetPath(path);
        return saved;
      };
    };
    // The sample only after its waveform: never a sample that names what is not there.
    const size_t w = import.Add(wave.Path, saved_at(wave));
    const std::string held_back = "goes with " + wave.Path + ", which was not imported";
    import.Together(w, import.Staged(w) ? import.Add(sample.Path, saved_at(sample))
                                        : import.Fail(sample.Path, held_back));
    import.PlaceAll();
    // A volume made for this import and left empty goes again.
    const bool left = made && import.Placed() == 0 && !RemoveEmptyVolume(volume);
    import.Report(FileName, left ? volume : "");
    if (import.Whole()) {
      Log("Successfully imported " + wave.Path);
      Log("Successfully imported " + sample.Path);
      result = true;
    }
  }
  stream->Destroy();
  stream.reset();
  reader.reset();
  return result;
}

}  // namespace

bool ImportWavFile(const std::string& FileName) {
  bool result;
  {
    ActivityScope activity(WavImportTitle);
    (*activity).ShowProgress(WavImportTitle, 0);
    result = ImportWavSteps(FileName, *activity);
  }
  Log("---- .WAV File Importer v1.0 Completed");
  Log("");
  return result;
}

// (end of WAV import)
