#include "platform/vcl/Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Strings.h"

namespace vcl {

namespace {

// Not owned: whoever installs a responder must reset this to nullptr before destroying it.
DialogResponder* Responder = nullptr;

BoxRecord::Icon IconOf(uint32_t flags) {
  switch (flags & 0xF0) {
    case MB_ICONSTOP: return BoxRecord::Error;
    case MB_ICONQUESTION: return BoxRecord::Question;
    case MB_ICONWARNING: return BoxRecord::Warning;
    case MB_ICONINFORMATION: return BoxRecord::Information;
    default: return BoxRecord::NoIcon;
  }
}

// With no active window either, the result is null and the dialog opens without a parent.
QWidget* OwnerOr(QWidget* owner) { return owner ? owner : QApplication::activeWindow(); }

// Qt's message box for a record; the answer as an ID.
int QtBox(QWidget* owner, const BoxRecord& r) {
  QMessageBox box(OwnerOr(owner));
  box.setWindowTitle(ToQString(r.caption));
  box.setText(ToQString(r.text));
  switch (r.icon) {
    case BoxRecord::Error: box.setIcon(QMessageBox::Critical); break;
    case BoxRecord::Question: box.setIcon(QMessageBox::Question); break;
    case BoxRecord::Warning: box.setIcon(QMessageBox::Warning); break;
    case BoxRecord::Information: box.setIcon(QMessageBox::Information); break;
    case BoxRecord::NoIcon: break;
  }
  std::vector<std::pair<QAbstractButton*, int>> buttons;
  for (int answer : r.answers) {
    QMessageBox::StandardButton b = answer == IDYES      ? QMessageBox::Yes
                                    : answer == IDNO     ? QMessageBox::No
                                    : answer == IDCANCEL ? QMessageBox::Cancel
                                                         : QMessageBox::Ok;
    buttons.emplace_back(box.addButton(b), answer);
  }
  box.exec();
  for (auto& [button, answer] : buttons)
    if (box.clickedButton() == button) return answer;
  return ClosedBoxAnswer(r.answers);
}

int Show(QWidget* owner, const BoxRecord& r) { return Responder ? Responder->Box(r) : QtBox(owner, r); }

// "Text files (*.txt)|*.TXT" -> "Text files (*.txt *.TXT)": the patterns of the description
// and of the filter, so that either letter case shows.
QString QtFilter(const std::string& filter) {
  // Traced for "Text files (*.txt)|*.TXT": the parts are the description and "*.TXT"; the brackets
  // give "*.txt" and leave the name "Text files"; "*.TXT" is added because contains() is
  // case-sensitive. A last part without a partner is dropped, and an empty filter yields an empty
  // string.
  QStringList parts = ToQString(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString name = parts[i];
    QStringList patterns;
    int open = name.indexOf('('), close = name.lastIndexOf(')');
    if (open >= 0 && close > open) {
      patterns = name.mid(open + 1, close - open - 1).split(QRegularExpression("[;, ]+"), Qt::SkipEmptyParts);
      name = name.left(open).trimmed();
    }
    for (const QString& p : parts[i + 1].split(QRegularExpression("[; ]+"), Qt::SkipEmptyParts))
      if (!patterns.contains(p)) patterns << p;
    out << name + " (" + patterns.join(' ') + ")";
  }
  return out.join(";;");
}

}  // namespace

void SetDialogResponder(DialogResponder* responder) { Responder = responder; }

int MessageBox(QWidget* owner, const std::string& text, const std::string& caption, uint32_t flags) {
  return Show(owner, {BoxKind::Plain, caption, text, BoxAnswers(flags), IconOf(flags)});
}

int MessageDlg(const std::string& text, TMsgDlgType type, uint32_t buttons) {
  // Both tables are indexed by TMsgDlgType and must keep its order. mtCustom lies past their end,
  // so it is tested before either is read.
  static const char* const captions[] = {"Warning", "Error", "Information", "Confirm"};
  static const BoxRecord::Icon icons[] = {BoxRecord::Warning, BoxRecord::Error, BoxRecord::Information,
                                          BoxRecord::Question};
  BoxRecord r{BoxKind::MessageDialog, type == mtCustom ? ApplicationTitle() : captions[type], text, {},
              type == mtCustom ? BoxRecord::NoIcon : icons[type]};
  // The order of these tests fixes the button order, whatever the mask: mbCancel | mbYes (9) gives
  // IDYES, then IDCANCEL.
  if (buttons & mbYes) r.answers.push_back(IDYES);
  if (buttons & mbNo) r.answers.push_back(IDNO);
  if (buttons & mbOK) r.answers.push_back(IDOK);
  if (buttons & mbCancel) r.answers.push_back(IDCANCEL);
  if (r.answers.empty()) r.answers.push_back(IDOK);
  return Show(nullptr, r);  // the modal results share the IDs' values
}

bool TSaveDialog::Execute(QWidget* owner) {
  for (;;) {
    bool chosen;
    if (Responder) {
      chosen = Responder->Save(*this);
    } else {
      QFileDialog::Options options;
      if (!(Options & ofOverwritePrompt)) options |= QFileDialog::DontConfirmOverwrite;
      QString start = ToQString(InitialDir.empty() ? FileName : InitialDir + "/" + FileName);
      QFileDialog dialog(OwnerOr(owner), ToQString(Title), start, QtFilter(Filter));
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setOptions(options);
      // The dialog adds the extension itself, so its overwrite question is about the name
      // that will be written.
      dialog.setDefaultSuffix(ToQString(DefaultExt));
      chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
      if (chosen) FileName = FromQString(dialog.selectedFiles().front());
    }
    if (!chosen) return false;
    // Any suffix counts as an extension: with DefaultExt "txt", "report" becomes "report.txt",
    // while "report.v2" is returned as it is.
    if (DefaultExt.empty() || !QFileInfo(ToQString(FileName)).suffix().isEmpty()) return true;
    // Kept so that answering No offers the name as chosen, without the added extension.
    const std::string typed = FileName;
    FileName += "." + DefaultExt;
    // The name was chosen without its extension: the question the dialog asked (if any) was
    // about another file. Asked again, as the dialog asks; No goes back to the dialog.
    const QFileInfo written(ToQString(FileName));
    if (!(Options & ofOverwritePrompt) || !written.exists()) return true;
    const std::string question = FromQString(written.fileName()) + " already exists.\nDo you want to replace it?";
    if (Show(owner, {BoxKind::Plain, Title, question, {IDYES, IDNO}, BoxRecord::Warning}) == IDYES) return true;
    FileName = typed;
  }
}

// On entry `folder` is where Qt's browser starts; cancelling there leaves it unchanged.
bool BrowseForFolder(QWidget* owner, const std::string& title, std::string& folder) {
  if (Responder) return Responder->Folder(title, folder);
  QString dir = QFileDialog::getExistingDirectory(OwnerOr(owner), ToQString(title), ToQString(folder));
  if (dir.isEmpty()) return false;
  folder = FromQString(dir);
  return true;
}

int ShowModal(QDialog& form) {
  if (Responder) {
    // Shown first because Modal is promised a visible form. No exec() runs on this path, so the
    // result is what the responder returns, not the form's own.
    form.show();
    int result = Responder->Modal(form);
    form.hide();
    return result;
  }
  return form.exec();
}

// ---- the Qt-free entries ----

namespace {

// The application's boxes that the Qt-free layers show, shown as every other box is.
class QtMessageBoxes final : public MessageBoxes {
 public:
  QtMessageBoxes() { InstallMessageBoxes(this); }
  ~QtMessageBoxes() override { InstallMessageBoxes(nullptr); }
  int Application(const std::string& text, const std::string& caption, uint32_t flags) override {
    return Show(nullptr, {BoxKind::Application, caption, text, BoxAnswers(flags), IconOf(flags)});
  }
  void Simple(const std::string& text) override {
    Show(nullptr, {BoxKind::Simple, ApplicationTitle(), text, {IDOK}, BoxRecord::NoIcon});
  }
} Installed;

}  // namespace

}  // namespace vcl

// Named by brimvale_vcl's link options, so that every program linking it links this file too
// and its boxes are installed, even where nothing else of the file is called.
extern "C" void brimvale_vcl_installs_message_boxes() {}
