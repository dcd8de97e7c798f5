// User transitions: a rule image's grey levels decide when each pixel
// changes from the old picture to the new one.
#include <algorithm>

#include "base/app_state.h"
#include "graphics/compose.h"
#include "graphics/frame_check.h"
#include "graphics/frame_sync.h"
#include "graphics/layer.h"
#include "graphics/transition.h"
#include "graphics/transition_pixels.h"
#include "graphics/window.h"
#include "platform/clock.h"

namespace {

// The grey levels (red + green + blue) / 3 of the rule image over the
// rectangle, row by row; pixels the rule image does not cover are level 0.
std::vector<uint8_t> RuleLevels(const classSurface& rule, const SurfaceRect& r) {
  // Clamping to zero turns an inverted rectangle into an empty vector instead of a negative size:
  // left 10 and right 5 give w = 0.
  const int32_t w = std::max(r.right - r.left, 0), h = std::max(r.bottom - r.top, 0);
  std::vector<uint8_t> levels(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  TransitionPicture p = TransitionPictureOf(rule);
  // With no rule picture every level stays 0, so in cut mode every pixel switches at step 255 (0 +
  // 255 > 254).
  if (!p.bits) return levels;
  // Rows and columns past the rule picture's height and width keep level 0.
  for (int32_t y = r.top; y < r.bottom && y < p.height; ++y) {
    const uint32_t* row = p.Row(y);
    uint8_t* out = levels.data() + static_cast<size_t>(y - r.top) * static_cast<size_t>(w);
    for (int32_t x = r.left; x < r.right && x < p.width; ++x) {
      const uint32_t c = row[x];
      // The top byte is ignored. For example, c = 0x00FF8040 gives (255 + 128 + 64) / 3 = 149.
      out[x - r.left] = static_cast<uint8_t>((((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)) / 3);
    }
  }
  return levels;
}

// Draws 256 steps, each with its own deadline. In cut mode each pixel flips from the old to the
// new picture at a step set by its rule level. In blend mode each pixel fades over 128 steps that
// begin at a step set by its level.
bool RunUser(classWindow& w, const classSurface& rule, int32_t time, const SurfaceRect& r, bool blend) {
  classSurface oldSurface;
  // Without an old image nothing is drawn, and false makes the caller report the transition as not
  // ended.
  if (!TransitionOldImage(w, oldSurface)) return false;
  TransitionPicture out = TransitionPictureOf(w.present_surface), in = TransitionPictureOf(w.compose_surface);
  TransitionPicture old = TransitionPictureOf(oldSurface);
  // The levels are computed once, before the loop, and each row of levels is rw entries wide.
  const std::vector<uint8_t> levels = RuleLevels(rule, r);
  const int32_t rw = std::max(r.right - r.left, 0);
  const PresentRect pr = TransitionPresentRectOf(r, out.width, out.height);
  const uint32_t start = TickMs();
  for (int32_t k = 1; k <= 256; ++k) {
    const uint64_t due = TransitionDeadline(k, static_cast<uint32_t>(time), 256);
    // A late step is dropped, but not the last, which ends on the new
    // picture (dropped, the next render would jump to it).
    if (TickMs() - start < due || k == 256) {
      TransitionParticleRecompose(w, nullptr);
      for (int32_t y = r.top; y < r.bottom; ++y) {
        uint32_t* d = out.Row(y);
        const uint32_t* o = old.Row(y);
        const uint32_t* n = in.Row(y);
        const uint8_t* m = levels.data() + static_cast<size_t>(y - r.top) * static_cast<size_t>(rw);
        for (int32_t x = r.left; x < r.right; ++x) {
          const int32_t level = m[x - r.left];
          if (!blend) {
            // Brighter levels switch first. Level 255 switches at k = 1 (256 > 254), and level 0
            // switches at k = 255. At k = 256 every pixel shows the new picture.
            d[x] = level + k > 254 ? n[x] : o[x];
          } else {
            // v rises by 2 per step. For level 255, v = 2k, which fades in from k = 1 and is full
            // at k = 128. For level 0, v first becomes positive at k = 128 (v = 1) and reaches 257
            // at k = 256, so every pixel ends on the new picture.
            const int32_t v = level + 2 * k - 255;
            d[x] = v <= 0 ? o[x] : (v >= 256 ? n[x] : TransitionBlend(o[x], n[x], v, 8));
          }
        }
      }
      // Only the transition's rectangle is handed to the presenter on each step.
      TransitionPresent(w, &pr);
    }
    const uint32_t elapsed = TickMs() - start;
    if (elapsed < due) FramePausingSleepMs(static_cast<uint32_t>(due - elapsed));
    FramePausePoint();
    // A stop returns at once, without the final full present; the caller sees the stop and does
    // not count the transition as ended.
    if (TransitionStopRequested(w)) return true;
  }
  TransitionPresentAll(w);
  return true;
}

}  // namespace

bool UserTransitionCut(classWindow& w, const classSurface& rule, int32_t time, const SurfaceRect& r) {
  return RunUser(w, rule, time, r, false);
}

bool UserTransitionBlend(classWindow& w, const classSurface& rule, int32_t time, const SurfaceRect& r) {
  return RunUser(w, rule, time, r, true);
}

// Type 1 runs the cut transition and type 2 the blend. Any other type draws nothing and returns
// false.
bool WindowUserTransition(classWindow& window, int32_t type, const classSurface& rule, int32_t time,
                          const SurfaceRect* rect) {
  AppState& app = theAppState;
  const SurfaceRect r = TransitionClampRect(window, rect);
  classGraphicLayerManager* m = window.layer_manager.get();
  if (!m) return false;
  {
    CriticalSectionGuard lock(LayerLock);
    // While drawing_held is set, WindowRender returns false, so a frame tick cannot overwrite
    // present_surface while the transition draws on it.
    window.drawing_held = true;
  }
  bool result = false;
  bool ended = false;
  // When skipping, or with mode -1, no animation runs. The invalidation and render below then show
  // the new picture in one frame.
  if (!app.transition_skip.load() && app.TransitionModeSetting.load() != -1) {
    {
      CriticalSectionGuard lock(LayerLock);
      // The new picture goes into compose_surface, while present_surface still holds the old one.
      WindowComposeLayers(window, *m, r, 0);
      FrameCheckTransitionBegin(window);
    }
    TransitionPicture p = TransitionPictureOf(window.present_surface), c = TransitionPictureOf(window.compose_surface);
    // Both loops index the two pictures with the same rows and columns, so they must exist and
    // have equal sizes.
    if (p.bits && c.bits && p.width == c.width && p.height == c.height) {
      if (type == 1) result = UserTransitionCut(window, rule, time, r);
      else if (type == 2) result = UserTransitionBlend(window, rule, time, r);
      // ended is true only when the steps ran to completion without a stop request.
      ended = result && !TransitionStopRequested(window);
    }
  }
  {
    // Released under the lock, so that no check in between sees the area
    // set aside as drawn.
    CriticalSectionGuard lock(LayerLock);
    window.drawing_held = false;
    FrameCheckTransitionEnd(window, r, ended);
    // Invalidating everything makes the render below recompose the whole window from the layers.
    if (window.layer_manager) LayerManagerInvalidateAll(*window.layer_manager);
  }
  WindowRenderLocked(window);
  return result;
}
