// The rhythm mini-game played whole from a script: a headless window with
// its UI thread (messages and frame ticks), the virtual clock, pictures
// written into the game folder, and the lane keys driven on the clock.
// What the player sees is read from frames: those the window writes at its
// input waits, those the transitions present, and the layers composed at
// chosen moments of the play.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "game/game_commands.h"
#include "game/rhythm.h"
#include "graphics/compose.h"
#include "graphics/frame_sync.h"
#include "graphics/image_files.h"
#include "graphics/layer.h"
#include "graphics/pixels.h"
#include "graphics/presenter.h"
#include "graphics/transition.h"
#include "platform/clock.h"
#include "platform/frame_png.h"
#include "platform/window.h"
#include "shell/main_window.h"
#include "ui_thread_scene.h"

namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;

// Colours of the test pictures.
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kBackground = 0x000040;
constexpr uint32_t kBoard = 0x808000;
constexpr uint32_t kGood = 0x00C0C0;
constexpr uint32_t kBad = 0xC000C0;
constexpr uint32_t kEffect = 0xFF8000;
constexpr uint32_t kGameLayer = 0x306030;  // the game's own picture (red = blue: a fill takes either order)
constexpr uint32_t kLaneColours[kMiniGameLaneCount] = {0xFF0000, 0xFFFF00, 0xFFFFFF, 0x00FF00, 0x0000FF};
constexpr int32_t kNoteSize = 16;
constexpr int32_t kCharacterSize = 40;
// Pattern k of every character is drawn in this colour.
uint32_t CharacterColour(int32_t pattern) { return 0x102030u * static_cast<uint32_t>(pattern + 1); }

std::vector<uint8_t> Png(uint32_t width, uint32_t height, const std::function<uint32_t(uint32_t x)>& colour_at) {
  PngSpec spec;
  spec.width = width;
  spec.height = height;
  std::vector<uint8_t> row;
  for (uint32_t x = 0; x < width; ++x) {
    const uint32_t c = colour_at(x);
    row.insert(row.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
  }
  spec.rows.assign(height, row);
  return MakePng(spec);
}

std::vector<uint8_t> Plain(uint32_t colour, uint32_t width = kWidth, uint32_t height = kHeight) {
  return Png(width, height, [colour](uint32_t) { return colour; });
}

// A sprite picture of `patterns` square cells side by side, cell k in
// colour_of(k), each cell a pattern of one frame.
std::vector<uint8_t> Cells(int32_t patterns, int32_t size, const std::function<uint32_t(int32_t)>& colour_of) {
  ZvgSpec z;
  z.colour = Png(static_cast<uint32_t>(patterns * size), static_cast<uint32_t>(size),
                 [&](uint32_t x) { return colour_of(static_cast<int32_t>(x) / size); });
  for (int32_t k = 0; k < patterns; ++k) {
    const int32_t frame[8] = {k * size, 0, size, size, 0, 0, 0, 0};
    for (int32_t v : frame) PutLe(z.table, z.table.size(), static_cast<uint32_t>(v), 4);
    PutLe(z.table, z.table.size(), 0, 4);  // an all-zero record ends the pattern
    z.table.resize(z.table.size() + 28, 0);
  }
  return MakeZvg(z);
}

const char* const kButtons[kMiniGameLaneCount] = {"red", "yellow", "white", "green", "blue"};
const char* const kCharacters[kMiniGameLaneCount] = {"pelia", "korimi", "sifaru", "rolena", "tavi"};

void WritePictures(const ScratchDir& dir) {
  dir.Write("system/black.png", Plain(kBlack));
  dir.Write("system/null.png", Plain(kBlack, 1, 1));
  dir.Write("system/game/minigame_bg01.png", Plain(kBackground));
  dir.Write("system/game/minigame_wait.png", Plain(kBoard));
  dir.Write("system/game/minigame_finish_good.png", Plain(kGood));
  dir.Write("system/game/minigame_finish_bad.png", Plain(kBad));
  dir.Write("system/game/minigame_effect.zvg", Cells(2, kNoteSize, [](int32_t) { return kEffect; }));
  for (int i = 0; i < kMiniGameLaneCount; ++i) {
    const uint32_t c = kLaneColours[i];
    dir.Write(std::string("system/game/minigame_button_") + kButtons[i] + ".zvg",
              Cells(1, kNoteSize, [c](int32_t) { return c; }));
    dir.Write(std::string("system/game/minigame_") + kCharacters[i] + ".zvg", Cells(6, kCharacterSize, CharacterColour));
  }
}

// Each channel within 3 of the wanted colour's.
void ExpectNear(uint32_t got, uint32_t want) {
  for (int shift : {16, 8, 0})
    EXPECT_NEAR(static_cast<int>(got >> shift & 0xFF), static_cast<int>(want >> shift & 0xFF), 3)
        << std::hex << got << " for " << want;
}

// ---- The lane keys and what the play shows, on the clock ----

// Each key is down in [down, up) of the play's time (ms since the music
// started).
struct KeySpan {
  uint32_t vk;
  int64_t down;
  int64_t up;
};

// A frame composed from the layers at a moment of the play.
struct Snapshot {
  int64_t at;
  classSurface frame;
};

// Shared with the key reader, which the game thread calls under LayerLock.
struct PlayProbe {
  std::vector<KeySpan> keys;
  std::vector<int64_t> snapshot_times;  // ascending
  std::vector<std::unique_ptr<Snapshot>> snapshots;
  std::function<void(int64_t)> at_each_step;
  uint32_t music_start = 0;  // the clock when the music started
  int64_t now = -1;          // -1 before the music; then the play's time
  int64_t last = -1;
  classGraphicLayerManager* manager_seen = nullptr;
  int32_t wait_type_seen = -1;
  bool skip_seen = true;
  bool load_asked = false;  // the load was requested (once: the load's own dissolve presents too)
};
PlayProbe* g_probe = nullptr;

// The keys are read once before the music starts (the clock then is the
// start) and once a step per lane after it, 'Z' first.
bool ProbeKeyIsDown(uint32_t vk) {
  PlayProbe& p = *g_probe;
  if (p.now < 0 && vk == 'Z' && p.music_start == 0) {
    p.music_start = TickMs();
    p.manager_seen = theMainWindow.layer_manager.get();
    p.wait_type_seen = theAppState.TransitionWaitType;
    p.skip_seen = theAppState.skip_mode.load();
    p.now = 0;
    return false;
  }
  if (vk == 'Z') {
    p.now = static_cast<uint32_t>(TickMs() - p.music_start);
    if (p.now != p.last) {
      p.last = p.now;
      if (p.at_each_step) p.at_each_step(p.now);
      while (!p.snapshot_times.empty() && p.now >= p.snapshot_times.front()) {
        auto s = std::make_unique<Snapshot>();
        s->at = p.now;
        s->frame.Create(kWidth, kHeight, 32);
        LayerManagerComposeAllLocked(*theMainWindow.layer_manager, s->frame, SurfaceRect{0, 0, kWidth, kHeight});
        p.snapshots.push_back(std::move(s));
        p.snapshot_times.erase(p.snapshot_times.begin());
      }
    }
  }
  for (const KeySpan& k : p.keys)
    if (k.vk == vk && p.now >= k.down && p.now < k.up) return true;
  return false;
}

// The colour at (x, y) of every frame a transition presents.
struct PresentProbe {
  int32_t x = 0, y = 0;
  std::vector<uint32_t> colours;
};
PresentProbe* g_presents = nullptr;
void RecordPresent(classWindow& w, const PresentRect*) {
  if (g_presents && w.present_surface.colourBits) g_presents->colours.push_back(At(w.present_surface, g_presents->x, g_presents->y));
}

class RhythmScene : public UiThreadScene {
 protected:
  VirtualClock clock{1000};
  PlayProbe probe;
  PresentProbe presents;
  uint32_t ui_last_tick = 0;  // UI thread: the clock at its last frame tick

  void SetUp() override {
    GameCommandsRegister();
    theAppState.game_width = kWidth;
    theAppState.game_height = kHeight;
    theAppState.TransitionWaitType = 0;
    theAppState.TransitionModeSetting = 0;  // quartered fades keep the test quick
    theAppState.transition_skip = false;
    theMainWindow.drawing_held = false;
    UseClientSize(kWidth, kHeight);
    ui_pass_sleep = std::chrono::microseconds(200);
    g_probe = &probe;
    g_presents = &presents;
    MiniGameKeyIsDown = ProbeKeyIsDown;
    TransitionPresentHook = RecordPresent;
    // The game's own layers: a picture on layer 5.
    theMainWindow.layer_manager = std::make_unique<classGraphicLayerManager>();
    run.engine().layer_manager = theMainWindow.layer_manager.get();
    classGraphicLayer* own = LayerCreate(*theMainWindow.layer_manager, 5);
    own->image.Create(kWidth, kHeight, 32);
    SurfaceFill(&own->image, kGameLayer);
    own->visible = 1;
  }

  void TearDown() override {
    StopUi();
    MiniGameKeyIsDown = HostAsyncKeyState;
    TransitionPresentHook = nullptr;
    g_probe = nullptr;
    g_presents = nullptr;
    unsetenv("ZUVORUN_FRAMES");
    run.engine().layer_manager = nullptr;
    theMainWindow.layer_manager = std::make_unique<classGraphicLayerManager>();
    UiThreadScene::TearDown();
  }

  // The UI thread: the headless window at the game size, its messages and
  // a frame tick whenever the clock has moved; each frame shown at an input
  // wait is written to "frames". Null input: unattended (a click at every
  // wait).
  void StartUi(const char* input = nullptr) {
    setenv("ZUVORUN_FRAMES", (run.dir().path() / "frames").c_str(), 1);
    if (input)
      UiThreadScene::StartUi(std::string(input));
    else
      UiThreadScene::StartUi();
  }

  void OnUiWindowCreated() override {
    Direct3DStart();
    ui_last_tick = TickMs();
  }
  void OnUiPass() override {
    const uint32_t now = TickMs();
    if (now != ui_last_tick) WindowFrameTick(theMainWindow, now - ui_last_tick);
    ui_last_tick = now;
  }

  // Runs the statement as Flag[1] = ... and answers Flag[1]. The run goes
  // on after it unless the player quits.
  int32_t Play(const std::string& call) {
    run.AddText("song.txt", song);
    const bool ran = run.RunText("Flag[1] = -99\nFlag[1] = " + call + "\n");
    EXPECT_EQ(ran, !theAppState.quit_request.load());
    return run.Flag(1);
  }

  // A frame the window wrote at an input wait (1 = the first).
  std::unique_ptr<classSurface> Frame(int n) {
    auto f = std::make_unique<classSurface>();
    EXPECT_TRUE(f->LoadGraphic("frames/" + FramePngName(static_cast<uint32_t>(n)))) << "frame " << n;
    return f;
  }

  std::string song = "MusicTotalTime,2000\n";
};

// ---- The ready board ----

TEST_F(RhythmScene, TheReadyBoardDropsInAndWaitsForAClick) {
  WritePictures(run.dir());
  // The click comes 4 s after the board's wait starts.
  StartUi("wait 4000\nclick 640 360\n");
  probe.snapshot_times = {10};
  const uint32_t before = TickMs();
  EXPECT_EQ(Play("GamePart_PlayMusic(\"song.txt\")"), 0);
  // Two fades of 250 ms (quartered), the board's drop, the 4 s wait.
  EXPECT_GE(probe.music_start - before, 4000u + 2 * 250 + 300);
  // The frame of the board's wait shows the board over the whole screen,
  // half see-through (transmittance 500) over the background; once the
  // music plays it has gone.
  const auto board_frame = Frame(1);
  const classSurface& board = *board_frame;
  ASSERT_EQ(board.width, kWidth);
  ASSERT_EQ(probe.snapshots.size(), 1u);
  const classSurface& play = probe.snapshots[0]->frame;
  for (auto [x, y] : {std::pair{5, 5}, {640, 360}, {1270, 715}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    ExpectNear(At(board, x, y), 0x404020);
    EXPECT_EQ(At(play, x, y), kBackground);
  }
  for (const BoxRecord& b : run.Boxes()) ADD_FAILURE() << b.caption << ": " << b.text;
}

// ---- The play ----

TEST_F(RhythmScene, AnswersTheHitsOnAPrivateManagerAndPutsEverythingBack) {
  WritePictures(run.dir());
  song = "SuccessBorder,1\nStartDelay,100\n1,400,0\n3,900,0\n5,1400,0\nSoundFile,none.ogg\n";
  probe.keys = {{'Z', 480, 520}, {'X', 1000, 1010}, {'C', 1700, 1800}};
  classGraphicLayerManager* const game = theMainWindow.layer_manager.get();
  theAppState.skip_mode = true;
  StartUi();
  EXPECT_EQ(Play("GamePart_PlayMusic(\"song.txt\", 5)"), 2);
  // During play the window showed a manager of the game's own, with
  // TransitionWaitType 1 and skipping off; afterwards everything is back.
  ASSERT_NE(probe.manager_seen, nullptr);
  EXPECT_NE(probe.manager_seen, game);
  EXPECT_EQ(probe.wait_type_seen, 1);
  EXPECT_FALSE(probe.skip_seen);
  EXPECT_EQ(theMainWindow.layer_manager.get(), game);
  EXPECT_EQ(run.engine().layer_manager, game);
  EXPECT_EQ(theAppState.TransitionWaitType, 0);
  EXPECT_TRUE(theAppState.skip_mode.load());
  // The music went into slot 1, streaming, and is left there.
  const classSoundSlot* music = run.engine().sound_manager.FindSlot(1);
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music->GetFileList(), "none.ogg");
  EXPECT_EQ(music->streaming, 1);
  // The play ended once the total time (100 + 1400 + 5000 ms) had passed.
  EXPECT_GT(probe.last, 6500);
  EXPECT_LT(probe.last, 6600);
  for (const BoxRecord& b : run.Boxes()) ADD_FAILURE() << b.caption << ": " << b.text;
  EXPECT_EQ(Play("GamePart_PlayMusic()"), 0);
}

TEST_F(RhythmScene, TheGameSoundFadesOutWhileTheMusicTakesItsSlot) {
  WritePictures(run.dir());
  song = "SoundFile,none.ogg\n";
  StartUi();
  // Slot 1 holds the game's sound.
  classSoundManager& sounds = run.engine().sound_manager;
  classSoundSlot* old = sounds.GetSlot(1);
  probe.at_each_step = [&](int64_t now) {
    if (now != 10) return;
    // No sound thread runs here: the old sound is still there beside the
    // music, fading out from 1000 over 1000 ms, and goes at the fade's end.
    int fading = 0;
    for (const auto& slot : sounds.slots)
      if (slot.get() == old && old->stop_at_fade_end && old->delete_at_fade_end && old->fade_step == -1.0) ++fading;
    EXPECT_EQ(fading, 1);
    EXPECT_EQ(old->volume, 1000);
    EXPECT_NE(sounds.FindSlot(1), old);
  };
  Play("GamePart_PlayMusic(\"song.txt\")");
  EXPECT_GT(probe.last, 10);
  const classSoundSlot* music = sounds.FindSlot(1);
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music->GetFileList(), "none.ogg");
}

// A settings file that cannot be read plays five seconds without notes. A
// click given before the game does not cut its first fades short.
TEST_F(RhythmScene, AMissingFileRunsFiveSecondsWithoutNotes) {
  WritePictures(run.dir());
  StartUi();
  theMainWindow.left_button.count = 3;
  theMainWindow.left_button.taken = 0;
  const uint32_t before = TickMs();
  EXPECT_EQ(Play("GamePart_PlayMusic(\"missing.txt\")"), 0);
  EXPECT_GT(probe.last, 5000);
  EXPECT_LT(probe.last, 5100);
  // Two whole fades of 250 ms (quartered) and the board's drop.
  EXPECT_GE(probe.music_start - before, 2u * 250 + 300);
  EXPECT_EQ(theMainWindow.left_button.taken, theMainWindow.left_button.count.load());
  for (const BoxRecord& b : run.Boxes()) ADD_FAILURE() << b.caption << ": " << b.text;
}

// Where a note, a character or an effect shows at a moment of the play:
// ms per pixel 6, lane 5's character in its other look, every lane's note
// due at 1000 ms and only lane 3's hit.
TEST_F(RhythmScene, NotesSlideDownTheirTracksAndTheStageReacts) {
  WritePictures(run.dir());
  song = "1,1000,0\n2,1000,0\n3,1000,0\n4,1000,0\n5,1000,0\n";
  probe.keys = {{'X', 1000, 1010}};
  struct Case {
    int64_t at;
    int32_t x, y;  // top-left of the note, character or effect
    uint32_t colour;
    const char* what;
  } cases[] = {
      // Track at y 10 / 6 + 536 = 537; the lane-1 note at -(1000 - 34) / 6.
      {10, 451, 376, kLaneColours[0], "lane 1 at 10 ms"},
      {600, 473, 475, kLaneColours[0], "lane 1 at 600 ms"},
      {600, 545, 470, kLaneColours[1], "lane 2 at 600 ms"},
      {600, 607, 470, kLaneColours[2], "lane 3 at 600 ms"},
      {600, 673, 470, kLaneColours[3], "lane 4 at 600 ms"},
      {600, 742, 475, kLaneColours[4], "lane 5 at 600 ms"},
      {600, 9, 11, CharacterColour(0), "lane 1's character"},
      {600, 9, 571, CharacterColour(3), "lane 5's character, other look"},
      {600, 558, 491, kBackground, "no effect before a hit"},
      {1100, 492, 558, kLaneColours[0], "lane 1 at 1100 ms, not yet missed"},
      {1100, 607, 553, kBackground, "lane 3's note, hit: hidden"},
      {1100, 558, 491, kEffect, "lane 3's effect"},
      {1100, 9, 291, CharacterColour(1), "lane 3's character after the hit"},
      {1200, 9, 11, CharacterColour(2), "lane 1's character after the miss"},
      {1200, 9, 571, CharacterColour(5), "lane 5's character after the miss, other look"},
  };
  probe.snapshot_times = {10, 600, 1100, 1200};
  StartUi();
  EXPECT_EQ(Play("GamePart_PlayMusic(\"song.txt\", -1, 6, 0, 0, 0, 0, 1)"), 1);
  ASSERT_EQ(probe.snapshots.size(), 4u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Snapshot* shot = nullptr;
    for (const auto& s : probe.snapshots)
      if (s->at == c.at) shot = s.get();
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(At(shot->frame, c.x + 8, c.y + 8), c.colour);
    // The note's left edge: one pixel further left is not the note.
    if (c.what[0] == 'l' && c.what[5] == ' ' && c.colour != kBackground) {
      EXPECT_NE(At(shot->frame, c.x - 1, c.y + 8), c.colour);
    }
  }
}

// Pass mark 12 over twelve notes of lane 3: twelve hits show the good
// finish, eleven the bad one, which falls and bounces to rest at the top.
TEST_F(RhythmScene, ThePassMarkChoosesTheGoodOrTheBadFinish) {
  WritePictures(run.dir());
  song.clear();
  for (int n = 0; n < 12; ++n) song += "3," + std::to_string(1000 + 200 * n) + ",0\n";
  struct Case {
    int hits;
    bool good;
  } cases[] = {{12, true}, {11, false}};
  presents.x = 640;
  presents.y = 715;
  StartUi();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hits);
    probe = PlayProbe{};
    presents.colours.clear();
    for (int n = 0; n < c.hits; ++n) probe.keys.push_back({'X', 1000 + 200 * n, 1000 + 200 * n + 20});
    EXPECT_EQ(Play("GamePart_PlayMusic(\"song.txt\", 12)"), c.hits);
    int good = 0, bad = 0;
    for (uint32_t p : presents.colours) {
      if (p == kGood) ++good;
      if ((p >> 16 & 0xFF) > 0x80 && (p >> 8 & 0xFF) == 0 && (p & 0xFF) > 0x80) ++bad;
    }
    EXPECT_EQ(good > 0, c.good);
    EXPECT_EQ(bad > 0, !c.good);
  }
}

// A load request during play ends the play and every wait after it; the
// game's own layers come back on the screen.
TEST_F(RhythmScene, ALoadRequestEndsTheGameEarly) {
  WritePictures(run.dir());
  song = "3,500,0\n3,4000,0\n";
  probe.keys = {{'X', 500, 510}};
  probe.at_each_step = [](int64_t now) {
    if (now == 1000) theAppState.load_request = true;
  };
  StartUi();
  EXPECT_EQ(Play("GamePart_PlayMusic(\"song.txt\")"), 1);
  EXPECT_EQ(probe.last, 1000);
  // No 3 s pause and no fades after the request.
  EXPECT_LT(TickMs() - probe.music_start, 1500u);
  theAppState.load_request = false;
  EXPECT_EQ(theMainWindow.layer_manager.get(), run.engine().layer_manager);
  // The next frame shows the game's picture again.
  clock.Advance(16);
  WaitUiPass();
  CriticalSectionGuard lock(LayerLock);
  EXPECT_EQ(At(theMainWindow.present_surface, 640, 360), kGameLayer);
}

// A request to leave ends every wait of the game at once: the ready board
// (the window closed there), the play (a return to the title) and the
// finish (a load while its fade plays: no pause, no closing fade).
TEST_F(RhythmScene, ARequestToLeaveEndsEveryWait) {
  WritePictures(run.dir());
  song = "3,500,0\n3,2000,0\n";
  struct Case {
    const char* what;
    const char* input;          // null: a click at every wait
    int64_t play_request_at;    // ms of play; -1: none
    bool load_at_finish;        // at the first frame of the finish's fade
    int32_t hits;
    int64_t last_step_at_most;  // of the play
  } cases[] = {
      {"closed at the ready board", "", -1, false, 0, 10},
      {"return to the title during play", nullptr, 1000, false, 1, 1000},
      {"load during the finish", nullptr, -1, true, 2, 7100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    probe = PlayProbe{};
    probe.keys = {{'X', 500, 510}, {'X', 2000, 2010}};
    const int64_t request_at = c.play_request_at;
    probe.at_each_step = [request_at](int64_t now) {
      if (now == request_at) theAppState.reset_request = true;
    };
    const bool load_at_finish = c.load_at_finish;
    TransitionPresentHook = load_at_finish ? +[](classWindow&, const PresentRect*) {
      if (g_probe->last > 7000 && !g_probe->load_asked) {
        g_probe->load_asked = true;
        theAppState.load_request = true;
      }
    } : nullptr;
    StartUi(c.input);
    EXPECT_EQ(Play("GamePart_PlayMusic(\"song.txt\")"), c.hits);
    const uint32_t end = TickMs();
    StopUi();
    EXPECT_LE(probe.last, c.last_step_at_most);
    // Nothing waited after the request: not the 3 s pause, not a fade.
    EXPECT_LT(end - probe.music_start, static_cast<uint32_t>(probe.last) + 1000);
    EXPECT_EQ(theMainWindow.layer_manager.get(), run.engine().layer_manager);
    theAppState.quit_request = false;
    theAppState.reset_request = false;
    theAppState.load_request = false;
    unsetenv("ZUVORUN_INPUT");
  }
}

// Keys pressed through the input file reach the play as the keyboard's
// presses: the ready board takes the click, then each "key" line comes once
// the pause before it is over, and hits the note due then.
TEST_F(RhythmScene, KeyLinesOfTheInputFileHitTheNotesDueWhenTheyArePressed) {
  WritePictures(run.dir());
  song = "3,1000,0\n3,3000,0\n";
  struct Case {
    const char* what;
    const char* input;
    int32_t hits;
  } cases[] = {
      {"a press at the first note's time", "click 640 360\nwait 1000\nkey X\n", 1},
      {"a press between the notes", "click 640 360\nwait 2000\nkey X\n", 0},
      {"the other lane's key", "click 640 360\nwait 1000\nkey Z\n", 0},
      {"a press at each note", "click 640 360\nwait 1000\nkey X\nwait 2000\nkey X\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    probe = PlayProbe{};
    MiniGameKeyIsDown = HostAsyncKeyState;
    StartUi(c.input);
    EXPECT_EQ(Play("GamePart_PlayMusic(\"song.txt\")"), c.hits);
    StopUi();
    theAppState.quit_request = false;
    unsetenv("ZUVORUN_INPUT");
  }
}

// Without any of its pictures the game still plays and counts; each picture
// that cannot be read is noted in error.log once for each time it is asked
// for, and no box interrupts the player.
TEST_F(RhythmScene, MissingPicturesAreNotedAndTheGameStillCounts) {
  song = "3,1000,0\n1,1500,0\n";
  probe.keys = {{'X', 990, 1000}, {'Z', 1500, 1510}};
  StartUi();
  EXPECT_EQ(Play("GamePart_PlayMusic(\"song.txt\")"), 2);
  const std::string log = run.dir().Read("error.log");
  auto count = [&log](const std::string& name) {
    int n = 0;
    for (size_t at = log.find("[" + name + "]"); at != std::string::npos; at = log.find("[" + name + "]", at + 1)) ++n;
    return n;
  };
  // Black is asked for at the start and at the close.
  EXPECT_EQ(count("system\\black.png"), 2) << log;
  for (const std::string name :
       {"system\\null.png", "system\\game\\minigame_bg01.png", "system\\game\\minigame_wait.png",
        "SYSTEM\\game\\minigame_finish_good.png", "system\\game\\minigame_effect.zvg",
        "system\\game\\minigame_button_red.zvg", "system\\game\\minigame_button_blue.zvg",
        "system\\game\\minigame_pelia.zvg", "system\\game\\minigame_tavi.zvg"})
    EXPECT_EQ(count(name), 1) << name << "\n" << log;
  for (const BoxRecord& b : run.Boxes()) ADD_FAILURE() << b.caption << ": " << b.text;
}

}  // namespace
