// Screen effects: the picture shaken by the offset table over black, step
// by step, and put back.
#include <gtest/gtest.h>

#include "graphics/effect.h"
#include "transition_fixture.h"

namespace {

TEST(EffectOffsets, FollowTheTables) {
  struct Case {
    int32_t type, amplitude, step, dx, dy;
  };
  for (const Case& c : {Case{1, 5, 0, 0, 5}, Case{1, 5, 1, 0, -5}, Case{1, 5, 2, 0, 5}, Case{2, 5, 3, -5, 0},
                        Case{3, 4, 0, 4, -4}, Case{3, 4, 1, -4, 4}, Case{4, 4, 0, -4, -4}, Case{4, 4, 3, 4, 4},
                        // type 5 with amplitude 5: d = 2, f = 1; type 6: d = 5, f = 2
                        Case{5, 5, 0, -2, -2}, Case{5, 5, 4, -1, -1}, Case{5, 5, 8, -2, 1}, Case{5, 5, 9, 0, -2},
                        Case{5, 5, 10, -1, 2}, Case{5, 5, 11, 2, -2}, Case{6, 5, 4, -2, -2}, Case{6, 5, 6, 5, -5},
                        Case{6, -5, 10, 2, -5}}) {
    int32_t dx = 99, dy = 99;
    EXPECT_TRUE(EffectOffset(c.type, c.step, c.amplitude, dx, dy));
    EXPECT_EQ(dx, c.dx) << c.type << " step " << c.step;
    EXPECT_EQ(dy, c.dy) << c.type << " step " << c.step;
  }
  int32_t dx = 0, dy = 0;
  EXPECT_FALSE(EffectOffset(1, 4, 5, dx, dy));
  EXPECT_FALSE(EffectOffset(6, 12, 5, dx, dy));
  EXPECT_FALSE(EffectOffset(7, 0, 5, dx, dy));
}

class Effects : public TransitionFixture {};

TEST_F(Effects, VerticalShakeFourStepsOf100Ms) {
  SetUpWindow(64, 32);
  EXPECT_TRUE(WindowEffect(*window, 1, -1, 5));
  ASSERT_EQ(frames.size(), 5u);
  const uint32_t times[5] = {0, 100, 200, 300, 400};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(frames[i].time, times[i]);
  EXPECT_EQ(Pixel(frames[0], 10, 10), OldAt(10, 5));   // moved down by 5
  EXPECT_EQ(Pixel(frames[0], 10, 2), 0u);              // uncovered: black
  EXPECT_EQ(Pixel(frames[1], 10, 10), OldAt(10, 15));  // moved up by 5
  EXPECT_EQ(Pixel(frames[1], 10, 30), 0u);
  // Put back, and the layers' changes wait for the next frame.
  EXPECT_EQ(Pixel(frames[4], 10, 10), OldAt(10, 10));
  EXPECT_EQ(Now(10, 10), OldAt(10, 10));
  EXPECT_FALSE(window->drawing_held.load());
  EXPECT_TRUE(DirtyIsWholeScreen());
}

TEST_F(Effects, QuakeStepsAndTotalTime) {
  SetUpWindow(64, 32);
  EXPECT_TRUE(WindowEffect(*window, 5, -1, 5));
  ASSERT_EQ(frames.size(), 13u);
  EXPECT_EQ(frames[4].time, 200u);
  EXPECT_EQ(Pixel(frames[4], 10, 10), OldAt(11, 11));  // (-1, -1)
  EXPECT_EQ(Pixel(frames[9], 10, 10), OldAt(10, 12));  // (0, -2)
  EXPECT_EQ(frames[12].time, 600u);
  // Under wait type 1 the time is the total: 600 gives steps of 50 ms, an
  // omitted time steps of 0 ms.
  theAppState.TransitionWaitType = 1;
  frames.clear();
  EXPECT_TRUE(WindowEffect(*window, 6, 600, 5));
  ASSERT_EQ(frames.size(), 13u);
  EXPECT_EQ(frames[12].time - frames[0].time, 600u);
  frames.clear();
  EXPECT_TRUE(WindowEffect(*window, 6, -1, 5));
  ASSERT_EQ(frames.size(), 13u);
  EXPECT_EQ(frames[12].time, frames[0].time);
}

TEST_F(Effects, SkipHeldDoesNotShortenAndSkipSettingShakesNothing) {
  SetUpWindow(64, 32);
  window->skip_allowed = 1;
  theAppState.skip_mode = true;
  EXPECT_TRUE(WindowEffect(*window, 2, 10, 3));
  ASSERT_EQ(frames.size(), 5u);
  EXPECT_EQ(Pixel(frames[0], 10, 0), OldAt(7, 0));  // right by 3
  frames.clear();
  theAppState.transition_skip = true;
  window->layer_manager->dirty = SurfaceRect{};
  EXPECT_FALSE(WindowEffect(*window, 2, 10, 3));
  EXPECT_TRUE(frames.empty());
  EXPECT_TRUE(DirtyIsWholeScreen());
  theAppState.transition_skip = false;
  EXPECT_FALSE(WindowEffect(*window, 7, 10, 3));
  EXPECT_TRUE(frames.empty());
}

}  // namespace
