// The application object's pieces that the windows rely on: the default exception handler,
// the one wrapper through which every event handler runs, message pumping, where a form
// goes on the screen, cursors.
#pragma once

#include <QObject>

#include <exception>
#include <functional>
#include <string>
#include <stdexcept>
#include <utility>

class QCursor;
class QWidget;

namespace vcl {

// Shows an exception that left an event handler, as the class library's default handler
// does: a box with the message, captioned with the application's title.
void HandleException(const std::exception& e);

// Runs an event handler; an exception that leaves it goes to HandleException and never
// unwinds through Qt's own code. Every handler is bound through this.
template <typename F>
void Guard(F&& handler) noexcept {
  try {
    std::forward<F>(handler)();
  } catch (const std::exception& e) {
    HandleException(e);
  } catch (...) {
    HandleException(std::runtime_error("Unknown exception"));
  }
}

// Connects a Qt signal to a handler through Guard; the signal's arguments are passed on.
template <typename Sender, typename Signal, typename Handler>
auto Bind(Sender* sender, Signal signal, Handler handler) {
  return QObject::connect(sender, signal, sender, [handler](auto&&... args) {
    Guard([&] { handler(std::forward<decltype(args)>(args)...); });
  });
}

// Handles pending messages, as the class library's ProcessMessages.
void ProcessMessages();

// Makes a window that was just shown paintable at once, before the message loop has run: a
// window that the window system has not yet reported on the screen paints nothing. On an X
// server it waits (at most half a second) until the server shows the window. Handles no
// message; on a window system it does not know, the window paints once it is reported.
void MapNow(QWidget* window);

// Where a form goes on the screen, as the class library's Position property: poDesigned
// leaves it where it stands; poScreenCenter puts its frame in the middle of a screen's work
// area (the screen less the desktop's panels).
enum TPosition { poDesigned, poScreenCenter };
// Which screen, as the class library's DefaultMonitor: the primary one, or the one the
// form's owner (the main window) stands on; a form without an owner goes on the primary.
enum TDefaultMonitor { dmPrimary, dmMainForm };
// Puts the form where `position` says, now. A form placed once calls it when it is made and
// then stays where the user moves it; one placed each time it opens calls it as it is shown.
void PlaceForm(QWidget* form, TPosition position, TDefaultMonitor monitor = dmPrimary);

// The application's title: the caption of its simple messages and default error boxes.
const std::string& ApplicationTitle();
void SetApplicationTitle(const std::string& title);

// Cursors of the class library, mapped onto Qt's shapes.
enum TCursor {
  crDefault = 0,
  crNone = -1,
  crArrow = -2,
  crCross = -3,
  crIBeam = -4,
  crSizeNESW = -6,
  crSizeNS = -7,
  crSizeNWSE = -8,
  crSizeWE = -9,
  crUpArrow = -10,
  crHourGlass = -11,
  crDrag = -12,
  crNoDrop = -13,
  crHSplit = -14,
  crVSplit = -15,
  crMultiDrag = -16,
  crSQLWait = -17,
  crNo = -18,
  crAppStart = -19,
  crHelp = -20,
  crHandPoint = -21,
  crSizeAll = -22,
};
void SetCursor(QWidget* control, TCursor cursor);
// The screen's cursor table: cursors that the program loads into slots above 0, which
// SetCursor then shows (an empty slot shows the arrow).
void SetScreenCursor(TCursor slot, const QCursor& cursor);
// Qt's shape for a cursor of the class library (crDefault: the arrow).
Qt::CursorShape CursorShape(TCursor cursor);
TCursor GetCursor(const QWidget* control);

}  // namespace vcl
