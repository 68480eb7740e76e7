#include "volumes/CrashRecovery.h"

#include <map>
#include <set>
#include <vector>

#include "disk/FailureReport.h"
#include "disk/zentrioInterface.h"
#include "volumes/ObjectPlacer.h"
#include "volumes/TypeDirectories.h"
#include "volumes/a3kfsfunctions.h"

namespace {

std::set<std::string> Recovered;

// One partition's recovery: each directory is listed once, and the names it holds are
// followed through the renames and removes.
class Recovery {
 public:
  explicit Recovery(const std::string& Partition) : partition_(Partition) {}

  void Run() {
    std::vector<std::string> volumes;
    if (!List(partition_, volumes)) return;
    for (const std::string& volume : volumes) Volume(partition_ + "\\" + volume + "\\");
    if (changed_)
      if (int32_t r = a3kFlush(partition_.c_str()); r < 0)
        failures_.push_back("Could not flush partition [" + partition_ + "]. Error: " + DriverText(r));
    if (failures_.empty()) return;
    std::string text = "Could not put right what a crash left on partition [" + partition_ + "]:";
    for (const std::string& f : failures_) {
      text += "\n" + f;
      Log(f);
    }
    FatalErrorBox(text);
  }

 private:
  using Names = std::set<std::string>;

  static void Log(const std::string& text) { VolumeWindow().SystemLog(text); }

  // The names of a directory, hidden ones included; false, noted, when it cannot be read.
  bool List(const std::string& dir, std::vector<std::string>& out) {
    TDirListing listing(dir, true);
    for (std::string name; listing.Next(name);) out.push_back(name);
    listing.Close();
    if (listing.Complete()) return true;
    failures_.push_back("Could not list " + dir + " - " + DriverText(listing.Result()));
    return false;
  }

  void Volume(const std::string& dir) {
    std::map<std::string, Names> types;  // type directory -> its names
    std::vector<std::string> records;
    for (const char* type : TypeDirectories) {
      TDirListing listing(dir + type, true);
      // A volume without this type, or a file where a volume would be: nothing of ours.
      if (listing.Result() == A3kNoSuchFile || listing.Result() == A3kNotADirectory) continue;
      Names& names = types[type];
      for (std::string name; listing.Next(name);) {
        names.insert(name);
        if (IsPlacementRecordName(name)) records.push_back(dir + type + "\\" + name);
      }
      listing.Close();
      if (!listing.Complete()) {
        // What it holds is not known: the volume waits for the next start.
        failures_.push_back("Could not list " + dir + type + " - " + DriverText(listing.Result()));
        return;
      }
    }
    Names kept;  // what the records that stay still name
    for (const std::string& record : records)
      if (!Record(dir, record, types, kept)) return;  // an unreadable record may name any of them
    for (auto& [type, names] : types)
      for (const std::string& name : std::vector<std::string>(names.begin(), names.end()))
        if (IsTemporaryObjectName(name) && !kept.count(dir + type + "\\" + name))
          Remove(dir + type + "\\" + name, names);
  }

  // Finishes the placement (or removal) a record stands for; the record goes first, then the
  // old objects. False when the record could not be read.
  bool Record(const std::string& dir, const std::string& path, std::map<std::string, Names>& types, Names& kept) {
    PlacementRecord record;
    if (int32_t r = PlacementRecord::Read(path, record); r < 0) {
      failures_.push_back("Could not read " + path + " - " + DriverText(r));
      return false;
    } else if (r > 0 || !Valid(record, types)) {
      // Cut short before the group's first rename: nothing of it was placed. It goes with
      // the other leftovers.
      return true;
    }
    struct Step {
      const PlacementRecord::Member* m;
      Names* names;
      std::string name, fresh, aside;
    };
    std::vector<Step> steps;
    for (const PlacementRecord::Member& m : record.members) {
      const size_t cut = m.path.find('\\');
      steps.push_back({&m, &types[m.path.substr(0, cut)], m.path.substr(cut + 1), m.fresh, m.aside});
    }
    auto full = [&](const std::string& item, const PlacementRecord::Member& m) {
      return dir + m.path.substr(0, m.path.find('\\') + 1) + item;
    };
    auto aside = [&](Step& s) {
      return !s.names->count(s.name) || Rename(full(s.name, *s.m), full(s.aside, *s.m), *s.names);
    };
    // Still to do: a new object under its temporary name, or a removal whose name still holds
    // its object (nothing writes a removal's name, so that object is the old one).
    auto pending = [](const Step& s) { return s.fresh.empty() ? s.names->count(s.name) > 0 : s.names->count(s.fresh) > 0; };
    bool ok = true;
    // As the placer goes: the old samples aside first, then each object to its name (a
    // removal: aside).
    for (Step& s : steps)
      if (ok && s.m->role == ObjectPlacer::Role::Sample && pending(s)) ok = aside(s);
    for (Step& s : steps) {
      if (!ok || !pending(s)) continue;
      ok = aside(s);
      if (ok && !s.fresh.empty()) {
        ok = Rename(full(s.fresh, *s.m), full(s.name, *s.m), *s.names);
        if (ok) Log("Put in place after a crash : [" + full(s.name, *s.m) + "]");
      }
    }
    if (!ok || !Remove(path, types[Type(path)])) {
      KeepAll(dir, record, kept);
      kept.insert(path);
      return true;
    }
    // What a removal took away is logged by the name it had.
    for (Step& s : steps)
      if (s.names->count(s.aside))
        Remove(full(s.aside, *s.m), *s.names, s.fresh.empty() ? full(s.name, *s.m) : full(s.aside, *s.m));
    return true;
  }

  static bool Valid(const PlacementRecord& record, const std::map<std::string, Names>& types) {
    for (const PlacementRecord::Member& m : record.members) {
      const size_t cut = m.path.find('\\');
      if (cut == std::string::npos || !types.count(m.path.substr(0, cut)) ||
          m.path.find('\\', cut + 1) != std::string::npos || cut + 1 == m.path.size())
        return false;
      // A removal has no temporary name.
      if ((!m.fresh.empty() && (!IsTemporaryObjectName(m.fresh) || IsPlacementRecordName(m.fresh))) ||
          !IsTemporaryObjectName(m.aside) || IsPlacementRecordName(m.aside))
        return false;
    }
    return true;
  }

  static void KeepAll(const std::string& dir, const PlacementRecord& record, Names& kept) {
    for (const PlacementRecord::Member& m : record.members) {
      const std::string type_dir = dir + m.path.substr(0, m.path.find('\\') + 1);
      if (!m.fresh.empty()) kept.insert(type_dir + m.fresh);
      kept.insert(type_dir + m.aside);
    }
  }

  static std::string Item(const std::string& path) { return path.substr(path.rfind('\\') + 1); }
  static std::string Type(const std::string& path) {
    const size_t end = path.rfind('\\');
    return path.substr(path.rfind('\\', end - 1) + 1, end - path.rfind('\\', end - 1) - 1);
  }

  bool Rename(const std::string& from, const std::string& to, Names& names) {
    if (int32_t r = a3kFRename(from.c_str(), to.c_str()); r < 0) {
      failures_.push_back("Could not rename " + from + " to " + to + " - " + DriverText(r));
      return false;
    }
    changed_ = true;
    names.erase(Item(from));
    names.insert(Item(to));
    return true;
  }

  // `shown`: the name the log gives the object, where the user knew it by another.
  bool Remove(const std::string& path, Names& names, const std::string& shown = {}) {
    if (int32_t r = a3kFRm(path.c_str()); r < 0 && r != A3kNoSuchFile) {
      failures_.push_back("Could not remove " + path + " - " + DriverText(r));
      return false;
    }
    changed_ = true;
    names.erase(Item(path));
    Log("Removed after a crash : [" + (shown.empty() ? path : shown) + "]");
    return true;
  }

  std::string partition_;
  std::vector<std::string> failures_;
  bool changed_ = false;
};

}  // namespace

void RecoverPartition(const std::string& PartitionPath) { Recovery(PartitionPath).Run(); }

void ForgetRecoveredPartitions() { Recovered.clear(); }

void RecoverAtFirstMount(const std::string& PartitionPath) {
  if (Recovered.insert(PartitionPath).second) RecoverPartition(PartitionPath);
}
