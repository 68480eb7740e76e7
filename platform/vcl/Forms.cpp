#include "platform/vcl/Forms.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

#include <cstdlib>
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

void PlaceForm(QWidget* form, TPosition position, TDefaultMonitor monitor) {
  if (position == poDesigned) return;
  QWidget* owner = form->parentWidget();
  QScreen* screen = monitor == dmMainForm && owner ? owner->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;  // no screen at all: nowhere better to put it
  QRect frame = form->frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  form->move(frame.topLeft());
}

namespace {

// Whether the X server shows the window now: a round trip with a reply, no event is read.
bool ViewableOnX(xcb_connection_t* connection, xcb_window_t window) {
  xcb_get_window_attributes_reply_t* reply =
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
  bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
  free(reply);
  return viewable;
}

}  // namespace

void MapNow(QWidget* window) {
  if (!window->isVisible() || window->testAttribute(Qt::WA_Mapped)) return;
  const QString platform = QGuiApplication::platformName();
  if (platform == "xcb") {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    // Without a window manager the server maps at once; with one, it maps when the manager
    // has placed the window, which is soon.
    const auto id = static_cast<xcb_window_t>(window->winId());
    for (int waited = 0; !ViewableOnX(x11->connection(), id); waited += 2) {
      if (waited >= 500) return;
      QThread::msleep(2);
    }
  } else if (platform != "offscreen") {
    return;
  }
  // Qt paints a window once the window system's expose message has been handled; the window
  // is on the screen already, so it may paint now. The message, when it comes, repaints.
  window->setAttribute(Qt::WA_Mapped);
}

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
