/*
 * Asks for a destination directory and a CD partition name, and ends with mrOk only when the
 * directory exists and the name is not blank. The transfer button's handler sets ModalResult to
 * mrOk before TransferButtonClick runs; that method sets it back to mrNone to keep the dialog
 * open. The accepted texts stay in the two edits as typed, since trimming serves only the checks.
 */
#include "ui/Vol2CDTransfer.h"

#include <QFontDatabase>
#include <filesystem>

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Strings.h"
#include "platform/vcl/TextFit.h"

// Control characters count as blanks, while bytes from 0x80 up are kept. Two blanks, "ab" and one
// blank give first = 2 and last = 4, so two characters are returned; a text of blanks alone gives
// an empty string.
std::string TrimText(const std::string& Text) {
  size_t first = 0, last = Text.size();
  while (first < last && static_cast<unsigned char>(Text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(Text[last - 1]) <= ' ') --last;
  return Text.substr(first, last - first);
}

namespace {

// The system's temporary directory, with the separator that names go after.
std::string TemporaryDirectory() {
  std::error_code e;
  std::string dir = std::filesystem::temp_directory_path(e).string();
  // The error_code overload reports failure instead of throwing. The fallback must come before
  // dir.back(), which needs a non-empty string.
  if (e || dir.empty()) dir = "/tmp";
  if (dir.back() != '/') dir += '/';
  return dir;
}

void CannotTransfer(const std::string& Text) { vcl::ApplicationMessageBox(Text, "Can't Transfer", vcl::MB_OKCANCEL); }

}  // namespace

TVol2CDTransferDlg::TVol2CDTransferDlg(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName("Vol2CDTransferDlg");
  setWindowTitle("CD Transfer Tool ...");
  setFixedSize(354, 94);

  DstDirLabel = new QLabel("Destination Directory:", this);
  DstDirLabel->setObjectName("DstDirLabel");
  DstDirLabel->setGeometry(8, 8, 120, 16);
  LocalDir = new QLineEdit(vcl::ToQString(TemporaryDirectory()), this);
  LocalDir->setObjectName("LocalDir");
  LocalDir->setGeometry(128, 6, 190, 21);
  Button1 = new QPushButton("...", this);
  Button1->setObjectName("Button1");
  Button1->setGeometry(322, 6, 24, 21);
  CDPartnLabel = new QLabel("CD Partition Name:", this);
  CDPartnLabel->setObjectName("CDPartnLabel");
  CDPartnLabel->setGeometry(8, 36, 120, 16);
  CDPartitionName = new QLineEdit("CD:BrimvaleCD", this);
  CDPartitionName->setObjectName("CDPartitionName");
  CDPartitionName->setGeometry(128, 34, 190, 21);
  // The limit covers the whole text, prefix included: the initial "CD:BrimvaleCD" takes 13 of the
  // 16.
  CDPartitionName->setMaxLength(16);
  QFont console("Lucida Console");
  console.setStyleHint(QFont::Monospace);
  CDPartitionName->setFont(console);
  TransferButton = new QPushButton("&Transfer!", this);
  TransferButton->setObjectName("TransferButton");
  TransferButton->setGeometry(96, 64, 75, 25);
  TransferButton->setDefault(true);
  CancelButton = new QPushButton("&Cancel", this);
  CancelButton->setObjectName("CancelButton");
  CancelButton->setGeometry(184, 64, 75, 25);
  setTabOrder(LocalDir, Button1);
  setTabOrder(Button1, CDPartitionName);
  setTabOrder(CDPartitionName, TransferButton);
  setTabOrder(TransferButton, CancelButton);

  vcl::Bind(TransferButton, &QPushButton::clicked, [this](bool) {
    // Set before the call, because the checks only ever withdraw it.
    ModalResult = vcl::mrOk;
    TransferButtonClick(TransferButton);
    if (ModalResult != vcl::mrNone) done(ModalResult);
  });
  vcl::Bind(CancelButton, &QPushButton::clicked, [this](bool) { done(vcl::mrCancel); });
  vcl::Bind(Button1, &QPushButton::clicked, [this](bool) { Button1Click(Button1); });

  vcl::FitTexts(this);
  vcl::PlaceForm(this, vcl::poScreenCenter);
  LocalDir->setFocus();
}

// QDialog sends the Escape key here, so that way out gives mrCancel, like the Cancel button.
void TVol2CDTransferDlg::reject() { done(vcl::mrCancel); }

void TVol2CDTransferDlg::TransferButtonClick(QObject*) {
  const std::string dir = TrimText(vcl::FromQString(LocalDir->text()));
  std::error_code e;
  // With the error_code overload, a path that cannot be examined counts as no directory rather
  // than throwing. The directory is checked first, so one press shows at most one message.
  if (!dir.empty() && std::filesystem::is_directory(dir, e)) {
    if (TrimText(vcl::ToLatin1(CDPartitionName->text())).empty()) {
      CannotTransfer("You must enter a name for the CD Partition ...");
      CDPartitionName->setFocus();
      ModalResult = vcl::mrNone;
    }
    return;
  }
  CannotTransfer(dir.empty() ? "You must specify a destination directory!"
                             : "The destination directory specified does not exist!");
  LocalDir->setFocus();
  ModalResult = vcl::mrNone;
}

void TVol2CDTransferDlg::Button1Click(QObject*) {
  std::string folder = vcl::FromQString(LocalDir->text());
  // The text in the edit goes in with the call, and the edit is rewritten only when it returns
  // true.
  if (!vcl::BrowseForFolder(this, "Select the destination directory for the Volumes to be saved:", folder)) return;
  LocalDir->setText(vcl::ToQString(folder));
  CDPartitionName->setFocus();
}
