// The history view's items as the player meets them: the display-only areas
// of AreaSetHistoryIndicate, the right button's sound, where a page's voice
// icon stands, and the replay of a voice without a slot set by the game.
#include <string>
#include <vector>

#include "audio/sound_fixtures.h"
#include "graphics/pixels.h"
#include "platform/win_codes.h"
#include "platform/window.h"
#include "history_scene.h"
#include "sound_device_scope.h"

namespace {

constexpr uint32_t kNormalColour = 0xC00000;  // pattern 0 of the icon layer
constexpr uint32_t kHoverColour = 0x00C000;   // pattern 1
constexpr uint32_t kBackground = 0x102030;
constexpr int32_t kIconLayer = 30;
constexpr int32_t kIconSide = 16;

// A point of the present surface, sampled at each drawing of the view.
struct Probe {
  int32_t x = 0, y = 0;
  std::vector<int32_t> positions;
  std::vector<uint32_t> colours;
};
Probe g_probe;

void Sample(classScriptEngine&, int32_t position) {
  g_probe.positions.push_back(position);
  g_probe.colours.push_back(At(theMainWindow.present_surface, g_probe.x, g_probe.y) & 0xFFFFFF);
}

// The voice player of the tests: what was asked for.
std::vector<std::pair<std::string, int32_t>> g_replayed;
bool RecordReplay(const std::string& voice, int32_t slot) {
  g_replayed.push_back({voice, slot});
  return true;
}

class HistoryItemsScene : public HistoryScene {
 protected:
  void SetUp() override {
    HistoryScene::SetUp();
    // The right click leaves the view instead of opening the pop-up menu.
    theAppState.PopmenuDisableHistoryMode = true;
    g_probe = Probe{};
    g_replayed.clear();
    HistoryViewShown = Sample;
    IconLayer();
  }
  void TearDown() override {
    classSoundManager& m = run.engine().sound_manager;
    m.groups.clear();
    m.voice_group_ids.clear();
    SoundHistoryVoiceGroupsSet({});
    HistoryScene::TearDown();
  }

  // Layer 1: the whole screen in the background colour, as a game has one.
  void Background() {
    classGraphicLayer* background = LayerCreate(Layers(), 1);
    background->image.Create(640, 480, 32);
    SetPixels(background->image, std::vector<uint32_t>(640 * 480, kBackground));
    LayerSetVisible(*background, 1);
  }

  // Layer 30: an image with two 16 x 16 patterns, 0 in the normal colour and
  // 1 in the hover colour.
  void IconLayer() {
    classGraphicLayer* icons = LayerCreate(Layers(), kIconLayer);
    TwoPatternImage(icons->image, kIconSide, kNormalColour, kHoverColour);
    ASSERT_EQ(icons->image.patterns.patternCount, 2);
  }
};

TEST_F(HistoryItemsScene, AHistoryIndicateAreaShowsItsPatternAndAClickOnItLeavesTheView) {
  Background();
  Page("A");
  Page("B");
  Page("C");
  g_probe.x = 305;
  g_probe.y = 205;
  // The exit area stands elsewhere, so that a click on nothing stays in the
  // view. Area 5 shows patterns 0 and 1 of layer 30 at (300, 200); the
  // click-wait indicate area 6 is no item of the view.
  const std::string script =
      "AreaSetHistoryExit(10, 600, 0, 639, 10)\n"
      "AreaSetHistoryIndicate(5, 10, 300, 200, 315, 215, 30, 300, 200, 0, 1)\n"
      "AreaSetIndicate(6, 10, 400, 300, 415, 315)\n"
      "HistoryMode()\n";
  StartUi("wheel 1\nmove 500 400\nclick 500 400\nclick 405 305\nwheel 1\nclick 305 205\n");
  ASSERT_TRUE(run.RunText(script));
  EXPECT_EQ(g_probe.positions, (std::vector<int32_t>{2, 1, 0}));  // the clicks beside it drew nothing
  // The area's pattern shows from the view's first wait on: not yet at the
  // first drawing.
  EXPECT_EQ(g_probe.colours, (std::vector<uint32_t>{kBackground, kNormalColour, kNormalColour}));
  // The click on the area left the view: the input was not used up (which
  // closes the window).
  EXPECT_FALSE(theAppState.quit_request.load());
  // Its pattern went with the view.
  ASSERT_TRUE(WindowRenderLocked(theMainWindow));
  EXPECT_EQ(At(theMainWindow.present_surface, 305, 205) & 0xFFFFFF, kBackground);
}

// The window's procedure in the pointer tests: the main window's, and after
// each pointer move the probe's point of the frame the window shows.
std::vector<uint32_t> g_after_moves;
intptr_t SampleAfterMoves(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  const intptr_t answer = theMainWindow.WindowProc(message, wParam, lParam);
  if (message == win::WM_MOUSEMOVE) {
    CriticalSectionGuard lock(LayerLock);
    const classSurface& shown = theMainWindow.present_surface;
    g_after_moves.push_back(shown.colourBits ? At(shown, g_probe.x, g_probe.y) & 0xFFFFFF : 0xFF000000);
  }
  return answer;
}

class HistoryPointerScene : public HistoryItemsScene {
 protected:
  void SetUp() override {
    HistoryItemsScene::SetUp();
    g_after_moves.clear();
  }
  void OnUiWindowCreated() override { HostSetWindowProc(SampleAfterMoves); }
};

// The pointer over a history indicate area shows the area's hover pattern
// on the screen; off the area its normal pattern comes back.
TEST_F(HistoryPointerScene, AHistoryIndicateAreaUnderThePointerShowsItsHoverPattern) {
  Background();
  Page("A");
  Page("B");
  g_probe.x = 305;
  g_probe.y = 205;
  // A key the view does not know ends each batch of moves.
  StartUi("move 305 205\nmove 310 210\nkey 65\nmove 500 400\nkey 65\nmove 312 212\nkey 65\nrclick 5 5\n");
  ASSERT_TRUE(run.RunText("AreaSetHistoryIndicate(5, 10, 300, 200, 315, 215, 30, 300, 200, 0, 1)\nHistoryMode()\n"));
  StopUi();
  EXPECT_FALSE(theAppState.quit_request.load());  // the right button left the view
  // Onto the area, within it, off it, back onto it, and the right click's
  // move to its own point.
  EXPECT_EQ(g_after_moves,
            (std::vector<uint32_t>{kHoverColour, kHoverColour, kNormalColour, kHoverColour, kNormalColour}));
}

// The top row of the scroll bar's thumb in the frame shown at each drawing
// of the view (-1: not shown), looked for down the bar's column.
constexpr int32_t kBarColumn = 608;
std::vector<int32_t> g_thumb_tops;
void SampleThumb(classScriptEngine&, int32_t) {
  const classSurface& shown = theMainWindow.present_surface;
  int32_t top = -1;
  for (int32_t y = 0; y < shown.height && top < 0; ++y)
    if ((At(shown, kBarColumn, y) & 0xFFFFFF) == kNormalColour) top = y;
  if (g_thumb_tops.empty() || g_thumb_tops.back() != top) g_thumb_tops.push_back(top);
}

// The scroll bar's layer stands 100 below the screen's top: the thumb, 16
// high, stays on the bar's track (screen 120..400) at every position and
// under the pointer while it is dragged.
TEST_F(HistoryItemsScene, TheScrollBarsThumbStaysOnItsTrackInALayerBelowTheTop) {
  Background();
  classGraphicLayer* bar = LayerCreate(Layers(), 70);
  bar->image.Create(640, 380, 32);
  SetPixels(bar->image, std::vector<uint32_t>(640 * 380, kBackground));
  LayerSetPosition(*bar, 0, 100);
  LayerSetVisible(*bar, 1);
  Page("A");
  Page("B");
  Page("C");
  g_thumb_tops.clear();
  HistoryViewShown = SampleThumb;
  // The wheel goes back a page; the click on the bar at y 150 drags the
  // thumb's centre there (the first page).
  StartUi("wheel 1\nclick 610 150\nrclick 5 5\n");
  ASSERT_TRUE(run.RunText("AreaSetHistoryScrollBarV(70, 600, 20, 620, 300, 30, 600, 0, 0, 0, -1)\nHistoryMode()\n"));
  EXPECT_FALSE(theAppState.quit_request.load());  // the right button left the view
  // Hidden at the first drawing (the newest page: its centre at 400 - 8);
  // the middle page: its band starts at 120 + 264 / 2 = 252, the centre;
  // then under the pointer.
  EXPECT_EQ(g_thumb_tops, (std::vector<int32_t>{-1, 252 - 8, 150 - 8}));
}

TEST_F(HistoryItemsScene, TheRightButtonLeavesWithTheSecondSoundOfAreaSetHistoryMouseR) {
  struct Case {
    const char* area;
    std::vector<std::string> calls;
  } cases[] = {
      {"", {}},
      // The 14-value form: sound 2 is slot 45.
      {"AreaSetHistoryMouseR(10, 0, 0, 10, 10, -1, 0, 0, -1, -1, -1, 44, 45, 46)\n", {"play"}},
      {"AreaSetHistoryMouseR(10, 0, 0, 10, 10, -1, 0, 0, -1, -1, -1, 44, 45, 46)\nAreaSetHistoryMouseR()\n", {}},
  };
  Page("A");
  SoundDeviceOn device(run.engine().sound_manager);
  run.AddFile("click.wav", sound_test::ConstantWave(4410, 1000));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.area);
    AreaReset();
    RestartUi("rclick 5 5\n");
    ASSERT_TRUE(run.RunText(std::string("SoundLoad(45, \"click.wav\")\n") + c.area + "HistoryMode()\n"));
    EXPECT_EQ(g_probe.positions.size(), 1u);
    g_probe.positions.clear();
    EXPECT_FALSE(theAppState.quit_request.load());  // the right click left
    EXPECT_EQ(PlayAndStopCalls(), c.calls);
    AudioHeadlessClearCallLog();
  }
}

TEST_F(HistoryItemsScene, TheVoiceIconStandsWhereItsPositionTypePutsIt) {
  LayerSetPosition(*window, 100, 200);
  window->textRect = SurfaceRect{10, 5, 250, 101};
  LayerTextHome(*window);
  MessageOutput.pending_voice = "v.ogg";
  // Lines of 2, 4 and 1 characters 12 wide and 24 high: the page's
  // rectangle runs to x 48 and y 72; its first line ends at 24, its last
  // record at 12.
  Page("AB\nCDEF\nG");
  HistoryVoicePlayer = RecordReplay;
  struct Case {
    int32_t type;
    int32_t x, y;  // the icon's top-left in the text rectangle
  } cases[] = {
      {3, 48, 0},
      {5, 48, 72 - kIconSide},
      {6, 24, 0},              // the right end of the first line
      {7, 12, 72 - kIconSide},  // the right end of the last record, at the bottom
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    theAppState.HistorySoundIconPositionType = c.type;
    const int32_t left = 100 + 10 + c.x, top = 200 + 5 + c.y;
    g_probe = Probe{left + kIconSide - 1, top + kIconSide - 1, {}, {}};
    g_replayed.clear();
    // A click on the icon's top-left corner replays the voice; the click
    // beside it leaves.
    RestartUi("click " + std::to_string(left) + " " + std::to_string(top) + "\nclick " +
              std::to_string(left - 1) + " " + std::to_string(top) + "\n");
    ASSERT_TRUE(run.RunText("HistorySoundIconSet(30, 0, 1)\nHistoryMode()\n"));
    // Its bottom-right corner, drawn again after the replay.
    EXPECT_EQ(g_probe.colours, (std::vector<uint32_t>{kNormalColour, kNormalColour}));
    ASSERT_EQ(g_replayed.size(), 1u);
    EXPECT_EQ(g_replayed[0].first, "v.ogg");
  }
}

TEST_F(HistoryItemsScene, WithoutASlotSetTheSoundManagerPlaysTheVoiceInASlotOfItsOwn) {
  SoundDeviceOn device(run.engine().sound_manager);
  run.AddFile("voice.wav", sound_test::ConstantWave(44100, 1000));  // 1 s
  run.AddFile("other.wav", sound_test::ConstantWave(4410, 1000));
  LayerSetPosition(*window, 100, 200);
  window->textRect = SurfaceRect{10, 5, 250, 101};
  LayerTextHome(*window);
  MessageOutput.pending_voice = "voice.wav";
  Page("AB");
  theAppState.HistorySoundIconPositionType = 0;  // the icon at the page's top-left: (110, 205)
  // Two clicks on the icon: the second replay stops the first.
  StartUi("click 111 206\nclick 111 206\nrclick 5 5\n");
  ASSERT_TRUE(run.RunText("SoundGroupSet(1, 20, 29)\nHistorySoundGroupSet(1)\nSoundLoad(20, \"other.wav\")\n"
                          "HistorySoundIconSet(30, 0, 1)\nHistorySoundNumberSet()\nHistoryMode()\n"));
  EXPECT_EQ(PlayAndStopCalls(), (std::vector<std::string>{"play", "stop", "play"}));
  // The voice plays under the voice group's first number, in a slot the game
  // does not see: the game's slot 20 keeps its own sound.
  classSoundManager& m = run.engine().sound_manager;
  ASSERT_NE(m.FindSlot(20), nullptr);
  EXPECT_EQ(m.FindSlot(20)->GetFileList(), "other.wav");
  int playing = 0;
  for (const auto& s : m.slots)
    if (s->GetPlayState() != 0) {
      ++playing;
      EXPECT_EQ(s->number, 20);
      EXPECT_EQ(s->GetFileList(), "voice.wav");
    }
  EXPECT_EQ(playing, 1);
}

}  // namespace
