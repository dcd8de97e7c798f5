/*
 * Tests the layer compositor through a fixture that builds numbered layers in a manager over a
 * filled 32-bit target, composes them and compares the target's pixels. Expected blends come from
 * Fade, which recomputes the kind-1 fade channel by channel. The cases cover drawing order and
 * transmittance, filter layers, raster waves, the rotation and scale caches, the layer cache
 * bound, the clip, skip, shadow and range arguments, sprite placement, original-font glyphs and
 * particle layers drawn through their work surfaces. Several tests change global state
 * (theAppState settings, ParticleLayerTable entries, OriginalFontSurface) and put it back before
 * they end or in TearDown, so that later tests start from the defaults.
 */
#include "graphics/compose.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/app_state.h"
#include "graphics/image.h"
#include "graphics/layer_tick.h"
#include "pixels.h"

namespace {

constexpr uint32_t R = 0x00FF0000, G = 0x0000FF00, B = 0x000000FF;
// A clip far larger than any target here, so only the target's own edges limit composition.
const SurfaceRect kAll{0, 0, 1 << 20, 1 << 20};

// Kind-1 fade of s over d by t, channel by channel (k = min(255, 255 t >> 8)).
uint32_t Fade(uint32_t d, uint32_t s, int32_t t) {
  // k weights the destination. For example, t = 127 gives k = 126, so a B source over R comes out
  // with red 125 and blue 129.
  const int32_t k = std::min(255, (255 * t) >> 8);
  uint32_t out = 0;
  for (int sh = 0; sh < 24; sh += 8) {
    const int32_t dc = static_cast<int32_t>((d >> sh) & 0xFF), sc = static_cast<int32_t>((s >> sh) & 0xFF);
    // floor, not truncation, rounds negative differences downward: -255 * 126 / 256 is -125.5,
    // which becomes -126, giving blue 129 rather than 130.
    const int32_t v = sc + static_cast<int32_t>(std::floor((dc - sc) * k / 256.0));
    out |= static_cast<uint32_t>(v) << sh;
  }
  return out;
}

class ComposeTest : public ::testing::Test {
 protected:
  classGraphicLayerManager m;
  classSurface target;
  // Captured when the fixture is built, so TearDown can restore the mode that a test overwrote.
  int32_t savedMode = theAppState.TransitionModeSetting;
  void TearDown() override {
    theAppState.TransitionModeSetting = savedMode;
    theAppState.skip_no_draw = false;
  }

  void Target(int32_t w, int32_t h, uint32_t fill = 0) {
    ASSERT_TRUE(target.Create(w, h, 32));
    SetPixels(target, std::vector<uint32_t>(static_cast<size_t>(w * h), fill));
  }
  // Creates layer n with a w x h image of px at (x, y) and makes it visible; layers draw in order
  // of n, not in order of creation.
  classGraphicLayer* Layer(int32_t n, int32_t w, int32_t h, std::vector<uint32_t> px, double x = 0, double y = 0) {
    classGraphicLayer* l = LayerCreate(m, n);
    EXPECT_TRUE(l->image.Create(w, h, 32));
    SetPixels(l->image, px);
    l->visible = 1;
    l->x = x;
    l->y = y;
    return l;
  }
  classSprite* OwnSprite(classGraphicLayer& l, uint32_t colour, int32_t x, int32_t y) {
    auto s = std::make_unique<classSprite>();
    // The 1x1 surface belongs to the sprite; its x and y are taken relative to the layer's
    // position.
    classSurface* surf = s->MakeOwnedSurface();
    EXPECT_TRUE(surf->CreateBuffer(1, 1, 32));
    surf->colourBits[0] = colour;
    s->kind = kSpriteOwnSurface;
    s->x = x;
    s->y = y;
    s->width = s->height = 1;
    s->source = SurfaceRect{0, 0, 1, 1};
    s->visible = 1;
    return LayerAddSprite(l, std::move(s));
  }
  std::vector<uint32_t> Compose() {
    EXPECT_TRUE(LayerManagerComposeAll(m, target, kAll));
    return Pixels(target);
  }
};

TEST_F(ComposeTest, LayersDrawInNumberOrderWithTransmittance) {
  Target(4, 1);
  classGraphicLayer* top = Layer(2, 2, 1, {B, B}, 1, 0);
  Layer(1, 4, 1, {R, R, R, R});
  EXPECT_EQ(Compose(), (std::vector<uint32_t>{R, B, B, R}));
  top->transmittance = 500;
  // Transmittance 500 yields alpha 127 (checked on the next line), and that alpha is the t given
  // to Fade.
  EXPECT_EQ(Compose(), (std::vector<uint32_t>{R, Fade(R, B, 127), Fade(R, B, 127), R}));
  EXPECT_EQ(top->alpha, 127);
  // Invisible image: its sprites are still drawn, at 255, or opaque when told.
  top->transmittance = 1000;
  OwnSprite(*top, G, 1, 0);
  // Fade at 255 has k = 254, so the pixel stays almost red: red 253, green 1.
  EXPECT_EQ(Compose(), (std::vector<uint32_t>{R, R, Fade(R, G, 255), R}));
  top->spritesIgnoreTransmittance = 1;
  EXPECT_EQ(Compose(), (std::vector<uint32_t>{R, R, G, R}));
  // A hidden layer draws neither image nor sprites.
  top->visible = 0;
  EXPECT_EQ(Compose(), (std::vector<uint32_t>{R, R, R, R}));
}

TEST_F(ComposeTest, FilterLayerChangesOnlyWhatLiesBelow) {
  Target(3, 1);
  Layer(1, 3, 1, {R, R, R});
  classGraphicLayer* filter = LayerCreate(m, 2);
  filter->image.kind = kLayerFilterMonochrome;
  filter->visible = 1;
  OwnSprite(*filter, G, 2, 0);
  Layer(3, 1, 1, {B}, 1, 0);
  // Column 0 takes the grey the filter makes of R below it. B in layer 3 lies above the filter and
  // is unchanged, and the filter's own G sprite is not filtered.
  EXPECT_EQ(Compose(), (std::vector<uint32_t>{0x004C4C4C, B, G}));
  filter->visible = 0;
  EXPECT_EQ(Compose(), (std::vector<uint32_t>{R, B, R}));
  // Negative, limited to the clip rectangle.
  filter->visible = 1;
  filter->image.kind = kLayerFilterNegative;
  SetPixels(target, {0, 0, 0});
  // Inside the one-pixel clip, layer 1's R is negated to 0x0000FFFF. Layer 3's B and the G sprite
  // fall outside the clip and leave black.
  ASSERT_TRUE(LayerManagerComposeAll(m, target, SurfaceRect{0, 0, 1, 1}));
  // Sprites too are drawn only within the clip rectangle.
  EXPECT_EQ(Pixels(target), (std::vector<uint32_t>{0x0000FFFF, 0, 0}));
}

TEST_F(ComposeTest, RasterRowsFollowTheWave) {
  struct Case {
    int32_t amplitude;
    double phase;
    int32_t mode;
    int32_t shift0, shift1;
  } cases[] = {
      {2, 0.0, 2, 0, 1},  // sin(pi/2 by 3.141592) x 2 = 1.99999...: one pixel
      {1, 0.0, 2, 0, 0},  // ... x 1 truncates to 0
      {2, 1.7, 2, 1, 0},  // the phase counts whole units
      {2, 0.0, 0, 0, 0},  // no raster below screen-effect mode 1
  };
  for (const auto& c : cases) {
    classGraphicLayerManager local;
    classGraphicLayer* l = LayerCreate(local, 1);
    ASSERT_TRUE(l->image.Create(2, 2, 32));
    SetPixels(l->image, {1, 2, 3, 4});
    l->visible = 1;
    l->x = 1;
    l->raster = 1;
    l->rasterAmplitude = c.amplitude;
    l->rasterWaves = 1;
    l->rasterPhase = c.phase;
    // Global setting, restored in TearDown; the last case shows mode 0 turns the wave off.
    theAppState.TransitionModeSetting = c.mode;
    Target(5, 2);
    ASSERT_TRUE(LayerManagerComposeAll(local, target, kAll));
    // The layer sits at x = 1, so row y's two pixels land at columns 1 + shift and 2 + shift, with
    // row 1 starting at index 5 of the 5-wide target.
    std::vector<uint32_t> want(10, 0);
    want[static_cast<size_t>(1 + c.shift0)] = 1;
    want[static_cast<size_t>(2 + c.shift0)] = 2;
    want[static_cast<size_t>(5 + 1 + c.shift1)] = 3;
    want[static_cast<size_t>(5 + 2 + c.shift1)] = 4;
    EXPECT_EQ(Pixels(target), want) << c.amplitude << " " << c.phase << " " << c.mode;
  }
}

// The turned pictures are masked (kind 2); over white the masked blit gives
// the source exactly where the mask is black and leaves white elsewhere.
constexpr uint32_t Wh = 0x00FFFFFF;

TEST_F(ComposeTest, HalfTurnAboutTheCentreTurnsThePictureOver) {
  Target(8, 8, Wh);
  std::vector<uint32_t> px(16);
  for (uint32_t i = 0; i < 16; ++i) px[i] = 0x100 + i;
  classGraphicLayer* l = Layer(1, 4, 4, px, 2, 2);
  // 1000 is the half turn and 500 the quarter turn of the next test, with the centre set in image
  // pixels.
  l->angle = 1000;
  l->rotationCentreX = l->rotationCentreY = 2;
  std::vector<uint32_t> got = Compose();
  // By the cache formulas the turned picture lands one pixel right and up:
  // screen (x + 1 + i, y - 1 + j) shows source (3 - i, 3 - j).
  std::vector<uint32_t> want(64, Wh);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) want[static_cast<size_t>((1 + j) * 8 + 3 + i)] = px[static_cast<size_t>((3 - j) * 4 + 3 - i)];
  EXPECT_EQ(got, want);
  EXPECT_EQ(l->rotationCache.width, 6);
  EXPECT_EQ(l->transformOffsetX, 1);
  EXPECT_EQ(l->transformOffsetY, 1);
  // Moving the layer reuses the cache.
  const uint32_t* cache = l->rotationCache.colourBits;
  l->x = 1;
  Target(8, 8, Wh);
  got = Compose();
  EXPECT_EQ(l->rotationCache.colourBits, cache);
  // Before the move, screen (3, 1) showed px[15] (i = j = 0); one pixel left it is at (2, 1).
  EXPECT_EQ(got[static_cast<size_t>(1 * 8 + 2)], px[15]);
}

TEST_F(ComposeTest, QuarterTurnIsClockwise) {
  Target(6, 6, Wh);
  classGraphicLayer* l = Layer(1, 2, 1, {R, B}, 2, 2);
  l->angle = 500;
  Compose();
  // [R B] turned clockwise stands with R above B.
  int32_t rRow = -1, bRow = -1;
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 6; ++x) {
      if (At(target, x, y) == R && rRow < 0) rRow = y;
      if (At(target, x, y) == B && bRow < 0) bRow = y;
    }
  ASSERT_GE(rRow, 0);
  ASSERT_GE(bRow, 0);
  EXPECT_LT(rRow, bRow);
}

TEST_F(ComposeTest, FastTurnsSnapTheDrawnAngle) {
  struct Case {
    double stored, angle;
    int32_t mode;
    double speed, drawn;
  } cases[] = {
      {250, 1260, 1, 5, 1000},   // both a quarter into a half turn: to the half turn
      {20, 1030, 2, 5, 750},     // both near a half turn: a quarter back
      {20, 1260, 2, 5, 1260},    // mixed: as it is
      {250, 1260, 0, 5, 1260},   // not turning
      {250, 1260, 1, 4, 1260},   // not fast
      {250, 700, 1, 5, 700},     // not far enough
  };
  for (const auto& c : cases) {
    classGraphicLayerManager local;
    classGraphicLayer* l = LayerCreate(local, 1);
    ASSERT_TRUE(l->image.Create(2, 2, 32));
    l->visible = 1;
    l->angle = c.angle;
    l->rotationMode = c.mode;
    l->rotationSpeed = c.speed;
    // The angle last drawn; the snap depends on both it and the new angle, and it is replaced by
    // the angle actually drawn while l->angle stays as set.
    l->cacheKeys.angle = c.stored;
    Target(4, 4);
    ASSERT_TRUE(LayerManagerComposeAll(local, target, kAll));
    EXPECT_EQ(l->cacheKeys.angle, c.drawn) << c.stored << " " << c.angle;
    EXPECT_EQ(l->angle, c.angle);
  }
}

TEST_F(ComposeTest, ZoomFactorsOfOneAreThePlainPath) {
  Target(4, 1);
  classGraphicLayer* l = Layer(1, 2, 1, {R, B}, 1, 0);
  l->zoom = 1;
  l->scaleX = l->scaleY = 1.0;
  EXPECT_EQ(Compose(), (std::vector<uint32_t>{0, R, B, 0}));
  // Factors of exactly 1 never build a scale cache.
  EXPECT_EQ(l->scaleCache.colourBits, nullptr);
  // Doubled about the left edge.
  l->scaleX = 2.0;
  EXPECT_EQ(Compose()[1], R);
  EXPECT_EQ(l->scaleCache.width, 4);
}

TEST_F(ComposeTest, CacheStandsForTheLayersBelowItsBound) {
  Target(3, 1);
  classGraphicLayer* low = Layer(1, 3, 1, {R, R, R});
  Layer(30, 1, 1, {B}, 2, 0);
  // Snapshots the layers numbered below 20. Layer 30 stays live, so changing the low image to G
  // does not show until the cache is deleted.
  ASSERT_TRUE(LayerManagerCacheBuild(m, 20, 3, 1));
  SetPixels(low->image, {G, G, G});
  EXPECT_EQ(Compose(), (std::vector<uint32_t>{R, R, B}));
  LayerManagerCacheDelete(m);
  EXPECT_EQ(Compose(), (std::vector<uint32_t>{G, G, B}));
}

TEST_F(ComposeTest, EmptyClipSkipNoDrawShadowAndRange) {
  Target(2, 1, 0x00FFFFFF);
  Layer(1, 1, 1, {R});
  Layer(2, 1, 1, {B}, 1, 0);
  // A clip with zero width composes nothing and reports failure.
  EXPECT_FALSE(LayerManagerCompose(m, target, SurfaceRect{0, 0, 0, 5}, INT32_MAX, INT32_MIN, 0));
  theAppState.skip_no_draw = true;
  // skip_no_draw reports success but leaves the white target untouched.
  EXPECT_TRUE(LayerManagerCompose(m, target, kAll, INT32_MAX, INT32_MIN, 0));
  EXPECT_EQ(Pixels(target), (std::vector<uint32_t>{0x00FFFFFF, 0x00FFFFFF}));
  theAppState.skip_no_draw = false;
  // The range 1..1 leaves out layer 2, and with the shadow flag layer 1's pixel comes out 0 rather
  // than R.
  EXPECT_TRUE(LayerManagerCompose(m, target, kAll, 1, 1, kComposeShadow));
  EXPECT_EQ(Pixels(target), (std::vector<uint32_t>{0, 0x00FFFFFF}));
  // Particle layers are passed over with flag 2.
  ParticleLayerTable[0] = 2;
  SetPixels(target, {0, 0});
  EXPECT_TRUE(LayerManagerCompose(m, target, kAll, INT32_MAX, INT32_MIN, kComposeSkipParticles));
  EXPECT_EQ(Pixels(target), (std::vector<uint32_t>{R, 0}));
  ParticleLayerTable[0] = -1;
}

TEST_F(ComposeTest, SpritePositionsAndOriginalFontColour) {
  Target(4, 1);
  classGraphicLayer* l = LayerCreate(m, 1);
  l->visible = 1;
  l->x = 1.9;  // 1.9 + 1 narrowed and truncated: 2
  OwnSprite(*l, G, 1, 0);
  EXPECT_EQ(Compose(), (std::vector<uint32_t>{0, 0, G, 0}));

  ASSERT_TRUE(OriginalFontSurface.Create(2, 1, 32));
  ASSERT_TRUE(OriginalFontSurface.CreateMask());
  SetMaskPixels(OriginalFontSurface, {0, 0x00FFFFFF});
  OriginalFontSurface.kind = kSurfaceMask;
  const uint8_t table[32] = {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1};
  OriginalFontSurface.patterns.Parse(table, sizeof table);
  l->x = 0;
  l->textColour = 0x0000FF;  // red as a colour reference
  // Places glyph 0 of the global OriginalFontSurface on the layer as a sprite, using the pattern
  // table parsed above.
  classSprite* glyph = LayerPutOriginalFontGlyph(*l, 0);
  ASSERT_NE(glyph, nullptr);
  EXPECT_EQ(glyph->kind, kSpriteOriginalFont);
  Target(4, 1, Wh);
  // Column 0, where the font mask is black, takes the text colour. Column 1 keeps the earlier G
  // sprite (now at 0 + 1) because the glyph's mask is white there. The rest stays white.
  EXPECT_EQ(Compose(), (std::vector<uint32_t>{R, G, Wh, Wh}));
  // The font surface is global; releasing it and clearing its patterns keeps it from reaching
  // other tests.
  OriginalFontSurface.Release();
  OriginalFontSurface.patterns.Clear();
}

TEST_F(ComposeTest, ParticleLayersDrawThroughTheirWorkSurface) {
  Target(2, 1);
  classGraphicLayer* snow = LayerCreate(m, 5);
  snow->visible = 1;
  OwnSprite(*snow, G, 0, 0);
  OwnSprite(*snow, B, 1, 0);
  LayerWorkSurfaceCreate(*snow, 2, 1);
  SetPixels(snow->workSurface, {0x00FFFFFF, 0});  // the factor: new picture, old picture
  ParticleLayerTable[3] = 5;
  SetPixels(target, {R, R});
  ASSERT_TRUE(LayerManagerComposeParticleLayers(m, target, kAll));
  // A white factor takes the new picture (G) and a black one keeps the old (R), so the B sprite
  // never shows.
  EXPECT_EQ(Pixels(target), (std::vector<uint32_t>{G, R}));
  // Composing leaves the through-work flag cleared; LayerManagerAnyThroughWork reports only layers
  // whose flag is set.
  EXPECT_EQ(snow->throughWorkSurface, 0);
  EXPECT_FALSE(LayerManagerAnyThroughWork(m));
  snow->throughWorkSurface = 1;
  EXPECT_TRUE(LayerManagerAnyThroughWork(m));
  LayerManagerReleaseWorkSurfaces(m);
  EXPECT_FALSE(LayerManagerAnyThroughWork(m));
  EXPECT_EQ(snow->workSurface.colourBits, nullptr);
  ParticleLayerTable[3] = -1;
}

}  // namespace
