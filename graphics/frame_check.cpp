#include "graphics/frame_check.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "graphics/compose.h"
#include "graphics/frame_sync.h"
#include "graphics/layer.h"
#include "graphics/presenter.h"
#include "graphics/window.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRgb = 0xFFFFFF;
// A fault usually stays on the screen for many frames: the log keeps the
// first reports, which say where it began.
constexpr uint32_t kReportLimit = 100;

std::string g_log_path;  // empty: the check is off (under LayerLock)
std::atomic<bool> g_on{false};  // the same, read without the lock
std::atomic<uint32_t> g_differences{0};
uint32_t g_compared = 0;
classSurface g_redraw;

// The frame the player is shown: the presenter's, or without a presenter
// the window's present surface (bottom-up rows, game size).
std::vector<uint32_t> EngineFrame(const classWindow& window) {
  const classSurface& p = window.present_surface;
  const size_t count = static_cast<size_t>(p.width) * static_cast<size_t>(p.height);
  if (Direct3DIsActive()) {
    std::vector<uint32_t> frame = PresenterFrameCopy();
    if (frame.size() == count) return frame;
  }
  if (!p.colourBits || p.ColourBufferBytes() < count * 4) return {};
  return std::vector<uint32_t>(p.colourBits, p.colourBits + count);
}

// Composes every layer in full as the window does, past the composition
// cache, with the child window over it. False when the surface cannot be
// made.
bool Redraw(classWindow& window, classGraphicLayerManager& m) {
  const int32_t w = window.present_surface.width, h = window.present_surface.height;
  if (!g_redraw.colourBits || g_redraw.width != w || g_redraw.height != h) {
    g_redraw.Release();
    if (!g_redraw.Create(w, h, 32)) return false;
  }
  const SurfaceRect all{0, 0, w, h};
  SurfaceFillRect(&g_redraw, all, kWhite);
  std::unique_ptr<classSurface> cache = std::move(m.cache);
  LayerManagerCompose(m, g_redraw, all, INT32_MAX, INT32_MIN, LayerWindowComposeFlags());
  m.cache = std::move(cache);
  if (window.child) window.child->ChildPaint(g_redraw, all);
  return true;
}

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", v & kRgb);
  return text;
}

std::string LayerStates(const classGraphicLayerManager& m) {
  std::string out;
  char text[256];
  for (const classGraphicLayer* l = m.first; l; l = l->next) {
    int32_t sprites = 0;
    for (int32_t i = 0; i < l->spriteCount && i < kLayerSpriteSlots; ++i)
      if (l->sprites[i] && l->sprites[i]->visible) ++sprites;
    std::snprintf(text, sizeof text, " [%d at %d,%d visible %d image %dx%d kind %d transmittance %g sprites %d]",
                  l->number, LayerTruncate(l->x), LayerTruncate(l->y), l->visible, l->image.width, l->image.height,
                  l->image.kind, l->transmittance, sprites);
    out += text;
  }
  if (m.cache) out += " cache up to " + std::to_string(m.cacheBound);
  return out;
}

constexpr SurfaceRect kEverywhere{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};

// The area marked to be drawn again before the transition in progress
// began, set aside while it runs (under LayerLock).
SurfaceRect g_set_aside{};

// Whether the pixel lies in the rectangle (still to be drawn).
bool Pending(const SurfaceRect& dirty, int32_t x, int32_t y) {
  return x >= dirty.left && x < dirty.right && y >= dirty.top && y < dirty.bottom;
}

void Report(const std::string& line) {
  if (g_differences.fetch_add(1) >= kReportLimit) return;
  if (std::FILE* f = std::fopen(g_log_path.c_str(), "a")) {
    std::fputs(line.c_str(), f);
    std::fputc('\n', f);
    std::fclose(f);
  }
}

}  // namespace

void FrameCheckStart(const std::string& log_path) {
  CriticalSectionGuard lock(LayerLock);
  g_log_path = log_path;
  g_on = !log_path.empty();
  g_differences = 0;
  g_compared = 0;
  if (log_path.empty()) g_redraw.Release();
  PresenterKeepShownFrame(!log_path.empty());
}

namespace {

// Whether the frame can be compared now: the check is on and the picture
// is not frozen on purpose.
bool Comparable(const classWindow& window) {
  if (!g_on.load() || !window.layer_manager || window.destroyed) return false;
  return !window.drawing_held && !window.paint_off && !theAppState.skip_no_draw;
}

// Compares a frame with the redraw, leaving out the area still to be
// drawn and the rectangle not shown yet; reports a difference.
bool Compare(const std::vector<uint32_t>& frame, const SurfaceRect& dirty, const PresentRect& unshown,
             const std::string& where, const classGraphicLayerManager& m, const SurfaceRect& inside = kEverywhere) {
  ++g_compared;
  const int32_t w = g_redraw.width, h = g_redraw.height;
  const SurfaceRect later{unshown.left, unshown.top, unshown.right, unshown.bottom};
  SurfaceRect spread{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  int32_t first_x = -1, first_y = -1;
  for (int32_t y = 0; y < h; ++y) {
    const size_t row = static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w);
    for (int32_t x = 0; x < w; ++x) {
      if (((frame[row + x] ^ g_redraw.colourBits[row + x]) & kRgb) == 0 || Pending(dirty, x, y) ||
          Pending(later, x, y) || !Pending(inside, x, y))
        continue;
      if (first_x < 0) {
        first_x = x;
        first_y = y;
      }
      spread = {std::min(spread.left, x), std::min(spread.top, y), std::max(spread.right, x + 1),
                std::max(spread.bottom, y + 1)};
    }
  }
  if (first_x < 0) return true;
  const size_t at = static_cast<size_t>(h - 1 - first_y) * static_cast<size_t>(w) + static_cast<size_t>(first_x);
  char text[256];
  std::snprintf(text, sizeof text, "frame %u (%s): differs in %d,%d-%d,%d; first at %d,%d shown %s redrawn %s;",
                g_compared, where.c_str(), spread.left, spread.top, spread.right, spread.bottom, first_x, first_y,
                Hex(frame[at]).c_str(), Hex(g_redraw.colourBits[at]).c_str());
  Report(text + LayerStates(m));
  return false;
}

// The picture the window shows, when the presenter keeps it; empty when it
// does not or it is not of the window's size.
std::vector<uint32_t> Picture(const classWindow& window, PresentRect* unshown) {
  std::vector<uint32_t> picture = PresenterShownFrame(unshown);
  const classSurface& p = window.present_surface;
  if (picture.size() != static_cast<size_t>(p.width) * static_cast<size_t>(p.height)) picture.clear();
  return picture;
}

}  // namespace

namespace {

// The presenter's frame and the window's picture against a full redraw,
// inside `inside`.
bool CompareBoth(classWindow& window, const char* where, const SurfaceRect& inside) {
  if (!Comparable(window)) return true;
  classGraphicLayerManager& m = *window.layer_manager;
  const std::vector<uint32_t> shown = EngineFrame(window);
  if (shown.empty() || !Redraw(window, m)) return true;
  bool equal = Compare(shown, m.dirty, PresentRect{}, where, m, inside);
  PresentRect unshown;
  const std::vector<uint32_t> picture = Picture(window, &unshown);
  if (!picture.empty())
    equal = Compare(picture, m.dirty, unshown, std::string(where) + ", window", m, inside) && equal;
  return equal;
}

}  // namespace

bool FrameCheckCompare(classWindow& window, const char* where) { return CompareBoth(window, where, kEverywhere); }

void FrameCheckTransitionBegin(classWindow& window) {
  if (!g_on.load() || !window.layer_manager) return;
  g_set_aside = LayerManagerTakeDirty(*window.layer_manager);
}

bool FrameCheckTransitionEnd(classWindow& window, const SurfaceRect& rect, bool ended) {
  if (!g_on.load() || !window.layer_manager) return true;
  classGraphicLayerManager& m = *window.layer_manager;
  const bool equal = !ended || CompareBoth(window, "transition", rect);
  // What was set aside is drawn as it would have been.
  LayerManagerInvalidate(m, g_set_aside.left, g_set_aside.top, g_set_aside.right, g_set_aside.bottom);
  g_set_aside = SurfaceRect{};
  return equal;
}

bool FrameCheckComparePicture(classWindow& window, const char* where) {
  if (!Comparable(window)) return true;
  classGraphicLayerManager& m = *window.layer_manager;
  PresentRect unshown;
  const std::vector<uint32_t> picture = Picture(window, &unshown);
  if (picture.empty() || !Redraw(window, m)) return true;
  return Compare(picture, m.dirty, unshown, std::string(where) + ", window", m);
}

bool FrameCheckCompareLocked(classWindow& window, const char* where) {
  if (!g_on.load()) return true;
  CriticalSectionGuard lock(LayerLock);
  return FrameCheckCompare(window, where);
}
