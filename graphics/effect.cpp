/*
 * Shakes the window's picture. WindowEffect composes the layers and holds further drawing. Shake
 * then takes the old image and presents it at each offset EffectOffset gives, a step at a time.
 * Afterwards WindowEffect composes again and marks every layer dirty.
 */
#include "graphics/effect.h"

#include <algorithm>

#include "base/app_state.h"
#include "graphics/compose.h"
#include "graphics/frame_sync.h"
#include "graphics/layer.h"
#include "graphics/transition.h"
#include "graphics/transition_pixels.h"
#include "graphics/window.h"
#include "platform/clock.h"

bool EffectOffset(int32_t type, int32_t step, int32_t a, int32_t& dx, int32_t& dy) {
  if (type >= 1 && type <= 4) {
    if (step < 0 || step > 3) return false;
    static constexpr int32_t kEven[4][2] = {{0, 1}, {1, 0}, {1, -1}, {-1, -1}};
    const int32_t sign = step % 2 == 0 ? 1 : -1;
    // Multiplied in unsigned arithmetic so a huge amplitude wraps instead of overflowing. Steps
    // alternate plus and minus along the type's direction: type 1, amplitude 8, step 1 has sign -1
    // and gives (0, -8).
    dx = static_cast<int32_t>(static_cast<uint32_t>(kEven[type - 1][0] * sign) * static_cast<uint32_t>(a));
    dy = static_cast<int32_t>(static_cast<uint32_t>(kEven[type - 1][1] * sign) * static_cast<uint32_t>(a));
    return true;
  }
  if (type == 5 || type == 6) {
    if (step < 0 || step > 11) return false;
    const int32_t d = type == 5 ? a / 2 : a, f = d / 2;
    // Negated through unsigned for the same reason. Type 5 with amplitude 10 has d 5 and f 2, so
    // step 4 moves by (-2, -2).
    const int32_t md = static_cast<int32_t>(0u - static_cast<uint32_t>(d));
    const int32_t mf = static_cast<int32_t>(0u - static_cast<uint32_t>(f));
    const int32_t table[12][2] = {{md, md}, {d, md}, {md, d}, {d, d},  {mf, mf}, {d, d},
                                  {d, md},  {md, md}, {md, f}, {0, md}, {mf, d},  {d, md}};
    dx = table[step][0];
    dy = table[step][1];
    return true;
  }
  return false;
}

namespace {

bool Shake(classWindow& w, int32_t type, int32_t given, int32_t amplitude) {
  const bool quake = type == 5 || type == 6;
  int32_t stepTime = given;
  if (theAppState.TransitionWaitType == 1) {
    // Here the given time is the whole shake, shared among the steps: 400 ms over type 1's 4 steps
    // gives 100 ms each.
    stepTime = std::max(given, 1) / (quake ? 12 : 4);
  } else if (given < 0) {
    stepTime = quake ? 50 : 100;
  }
  classSurface copy;
  // Without the old image nothing is drawn, yet the shake still counts as run.
  if (!TransitionOldImage(w, copy)) return true;
  TransitionPicture out = TransitionPictureOf(w.present_surface), pic = TransitionPictureOf(copy);
  const SurfaceRect all{0, 0, out.width, out.height};
  const int32_t steps = quake ? 12 : 4;
  for (int32_t k = 0; k < steps; ++k) {
    const uint32_t begin = TickMs();
    int32_t dx = 0, dy = 0;
    EffectOffset(type, k, amplitude, dx, dy);
    // Cleared to black each step so the strip the offset uncovers shows nothing of the last step.
    std::fill(out.bits, out.bits + static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0u);
    TransitionCopy(out, dx, dy, pic, 0, 0, pic.width, pic.height, all);
    if (type >= 4) {
      CriticalSectionGuard lock(LayerLock);
      TransitionPresentAll(w);
    } else {
      TransitionPresentAll(w);
    }
    const uint32_t elapsed = TickMs() - begin;
    // Only what is left of the step time is slept, and a step time of 0 never sleeps. The unsigned
    // tick difference stays right across a wrap of the clock.
    if (stepTime > 0 && elapsed < static_cast<uint32_t>(stepTime)) FramePausingSleepMs(static_cast<uint32_t>(stepTime) - elapsed);
    FramePausePoint();
  }
  TransitionCopy(out, 0, 0, pic, 0, 0, pic.width, pic.height, all);
  if (type <= 3) {
    CriticalSectionGuard lock(LayerLock);
    TransitionPresentAll(w);
  } else {
    TransitionPresentAll(w);
  }
  return true;
}

}  // namespace

bool WindowEffect(classWindow& window, int32_t type, int32_t stepTime, int32_t amplitude) {
  classGraphicLayerManager* m = window.layer_manager.get();
  const SurfaceRect whole{0, 0, window.compose_surface.width, window.compose_surface.height};
  if (m) WindowComposeLayersLocked(window, *m, whole);
  {
    CriticalSectionGuard lock(LayerLock);
    window.drawing_held = true;
  }
  bool result = false;
  if (!theAppState.transition_skip.load() && m && type >= 1 && type <= 6)
    result = Shake(window, type, stepTime, amplitude);
  window.drawing_held = false;
  if (m) {
    WindowComposeLayersLocked(window, *m, whole);
    CriticalSectionGuard lock(LayerLock);
    LayerManagerInvalidateAll(*m);
  }
  return result;
}
