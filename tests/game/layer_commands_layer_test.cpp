// The layer commands run from scripts: loading, visibility and position,
// swap, copy, filters, transmittance, scale, rotation, raster wave, scrolls
// and their waits, on the virtual clock.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "game/message.h"
#include "game/save.h"
#include "layer_commands_fixture.h"
#include "platform/glyph.h"
#include "script/app_link.h"
#include "shell/main_window.h"

namespace {

using LayerCommands = LayerScene;

struct LoadCase {
  const char* script;
  int32_t kind;
  uint8_t visible;
  double x, y;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.script; }

class LoadForms : public LayerScene, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadForms, GiveKindVisibilityAndPosition) {
  const LoadCase& c = GetParam();
  ASSERT_TRUE(Run(c.script));
  classGraphicLayer* l = L(1);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->image.kind, c.kind);
  EXPECT_EQ(l->visible, c.visible);
  EXPECT_EQ(l->x, c.x);
  EXPECT_EQ(l->y, c.y);
  EXPECT_EQ(l->image.width, 8);
  EXPECT_TRUE(run.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoadForms,
    ::testing::Values(LoadCase{"GraphicLoad(1, \"red.png\")", kSurfaceOpaque, 1, 0, 0},
                      LoadCase{"GraphicLoad(1, \"red.png\", 5, -6)", kSurfaceOpaque, 1, 5, -6},
                      LoadCase{"GraphicLoad(1, \"red.png\", \"mask.png\")", kSurfaceMask, 1, 0, 0},
                      LoadCase{"GraphicLoad(1, \"red.png\", \"\")", kSurfaceColourKey, 1, 0, 0},
                      LoadCase{"GraphicLoad(1, \"red.png\", \"mask.png\", 3, 4)", kSurfaceMask, 1, 3, 4},
                      LoadCase{"GraphicLoadADD(1, \"red.png\")", kSurfaceAdditive, 1, 0, 0},
                      LoadCase{"GraphicLoadADD(1, \"red.png\", \"mask.png\")", kSurfaceAdditive, 1, 0, 0},
                      LoadCase{"GraphicLoadADD(1, \"red.png\", 2, 2)", kSurfaceOpaque, 1, 2, 2},
                      LoadCase{"GraphicLoadADD(1, \"red.png\", \"\")", kSurfaceColourKey, 1, 0, 0},
                      LoadCase{"GraphicLoadSUB(1, \"red.png\")", kSurfaceOpaque, 1, 0, 0},
                      LoadCase{"GraphicLoadSUB(1, \"red.png\", \"mask.png\")", kSurfaceSubtractive, 1, 0, 0},
                      LoadCase{"GraphicLoadHide(1, \"red.png\", 7, 8)", kSurfaceOpaque, 0, 7, 8},
                      LoadCase{"GraphicShow(1)\nGraphicLoadHideADD(1, \"red.png\", \"mask.png\")", kSurfaceAdditive,
                               0, 0, 0},
                      LoadCase{"GraphicLoadHideSUB(1, \"red.png\", \"mask.png\")", kSurfaceSubtractive, 0, 0, 0}));

// Layer 2 is listed in SpriteWithoutGraphicAttribute before it is loaded, so only layer 2 gets
// spritesIgnoreTransmittance set. The second load of layer 1 uses the two-argument form: it clears
// sepia and the added colour but keeps the old position.
TEST_F(LayerCommands, LoadShowsThePictureAndDropsTheOldEffects) {
  // Loading reads this list: any layer number named here gets spritesIgnoreTransmittance set to 1.
  theAppState.SpriteWithoutGraphicAttribute = {2};
  ASSERT_TRUE(Run("GraphicLoad(1, \"red.png\", 10, 20)\nGraphicSepia(1, 1)\nGraphicAddColor(1, 255)\n"
                  "GraphicLoad(2, \"blue.png\", 40, 20)\n"));
  EXPECT_NE(Pixel(10, 20), kRed);  // sepia
  EXPECT_EQ(L(1)->sepia, 1);
  EXPECT_EQ(L(2)->spritesIgnoreTransmittance, 1);
  EXPECT_EQ(L(1)->spritesIgnoreTransmittance, 0);
  ASSERT_TRUE(Run("GraphicLoad(1, \"red.png\")\n"));
  EXPECT_EQ(L(1)->sepia, 0);
  // The 255 set by GraphicAddColor is replaced by 0xFFFFFFFF after the reload.
  EXPECT_EQ(L(1)->addColour, 0xFFFFFFFFu);
  EXPECT_EQ(L(1)->x, 10);  // the two-argument form keeps the position
  EXPECT_EQ(Pixel(10, 20), kRed);
  EXPECT_EQ(Pixel(9, 20), kWhite);
  // The 8 x 8 blue picture at (40, 20) covers x 40..47 and y 20..27. So (47, 27) is its last pixel
  // and (48, 27) is background.
  EXPECT_EQ(Pixel(47, 27), kBlue);
  EXPECT_EQ(Pixel(48, 27), kWhite);
}

// A failed load still creates the layer, with an empty surface, visible, at the given position.
// The failure goes to error.log with the script name and line. No message box is raised.
TEST_F(LayerCommands, AMissingPictureIsLoggedAndLeavesAnEmptyLayer) {
  ASSERT_TRUE(Run("GraphicLoad(3, \"nosuch.png\", 1, 2)\n"));
  ASSERT_NE(L(3), nullptr);
  EXPECT_EQ(L(3)->image.kind, kSurfaceEmpty);
  EXPECT_EQ(L(3)->visible, 1);
  EXPECT_EQ(L(3)->x, 1);
  EXPECT_EQ(run.dir().Read("error.log"), "Graphic Access Error[nosuch.png] at start.txt:1\n");
  EXPECT_TRUE(run.Boxes().empty());
  // An empty layer draws nothing, so its position shows the white background.
  EXPECT_EQ(Pixel(1, 2), kWhite);
}

// Getters answer into flags; a missing layer gives the default.
TEST_F(LayerCommands, Getters) {
  ASSERT_TRUE(Run("GraphicLoad(1, \"red.png\", 12, -3)\n"
                  "Flag[1] = GraphicVisible(7)\n"
                  "Flag[2] = GraphicVisible(1)\n"
                  "Flag[3] = GraphicVisible(1, 0)\n"
                  "Flag[4] = GraphicVisible(1)\n"
                  "Flag[5] = GraphicPositionX(1)\n"
                  "Flag[6] = GraphicPositionY(1)\n"
                  "Flag[7] = 99\n"
                  "Flag[7] = GraphicPositionX(1, 2)\n"
                  "Flag[8] = GraphicPositionX(7)\n"
                  "GraphicHide(1)\n"
                  "Flag[9] = GraphicVisible(1)\n"
                  "GraphicShow(1)\n"
                  "Flag[10] = GraphicVisible(1)\n"
                  "GraphicMove(1, 30, 31)\n"
                  "Flag[11] = GraphicPositionX(1)\n"
                  "Flag[12] = GraphicPositionY(1)\n"));
  // Index 0 is padding so that want[i] lines up with Flag[i]. A missing layer gives -1 for
  // GraphicVisible (Flag[1]) and 0 for GraphicPositionX (Flag[8]). GraphicVisible(1, 0) answers 0
  // and leaves the layer hidden (Flag[4]). GraphicPositionX with an extra value leaves the flag at
  // its old 99 (Flag[7]).
  const int32_t want[] = {0, -1, 1, 0, 0, 12, -3, 99, 0, 0, 1, 30, 31};
  for (int i = 1; i <= 12; ++i) EXPECT_EQ(run.Flag(i), want[i]) << "Flag[" << i << "]";
  // The move is drawn, not only stored.
  EXPECT_EQ(Pixel(30, 31), kRed);
}

// One swap row: a label for output, the script run after four layers are loaded, the expected
// ascending list of layer numbers, and the first-pixel colour each listed layer must then hold.
struct SwapCase {
  const char* what;
  const char* script;
  std::vector<int32_t> order;
  std::vector<std::pair<int32_t, uint32_t>> colours;  // layer, colour of its picture (0: no picture)
};

// gtest prints the label instead of the raw bytes of the struct when it names a failing row.
void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.what; }

class Swaps : public LayerScene, public ::testing::WithParamInterface<SwapCase> {};

// Layers 5 (red), 9 (blue), 7 and 1 (white) are loaded out of order. After the swap, every
// looked-up layer must still report the number it was found by. The pictures move between numbers;
// the numbers stay in place.
TEST_P(Swaps, KeepEachNumberInItsPlace) {
  const SwapCase& c = GetParam();
  ASSERT_TRUE(Run(std::string("GraphicLoad(5, \"red.png\")\nGraphicLoad(9, \"blue.png\")\nGraphicLoad(7, \"white.png\")\n"
                              "GraphicLoad(1, \"white.png\")\n") +
                  c.script));
  EXPECT_EQ(Order(), c.order);
  for (auto [n, colour] : c.colours) {
    classGraphicLayer* l = L(n);
    ASSERT_NE(l, nullptr) << n;
    EXPECT_EQ(l->number, n);
    // A zero colour in the table skips the pixel check for that layer.
    if (colour) {
      EXPECT_EQ(l->image.colourBits[0], colour) << n;
    }
  }
}

// Swapping with a number that has no layer renumbers the picture. 5 to 3 gives order {1, 3, 7, 9},
// and 20 with 1 gives {5, 7, 9, 20}. Two missing numbers, or a layer with itself, change nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, Swaps,
    ::testing::Values(
        SwapCase{"two layers apart", "GraphicSwap(5, 9)\n", {1, 5, 7, 9}, {{5, kBlue}, {9, kRed}}},
        SwapCase{"neighbours, both ends", "GraphicSwap(9, 7)\nGraphicSwap(1, 5)\n", {1, 5, 7, 9},
                 {{1, kRed}, {5, kWhite}, {7, kBlue}, {9, kWhite}}},
        SwapCase{"to a missing number", "GraphicSwap(5, 3)\n", {1, 3, 7, 9}, {{3, kRed}}},
        SwapCase{"from a missing number", "GraphicSwap(20, 1)\n", {5, 7, 9, 20}, {{20, kWhite}}},
        SwapCase{"both missing", "GraphicSwap(2, 3)\n", {1, 5, 7, 9}, {{5, kRed}}},
        SwapCase{"with itself", "GraphicSwap(9, 9)\n", {1, 5, 7, 9}, {{9, kBlue}}}));

// The two sources are loaded hidden, so only layer 1, at (10, 10), shows. The copied rectangles
// appear on it at the positions traced in the script comments.
TEST_F(LayerCommands, CopyTakesARectangleOfAnotherLayersPicture) {
  ASSERT_TRUE(Run("GraphicLoad(1, \"white.png\", 10, 10)\nGraphicLoadHide(2, \"red.png\")\n"
                  "GraphicLoadHide(3, \"blue.png\")\n"
                  "GraphicCopy(1, 2, 3, 2, 0, 0, 3, 2)\n"   // red 3 x 2 at (2, 3)
                  "GraphicCopy2(1, 8, 8, 3, 1, 1, 2, 4)\n"  // blue 2 x 4 at (8, 8)
                  "GraphicCopy(1, 0, 0, 3, 0, 0, 8)\n"      // seven values: nothing
                  "GraphicCopy(1, 0, 0, 99, 0, 0, 8, 8)\n"  // no source: nothing
                  ));
  const std::vector<uint32_t> screen = Screen();
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // Every pixel outside the two copied rectangles must read white.
      uint32_t want = kWhite;
      if (x >= 2 && x < 5 && y >= 3 && y < 5) want = kRed;
      if (x >= 8 && x < 10 && y >= 8 && y < 12) want = kBlue;
      // The screen is row-major, kScreenW wide. Layer 1 sits at (10, 10), so pixel (x, y) of the
      // layer is at index (10 + y) * kScreenW + 10 + x.
      ASSERT_EQ(screen[static_cast<size_t>((10 + y) * kScreenW + 10 + x)], want) << x << "," << y;
    }
}

// Layer 2 becomes a negative filter between layers 1 and 3. It changes what layers below it show
// but not layer 3 above it.
TEST_F(LayerCommands, FilterLayersColourWhatLiesBelow) {
  ASSERT_TRUE(Run("GraphicLoad(1, \"red.png\")\nGraphicLoad(3, \"blue.png\", 20, 0)\n"
                  "GraphicLoad(2, \"blue.png\")\nGraphicFilter(2, 3)\n"));
  EXPECT_EQ(L(2)->image.kind, kLayerFilterNegative);
  EXPECT_EQ(L(2)->image.colourBits, nullptr);  // the old picture of layer 2 is gone
  EXPECT_EQ(Pixel(0, 0), 0x00FFFFu);          // red turned negative
  EXPECT_EQ(Pixel(20, 0), kBlue);             // above the filter
  EXPECT_EQ(Pixel(40, 40), 0u);               // white turned negative
  ASSERT_TRUE(Run("GraphicFilter(2, 7)\n"));  // no such filter: an empty layer
  EXPECT_EQ(L(2)->image.kind, kSurfaceEmpty);
  EXPECT_EQ(L(2)->visible, 1);
  EXPECT_EQ(Pixel(0, 0), kRed);
  // Layer 2, now empty, keeps its place between 1 and 3.
  EXPECT_EQ(Order(), (std::vector<int32_t>{1, 2, 3}));
}

// Layer 1 is in SpriteWithoutGraphicAttribute. Full transmittance makes its red picture vanish,
// leaving the white background. Its sprite, cut from layer 20's picture at (4, 4), stays drawn
// green.
TEST_F(LayerCommands, TransmittanceHidesThePictureNotItsSprites) {
  theAppState.SpriteWithoutGraphicAttribute = {1};  // its sprites stay opaque
  ASSERT_TRUE(Run("GraphicLoad(1, \"red.png\")\nGraphicLoadHide(20, \"icons.zvg\")\n"
                  "SpriteCreate(1, 1, 4, 4, 20, 1)\nGraphicTransmittance(1, 1000)\n"));
  EXPECT_EQ(Pixel(0, 0), kWhite);
  EXPECT_EQ(Pixel(4, 4), kGreen);
  // A transmittance of 0 restores the red picture.
  ASSERT_TRUE(Run("GraphicTransmittance(1, 0)\n"));
  EXPECT_EQ(Pixel(0, 0), kRed);
}

// Scrolls towards a target over n ms, on the frame tick.
TEST_F(LayerCommands, ValueScrollsReachTheirTargets) {
  // All three scrolls are set to last 100 ms. Only the transmittance scroll is waited on, so
  // clock.Now() afterwards measures how long the wait held the script.
  ASSERT_TRUE(Run("GraphicLoad(1, \"red.png\")\n"
                  "GraphicTransmittanceScroll(1, 1000, 100)\n"
                  "GraphicScaleScroll(1, 2000, 500, 100)\n"
                  "GraphicRotateScroll(1, 1000, 100)\n"
                  "GraphicTransmittanceScrollWait(1)\n",
                  true));
  classGraphicLayer* l = L(1);
  const uint32_t waited = clock.Now();
  EXPECT_GE(waited, 100u);
  {
    CriticalSectionGuard lock(LayerLock);
    // Every direct call to LayerManagerUpdate in these tests is made while holding LayerLock.
    LayerManagerUpdate(*manager, 100);  // the other scrolls have had at least as long
  }
  EXPECT_EQ(l->transmittance, 1000);
  EXPECT_EQ(l->transmittanceSpeed, 0);
  // Scale values from scripts are in thousandths: 2000 and 500 become 2.0 and 0.5. zoom stays 1
  // because the scale is not 1:1.
  EXPECT_EQ(l->scaleX, 2.0);
  EXPECT_EQ(l->scaleY, 0.5);
  EXPECT_EQ(l->scaleScrolling, 0);
  EXPECT_EQ(l->zoom, 1);
  EXPECT_EQ(l->angle, 1000);
  // rotationMode returns to 0 once the angle reaches its target.
  EXPECT_EQ(l->rotationMode, 0);
}

// Setting the scale, its centre, the angle and the rotation centre.
TEST_F(LayerCommands, ScaleAndRotation) {
  // A scale of 1500 by 1000 gives scaleX 1.5. GraphicRotateScrollLoop(1, 100, 10) sets
  // rotationMode 2 with rotationSpeed 10.
  ASSERT_TRUE(Run("GraphicLoad(1, \"red.png\")\nGraphicScale(1, 1500, 1000)\nGraphicScaleCenter(1, 4, 5)\n"
                  "GraphicRotateCenter(1, 2, 3)\nGraphicRotateScrollLoop(1, 100, 10)\n"));
  classGraphicLayer* l = L(1);
  EXPECT_EQ(l->zoom, 1);
  EXPECT_EQ(l->scaleX, 1.5);
  EXPECT_EQ(l->scaleCentreX, 4);
  EXPECT_EQ(l->scaleCentreY, 5);
  EXPECT_EQ(l->rotationCentreX, 2);
  EXPECT_EQ(l->rotationCentreY, 3);
  EXPECT_EQ(l->rotationMode, 2);
  EXPECT_EQ(l->rotationSpeed, 10);
  // A 1000 by 1000 scale turns zoom off. A fixed GraphicRotate sets the angle and stops the
  // running loop.
  ASSERT_TRUE(Run("GraphicScale(1, 1000, 1000)\nGraphicRotate(1, 250)\n"));
  EXPECT_EQ(l->zoom, 0);
  EXPECT_EQ(l->angle, 250);
  EXPECT_EQ(l->rotationMode, 0);
  EXPECT_EQ(l->rotationSpeed, 0);
  // GraphicRotateScrollLoop with only the layer number stops the loop.
  ASSERT_TRUE(Run("GraphicRotateScrollLoop(1, 100, 10)\nGraphicRotateScrollLoop(1)\n"));
  EXPECT_EQ(l->rotationMode, 0);
  EXPECT_EQ(l->rotationSpeed, 0);
  // A half turn about the centre draws the picture in the same place.
  ASSERT_TRUE(Run("GraphicLoad(2, \"blue.png\", 20, 20)\nGraphicRotateCenter(2, 4, 4)\nGraphicRotate(2, 1000)\n"));
  // The 8 x 8 picture at (20, 20) turns about (24, 24), which maps x to 48 - x. It ends up
  // spanning about 21..28 on each axis: 21 and 26 fall inside, 18 and 29 outside.
  EXPECT_EQ(Pixel(21, 21), kBlue);
  EXPECT_EQ(Pixel(26, 26), kBlue);
  EXPECT_EQ(Pixel(18, 18), kWhite);
  EXPECT_EQ(Pixel(29, 29), kWhite);
}

TEST_F(LayerCommands, RasterWave) {
  // The wave is set with amplitude 6, 2 waves, period 100 and decay 400.
  ASSERT_TRUE(Run("GraphicLoad(1, \"red.png\")\nGraphicRasterScroll(1, 6, 2, 100, 400)\n"));
  classGraphicLayer* l = L(1);
  EXPECT_EQ(l->raster, 1);
  EXPECT_EQ(l->rasterAmplitude, 6);
  EXPECT_EQ(l->rasterWaves, 2);
  EXPECT_EQ(l->rasterPeriod, 100);
  EXPECT_EQ(l->rasterDecayLeft, 400);
  // 6.0 / 400 is the amplitude divided by the decay time.
  EXPECT_EQ(l->rasterDecayRate, 6.0 / 400);
  // A running wave changes only its amplitude, over the new decay time.
  ASSERT_TRUE(Run("GraphicRasterScroll(1, 2, 9, 9, 200)\n"));
  EXPECT_EQ(l->rasterAmplitude, 2);
  EXPECT_EQ(l->rasterWaves, 2);
  EXPECT_EQ(l->rasterDecayLeft, 200);
  // -4.0 / 200 is the change from amplitude 6 to 2, spread over the new 200 ms.
  EXPECT_EQ(l->rasterDecayRate, -4.0 / 200);
  // Three values in all is not a valid form and leaves the wave running.
  ASSERT_TRUE(Run("GraphicRasterScroll(1, 2, 9)\n"));  // three values: nothing
  EXPECT_EQ(l->raster, 1);
  // With only the layer number, the wave is switched off.
  ASSERT_TRUE(Run("GraphicRasterScroll(1)\n"));
  EXPECT_EQ(l->raster, 0);
}

// A time or decay of 0 ms from the script never divides: the value is set
// at once (or the decay is off), and the layer tick keeps finite numbers.
struct ZeroCase {
  const char* script;
  // check holds the row's own assertions. It runs after the layer ticks.
  std::function<void(const classGraphicLayer&)> check;
};

void PrintTo(const ZeroCase& c, std::ostream* os) { *os << c.script; }

class ZeroTimes : public LayerScene, public ::testing::WithParamInterface<ZeroCase> {};

TEST_P(ZeroTimes, SetAtOnce) {
  ASSERT_TRUE(Run(std::string("GraphicLoad(1, \"red.png\", 10, 10)\n") + GetParam().script));
  classGraphicLayer* l = L(1);
  // The first tick is 0 ms, so a zero elapsed time is also fed to the update, then two 16 ms
  // frames.
  for (uint32_t ms : {0u, 16u, 16u}) {
    CriticalSectionGuard lock(LayerLock);
    LayerManagerUpdate(*manager, ms);
  }
  GetParam().check(*l);
  // Each numeric field is converted to double in the list, so one isfinite loop covers them all.
  for (double v : {l->x, l->y, l->scrollVX, l->scrollVY, l->transmittance, l->transmittanceSpeed, l->scaleX, l->scaleY,
                   l->scaleSpeedX, l->scaleSpeedY, l->angle, l->rotationSpeed, l->rasterDecayRate, l->rasterDecayLeft})
    EXPECT_TRUE(std::isfinite(v));
  Pixel(0, 0);  // composes without trouble
}

// With 0 ms every scroll jumps to its end value, or for the raster, turns its decay off. The
// scroll and loop row with 0 ms leaves x at the loaded 10 and no scroll running.
INSTANTIATE_TEST_SUITE_P(
    Table, ZeroTimes,
    ::testing::Values(
        ZeroCase{"GraphicTransmittanceScroll(1, 600, 0)\n",
                 [](const classGraphicLayer& l) {
                   EXPECT_EQ(l.transmittance, 600);
                   EXPECT_EQ(l.transmittanceSpeed, 0);
                 }},
        ZeroCase{"GraphicScaleScroll(1, 3000, 2000, 0)\n",
                 [](const classGraphicLayer& l) {
                   EXPECT_EQ(l.scaleX, 3.0);
                   EXPECT_EQ(l.scaleY, 2.0);
                   EXPECT_EQ(l.zoom, 1);
                   EXPECT_EQ(l.scaleScrolling, 0);
                 }},
        ZeroCase{"GraphicRotateScroll(1, 500, 0)\n",
                 [](const classGraphicLayer& l) {
                   EXPECT_EQ(l.angle, 500);
                   EXPECT_EQ(l.rotationMode, 0);
                 }},
        ZeroCase{"GraphicRotateScrollLoop(1, 500, 0)\n",
                 [](const classGraphicLayer& l) {
                   EXPECT_EQ(l.angle, 500);
                   EXPECT_EQ(l.rotationMode, 0);
                 }},
        ZeroCase{"GraphicScroll(1, 0, 30, 40)\n",
                 [](const classGraphicLayer& l) {
                   EXPECT_EQ(l.x, 30);
                   EXPECT_EQ(l.y, 40);
                   EXPECT_EQ(l.scrollMode, 0);
                 }},
        ZeroCase{"GraphicScroll(1, 0, 5, 30, 40)\n",
                 [](const classGraphicLayer& l) {
                   EXPECT_EQ(l.x, 30);
                   EXPECT_EQ(l.scrollMode, 0);
                 }},
        ZeroCase{"GraphicScroll(1, 0, 5, 5, 0, 0, 50, 50)\nGraphicScrollLoop(1, 0, 5, 5, 0, 0, 50, 50)\n",
                 [](const classGraphicLayer& l) {
                   EXPECT_EQ(l.x, 10);
                   EXPECT_EQ(l.scrollMode, 0);
                 }},
        ZeroCase{"GraphicRasterScroll(1, 6, 2, 0)\n",
                 [](const classGraphicLayer& l) {
                   EXPECT_EQ(l.raster, 1);
                   EXPECT_EQ(l.rasterDecayRate, 0);
                   EXPECT_EQ(l.rasterDecayLeft, 0);
                 }},
        ZeroCase{"GraphicRasterScroll(1, 6, 2, 50, 0)\nGraphicRasterScroll(1, 9, 2, 50, 0)\n",
                 [](const classGraphicLayer& l) {
                   EXPECT_EQ(l.rasterAmplitude, 9);
                   EXPECT_EQ(l.rasterDecayRate, 0);
                 }}));

// One scroll form. mode is the expected scrollMode, vx and vy the speeds in pixels per ms, and
// bounds the four expected scrollBounds values.
struct ScrollCase {
  const char* script;  // after layer 1 is loaded at (10, 10)
  int32_t mode;
  double vx, vy;
  std::array<int32_t, 4> bounds;
};

void PrintTo(const ScrollCase& c, std::ostream* os) { *os << c.script; }

class ScrollForms : public LayerScene, public ::testing::WithParamInterface<ScrollCase> {};

// Only the stored state is checked here; no tick runs.
TEST_P(ScrollForms, SetSpeedRangeAndMode) {
  const ScrollCase& c = GetParam();
  ASSERT_TRUE(Run(std::string("GraphicLoad(1, \"red.png\", 10, 10)\n") + c.script));
  classGraphicLayer* l = L(1);
  EXPECT_EQ(l->scrollMode, c.mode);
  EXPECT_DOUBLE_EQ(l->scrollVX, c.vx);
  EXPECT_DOUBLE_EQ(l->scrollVY, c.vy);
  EXPECT_EQ((std::array<int32_t, 4>{l->scrollBounds[0], l->scrollBounds[1], l->scrollBounds[2], l->scrollBounds[3]}),
            c.bounds);
}

// Row one goes from (10, 10) to (30, 0) in 100 ms: vx = 20 / 100 = 0.2 and vy = -10 / 100 = -0.1.
// The seven-value row takes 4 ms with offsets 8 and -2, giving 2.0 and -0.5, and the last four
// values become the bounds. GraphicScroll(1) after a loop switches mode 2 to 1 and keeps the
// speed. Forms with a wrong count of values leave everything at 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ScrollForms,
    ::testing::Values(ScrollCase{"GraphicScroll(1, 100, 30, 0)\n", 1, 0.2, -0.1, {10, 0, 30, 11}},
                      ScrollCase{"GraphicScroll(1, 2, 10, 13, 14)\n", 1, 3.0, 4.0, {10, 10, 13, 14}},
                      ScrollCase{"GraphicScroll(1, 1000, 10, 10)\n", 0, 0, 0, {0, 0, 0, 0}},  // already there
                      ScrollCase{"GraphicScroll(1, 500, -250, 0, 0, 100, 50)\n", 1, 0.5, -0.25, {0, 0, 100, 50}},
                      ScrollCase{"GraphicScroll(1, 4, 8, -2, 1, 2, 3, 4)\n", 1, 2.0, -0.5, {1, 2, 3, 4}},
                      ScrollCase{"GraphicScrollLoop(1, 500, 0, 0, 0, 100, 50)\n", 2, 0.5, 0, {0, 0, 100, 50}},
                      ScrollCase{"GraphicScrollLoop(1, 500, 0, 0, 0, 100, 50)\nGraphicScroll(1)\n", 1, 0.5, 0,
                                 {0, 0, 100, 50}},
                      ScrollCase{"GraphicScrollLoop(1, 500, 0, 0, 0, 100, 50)\nGraphicScroll(1, 2, 0, 13, 14)\n", 0, 0,
                                 0, {10, 10, 13, 14}},  // no speed: stopped
                      ScrollCase{"GraphicScrollLoop(1, 500, 0, 0, 0, 100, 50)\nGraphicScroll(1, 0, 0, 1, 2, 3, 4)\n", 0,
                                 0, 0, {1, 2, 3, 4}},
                      ScrollCase{"GraphicScroll(1, 500, 0, 0, 0, 100)\n", 0, 0, 0, {0, 0, 0, 0}},  // 6 values
                      ScrollCase{"GraphicScrollLoop(1, 100, 30, 0)\n", 0, 0, 0, {0, 0, 0, 0}}));

// The wait lasts while the layer scrolls (in 100 ms steps of the virtual
// clock) and takes the clicks given meanwhile; an endless scroll and the
// scroll of a hidden layer are not waited for.
TEST_F(LayerCommands, ScrollWaitFollowsTheFrameTick) {
  // Three left clicks are queued before the script runs, so the wait has clicks to take while the
  // layer scrolls.
  theMainWindow.left_button.count.store(3);
  ASSERT_TRUE(Run("GraphicLoad(1, \"red.png\")\nGraphicScroll(1, 1000, 40, 0)\nGraphicScrollWait(5, 1)\n", true));
  EXPECT_EQ(L(1)->x, 40);
  EXPECT_EQ(L(1)->scrollMode, 0);
  EXPECT_GE(clock.Now(), 1000u);  // 40 pixels at 0.04 per ms
  EXPECT_EQ(theMainWindow.left_button.taken, 3u);
  EXPECT_EQ(Pixel(40, 0), kRed);
  EXPECT_EQ(Pixel(39, 0), kWhite);

  // The second script must not advance the clock at all. A looping scroll never ends, and a hidden
  // layer's scroll is skipped by the wait.
  const uint32_t before = clock.Now();
  ASSERT_TRUE(Run("GraphicScrollLoop(1, 100, 0, 0, 0, 50, 0)\nGraphicScrollWait(1)\n"
                  "GraphicLoadHide(2, \"red.png\")\nGraphicScroll(2, 1000, 40, 0)\nGraphicScrollWait(2)\n"));
  EXPECT_EQ(clock.Now(), before);
  EXPECT_EQ(L(1)->scrollMode, 2);
  EXPECT_EQ(L(2)->scrollMode, 1);  // hidden: it does not move, and is not waited for
}

// A quit ends a wait that would not end by itself (no frame tick runs).
TEST_F(LayerCommands, QuitEndsAWait) {
  // stop lets the thread leave its loop even if Run returns before the clock reaches 500.
  std::atomic<bool> stop{false};
  std::thread quitter([&] {
    while (!stop.load() && clock.Now() < 500) std::this_thread::yield();
    // Set only after 500 ms of virtual time, while the 1000 ms transmittance wait is still
    // running.
    theAppState.quit_request = true;
  });
  // Run reports false when the script was ended by the quit. The statement after the wait never
  // runs, and the scroll is left unfinished.
  EXPECT_FALSE(Run("GraphicLoad(1, \"red.png\")\nGraphicTransmittanceScroll(1, 1000, 1000)\n"
                   "GraphicTransmittanceScrollWait(1)\nFlag[1] = 1\n"));
  stop = true;
  quitter.join();
  // Reset so that the quit request does not end the scripts of later tests.
  theAppState.quit_request = false;
  EXPECT_EQ(run.Flag(1), 0);
  EXPECT_NE(L(1)->transmittanceSpeed, 0);
  EXPECT_GE(clock.Now(), 500u);
}

// Text settings of a layer and the font slot (16 slots: others refused).
TEST_F(LayerCommands, TextSettings) {
  // FontSet(1, 15) is accepted. 16 and -1 fall outside the 16 slots and leave slot 15 in place.
  ASSERT_TRUE(Run("GraphicLoad(1, \"white.png\")\nGraphicTextRect(1, 4, 5, 60, 40)\nFontSet(1, 15)\nFontSet(1, 16)\n"
                  "FontSet(1, -1)\nGraphicTextNoWait(1)\n"));
  classGraphicLayer* l = L(1);
  EXPECT_EQ(l->textRect.left, 4);
  EXPECT_EQ(l->textRect.bottom, 40);
  // Setting the text rectangle also puts the cursor at its left and top, (4, 5).
  EXPECT_EQ(l->cursorX, 4);
  EXPECT_EQ(l->cursorY, 5);
  EXPECT_EQ(l->fontSlot, 15);
  // GraphicTextNoWait with only the layer number switches it on. An explicit 0 switches it off.
  EXPECT_EQ(LayerTextNoWait(*l), 1);
  ASSERT_TRUE(Run("GraphicTextNoWait(1, 0)\n"));
  EXPECT_EQ(LayerTextNoWait(*l), 0);
  EXPECT_TRUE(run.Boxes().empty());
}

// GraphicCache(5) keeps the layers below number 5 as they were drawn at that moment. Layer 1
// reloaded blue still shows red until the cache is deleted.
TEST_F(LayerCommands, CacheStandsForTheLayersBelowItsBound) {
  ASSERT_TRUE(Run("GraphicLoad(1, \"red.png\")\nGraphicCache(5)\nGraphicLoad(1, \"blue.png\")\n"));
  EXPECT_EQ(manager->cacheBound, 5);
  EXPECT_EQ(Pixel(0, 0), kRed);
  ASSERT_TRUE(Run("GraphicCacheDelete()\n"));
  EXPECT_EQ(manager->cache, nullptr);
  EXPECT_EQ(Pixel(0, 0), kBlue);
}

// Deleting a layer (also the text window, or one whose picture sprites
// show) leaves nothing pointing at it.
TEST_F(LayerCommands, DeleteIsSafe) {
  // Layer 10's sprite takes its picture from layer 20. Deleting 20 must leave the sprite with a
  // null surface rather than a pointer to freed data. Deleting the missing layer 99 does nothing.
  ASSERT_TRUE(Run("GraphicLoad(10, \"white.png\", 20, 20)\nGraphicLoadHide(20, \"icons.zvg\")\n"
                  "SpriteCreate(10, 1, 0, 0, 20, 1)\nGraphicLoad(2, \"red.png\")\n"
                  "GraphicDelete(20)\nGraphicDelete(99)\n"));
  EXPECT_EQ(L(20), nullptr);
  EXPECT_EQ(L(10)->sprites[0]->surface, nullptr);
  EXPECT_EQ(Pixel(20, 20), kWhite);  // the sprite draws nothing
  EXPECT_EQ(Pixel(0, 0), kRed);
  // Deleting layer 10 twice is harmless. Loading the number again creates a fresh layer in its
  // sorted place after 2.
  ASSERT_TRUE(Run("GraphicDelete(10)\nGraphicDelete(10)\nGraphicLoad(10, \"blue.png\", 30, 0)\n"));
  EXPECT_EQ(Order(), (std::vector<int32_t>{2, 10}));
  EXPECT_EQ(Pixel(30, 0), kBlue);
}

// Without a layer manager every command does nothing.
TEST_F(LayerCommands, NoManager) {
  // Only the engine loses its manager; the fixture's manager stays, so it can be checked to be
  // still empty afterwards.
  MainScriptEngine.layer_manager = nullptr;
  ASSERT_TRUE(run.RunText("GraphicLoad(1, \"red.png\")\nFlag[1] = GraphicVisible(1)\nGraphicSwap(1, 2)\n"
                          "SpriteCreate(1, 1, 0, 0, 1, 0)\nFlag[2] = SpriteIs(1, 1)\nGraphicScrollWait(1)\n"
                          "GraphicRefresh()\nGraphicCache(1)\n"));
  // GraphicVisible answers -1, as for a missing layer, and SpriteIs answers 0.
  EXPECT_EQ(run.Flag(1), -1);
  EXPECT_EQ(run.Flag(2), 0);
  EXPECT_EQ(manager->first, nullptr);
}

}  // namespace

namespace {

// Extreme values from scripts are stored and composed without harm.
class ExtremeValues : public LayerScene, public ::testing::WithParamInterface<const char*> {};

// The 16 ms and 1000 ms ticks push any scroll or wave far along. Composing one pixel then must
// raise no message box.
TEST_P(ExtremeValues, ComposeSafely) {
  ASSERT_TRUE(Run(std::string("GraphicLoad(1, \"red.png\", 10, 10)\n") + GetParam()));
  for (uint32_t ms : {16u, 1000u}) {
    CriticalSectionGuard lock(LayerLock);
    LayerManagerUpdate(*manager, ms);
  }
  Pixel(0, 0);
  EXPECT_TRUE(run.Boxes().empty());
}

// Scripts pass the extremes of 32-bit values, zero and negative scales, negative times and huge
// rectangles to every command that takes numbers.
INSTANTIATE_TEST_SUITE_P(
    Table, ExtremeValues,
    ::testing::Values("GraphicScale(1, 0, 0)\n", "GraphicScale(1, -1000, 1000)\n", "GraphicScale(1, 2147483647, 1)\n",
                      "GraphicScaleScroll(1, -2147483648, 2147483647, 1)\n", "GraphicRotate(1, -2147483648)\n",
                      "GraphicRotateScrollLoop(1, 2147483647, 1)\n", "GraphicRasterScroll(1, 2147483647, -5, 1, 1)\n",
                      "GraphicRasterScroll(1, 5, 2147483647, -2147483648)\n",
                      "GraphicMove(1, 2147483647, -2147483648)\n",
                      "GraphicScroll(1, 1, 2147483647, -2147483648)\n",
                      "GraphicScroll(1, -1, -2147483648, 2147483647, 2147483647, -2147483648)\n",
                      "GraphicScrollLoop(1, 2147483647, 2147483647, -2147483648, -2147483648, 2147483647, 2147483647)\n",
                      "GraphicTransmittance(1, -2147483648)\n", "GraphicTransmittanceScroll(1, 2147483647, -1)\n",
                      "GraphicCopy2(1, 2147483647, 2147483647, 1, 2147483647, -2147483648, 2147483647, 2147483647)\n",
                      "GraphicCopy(1, -5, -5, 1, 6, 6, -2147483648, 2147483647)\n",
                      "GraphicTextRect(1, 2147483647, -2147483648, 0, 0)\n",
                      "GraphicLoadHide(2, \"icons.zvg\")\nSpriteCreate(1, 1, 2147483647, 2147483647, 2, 0)\n"
                      "SpriteMove(1, 1, -2147483648, -2147483648)\n"));

}  // namespace

namespace {

// One frame-sync row: a script, the TransitionModeSetting to use, and how many frame periods the
// virtual clock must advance.
struct SyncCase {
  const char* script;  // after layers 1 and 2 are loaded
  int32_t transition_mode;
  uint32_t frames;  // frame periods waited
};

void PrintTo(const SyncCase& c, std::ostream* os) { *os << c.script << " in mode " << c.transition_mode; }

class FrameSteps : public LayerScene, public ::testing::WithParamInterface<SyncCase> {};

// Drawing commands fall into step with the frame tick (one frame period on
// the virtual clock); moves and copies only while effects are on.
TEST_P(FrameSteps, WaitOneFramePeriod) {
  ASSERT_TRUE(Run("GraphicLoad(1, \"red.png\")\nGraphicLoad(2, \"blue.png\")\n"));
  theAppState.TransitionModeSetting = GetParam().transition_mode;
  const uint32_t before = clock.Now();
  ASSERT_TRUE(Run(GetParam().script));
  // The clock must move by exactly frames times FrameSync.interval, with none extra, so a 0 row
  // proves no wait at all.
  EXPECT_EQ(clock.Now() - before, GetParam().frames * FrameSync.interval.load());
}

// GraphicMove waits one frame in modes 2 and -1 but not in 0. GraphicCopy waits in mode 1, and
// GraphicCopy2 does not in mode 0. GraphicFilter and GraphicTransmittance wait even in mode 0.
// Show with Scale in mode 2 does not wait.
INSTANTIATE_TEST_SUITE_P(Table, FrameSteps,
                         ::testing::Values(SyncCase{"GraphicMove(1, 2, 3)\n", 2, 1},
                                           SyncCase{"GraphicMove(1, 2, 3)\n", -1, 1},
                                           SyncCase{"GraphicMove(1, 2, 3)\n", 0, 0},
                                           SyncCase{"GraphicCopy(1, 0, 0, 2, 0, 0, 1, 1)\n", 1, 1},
                                           SyncCase{"GraphicCopy2(1, 0, 0, 2, 0, 0, 1, 1)\n", 0, 0},
                                           SyncCase{"GraphicFilter(3, 1)\n", 0, 1},
                                           SyncCase{"GraphicTransmittance(1, 500)\n", 0, 1},
                                           SyncCase{"GraphicShow(1)\nGraphicScale(1, 2000, 2000)\n", 2, 0}));

}  // namespace

namespace {

// GraphicRefresh draws every text sprite again from its text.
TEST_F(LayerCommands, RefreshRedrawsTheText) {
  // The fake rasteriser stays installed until fake goes out of scope at the end of the test.
  GlyphRasteriserScope fake{GlyphRasteriserCreateFake()};
  ASSERT_TRUE(Run("GraphicLoad(1, \"white.png\")\n"));
  classSprite* s = nullptr;
  {
    CriticalSectionGuard lock(LayerLock);
    s = LayerPutText(*L(1), "AB", 0, 0x0000FF, 0, 0, 1, 0xFFFFFFFFu, 0xFFFFFFFFu);  // red
    ASSERT_NE(s, nullptr);
    s->visible = 1;
  }
  // Counts red pixels over the whole composed screen.
  auto red = [&] {
    const std::vector<uint32_t> screen = Screen();
    return std::count(screen.begin(), screen.end(), kRed);
  };
  const int drawn = red();
  EXPECT_GT(drawn, 0);
  // Painting the sprite's surface white removes every red pixel, so any red seen later must come
  // from redrawing the text.
  SurfaceFill(s->surface, 0xFFFFFF);
  EXPECT_EQ(red(), 0);
  ASSERT_TRUE(Run("GraphicRefresh()\n"));
  // The refresh must draw exactly as many red pixels as the first drawing did.
  EXPECT_EQ(red(), drawn);
}

}  // namespace

namespace {

// Text output finds the text window by its number at every statement, so
// deleting, replacing or swapping that layer is safe: text goes to whatever
// layer holds the number now, or nowhere.
TEST_F(LayerCommands, TextFollowsTheWindowNumber) {
  // The statements after TextWindowSet delete, reload, swap and filter layer 10. Each StrOut must
  // write to whichever layer holds number 10 at that moment.
  GlyphRasteriserScope fake{GlyphRasteriserCreateFake()};
  // Message output works on the main window's manager: lend it ours.
  std::unique_ptr<classGraphicLayerManager> saved = std::move(theMainWindow.layer_manager);
  theMainWindow.layer_manager = std::move(manager);
  classGraphicLayerManager* m = theMainWindow.layer_manager.get();
  MainScriptEngine.layer_manager = m;
  const bool ok = run.RunText(
      "GraphicLoad(10, \"white.png\")\nGraphicLoad(12, \"white.png\")\nTextWindowSet(10)\nStrOut(\"ab\")\n"
      "GraphicDelete(10)\nStrOut(\"cd\")\n"
      "GraphicLoad(10, \"white.png\")\nStrOut(\"e\")\n"
      "GraphicSwap(10, 12)\nStrOut(\"fgh\")\n"
      "GraphicFilter(10, 1)\nStrOut(\"i\")\n");
  // The managers are swapped back before ASSERT_TRUE(ok), so a failing assertion cannot return
  // with the fixture's manager still held by the main window.
  manager = std::move(theMainWindow.layer_manager);
  theMainWindow.layer_manager = std::move(saved);
  ASSERT_TRUE(ok);
  EXPECT_EQ(L(12)->spriteCount, 1);  // "e", moved to 12 by the swap
  EXPECT_EQ(L(10)->spriteCount, 1);  // "i" in the filter layer; "fgh" went with the old one
  EXPECT_EQ(L(10)->image.kind, kLayerFilterSepia);
  EXPECT_TRUE(run.Boxes().empty());
}

}  // namespace

namespace {

// Adds an 8 x 8 grey picture and a 32 x 8 red one to the scene's files. It also clears
// SaveDataDirectory for these save and load tests.
class LayerKeeps : public LayerScene {
 protected:
  void SetUp() override {
    LayerScene::SetUp();
    theAppState.SaveDataDirectory.clear();
    Flat("grey.png", 8, 8, 0x808080);
    Flat("narrow.png", 32, 8, kRed);
  }
  // ScriptLoadSlotReader and the engine's layer_manager are cleared before the base TearDown runs.
  void TearDown() override {
    ScriptLoadSlotReader = nullptr;
    MainScriptEngine.layer_manager = nullptr;
    LayerScene::TearDown();
  }
};

// A colour-keyed picture (an empty mask name) and an additive or subtractive
// one keep drawing as they were loaded after a colour effect is set and
// cleared, and after a save is loaded into a fresh layer.
TEST_F(LayerKeeps, ThePicturesDrawingKindThroughEffectsAndLoads) {
  // Each row loads layer 5 with one drawing kind and gives the colour expected at (2, 2).
  struct Row {
    const char* load;
    uint32_t seen;  // at (2, 2)
  } rows[] = {
      {"GraphicLoad(5, \"red.png\", \"\", 0, 0)\n", kWhite},                            // the key colour is see-through
      {"GraphicLoad(0, \"red.png\")\nGraphicLoadADD(5, \"blue.png\")\n", 0xFF00FF},       // added onto red
      {"GraphicLoad(0, \"red.png\")\nGraphicLoadSUB(5, \"blue.png\", \"grey.png\")\n", 0},  // taken from red
  };
  // Each row starts from an empty manager, so the rows do not see each other's layers.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.load);
    LayerManagerDeleteAll(*manager);
    ASSERT_TRUE(Run(r.load));
    EXPECT_EQ(Pixel(2, 2), r.seen);
    ASSERT_TRUE(Run("GraphicAddColor(5, 64)\nGraphicAddColor(5, 0)\n"));
    EXPECT_EQ(Pixel(2, 2), r.seen);
    // The save is taken after sepia is switched on and off again.
    ASSERT_TRUE(Run("GraphicSepia(5, 1)\nGraphicSepia(5, 0)\nSaveDataSave(1)\n"));
    EXPECT_EQ(Pixel(2, 2), r.seen);
    // Layer 5 is deleted before the load, so the picture comes back in a freshly created layer.
    ASSERT_TRUE(Run("GraphicDelete(5)\nSaveDataLoad(1)\n"));
    EXPECT_EQ(Pixel(2, 2), r.seen);
    EXPECT_TRUE(run.Boxes().empty());
  }
}

// A layer saved while it scrolls comes back where it was and goes on within
// the range it scrolled in: to its target, or round and round.
TEST_F(LayerKeeps, AScrollingLayerGoesOnAfterALoad) {
  // The 32-pixel-wide red picture starts at x 0 on layer 7. In both rows it reaches x 16 by
  // before_save_ms.
  struct Row {
    const char* scroll;
    uint32_t before_save_ms;  // the layer is at x 16 then
    uint32_t after_load_ms;
    int32_t left_edge;        // of the picture afterwards
  } rows[] = {
      {"GraphicScroll(7, 1000, 32, 0)\n", 500, 1000, 32},                  // stops at its target
      {"GraphicScrollLoop(7, 20, 0, 0, 0, 32, 0)\n", 800, 1000, 4},        // 36 wraps round to 4
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.scroll);
    LayerManagerDeleteAll(*manager);
    ASSERT_TRUE(Run(std::string("GraphicLoad(7, \"narrow.png\", 0, 0)\n") + r.scroll));
    {
      CriticalSectionGuard lock(LayerLock);
      LayerManagerUpdate(*manager, r.before_save_ms);
    }
    ASSERT_TRUE(Run("SaveDataSave(1)\n"));
    ASSERT_TRUE(Run("GraphicDelete(7)\nSaveDataLoad(1)\n"));
    EXPECT_EQ(Pixel(15, 2), kWhite);  // where it was
    EXPECT_EQ(Pixel(16, 2), kRed);
    {
      CriticalSectionGuard lock(LayerLock);
      // after_load_ms is walked in 100 ms ticks: ten ticks for 1000 ms.
      for (uint32_t ms = 0; ms < r.after_load_ms; ms += 100) LayerManagerUpdate(*manager, 100);
    }
    // The pixel left of the edge is background, and the edge and the picture's 32nd column are
    // red.
    EXPECT_EQ(Pixel(r.left_edge - 1, 2), kWhite);
    EXPECT_EQ(Pixel(r.left_edge, 2), kRed);
    EXPECT_EQ(Pixel(r.left_edge + 31, 2), kRed);
  }
}

}  // namespace
