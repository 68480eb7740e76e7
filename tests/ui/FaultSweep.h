// The fault sweep over the operations that write the sampler disk or PC files, run through
// the real main window. One table: each row names an operation, builds its small fixture
// once, brings the window to where the user starts it, and runs it the way the program does.
// Rows live in the files of their operations, each file adding its own with
//   INSTANTIATE_TEST_SUITE_P(Name, FaultSweep, ::testing::ValuesIn(Rows()), SweepRowName);
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/FaultSweep.h"
#include "tests/support/TestDisk.h"
#include "ui/brimvaleGUIMain.h"

// What a row's steps work with. The window is made once per row and reused for every run.
struct SweepContext {
  TBrimvaleMain& window;
  testsupport::TempDir& pc;  // the PC side: every file below it is watched
  testsupport::FakeSystem& system;
  testsupport::SweepDialogs& dialogs;
  // The log lines since the run began.
  std::vector<std::string> LogSince(size_t from) const;
};

struct SweepRow {
  std::string name;  // letters and digits: the test's name
  // Builds the disk (through the driver, mounted) and the PC files below `pc`, once, before
  // the window is made.
  std::function<void(const testsupport::TempDir& pc)> fixture;
  // Before each run: the window's listing and selection, answers and random draws.
  std::function<void(SweepContext&)> prepare;
  // The operation; true when what it shows the user says that all of it was done. `log_from`
  // is where the run's log lines begin.
  std::function<bool(SweepContext&, size_t log_from)> run;
  // State keys the operation may replace whole (testsupport::SweepState).
  std::vector<std::string> replaced;
  // Entry points of the calls that take back a failed step, failed after each first fault,
  // and PC file calls failed in turn (testsupport::SweepOp).
  std::vector<std::string> paired = {};
  std::vector<std::string> pc_calls = {};
  // For an operation judged object by object: how its result is compared and the object a
  // key belongs to (testsupport::SweepOp).
  std::function<testsupport::SweepState(const testsupport::SweepState&)> view = {};
  std::function<std::string(const std::string& key)> unit = {};
  // Set for a step that the program runs only inside another row's operation: that row's
  // crash sweep judges it as the program runs it.
  std::string crash_judged_in = {};
};

// The PC file calls of an operation that writes a PC file whole and puts it in place.
inline std::vector<std::string> SweepPcWrites() {
  return {"FileOpen", "FileWrite", "FileSeek", "FileSetSize", "FileClose", "FileRename", "DirCreate", "FileSync"};
}

// The calls with which the program takes back a failed step: a row that lists them in
// `paired` has each of them failed too, after each first fault.
inline std::vector<std::string> SweepTakeBackCalls() { return {"a3kFRm", "a3kFRename"}; }

inline void PrintTo(const SweepRow& row, std::ostream* os) { *os << row.name; }
inline std::string SweepRowName(const ::testing::TestParamInfo<SweepRow>& info) { return info.param.name; }

class FaultSweep : public ::testing::TestWithParam<SweepRow> {};

// Steps that rows share: listing a tree node as a click does, and an in-place edit typed in
// and confirmed with Enter.
vcl::TTreeNode* SweepNode(TBrimvaleMain& w, const std::string& text);
vcl::TListItem* SweepPoolItem(TBrimvaleMain& w, const std::string& caption);
void SweepListNode(TBrimvaleMain& w, const std::string& text);
void SweepTypeAndEnter(QWidget* view, const std::string& text);
