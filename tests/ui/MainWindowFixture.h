// The main window started on a test disk, with its dialogs and clock scripted.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "disk/zentrioInterface.h"
#include "platform/vcl/Forms.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestDisk.h"
#include "ui/brimvaleGUIMain.h"

// The captions of a list view's items, in list order.
inline std::vector<std::string> Captions(vcl::TListView* v) {
  std::vector<std::string> out;
  for (int i = 0; i < v->Items().Count(); ++i) out.push_back(v->Items()[i]->Caption());
  return out;
}

class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest() {
    testsupport::App();
    vcl::SetApplicationTitle("Brimvale for the Yamaha A3000 Sampler");
  }

  testsupport::TestDisk disk;
  testsupport::FakeSystem system;
  testsupport::ScriptedDialogs dialogs;
  std::unique_ptr<TBrimvaleMain> window;

  testsupport::DriverHarness& Harness() { return testsupport::DriverHarness::Get(); }

  TBrimvaleMain& Start() {
    window = std::make_unique<TBrimvaleMain>();
    return *window;
  }

  // The log from line `from` on.
  std::vector<std::string> LogFrom(size_t from) const {
    const auto& lines = window->LogLines();
    return from < lines.size() ? std::vector<std::string>(lines.begin() + static_cast<long>(from), lines.end())
                               : std::vector<std::string>{};
  }
};
