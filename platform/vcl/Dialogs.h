// The one seam through which the program shows every message box, message dialog, simple
// message, save dialog, folder browser and modal form. The program answers them with Qt's
// dialogs; tests install a responder that records and answers each one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vcl/Desktop.h"

class QDialog;
class QWidget;

namespace vcl {

// Message dialogs of the class library.
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum : uint32_t { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };
enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

enum class BoxKind {
  Application,    // the application's MessageBox: buttons and icon from the flags
  Plain,          // the platform's MessageBox owned by a window
  Simple,         // ShowMessage: text, OK, the application's title as caption
  MessageDialog,  // MessageDlg: an icon of its type and the buttons given
};

// What a box shows. `answers` are the buttons as their answers (IDOK, IDYES, ...).
struct BoxRecord {
  BoxKind kind;
  std::string caption;
  std::string text;
  std::vector<int> answers;
  enum Icon { NoIcon, Error, Question, Warning, Information } icon;
};

// ApplicationMessageBox and ShowMessage (in Desktop.h, where the Qt-free layers find them)
// come here as well, as BoxKind::Application and BoxKind::Simple.
int MessageBox(QWidget* owner, const std::string& text, const std::string& caption, uint32_t flags);
// Returns mrYes, mrNo, mrOk or mrCancel.
int MessageDlg(const std::string& text, TMsgDlgType type, uint32_t buttons);

// Save dialog options that change what the user sees.
enum : uint32_t { ofOverwritePrompt = 0x02, ofHideReadOnly = 0x04, ofPathMustExist = 0x800 };

struct TSaveDialog {
  std::string Title;
  std::string FileName;    // proposed name in, chosen path out
  std::string DefaultExt;  // appended (with a dot) to a chosen name that has no extension
  std::string Filter;      // "Text files (*.txt)|*.TXT" pairs
  std::string InitialDir;
  uint32_t Options = ofHideReadOnly;
  // Shows the dialog; true when the user chose a name (then in FileName). With
  // ofOverwritePrompt, a name that would replace an existing file is asked about first, also
  // when the extension is added to it.
  bool Execute(QWidget* owner = nullptr);
};

// The directory browser: true with the chosen directory in `folder`.
bool BrowseForFolder(QWidget* owner, const std::string& title, std::string& folder);

// Runs a form modally; its modal result.
int ShowModal(QDialog& form);

// Answers the dialogs in place of a person.
class DialogResponder {
 public:
  virtual ~DialogResponder() = default;
  // The answer: one of record.answers.
  virtual int Box(const BoxRecord& record) = 0;
  // Chooses a file name (into dialog.FileName) or cancels (false).
  virtual bool Save(TSaveDialog& dialog) = 0;
  virtual bool Folder(const std::string& title, std::string& folder) = 0;
  // Receives the real form, already shown; returns its modal result.
  virtual int Modal(QDialog& form) = 0;
};

// Installs a responder (nullptr: Qt's dialogs again). The caller keeps it alive.
void SetDialogResponder(DialogResponder* responder);

}  // namespace vcl
