// The sprite commands run from scripts: sprites placed by id into a layer,
// showing patterns of another layer's picture (icons.zvg: pattern 0 red then
// blue, pattern 1 green, pattern 2 red then blue once; 4 x 4 each).
#include <tuple>

#include "layer_commands_fixture.h"
#include "platform/win_codes.h"

namespace {

using SpriteCommands = LayerScene;

struct Step {
  const char* script;
  std::vector<std::tuple<int32_t, int32_t, uint32_t>> pixels;  // x, y, colour
  int32_t id;
  int32_t is;  // SpriteIs(1, id)
};

// Layer 1 (white, 16 x 16) sits at (10, 10); sprite positions are relative
// to it.
TEST_F(SpriteCommands, CreateMoveShowHideReplaceDelete) {
  ASSERT_TRUE(Run("GraphicLoad(1, \"white.png\", 10, 10)\nGraphicLoadHide(20, \"icons.zvg\")\n"));
  const Step steps[] = {
      {"SpriteCreate(1, 7, 2, 3, 20, 1)", {{12, 13, kGreen}, {15, 16, kGreen}, {11, 13, kWhite}, {16, 17, kWhite}}, 7, 1},
      {"SpriteMove(1, 7, 20, 20)", {{30, 30, kGreen}, {12, 13, kWhite}}, 7, 1},
      {"SpriteHide(1, 7)", {{30, 30, kWhite}}, 7, 1},
      {"SpriteShow(1, 7)", {{30, 30, kGreen}}, 7, 1},
      {"SpriteCreate(1, 7, 0, 0, 20, 1)", {{10, 10, kGreen}, {30, 30, kWhite}}, 7, 1},  // replaces it
      {"SpriteCreate(1, 8, 4, 0, 20, 3)", {{14, 10, kWhite}}, 8, 0},                   // no pattern 3
      {"SpriteCreate(1, 7, 0, 0, 99, 1)", {{10, 10, kWhite}}, 7, 0},  // no source: the old one goes all the same
      {"SpriteCreateHide(1, 9, 0, 0, 20, 0)", {{10, 10, kWhite}}, 9, 1},
      {"SpriteShow(1, 9)", {{10, 10, kRed}}, 9, 1},  // made still: the first frame stays
      {"SpriteDelete(1, 9)", {{10, 10, kWhite}}, 9, 0},
      {"SpriteMove(1, 9, 1, 1)\nSpriteShow(5, 9)\nSpriteDelete(1, 9)\nSpriteCreate(5, 1, 0, 0, 20, 0)", {}, 1, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.script);
    ASSERT_TRUE(Run(std::string(s.script) + "\nFlag[1] = SpriteIs(1, " + std::to_string(s.id) + ")\n"));
    EXPECT_EQ(run.Flag(1), s.is);
    for (auto [x, y, colour] : s.pixels) EXPECT_EQ(Pixel(x, y), colour) << x << "," << y;
    EXPECT_LE(L(1)->spriteCount, 1);
  }
  EXPECT_EQ(L(5), nullptr);
  EXPECT_TRUE(run.Boxes().empty());
}

// The sprite of SpriteCreate animates; SpriteMotionWait lasts until it has
// reached its last frame, on the frame tick.
TEST_F(SpriteCommands, MotionWaitFollowsTheAnimation) {
  ASSERT_TRUE(Run("GraphicLoad(1, \"white.png\")\nGraphicLoadHide(20, \"icons.zvg\")\n"
                  "SpriteCreate(1, 3, 0, 0, 20, 2)\nSpriteCreateHide(1, 4, 8, 0, 20, 0)\n"));
  classSprite* s = L(1)->sprites[0].get();
  EXPECT_EQ(s->mode, 4u);  // set by the first frame
  EXPECT_EQ(s->kind, kSpriteLayerPattern);
  EXPECT_EQ(s->commandValue, 3);
  EXPECT_EQ(L(1)->sprites[1]->mode, 0u);
  EXPECT_EQ(Pixel(0, 0), kRed);
  const uint32_t start = clock.Now();
  ASSERT_TRUE(Run("SpriteMotionWait(1, 3)\nSpriteMotionWait(1, 4)\nSpriteMotionWait(1, 99)\n", true));
  EXPECT_EQ(s->currentFrame, 1);
  EXPECT_GE(clock.Now() - start, 100u);
  EXPECT_EQ(Pixel(0, 0), kBlue);
}

struct MotionCase {
  uint32_t mode;
  int32_t frame;
  int32_t seen;
  bool ended;
};

// The end test for each kind of animation mode (two frames).
TEST(SpriteMotionEnd, ByMode) {
  classGraphicLayer layer;
  layer.visible = 1;
  classSurface surface;
  classSprite s;
  s.surface = &surface;
  s.layer = &layer;
  s.visible = 1;
  s.frames.resize(2);
  const MotionCase cases[] = {
      {2, 0, -1, false}, {2, 1, 0, true},  {102, 0, 1, true},  {3, 1, -1, false}, {3, 0, 1, true},
      {7, 1, 0, true},   {4, 0, -1, false}, {104, 1, 0, true}, {5, 1, -1, false}, {105, 0, 1, true},
      {0, 0, -1, true},  {1, 0, -1, true},  {99, 0, -1, true},
  };
  for (const MotionCase& c : cases) {
    s.mode = c.mode;
    s.currentFrame = c.frame;
    EXPECT_EQ(LayerSpriteMotionEnded(s, c.seen), c.ended) << c.mode << " " << c.frame << " " << c.seen;
  }
  // A sprite that cannot move does not keep a wait going.
  s.mode = 2;
  s.currentFrame = 0;
  s.paused = 1;
  EXPECT_TRUE(LayerSpriteMotionEnded(s, -1));
  s.paused = 0;
  layer.visible = 0;
  EXPECT_TRUE(LayerSpriteMotionEnded(s, -1));
}

// Only sprites made by the sprite commands answer to an id.
TEST_F(SpriteCommands, IdsAreTheCommandsOwn) {
  ASSERT_TRUE(Run("GraphicLoad(1, \"white.png\")\n"));
  {
    auto other = std::make_unique<classSprite>();
    other->commandValue = 7;
    other->number = 7;
    CriticalSectionGuard lock(LayerLock);
    LayerAddSprite(*L(1), std::move(other));
  }
  ASSERT_TRUE(Run("Flag[1] = SpriteIs(1, 7)\nGraphicLoadHide(20, \"icons.zvg\")\nSpriteCreate(1, 7, 0, 0, 20, 1)\n"
                  "Flag[2] = SpriteIs(1, 7)\nSpriteDelete(1, 7)\n"));
  EXPECT_EQ(run.Flag(1), 0);
  EXPECT_EQ(run.Flag(2), 1);
  ASSERT_EQ(L(1)->spriteCount, 1);
  EXPECT_EQ(L(1)->sprites[0]->commandByte, 0);  // the other sprite stays
}

// A source picture that has lost its pixels (its name kept, as after a
// save was read) is loaded again for the new sprite.
TEST_F(SpriteCommands, TheSourcePictureIsRestored) {
  ASSERT_TRUE(Run("GraphicLoad(1, \"white.png\")\nGraphicLoadHide(20, \"icons.zvg\")\n"));
  {
    CriticalSectionGuard lock(LayerLock);
    classSurface& img = L(20)->image;
    img.Release();
    img.SetFileName("icons.zvg");
  }
  ASSERT_TRUE(Run("SpriteCreate(1, 1, 0, 0, 20, 1)\n"));
  EXPECT_NE(L(20)->image.colourBits, nullptr);
  EXPECT_EQ(Pixel(0, 0), kGreen);
}

// The 1000th sprite of a layer is refused with the layer's box.
TEST_F(SpriteCommands, ALayerHoldsAtMost999Sprites) {
  ASSERT_TRUE(Run("GraphicLoad(1, \"white.png\")\nGraphicLoadHide(20, \"icons.zvg\")\n"
                  "more\n"
                  "SpriteCreate(1, Flag[1], 0, 0, 20, 1)\n"
                  "Flag[1] = Flag[1] + 1\n"
                  "if (Flag[1] < 1000) { ScriptJump(more) }\n"
                  "Flag[2] = SpriteIs(1, 998)\nFlag[3] = SpriteIs(1, 999)\n"));
  EXPECT_EQ(L(1)->spriteCount, 999);
  EXPECT_EQ(run.Flag(2), 1);
  EXPECT_EQ(run.Flag(3), 0);
  const std::vector<BoxRecord> boxes = run.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Sprite Error");
  EXPECT_EQ(boxes[0].text, "Sprite Out of Limit\n\nGraphicLayerNumber[1]");
  EXPECT_EQ(boxes[0].type, win::MB_OK | win::MB_ICONERROR);
}

}  // namespace
