// Composition draws runs of plain layers band by band and blits rows in
// memory order; the pictures must be the ones of drawing each layer whole,
// one after another, and a blit of a surface onto itself keeps its row order.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "graphics/blit.h"
#include "graphics/compose.h"
#include "graphics/layer_tick.h"
#include "pixels.h"

namespace {

void Fill(classSurface& s, std::mt19937& rng) {
  const size_t n = static_cast<size_t>(s.width) * static_cast<size_t>(s.height);
  for (size_t i = 0; i < n; ++i) s.colourBits[i] = static_cast<uint32_t>(rng());
  if (!s.maskBits) return;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t r = rng() % 4;
    s.maskBits[i] = r == 0 ? 0 : r == 1 ? 0x00FFFFFF : (rng() & 255) * 0x010101u;
  }
}

struct LayerCase {
  int32_t kind;
  int32_t w, h;
  double x, y;
  double transmittance;
  int32_t visible;
};

TEST(BlitCompose, BandsGiveTheLayerByLayerPicture) {
  // Sizes, places (partly outside, negative), kinds and fades of every sort a
  // run can hold, with an invisible layer and a fully transparent one among
  // them; then a filter layer, which ends the run, and two more layers.
  const LayerCase cases[] = {
      {kSurfaceOpaque, 300, 200, 0, 0, 0, 1},        {kSurfaceMask, 310, 150, -20, 30, 0, 1},
      {kSurfaceMask, 77, 301, 250, -40, 300, 1},     {kSurfaceOpaque, 120, 90, 40, 100, 502, 1},
      {kSurfaceColourKey, 64, 64, 200, 150, 0, 1},   {kSurfaceMask, 400, 400, 5, 5, 0, 0},
      {kSurfaceAdditive, 100, 70, 150, 20, 0, 1},    {kSurfaceMask, 200, 200, 60, 60, 1000, 1},
      {kSurfaceSubtractive, 90, 210, 10, 0, 0, 1},   {kLayerFilterNegative, 1, 1, 0, 0, 0, 1},
      {kSurfaceMask, 333, 222, -3, -5, 100, 1},      {kSurfaceOpaque, 50, 50, 280, 190, 700, 1},
  };
  const SurfaceRect clips[] = {{0, 0, 300, 200}, {7, 3, 251, 170}, {0, 130, 300, 131}};
  for (const SurfaceRect& clip : clips) {
    std::mt19937 rng(5);
    classGraphicLayerManager m;
    int32_t number = 0;
    for (const LayerCase& c : cases) {
      classGraphicLayer* l = LayerCreate(m, number++);
      ASSERT_TRUE(l->image.Create(c.w, c.h, 32));
      if (c.kind == kSurfaceMask || c.kind == kSurfaceAdditive || c.kind == kSurfaceSubtractive) {
        ASSERT_TRUE(l->image.CreateMask());
      }
      Fill(l->image, rng);
      l->image.kind = c.kind;
      l->x = c.x;
      l->y = c.y;
      l->transmittance = c.transmittance;
      l->visible = c.visible;
    }
    classSurface target, want;
    ASSERT_TRUE(target.Create(300, 200, 32));
    ASSERT_TRUE(want.Create(300, 200, 32));
    Fill(target, rng);
    SetPixels(want, Pixels(target));
    ASSERT_TRUE(LayerManagerComposeAll(m, target, clip));
    // The same layers drawn whole, one after another.
    for (classGraphicLayer* l = m.first; l; l = l->next) {
      if (l->visible != 1) continue;
      if (l->image.kind == kLayerFilterNegative) {
        SurfaceFilterNegative(&want, clip);
        continue;
      }
      const int32_t alpha = LayerAlphaOf(l->transmittance);
      if (alpha < 255)
        SurfaceBltClipped(&want, static_cast<int32_t>(l->x), static_cast<int32_t>(l->y), &l->image, 0, 0,
                          l->image.width, l->image.height, clip, alpha);
    }
    ASSERT_EQ(Pixels(target), Pixels(want)) << "clip " << clip.left << "," << clip.top << "," << clip.right << ","
                                            << clip.bottom;
  }
}

TEST(BlitCompose, BlitOntoItselfGoesTopDown) {
  // Each row copied onto the row below it, from the top: the top row reaches
  // every row.
  classSurface s;
  ASSERT_TRUE(s.Create(3, 4, 32));
  SetPixels(s, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  s.kind = kSurfaceOpaque;
  SurfaceBlt(&s, 0, 1, &s, 0, 0, 3, 3, 0);
  EXPECT_EQ(Pixels(s), (std::vector<uint32_t>{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}));
}

}  // namespace
