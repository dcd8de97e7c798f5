// The frame the player is shown equals a full redraw of the layers: the
// sample game's folder played with a scene of its own that runs a sprite
// animation ending on an empty frame, a text redrawn in a new colour, a
// composition cache over uncovered screen, a scroll, a transition and the
// history view, with every frame compared with a full redraw (the frame
// check) and the frames at its waits looked at.
#include <chrono>
#include <string>
#include <thread>

#include "program_end.h"
#include "sample_game.h"

namespace {

using namespace sample_game;

// Waits of the scene below whose frames are looked at.
constexpr int kTextGreen = 3;     // the text in the colour GlobalFlag[200] names
constexpr int kTextRed = 4;       // the same text after the flag changed and GraphicRefresh
constexpr int kCached = 5;        // no background; the layers up to 5 (none) cached

const char* const kScene =
    "ScriptCall(\"setup.zvs\")\n"
    "GraphicLoad(0, \"bg_street.png\")\n"
    "GraphicLoad(20, \"system\\null.png\")\n"
    "GraphicLoadHide(31, \"system\\game\\minigame_effect.zvg\")\n"
    "KeyWait()\n"
    // The hit burst: four rings growing, then an empty frame, while the
    // wait's icon blinks (each blink draws its own small area again).
    "SpriteCreate(20, 2, 300, 100, 31, 1)\n"
    "KeyWait()\n"
    "GlobalFlag[200] = RGB(0x20C020)\n"
    "TextColorFromGlobalFlag(10, 200)\n"
    "StrOut(\"Hello there\")\n"
    "KeyWait()\n"
    "GlobalFlag[200] = RGB(0xFF0000)\n"
    "GraphicRefresh()\n"
    "KeyWait()\n"
    "GraphicDelete(0)\n"
    "GraphicCache(5)\n"
    "KeyWait()\n"
    "GraphicCacheDelete()\n"
    "GraphicLoad(0, \"bg_hill.png\")\n"
    "GraphicScroll(0, 300, 0, 40)\n"
    "KeyWait()\n"
    "DrawStop()\n"
    "GraphicLoad(0, \"bg_festival.png\", 0, 0)\n"
    "Transition(2, 300)\n"
    "KeyWait()\n"
    "PF()\n"
    "StrOut(\"A second page\")\n"
    "KeyWait()\n"
    "HistoryMode()\n"
    "KeyWait()\n";

// Layers that move by themselves: turned, scaled, faded, waved, petals
// falling, a rule transition, and a turn without end under typed text.
const char* const kMovingScene =
    "ScriptCall(\"setup.zvs\")\n"
    "GraphicLoad(0, \"bg_street.png\")\n"
    "GraphicLoad(5, \"mio.png\", 300, 60)\n"
    "KeyWait()\n"
    "GraphicRotateCenter(5, 100, 100)\n"
    "GraphicRotateScroll(5, 500, 400)\n"
    "KeyWait()\n"
    "GraphicRotate(5, 0)\n"
    "GraphicScaleCenter(5, 100, 100)\n"
    "GraphicScaleScroll(5, 500, 500, 400)\n"
    "KeyWait()\n"
    "GraphicScale(5, 1000, 1000)\n"
    "GraphicTransmittanceScroll(5, 600, 400)\n"
    "KeyWait()\n"
    "GraphicRasterScroll(0, 20, 3, 500, 400)\n"
    "KeyWait()\n"
    "GraphicRasterScroll(0)\n"
    "SakuraEffect(\"petal.zvg\", 120, 6, 7)\n"
    "KeyWait()\n"
    "SakuraEffect()\n"
    "GraphicMove(5, 600, 100)\n"
    "KeyWait()\n"
    "DrawStop()\n"
    "GraphicLoad(0, \"bg_hill.png\")\n"
    "UserTransition(2, \"rule.png\", 400)\n"
    "KeyWait()\n"
    "GraphicRotateScrollLoop(5, 2000, 1000)\n"
    "StrOut(\"Spinning\")\n"
    "KeyWait()\n"
    "GraphicRotateScrollLoop(5)\n"
    "KeyWait()\n";

// Every transition, over the whole screen and over a rectangle: each ends
// on the picture the layers make. (Nothing moves by itself meanwhile: what
// changes while a transition runs is left out of its comparison.)
std::string TransitionsScene() {
  std::string scene =
      "ScriptCall(\"setup.zvs\")\n"
      "GraphicLoad(0, \"bg_street.png\")\n"
      "GraphicLoad(5, \"mio.png\", 300, 60)\n"
      "KeyWait()\n";
  const char* const backgrounds[] = {"bg_hill.png", "bg_festival.png", "bg_street.png"};
  for (int type = 1; type <= 34; ++type) {
    const std::string picture = backgrounds[type % 3];
    const std::string show = type <= 32 ? "Transition(" + std::to_string(type) + ", 60"
                                        : "UserTransition(" + std::to_string(type - 32) + ", \"rule.png\", 200";
    scene += "DrawStop()\nGraphicLoad(0, \"" + picture + "\")\nGraphicMove(5, " + std::to_string(200 + 20 * type) +
             ", 60)\n" + show + ")\n";
    scene += "DrawStop()\nGraphicLoad(0, \"" + std::string(backgrounds[(type + 1) % 3]) + "\")\n" + show +
             (type <= 32 ? ", 100, 50, 777, 555)\n" : ")\n");
  }
  return scene + "KeyWait()\n";
}

// A click away from every button, after the time an animation takes.
const char* const kLaterClick = "wait 500\nclick 200 300\n";

class FullRedraw : public SampleGame {
 protected:
  void SetUp() override {
    SampleGame::SetUp();
    // Screen effects on: the transition animates.
    AppState state;
    state.SetDefaults(nullptr);
    state.text_speed = 0;
    dir_.Write("System.dat", SystemDataSerialize(state, SystemFontSlots{}));
    dir_.Write("start.zvs", kScene);
  }

  // How many pixels of the frame's rectangle are mostly of that channel
  // (0 red, 1 green), as a glyph's inside is.
  int CountStrong(const classSurface& f, int channel, int left, int top, int right, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) {
        const uint32_t c = At(f, x, y);
        const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        if (channel == 0 ? (r > 200 && g < 90 && b < 90) : (g > 150 && r < 90 && b < 90)) ++n;
      }
    return n;
  }
};

TEST_F(FullRedraw, EveryFrameOfTheSceneEqualsAFullRedraw) {
  // The burst's wait lasts a while: the rings run out and the icon blinks.
  std::string input = std::string(kLaterClick) + "wait 1500\nclick 200 300\n";
  for (int i = 0; i < 7; ++i) input += kLaterClick;
  input += "wheel 1\nclick 200 300\n" + std::string(kLaterClick);  // the history view: back a page, then leave
  ASSERT_TRUE(Play(input)) << dir_.Read("out.log");
  EXPECT_EQ(dir_.Read("error.log"), "");
  EXPECT_EQ(FrameChecks(), "");
  ASSERT_GE(FrameCount(), kCached);

  // The text window's text: 48, 70 inside the window at 40, 500.
  const auto green = Frame(kTextGreen), red = Frame(kTextRed);
  EXPECT_GT(CountStrong(*green, 1, 88, 570, 600, 620), 20);
  EXPECT_EQ(CountStrong(*green, 0, 88, 570, 600, 620), 0);
  EXPECT_GT(CountStrong(*red, 0, 88, 570, 600, 620), 20);
  EXPECT_EQ(CountStrong(*red, 1, 88, 570, 600, 620), 0);

  // Without the background the screen above the text window is the
  // window's white, cached or not.
  const auto cached = Frame(kCached);
  for (int x : {0, 640, 1279}) EXPECT_EQ(At(*cached, x, 10), 0xFFFFFFu) << x;
  EXPECT_EQ(At(*cached, 20, 480), 0xFFFFFFu);
}

TEST_F(FullRedraw, EveryFrameOfLayersMovingByThemselvesEqualsAFullRedraw) {
  dir_.Write("start.zvs", kMovingScene);
  std::string input;
  for (int i = 0; i < 11; ++i) input += kLaterClick;
  ASSERT_TRUE(Play(input)) << dir_.Read("out.log");
  EXPECT_EQ(dir_.Read("error.log"), "");
  EXPECT_EQ(FrameChecks(), "");
  ASSERT_EQ(FrameCount(), 11);  // ten waits and the exit
  // A frame shows the scene at the start of its wait: after the fade ran
  // out, the picture is paler than before it.
  EXPECT_NE(Pixels(*Frame(4)), Pixels(*Frame(5)));
  EXPECT_NE(Pixels(*Frame(6)), Pixels(*Frame(8)));  // moved, and the hill came in
}

TEST_F(FullRedraw, EveryTransitionEndsOnAFullRedraw) {
  dir_.Write("start.zvs", TransitionsScene());
  ASSERT_TRUE(Play(std::string(kLaterClick) + kLaterClick)) << dir_.Read("out.log");
  EXPECT_EQ(dir_.Read("error.log"), "");
  EXPECT_EQ(FrameChecks(), "");
  EXPECT_EQ(FrameCount(), 3);  // two waits and the exit
}

// The scenes in a real SDL window on a virtual display, where the check
// also reads back the window's own picture. No input lines are read there:
// automatic play ends each click wait by itself. The history view waits
// for the player whatever the mode, so the first scene stops before it.
TEST_F(FullRedraw, EveryFrameAndTheWindowsPictureInSdlEqualAFullRedraw) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  const std::string scene = kScene;
  struct Case {
    std::string scene;
    int frames;  // the waits and the exit
  };
  for (const Case& c :
       {Case{scene.substr(0, scene.find("HistoryMode()")), 9}, Case{kMovingScene, 11}, Case{TransitionsScene(), 3}}) {
    SCOPED_TRACE(c.scene);
    dir_.Write("start.zvs", "AutoModeSet()\nAutoSpeedSet(600)\n" + c.scene);
    ASSERT_TRUE(PlayInWindow()) << dir_.Read("out.log");
    EXPECT_EQ(dir_.Read("error.log"), "");
    EXPECT_EQ(FrameChecks(), "");
    EXPECT_EQ(FrameCount(), c.frames);
  }
}

// The first scene whole in the window, its history view played with the
// player's own pointer: automatic play ends the click waits, the view
// waits for the player, who sees it and turns the wheel back (the scene's
// history fits in the view: it stays as it is). A click leaves it, and
// automatic play ends the last wait. A right click leaves it too, and
// switches automatic play off: the player clicks the last wait away.
TEST_F(FullRedraw, TheHistoryViewInSdlEqualsAFullRedrawAsThePlayerScrollsAndLeavesIt) {
#if !ZUVO_HAVE_XTEST
  GTEST_SKIP() << "built without the XTest extension's library: no input can be sent to a display";
#endif
  if (!CanRunXvfb()) GTEST_SKIP() << "Xvfb is not installed";
  dir_.Write("start.zvs", "AutoModeSet()\nAutoSpeedSet(600)\n" + std::string(kScene));
  // The view's heading over the game.
  const auto heading = [](WindowPlayer& p) { return Near(p.Colour(570, 45), kHeading); };
  for (int button : {1, 3}) {  // the one that leaves the view
    SCOPED_TRACE(button);
    std::string failed;
    const bool ended = PlayInWindowWith(
        [&](WindowPlayer& p) {
          if (!p.Until("the history view", [&] { return heading(p); })) return false;
          p.Click(640, 360, 4);  // the wheel, away from the player
          // The view takes input once it has drawn itself, and again after
          // each step it takes (the wheel's): a click that comes in between
          // is nobody's, and the player clicks again. Not sooner than a
          // slow build leaves the view: a second right click would open
          // the pop-up menu at the next wait.
          bool left = false;
          for (int i = 0; i < 10 && !left; ++i) {
            p.Click(640, 360, button);
            left = p.Until("the view left", [&] { return !heading(p); }, std::chrono::seconds(5));
          }
          if (!left) return false;
          // The player clicks the last wait away. That wait puts up
          // nothing of its own, and a click that comes before it takes
          // input is nobody's (the view's end and the wait's start are a
          // few milliseconds apart): the player clicks again while the
          // game goes on.
          for (int i = 0; button == 3 && i < 60 && !p.Ended(); ++i) {
            p.Click(200, 300, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
          }
          return true;
        },
        &failed);
    ASSERT_TRUE(ended) << failed << "\n" << dir_.Read("out.log");
    EXPECT_EQ(dir_.Read("error.log"), "");
    EXPECT_EQ(FrameChecks(), "");
    // Eight waits, the view, the last wait and the exit; the view shows
    // again after the wheel when the click comes after it has drawn.
    EXPECT_GE(FrameCount(), 11);
  }
}

}  // namespace
