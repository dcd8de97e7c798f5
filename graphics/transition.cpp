/*
 * Runs a screen transition. WindowTransition composes the layers' new picture into the compose
 * surface and dispatches to a numbered pattern, which moves that picture step by step into the
 * present surface. Patterns view surfaces as TransitionPicture, copy with TransitionCopy or blend
 * with TransitionBlend, and pace each step through TransitionPacer, which presents through
 * TransitionPresent and asks TransitionStopRequested whether to stop. The window's drawing_held
 * flag is the shared state: it is set before any pattern runs, every stop check reads it, and it
 * is cleared under LayerLock before all layers are invalidated. Types 1-14 are drawn here and
 * types 15-32 by the geometric patterns.
 */
#include "graphics/transition.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/app_state.h"
#include "base/file_access.h"
#include "graphics/compose.h"
#include "graphics/frame_check.h"
#include "graphics/frame_sync.h"
#include "graphics/layer.h"
#include "graphics/layer_tick.h"
#include "graphics/transition_pixels.h"
#include "graphics/window.h"
#include "platform/clock.h"

// Null by default; when set, TransitionPresent calls it after every WindowPresent with the same
// rectangle, including the null one that TransitionPresentAll passes.
void (*TransitionPresentHook)(classWindow& window, const PresentRect* rect) = nullptr;

void TransitionPresent(classWindow& window, const PresentRect* rect) {
  // The presented rectangle the window gathers belongs to LayerLock.
  CriticalSectionGuard lock(LayerLock);
  WindowPresent(window, rect);
  // The hook runs while LayerLock is still held, so it sees the frame exactly as it was presented.
  if (TransitionPresentHook) TransitionPresentHook(window, rect);
}

bool TransitionStopRequested(classWindow& window) {
  // Any one of the three stops a pattern. WindowTransition sets drawing_held before a pattern
  // starts, so clearing it elsewhere ends the transition after the current step.
  return theAppState.LeaveRequested() || WindowSkipRequested(window) || !window.drawing_held.load();
}

// ---- Pixels ---------------------------------------------------------------------

TransitionPicture TransitionPictureOf(const classSurface& s) {
  TransitionPicture p;
  // A surface whose buffer is smaller than width x height x 4 bytes gives an empty picture.
  // Callers test bits and can then index whole rows without further checks.
  if (s.colourBits && s.width > 0 && s.height > 0 &&
      s.ColourBufferBytes() >= static_cast<size_t>(s.width) * static_cast<size_t>(s.height) * 4) {
    p.bits = s.colourBits;
    p.width = s.width;
    p.height = s.height;
  }
  return p;
}

void TransitionCopy(const TransitionPicture& dst, int32_t dx, int32_t dy, const TransitionPicture& src, int32_t sl,
                    int32_t st, int32_t sr, int32_t sb, const SurfaceRect& clip) {
  // An empty picture on either side makes the copy do nothing.
  if (!dst.bits || !src.bits) return;
  // Limit the source to its picture.
  int64_t l = std::max<int64_t>(sl, 0), t = std::max<int64_t>(st, 0);
  int64_t r = std::min<int64_t>(sr, src.width), b = std::min<int64_t>(sb, src.height);
  // Bounds are widened to 64 bits so that offsets and clip differences cannot overflow. Example:
  // dx 10 and sl 0 give ox 10. With a destination 100 wide and a wide clip, cr is 100 and the
  // source right edge becomes at most 90.
  int64_t ox = int64_t{dx} - sl, oy = int64_t{dy} - st;  // destination minus source
  // Limit the destination to the clip and the picture.
  int64_t cl = std::max<int64_t>({clip.left, 0}), ct = std::max<int64_t>({clip.top, 0});
  int64_t cr = std::min<int64_t>(clip.right, dst.width), cb = std::min<int64_t>(clip.bottom, dst.height);
  // Subtracting the offset moves the destination limits into source coordinates, so all four
  // bounds below count source pixels.
  l = std::max(l, cl - ox);
  t = std::max(t, ct - oy);
  r = std::min(r, cr - ox);
  b = std::min(b, cb - oy);
  // Nothing is left after clipping, which covers a source lying entirely off either picture.
  if (r <= l || b <= t) return;
  const size_t n = static_cast<size_t>(r - l);
  for (int64_t y = t; y < b; ++y) {
    // y counts from the top while Row maps it onto bottom-up storage, so each row is addressed on
    // its own rather than copied as one block.
    uint32_t* d = dst.Row(static_cast<int32_t>(y + oy)) + (l + ox);
    const uint32_t* s = src.Row(static_cast<int32_t>(y)) + l;
    // memmove keeps the copy correct when dst and src share a buffer and the spans overlap.
    std::memmove(d, s, n * 4);
  }
}

void TransitionCopySame(const TransitionPicture& dst, const TransitionPicture& src, int32_t l, int32_t t, int32_t r,
                        int32_t b) {
  // The clip equals the copied rectangle, so only the two pictures limit the copy.
  TransitionCopy(dst, l, t, src, l, t, r, b, SurfaceRect{l, t, r, b});
}

bool TransitionOldImage(classWindow& window, classSurface& old) {
  TransitionPicture p = TransitionPictureOf(window.present_surface);
  // The copy is a 32-bit surface of the present surface's size, filled with all width x height
  // pixels in one block in the same row order.
  if (!p.bits || !old.Create(p.width, p.height, 32)) return false;
  std::memcpy(old.colourBits, p.bits, static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 4);
  return true;
}

PresentRect TransitionPresentRectOf(const SurfaceRect& r, int32_t width, int32_t height) {
  PresentRect p{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, width), std::min(r.bottom, height)};
  // A rectangle clamped to nothing becomes the default PresentRect rather than an inverted one.
  if (p.Empty()) return PresentRect{};
  return p;
}

// ---- Pacing -------------------------------------------------------------------

TransitionPacer::TransitionPacer(classWindow& w, const SurfaceRect& r, int32_t stepMs)
    : window(w),
      rect(r),
      stepTime(stepMs < 0 ? 0u : static_cast<uint32_t>(stepMs)),
      timed(theAppState.TransitionWaitType >= 2),
      start(TickMs()),
      stepStart(start) {}

// Step pacing measures each step's drawing and sleep from here. Time pacing ignores this and
// measures from construction.
void TransitionPacer::Begin() { stepStart = TickMs(); }

bool TransitionPacer::End(std::initializer_list<SurfaceRect> regions, uint64_t deadline) {
  const int32_t w = window.present_surface.width, h = window.present_surface.height;
  // Step pacing presents each region on its own, then sleeps only what is left of stepTime.
  // Example: stepTime 50 with 12 ms of drawing sleeps 38 ms.
  if (!timed) {
    for (const SurfaceRect& region : regions) {
      PresentRect p = TransitionPresentRectOf(region, w, h);
      TransitionPresent(window, &p);
    }
    uint32_t elapsed = TickMs() - stepStart;
    if (elapsed < stepTime) FramePausingSleepMs(stepTime - elapsed);
  } else {
    // Time pacing leaves a step whose deadline has passed drawn but not presented. Its pixels show
    // with the next on-time step, which presents the whole rectangle. Because TransitionDeadline
    // gives step 0 a deadline of 0, step 0 is never presented by itself.
    uint32_t elapsed = TickMs() - start;
    if (elapsed < deadline) {
      PresentRect p = TransitionPresentRectOf(rect, w, h);
      TransitionPresent(window, &p);
      FramePausingSleepMs(static_cast<uint32_t>(deadline - elapsed));
    }
  }
  // The pause point and the stop check run after every step in both modes.
  FramePausePoint();
  return TransitionStopRequested(window);
}

void TransitionPresentAll(classWindow& window) { TransitionPresent(window, nullptr); }

uint64_t TransitionDeadline(int64_t part, int64_t total, int64_t whole) {
  // Example: part 4, total 1000 and whole 16 give 250 ms. Multiplying before dividing keeps
  // precision, and a zero whole returns 0 instead of dividing by zero.
  if (whole <= 0 || part <= 0 || total <= 0) return 0;
  return static_cast<uint64_t>(part) * static_cast<uint64_t>(total) / static_cast<uint64_t>(whole);
}

// ---- Dispatcher ------------------------------------------------------------------

int32_t TransitionDefaultTime(int32_t type, int32_t waitType) {
  // Wait type 0 uses per-step defaults for every listed type, and wait type 1 does so for every
  // listed type except 2. Type 2 under wait type 1, every type under wait types 2 and above, and
  // types outside the listed ranges (such as 29-32) get 1000.
  if (waitType == 0 || (waitType == 1 && type != 2)) {
    if (type == 1 || (type >= 3 && type <= 6) || (type >= 11 && type <= 19)) return 50;
    if (type == 2 || (type >= 7 && type <= 10) || (type >= 21 && type <= 28)) return 100;
    if (type == 20) return 10;
  }
  return 1000;
}

int32_t TransitionScaleTime(int32_t time, int32_t mode) {
  if (mode == 0 || mode == 1) {
    time = mode == 0 ? time / 4 : time / 2;
    // Example: time 3 in mode 0 quarters to 0 and becomes 1, so scaling never turns a positive
    // time into a zero step time.
    if (time == 0) time = 1;
  }
  return time;
}

SurfaceRect TransitionClampRect(const classWindow& window, const SurfaceRect* rect) {
  const int32_t w = window.present_surface.width, h = window.present_surface.height;
  // Null means the whole present surface. The clamp can still leave an empty or inverted rectangle
  // when rect lies outside the window, as with left 2000 on a window 640 wide.
  SurfaceRect r = rect ? *rect : SurfaceRect{0, 0, w, h};
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, w);
  r.bottom = std::min(r.bottom, h);
  return r;
}

namespace {

// Maps a type number to its pattern; a type outside 1..32 animates nothing and answers false.
bool RunPattern(classWindow& w, int32_t type, int32_t value, const SurfaceRect& r) {
  if (type == 1) return TransitionDissolve(w, value, r);
  if (type == 2) return TransitionCrossFade(w, value, r);
  if (type >= 3 && type <= 6) return TransitionWipe(w, type, value, r);
  if (type >= 7 && type <= 10) return TransitionBlinds(w, type, value, r);
  if (type >= 11 && type <= 14) return TransitionSoftWipe(w, type, value, r);
  if (type >= 15 && type <= 18) return TransitionDiagonal(w, type, value, r);
  if (type == 19 || type == 20) return TransitionBlocks(w, type, value, r);
  if (type == 21 || type == 22) return TransitionQuadrants(w, type, value, r);
  if (type >= 23 && type <= 26) return TransitionSplit(w, type, value, r);
  if (type == 27 || type == 28) return TransitionOpen(w, type, value, r);
  if (type >= 29 && type <= 32) return TransitionSlide(w, type, value, r);
  return false;
}

// The present and compose surfaces are there and of one size.
bool SurfacesReady(const classWindow& w) {
  // Both must be full-size and equal in size, because the patterns index them with one set of
  // coordinates.
  TransitionPicture p = TransitionPictureOf(w.present_surface), c = TransitionPictureOf(w.compose_surface);
  return p.bits && c.bits && p.width == c.width && p.height == c.height;
}

// A pattern that ran to its end leaves the new picture over the rectangle.
// Step counts are whole numbers (span / strip), so a strip at the edge,
// or the far corner of a diagonal wipe, may never be reached; the render
// after the transition would show it a frame later, a jump at the end.
// Copies the new picture where any other pixel is left, and presents the
// screen when it did.
void TransitionFinish(classWindow& w, const SurfaceRect& r) {
  // Without both surfaces there is nothing to complete.
  if (!SurfacesReady(w)) return;
  TransitionPicture out = TransitionPictureOf(w.present_surface), in = TransitionPictureOf(w.compose_surface);
  const int32_t left = std::max(r.left, 0), right = std::min(r.right, out.width);
  if (right <= left) return;
  const size_t bytes = static_cast<size_t>(right - left) * 4;
  bool changed = false;
  for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, out.height); ++y) {
    uint32_t* d = out.Row(y) + left;
    const uint32_t* n = in.Row(y) + left;
    // Rows that already match are skipped, so a pattern that reached every pixel causes no extra
    // present.
    if (std::memcmp(d, n, bytes) == 0) continue;
    std::memcpy(d, n, bytes);
    changed = true;
  }
  // One present of the whole window covers every repaired row.
  if (changed) TransitionPresentAll(w);
}

}  // namespace

bool WindowTransition(classWindow& window, int32_t type, int32_t time, const SurfaceRect* rect) {
  AppState& app = theAppState;
  const SurfaceRect r = TransitionClampRect(window, rect);
  // The default depends on the current wait type, so the same type can default to a step time or
  // to a total time.
  if (time < 0) time = TransitionDefaultTime(type, app.TransitionWaitType);
  classGraphicLayerManager* m = window.layer_manager.get();
  // Without a layer manager nothing is composed and drawing_held is left untouched.
  if (!m) return false;
  {
    CriticalSectionGuard lock(LayerLock);
    // Set before any step, because TransitionStopRequested stops a pattern whenever the flag is
    // clear; without it a pattern would stop after its first step.
    window.drawing_held = true;
  }
  bool result = false;
  bool ended = false;
  const int32_t mode = app.TransitionModeSetting.load();
  // When transition_skip is set or the mode is -1, no pattern runs and the result stays false. The
  // flag is still cleared and the layers invalidated below.
  if (!app.transition_skip.load() && mode != -1) {
    const int32_t value = TransitionScaleTime(time, mode);
    {
      CriticalSectionGuard lock(LayerLock);
      // Composes the new picture of the rectangle into the compose surface. The present surface
      // still holds the old picture, which the patterns replace.
      WindowComposeLayers(window, *m, r, 0);
      FrameCheckTransitionBegin(window);
    }
    if (SurfacesReady(window)) {
      result = RunPattern(window, type, value, r);
      // ended stays false when the pattern was cut short, so TransitionFinish does not complete a
      // stopped transition, and FrameCheckTransitionEnd is told whether it finished.
      ended = result && !TransitionStopRequested(window);
      if (ended) TransitionFinish(window, r);
    }
  }
  // Released under the lock, so that no check in between sees the area
  // set aside as drawn.
  CriticalSectionGuard lock(LayerLock);
  window.drawing_held = false;
  FrameCheckTransitionEnd(window, r, ended);
  // Invalidating every layer makes the next frame tick redraw the whole screen, repairing whatever
  // a stopped pattern left half done.
  if (window.layer_manager) LayerManagerInvalidateAll(*window.layer_manager);
  return result;
}

// ---- Type 1: ordered dissolve ----------------------------------------------------------

bool TransitionDissolve(classWindow& w, int32_t value, const SurfaceRect& r) {
  // Sixteen distinct offsets inside a 4x4 cell, one per step, so after step 15 every pixel of the
  // rectangle has been copied. Step 0 fills (0,0) of each cell and step 1 fills (2,2).
  static constexpr int32_t kCells[16][2] = {{0, 0}, {2, 2}, {0, 2}, {2, 0}, {1, 1}, {3, 3}, {1, 3}, {3, 1},
                                            {1, 0}, {1, 2}, {3, 0}, {3, 2}, {0, 1}, {2, 3}, {2, 1}, {0, 3}};
  TransitionPicture out = TransitionPictureOf(w.present_surface), in = TransitionPictureOf(w.compose_surface);
  TransitionPacer pacer(w, r, value);
  for (int32_t k = 0; k < 16; ++k) {
    pacer.Begin();
    for (int32_t y = r.top + kCells[k][1]; y < r.bottom; y += 4) {
      uint32_t* d = out.Row(y);
      const uint32_t* s = in.Row(y);
      for (int32_t x = r.left + kCells[k][0]; x < r.right; x += 4) d[x] = s[x];
    }
    // Under time pacing value is the total, so step k is due at k x value / 16 ms. Under step
    // pacing value is the time of each step.
    if (pacer.End({r}, TransitionDeadline(k, value, 16))) return true;
  }
  TransitionPresentAll(w);
  return true;
}

// ---- Type 2: cross-fade -----------------------------------------------------------------

namespace {

// Steps 2^h and the step time of the step-paced fade.
void CrossFadeSteps(int32_t v, int32_t mode, int32_t& h, int32_t& stepTime) {
  // Lower bounds of the 256, 128, 64, 32, 16 and 8 step rows, per mode.
  static constexpr int32_t kBounds[3][6] = {
      {4225, 2113, 1057, 529, 265, 66}, {2049, 1025, 513, 257, 129, 32}, {513, 257, 129, 65, 33, INT32_MIN}};
  // These defaults stand for a mode outside 0..2: 8 steps of v each.
  h = 3;
  stepTime = v;
  if (mode < 0 || mode > 2) return;
  for (int32_t row = 0; row < 6; ++row) {
    // Example, mode 0 with v 3000: row 0 (4225) fails and row 1 (2113) holds, so h is 7 (128
    // steps) and stepTime is 3000 >> 4 = 187.
    if (v >= kBounds[mode][row]) {
      h = 8 - row;
      stepTime = v >> (5 - row);
      return;
    }
  }
  // Reached only below the last row's bound (mode 0 under 66, mode 1 under 32; never in mode 2,
  // whose last bound is INT32_MIN): 4 steps of twice v.
  h = 2;
  stepTime = static_cast<int32_t>(static_cast<uint32_t>(v) << 1);
}

void BlendRect(const TransitionPicture& out, const TransitionPicture& old, const TransitionPicture& in,
               const SurfaceRect& r, int32_t w, int32_t s) {
  // Each pixel of r moves from old towards new by w / 2^s. old is a saved copy, so the weight is
  // absolute and does not compound over steps.
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint32_t* d = out.Row(y);
    const uint32_t* o = old.Row(y);
    const uint32_t* n = in.Row(y);
    for (int32_t x = r.left; x < r.right; ++x) d[x] = TransitionBlend(o[x], n[x], w, s);
  }
}

}  // namespace

void TransitionParticleRecompose(classWindow& w, classSurface* old) {
  // Nothing happens unless a particle effect is on; otherwise the compose surface keeps the
  // picture WindowTransition composed.
  if (ParticleEffectState.mode == 0 || !w.layer_manager) return;
  CriticalSectionGuard lock(LayerLock);
  classGraphicLayerManager& m = *w.layer_manager;
  const SurfaceRect whole{0, 0, w.compose_surface.width, w.compose_surface.height};
  // The whole compose surface is composed again under LayerLock, so the next blend step reads a
  // freshly composed new picture.
  WindowComposeLayersLocked(w, m, whole);
  if (!old) return;
  const int32_t mode = theAppState.TransitionModeSetting.load();
  // The old picture is rebuilt only in modes 1 and 2, with an opaque third surface and particle
  // layers drawn through work surfaces. The size check keeps pictures of different shapes from
  // being mixed.
  if ((mode == 1 || mode == 2) && w.third_surface.kind == kSurfaceOpaque && LayerManagerAnyThroughWork(m)) {
    TransitionPicture o = TransitionPictureOf(*old), t = TransitionPictureOf(w.third_surface);
    if (t.bits && o.bits && t.width == o.width && t.height == o.height) {
      TransitionCopySame(o, t, 0, 0, o.width, o.height);
      LayerManagerComposeParticleLayers(m, *old, whole);
    }
  }
}

bool TransitionCrossFade(classWindow& w, int32_t value, const SurfaceRect& r) {
  classSurface oldSurface;
  // The old picture must be copied: out is overwritten at every step, and each blend needs the
  // untouched original.
  if (!TransitionOldImage(w, oldSurface)) return false;
  TransitionPicture out = TransitionPictureOf(w.present_surface), in = TransitionPictureOf(w.compose_surface);
  TransitionPicture old = TransitionPictureOf(oldSurface);
  const PresentRect pr = TransitionPresentRectOf(r, out.width, out.height);
  const int32_t mode = theAppState.TransitionModeSetting.load();
  if (theAppState.TransitionWaitType >= 1) {
    // By the clock: 256 steps over the total time, late steps dropped
    // but the last, which ends the fade on the new picture (dropped, the
    // fade would stop short of it and the next render would jump there).
    TransitionPresent(w, &pr);
    // The present just above shows the still untouched rectangle, and the clock for all 256
    // deadlines starts here.
    const uint32_t start = TickMs();
    for (int32_t i = 1; i <= 256; ++i) {
      // Example with value 1000: step 64 is due while less than 250 ms have passed. A step that is
      // not due is neither blended nor presented, except step 256.
      const bool due = TickMs() - start < TransitionDeadline(i, value, 256);
      if (due || i == 256) {
        BlendRect(out, old, in, r, i, 8);
        TransitionPresent(w, &pr);
        // Only on-time steps sleep 16 ms, so a late fade catches up without waiting.
        if (due) SleepMs(16);
      }
      FramePausePoint();
      if (TransitionStopRequested(w)) return true;
    }
    TransitionPresentAll(w);
    return true;
  }
  int32_t h = 3, stepTime = value;
  CrossFadeSteps(value, mode, h, stepTime);
  const uint32_t st = stepTime < 0 ? 0u : static_cast<uint32_t>(stepTime);
  // The fade takes 2^h steps with weight i / 2^h, as CrossFadeSteps chose them.
  const int32_t n = 1 << h;
  for (int32_t i = 1; i <= n; ++i) {
    const uint32_t begin = TickMs();
    // Particle layers are recomposed before each blend, and the old copy is rebuilt when the mode
    // allows it.
    TransitionParticleRecompose(w, &oldSurface);
    BlendRect(out, old, in, r, i, h);
    TransitionPresent(w, &pr);
    const uint32_t elapsed = TickMs() - begin;
    // Example: st 20 with a step that took 65 ms. Mode 0 skips 3 further steps (at most 256), mode
    // 1 skips one and mode 2 skips none.
    if (elapsed < st) {
      FramePausingSleepMs(st - elapsed);
    } else {
      // Late: catch up by dropping steps.
      if (mode == 1) i += 1;
      else if (mode == 0 && st > 0) i += static_cast<int32_t>(std::min<uint32_t>(elapsed / st, 256));
      SleepMs(0);
    }
    FramePausePoint();
    if (TransitionStopRequested(w)) return true;
  }
  // Skipped steps can jump past the last weight. WindowTransition's TransitionFinish then copies
  // the remaining rows of the new picture.
  TransitionPresentAll(w);
  return true;
}

// ---- Types 3-6: wipes -----------------------------------------------------------------

bool TransitionWipe(classWindow& w, int32_t type, int32_t value, const SurfaceRect& r) {
  TransitionPicture out = TransitionPictureOf(w.present_surface), in = TransitionPictureOf(w.compose_surface);
  int32_t s = 8, st = value;
  // Only step pacing in mode 2 trades width for time. Value 100 gives 2-pixel strips at 25 ms, the
  // same 0.08 pixels per ms as 8 pixels at 100 ms.
  if (theAppState.TransitionWaitType < 2 && theAppState.TransitionModeSetting.load() == 2) {
    if (value >= 128) s = 1, st = value >> 3;
    else if (value >= 64) s = 2, st = value >> 2;
    else if (value >= 32) s = 4, st = value >> 1;
  }
  // Types 3 and 4 sweep columns rightwards and leftwards; types 5 and 6 sweep rows downwards and
  // upwards.
  const bool across = type == 3 || type == 4;
  const int64_t span = across ? int64_t{r.right} - r.left : int64_t{r.bottom} - r.top;
  TransitionPacer pacer(w, r, st);
  // The loop runs while the strip still starts inside the span: span 100 with s 8 takes 13 steps.
  for (int64_t k = 0; k * s < span; ++k) {
    const int32_t a = static_cast<int32_t>(k * s), b = static_cast<int32_t>((k + 1) * s);
    SurfaceRect strip;
    if (type == 3) strip = {r.left + a, r.top, r.left + b, r.bottom};
    else if (type == 4) strip = {r.right - b, r.top, r.right - a, r.bottom};
    else if (type == 5) strip = {r.left, r.top + a, r.right, r.top + b};
    else strip = {r.left, r.bottom - b, r.right, r.bottom - a};
    pacer.Begin();
    TransitionCopySame(out, in, strip.left, strip.top, strip.right, strip.bottom);
    // Under step pacing only the strip is presented. The deadline is the strip's start a as a
    // share of the span.
    if (pacer.End({strip}, TransitionDeadline(a, value, span))) return true;
  }
  TransitionPresentAll(w);
  return true;
}

// ---- Types 7-10: blinds -----------------------------------------------------------------

bool TransitionBlinds(classWindow& w, int32_t type, int32_t value, const SurfaceRect& r) {
  TransitionPicture out = TransitionPictureOf(w.present_surface), in = TransitionPictureOf(w.compose_surface);
  TransitionPacer pacer(w, r, value);
  // Sixteen steps, each filling one line in every 16-pixel period, so after step 15 every line of
  // the period has been filled.
  for (int32_t k = 0; k < 16; ++k) {
    pacer.Begin();
    if (type == 7 || type == 8) {
      // Type 7 fills offsets 0, 1, ..., 15 of each period. Type 8 starts k lines before the edge,
      // so its offsets run 0, 15, 14, ..., 1, and its end bound grows by 16 to match.
      const int32_t first = type == 7 ? r.left + k : r.left - k;
      const int64_t end = type == 7 ? int64_t{r.right} : int64_t{r.right} + 16;
      for (int64_t x = first; x < end; x += 16) {
        const int32_t c = static_cast<int32_t>(x);
        TransitionCopySame(out, in, c, r.top, c + 1, r.bottom);
      }
    } else {
      // Types 9 and 10 do the same with rows.
      const int32_t first = type == 9 ? r.top + k : r.top - k;
      const int64_t end = type == 9 ? int64_t{r.bottom} : int64_t{r.bottom} + 16;
      for (int64_t y = first; y < end; y += 16) {
        const int32_t c = static_cast<int32_t>(y);
        TransitionCopySame(out, in, r.left, c, r.right, c + 1);
      }
    }
    if (pacer.End({r}, TransitionDeadline(k, value, 16))) return true;
  }
  TransitionPresentAll(w);
  return true;
}

// ---- Types 11-14: soft wipes ---------------------------------------------------------------

bool TransitionSoftWipe(classWindow& w, int32_t type, int32_t value, const SurfaceRect& r) {
  TransitionPicture out = TransitionPictureOf(w.present_surface), in = TransitionPictureOf(w.compose_surface);
  const bool across = type == 11 || type == 12;
  const int64_t span = across ? int64_t{r.right} - r.left : int64_t{r.bottom} - r.top;
  const int64_t lo = across ? r.left : r.top, hi = across ? r.right : r.bottom;
  const bool forward = type == 11 || type == 13;
  TransitionPacer pacer(w, r, value);
  // The lead p moves 16 lines per step and runs up to 256 lines past the far edge, so the lines
  // trailing behind it can finish.
  for (int64_t k = 0;; ++k) {
    const int64_t p = forward ? lo + 16 * k : hi - 1 - 16 * k;
    if (forward ? p >= hi + 256 : p < lo - 256) break;
    pacer.Begin();
    // Each step copies 16 lines spaced 17 apart behind the lead. Since 16k - 17m reaches each
    // remainder mod 16 at exactly one m, every line is copied exactly once. Example: offset 5 is
    // copied at m 11 in step 12 (192 - 187).
    for (int64_t m = 0; m < 16; ++m) {
      const int64_t c = forward ? p - 17 * m : p + 17 * m;
      // Lines outside [lo, hi) are skipped; this happens while the lead ramps in and after it
      // passes the far edge.
      if (c < lo || c >= hi) continue;
      const int32_t c32 = static_cast<int32_t>(c);
      if (across) TransitionCopySame(out, in, c32, r.top, c32 + 1, r.bottom);
      else TransitionCopySame(out, in, r.left, c32, r.right, c32 + 1);
    }
    // The deadline is the lead's distance 16k as a share of span + 256, the whole distance the
    // lead travels.
    if (pacer.End({r}, TransitionDeadline(16 * k, value, span + 256))) return true;
  }
  TransitionPresentAll(w);
  return true;
}
