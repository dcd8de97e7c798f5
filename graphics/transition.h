// Transitions: replacing the picture on the screen (the old image, in the
// window's present surface) by the current composition of the layers (the
// new image, composed into the compose surface) through one of 32 animated
// patterns, or through a rule image (user transitions).
//
// Everything runs on the game thread and blocks the script. While a
// transition runs the window's transition-running flag is set, so the UI
// thread's frame tick keeps advancing the layers but leaves the present
// surface alone; the transition draws into it and presents it itself, and
// ends by marking the whole screen dirty so that the next frame tick
// repairs anything left unfinished.
//
// Timing comes from TickMs()/SleepMs(). TransitionWaitType 0 and 1 pace
// step by step (the value is a step time), 2 and above by the clock (the
// value is the total time; late steps are drawn but not presented).
// TransitionModeSetting -1 animates nothing, 0 quarters and 1 halves the
// time. A pattern stops after the step in progress on the quit request,
// WindowSkipRequested or a cleared transition-running flag.
#pragma once
#include <cstdint>

#include "graphics/blit.h"
#include "graphics/surface.h"
#include "platform/present.h"

class classWindow;

// ---- Dispatcher -----------------------------------------------------------

// Runs transition type 1..32 over the rectangle (null: the whole window),
// clamped to the window. A negative time takes the type's default. False
// without a layer manager (nothing happens) or when nothing was animated.
bool WindowTransition(classWindow& window, int32_t type, int32_t time, const SurfaceRect* rect);
// The default time of a type under the current TransitionWaitType.
int32_t TransitionDefaultTime(int32_t type, int32_t waitType);
// The time scaled by a TransitionModeSetting (0 quarter, 1 half, else the
// same; a scaled value of 0 becomes 1).
int32_t TransitionScaleTime(int32_t time, int32_t mode);
// The rectangle (or the whole window) limited to the window.
SurfaceRect TransitionClampRect(const classWindow& window, const SurfaceRect* rect);

// ---- Patterns -------------------------------------------------------------
// Each takes the value after defaults and scaling and the clamped
// rectangle, expects the compose surface to hold the new image and answers
// true when it ran or was cut short.
bool TransitionDissolve(classWindow& w, int32_t value, const SurfaceRect& r);                // 1
bool TransitionCrossFade(classWindow& w, int32_t value, const SurfaceRect& r);               // 2
bool TransitionWipe(classWindow& w, int32_t type, int32_t value, const SurfaceRect& r);      // 3-6
bool TransitionBlinds(classWindow& w, int32_t type, int32_t value, const SurfaceRect& r);    // 7-10
bool TransitionSoftWipe(classWindow& w, int32_t type, int32_t value, const SurfaceRect& r);  // 11-14
bool TransitionDiagonal(classWindow& w, int32_t type, int32_t value, const SurfaceRect& r);  // 15-18
bool TransitionBlocks(classWindow& w, int32_t type, int32_t value, const SurfaceRect& r);    // 19, 20
bool TransitionQuadrants(classWindow& w, int32_t type, int32_t value, const SurfaceRect& r); // 21, 22
bool TransitionSplit(classWindow& w, int32_t type, int32_t value, const SurfaceRect& r);     // 23-26
bool TransitionOpen(classWindow& w, int32_t type, int32_t value, const SurfaceRect& r);      // 27, 28
bool TransitionSlide(classWindow& w, int32_t type, int32_t value, const SurfaceRect& r);     // 29-32

// ---- User transitions ------------------------------------------------------

// Type 1 cuts each pixel over when its rule level m satisfies m + k > 254
// at step k (1..256); type 2 blends across 256 levels. T is the total time
// (not scaled). Rule pixels outside the rule image (or a rule image that
// failed to load) count as level 0. False without a layer manager or when
// nothing was animated; the window is rendered at the end.
bool WindowUserTransition(classWindow& window, int32_t type, const classSurface& rule, int32_t time,
                          const SurfaceRect* rect);
bool UserTransitionCut(classWindow& w, const classSurface& rule, int32_t time, const SurfaceRect& r);
bool UserTransitionBlend(classWindow& w, const classSurface& rule, int32_t time, const SurfaceRect& r);

// ---- Shared helpers ---------------------------------------------------------

// Moves old towards new by w / 2^s on two channels at a time (red and blue,
// then green), in 32-bit arithmetic with arithmetic shifts; the top byte of
// the result is 0.
inline uint32_t TransitionBlend(uint32_t oldPixel, uint32_t newPixel, int32_t w, int32_t s) {
  const uint32_t orb = oldPixel & 0x00FF00FFu, og = oldPixel & 0x0000FF00u;
  const uint32_t drb = (newPixel & 0x00FF00FFu) - orb, dg = (newPixel & 0x0000FF00u) - og;
  const int32_t rb = static_cast<int32_t>(drb * static_cast<uint32_t>(w)) >> s;
  const int32_t g = static_cast<int32_t>(dg * static_cast<uint32_t>(w)) >> s;
  return ((static_cast<uint32_t>(rb) + orb) & 0x00FF00FFu) | ((static_cast<uint32_t>(g) + og) & 0x0000FF00u);
}

// Every present a transition or an effect makes goes through this hook
// after WindowPresent when it is set (tests look at the frames).
extern void (*TransitionPresentHook)(classWindow& window, const PresentRect* rect);
// WindowPresent plus the hook.
void TransitionPresent(classWindow& window, const PresentRect* rect);
// Whether a running pattern must stop: a load, title or quit request (the
// game leaves what it shows), a skip request (WindowSkipRequested) or the
// transition-running flag cleared elsewhere.
bool TransitionStopRequested(classWindow& window);
