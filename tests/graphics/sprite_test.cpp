#include "graphics/sprite.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/msgbox.h"
#include "platform/win_codes.h"

namespace {

// A show frame: source x = id, width 1, wait, mode field.
SpriteFrame Show(int32_t id, int32_t wait, int32_t mode = 0) { return SpriteFrame{id, 0, 1, 1, wait, mode, 0, 0}; }
SpriteFrame Jump(int32_t to) { return SpriteFrame{to, 0, 0, 0, 0, 0, 0, 1}; }
SpriteFrame Switch(int32_t to) { return SpriteFrame{to, 0, 0, 0, 0, 0, 0, 2}; }

// A surface whose pattern table holds the given patterns.
void SetPatterns(classSurface& s, const std::vector<std::vector<SpriteFrame>>& patterns) {
  std::vector<uint8_t> bytes;
  auto put = [&](int32_t v) {
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
  };
  for (const auto& p : patterns) {
    for (const auto& f : p)
      for (int32_t v : {f.x, f.y, f.width, f.height, f.wait, f.mode, f.unused, f.command}) put(v);
    for (int k = 0; k < 8; ++k) put(0);
  }
  s.patterns.Parse(bytes.data(), bytes.size());
}

// Runs the tick's rule for one sprite: subtract, catch up when due.
void Tick(classSprite& s, int32_t ms) {
  const bool due = ms >= s.remainingWait;
  s.remainingWait -= ms;
  if (due) s.CatchUp();
}

struct ModeCase {
  uint32_t mode;
  std::vector<int32_t> shown;  // source x after 0, 100, 200, ... ms
};

TEST(SpriteAnimation, ModesStepThroughFrames) {
  classSurface surface;
  SetPatterns(surface, {{Show(10, 100), Show(11, 100), Show(12, 100)}});
  const ModeCase cases[] = {
      {0, {10, 10, 10, 10, 10}},     {1, {10, 10, 10, 10, 10}},     {2, {10, 11, 12, 10, 11}},
      {6, {10, 11, 12, 10, 11}},     {3, {10, 12, 11, 10, 12}},     {4, {10, 11, 12, 12, 12}},
      {5, {12, 11, 10, 10, 10}},     {102, {10, 11, 12, 10, 11}},   {105, {12, 11, 10, 10, 10}},
      {99, {10, 10, 10, 10, 10}},
  };
  for (const auto& c : cases) {
    classSprite s;
    ASSERT_TRUE(s.SetPattern(&surface, 0, 0, 0, c.mode, 1));
    std::vector<int32_t> shown{s.source.left};
    for (size_t i = 1; i < c.shown.size(); ++i) {
      Tick(s, 100);
      shown.push_back(s.source.left);
    }
    EXPECT_EQ(shown, c.shown) << "mode " << c.mode;
  }
  classSprite once;
  once.SetPattern(&surface, 0, 0, 0, 4, 1);
  for (int i = 0; i < 3; ++i) Tick(once, 100);
  EXPECT_EQ(once.source.left, 12);
  EXPECT_EQ(once.remainingWait, kSpriteHoldForever);
}

TEST(SpriteAnimation, AddingModesKeepToTheClock) {
  classSurface surface;
  SetPatterns(surface, {{Show(10, 100), Show(11, 100), Show(12, 100)}});
  classSprite add, set;
  add.SetPattern(&surface, 0, 0, 0, 102, 1);
  set.SetPattern(&surface, 0, 0, 0, 2, 1);
  Tick(add, 130);
  Tick(set, 130);
  EXPECT_EQ(add.source.left, 11);
  EXPECT_EQ(add.remainingWait, 70);   // reached 30 ms late
  EXPECT_EQ(set.remainingWait, 100);  // shown 100 ms from now
  // A late tick of 250 ms passes a whole frame in mode 102.
  Tick(add, 250);
  EXPECT_EQ(add.source.left, 10);
  EXPECT_EQ(add.remainingWait, 20);
}

TEST(SpriteAnimation, FrameRecordsChangeModeJumpAndSwitch) {
  classSurface surface;
  SetPatterns(surface, {{Show(10, 0), Show(11, 0), Show(12, 100), Show(13, 100, 4), Show(14, 100)},
                        {Show(20, 100), Jump(0)},
                        {Show(30, 100), Switch(0)},
                        {Show(40, 100), Jump(7)},
                        {Show(50, 0), Jump(0)}});
  classSprite s;
  s.SetPattern(&surface, 0, 0, 0, 2, 1);
  EXPECT_EQ(s.source.left, 12);  // frames of wait 0 are passed over at the start
  Tick(s, 100);
  EXPECT_EQ(s.source.left, 13);
  EXPECT_EQ(s.mode, 4u);  // the frame's mode turns the loop into once forward
  Tick(s, 100);
  Tick(s, 100);
  Tick(s, 100);
  EXPECT_EQ(s.source.left, 14);

  classSprite j;
  j.SetPattern(&surface, 1, 0, 0, 2, 1);
  Tick(j, 100);
  EXPECT_EQ(j.source.left, 20);  // the jump shows frame 0 again
  EXPECT_EQ(j.currentFrame, 0);

  classSprite sw;
  sw.SetPattern(&surface, 2, 0, 0, 2, 1);
  Tick(sw, 100);
  EXPECT_EQ(sw.patternNumber, 0);
  EXPECT_EQ(sw.FrameCount(), 5);

  // A jump outside the frames is refused and passed over like an empty frame.
  classSprite bad;
  bad.SetPattern(&surface, 3, 0, 0, 2, 1);
  Tick(bad, 100);
  EXPECT_EQ(bad.source.left, 40);
  EXPECT_EQ(bad.currentFrame, 0);
  EXPECT_EQ(bad.remainingWait, 100);
  // Frames that never wait do not loop for ever.
  classSprite spin;
  spin.SetPattern(&surface, 4, 0, 0, 2, 1);
  Tick(spin, 100);
  EXPECT_EQ(spin.source.left, 50);
}

TEST(SpriteAnimation, OneFrameHoldsForEver) {
  classSurface surface;
  SetPatterns(surface, {{Show(10, 5)}});
  classSprite s;
  s.SetPattern(&surface, 0, 0, 0, 2, 1);
  EXPECT_EQ(s.remainingWait, kSpriteHoldForever);
  EXPECT_FALSE(s.CatchUp());
}

TEST(SpriteAnimation, PatternNumbersOutOfRange) {
  classSurface surface;
  surface.SetFileName("chara.zvg");
  SetPatterns(surface, {{Show(10, 100), Show(11, 100)}});
  classSprite s;
  EXPECT_FALSE(s.SetPattern(&surface, 1, 0, 0, 2, 1));
  EXPECT_FALSE(s.SetPattern(&surface, -1, 0, 0, 2, 1));
  EXPECT_FALSE(s.SetPattern(nullptr, 0, 0, 0, 2, 1));
  EXPECT_EQ(s.surface, nullptr);
  ASSERT_TRUE(s.SetPattern(&surface, 0, 0, 0, 2, 1));
  BoxCapture boxes;
  EXPECT_TRUE(s.ChangePattern(3));
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].caption, "Sprite CharacterNomber Error");
  EXPECT_EQ(boxes.Boxes()[0].text, "SurfaceFileName:chara.zvg\n SpriteCharacterNomber :3\n");
  EXPECT_EQ(boxes.Boxes()[0].type, win::MB_OK | win::MB_ICONWARNING);
  EXPECT_EQ(s.FrameCount(), 0);
  EXPECT_EQ(s.source.left, 10);  // still shows its last rectangle
  EXPECT_TRUE(s.ChangePattern(0));
  EXPECT_EQ(s.FrameCount(), 2);
  EXPECT_EQ(boxes.Count(), 1u);
}

TEST(SpriteAnimation, ExplicitFramesAndAssign) {
  classSurface surface;
  const SpriteFrame frames[] = {Show(1, 10), Show(2, 10)};
  classSprite s;
  ASSERT_TRUE(s.SetFrames(&surface, 3, 4, 2, 1, frames, 2));
  EXPECT_EQ(s.patternNumber, -1);
  EXPECT_EQ(s.FrameCount(), 2);
  classSprite copy;
  copy.Assign(s);
  Tick(copy, 10);
  EXPECT_EQ(copy.source.left, 2);
  EXPECT_EQ(s.source.left, 1);  // the copy has frames of its own
  classSprite none;
  none.SetFrames(nullptr, 0, 0, 2, 1, frames, 2);
  EXPECT_EQ(none.FrameCount(), 0);
}

// Frame tables as a damaged file may hold them: any command, any target,
// any wait. Animation must end every step and stay inside the frames.
TEST(SpriteAnimation, HostileFrameTablesStayBounded) {
  std::mt19937 rng(1234);
  auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  const uint32_t modes[] = {0, 1, 2, 3, 4, 5, 6, 7, 102, 103, 104, 105, 106, 107, 42};
  for (int round = 0; round < 300; ++round) {
    std::vector<std::vector<SpriteFrame>> patterns(static_cast<size_t>(pick(1, 4)));
    for (auto& p : patterns) {
      p.resize(static_cast<size_t>(pick(1, 6)));
      for (auto& f : p) {
        f.x = pick(-3, 8);
        f.width = 1;
        f.wait = pick(-50, 120);
        f.mode = pick(0, 3) == 0 ? static_cast<int32_t>(modes[pick(0, 14)]) : 0;
        f.command = pick(0, 4) == 0 ? pick(1, 3) : 0;
      }
    }
    classSurface surface;
    SetPatterns(surface, patterns);
    classSprite s;
    s.SetPattern(&surface, pick(0, static_cast<int32_t>(patterns.size()) - 1), 0, 0, modes[pick(0, 14)], 1);
    for (int t = 0; t < 40; ++t) {
      Tick(s, pick(0, 300));
      if (s.FrameCount() > 0) {
        ASSERT_GE(s.currentFrame, 0);
        ASSERT_LT(s.currentFrame, s.FrameCount());
      }
    }
  }
}

}  // namespace
