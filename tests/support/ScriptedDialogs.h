// Answers the program's dialogs in a test: each expected box is answered in turn, every box
// is recorded, and a box nobody expected fails the test. Installed for its lifetime.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/Dialogs.h"

namespace testsupport {

class ScriptedDialogs : public vcl::DialogResponder {
 public:
  ScriptedDialogs();
  ~ScriptedDialogs() override;

  // The next box must be of this kind, caption and text; it is answered with `answer`.
  ScriptedDialogs& Expect(vcl::BoxKind kind, const std::string& caption, const std::string& text, int answer);
  // The same; while the box shows, the events already posted run, as a real box's own event
  // loop would run them.
  ScriptedDialogs& ExpectPumping(vcl::BoxKind kind, const std::string& caption, const std::string& text, int answer);
  // The next save dialog: answered with `file_name` (empty: cancelled).
  ScriptedDialogs& ExpectSave(const std::string& file_name);
  ScriptedDialogs& ExpectFolder(const std::string& folder);
  // The next modal form: `run` gets the real form, shown, and returns its modal result.
  ScriptedDialogs& ExpectModal(std::function<int(QDialog&)> run);

  const std::vector<vcl::BoxRecord>& Boxes() const { return boxes_; }
  // The save dialogs as they were shown (title, proposed name, options).
  const std::vector<vcl::TSaveDialog>& SaveDialogs() const { return saves_; }
  bool Done() const { return script_.empty(); }

  int Box(const vcl::BoxRecord& record) override;
  bool Save(vcl::TSaveDialog& dialog) override;
  bool Folder(const std::string& title, std::string& folder) override;
  int Modal(QDialog& form) override;

 private:
  struct Step {
    enum { Box, Save, Folder, Modal } what;
    vcl::BoxKind kind;
    std::string caption, text;
    int answer;
    std::function<int(QDialog&)> run;
    bool pump = false;
  };
  std::deque<Step> script_;
  std::vector<vcl::BoxRecord> boxes_;
  std::vector<vcl::TSaveDialog> saves_;
};

std::string Describe(const vcl::BoxRecord& box);

}  // namespace testsupport
