/*
 * Builds a fixed-size dialog with one text box and two buttons, which ends with mrOk or mrCancel
 * as its result. The constructor leaves the text editable and the first button saving;
 * SetPAKDetailsImportView then turns a finished form into the read-only variant.
 */
#include "ui/A3kPAKFileInfoForm.h"

#include <QFontDatabase>

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TextFit.h"

TA3kPAKDetailsForm::TA3kPAKDetailsForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName("A3kPAKDetailsForm");
  setWindowTitle(".A3k Archive Text Description...");
  // The children sit at absolute positions, so this size and their geometry change together: the
  // buttons end at 360 + 25 = 385 of 388.
  setFixedSize(282, 388);
  QFont f = font();
  f.setPixelSize(11);
  setFont(f);

  A3kPAKDetailsMemo = new QPlainTextEdit(this);
  A3kPAKDetailsMemo->setObjectName("A3kPAKDetailsMemo");
  A3kPAKDetailsMemo->setGeometry(8, 8, 265, 345);
  QFont terminal = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  terminal.setPixelSize(8);
  A3kPAKDetailsMemo->setFont(terminal);
  A3kPAKDetailsMemo->setPlainText("\n");  // one empty line

  btnOkay = new QPushButton("&Save .A3K", this);
  btnOkay->setObjectName("btnOkay");
  btnOkay->setGeometry(16, 360, 75, 25);
  btnCancel = new QPushButton("&Cancel", this);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setGeometry(192, 360, 75, 25);
  vcl::Bind(btnOkay, &QPushButton::clicked, [this](bool) { done(vcl::mrOk); });
  vcl::Bind(btnCancel, &QPushButton::clicked, [this](bool) { done(vcl::mrCancel); });

  vcl::FitTexts(this);
  vcl::PlaceForm(this, vcl::poScreenCenter);
}

// QDialog's own version would end with QDialog::Rejected instead of the mrCancel that btnCancel
// gives.
void TA3kPAKDetailsForm::reject() { done(vcl::mrCancel); }

void SetPAKDetailsImportView(TA3kPAKDetailsForm& Form) {
  Form.A3kPAKDetailsMemo->setReadOnly(true);
  QPalette p = Form.A3kPAKDetailsMemo->palette();
  p.setColor(QPalette::Base, Qt::black);
  p.setColor(QPalette::Text, QColor(0x00, 0xFF, 0xFF));
  Form.A3kPAKDetailsMemo->setPalette(p);
  // Only the label changes; the click still ends the form with mrOk.
  Form.btnOkay->setText("&Import");
  // The constructor fitted the earlier label, so the new one needs its own pass.
  vcl::FitTexts(&Form);
}
