// User transitions: a rule image's grey levels decide when each pixel
// changes; a missing or small rule image counts as level 0 where it has no
// pixels.
#include <gtest/gtest.h>

#include "graphics/transition.h"
#include "transition_fixture.h"

namespace {

constexpr uint32_t N = kNewColour;

class UserTransitions : public TransitionFixture {
 public:
  // Grey level 2x at column x (rows all alike), over width x height.
  void MakeRamp(classSurface& rule, int32_t width, int32_t height) {
    rule.Create(width, height, 32);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const uint32_t g = static_cast<uint32_t>(2 * x);
        // Channels that average to the level: (g-1) + g + (g+1).
        Put(rule, x, y, g == 0 ? 0u : ((g - 1) << 16 | g << 8 | (g + 1)));
      }
  }
  void ExpectAllNew() {
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) ASSERT_EQ(Now(x, y), N) << x << "," << y;
  }
};

TEST_F(UserTransitions, CutChangesBrightPixelsFirst) {
  SetUpWindow(128, 64);
  classSurface rule;
  MakeRamp(rule, 128, 64);
  EXPECT_TRUE(WindowUserTransition(*window, 1, rule, 256, nullptr));
  // Step k (1..256) is drawn at k - 1 ms; it shows the new pixel where
  // level + k > 254.
  const PresentRecord* r = At(99);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Pixel(*r, 78, 5), N);
  EXPECT_EQ(Pixel(*r, 77, 5), OldAt(77, 5));
  r = At(0);
  EXPECT_EQ(Pixel(*r, 127, 0), N);
  EXPECT_EQ(Pixel(*r, 126, 0), OldAt(126, 0));
  // The window is rendered at the end: the whole new picture, nothing dirty.
  ExpectAllNew();
  EXPECT_FALSE(window->drawing_held.load());
  EXPECT_GE(window->layer_manager->dirty.left, window->layer_manager->dirty.right);
}

TEST_F(UserTransitions, BlendCrossesA256LevelBand) {
  SetUpWindow(128, 64);
  classSurface rule;
  MakeRamp(rule, 128, 64);
  EXPECT_TRUE(WindowUserTransition(*window, 2, rule, 256, nullptr));
  const PresentRecord* r = At(99);  // step 100: v = level + 200 - 255
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Pixel(*r, 27, 3), OldAt(27, 3));                              // v = -1
  EXPECT_EQ(Pixel(*r, 28, 3), TransitionBlend(OldAt(28, 3), N, 1, 8));     // v = 1
  EXPECT_EQ(Pixel(*r, 78, 3), TransitionBlend(OldAt(78, 3), N, 101, 8));   // v = 101
  EXPECT_EQ(Pixel(*r, 127, 3), TransitionBlend(OldAt(127, 3), N, 199, 8)); // v = 199
  ExpectAllNew();
}

TEST_F(UserTransitions, MissingRuleImageCountsAsLevelZero) {
  SetUpWindow(64, 16);
  classSurface missing;  // a rule file that did not load
  EXPECT_TRUE(WindowUserTransition(*window, 1, missing, 256, nullptr));
  EXPECT_EQ(Pixel(*At(253), 40, 9), OldAt(40, 9));
  EXPECT_EQ(Pixel(*At(254), 40, 9), N);
  ExpectAllNew();
}

TEST_F(UserTransitions, RuleImageSmallerThanTheScreen) {
  SetUpWindow(64, 16);
  classSurface rule;
  rule.Create(32, 8, 32);
  for (int32_t i = 0; i < 32 * 8; ++i) rule.colourBits[i] = 0x00FFFFFF;
  EXPECT_TRUE(WindowUserTransition(*window, 1, rule, 256, nullptr));
  const PresentRecord* r = At(0);
  EXPECT_EQ(Pixel(*r, 31, 7), N);
  EXPECT_EQ(Pixel(*r, 32, 7), OldAt(32, 7));
  EXPECT_EQ(Pixel(*r, 31, 8), OldAt(31, 8));
  ExpectAllNew();
}

TEST_F(UserTransitions, NoEffectsRendersAtOnce) {
  SetUpWindow(64, 16);
  classSurface rule;
  MakeRamp(rule, 64, 16);
  theAppState.TransitionModeSetting = -1;
  EXPECT_FALSE(WindowUserTransition(*window, 1, rule, 256, nullptr));
  EXPECT_TRUE(frames.empty());
  ExpectAllNew();
  window->layer_manager.reset();
  EXPECT_FALSE(WindowUserTransition(*window, 1, rule, 256, nullptr));
}

// Late steps are dropped, but not the last: the transition's own last
// frame is the whole new picture, whatever the rule, cut or blended.
TEST_F(UserTransitions, TheLastStepIsDrawnEvenWhenLate) {
  for (int32_t type : {1, 2}) {
    SCOPED_TRACE(type);
    SetUpWindow(64, 16);
    classSurface rule;
    MakeRamp(rule, 64, 16);
    costPerPresent = 7;  // step k is due before k ms: steps 1, 8, 15, ... 253 are drawn, the rest late
    EXPECT_TRUE(WindowUserTransition(*window, type, rule, 256, nullptr));
    ASSERT_GE(frames.size(), 2u);
    ASSERT_LT(frames.size(), 100u);
    const PresentRecord& last = frames.back();
    EXPECT_TRUE(last.whole);
    for (int32_t x : {0, 1, 30, 63}) EXPECT_EQ(Pixel(last, x, 7), N) << x;
    TearDown();
    frames.clear();
  }
}

}  // namespace
