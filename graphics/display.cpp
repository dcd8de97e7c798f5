/*
 * Starts the graphics side and picks full-screen sizes. Full screen is the window layer's switch,
 * so the width and height given to DisplayModeFullScreen go unused.
 */
#include "graphics/display.h"

#include "graphics/blit.h"
#include "graphics/presenter.h"

namespace {
// Set by GraphicsStartup when the host lists any display mode; the mode switches do nothing while
// it is false.
bool g_display_modes = false;
}

bool GraphicsStartup(int32_t) {
  CpuHasMmx = HostCpuHasMmx() ? 1 : 0;
  bool presenter = Direct3DStart();
  g_display_modes = !HostDisplayModes().empty();
  return presenter || g_display_modes;
}

bool DisplayModesAvailable() { return g_display_modes; }

bool DisplayModeFullScreen(int32_t, int32_t) {
  if (!g_display_modes || !HostWindowExists()) return false;
  if (HostWindowSetFullScreen(true)) return true;
  DisplayModeRestore();
  return false;
}

bool DisplayModeRestore() {
  if (!g_display_modes) return false;
  HostWindowSetFullScreen(false);
  return true;
}

void WaitVerticalBlank() {}

void GraphicsShutdown() {
  D3DPresenterRelease();
  g_display_modes = false;
}

bool FindFullScreenModeIn(const std::vector<DisplayMode>& modes, int32_t width, int32_t height, int32_t* out_width,
                          int32_t* out_height) {
  const DisplayMode* best = nullptr;
  for (const DisplayMode& m : modes) {
    if (m.bits_per_pixel != 16 && m.bits_per_pixel != 24 && m.bits_per_pixel != 32) continue;
    if (m.width < width || m.height < height) continue;
    if (m.width == width && m.height == height) {
      best = &m;
      break;
    }
    // Sums in 64 bits so two large sides cannot overflow, and the strict less-than keeps the first
    // mode on a tie. Asked for 640x480 among 1024x768 and 800x600, 800x600 wins with 1400 against
    // 1792.
    if (!best || int64_t{m.width} + m.height < int64_t{best->width} + best->height) best = &m;
  }
  if (!best) return false;
  if (out_width) *out_width = best->width;
  if (out_height) *out_height = best->height;
  return true;
}

bool FindFullScreenMode(int32_t width, int32_t height, int32_t* out_width, int32_t* out_height) {
  return FindFullScreenModeIn(HostDisplayModes(), width, height, out_width, out_height);
}
