/*
 * Reads the screen's palette capability through a briefly held device context and caches the
 * answer.
 */
#include "waveview/nq_palette.h"

#include <QGuiApplication>

#include <optional>

namespace {

bool ScreenIsPaletteDevice() {
  gdi::HDC screen = gdi::GetDC(nullptr);
  const bool palette = (gdi::GetDeviceCaps(screen, gdi::RASTERCAPS) & gdi::RC_PALETTE) != 0;
  gdi::ReleaseDC(nullptr, screen);
  return palette;
}

}  // namespace

bool PaletteDevice() {
  static std::optional<bool> palette;
  if (!palette) {
    // Leaves the cache empty, so a later call can still query the screen.
    if (!qGuiApp) return false;
    palette = ScreenIsPaletteDevice();
  }
  return *palette;
}

nqPalette* GlobalPalette = nullptr;
