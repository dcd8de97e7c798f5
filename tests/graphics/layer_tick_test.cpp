/*
 * Tests for LayerManagerUpdate, which advances scrolls, value scrolls, raster waves, particles and
 * sprite animation by the elapsed milliseconds. It marks the dirty rectangle and returns whether
 * anything drawn changed. The fixture sets a 640 x 480 game, saves the global particle state on
 * construction, and restores it in TearDown along with the layer table and particle surface,
 * because these globals outlive each test.
 */
#include "graphics/layer_tick.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/file_access.h"
#include "graphics/compose.h"
#include "graphics/pixels.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "scratch_dir.h"

namespace {

class TickTest : public ::testing::Test {
 protected:
  classGraphicLayerManager m;
  // Copied when the fixture is built, before any test body changes the global, so TearDown can put
  // it back.
  ParticleEffectStateRecord savedState = ParticleEffectState;
  void SetUp() override {
    theAppState.game_width = 640;
    theAppState.game_height = 480;
    theAppState.TransitionModeSetting = 2;
  }
  void TearDown() override {
    ParticleEffectState = savedState;
    for (int32_t& n : ParticleLayerTable) n = -1;
    ParticleSurface.Release();
    ParticleSurface.patterns.Clear();
  }
  classGraphicLayer* Visible(int32_t n) {
    classGraphicLayer* l = LayerCreate(m, n);
    l->visible = 1;
    return l;
  }
  // Its result is true when the step changed something on screen, as the scroll, animation and
  // particle tests show.
  bool Tick(uint32_t ms) { return LayerManagerUpdate(m, ms); }
};

// Each frame becomes eight little-endian 32-bit fields, 32 bytes in the order x, y, width, height,
// wait, mode, unused, command. The bytes are then parsed into the surface's pattern table.
void OnePattern(classSurface& s, std::vector<SpriteFrame> frames) {
  std::vector<uint8_t> bytes;
  for (const auto& f : frames)
    for (int32_t v : {f.x, f.y, f.width, f.height, f.wait, f.mode, f.unused, f.command})
      for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
  s.patterns.Parse(bytes.data(), bytes.size());
}

// At 0.1 px per ms, 5 ms gives x = 0.5, the whole pixel stays 0, nothing is marked and the result
// is false. The next 5 ms reaches 1.0 and marks the full screen.
TEST_F(TickTest, ScrollMovesAndInvalidatesOnWholePixels) {
  classGraphicLayer* l = Visible(1);
  l->scrollMode = 1;
  l->scrollVX = 0.1;
  l->scrollBounds[2] = l->scrollBounds[3] = 1000;
  EXPECT_FALSE(Tick(5));
  EXPECT_DOUBLE_EQ(l->x, 0.5);
  EXPECT_EQ(m.dirty.right, 0);  // nothing marked
  EXPECT_TRUE(Tick(5));
  EXPECT_DOUBLE_EQ(l->x, 1.0);
  EXPECT_EQ(m.dirty.right, 640);
  // Hidden layers do not scroll.
  l->visible = 0;
  EXPECT_FALSE(Tick(100));
  EXPECT_DOUBLE_EQ(l->x, 1.0);
}

// 99 + 5 px in 1 ms gives 104. Loop mode 2 wraps it to 4 within 0..100, while slide mode 1 stops
// at 100 and turns itself off. Deleting all layers gives each case a fresh layer 1.
TEST_F(TickTest, ScrollBoundsWrapOrStop) {
  struct Case {
    int32_t mode;
    double x;
    int32_t modeAfter;
  } cases[] = {{2, 4, 2}, {1, 100, 0}};
  for (const auto& c : cases) {
    classGraphicLayer* l = Visible(1);
    l->scrollMode = c.mode;
    l->x = 99;
    l->scrollVX = 5;
    l->scrollBounds[2] = 100;
    l->scrollBounds[3] = 100;
    EXPECT_TRUE(Tick(1));
    EXPECT_DOUBLE_EQ(l->x, c.x) << c.mode;
    EXPECT_EQ(l->scrollMode, c.modeAfter);
    LayerManagerDeleteAll(m);
  }
}

// Transmittance climbs 1 per ms to 1000 over ten 100 ms ticks and then its speed resets to 0.
// Scale drops from 2.0 to 1.7 in 30 ms with zoom on, and is then held at the target; zoom goes off
// only when the target is 1.0.
TEST_F(TickTest, ValueScrollsEndAtTheirTargets) {
  classGraphicLayer* l = Visible(1);
  l->transmittanceSpeed = 1;
  l->transmittanceTarget = 1000;
  for (int i = 0; i < 10; ++i) Tick(100);
  EXPECT_EQ(l->transmittance, 1000.0);
  EXPECT_EQ(l->transmittanceSpeed, 0.0);

  struct ScaleCase {
    double target;
    uint8_t zoom;
  } scales[] = {{1.0, 0}, {1.5, 1}};
  for (const auto& c : scales) {
    l->scaleX = l->scaleY = 2.0;
    l->scaleScrolling = 1;
    l->scaleSpeedX = l->scaleSpeedY = -0.01;
    l->scaleTargetX = l->scaleTargetY = c.target;
    Tick(30);
    EXPECT_EQ(l->zoom, 1);
    for (int i = 0; i < 10; ++i) Tick(30);
    EXPECT_EQ(l->scaleX, c.target);
    EXPECT_EQ(l->scaleScrolling, 0);
    EXPECT_EQ(l->zoom, c.zoom) << c.target;
  }

  // At 0.5 per ms, 200 ms turns the layer to 100 and marks the screen; the next 200 ms would
  // overshoot, so it stops at 120 and turns rotation off.
  l->rotationMode = 1;
  l->rotationSpeed = 0.5;
  l->rotationTarget = 120;
  m.dirty = SurfaceRect{};
  Tick(200);
  EXPECT_EQ(l->angle, 100.0);
  EXPECT_EQ(m.dirty.right, 640);
  Tick(200);
  EXPECT_EQ(l->angle, 120.0);
  EXPECT_EQ(l->rotationMode, 0);
}

// The phase advances by ms / period: 30 / 40 = 0.75, then 1.5 after the second tick. The second
// tick also uses up the 20 ms of decay left, which turns the raster off.
TEST_F(TickTest, RasterPhaseAndDecay) {
  classGraphicLayer* l = Visible(1);
  l->raster = 1;
  l->rasterPeriod = 40;
  l->rasterDecayLeft = 50;
  l->rasterAmplitude = 0;
  Tick(30);
  EXPECT_DOUBLE_EQ(l->rasterPhase, 0.75);
  EXPECT_EQ(l->rasterDecayLeft, 20.0);
  EXPECT_EQ(l->raster, 1);
  Tick(30);
  EXPECT_EQ(l->rasterDecayLeft, 0.0);
  EXPECT_EQ(l->raster, 0);
  // A period of 0 leaves the phase alone.
  l->raster = 1;
  l->rasterAmplitude = 3;
  l->rasterPeriod = 0;
  Tick(30);
  EXPECT_DOUBLE_EQ(l->rasterPhase, 1.5);
}

// At 0.1 px per ms, the first tick moves 10 ms worth (y = 1). The next two ticks do not move, and
// the fourth applies the 30 ms gathered since the last move, so y = 1 + 3 = 4. The y1 of 1000
// keeps the sprite from being removed.
TEST_F(TickTest, ParticlesMoveOnEveryThirdTickWithDividerTwo) {
  classGraphicLayer* l = Visible(1);
  classSurface surface;
  ASSERT_TRUE(surface.Create(1, 1, 32));
  auto s = std::make_unique<classSprite>();
  s->surface = &surface;
  s->visible = 1;
  s->width = s->height = 1;
  s->velocityY = 0.1;
  classSprite* sp = LayerAddSprite(*l, std::move(s));
  ParticleEffectState.stepDivider = 2;
  ParticleEffectState.y1 = 1000;
  std::vector<int32_t> ys;
  std::vector<bool> moved;
  for (int i = 0; i < 4; ++i) {
    moved.push_back(Tick(10));
    ys.push_back(sp->y);
  }
  EXPECT_EQ(ys, (std::vector<int32_t>{1, 1, 1, 4}));
  EXPECT_EQ(moved, (std::vector<bool>{true, false, false, true}));
}

// Seeding twice lets the test take the two draws the first spawn makes before the tick makes them
// itself. Layer 7 is named in the table, starts hidden, and the tick makes it visible.
TEST_F(TickTest, SnowSpawnsByIntervalAndFallsOut) {
  ASSERT_TRUE(ParticleSurface.Create(4, 4, 32));
  OnePattern(ParticleSurface, {SpriteFrame{0, 0, 2, 2, 100, 0, 0, 0}});
  // The particles draw x0 + rand() mod 10 and the drift divisor
  // rand() mod 10 - 5 from the engine's generator.
  RandomSeed(77);
  const int r1 = RandomNext(), r2 = RandomNext();
  RandomSeed(77);
  ParticleLayerTable[0] = 7;
  ParticleEffectState.mode = 1;
  ParticleEffectState.interval = 100;
  ParticleEffectState.x0 = 10;
  ParticleEffectState.x1 = 20;
  ParticleEffectState.y1 = 30;
  classGraphicLayer* l = LayerCreate(m, 7);
  // At an interval of 100 ms, 250 ms spawns three particles and leaves 50 ms on the countdown.
  EXPECT_TRUE(Tick(250));
  EXPECT_EQ(l->visible, 1);
  EXPECT_EQ(l->spriteCount, 3);
  EXPECT_EQ(ParticleEffectState.countdown, 50);
  const classSprite& first = *l->sprites[0];
  const int div = r2 % 10 - 5;
  const double vx = div != 0 ? 0.05 * 0.5 / div : 0.0;
  EXPECT_DOUBLE_EQ(first.velocityY, 0.05);
  EXPECT_DOUBLE_EQ(first.velocityX, vx);
  EXPECT_EQ(first.x, static_cast<int32_t>(10 + r1 % 10 + vx * 250));
  // Starting at -2 and moving 0.05 px per ms for 250 ms gives 10.5, stored as 10.
  EXPECT_EQ(first.y, 10);  // from -2 at 0.05 px per ms for 250 ms
  // They fall 0.05 px per ms; at 30 px below the top they go, the layer stays.
  for (int i = 0; i < 8; ++i) Tick(100);
  ParticleEffectState.mode = 0;
  for (int i = 0; i < 10; ++i) Tick(100);
  EXPECT_EQ(l->spriteCount, 0);
  EXPECT_EQ(LayerFind(m, 7), l);
  // An interval of 0 does not hang.
  ParticleEffectState.mode = 1;
  ParticleEffectState.interval = 0;
  ParticleEffectState.countdown = 0;
  // With an interval of 0, one 5 ms tick ends with six particles instead of spawning without end.
  Tick(5);
  EXPECT_EQ(l->spriteCount, 6);
}

// Each frame waits 100 ms. After 60 ms the running sprite has 40 left and the paused one keeps
// 100. The next 40 ms steps to frame 1, and the result is true.
TEST_F(TickTest, SpriteAnimationFollowsLayerAndPause) {
  classSurface surface;
  OnePattern(surface, {SpriteFrame{0, 0, 1, 1, 100, 0, 0, 0}, SpriteFrame{1, 0, 1, 1, 100, 0, 0, 0}});
  classGraphicLayer* l = Visible(1);
  auto make = [&] {
    auto s = std::make_unique<classSprite>();
    s->SetPattern(&surface, 0, 0, 0, 2, 1);
    return LayerAddSprite(*l, std::move(s));
  };
  classSprite* running = make();
  classSprite* paused = make();
  paused->paused = 1;
  EXPECT_FALSE(Tick(60));
  EXPECT_EQ(running->remainingWait, 40);
  EXPECT_EQ(paused->remainingWait, 100);
  EXPECT_TRUE(Tick(40));
  EXPECT_EQ(running->source.left, 1);
  // A hidden layer freezes its sprites: 500 ms leaves frame 1 and a full 100 ms wait.
  l->visible = 0;
  Tick(500);
  EXPECT_EQ(running->source.left, 1);
  EXPECT_EQ(running->remainingWait, 100);
  // A layer at transmittance 1000 still animates its sprites.
  l->visible = 1;
  l->transmittance = 1000;
  Tick(100);
  EXPECT_EQ(running->source.left, 0);
}

// A sprite animation that steps to a smaller or an empty frame: the screen
// drawn again where the tick marked it, as the window renders (white, then
// the layers within the marked area), equals the layers composed in full;
// the old frame does not stay where the new one does not reach.
TEST_F(TickTest, AFrameSmallerThanTheOneBeforeLeavesNothingOfIt) {
  // The sprite at (20, 10) on a layer at (5, 3) starts at (25, 13), so its first 10 x 10 frame
  // reaches (34, 22). That corner turns white only if the tick's mark covered the old frame as
  // well as the new one.
  constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0x0000FF;
  const struct {
    const char* name;
    SpriteFrame last;
  } cases[] = {
      {"empty", SpriteFrame{0, 0, 0, 0, 1, 0, 0, 0}},
      {"smaller", SpriteFrame{0, 0, 4, 4, 1, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayerManagerDeleteAll(m);
    classSurface picture;
    ASSERT_TRUE(picture.Create(10, 10, 32));
    SetPixels(picture, std::vector<uint32_t>(100, kRed));
    OnePattern(picture, {SpriteFrame{0, 0, 10, 10, 100, 4, 0, 0}, c.last});
    classGraphicLayer* l = Visible(1);
    LayerSetPosition(*l, 5, 3);
    auto sprite = std::make_unique<classSprite>();
    sprite->SetPattern(&picture, 0, 20, 10, 2, 1);
    LayerAddSprite(*l, std::move(sprite));
    const SurfaceRect all{0, 0, 64, 48};
    classSurface screen, redraw;
    ASSERT_TRUE(screen.Create(64, 48, 32));
    ASSERT_TRUE(redraw.Create(64, 48, 32));
    SurfaceFillRect(&screen, all, kWhite);
    ASSERT_TRUE(LayerManagerComposeAll(m, screen, all));
    ASSERT_EQ(At(screen, 25 + 9, 13 + 9), kRed);  // the first frame's far corner
    LayerManagerTakeDirty(m);
    EXPECT_TRUE(Tick(100));
    const SurfaceRect dirty = LayerManagerTakeDirty(m);
    SurfaceFillRect(&screen, dirty, kWhite);
    LayerManagerComposeAll(m, screen, dirty);
    SurfaceFillRect(&redraw, all, kWhite);
    ASSERT_TRUE(LayerManagerComposeAll(m, redraw, all));
    EXPECT_EQ(At(screen, 25 + 9, 13 + 9), kWhite);
    EXPECT_EQ(Pixels(screen), Pixels(redraw));
  }
}

// The file bad.bmp holds only four bytes. Over five ticks, the missing file gives exactly one log
// line and one box for both layers, and the bad file adds no log line.
TEST_F(TickTest, AFailedImageIsReportedOnce) {
  ScratchDir dir;
  dir.Write("bad.bmp", std::string("BMxx"));
  BoxCapture boxes;
  classGraphicLayer* missing = Visible(1);
  missing->image.SetFileName("missing.bmp");
  classGraphicLayer* bad = Visible(2);
  bad->image.SetFileName("bad.bmp");
  for (int i = 0; i < 5; ++i) Tick(16);
  EXPECT_EQ(dir.Read("error.log"), "Graphic Access Error[missing.bmp]\n");
  EXPECT_EQ(boxes.Count(), 1u);
  // Drawing suppressed: no reload at all.
  classGraphicLayer* later = Visible(3);
  later->image.SetFileName("missing2.bmp");
  // With drawing skipped, no load is tried, so missing2.bmp adds nothing to the log.
  theAppState.skip_no_draw = true;
  Tick(16);
  theAppState.skip_no_draw = false;
  EXPECT_EQ(dir.Read("error.log"), "Graphic Access Error[missing.bmp]\n");
}

}  // namespace
