#include "waveview/nq_palette.h"

namespace {

bool ScreenIsPaletteDevice() {
  gdi::HDC screen = gdi::GetDC(nullptr);
  const bool palette = (gdi::GetDeviceCaps(screen, gdi::RASTERCAPS) & gdi::RC_PALETTE) != 0;
  gdi::ReleaseDC(nullptr, screen);
  return palette;
}

}  // namespace

bool PaletteDevice = ScreenIsPaletteDevice();
nqPalette* GlobalPalette = nullptr;
