// A stand-in for the main window as the volume operations see it: real list and tree
// controls, a log that records its lines and activity windows that record their calls.
#pragma once

#include <QComboBox>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "disk/A3kSystemLog.h"
#include "volumes/a3kfsfunctions.h"

namespace testsupport {

// What one activity window was told. It is kept apart from the window object, so a test can still
// read it after the program has destroyed the window.
struct RecordedActivity {
  std::string caption;
  std::vector<std::pair<std::string, int32_t>> progress;
  int32_t gauge = 0;
  bool shown = false, closed = false;
};

// Writes each call through to a record it does not own; the record must outlive it.
class FakeActivity : public TActivityWindow {
 public:
  explicit FakeActivity(RecordedActivity& r) : r_(r) {}
  void SetCaption(const std::string& c) override { r_.caption = c; }
  void Show() override { r_.shown = true; }
  void ShowProgress(const std::string& m, int32_t d) override {
    r_.progress.emplace_back(m, d);
    // The gauge is limited at each step, not at the end: from 290, +20 gives 300 and a following
    // -10 gives 290. The progress list keeps the raw steps.
    r_.gauge = std::clamp(r_.gauge + d, 0, 300);
  }
  // Must equal the upper limit used in ShowProgress.
  int32_t MaxValue() const override { return 300; }
  void Close() override { r_.closed = true; }

 private:
  RecordedActivity& r_;
};

// Registers itself as both the volume window and the system log. Destruction sets both to null
// instead of restoring earlier ones, so lifetimes should not overlap.
class FakeWindow : public TVolumeWindow, public IA3kSystemLog {
 public:
  FakeWindow() {
    // The controls are children of Form_, which deletes them. They exist before the window is
    // registered.
    PartitionList_ = new QComboBox(&Form_);
    VolTree_ = new vcl::TTreeView(&Form_);
    SPoolLV_ = new vcl::TListView(&Form_);
    ProgEditLV_ = new vcl::TListView(&Form_);
    VolTree_->setGeometry(0, 0, 190, 300);
    SetVolumeWindow(this);
    SetA3kSystemLog(this);
  }
  ~FakeWindow() override {
    SetVolumeWindow(nullptr);
    SetA3kSystemLog(nullptr);
  }
  void SystemLog(const std::string& Msg) override { log.push_back(Msg); }
  QWidget* Form() override { return &Form_; }
  QComboBox* PartitionList() override { return PartitionList_; }
  vcl::TTreeView* VolTree() override { return VolTree_; }
  vcl::TListView* SPoolLV() override { return SPoolLV_; }
  vcl::TListView* ProgEditLV() override { return ProgEditLV_; }
  std::string& PartitionPath() override { return partition_path; }
  vcl::TStringList& VolumeList() override { return volumes; }
  vcl::TStringList& ProgramList() override { return programs; }
  vcl::TStringList& SampleList() override { return samples; }
  vcl::TStringList& SampleBankList() override { return banks; }
  std::unique_ptr<TActivityWindow> CreateActivityForm() override {
    // Each record has its own allocation, so growth of the vector leaves references held by
    // earlier windows valid. The caller owns the returned window.
    activities.emplace_back(std::make_unique<RecordedActivity>());
    return std::make_unique<FakeActivity>(*activities.back());
  }

  // Opens no form: it notes the description and returns the result the test has set in
  // details_answer.
  int RunArchiveDetailsImport(const std::string& Description) override {
    descriptions.push_back(Description);
    return details_answer;
  }

  std::vector<std::string> log;
  std::vector<std::string> descriptions;  // shown in the details form
  int details_answer = 1;                 // the form's modal result: OK
  // This path and the lists below are handed out by reference, so a test can fill them beforehand
  // and see the program's changes directly.
  std::string partition_path;
  vcl::TStringList volumes, programs, samples, banks;
  std::vector<std::unique_ptr<RecordedActivity>> activities;

 private:
  QWidget Form_;
  QComboBox* PartitionList_;
  vcl::TTreeView* VolTree_;
  vcl::TListView* SPoolLV_;
  vcl::TListView* ProgEditLV_;
};

}  // namespace testsupport
