// Geometric transition patterns: diagonal soft wipes (15-18), random blocks
// (19, 20), quadrants sliding apart (21, 22), split wipes (23-26), openings
// from the centre (27, 28) and slides of the old picture (29-32).
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "base/app_state.h"
#include "base/file_access.h"
#include "graphics/compose.h"
#include "graphics/frame_sync.h"
#include "graphics/layer.h"
#include "graphics/layer_tick.h"
#include "graphics/transition.h"
#include "graphics/transition_pixels.h"
#include "graphics/window.h"
#include "platform/clock.h"

namespace {

int32_t Mode() { return theAppState.TransitionModeSetting.load(); }
// Wait types 0 and 1 are step paced, matching TransitionPacer's split at 2.
bool StepPaced() { return theAppState.TransitionWaitType < 2; }

// Fits strips (and the step time t) to the speed: halves them all while
// every one is above 1, stopping after the halving that started below
// twice the mode's threshold.
void FitStrips(std::initializer_list<int32_t*> strips, int32_t& t) {
  const int32_t mode = Mode();
  // The threshold is 67 for mode 0, 34 for mode 1 and 17 for any other mode.
  const int32_t threshold = mode == 0 ? 67 : (mode == 1 ? 34 : 17);
  // A step time under the threshold leaves the strips unchanged.
  if (t < threshold) return;
  for (;;) {
    for (int32_t* s : strips)
      if (*s <= 1) return;
    const int32_t before = t;
    for (int32_t* s : strips) *s /= 2;
    t /= 2;
    // Example, mode 0 with t 200 and a 64-pixel strip: the first halving gives 32 and 100, the
    // second 16 and 50, and since 100 < 134 fitting stops there.
    if (before < 2 * threshold) return;
  }
}

// count pixels blended with weights w0, w0 + dw, ... (of 256).
void BlendRun(uint32_t* __restrict d, const uint32_t* __restrict o, const uint32_t* __restrict n, int32_t count,
              int32_t w0, int32_t dw) {
  // A dw of -1 lowers the weight by one per pixel and +1 raises it. Under __restrict the three
  // ranges must not overlap.
  for (int32_t i = 0; i < count; ++i) d[i] = TransitionBlend(o[i], n[i], w0 + i * dw, 8);
}

// The strip of the time-paced forms: span x 10 / (T + 1) + 1.
int32_t TimedStrip(int64_t span, int32_t total) {
  // Example: span 320 and total 1000 give 3200 / 1001 + 1 = 4 pixels. The +1 keeps the strip at
  // least 1 pixel wide.
  return static_cast<int32_t>(span * 10 / (int64_t{total} + 1) + 1);
}

}  // namespace

// ---- Types 15-18: diagonal soft wipes --------------------------------------------------

bool TransitionDiagonal(classWindow& w, int32_t type, int32_t value, const SurfaceRect& r) {
  // No pixel to sweep over: the band would still walk the whole diagonal.
  if (r.right <= r.left || r.bottom <= r.top) {
    TransitionPresentAll(w);
    return true;
  }
  classSurface oldSurface;
  // The old picture is saved because the blended ramp reads it after out has changed.
  if (!TransitionOldImage(w, oldSurface)) return false;
  TransitionPicture out = TransitionPictureOf(w.present_surface), in = TransitionPictureOf(w.compose_surface);
  TransitionPicture old = TransitionPictureOf(oldSurface);
  int32_t b = 8, t = value;
  // b is how far the band advances per step and t is the step time. Time pacing keeps b at 8 and
  // its pacer ignores t.
  if (StepPaced()) {
    const int32_t mode = Mode();
    // Mode 0 doubles both until the step time exceeds 31 ms or b reaches 128: value 10 gives b 32
    // and t 40.
    if (mode == 0) {
      while (t <= 31 && b < 128) b *= 2, t *= 2;
    } else if (mode == 2) {
      // Mode 2 narrows the advance for larger values, keeping b / t about the same as 8 / value:
      // value 200 gives b 1 and t 25. Mode 1 keeps 8.
      if (value >= 129) b = 1, t = value / 8;
      else if (value >= 65) b = 2, t = value / 4;
      else if (value >= 33) b = 4, t = value / 2;
      else if (value >= 16) b = 8;
      else b = 16, t = 2 * value;
    }
  }
  const bool fromLeft = type == 15 || type == 17;
  const bool fromTop = type == 15 || type == 16;
  const int64_t left = r.left, right = r.right, top = r.top, bottom = r.bottom;
  TransitionPacer pacer(w, r, t);
  // The lead starts 255 pixels before the edge, so the blend ramp enters gradually. The loop bound
  // adds bottom to allow for the per-row shift i.
  int64_t P = fromLeft ? left - 255 : right;
  while (fromLeft ? P < right + bottom : P >= left - bottom - 256) {
    pacer.Begin();
    for (int64_t y = top; y < bottom; ++y) {
      // i moves each row's run one pixel further for every row from the starting edge, which turns
      // the band into a diagonal.
      const int64_t i = fromTop ? y - top : bottom - 1 - y;
      uint32_t* d = out.Row(static_cast<int32_t>(y));
      const uint32_t* o = old.Row(static_cast<int32_t>(y));
      const uint32_t* n = in.Row(static_cast<int32_t>(y));
      // The run: [newStart, newStart + b) new, [blendStart, blendStart + 255) blended.
      const int64_t newStart = fromLeft ? P - b - i : P + i + 255;
      const int64_t blendStart = fromLeft ? P - i : P + i;
      // The new runs of successive steps tile as P advances by b, so everything behind the ramp is
      // already new.
      const int64_t n0 = std::max(newStart, left), n1 = std::min(newStart + b, right);
      if (n1 > n0) std::memcpy(d + n0, n + n0, static_cast<size_t>(n1 - n0) * 4);
      const int64_t b0 = std::max(blendStart, left), b1 = std::min(blendStart + 255, right);
      if (b1 > b0) {
        // Weight at the first pixel: 255 - pos from the left, pos + 1 from the right.
        const int32_t pos = static_cast<int32_t>(b0 - blendStart);
        // From the left, the weight is 255 at the new side and falls to 1 at the old side. A ramp
        // clipped to start 10 pixels in has pos 10 and weights 245, 244, and so on.
        BlendRun(d + b0, o + b0, n + b0, static_cast<int32_t>(b1 - b0), fromLeft ? 255 - pos : pos + 1,
                 fromLeft ? -1 : 1);
      }
    }
    // Progress is the distance P has travelled from its start, as a share of the whole distance it
    // will travel.
    const uint64_t deadline = fromLeft ? TransitionDeadline(P - left + 255, value, right + bottom - left + 255)
                                       : TransitionDeadline(right - P, value, right - left + bottom + 256);
    if (pacer.End({r}, deadline)) return true;
    P = fromLeft ? P + b : P - b;
  }
  TransitionPresentAll(w);
  return true;
}

// ---- Types 19, 20: random blocks ---------------------------------------------------------

bool TransitionBlocks(classWindow& w, int32_t type, int32_t value, const SurfaceRect& r) {
  TransitionPicture out = TransitionPictureOf(w.present_surface), in = TransitionPictureOf(w.compose_surface);
  // Type 19 uses 64-pixel blocks and type 20 uses 32-pixel blocks. A 640x480 rectangle with
  // 64-pixel blocks has 10 columns and 8 rows, so 80 steps.
  const int32_t B = type == 19 ? 64 : 32;
  const int32_t width = std::max(r.right - r.left, 0), height = std::max(r.bottom - r.top, 0);
  // Rounding up gives partial blocks at the right and bottom edges their own steps.
  const int32_t rows = (height + B - 1) / B, cols = (width + B - 1) / B;
  const int32_t N = rows * cols;
  if (N <= 0) {
    TransitionPresentAll(w);
    return true;
  }
  std::vector<int32_t> order(static_cast<size_t>(N));
  for (int32_t k = 0; k < N; ++k) order[k] = k;
  // Each position is swapped with a random one, so the order stays a permutation and every block
  // is drawn once.
  for (int32_t k = 0; k < N; ++k) std::swap(order[k], order[RandomNext() % N]);
  TransitionPacer pacer(w, r, value);
  for (int32_t k = 0; k < N; ++k) {
    pacer.Begin();
    // order[k] is a block index, split into a column and a row by cols.
    const int32_t x = r.left + B * (order[k] % cols), y = r.top + B * (order[k] / cols);
    TransitionCopySame(out, in, x, y, x + B, y + B);
    if (pacer.End({r}, TransitionDeadline(k, value, N))) return true;
  }
  TransitionPresentAll(w);
  return true;
}

// ---- Types 21, 22: quadrants slide apart ---------------------------------------------------

bool TransitionQuadrants(classWindow& w, int32_t type, int32_t value, const SurfaceRect& r) {
  classSurface oldSurface;
  if (!TransitionOldImage(w, oldSurface)) return false;
  TransitionPicture out = TransitionPictureOf(w.present_surface), in = TransitionPictureOf(w.compose_surface);
  TransitionPicture old = TransitionPictureOf(oldSurface);
  const int32_t width = r.right - r.left, height = r.bottom - r.top;
  const int32_t w2 = width / 2, h2 = height / 2;
  int32_t sx = 32, sy = 32, t = value;
  if (StepPaced()) {
    // Balance the two step counts; a side under 64 pixels has nothing to
    // divide by and is left unbalanced.
    const int32_t hb = height / 64, wb = width / 64;
    // Example: 1280x128 gives hb 2 and wb 20. sx doubles from 32 while 640 x 100 / sx / 2 exceeds
    // 174, stopping at 256 (125).
    if (hb < wb) {
      if (hb > 0)
        while (sx < (1 << 24) && w2 * 100 / sx / hb > 174) sx *= 2;
    } else if (wb > 0) {
      while (sy < (1 << 24) && h2 * 100 / sy / wb > 174) sy *= 2;
    }
    FitStrips({&sx, &sy}, t);
  } else {
    // Time pacing sizes both strips from the half sides.
    sx = TimedStrip(w2, value);
    sy = TimedStrip(h2, value);
  }
  // There are enough steps for whichever quadrant needs more.
  const int32_t S = std::max(h2 / sy, w2 / sx);
  if (S < 1) {
    TransitionPresentAll(w);
    return true;
  }
  const int32_t L = r.left, T = r.top;
  // Old pieces are clipped only to the whole picture; their sources are trimmed so that each lands
  // inside its quadrant.
  const SurfaceRect all{0, 0, out.width, out.height};
  TransitionPacer pacer(w, r, t);
  for (int32_t k = 0; k < S; ++k) {
    const int32_t ox = k * sx, oy = k * sy;
    pacer.Begin();
    // Old reads from the saved copy, so a piece moved by k strips is always taken from unmoved
    // pixels.
    auto Old = [&](int32_t sl, int32_t st, int32_t sr, int32_t sb, int32_t dx, int32_t dy) {
      TransitionCopy(out, dx, dy, old, sl, st, sr, sb, all);
    };
    auto New = [&](int32_t l, int32_t tt, int32_t rr, int32_t b) { TransitionCopySame(out, in, l, tt, rr, b); };
    // Type 21: top-left slides up, top-right right, bottom-left left and bottom-right down. Each
    // New strip fills the side its piece leaves and is drawn after the old pieces.
    if (type == 21) {
      Old(L, T + oy, L + w2, T + h2, L, T);
      Old(L + w2, T, L + 2 * w2 - ox, T + h2, L + w2 + ox, T);
      Old(L + ox, T + h2, L + w2, T + 2 * h2, L, T + h2);
      Old(L + w2, T + h2, L + 2 * w2, T + 2 * h2 - oy, L + w2, T + h2 + oy);
      New(L, T + h2 - oy - sy, L + w2, T + h2 - oy);
      New(L + w2, T, L + w2 + ox + sx, T + h2);
      New(L + w2 - ox, T + h2, L + w2, T + 2 * h2);
      New(L + w2, T + h2, L + 2 * w2, T + h2 + oy + sy);
    } else {
      // Type 22: top-left slides left, top-right up, bottom-left down and bottom-right right.
      Old(L + ox, T, L + w2, T + h2, L, T);
      Old(L + w2, T + oy, L + 2 * w2, T + h2, L + w2, T);
      Old(L, T + h2, L + w2, T + 2 * h2 - oy, L, T + h2 + oy);
      Old(L + w2, T + h2, L + 2 * w2 - ox, T + 2 * h2, L + w2 + ox, T + h2);
      New(L + w2 - ox - sx, T, L + w2 - ox, T + h2);
      New(L + w2, T + h2 - oy - sy, L + 2 * w2, T + h2);
      New(L, T + h2, L + w2, T + h2 + oy + sy);
      New(L + w2, T + h2, L + w2 + ox, T + 2 * h2);
    }
    if (pacer.End({r}, TransitionDeadline(k, value, S))) return true;
  }
  TransitionPresentAll(w);
  return true;
}

// ---- Types 23-26: split wipes; 27, 28: opening from the centre ----------------------------

namespace {

// The strip and step time of types 23-28 for a span.
void SplitStrip(int32_t value, int64_t span, int32_t& s, int32_t& t) {
  // The default strip is 64. Step pacing fits it together with the step time, and time pacing
  // derives it from the span.
  s = 64;
  t = value;
  if (StepPaced()) FitStrips({&s}, t);
  else s = TimedStrip(span, value);
}

}  // namespace

bool TransitionSplit(classWindow& w, int32_t type, int32_t value, const SurfaceRect& r) {
  TransitionPicture out = TransitionPictureOf(w.present_surface), in = TransitionPictureOf(w.compose_surface);
  const bool across = type == 23 || type == 24;
  const int32_t width = r.right - r.left, height = r.bottom - r.top;
  const int32_t span = across ? width : height;
  int32_t s = 64, t = value;
  SplitStrip(value, span, s, t);
  // Only whole strips are drawn; the remainder of span / s is left to TransitionFinish.
  const int32_t count = span / s;
  if (count <= 0) {
    TransitionPresentAll(w);
    return true;
  }
  const int32_t h2 = height / 2, w2 = width / 2;
  TransitionPacer pacer(w, r, t);
  for (int32_t k = 0; k < count; ++k) {
    const int32_t a = k * s, b = (k + 1) * s;
    SurfaceRect first, second;
    // Type 23 wipes the top half left to right and the bottom half right to left, and type 24
    // reverses both. Type 25 wipes the left half downwards and the right half upwards, and type 26
    // reverses both.
    if (type == 23) {
      first = {r.left + a, r.top, r.left + b, r.top + h2};
      second = {r.right - b, r.top + h2, r.right - a, r.bottom};
    } else if (type == 24) {
      first = {r.right - b, r.top, r.right - a, r.top + h2};
      second = {r.left + a, r.top + h2, r.left + b, r.bottom};
    } else if (type == 25) {
      first = {r.left, r.top + a, r.left + w2, r.top + b};
      second = {r.left + w2, r.bottom - b, r.right, r.bottom - a};
    } else {
      first = {r.left, r.bottom - b, r.left + w2, r.bottom - a};
      second = {r.left + w2, r.top + a, r.right, r.top + b};
    }
    pacer.Begin();
    TransitionCopySame(out, in, first.left, first.top, first.right, first.bottom);
    TransitionCopySame(out, in, second.left, second.top, second.right, second.bottom);
    // Step pacing presents just the two strips.
    if (pacer.End({first, second}, TransitionDeadline(k, value, count))) return true;
  }
  TransitionPresentAll(w);
  return true;
}

bool TransitionOpen(classWindow& w, int32_t type, int32_t value, const SurfaceRect& r) {
  TransitionPicture out = TransitionPictureOf(w.present_surface), in = TransitionPictureOf(w.compose_surface);
  const bool across = type == 27;
  const int32_t span = across ? r.right - r.left : r.bottom - r.top;
  int32_t s = 64, t = value;
  SplitStrip(value, span, s, t);
  // Each side covers half the span: span 640 with s 64 gives 5 steps.
  const int32_t count = (span / 2) / s;
  if (count <= 0) {
    TransitionPresentAll(w);
    return true;
  }
  // c is the centre line; strips grow outwards from it on both sides.
  const int32_t c = across ? r.left + span / 2 : r.top + span / 2;
  TransitionPacer pacer(w, r, t);
  for (int32_t k = 0; k < count; ++k) {
    SurfaceRect first, second;
    if (across) {
      first = {c - (k + 1) * s, r.top, c - k * s, r.bottom};
      second = {c + k * s, r.top, c + (k + 1) * s, r.bottom};
    } else {
      first = {r.left, c - (k + 1) * s, r.right, c - k * s};
      second = {r.left, c + k * s, r.right, c + (k + 1) * s};
    }
    pacer.Begin();
    TransitionCopySame(out, in, first.left, first.top, first.right, first.bottom);
    TransitionCopySame(out, in, second.left, second.top, second.right, second.bottom);
    if (pacer.End({first, second}, TransitionDeadline(k, value, count))) return true;
  }
  TransitionPresentAll(w);
  return true;
}

// ---- Types 29-32: slides -------------------------------------------------------------------

bool TransitionSlide(classWindow& w, int32_t type, int32_t value, const SurfaceRect& r) {
  const int64_t D = (type == 29 || type == 30) ? int64_t{r.right} - r.left : int64_t{r.bottom} - r.top;
  const int64_t T = value;
  // There is nothing to slide, or no time to slide it in.
  if (T <= 0 || D <= 0) {
    TransitionPresentAll(w);
    return true;
  }
  classSurface oldSurface;
  if (!TransitionOldImage(w, oldSurface)) return false;
  TransitionPicture out = TransitionPictureOf(w.present_surface), in = TransitionPictureOf(w.compose_surface);
  TransitionPicture old = TransitionPictureOf(oldSurface);
  const PresentRect pr = TransitionPresentRectOf(r, out.width, out.height);
  const int32_t mode = Mode();
  // At least one pixel a frame: with 33 x D / T of 0 the offset would
  // never move again.
  const int64_t step33 = std::max<int64_t>(33 * D / T, 1);
  // step33 and step16 are the distances covered in 33 and 16 ms: D 640 and T 1000 give 21 and 10.
  const int64_t step16 = 16 * D / T;
  const uint32_t start = TickMs();
  int64_t x = 1;
  while (x <= D) {
    TransitionParticleRecompose(w, nullptr);
    // Each frame redraws the new picture and lays the old one over it at offset x, clipped to r so
    // the old picture stays inside the rectangle.
    TransitionCopySame(out, in, r.left, r.top, r.right, r.bottom);
    const int32_t off = static_cast<int32_t>(x);
    int32_t dx = r.left, dy = r.top;
    // Type 29 slides left, 30 right, 31 up and 32 down.
    if (type == 29) dx -= off;
    else if (type == 30) dx += off;
    else if (type == 31) dy -= off;
    else dy += off;
    TransitionCopy(out, dx, dy, old, r.left, r.top, r.right, r.bottom, r);
    TransitionPresent(w, &pr);
    SleepMs(0);
    // Follow the clock (short sleeps rather than a spinning core).
    int64_t l = 0;
    for (;;) {
      // l is where the clock puts the offset; the loop sleeps 1 ms at a time while that equals x.
      l = static_cast<int64_t>(static_cast<uint64_t>(D) * (TickMs() - start) / static_cast<uint64_t>(T));
      if (l != x) break;
      SleepMs(1);
    }
    // Mode 0 follows the clock exactly.
    if (mode == 0) {
      x = l;
    } else {
      // Mode 2 takes the clock position when it is less than step16 ahead, and otherwise moves one
      // 33 ms frame: with the numbers above, x 1 and l 40 give 22. Mode 1 first limits x to one
      // frame ahead and the clock, then applies the same rule.
      if (mode == 1) x = std::min(x + step33, l);
      x = l < x + step16 ? l : x + step33;
    }
    FramePausePoint();
    if (TransitionStopRequested(w)) return true;
  }
  TransitionPresentAll(w);
  return true;
}
