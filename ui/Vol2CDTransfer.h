// The CD transfer dialog: where the staging tree goes and the name of the CD's partition.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>

class TVol2CDTransferDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TVol2CDTransferDlg(QWidget* owner = nullptr);

  QLabel* DstDirLabel;
  QLineEdit* LocalDir;
  QPushButton* Button1;
  QLabel* CDPartnLabel;
  QLineEdit* CDPartitionName;
  QPushButton* TransferButton;
  QPushButton* CancelButton;

  // The result the form closes with; a handler sets it back to mrNone to keep it open.
  int ModalResult = 0;

  // Lets the form close with OK only for an existing destination and a partition name.
  void TransferButtonClick(QObject* Sender);
  // The folder browser for the destination.
  void Button1Click(QObject* Sender);

 public slots:
  // Escape and the close box end the form as its Cancel button does.
  void reject() override;
};

// The text without the blanks and control characters around it.
std::string TrimText(const std::string& Text);
