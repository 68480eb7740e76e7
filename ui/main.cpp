// Program start: the about window as a splash screen while the main window starts, then
// the message loop.
#include <QApplication>

#include "platform/vcl/Forms.h"
#include "ui/brimvaleGUIMain.h"
#include "ui/splashscreen.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Splash = new TSplash(nullptr);
  Splash->show();
  // On the screen while the start-up keeps the thread busy.
  vcl::MapNow(Splash);
  Splash->repaint();
  QApplication::processEvents();
  vcl::SetApplicationTitle("Brimvale for the Yamaha A3000 Sampler");

  auto* main_window = new TBrimvaleMain(nullptr);
  Splash->hide();
  Splash->deleteLater();
  Splash = nullptr;
  if (main_window->StartFailed()) {
    delete main_window;
    return 1;
  }
  main_window->show();
  main_window->PartitionList->setFocus();
  int rc = QApplication::exec();
  delete main_window;
  return rc;
}
