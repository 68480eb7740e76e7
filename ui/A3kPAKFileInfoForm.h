// The archive details form: the description text of an .a3k archive, editable before an
// export saves it, read-only in the import's view of it.
#pragma once

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>

class TA3kPAKDetailsForm : public QDialog {
  Q_OBJECT
 public:
  explicit TA3kPAKDetailsForm(QWidget* owner = nullptr);

  QPlainTextEdit* A3kPAKDetailsMemo;
  QPushButton* btnOkay;
  QPushButton* btnCancel;

 public slots:
  // The close box (and Escape) end the form as its Cancel button does.
  void reject() override;
};

// The import's view: the text read-only, aqua on black, and the button "&Import".
void SetPAKDetailsImportView(TA3kPAKDetailsForm& Form);
