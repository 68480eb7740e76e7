// The about window, also shown as the splash screen while the main window starts.
#pragma once

#include <QLabel>
#include <QWidget>

class TUrlLabel;
class TzcCreditScroll;

class TSplash : public QWidget {
  Q_OBJECT
 public:
  explicit TSplash(QWidget* owner = nullptr);

  QLabel* Image1;
  QLabel* ProgName;
  QLabel* StaticText1;
  QLabel* StaticText2;
  TzcCreditScroll* zcCreditScroll1;
  QLabel* VersionLabel;
  TUrlLabel* UrlLabel2;
  TUrlLabel* UrlLabel1;
  TUrlLabel* UrlLabel3;
  QLabel* Label2;

 protected:
  void showEvent(QShowEvent* event) override;
};

// The newest about window.
extern TSplash* Splash;
