#include "platform/vcl/Forms.h"

#include <QCoreApplication>
#include <QCursor>
#include <QVariant>
#include <QWidget>

#include <map>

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
  // The class library adds a period only after a character that sorts after it, so a
  // message ending in "!", "." or a blank keeps its end.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  ApplicationMessageBox(message, ApplicationTitle(), MB_OK | MB_ICONSTOP);
}

void ProcessMessages() { QCoreApplication::processEvents(); }

const std::string& ApplicationTitle() { return Title(); }
void SetApplicationTitle(const std::string& title) {
  Title() = title;
  QCoreApplication::setApplicationName(QString::fromStdString(title));
}

Qt::CursorShape CursorShape(TCursor cursor) {
  switch (cursor) {
    case crDefault: case crArrow: return Qt::ArrowCursor;
    case crNone: return Qt::BlankCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass: case crSQLWait: return Qt::WaitCursor;
    case crDrag: case crMultiDrag: return Qt::DragCopyCursor;
    case crNoDrop: case crNo: return Qt::ForbiddenCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
  }
  return Qt::ArrowCursor;
}

namespace {
// Kept for the whole run: cursor images must not be freed after the application ends.
std::map<int, QCursor>& ScreenCursors() {
  static auto* cursors = new std::map<int, QCursor>;
  return *cursors;
}
}  // namespace

void SetScreenCursor(TCursor slot, const QCursor& cursor) { ScreenCursors()[slot] = cursor; }

void SetCursor(QWidget* control, TCursor cursor) {
  control->setProperty("vclCursor", static_cast<int>(cursor));
  if (cursor == crDefault) {
    control->unsetCursor();
  } else if (cursor > 0) {
    auto it = ScreenCursors().find(cursor);
    control->setCursor(it != ScreenCursors().end() ? it->second : QCursor(Qt::ArrowCursor));
  } else {
    control->setCursor(CursorShape(cursor));
  }
}

TCursor GetCursor(const QWidget* control) {
  QVariant v = control->property("vclCursor");
  return v.isValid() ? static_cast<TCursor>(v.toInt()) : crDefault;
}

}  // namespace vcl
