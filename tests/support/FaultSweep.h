// The fault sweep: runs one disk-writing operation once to learn its driver calls and writes,
// then again with each of those calls failing in turn and with the disk filling up at each
// write, and checks after every run what a user would find: nothing half-written, nothing
// that existed lost, no handle left open, samples and waveforms in pairs, and either the
// whole result or a failure that was reported and not passed off as success; for an
// operation judged object by object, also every object the failure did not touch placed
// as in the clean run. It plans, arms and counts its faults on the engine that every sweep
// shares (tests/support/FaultPlan).
//
// Its crash mode runs the operation in a child process that ends as a crash would at each of
// its driver calls and after each of its host writes (and the same over the PC file layers,
// for an operation that writes the PC), and judges in this process what the crash left and
// what the next start of the program makes of it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/vcl/Dialogs.h"
#include "tests/support/FaultPlan.h"

namespace testsupport {

// What the sweep compares: every directory and file below the disk root, keyed by its A3k
// path ("0:5:0\VOLUME\TYPE\NAME"), and below the PC root, keyed by PcKey(relative path).
// A directory's value is DirMark, a FIFO's FifoMark (read, it would block); a file's value
// is its bytes.
using SweepState = std::map<std::string, std::string>;
extern const std::string DirMark;
extern const std::string FifoMark;
std::string PcKey(const std::string& relative);

// Records every box and answers it as a person going on would: OK, else Yes, else the first
// button. Save dialogs, folder browsers and modal forms take the answers set here.
class SweepDialogs : public vcl::DialogResponder {
 public:
  SweepDialogs();
  ~SweepDialogs() override;
  SweepDialogs(const SweepDialogs&) = delete;
  SweepDialogs& operator=(const SweepDialogs&) = delete;

  std::vector<vcl::BoxRecord> boxes;
  std::string save_answer;    // empty: the save dialog is cancelled
  std::string folder_answer;  // empty: the browser is cancelled
  std::function<int(QDialog&)> modal;  // unset: the form's OK

  int Box(const vcl::BoxRecord& record) override;
  bool Save(vcl::TSaveDialog& dialog) override;
  bool Folder(const std::string& title, std::string& folder) override;
  int Modal(QDialog& form) override;
};

// One operation of the sweep.
struct SweepOp {
  std::string name;
  // Before each run, with the driver set up and the disk and PC as the fixture left them:
  // brings the windows to where the user starts the operation. Its driver calls are not
  // failed.
  std::function<void()> prepare;
  // The operation as the program runs it; true when it tells the user that all of it was
  // done (a summary, a new name shown, an entry gone without a box).
  std::function<bool()> run;
  // State keys the operation may replace whole.
  std::vector<std::string> replaced;
  // Entry points of the calls that take back a failed step: each such call a failed run made
  // after its fault is failed too, in a run of both faults.
  std::vector<std::string> paired = {};
  // Calls of the PC file layers (vcl::iofaults operations) that are failed in turn too, as
  // the driver's are: the reads of the file an import takes its objects from.
  std::vector<std::string> pc_calls = {};
  // For an operation that goes on past an object it cannot move, judged object by object:
  // `view` gives the state as it is compared (a staging tree keyed by volume and object
  // names rather than F numbers; an archive by its entries); unset, the state itself.
  std::function<SweepState(const SweepState&)> view = {};
  // The object (or group placed together) that a key of the view belongs to; "" for what is
  // no object (an index, a description). Set, a failed run must still hold, as the clean run
  // has it, every object the failure did not touch: a failed call on one object costs that
  // object (a second failing call one more), a failed listing the rest of that listing, and
  // a PC that refuses a write, a volume that cannot be made, or a run that wrote none of
  // its objects (the operation cannot go on) may cost all; a failed read of the PC file one
  // object. A full disk costs what comes after it.
  std::function<std::string(const std::string& key)> unit = {};
  // The program's next start after a crash, with the driver reset (a new main window);
  // prepare follows it where the operation runs again. Unset: the driver set up and mounted.
  std::function<void()> restart = {};
};

struct CrashFigures {
  // Crash points run: at the driver's calls and after its host writes, and at the PC file
  // layers' calls and after their host writes.
  int driver_calls = 0, driver_writes = 0, pc_calls = 0, pc_writes = 0;
  int points = 0;
  // Points judged: one whose crash left the state the point before it left is judged once.
  int judged = 0;
  bool runs_again = false;  // the operation writes the PC: it runs again after the next start
  // Damage of each kind, as the crash left it and after the next start; leftovers of ours
  // after the next start (and after the operation ran again).
  std::map<std::string, int> as_left, after_start;
  int leftovers = 0;
  std::vector<std::string> violations;
};

class FaultSweeper {
 public:
  // `log` gives every line logged so far. The driver is reset and set up again (setup,
  // volume manager, mount) before each run.
  // `hidden` tells the names of objects that no listing of the program shows (an import's
  // temporary names): one that holds a whole copy of an object that was there before, or that
  // the report names, after a run that reported a failure, is a leftover that loses nothing;
  // no pairs are asked of them.
  FaultSweeper(std::string disk_root, std::string pc_root, SweepDialogs& dialogs,
               std::function<const std::vector<std::string>&()> log,
               std::function<bool(const std::string& name)> hidden = {},
               std::function<bool(const std::string& name)> pc_hidden = {});
  // The state of disk and PC now, read from the host without the driver.
  SweepState Snapshot() const;
  // Runs the whole sweep of `op` from the state the disk and PC hold now.
  SweepFigures Sweep(const SweepOp& op);
  // The crash sweep of `op` from the state the disk and PC hold now. `pc_hidden` names what
  // a writer on the PC leaves unfinished: a leftover, never a partial file under a final name.
  CrashFigures CrashSweep(const SweepOp& op);

  // How far a fault may reach in an operation judged object by object (SweepOp::unit).
  enum class FaultKind { Object, Listing, Stop, FullDisk };

 private:
  struct Run;
  struct CrashPoint;
  // Brings disk and PC from what the last snapshot saw to `state`, touching only what differs.
  void Restore(const SweepState& state);
  // Where a key of a snapshot lies on the host.
  std::filesystem::path HostPath(const std::string& key) const;
  // The disk and PC as they were, the driver set up afresh and the operation prepared.
  void Begin(const SweepOp& op);
  // The operation run from where Begin left it, with whatever fault is armed, and counted;
  // `note` records its writes, closes and call order.
  Run Running(const SweepOp& op, bool note) const;
  // What the run left: handles, disk and PC, boxes, log.
  void Finish(Run& run);
  // One run without a fault, from the start.
  Run Once(const SweepOp& op, bool note);
  // The run without a fault, from the disk as it is now: what a whole run leaves, writes and
  // logs, which every faulted run is judged against.
  Run CleanRun(const SweepOp& op);
  void Check(const SweepOp& op, const SweepFault& fault, const Run& run, std::vector<std::string>& out) const;
  // The second faults of a run of the first fault `f`: each call of a paired entry point
  // that the run made after `f`.
  void Pair(const SweepOp& op, const Run& counted, const SweepFault& f, const Run& run,
            std::vector<SweepFault>& pairs) const;
  // The operation run in a child process that ends at `point`: false when it ran through or hung
  // (`hung` says which), nothing when no child could be made soundly.
  std::optional<bool> Crashed(const SweepOp& op, const CrashPoint& point, bool& hung) const;
  bool Hidden(const std::string& key) const;
  // What a crash left (`left`), and what the next start made of it (`started`).
  void JudgeLeft(const SweepOp& op, const SweepState& left, const std::function<void(const std::string&)>& out) const;
  void JudgeStarted(const SweepOp& op, const SweepState& started, const std::function<void(const std::string&)>& out) const;

  std::string disk_root_, pc_root_;
  SweepDialogs& dialogs_;
  std::function<const std::vector<std::string>&()> log_;
  std::function<bool(const std::string&)> hidden_, pc_hidden_;
  SweepState before_, complete_, now_;
  // The host path of each disk key a snapshot has seen (the driver's name mapping, as found).
  mutable std::map<std::string, std::filesystem::path> host_paths_;
  std::vector<std::string> complete_log_;
  int32_t clean_object_writes_ = 0;
};

}  // namespace testsupport
