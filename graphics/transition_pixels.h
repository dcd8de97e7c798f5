// Pixel and pacing helpers shared by the transition patterns, the user
// transitions and the screen effects.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "graphics/blit.h"
#include "graphics/surface.h"
#include "platform/present.h"

class classWindow;

// A surface's pixels (null when it has none of its full size); rows are
// addressed top-down.
struct TransitionPicture {
  uint32_t* bits = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t* Row(int32_t y) const {
    return bits + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width);
  }
};
TransitionPicture TransitionPictureOf(const classSurface& s);

// Copies the source rectangle [sl, sr) x [st, sb) so that its corner lands
// at (dx, dy), limited to both pictures and to the clip rectangle.
void TransitionCopy(const TransitionPicture& dst, int32_t dx, int32_t dy, const TransitionPicture& src, int32_t sl,
                    int32_t st, int32_t sr, int32_t sb, const SurfaceRect& clip);
// The same rectangle from src to dst, limited only by the pictures.
void TransitionCopySame(const TransitionPicture& dst, const TransitionPicture& src, int32_t l, int32_t t, int32_t r,
                        int32_t b);
// A private copy of the present surface. False when it cannot be made.
bool TransitionOldImage(classWindow& window, classSurface& old);
// The rectangle limited to the picture (empty when nothing is left).
PresentRect TransitionPresentRectOf(const SurfaceRect& r, int32_t width, int32_t height);
void TransitionPresentAll(classWindow& window);
// part x total / whole in unsigned 64-bit arithmetic (0 for a part, total
// or whole of 0 or less).
uint64_t TransitionDeadline(int64_t part, int64_t total, int64_t whole);
// When a particle effect is on: composes all layers again over the whole
// screen, and (modes 1 and 2, with the picture DrawStop kept in the third
// surface and particle layers drawn through work surfaces) rebuilds the old
// image from the third surface with the particles over it.
void TransitionParticleRecompose(classWindow& w, classSurface* old);

// Step or time pacing of one pattern: Begin() when a step starts, End()
// after drawing it. Step pacing presents the given regions and sleeps what
// is left of the step time; time pacing presents the whole rectangle and
// sleeps until the deadline (ms since the pattern began) when it has not
// passed, else presents nothing. End answers whether to stop.
class TransitionPacer {
 public:
  TransitionPacer(classWindow& w, const SurfaceRect& r, int32_t stepMs);
  void Begin();
  bool End(std::initializer_list<SurfaceRect> regions, uint64_t deadline);
  bool Timed() const { return timed; }

 private:
  classWindow& window;
  SurfaceRect rect;
  uint32_t stepTime;
  bool timed;
  uint32_t start;
  uint32_t stepStart;
};
