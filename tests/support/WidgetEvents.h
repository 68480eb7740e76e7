// Widget tests: the application they need, and mouse and key events sent to a named control
// the way the window system delivers them (local and screen position, buttons held).
#pragma once

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWidget>
#include <string>

#include "tests/support/XServer.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define BRIMVALE_LSAN 1
#endif
#endif

namespace testsupport {

// Makes the application on first use, unless one exists; it lives until the program ends.
inline void EnsureQApplication() {
  if (QCoreApplication::instance()) return;
  StartPrivateXServerIfAsked();
  static int argc = 1;
  static char arg0[] = "tests";
  static char* argv[] = {arg0, nullptr};
#ifdef BRIMVALE_LSAN
  // The font configuration library keeps what it reads at its start for the life of the
  // process. Its start is made here, where the leak check looks away: a leak it would report
  // at the end costs each test process a run of the symbolizer over the whole test program.
  __lsan_disable();
#endif
  new QApplication(argc, argv);
  QFontDatabase::families();
#ifdef BRIMVALE_LSAN
  __lsan_enable();
#endif
}

// True on the private X server (xcb), where windows are really mapped, painted and dragged
// between programs; offscreen runs skip what only such a display shows.
inline bool RealDisplay() { return QGuiApplication::platformName() == "xcb"; }

inline void SendMouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButton button,
                      Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QPointF pos(local);
  QMouseEvent e(type, pos, pos, QPointF(w->mapToGlobal(local)), button, buttons, modifiers);
  QApplication::sendEvent(w, &e);
}

inline void Press(QWidget* w, QPoint local, Qt::MouseButton button = Qt::LeftButton) {
  SendMouse(w, QEvent::MouseButtonPress, local, button, button);
}
inline void Move(QWidget* w, QPoint local, Qt::MouseButtons buttons = Qt::LeftButton) {
  SendMouse(w, QEvent::MouseMove, local, Qt::NoButton, buttons);
}
inline void Release(QWidget* w, QPoint local, Qt::MouseButton button = Qt::LeftButton) {
  SendMouse(w, QEvent::MouseButtonRelease, local, button, Qt::NoButton);
}

inline void SendKey(QWidget* w, int key, const QString& text = QString()) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &release);
}

// Types text into the in-place editor open below view and confirms it with Enter, handling
// what that posts; false when no editor is open.
inline bool TypeAndEnter(QWidget* view, const std::string& text) {
  QLineEdit* editor = nullptr;
  for (QLineEdit* e : view->findChildren<QLineEdit*>())
    if (e->isVisible()) editor = e;
  if (!editor) return false;
  editor->setText(QString::fromLatin1(text.c_str()));
  SendKey(editor, Qt::Key_Return);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return true;
}

}  // namespace testsupport
