// The X server's own pointer and keys, moved and pressed through the XTest extension, as a
// person would: the events reach every program on the display. Only on the private X server.
#pragma once

#include <QPoint>

namespace testsupport {

void PointerTo(QPoint screen);
// Button 1 is the left button, 3 the right one.
void PointerButton(bool down, unsigned button = 1);
// A key of the X server's keyboard, by its keysym name ("Shift_L", "Control_L").
void Key(const char* name, bool down);

}  // namespace testsupport
