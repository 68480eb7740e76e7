// The form base of the main window: a main window that other programs can drop onto.
#pragma once

#include <QMainWindow>

class TDropForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TDropForm(QWidget* owner = nullptr);
  ~TDropForm() override;
};
