#include "tests/ui/RealPointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <stdexcept>
#include <string>

namespace testsupport {

namespace {

// A connection of its own, kept for the test program's life.
Display* Server() {
  static Display* display = XOpenDisplay(nullptr);
  if (!display) throw std::runtime_error("no X server for the pointer");
  return display;
}

}  // namespace

void PointerTo(QPoint screen) {
  XTestFakeMotionEvent(Server(), -1, screen.x(), screen.y(), CurrentTime);
  // Done by the server before the test goes on.
  XSync(Server(), False);
}

void PointerButton(bool down, unsigned button) {
  XTestFakeButtonEvent(Server(), button, down ? True : False, CurrentTime);
  XSync(Server(), False);
}

void Key(const char* name, bool down) {
  const KeyCode code = XKeysymToKeycode(Server(), XStringToKeysym(name));
  if (code == 0) throw std::runtime_error(std::string("no key ") + name + " on the X server");
  XTestFakeKeyEvent(Server(), code, down ? True : False, CurrentTime);
  XSync(Server(), False);
}

}  // namespace testsupport
