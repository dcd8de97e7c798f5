// Composing the same layers again and again: a masked layer image that has
// not changed is drawn from a packed copy after its first frames, and every
// frame shows what the first one showed; a change to the image by any of the
// engine's operations shows in the next frame.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "graphics/blit.h"
#include "graphics/compose.h"
#include "graphics/image.h"
#include "graphics/layer.h"
#include "graphics/surface_pack.h"
#include "image_files.h"
#include "pixels.h"

namespace {

constexpr int32_t kW = 70, kH = 9;  // rows of two AVX2 blocks and a tail
const SurfaceRect kAll{0, 0, kW, kH};

// A grey that is transparent on the left, opaque in the middle and soft
// elsewhere, so that whole blocks of each occur.
uint32_t GreyAt(int32_t x, int32_t y) {
  if (x < 32) return 255;
  if (x < 64) return 0;
  return static_cast<uint32_t>((x * 37 + y * 11) & 255);
}

std::vector<uint32_t> Noise(uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> px(static_cast<size_t>(kW * kH));
  for (uint32_t& p : px) p = static_cast<uint32_t>(rng()) & 0x00FFFFFF;
  return px;
}

// An RGBA PNG: its alpha becomes the mask, 255 minus the grey in the fourth byte.
std::vector<uint8_t> AlphaPng(uint32_t seed) {
  std::mt19937 rng(seed);
  PngSpec s;
  s.width = kW;
  s.height = kH;
  s.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  for (int32_t y = 0; y < kH; ++y) {
    std::vector<uint8_t> row;
    for (int32_t x = 0; x < kW; ++x) {
      for (int c = 0; c < 3; ++c) row.push_back(static_cast<uint8_t>(rng()));
      row.push_back(static_cast<uint8_t>(255 - GreyAt(x, y)));
    }
    s.rows.push_back(row);
  }
  return MakePng(s);
}

void CopySurface(const classSurface& from, classSurface& to) {
  ASSERT_TRUE(to.Create(from.width, from.height, 32));
  const size_t n = static_cast<size_t>(from.width) * static_cast<size_t>(from.height);
  std::memcpy(to.colourBits, from.colourBits, n * 4);
  if (from.maskBits) {
    ASSERT_TRUE(to.CreateMask());
    std::memcpy(to.maskBits, from.maskBits, n * 4);
  }
  to.kind = from.kind;
}

// Four layers: an opaque background, a picture with an alpha channel, a
// picture with a grey mask and one with a tinted mask.
struct Scene {
  classGraphicLayerManager m;
  classSurface target;
  classGraphicLayer* alpha = nullptr;  // from an RGBA PNG
  classGraphicLayer* grey = nullptr;   // a colour with a grey mask of fourth byte 0
  classGraphicLayer* tinted = nullptr; // a mask whose colour bytes differ: drawn from its planes

  Scene() { Build(); }
  void Build() {
    ASSERT_TRUE(target.Create(kW, kH, 32));
    classGraphicLayer* back = LayerCreate(m, 0);
    ASSERT_TRUE(back->image.Create(kW, kH, 32));
    SetPixels(back->image, Noise(1));
    back->visible = 1;
    alpha = LayerCreate(m, 1);
    const std::vector<uint8_t> png = AlphaPng(2);
    ASSERT_TRUE(alpha->image.LoadPng(png.data(), png.size()));
    alpha->visible = 1;
    grey = LayerCreate(m, 2);
    ASSERT_TRUE(grey->image.Create(kW, kH, 32));
    SetPixels(grey->image, Noise(3));
    ASSERT_TRUE(grey->image.CreateMask());
    std::vector<uint32_t> mask;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) mask.push_back(GreyAt(kW - 1 - x, y) * 0x010101u);
    SetMaskPixels(grey->image, mask);
    grey->image.kind = kSurfaceMask;
    grey->visible = 1;
    tinted = LayerCreate(m, 3);
    ASSERT_TRUE(tinted->image.Create(kW, kH, 32));
    SetPixels(tinted->image, Noise(4));
    ASSERT_TRUE(tinted->image.CreateMask());
    SetMaskPixels(tinted->image, std::vector<uint32_t>(static_cast<size_t>(kW * kH), 0x00FF8000));
    tinted->image.kind = kSurfaceMask;
    tinted->visible = 1;
    tinted->y = 5;  // over part of the frame only
  }

  std::vector<uint32_t> Frame() {
    SetPixels(target, std::vector<uint32_t>(static_cast<size_t>(kW * kH), 0x00808080));
    EXPECT_TRUE(LayerManagerCompose(m, target, kAll, INT32_MAX, INT32_MIN, 0));
    return Pixels(target);
  }

  // The frame of the same layers copied into a manager that has never
  // composed them.
  std::vector<uint32_t> FreshFrame() {
    classGraphicLayerManager fresh;
    for (classGraphicLayer* l = m.first; l; l = l->next) {
      classGraphicLayer* c = LayerCreate(fresh, l->number);
      CopySurface(l->image, c->image);
      c->visible = l->visible;
      c->x = l->x;
      c->y = l->y;
      c->transmittance = l->transmittance;
    }
    classSurface out;
    EXPECT_TRUE(out.Create(kW, kH, 32));
    SetPixels(out, std::vector<uint32_t>(static_cast<size_t>(kW * kH), 0x00808080));
    EXPECT_TRUE(LayerManagerCompose(fresh, out, kAll, INT32_MAX, INT32_MIN, 0));
    return Pixels(out);
  }
};

TEST(ComposeRepeat, EveryFrameShowsWhatTheFirstShowed) {
  Scene scene;
  classGraphicLayer* alpha = scene.alpha;
  classGraphicLayer* grey = scene.grey;
  for (int32_t transmittance : {0, 300}) {
    SCOPED_TRACE(transmittance);
    alpha->transmittance = grey->transmittance = transmittance;
    const std::vector<uint32_t> first = scene.Frame();
    EXPECT_EQ(first, scene.FreshFrame());
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(scene.Frame(), first) << "frame " << frame;
    // The frames above came from the packed copies where they can.
    EXPECT_NE(SurfacePackedPixels(alpha->image), nullptr);
    EXPECT_NE(SurfacePackedPixels(grey->image), nullptr);
    EXPECT_EQ(SurfacePackedPixels(scene.tinted->image), nullptr);
  }
}

// Without the layer whose mask cannot be packed, the other masked layers
// cover the same part of the frame and are drawn as one stack once packed:
// at each transmittance the frames are those of the planes drawn one by
// one, also with a layer moved off the others' place (no stack) and back.
TEST(ComposeRepeat, StackedLayersShowWhatTheyShowOneByOne) {
  Scene scene;
  scene.tinted->visible = 0;
  scene.m.first->visible = 0;  // the opaque background draws alone, before them
  for (int32_t transmittance : {0, 300, 1000}) {
    SCOPED_TRACE(transmittance);
    scene.alpha->transmittance = scene.grey->transmittance = transmittance;
    for (int32_t x : {0, 3, 0}) {
      SCOPED_TRACE(x);
      scene.grey->x = x;
      const std::vector<uint32_t> fresh = scene.FreshFrame();
      for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(scene.Frame(), fresh) << "frame " << frame;
    }
  }
}

TEST(ComposeRepeat, AChangeToALayerImageShowsInTheNextFrame) {
  const std::vector<uint8_t> other = AlphaPng(9);
  struct Case {
    const char* what;
    std::function<void(Scene&, classGraphicLayer&)> change;
  } cases[] = {
      {"filled", [](Scene&, classGraphicLayer& l) { SurfaceFill(&l.image, 0x00336699); }},
      {"rectangle filled",
       [](Scene&, classGraphicLayer& l) { SurfaceFillRect(&l.image, SurfaceRect{30, 0, 66, 5}, 0xFF); }},
      {"drawn on",
       [](Scene& s, classGraphicLayer& l) { SurfaceBlt(&l.image, 20, 2, &s.m.first->image, 0, 0, 40, 5, 0); }},
      {"negative", [](Scene&, classGraphicLayer& l) { LayerSetNegaposi(l, 1); }},
      {"colour added", [](Scene&, classGraphicLayer& l) { LayerSetAddColor(l, 0x00402010); }},
      {"grey filter",
       [](Scene&, classGraphicLayer& l) { SurfaceFilterGrey(&l.image, SurfaceRect{0, 0, kW, kH}); }},
      {"mask cleared", [](Scene&, classGraphicLayer& l) { l.image.ClearMask(); }},
      {"another picture loaded",
       [&other](Scene&, classGraphicLayer& l) { ASSERT_TRUE(l.image.LoadPng(other.data(), other.size())); }},
      {"mask swapped in and back after drawing on it",
       [](Scene& s, classGraphicLayer& l) {
         l.image.SwapBuffers();
         SurfaceBlt(&l.image, 0, 0, &s.m.first->image, 0, 0, kW, kH, 0);
         l.image.SwapBuffers();
       }},
  };
  for (const Case& c : cases) {
    for (bool alphaLayer : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (alphaLayer ? " (alpha)" : " (grey mask)"));
      Scene scene;
      classGraphicLayer& l = alphaLayer ? *scene.alpha : *scene.grey;
      const std::vector<uint32_t> before = scene.Frame();
      scene.Frame();
      scene.Frame();
      ASSERT_NE(SurfacePackedPixels(l.image), nullptr);
      c.change(scene, l);
      const std::vector<uint32_t> after = scene.Frame();
      EXPECT_NE(after, before);
      EXPECT_EQ(after, scene.FreshFrame());
      EXPECT_EQ(scene.Frame(), after);
      EXPECT_EQ(scene.Frame(), after);
    }
  }
}

}  // namespace
