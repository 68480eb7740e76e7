#include "platform/vcl/Forms.h"

#include <QCoreApplication>
#include <QCursor>
#include <QVariant>
#include <QWidget>

#include "platform/vcl/Dialogs.h"

namespace vcl {

namespace {
std::string& Title() {
  static std::string title;
  return title;
}
}  // namespace

void HandleException(const std::exception& e) {
  std::string message = e.what();
  // The class library ends a message with a period when it has none.
  if (!message.empty() && message.back() > ' ' && message.back() != '.') message += '.';
  ApplicationMessageBox(message, ApplicationTitle(), MB_OK | MB_ICONSTOP);
}

void ProcessMessages() { QCoreApplication::processEvents(); }

const std::string& ApplicationTitle() { return Title(); }
void SetApplicationTitle(const std::string& title) {
  Title() = title;
  QCoreApplication::setApplicationName(QString::fromStdString(title));
}

void SetCursor(QWidget* control, TCursor cursor) {
  control->setProperty("vclCursor", static_cast<int>(cursor));
  switch (cursor) {
    case crDefault: control->unsetCursor(); return;
    case crNone: control->setCursor(Qt::BlankCursor); return;
    case crCross: control->setCursor(Qt::CrossCursor); return;
    case crIBeam: control->setCursor(Qt::IBeamCursor); return;
    case crSizeNESW: control->setCursor(Qt::SizeBDiagCursor); return;
    case crSizeNS: control->setCursor(Qt::SizeVerCursor); return;
    case crSizeNWSE: control->setCursor(Qt::SizeFDiagCursor); return;
    case crSizeWE: control->setCursor(Qt::SizeHorCursor); return;
    case crUpArrow: control->setCursor(Qt::UpArrowCursor); return;
    case crHourGlass: case crSQLWait: control->setCursor(Qt::WaitCursor); return;
    case crDrag: case crMultiDrag: control->setCursor(Qt::DragCopyCursor); return;
    case crNoDrop: case crNo: control->setCursor(Qt::ForbiddenCursor); return;
    case crHSplit: control->setCursor(Qt::SplitHCursor); return;
    case crVSplit: control->setCursor(Qt::SplitVCursor); return;
    case crAppStart: control->setCursor(Qt::BusyCursor); return;
    case crHelp: control->setCursor(Qt::WhatsThisCursor); return;
    case crHandPoint: control->setCursor(Qt::PointingHandCursor); return;
    case crSizeAll: control->setCursor(Qt::SizeAllCursor); return;
    case crArrow: control->setCursor(Qt::ArrowCursor); return;
  }
  control->unsetCursor();
}

TCursor GetCursor(const QWidget* control) {
  QVariant v = control->property("vclCursor");
  return v.isValid() ? static_cast<TCursor>(v.toInt()) : crDefault;
}

}  // namespace vcl
