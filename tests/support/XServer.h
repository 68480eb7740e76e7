// Tests of what only a real display shows (painting, Qt's own dialogs, drags from another
// program) run on a private X server that the test program starts for itself.
#pragma once

namespace testsupport {

// When BRIMVALE_XVFB is set: starts Xvfb on a free display of its own choosing, points DISPLAY
// at it and selects Qt's xcb platform. The server ends with the test program. Call before the
// application is made; a second call does nothing. Throws when the server does not come up.
void StartPrivateXServerIfAsked();

}  // namespace testsupport
