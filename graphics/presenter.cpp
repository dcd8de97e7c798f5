/*
 * Forwards the engine's D3DPresenter and Direct3D calls to the platform presenter functions. Its
 * only state of its own is the frame size stored by D3DPresenterCreate, which Direct3DStart reads,
 * and the wanted full-screen size, which is held in atomics. D3DPresenterCreate must run first, or
 * Direct3DStart asks for a 0 by 0 presenter.
 */
#include "graphics/presenter.h"

#include <atomic>
#include <span>

namespace {

int32_t g_frame_width = 0;
int32_t g_frame_height = 0;
std::atomic<int32_t> g_screen_width{0};
std::atomic<int32_t> g_screen_height{0};

}  // namespace

void D3DPresenterCreate(int32_t frame_width, int32_t frame_height, bool) {
  g_frame_width = frame_width;
  g_frame_height = frame_height;
}

bool Direct3DStart() {
  // An active presenter already at the stored size is reused instead of being created again.
  if (PresenterIsActive() && PresenterFrameWidth() == g_frame_width && PresenterFrameHeight() == g_frame_height)
    return true;
  return PresenterCreate(g_frame_width, g_frame_height);
}

bool Direct3DIsActive() { return PresenterIsActive(); }

void D3DPresenterUploadRect(const classSurface& present_surface, const PresentRect& rect) {
  if (!present_surface.colourBits || rect.Empty()) return;
  if (present_surface.width != PresenterFrameWidth() || present_surface.height != PresenterFrameHeight()) return;
  size_t count = static_cast<size_t>(present_surface.width) * static_cast<size_t>(present_surface.height);
  // The span covers width*height 32-bit pixels, so a smaller buffer is refused rather than read
  // past its end.
  if (present_surface.ColourBufferBytes() < count * 4) return;
  PresenterUploadRect(std::span<const uint32_t>(present_surface.colourBits, count), rect);
}

bool D3DPresenterDrawPass() { return PresenterTick(); }
void D3DPresenterRequestFullScreen(bool on) { PresenterRequestFullScreen(on); }
bool D3DPresenterIsFullScreen() { return PresenterIsFullScreen(); }
bool D3DPresenterDeviceRenewed() { return PresenterDeviceRenewed(); }
void D3DPresenterSetDeviceRenewed(bool renewed) { PresenterSetDeviceRenewed(renewed); }

void D3DPresenterGetLetterbox(int32_t* x, int32_t* y) {
  int lx = 0, ly = 0;
  PresenterGetLetterbox(&lx, &ly);
  if (x) *x = lx;
  if (y) *y = ly;
}

void D3DPresenterSetScreenSize(int32_t width, int32_t height) {
  g_screen_width = width;
  g_screen_height = height;
}

void D3DPresenterGetScreenSize(int32_t* width, int32_t* height) {
  if (width) *width = g_screen_width;
  if (height) *height = g_screen_height;
}

void D3DPresenterRelease() { PresenterRelease(); }
