/*
 * Plays a queue of prepared answers to the program's dialogs. The Expect calls append steps to
 * script_; once the constructor has installed the object, each callback takes the front step if it
 * is of its own sort and hands back the answer stored there. A step of another sort stays where it
 * is, so a stray dialog fails the test without using up an answer meant for a later one. Steps
 * must therefore be queued in the order the dialogs will come, and whatever is left at destruction
 * is reported.
 */
#include "tests/support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>

#include <algorithm>

namespace testsupport {

namespace {
const char* KindName(vcl::BoxKind k) {
  switch (k) {
    case vcl::BoxKind::Application: return "application box";
    case vcl::BoxKind::Plain: return "plain box";
    case vcl::BoxKind::Simple: return "simple message";
    case vcl::BoxKind::MessageDialog: return "message dialog";
  }
  return "?";
}
}  // namespace

std::string Describe(const vcl::BoxRecord& box) {
  return std::string(KindName(box.kind)) + " [" + box.caption + "] \"" + box.text + "\"";
}

ScriptedDialogs::ScriptedDialogs() { vcl::SetDialogResponder(this); }

ScriptedDialogs::~ScriptedDialogs() {
  // Uninstalled first, so that no dialog can reach this object while it is being torn down.
  vcl::SetDialogResponder(nullptr);
  for (const Step& s : script_)
    ADD_FAILURE() << "expected dialog never came: "
                  << (s.what == Step::Box ? std::string(KindName(s.kind)) + " \"" + s.text + "\"" : "a dialog");
}

ScriptedDialogs& ScriptedDialogs::Expect(vcl::BoxKind kind, const std::string& caption, const std::string& text,
                                         int answer) {
  script_.push_back({Step::Box, kind, caption, text, answer, {}});
  return *this;
}

ScriptedDialogs& ScriptedDialogs::ExpectPumping(vcl::BoxKind kind, const std::string& caption,
                                                const std::string& text, int answer) {
  script_.push_back({Step::Box, kind, caption, text, answer, {}, true});
  return *this;
}

ScriptedDialogs& ScriptedDialogs::ExpectSave(const std::string& file_name) {
  // In save and folder steps `text` carries the answer to give, not a text to compare; the box
  // kind is only a filler.
  script_.push_back({Step::Save, vcl::BoxKind::Plain, "", file_name, 0, {}});
  return *this;
}

ScriptedDialogs& ScriptedDialogs::ExpectFolder(const std::string& folder) {
  script_.push_back({Step::Folder, vcl::BoxKind::Plain, "", folder, 0, {}});
  return *this;
}

ScriptedDialogs& ScriptedDialogs::ExpectModal(std::function<int(QDialog&)> run) {
  script_.push_back({Step::Modal, vcl::BoxKind::Plain, "", "", 0, std::move(run)});
  return *this;
}

int ScriptedDialogs::Box(const vcl::BoxRecord& record) {
  // Recorded before the script is looked at, so Boxes() holds the unexpected ones too.
  boxes_.push_back(record);
  if (script_.empty() || script_.front().what != Step::Box) {
    ADD_FAILURE() << "unexpected " << Describe(record);
    return record.answers.back();
  }
  // Copied and popped before anything else happens: a dialog opened by the events pumped below
  // must find the following step at the front.
  Step s = script_.front();
  script_.pop_front();
  // Mismatches are recorded without leaving the function, since the caller still needs an answer;
  // a wrong box uses up its step all the same.
  EXPECT_EQ(record.kind, s.kind) << Describe(record);
  EXPECT_EQ(record.caption, s.caption) << Describe(record);
  EXPECT_EQ(record.text, s.text) << Describe(record);
  EXPECT_NE(std::find(record.answers.begin(), record.answers.end(), s.answer), record.answers.end())
      << "answer " << s.answer << " is not a button of " << Describe(record);
  if (s.pump) QCoreApplication::processEvents();
  return s.answer;
}

bool ScriptedDialogs::Save(vcl::TSaveDialog& dialog) {
  // The copy is taken before FileName is overwritten, which keeps the name the program proposed.
  saves_.push_back(dialog);
  if (script_.empty() || script_.front().what != Step::Save) {
    ADD_FAILURE() << "unexpected save dialog \"" << dialog.Title << "\"";
    return false;
  }
  std::string name = script_.front().text;
  script_.pop_front();
  if (name.empty()) return false;
  dialog.FileName = name;
  return true;
}

bool ScriptedDialogs::Folder(const std::string& title, std::string& folder) {
  if (script_.empty() || script_.front().what != Step::Folder) {
    ADD_FAILURE() << "unexpected folder browser \"" << title << "\"";
    return false;
  }
  std::string chosen = script_.front().text;
  script_.pop_front();
  if (chosen.empty()) return false;
  folder = chosen;
  return true;
}

int ScriptedDialogs::Modal(QDialog& form) {
  if (script_.empty() || script_.front().what != Step::Modal) {
    ADD_FAILURE() << "unexpected modal form " << form.objectName().toStdString();
    return vcl::mrCancel;
  }
  // The function is copied out because popping destroys the step that holds it, and the form may
  // open dialogs of its own while it runs.
  auto run = script_.front().run;
  script_.pop_front();
  return run(form);
}

}  // namespace testsupport
