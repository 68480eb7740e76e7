#include "tests/support/FaultSweep.h"

#include <QDialog>
#include <QThreadPool>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "disk/zentrioInterface.h"
#include "platform/vcl/FieldText.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/IoFaults.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDisk.h"

namespace fs = std::filesystem;

namespace testsupport {

// Both marks share the value slot with file bytes, and Restore chooses between directory, FIFO and
// file by that value alone.
const std::string DirMark = "<directory>";
const std::string FifoMark = "<fifo>";
// Restore recognises PC entries by this prefix and cuts off its three characters, so the two must
// change together.
std::string PcKey(const std::string& relative) { return "PC/" + relative; }

namespace {

// A host name of the driver back to its A3k name (bytes outside 0x21..0x7E, '/', '%' and a
// leading '.' are %XX). A copy because the harness maps only the other way, A3k path to host
// path, and the snapshot reads the host without the driver.
std::string Decode(const std::string& host) {
  std::string out;
  for (size_t i = 0; i < host.size(); ++i) {
    // An escape needs two characters after the '%': in "%41" the test is 2 < 3 and gives "A",
    // while a cut-off "%4" is copied as it stands. Those two must be hex digits, as Encode writes
    // them, because std::stoi throws when it finds no number.
    if (host[i] == '%' && i + 2 < host.size()) {
      out += static_cast<char>(std::stoi(host.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += host[i];
    }
  }
  return out;
}

// A logged line with its numbers taken out: "1 out of 1" and "0 out of 1" are the same line.
std::string Shape(const std::string& line) {
  // A run of digits becomes one '#', so "12 of 305" and "7 of 9" both give "# of #".
  std::string out;
  for (char c : line) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      if (out.empty() || out.back() != '#') out += '#';
    } else {
      out += c;
    }
  }
  return out;
}

std::vector<std::string> Split(const std::string& key) {
  // "0:5:0\VOL\SMPL\KICK" gives four parts, which is how Check tells an object from a volume or a
  // type directory. An empty key gives no parts.
  std::vector<std::string> parts;
  std::stringstream in(key);
  for (std::string part; std::getline(in, part, '\\');) parts.push_back(part);
  return parts;
}

// The calls that begin an object on the disk: a new file, or a copy from the PC.
int32_t ObjectWrites(const std::map<std::string, int32_t>& calls) {
  int32_t n = 0;
  for (const char* entry : {"a3kFCreate", "a3kLocalToSfs"})
    if (auto it = calls.find(entry); it != calls.end()) n += it->second;
  return n;
}

std::string Field16(const std::string& bytes, size_t at) {
  return bytes.size() < at + 16 ? "" : vcl::FieldText(bytes.data() + at, 16);
}

using Violation = std::function<void(const std::string&)>;
using KeyTest = std::function<bool(const std::string&)>;

const std::string* Value(const SweepState& s, const std::string& key) {
  auto it = s.find(key);
  return it == s.end() ? nullptr : &it->second;
}

// Each entry as it was, or as the whole result has it (one that was there, only where the
// operation replaces it whole); `excused` passes one that is neither. Nothing that was there
// is lost, unless the whole result removes it too, or `kept` tells where it stands.
void CompareWhole(const SweepState& before, const SweepState& after, const SweepState& complete,
                  const KeyTest& replaced, const KeyTest& excused, const KeyTest& kept, const Violation& violation) {
  for (const auto& [key, bytes] : after) {
    const std::string* old = Value(before, key);
    const std::string* whole = Value(complete, key);
    if (old && *old == bytes) continue;
    if (whole && *whole == bytes && (!old || replaced(key))) continue;
    if (excused(key)) continue;
    violation((old ? "changed, not replaced whole: " : "partial or stray: ") + key);
  }
  for (const auto& [key, bytes] : before) {
    if (Value(after, key)) continue;  // there still; a change was judged above
    bool kept_elsewhere = false, moved_in_whole = false;
    for (const auto& [k, v] : complete)
      if (v == bytes && bytes != DirMark) {
        moved_in_whole = true;
        const std::string* there = Value(after, k);
        if (there && *there == bytes) kept_elsewhere = true;
      }
    const bool removed_by_whole = !Value(complete, key) && !moved_in_whole;
    if (!kept_elsewhere && !removed_by_whole && !kept(key)) violation("lost: " + key);
  }
}

// Samples and waveforms in pairs: each sample shown names only waveforms that are there, and
// with `unpaired`, each waveform that was not there before is named by a sample.
void CheckPairs(const SweepState& state, const SweepState& before, const KeyTest& hidden, bool unpaired,
                const Violation& violation) {
  for (const auto& [key, bytes] : state) {
    std::vector<std::string> parts = Split(key);
    if (parts.size() != 4 || bytes == DirMark || hidden(key)) continue;
    const std::string volume = parts[0] + "\\" + parts[1];
    if (parts[2] == "SBNK" && bytes.size() >= 152) {
      for (size_t at_name : {size_t{120}, size_t{136}}) {
        const std::string wave = Field16(bytes, at_name);
        if (!wave.empty() && !Value(state, volume + "\\SMPL\\" + wave))
          violation("sample " + key + " names a missing waveform " + wave);
      }
    } else if (unpaired && parts[2] == "SMPL" && !Value(before, key)) {
      bool named = false;
      for (const auto& [k, b] : state) {
        std::vector<std::string> p = Split(k);
        if (p.size() == 4 && p[0] + "\\" + p[1] == volume && p[2] == "SBNK" &&
            (Field16(b, 120) == parts[3] || Field16(b, 136) == parts[3]))
          named = true;
      }
      if (!named) violation("waveform " + key + " written without its sample");
    }
  }
}

// Each object, or group placed together, all as it was or all as the whole result has it.
void CheckGroups(const SweepState& before, const SweepState& after, const SweepState& complete,
                 const std::function<std::string(const std::string&)>& unit, const Violation& violation) {
  std::map<std::string, std::vector<std::string>> groups;
  for (const SweepState* s : {&before, &complete})
    for (const auto& [key, bytes] : *s) {
      const std::string u = unit(key);
      auto& keys = groups[u];
      if (!u.empty() && std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    }
  auto same = [&](const SweepState& s, const std::string& key) {
    const std::string *a = Value(after, key), *b = Value(s, key);
    return (!a && !b) || (a && b && *a == *b);
  };
  for (const auto& [u, keys] : groups) {
    if (u.empty()) continue;
    const bool old = std::all_of(keys.begin(), keys.end(), [&](const std::string& k) { return same(before, k); });
    const bool whole = std::all_of(keys.begin(), keys.end(), [&](const std::string& k) { return same(complete, k); });
    if (old || whole) continue;
    // Named by what of it the operation did.
    std::string done;
    for (const std::string& k : keys)
      if (!same(before, k)) done += (done.empty() ? "" : ", ") + k + (same(complete, k) ? "" : " (neither)");
    violation("group not whole: " + u + "; done only: " + done);
  }
}

// The kind of a crash judge's finding, for the figures.
std::string Kind(const std::string& finding) {
  for (const char* kind : {"partial or stray", "changed, not replaced whole", "lost", "group not whole", "leftover",
                           "ran through"})
    if (finding.rfind(kind, 0) == 0) return kind == std::string("changed, not replaced whole") ? "partial or stray" : kind;
  if (finding.rfind("sample ", 0) == 0) return "missing waveform";
  if (finding.rfind("waveform ", 0) == 0) return "waveform without its sample";
  if (finding.rfind("the operation run again", 0) == 0) return "run again fails";
  if (finding.rfind("the next start showed a box", 0) == 0) return "box at the next start";
  return "other";
}

// The threads of this process, by name.
std::vector<std::string> Threads() {
  std::error_code ec;
  std::vector<std::string> names;
  for (auto it = fs::directory_iterator("/proc/self/task", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::ifstream comm(it->path() / "comm");
    std::string name;
    if (std::getline(comm, name)) names.push_back(name);  // else it ended meanwhile
  }
  return names;
}

}  // namespace

struct FaultSweeper::Run {
  bool claimed = false;
  SweepState after;
  std::vector<vcl::BoxRecord> boxes;
  std::vector<std::string> log;
  size_t log_mark = 0;  // where the run's log lines begin
  int32_t open_files = 0, open_dirs = 0;
  CountedRun counts;  // writes, closes and call order noted when asked for
};

struct FaultSweeper::CrashPoint {
  std::string label;
  bool pc = false;  // at the PC file layers rather than the driver
  int32_t call = 0, write = 0;
};

// The responder is registered by address for the object's lifetime, and the sweeper holds a
// reference to it, so it must outlive the sweeper.
SweepDialogs::SweepDialogs() { vcl::SetDialogResponder(this); }
SweepDialogs::~SweepDialogs() { vcl::SetDialogResponder(nullptr); }

int SweepDialogs::Box(const vcl::BoxRecord& record) {
  // Recorded before it is answered, since Check takes any box as a report to the user.
  boxes.push_back(record);
  for (int answer : {vcl::IDOK, vcl::IDYES})
    if (std::find(record.answers.begin(), record.answers.end(), answer) != record.answers.end()) return answer;
  return record.answers.empty() ? vcl::IDOK : record.answers.front();
}

bool SweepDialogs::Save(vcl::TSaveDialog& dialog) {
  if (save_answer.empty()) return false;
  dialog.FileName = save_answer;
  return true;
}

bool SweepDialogs::Folder(const std::string&, std::string& folder) {
  if (folder_answer.empty()) return false;
  folder = folder_answer;
  return true;
}

int SweepDialogs::Modal(QDialog& form) { return modal ? modal(form) : vcl::mrOk; }

FaultSweeper::FaultSweeper(std::string disk_root, std::string pc_root, SweepDialogs& dialogs,
                           std::function<const std::vector<std::string>&()> log,
                           std::function<bool(const std::string& name)> hidden,
                           std::function<bool(const std::string& name)> pc_hidden)
    : disk_root_(std::move(disk_root)),
      pc_root_(std::move(pc_root)),
      dialogs_(dialogs),
      log_(std::move(log)),
      hidden_(std::move(hidden)),
      pc_hidden_(std::move(pc_hidden)) {}

SweepState FaultSweeper::Snapshot() const {
  SweepState state;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(disk_root_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path rel = it->path().lexically_relative(disk_root_);
    const bool top = std::distance(rel.begin(), rel.end()) == 1;
    if ((top && !it->is_directory()) || it->path().filename() == kPartitionNameFile) continue;  // the lock, the names
    std::string key;
    for (const fs::path& part : rel) key += (key.empty() ? "" : "\\") + Decode(part.string());
    host_paths_[key] = it->path();
    state[key] = it->is_directory() ? DirMark : ReadHostFile(it->path().string());
  }
  for (auto it = fs::recursive_directory_iterator(pc_root_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    state[PcKey(it->path().lexically_relative(pc_root_).string())] =
        it->is_directory() ? DirMark : it->is_fifo() ? FifoMark : ReadHostFile(it->path().string());
  return state;
}

fs::path FaultSweeper::HostPath(const std::string& key) const {
  if (key.rfind("PC/", 0) == 0) return fs::path(pc_root_) / key.substr(3);
  // Every key Restore is given came from a snapshot, which noted where it found it.
  return host_paths_.at(key);
}

void FaultSweeper::Restore(const SweepState& state) {
  std::error_code ec;
  // What the last run left: everything it added or changed goes, then what is missing comes
  // back. Keys in order: a directory comes before what it holds.
  for (auto it = now_.rbegin(); it != now_.rend(); ++it) {
    auto want = state.find(it->first);
    if (want == state.end() || want->second != it->second) fs::remove_all(HostPath(it->first), ec);
  }
  for (const auto& [key, value] : state) {
    auto had = now_.find(key);
    if (had != now_.end() && had->second == value) continue;
    const fs::path host = HostPath(key);
    if (value == DirMark)
      fs::create_directories(host, ec);
    else if (value == FifoMark)
      mkfifo(host.c_str(), 0644);
    else
      WriteHostFile(host.string(), value);
  }
  now_ = state;
}

void FaultSweeper::Begin(const SweepOp& op) {
  Restore(before_);
  DriverHarness::Get().Reset();
  a3kaspiSetup();
  a3kVmmInitialize();
  a3kMountAll();
  op.prepare();
  dialogs_.boxes.clear();
}

FaultSweeper::Run FaultSweeper::Running(const SweepOp& op, bool note) const {
  Run run;
  run.log_mark = log_().size();
  RunCounter counter(true, op.pc_calls, note, disk_root_);
  // An exception that leaves the operation reaches the application's default handler.
  vcl::Guard([&] { run.claimed = op.run(); });
  run.counts = counter.Counted();
  return run;
}

void FaultSweeper::Finish(Run& run) {
  DriverHarness& h = DriverHarness::Get();
  run.open_files = h.OpenFiles();
  run.open_dirs = h.OpenDirs();
  run.after = Snapshot();
  now_ = run.after;
  run.boxes = dialogs_.boxes;
  const auto& log = log_();
  // A log that started afresh during the run holds only the run's lines.
  run.log.assign(log.begin() + static_cast<long>(run.log_mark <= log.size() ? run.log_mark : 0), log.end());
}

FaultSweeper::Run FaultSweeper::Once(const SweepOp& op, bool note) {
  Begin(op);
  Run run;
  {
    ArmedFault unarmed(SweepFault{});
    run = Running(op, note);
  }
  Finish(run);
  return run;
}

FaultSweeper::Run FaultSweeper::CleanRun(const SweepOp& op) {
  before_ = Snapshot();
  now_ = before_;
  Run counted = Once(op, true);
  complete_ = counted.after;
  complete_log_ = counted.log;
  clean_object_writes_ = ObjectWrites(counted.counts.driver_calls);
  return counted;
}

SweepFigures FaultSweeper::Sweep(const SweepOp& op) {
  SweepFigures figures;
  const Run counted = CleanRun(op);
  ++figures.runs;
  const std::string name = op.name + ", without a fault: ";
  if (!counted.claimed) figures.violations.push_back(name + "no success");
  for (const vcl::BoxRecord& box : counted.boxes) figures.violations.push_back(name + "a box: " + box.text);
  Check(op, {"without a fault"}, counted, figures.violations);
  if (!figures.violations.empty()) ++figures.damaged_runs;

  // Each driver call failing in turn, the disk full at each write, each PC call the row names.
  const std::vector<SweepFault> faults = PlanFaults(counted.counts, {true, op.pc_calls});
  // Second faults: each call of a paired entry point that a failed run made after its first
  // fault, where the program takes back what it did.
  std::vector<SweepFault> pairs;
  bool first_faults = true;
  Run run;
  const SweepSteps steps{[&](const SweepFault&) { Begin(op); }, [&](const SweepFault&) { run = Running(op, false); },
                         [&](const SweepFault& f, std::vector<std::string>& found) {
                           Finish(run);
                           Check(op, f, run, found);
                           if (first_faults) Pair(op, counted, f, run, pairs);
                         }};
  RunFaults(faults, steps, figures);
  first_faults = false;
  RunFaults(pairs, steps, figures);
  Restore(before_);
  return figures;
}

void FaultSweeper::Pair(const SweepOp& op, const Run& counted, const SweepFault& f, const Run& run,
                        std::vector<SweepFault>& pairs) const {
  // The calls before the first fault are those of the counted run before it; a full disk
  // or a PC fault is not placed among them, and all of the run's calls are taken.
  std::map<std::string, int32_t> before_fault;
  if (!f.entry.empty())
    for (size_t k = 0, seen = 0; k < counted.counts.order.size(); ++k) {
      if (counted.counts.order[k] == f.entry && ++seen == static_cast<size_t>(f.nth)) break;
      ++before_fault[counted.counts.order[k]];
    }
  for (const std::string& e : op.paired) {
    auto calls = run.counts.driver_calls.find(e);
    for (int32_t n = before_fault[e] + 1; calls != run.counts.driver_calls.end() && n <= calls->second; ++n) {
      if (e == f.entry && n == f.nth) continue;
      SweepFault both = f;
      both.label += " and " + e + " #" + std::to_string(n);
      both.second_entry = e;
      both.second_nth = n;
      pairs.push_back(both);
    }
  }
}

namespace {

// Whether a row fails the PC calls of what an operation writes there (a staging tree, an
// archive), rather than the reads of the file an import takes its objects from.
bool WritesOnThePc(const SweepOp& op) {
  return std::any_of(op.pc_calls.begin(), op.pc_calls.end(), [](const std::string& c) {
    return c == "FileWrite" || c == "FileSetSize" || c == "FileRename" || c == "DirCreate";
  });
}

// What a failed run of an operation judged object by object may lack: the objects the
// failure touched. `before`, `after` and `complete` are in the operation's view.
void CheckObjects(const SweepOp& op, const FaultSweeper::FaultKind kind, size_t faults, const SweepState& before,
                  const SweepState& after, const SweepState& complete,
                  const std::function<void(const std::string&)>& violation) {
  // Each object the clean run placed, with its keys, in key order (the driver's order).
  std::map<std::string, std::vector<std::string>> placed;
  for (const auto& [key, bytes] : complete) {
    const std::string unit = op.unit(key);
    if (unit.empty()) continue;
    auto old = before.find(key);
    if (old != before.end() && old->second == bytes) continue;  // there before: not the run's work
    placed[unit].push_back(key);
  }
  std::vector<std::string> missing;
  for (const auto& [unit, keys] : placed)
    if (std::any_of(keys.begin(), keys.end(), [&](const std::string& k) {
          auto now = after.find(k);
          return now == after.end() || now->second != complete.at(k);
        }))
      missing.push_back(unit);
  if (missing.empty()) return;
  auto listing = [](const std::string& unit) { return unit.substr(0, unit.find_last_of('\\')); };
  bool touched = false;
  switch (kind) {
    case FaultSweeper::FaultKind::Object:  // each failing call, one object
      touched = missing.size() <= faults;
      break;
    case FaultSweeper::FaultKind::Listing: {
      // The rest of one listing, from the first object it lacks.
      const std::string dir = listing(missing.front());
      touched = std::all_of(missing.begin(), missing.end(), [&](const std::string& u) { return listing(u) == dir; });
      bool gone = false;
      for (const auto& [unit, keys] : placed) {
        if (listing(unit) != dir) continue;
        const bool lacks = std::find(missing.begin(), missing.end(), unit) != missing.end();
        if (gone && !lacks) touched = false;
        gone = gone || lacks;
      }
      break;
    }
    case FaultSweeper::FaultKind::Stop:  // or a failed read of one object's source
      touched = missing.size() == placed.size() || missing.size() <= faults;
      break;
    case FaultSweeper::FaultKind::FullDisk:
      touched = true;
      break;
  }
  if (touched) return;
  std::string list;
  for (const std::string& unit : missing) list += (list.empty() ? "" : ", ") + unit;
  violation("lacks what the failure did not touch: " + list);  // the objects it lacks, the touched one too
}

}  // namespace

void FaultSweeper::Check(const SweepOp& op, const SweepFault& fault, const Run& run, std::vector<std::string>& out) const {
  const std::string at = op.name + ", " + fault.label + ": ";
  auto violation = [&](const std::string& what) { out.push_back(at + what); };
  // Objects are judged in the operation's view; pairs and handles on the state itself.
  const SweepState before = op.view ? op.view(before_) : before_;
  const SweepState after = op.view ? op.view(run.after) : run.after;
  const SweepState complete = op.view ? op.view(complete_) : complete_;
  auto replaced = [&](const std::string& key) {
    return std::find(op.replaced.begin(), op.replaced.end(), key) != op.replaced.end();
  };

  if (run.open_files != 0) violation(std::to_string(run.open_files) + " descriptor(s) left open");
  if (run.open_dirs != 0) violation(std::to_string(run.open_dirs) + " directory handle(s) left open");

  std::set<std::string> usual;
  for (const std::string& line : complete_log_) usual.insert(Shape(line));
  const bool reported = !run.boxes.empty() || std::any_of(run.log.begin(), run.log.end(), [&](const std::string& l) {
    return usual.count(Shape(l)) == 0;
  });
  auto hidden = [&](const std::string& key) {
    const std::vector<std::string> parts = Split(key);
    return hidden_ && parts.size() == 4 && hidden_(parts[3]);
  };
  auto copy_of_old = [&](const std::string& bytes) {
    return bytes != DirMark && std::any_of(before.begin(), before.end(), [&](const auto& b) { return b.second == bytes; });
  };
  // Where the driver would not remove a temporary object, the report says which one stays.
  auto named = [&](const std::string& key) {
    const std::string name = Split(key).back();
    return std::any_of(run.boxes.begin(), run.boxes.end(),
                       [&](const vcl::BoxRecord& b) { return b.text.find(name) != std::string::npos; }) ||
           std::any_of(run.log.begin(), run.log.end(),
                       [&](const std::string& l) { return l.find(name) != std::string::npos; });
  };
  // A temporary object left by a failure that was reported loses nothing.
  auto spare = [&](const std::string& key) {
    return !Value(before, key) && hidden(key) && reported && (copy_of_old(after.at(key)) || named(key));
  };
  CompareWhole(before, after, complete, replaced, spare, [](const std::string&) { return false; }, violation);
  CheckPairs(run.after, before_, hidden, true, violation);

  if (op.unit) {
    const std::string& entry = fault.entry;
    FaultKind kind = FaultKind::Object;
    // A PC that refuses a write stops the operation; a failed read of the file an import
    // takes its objects from costs the object it was reading, unless it came before the first
    // (below).
    if (!fault.pc_call.empty() && WritesOnThePc(op))
      kind = FaultKind::Stop;
    else if (fault.capacity >= 0)
      kind = FaultKind::FullDisk;
    // The volume could not be made, or the run stopped before the first of the objects the
    // clean run wrote on the disk: it could not go on.
    else if (entry == "a3kMkDir" || (ObjectWrites(run.counts.driver_calls) == 0 && clean_object_writes_ > 0))
      kind = FaultKind::Stop;
    else if (entry == "a3kOpenDir" || entry == "a3kReadDirEnt")
      kind = FaultKind::Listing;
    CheckObjects(op, kind, fault.second_entry.empty() ? 1 : 2, before, after, complete, violation);
  }

  // The whole result, or a failure that was reported and not passed off as success. What a
  // failed close of a written file or a failed commit of the partition leaves on this disk
  // proves nothing: a real disk may not hold it.
  const bool whole = after == complete && !fault.commit;
  if (!whole && !reported) violation("failed without a report");
  if (!whole && run.claimed) violation("success claimed for an incomplete result");
  if (whole && !run.claimed && !reported) violation("neither success nor a report");
}

// ---- the crash mode ------------------------------------------------------------------------

bool FaultSweeper::Hidden(const std::string& key) const {
  if (key.rfind("PC/", 0) == 0) {
    if (!pc_hidden_) return false;
    std::stringstream in(key.substr(3));
    for (std::string part; std::getline(in, part, '/');)
      if (pc_hidden_(part.substr(0, part.find('\\')))) return true;
    return false;
  }
  if (!hidden_) return false;
  const std::vector<std::string> parts = Split(key);
  return std::any_of(parts.begin() + (parts.empty() ? 0 : 1), parts.end(), hidden_);
}

std::optional<bool> FaultSweeper::Crashed(const SweepOp& op, const CrashPoint& point, bool& hung) const {
  // A child of a process with other threads could find a lock held, or a pool thread
  // waited for, that no thread of its own has: the threads Qt's painting starts in its pool
  // are ended first.
  QThreadPool::globalInstance()->waitForDone();
  // A thread the pool has joined may still be ending on the system's side.
  for (int wait = 0; Threads().size() != 1; ++wait) {
    if (wait == 1000) return std::nullopt;
    usleep(1000);
  }
  const ChildEnd end = RunInChild([&] {
    vcl::iofaults::Reset();
    if (point.pc)
      vcl::iofaults::CrashAt(point.call, point.write);
    else
      DriverHarness::Get().CrashAt(point.call, point.write);
    vcl::Guard([&] { op.run(); });
    return 0;
  });
  hung = end.hung;
  return end.killed;
}

void FaultSweeper::JudgeLeft(const SweepOp& op, const SweepState& left, const Violation& out) const {
  const SweepState before = op.view ? op.view(before_) : before_;
  const SweepState after = op.view ? op.view(left) : left;
  const SweepState complete = op.view ? op.view(complete_) : complete_;
  auto replaced = [&](const std::string& key) {
    return std::find(op.replaced.begin(), op.replaced.end(), key) != op.replaced.end();
  };
  auto hidden = [this](const std::string& key) { return Hidden(key); };
  // Only between a replacement's two renames is a name empty: its old object under a hidden
  // name in the same type directory, and that name in a record of the volume.
  auto aside = [&](const std::string& key) {
    const std::vector<std::string> parts = Split(key);
    const std::string* old = Value(before_, key);
    if (parts.size() != 4 || !old) return false;
    const std::string dir = parts[0] + "\\" + parts[1] + "\\" + parts[2] + "\\";
    const std::string volume = parts[0] + "\\" + parts[1] + "\\";
    for (const auto& [k, bytes] : left) {
      if (k.rfind(dir, 0) != 0 || bytes != *old || !Hidden(k)) continue;
      const std::string name = Split(k).back();
      for (const auto& [r, record] : left)
        if (r != k && r.rfind(volume, 0) == 0 && record != DirMark && Hidden(r) &&
            record.find(name) != std::string::npos)
          return true;
    }
    return false;
  };
  CompareWhole(before, after, complete, replaced, hidden, aside, out);
  CheckPairs(left, before_, hidden, false, out);
}

void FaultSweeper::JudgeStarted(const SweepOp& op, const SweepState& started, const Violation& out) const {
  const SweepState before = op.view ? op.view(before_) : before_;
  const SweepState after = op.view ? op.view(started) : started;
  const SweepState complete = op.view ? op.view(complete_) : complete_;
  auto replaced = [&](const std::string& key) {
    return std::find(op.replaced.begin(), op.replaced.end(), key) != op.replaced.end();
  };
  auto pc = [](const std::string& key) { return key.rfind("PC/", 0) == 0; };
  // The disk is put right at the start; what a writer left on the PC goes with the next write
  // into its folder.
  for (const auto& [key, bytes] : started)
    if (!pc(key) && Hidden(key)) out("leftover: " + key);
  auto hidden = [this](const std::string& key) { return Hidden(key); };
  CompareWhole(before, after, complete, replaced, hidden, [](const std::string&) { return false; }, out);
  CheckPairs(started, before_, hidden, true, out);
  // Without objects of its own, the operation's files on the disk go together.
  auto whole_operation = [&](const std::string& key) -> std::string {
    if (pc(key)) return "";
    const std::string *b = Value(before, key), *c = Value(complete, key);
    if ((b && *b == DirMark) || (c && *c == DirMark) || (b && c && *b == *c)) return "";
    return "what the operation changes on the disk";
  };
  CheckGroups(before, after, complete, op.unit ? op.unit : std::function<std::string(const std::string&)>(whole_operation),
              out);
}

CrashFigures FaultSweeper::CrashSweep(const SweepOp& op) {
  CrashFigures figures;
  // The run without a crash, in this process: the whole result, and the calls and writes.
  const Run counted = CleanRun(op);
  const std::string clean = op.name + ", without a crash: ";
  if (!counted.claimed) figures.violations.push_back(clean + "no success");
  for (const vcl::BoxRecord& box : counted.boxes) figures.violations.push_back(clean + "a box: " + box.text);
  std::vector<CrashPoint> points;
  for (int32_t n = 1; n <= counted.counts.driver_all_calls; ++n) points.push_back({"driver call " + std::to_string(n), false, n, 0});
  for (int32_t n = 1; n <= counted.counts.driver_writes; ++n)
    points.push_back({"driver write " + std::to_string(n), false, 0, n});
  figures.driver_calls = counted.counts.driver_all_calls;
  figures.driver_writes = counted.counts.driver_writes;
  figures.runs_again = counted.counts.pc_writes > 0;
  if (figures.runs_again) {
    for (int32_t n = 1; n <= counted.counts.pc_all_calls; ++n) points.push_back({"PC call " + std::to_string(n), true, n, 0});
    for (int32_t n = 1; n <= counted.counts.pc_writes; ++n) points.push_back({"PC write " + std::to_string(n), true, 0, n});
    figures.pc_calls = counted.counts.pc_all_calls;
    figures.pc_writes = counted.counts.pc_writes;
  }

  std::optional<SweepState> last;
  for (const CrashPoint& point : points) {
    const std::string at = op.name + ", crash at " + point.label + ": ";
    // A forked child has been seen to hang, once, on a loaded machine: it says where, and the
    // point runs once more; a second hang is a finding.
    std::optional<bool> crashed;
    for (int attempt = 0; attempt < 2; ++attempt) {
      Begin(op);
      bool hung = false;
      crashed = Crashed(op, point, hung);
      if (!hung) break;
      std::cout << "[ crash    ] " << at << "the child ran out of time" << (attempt == 0 ? "; run again" : "") << "\n";
    }
    if (!crashed) {
      std::string names;
      for (const std::string& t : Threads()) names += " " + t;
      figures.violations.push_back(at + "no sound fork beside the threads" + names);
      break;
    }
    const SweepState left = Snapshot();
    now_ = left;
    ++figures.points;
    if (!*crashed) figures.violations.push_back(at + "ran through, or hung, without reaching its crash point");
    // The same state as the point before: the same judgement.
    if (last && *last == left) continue;
    last = left;
    ++figures.judged;
    JudgeLeft(op, left, [&](const std::string& finding) {
      ++figures.as_left[Kind(finding)];
      figures.violations.push_back(at + "as left: " + finding);
    });

    auto after_start = [&](const std::string& finding) {
      const std::string kind = Kind(finding);
      ++figures.after_start[kind];
      if (kind == "leftover") ++figures.leftovers;
      figures.violations.push_back(at + "after the next start: " + finding);
    };
    DriverHarness::Get().Reset();
    dialogs_.boxes.clear();
    if (op.restart) {
      vcl::Guard([&] { op.restart(); });
    } else {
      a3kaspiSetup();
      a3kVmmInitialize();
      a3kMountAll();
    }
    // What the start could not put right, it names in a box.
    for (const vcl::BoxRecord& box : dialogs_.boxes) after_start("the next start showed a box: " + box.text);
    const SweepState started = Snapshot();
    now_ = started;
    JudgeStarted(op, started, after_start);
    if (!figures.runs_again) continue;
    // The operation run again into the same folder: it finds no leftover in its way, and
    // leaves none.
    op.prepare();
    dialogs_.boxes.clear();
    bool claimed = false;
    vcl::Guard([&] { claimed = op.run(); });
    const SweepState again = Snapshot();
    now_ = again;
    for (const auto& [key, bytes] : again)
      if (Hidden(key)) after_start("leftover after the operation ran again: " + key);
    if (!claimed) after_start("the operation run again did not say all was done");
    for (const vcl::BoxRecord& box : dialogs_.boxes) after_start("the operation run again showed a box: " + box.text);
  }
  Restore(before_);
  return figures;
}

}  // namespace testsupport
