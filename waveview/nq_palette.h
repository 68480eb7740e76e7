// The library's palette state: whether the screen is a palette device, and the shared
// palette that the controls select when they paint on one.
#pragma once

#include "platform/gdi/gdi.h"

// A shared palette; the library reads only its logical palette.
class nqPalette {
 public:
  gdi::HPALETTE Handle = nullptr;
};

// True when the screen's RASTERCAPS has RC_PALETTE. Asked of the screen once, at the first
// read after the application exists (before it there is no screen to ask, and false).
bool PaletteDevice();
// None at start; nothing in the system assigns it.
extern nqPalette* GlobalPalette;
