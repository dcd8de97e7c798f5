// Runs of image-only layers are composed a target row at a time, packed
// masked layers over the same columns through one pass: random stacks of
// every kind of layer (empty ones, opaque backgrounds, masked pictures with
// and without an alpha channel, colour keys, added and subtracted ones, at
// every transmittance, at places that overlap, differ and run off the
// screen, some with sprites over their image) give, frame after frame and
// inside any dirty rectangle, exactly the pixels of each layer and then its
// sprites drawn in turn by the plain per-pixel kernels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "graphics/blit.h"
#include "graphics/blit_rows.h"
#include "graphics/compose.h"
#include "graphics/layer.h"
#include "graphics/sprite.h"
#include "graphics/surface_pack.h"
#include "image_files.h"
#include "pixels.h"
#include "scratch_dir.h"

namespace {

// Wider than two runs of packed words with a tail, so uniform runs, whole
// blocks and the tail all occur.
constexpr int32_t kW = 150, kH = 24;

enum class LayerKind { kNone, kEmpty, kOpaque, kGreyMask, kAlphaPng, kColourKey, kAdditive, kSubtractive };

// A row pattern with long stretches of one word, so that packed rows have
// uniform runs, and noise elsewhere.
uint32_t PatternAt(std::mt19937& rng, int32_t x, uint32_t flat) {
  return (x / 70) % 2 == 0 ? flat : static_cast<uint32_t>(rng()) & 0x00FFFFFF;
}

// A grey: transparent, opaque and soft stretches.
uint32_t GreyAt(std::mt19937& rng, int32_t x, int32_t y) {
  switch ((x / 40 + y / 8) % 3) {
    case 0: return 255;
    case 1: return 0;
    default: return static_cast<uint32_t>(rng()) & 0xFF;
  }
}

std::vector<uint8_t> AlphaPng(std::mt19937& rng, int32_t w, int32_t h) {
  PngSpec s;
  s.width = static_cast<uint32_t>(w);
  s.height = static_cast<uint32_t>(h);
  s.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  for (int32_t y = 0; y < h; ++y) {
    std::vector<uint8_t> row;
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t c = PatternAt(rng, x, 0x102030);
      row.insert(row.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c),
                             static_cast<uint8_t>(255 - GreyAt(rng, x, y))});
    }
    s.rows.push_back(row);
  }
  return MakePng(s);
}

void MakeImage(std::mt19937& rng, LayerKind kind, classSurface& img) {
  if (kind == LayerKind::kNone) return;
  std::uniform_int_distribution<int32_t> size(1, kW + 40);
  const int32_t w = kind == LayerKind::kOpaque ? kW : size(rng), h = std::min(size(rng), kH + 6);
  if (kind == LayerKind::kAlphaPng) {
    const std::vector<uint8_t> png = AlphaPng(rng, w, h);
    ASSERT_TRUE(img.LoadPng(png.data(), png.size()));
    return;
  }
  ASSERT_TRUE(img.Create(w, h, 32));
  std::vector<uint32_t> colour, mask;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      colour.push_back(PatternAt(rng, x, 0x405060));
      mask.push_back(GreyAt(rng, x, y) * 0x010101u);
    }
  SetPixels(img, colour);
  if (kind == LayerKind::kEmpty) {
    img.kind = kSurfaceEmpty;
    return;
  }
  if (kind != LayerKind::kOpaque && kind != LayerKind::kColourKey) {
    ASSERT_TRUE(img.CreateMask());
    SetMaskPixels(img, mask);
  }
  switch (kind) {
    case LayerKind::kOpaque: img.kind = kSurfaceOpaque; break;
    case LayerKind::kColourKey: img.kind = kSurfaceColourKey; break;
    case LayerKind::kAdditive: img.kind = kSurfaceAdditive; break;
    case LayerKind::kSubtractive: img.kind = kSurfaceSubtractive; break;
    default: img.kind = kSurfaceMask; break;
  }
}

struct RandomScene {
  std::vector<std::unique_ptr<classSurface>> spritePictures;  // outlive the sprites drawn from them
  classGraphicLayerManager m;
  int32_t width = kW, height = kH;
  std::vector<uint32_t> under;  // the target before composition

  // Small masked or opaque pictures (glyphs, buttons) drawn as sprites over
  // the layer's image, some partly off the screen, some from a part of their
  // picture.
  void AddSprites(std::mt19937& rng, classGraphicLayer& l) {
    const int32_t count = std::uniform_int_distribution<int32_t>(1, 4)(rng);
    for (int32_t k = 0; k < count; ++k) {
      auto picture = std::make_unique<classSurface>();
      MakeImage(rng, rng() % 3 ? LayerKind::kGreyMask : LayerKind::kOpaque, *picture);
      auto sprite = std::make_unique<classSprite>();
      sprite->visible = rng() % 6 ? 1 : 0;
      sprite->surface = picture.get();
      const int32_t w = picture->width, h = picture->height;
      sprite->source = SurfaceRect{0, rng() % 2 ? 0 : h / 3, std::max(1, w - static_cast<int32_t>(rng() % 4)), h};
      sprite->x = std::uniform_int_distribution<int32_t>(-20, kW)(rng);
      sprite->y = std::uniform_int_distribution<int32_t>(-10, kH)(rng);
      spritePictures.push_back(std::move(picture));
      ASSERT_NE(LayerAddSprite(l, std::move(sprite)), nullptr);
    }
  }

  explicit RandomScene(uint32_t seed, int32_t w = kW, int32_t h = kH) : width(w), height(h) {
    std::mt19937 rng(seed);
    const int32_t count = std::uniform_int_distribution<int32_t>(2, 12)(rng);
    const int32_t transmittances[] = {0, 0, 0, 1, 300, 500, 999, 1000};
    for (int32_t i = 0; i < count; ++i) {
      classGraphicLayer* l = LayerCreate(m, i);
      // The bottom layer is often an opaque background; the others mostly
      // masked pictures, which the stack takes.
      LayerKind kind = static_cast<LayerKind>(std::uniform_int_distribution<int>(0, 7)(rng));
      if (i == 0 && rng() % 2) kind = LayerKind::kOpaque;
      if (i > 0 && rng() % 2) kind = rng() % 2 ? LayerKind::kGreyMask : LayerKind::kAlphaPng;
      MakeImage(rng, kind, l->image);
      l->visible = rng() % 8 ? 1 : 0;
      // Most layers share a place, so that stacks form; some stand apart.
      const bool apart = rng() % 3 == 0;
      l->x = apart ? std::uniform_int_distribution<int32_t>(-30, kW)(rng) : 0;
      l->y = apart ? std::uniform_int_distribution<int32_t>(-10, kH)(rng) : 0;
      l->transmittance = transmittances[rng() % 8];
      if (rng() % 3 == 0) AddSprites(rng, *l);
    }
    std::mt19937 noise(seed + 1);
    for (int32_t i = 0; i < width * height; ++i) under.push_back(static_cast<uint32_t>(noise()) & 0x00FFFFFF);
  }

  std::vector<uint32_t> Compose(const SurfaceRect& clip) {
    classSurface target;
    EXPECT_TRUE(target.Create(width, height, 32));
    SetPixels(target, under);
    EXPECT_TRUE(LayerManagerCompose(m, target, clip, INT32_MAX, INT32_MIN, 0));
    return Pixels(target);
  }

  // Each visible layer's image and then its visible sprites drawn in turn
  // from their planes by the plain kernels, then only the pixels inside clip
  // taken from it.
  std::vector<uint32_t> Expected(const SurfaceRect& clip) {
    classSurface target;
    EXPECT_TRUE(target.Create(width, height, 32));
    SetPixels(target, under);
    for (classGraphicLayer* l = m.first; l; l = l->next) {
      if (l->visible != 1) continue;
      const int32_t alpha = LayerAlphaOf(l->transmittance);
      if (alpha < 255)
        SurfaceBltIsa(BlitIsa::kScalar, &target, static_cast<int32_t>(l->x), static_cast<int32_t>(l->y), &l->image, 0,
                      0, l->image.width, l->image.height, alpha);
      const int32_t t = l->transmittance <= 0 ? 0 : (l->transmittance >= 1000 ? 255 : alpha);
      for (int32_t i = 0; i < l->spriteCount; ++i) {
        const classSprite* s = l->sprites[static_cast<size_t>(i)].get();
        if (!s || !s->visible) continue;
        SurfaceBltIsa(BlitIsa::kScalar, &target, static_cast<int32_t>(l->x) + s->x, static_cast<int32_t>(l->y) + s->y,
                      s->surface, s->source.left, s->source.top, s->source.right, s->source.bottom, t);
      }
    }
    std::vector<uint32_t> out = Pixels(target);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom)
          out[static_cast<size_t>(y * width + x)] = under[static_cast<size_t>(y * width + x)];
    return out;
  }
};

class ComposeStack : public ::testing::TestWithParam<uint8_t> {
 protected:
  void SetUp() override { CpuHasMmx = GetParam(); }
  void TearDown() override { CpuHasMmx = saved_; }
  const uint8_t saved_ = CpuHasMmx;
};

TEST_P(ComposeStack, RandomStacksShowWhatEachLayerDrawnInTurnShows) {
  const SurfaceRect clips[] = {{0, 0, kW, kH}, {5, 3, 140, 20}, {64, 0, 130, kH}, {0, 10, kW, 11}};
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomScene scene(seed);
    for (const SurfaceRect& clip : clips) {
      SCOPED_TRACE("clip " + std::to_string(clip.left) + "," + std::to_string(clip.top));
      const std::vector<uint32_t> expected = scene.Expected(clip);
      // The first frames make the packed copies; the later ones draw from them.
      for (int frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(scene.Compose(clip), expected) << "frame " << frame;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Arithmetic, ComposeStack, ::testing::Values(uint8_t{1}, uint8_t{0}),
                         [](const ::testing::TestParamInfo<uint8_t>& i) {
                           return i.param ? std::string("LaneArithmetic") : std::string("PlainArithmetic");
                         });

// The sample game's own pictures (made by zuvo_demo_assets) stacked as its
// scenes stack them: a background, the character, the text window, the
// name plate, the menu and log screens, at random places and transmittances
// around the scenes' own. Frame after frame the stacked composition shows
// what each picture drawn in turn by the per-pixel kernels shows.
TEST(ComposeStackSampleGame, ItsPicturesStackedShowWhatEachDrawnInTurnShows) {
  ScratchDir dir;
  const std::filesystem::path assets =
      std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "zuvo_demo_assets";
  ASSERT_EQ(std::system(("'" + assets.string() + "' '" + dir.path().string() + "' >/dev/null").c_str()), 0);
  const char* pictures[] = {"bg_street.png", "bg_festival.png", "mio.png",  "ren.png", "window.png",
                            "nameplate.png", "menu.png",        "log.png",  "save.png"};
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    constexpr int32_t kGameW = 1280, kGameH = 720;
    RandomScene scene(seed, kGameW, kGameH);
    LayerManagerDeleteAll(scene.m);
    for (int32_t i = 0; i < 6; ++i) {
      classGraphicLayer* l = LayerCreate(scene.m, i);
      ASSERT_TRUE(l->image.LoadGraphic(i == 0 ? "bg_street.png" : pictures[rng() % std::size(pictures)]));
      l->visible = 1;
      l->x = i == 0 ? 0 : static_cast<int32_t>(rng() % 200) - 100;
      l->y = i == 0 ? 0 : static_cast<int32_t>(rng() % 100) - 50;
      const int32_t transmittances[] = {0, 0, 250, 600};
      l->transmittance = i == 0 ? 0 : transmittances[rng() % 4];
    }
    const SurfaceRect all{0, 0, kGameW, kGameH};
    const std::vector<uint32_t> expected = scene.Expected(all);
    for (int frame = 0; frame < 3; ++frame) ASSERT_EQ(scene.Compose(all), expected) << "frame " << frame;
  }
}

}  // namespace
