// Transition patterns on a 128x64 window: pictures at given times of the
// virtual clock, step counts, the end state and the dispatcher's rules.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "base/file_access.h"
#include "graphics/transition.h"
#include "transition_fixture.h"

namespace {

// Short name for the colour the fixture's layer is filled with, which every transition ends on.
constexpr uint32_t N = kNewColour;
// OldAt gives y << 8 | x, which stays below 0x10000 on these windows, so it never yields this
// value.
constexpr uint32_t kOld = 0xFFFFFFFFu;  // in a probe: the old pixel of the same place

struct Probe {
  int32_t x, y;
  uint32_t value;  // kOld: the old picture's pixel at (x, y)
};
// A time in ms after the fixture's start, checked against the last picture presented at or before
// it.
struct Moment {
  uint32_t time;
  std::vector<Probe> probes;
};
struct PatternCase {
  const char* what;
  int32_t type;
  int32_t mode;   // TransitionModeSetting
  int32_t value;  // time given to WindowTransition
  std::vector<Moment> moments;
};
// Lets gtest name each parameter by its description instead of dumping its bytes.
void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.what; }

class Patterns : public TransitionFixture, public ::testing::WithParamInterface<PatternCase> {};

// Each pattern runs to its end first; the recorded presents, stamped by the virtual clock, are
// inspected afterwards. A null rectangle gives the whole window, as opposed to
// RectangleLimitsThePattern.
TEST_P(Patterns, ShowThePicturesOfTheirSteps) {
  const PatternCase& c = GetParam();
  SetUpWindow(128, 64);
  theAppState.TransitionModeSetting = c.mode;
  EXPECT_TRUE(WindowTransition(*window, c.type, c.value, nullptr));
  for (const Moment& m : c.moments) {
    const PresentRecord* r = At(m.time);
    ASSERT_NE(r, nullptr) << "t=" << m.time;
    for (const Probe& p : m.probes) {
      const uint32_t want = p.value == kOld ? OldAt(p.x, p.y) : p.value;
      EXPECT_EQ(Pixel(*r, p.x, p.y), want) << "t=" << m.time << " at " << p.x << "," << p.y;
    }
  }
}

// The old pixel at (x, y) moved towards N by w / 256.
uint32_t B(int32_t x, int32_t y, int32_t w) { return TransitionBlend(OldAt(x, y), N, w, 8); }

// Traced for the cross-fade: step i is presented at (i - 1) x 25 ms with weight 8i out of 256. At
// 0 ms, old pixel 0 moves by 8/256 towards N, giving 0x00070402. At 375 ms step 16 has weight 128,
// giving 0x007F4020. In the slide cases the old picture moves one pixel per ms over 128 ms: at 50
// ms, column 0 shows old column 50 and the new picture starts at column 128 - 50 = 78.
INSTANTIATE_TEST_SUITE_P(
    Table, Patterns,
    ::testing::Values(
        PatternCase{"cross-fade, 32 steps of 25 ms", 2, 2, 100,
                    {{0, {{0, 0, 0x00070402}}}, {375, {{0, 0, 0x007F4020}}}}},
        PatternCase{"dissolve", 1, 2, 50,
                    {{0, {{0, 0, N}, {4, 4, N}, {1, 0, kOld}, {2, 2, kOld}}},
                     {50, {{2, 2, N}, {0, 2, kOld}}},
                     {100, {{0, 2, N}, {3, 3, kOld}}}}},
        PatternCase{"wipe right, strip 4 of 25 ms", 3, 2, 50,
                    {{0, {{3, 10, N}, {4, 10, kOld}}}, {25, {{7, 63, N}, {8, 0, kOld}}}}},
        PatternCase{"wipe right, strip 8 of 20 ms", 3, 2, 20, {{0, {{7, 0, N}, {8, 0, kOld}}}}},
        PatternCase{"wipe left", 4, 2, 50, {{0, {{124, 5, N}, {123, 5, kOld}}}, {25, {{120, 5, N}, {119, 5, kOld}}}}},
        PatternCase{"wipe down", 5, 2, 50, {{0, {{9, 3, N}, {9, 4, kOld}}}}},
        PatternCase{"wipe up", 6, 2, 50, {{0, {{9, 60, N}, {9, 59, kOld}}}}},
        PatternCase{"blinds right", 7, 2, 100,
                    {{0, {{0, 9, N}, {16, 9, N}, {112, 9, N}, {1, 9, kOld}}}, {100, {{1, 9, N}, {17, 9, N}, {2, 9, kOld}}}}},
        PatternCase{"blinds left", 8, 2, 100, {{100, {{15, 9, N}, {31, 9, N}, {14, 9, kOld}, {1, 9, kOld}}}}},
        PatternCase{"blinds down", 9, 2, 100, {{100, {{5, 1, N}, {5, 17, N}, {5, 2, kOld}}}}},
        PatternCase{"blinds up", 10, 2, 100, {{100, {{5, 15, N}, {5, 14, kOld}}}}},
        PatternCase{"soft wipe right", 11, 2, 50,
                    {{0, {{0, 0, N}, {1, 0, kOld}}}, {100, {{15, 0, N}, {16, 0, N}, {32, 0, N}, {1, 0, kOld}}},
                     {750, {{1, 0, kOld}}}, {800, {{1, 0, N}}}}},
        PatternCase{"soft wipe left", 12, 2, 50, {{0, {{127, 0, N}, {126, 0, kOld}}}, {100, {{112, 0, N}, {126, 0, kOld}}}}},
        PatternCase{"soft wipe down", 13, 2, 50, {{100, {{0, 15, N}, {0, 1, kOld}}}}},
        PatternCase{"soft wipe up", 14, 2, 50, {{100, {{0, 48, N}, {0, 62, kOld}}}}},
        PatternCase{"diagonal from top-left", 15, 2, 20,
                    {{20, {{0, 0, B(0, 0, 8)}, {0, 1, B(0, 1, 7)}, {9, 0, kOld}}}, {800, {{0, 0, N}, {0, 63, N}}}}},
        PatternCase{"diagonal from top-right", 16, 2, 20,
                    {{20, {{127, 0, B(127, 0, 8)}, {127, 1, B(127, 1, 7)}, {118, 0, kOld}}}}},
        PatternCase{"diagonal from bottom-right", 18, 2, 20, {{20, {{127, 63, B(127, 63, 8)}, {127, 62, B(127, 62, 7)}}}}},
        PatternCase{"diagonal from bottom-left", 17, 2, 20,
                    {{20, {{0, 63, B(0, 63, 8)}, {0, 62, B(0, 62, 7)}}}}},
        PatternCase{"quadrants 21", 21, 2, 20,
                    {{0, {{0, 0, kOld}, {0, 16, N}, {64, 0, N}, {96, 0, kOld}, {70, 40, N}, {70, 50, kOld}}},
                     {10, {{0, 40, OldAt(32, 40)}, {40, 40, N}, {0, 0, N}, {96, 0, N}}}}},
        PatternCase{"quadrants 22", 22, 2, 20,
                    {{0, {{0, 0, kOld}, {40, 0, N}, {70, 20, N}, {70, 10, kOld}}},
                     {10, {{100, 40, OldAt(68, 40)}, {70, 40, N}, {0, 0, N}, {0, 50, N}}}}},
        PatternCase{"split 23", 23, 2, 20,
                    {{0, {{0, 0, N}, {31, 31, N}, {32, 0, kOld}, {0, 32, kOld}, {127, 63, N}, {95, 63, kOld}}},
                     {10, {{32, 0, N}, {95, 63, N}, {64, 0, kOld}}}}},
        PatternCase{"split 24", 24, 2, 20, {{0, {{127, 0, N}, {95, 0, kOld}, {0, 63, N}, {32, 63, kOld}}}}},
        PatternCase{"split 25", 25, 2, 20, {{0, {{0, 0, N}, {63, 31, N}, {0, 32, kOld}, {64, 63, N}, {64, 0, kOld}}}}},
        PatternCase{"split 26", 26, 2, 20, {{0, {{0, 63, N}, {0, 0, kOld}, {64, 0, N}, {64, 63, kOld}}}}},
        PatternCase{"open across", 27, 2, 20,
                    {{0, {{32, 0, N}, {95, 63, N}, {31, 0, kOld}, {96, 0, kOld}}}, {10, {{0, 0, N}, {127, 63, N}}}}},
        PatternCase{"open up and down", 28, 2, 20, {{0, {{0, 0, N}, {0, 63, N}}}}},
        PatternCase{"slide left, mode 2", 29, 2, 128,
                    {{0, {{0, 0, kOld}}}, {50, {{0, 0, OldAt(50, 0)}, {77, 0, OldAt(127, 0)}, {78, 0, N}}}}},
        PatternCase{"slide right", 30, 2, 128, {{50, {{50, 0, OldAt(0, 0)}, {49, 0, N}}}}},
        PatternCase{"slide up", 31, 2, 64, {{10, {{0, 0, OldAt(0, 10)}, {0, 53, OldAt(0, 63)}, {0, 54, N}}}}},
        PatternCase{"slide down", 32, 2, 64, {{10, {{0, 10, OldAt(0, 0)}, {0, 9, N}}}}},
        // 33 x 128 / 10000 is 0: the offset still moves one pixel at a time
        // and follows the clock.
        PatternCase{"slow slide does not hang", 29, 2, 10000,
                    {{5000, {{0, 0, OldAt(64, 0)}, {63, 0, OldAt(127, 0)}, {64, 0, N}}}}}));

// ---- Step counts --------------------------------------------------------------

struct CountCase {
  const char* what;
  int32_t type, mode, waitType, value, width, height;
  size_t stepPresents;
};
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.what; }

class StepCounts : public TransitionFixture, public ::testing::WithParamInterface<CountCase> {};

// Pixels are not copied, so only the presents are counted. The last present must be the
// whole-screen one, which StepPresents leaves out.
TEST_P(StepCounts, MatchTheTimingRules) {
  const CountCase& c = GetParam();
  SetUpWindow(c.width, c.height);
  recordPixels = false;
  theAppState.TransitionModeSetting = c.mode;
  theAppState.TransitionWaitType = c.waitType;
  EXPECT_TRUE(WindowTransition(*window, c.type, c.value, nullptr));
  EXPECT_EQ(StepPresents(), c.stepPresents);
  ASSERT_FALSE(frames.empty());
  EXPECT_TRUE(frames.back().whole);
}

// Some counts follow from the geometry. A 640 wide wipe with strips of 8 takes 640 / 8 = 80 steps,
// and strips of 4 (value 50, mode 2) take 160. Blocks of 32 on 640x480 are 20 x 15 = 300. Blocks
// of 64 are 10 columns by 8 rows, the last row partial, = 80.
INSTANTIATE_TEST_SUITE_P(
    Table, StepCounts,
    ::testing::Values(
        CountCase{"cross-fade mode 2", 2, 2, 0, 100, 64, 8, 32},
        CountCase{"cross-fade mode 1 (value halved)", 2, 1, 0, 100, 64, 8, 8},
        CountCase{"cross-fade mode 0 (value quartered)", 2, 0, 0, 100, 64, 8, 4},
        CountCase{"wipe of 640 with strip 8", 3, 1, 0, 100, 640, 8, 80},
        CountCase{"wipe of 640, mode 2, value 50", 3, 2, 0, 50, 640, 8, 160},
        CountCase{"soft wipe of 640", 11, 2, 0, 50, 640, 8, 56},
        CountCase{"diagonal wipe 640x480", 15, 1, 0, 50, 640, 480, 172},
        CountCase{"blocks of 64 on 640x480", 19, 2, 0, 1, 640, 480, 80},
        CountCase{"blocks of 32 on 640x480", 20, 2, 0, 1, 640, 480, 300},
        CountCase{"quadrants, mode 2, value 100", 21, 2, 0, 100, 640, 480, 80},
        CountCase{"quadrants, mode 0, value 100", 22, 0, 0, 100, 640, 480, 10},
        CountCase{"split wipe of 640, value 100", 23, 2, 0, 100, 640, 8, 160},  // 80 steps, two strips each
        CountCase{"opening of 640 with strip 64", 27, 2, 0, 10, 640, 8, 10}));  // 5 steps, two strips each

// By the clock: 16 steps due every 10 ms, each present costing 25 ms:
// steps 1, 4, 7, 10 and 13 are presented, the others dropped.
TEST_F(TransitionFixture, TimePacingDropsLateSteps) {
  // Type 1 with value 160 is the 16-step pattern due every 10 ms; with each present costing 25 ms,
  // the steps between presents become overdue and are dropped.
  SetUpWindow(64, 8);
  recordPixels = false;
  theAppState.TransitionWaitType = 2;
  costPerPresent = 25;
  EXPECT_TRUE(WindowTransition(*window, 1, 160, nullptr));
  EXPECT_EQ(StepPresents(), 5u);
}

// With no cost per present, the gaps come only from the transition's own 16 ms sleeps, so each
// present shows the step due at that time.
TEST_F(TransitionFixture, CrossFadeByTheClockDrawsTheStepsThatAreDue) {
  SetUpWindow(64, 8);
  theAppState.TransitionWaitType = 2;
  EXPECT_TRUE(WindowTransition(*window, 2, 256, nullptr));  // step i due at i ms, 16 ms sleeps
  // One present before the first step, then steps 1, 17, 33, ... 241, and
  // the last step, late but drawn: the fade ends on the new picture.
  ASSERT_EQ(StepPresents(), 18u);
  // The first present comes before any step and still shows the old picture.
  EXPECT_EQ(Pixel(frames[0], 3, 2), OldAt(3, 2));
  EXPECT_EQ(Pixel(frames[1], 3, 2), TransitionBlend(OldAt(3, 2), N, 1, 8));
  // After the first 16 ms sleep, steps 2 to 16 are passed over, and step 17, with weight 17, is
  // drawn.
  EXPECT_EQ(frames[2].time, 16u);
  EXPECT_EQ(Pixel(frames[2], 3, 2), TransitionBlend(OldAt(3, 2), N, 17, 8));
  EXPECT_EQ(Pixel(frames[16], 3, 2), TransitionBlend(OldAt(3, 2), N, 241, 8));
  EXPECT_EQ(Pixel(frames[17], 3, 2), N);
  EXPECT_EQ(Pixel(frames.back(), 3, 2), N);
  EXPECT_EQ(frames.back().time, frames[17].time);  // no sleep after the late step
}

// Type 1 has 16 steps. Its last step comes after 15 step waits: 15 x 100 = 1500 ms in mode 2,
// halved and quartered in modes 1 and 0.
TEST_F(TransitionFixture, ModeScalesTheDuration) {
  SetUpWindow(64, 8);
  recordPixels = false;
  for (auto [mode, last] : {std::pair{2, 1500u}, std::pair{1, 750u}, std::pair{0, 375u}}) {
    frames.clear();
    theAppState.TransitionModeSetting = mode;
    const uint32_t start = TickMs();
    EXPECT_TRUE(WindowTransition(*window, 1, 100, nullptr));  // 16 steps of 100, 50 or 25 ms
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[frames.size() - 2].time - (start - kStart), last) << "mode " << mode;
    // The whole run ends one more step wait after the last step: 1500 x 16 / 15 = 1600 ms in mode
    // 2.
    EXPECT_EQ(TickMs() - start, last * 16 / 15) << "mode " << mode;
  }
}

// Quartering 40 gives 10 ms. One present costing 16 ms moves the clock past the end, so the slide
// stops after its first step.
TEST_F(TransitionFixture, ShortSlideInModeZeroEndsAfterOneFrame) {
  SetUpWindow(128, 8);
  recordPixels = false;
  theAppState.TransitionModeSetting = 0;
  costPerPresent = 16;
  EXPECT_TRUE(WindowTransition(*window, 29, 40, nullptr));  // 10 ms after quartering
  EXPECT_EQ(StepPresents(), 1u);
}

// The fixed seed makes the block order repeatable. A 128x64 window holds 4 x 2 = 8 blocks of 32 x
// 32, and every present must add exactly 1024 new pixels, so no block is drawn twice.
TEST_F(TransitionFixture, BlocksEachAddOneBlockOfTheNewPicture) {
  SetUpWindow(128, 64);
  RandomSeed(7);
  EXPECT_TRUE(WindowTransition(*window, 20, 10, nullptr));
  ASSERT_EQ(StepPresents(), 8u);
  size_t previous = 0;
  for (size_t k = 0; k < 8; ++k) {
    size_t fresh = 0;
    for (uint32_t p : frames[k].pixels) fresh += p == N ? 1 : 0;
    EXPECT_EQ(fresh, previous + 32 * 32) << "step " << k;
    previous = fresh;
  }
}

// ---- End state -------------------------------------------------------------------

class EveryType : public TransitionFixture, public ::testing::WithParamInterface<int32_t> {};

// Every type leaves drawing released and the whole screen dirty, whether or not its last present
// was complete.
TEST_P(EveryType, EndsWithTheScreenDirtyAndTheNewPicture) {
  SetUpWindow(128, 64);
  recordPixels = false;
  const int32_t type = GetParam();
  EXPECT_TRUE(WindowTransition(*window, type, 40, nullptr));
  EXPECT_FALSE(window->drawing_held.load());
  EXPECT_TRUE(DirtyIsWholeScreen());
  // Every pattern that runs to its end leaves the new picture, except the
  // soft margins of the diagonal wipes, the quadrants and slides, which
  // the next frame completes.
  const bool complete = !(type >= 15 && type <= 18) && type != 21 && type != 22 && type < 29;
  if (complete) {
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) ASSERT_EQ(Now(x, y), N) << "type " << type << " at " << x << "," << y;
  }
  // Rendering composes the layer onto the screen again, which completes the patterns that left
  // margins.
  ASSERT_TRUE(WindowRender(*window));
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) ASSERT_EQ(Now(x, y), N) << "type " << type << " at " << x << "," << y;
}

// Range excludes its end, so types 1 to 32 are run.
INSTANTIATE_TEST_SUITE_P(AllTypes, EveryType, ::testing::Range(1, 33));

// ---- Dispatcher ------------------------------------------------------------------

TEST(TransitionTimes, DefaultsAndScaling) {
  struct Case {
    int32_t type, waitType, want;
  };
  // The expected defaults depend on both the type and the wait type; wait type 2 gives 1000 ms for
  // each type listed here.
  for (const Case& c : {Case{1, 0, 50}, Case{2, 0, 100}, Case{6, 0, 50}, Case{7, 0, 100}, Case{14, 0, 50},
                        Case{19, 0, 50}, Case{20, 0, 10}, Case{21, 0, 100}, Case{28, 0, 100}, Case{29, 0, 1000},
                        Case{2, 1, 1000}, Case{3, 1, 50}, Case{3, 2, 1000}, Case{20, 2, 1000}})
    EXPECT_EQ(TransitionDefaultTime(c.type, c.waitType), c.want) << c.type << "/" << c.waitType;
  // Mode 0 quarters a time but keeps it at least 1, so 3 / 4 = 0 becomes 1. Mode 1 halves it, mode
  // 2 keeps it, and 0 stays 0.
  EXPECT_EQ(TransitionScaleTime(3, 0), 1);
  EXPECT_EQ(TransitionScaleTime(100, 0), 25);
  EXPECT_EQ(TransitionScaleTime(100, 1), 50);
  EXPECT_EQ(TransitionScaleTime(100, 2), 100);
  EXPECT_EQ(TransitionScaleTime(0, 2), 0);
}

TEST(TransitionBlend, MovesTwoChannelsAtATime) {
  EXPECT_EQ(TransitionBlend(0, 0x00FF8040, 128, 8), 0x007F4020u);
  EXPECT_EQ(TransitionBlend(0x00FF8040, 0, 128, 8), 0x007F4020u);
  EXPECT_EQ(TransitionBlend(0x00123456, 0x00ABCDEF, 256, 8), 0x00ABCDEFu);
  EXPECT_EQ(TransitionBlend(0x00123456, 0x00ABCDEF, 0, 8), 0x00123456u);
  EXPECT_EQ(TransitionBlend(0x00000000, 0x00FF8040, 101, 8), 0x00643219u);
}

// A mode setting of -1 or a set transition_skip makes the call return false with no presents, yet
// drawing is released and the whole screen marked dirty.
TEST_F(TransitionFixture, NothingAnimatesWithoutEffectsButTheScreenIsDirty) {
  SetUpWindow(64, 8);
  for (int32_t setting : {0, 1}) {
    theAppState.TransitionModeSetting = setting == 0 ? -1 : 2;
    theAppState.transition_skip = setting == 1;
    // Clearing the dirty rectangle makes each setting show that it marks the screen itself.
    window->layer_manager->dirty = SurfaceRect{};
    EXPECT_FALSE(WindowTransition(*window, 3, 50, nullptr));
    EXPECT_FALSE(window->drawing_held.load());
    EXPECT_TRUE(DirtyIsWholeScreen());
    EXPECT_EQ(Now(0, 0), OldAt(0, 0));
  }
  EXPECT_TRUE(frames.empty());
}

// Type 33 is unknown, so the call returns false but still marks the screen dirty. A rectangle
// starting at x = 70 on a 64 wide window clips to nothing; the call returns true and draws
// nothing.
TEST_F(TransitionFixture, UnknownTypeAndEmptyRectangleDrawNothing) {
  SetUpWindow(64, 8);
  EXPECT_FALSE(WindowTransition(*window, 33, 50, nullptr));
  EXPECT_TRUE(DirtyIsWholeScreen());
  window->layer_manager->dirty = SurfaceRect{};
  const SurfaceRect outside{70, 0, 90, 8};  // empty once limited to the window
  EXPECT_TRUE(WindowTransition(*window, 1, 50, &outside));
  EXPECT_FALSE(window->drawing_held.load());
  EXPECT_TRUE(DirtyIsWholeScreen());
  EXPECT_EQ(Now(63, 0), OldAt(63, 0));
}

// With no layer manager the call returns false before doing anything: drawing_held keeps the value
// set here, and nothing is presented.
TEST_F(TransitionFixture, WithoutALayerManagerNothingHappens) {
  SetUpWindow(64, 8);
  window->layer_manager.reset();
  window->drawing_held = true;
  EXPECT_FALSE(WindowTransition(*window, 1, 50, nullptr));
  EXPECT_TRUE(window->drawing_held.load());
  EXPECT_TRUE(frames.empty());
}

// Right and bottom are exclusive: columns 8 to 15 change, while 7 and 16 keep the old picture.
TEST_F(TransitionFixture, RectangleLimitsThePattern) {
  SetUpWindow(64, 8);
  const SurfaceRect r{8, 0, 16, 8};
  EXPECT_TRUE(WindowTransition(*window, 1, 10, &r));
  EXPECT_EQ(Now(8, 0), N);
  EXPECT_EQ(Now(15, 7), N);
  EXPECT_EQ(Now(7, 0), OldAt(7, 0));
  EXPECT_EQ(Now(16, 0), OldAt(16, 0));
}

// With skipping allowed and skip mode on, only the first strip of 8 columns is presented. The
// whole screen is still left dirty, so the next render can finish the picture.
TEST_F(TransitionFixture, SkipEndsAfterTheFirstStep) {
  SetUpWindow(64, 8);
  window->skip_allowed = 1;
  theAppState.skip_mode = true;
  EXPECT_TRUE(WindowTransition(*window, 3, 20, nullptr));
  EXPECT_EQ(frames.size(), 1u);  // the first strip, and no final present
  EXPECT_EQ(Now(7, 0), N);
  EXPECT_EQ(Now(8, 0), OldAt(8, 0));
  EXPECT_TRUE(DirtyIsWholeScreen());
}

// A pending quit request stops the slide after its first present.
TEST_F(TransitionFixture, QuitRequestStopsAPattern) {
  SetUpWindow(64, 8);
  theAppState.quit_request = true;
  EXPECT_TRUE(WindowTransition(*window, 29, 1000, nullptr));
  EXPECT_EQ(frames.size(), 1u);
}

// Every pattern that runs to its end leaves the new picture on the screen
// with its last present, paced by steps or by the clock, on a screen whose
// sides are no multiple of any strip: the render after it has nothing to
// add.
TEST_F(TransitionFixture, EveryPatternThatRunsToItsEndEndsOnTheNewPicture) {
  // Sides of 101 and 61 leave partial strips and blocks at the edges. Both step pacing and clock
  // pacing are checked for every type.
  for (int32_t wait_type : {0, 2}) {
    for (int32_t type = 1; type <= 32; ++type) {
      SCOPED_TRACE("type " + std::to_string(type) + ", wait type " + std::to_string(wait_type));
      SetUpWindow(101, 61);
      recordPixels = true;
      theAppState.TransitionWaitType = wait_type;
      // A 3 ms cost per present makes the clock-paced runs drop steps, so the last present must
      // still be complete after steps were skipped.
      costPerPresent = 3;
      EXPECT_TRUE(WindowTransition(*window, type, 20, nullptr));
      ASSERT_FALSE(frames.empty());
      EXPECT_TRUE(frames.back().whole);
      int32_t old_left = 0;
      for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) old_left += Pixel(frames.back(), x, y) != N;
      EXPECT_EQ(old_left, 0);
      // The settings are restored before the next SetUpWindow, which saves whatever is current;
      // otherwise it would save this run's wait type.
      TearDown();
      // The recording vector is reused by the next setup, so old presents would otherwise be
      // counted again.
      frames.clear();
    }
  }
}

}  // namespace
