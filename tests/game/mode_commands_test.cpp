// The mode, menu and configuration commands: values read back through their
// getters, the modes' icons and counters, and the messages sent to the main
// window for its menus and full screen.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "game/area.h"
#include "game/mode_commands.h"
#include "graphics/frame_sync.h"
#include "graphics/layer_tick.h"
#include "text_scene.h"

namespace {

// Fixture for the mode and configuration commands: it turns skip, auto and already-skip off on
// both sides of each test, so the ...Check getters start from 0 and no mode reaches the next test.
class ModeCommands : public TextScene {
 protected:
  void SetUp() override {
    TextScene::SetUp();
    theAppState.skip_mode = theAppState.auto_mode = theAppState.already_skip_mode = false;
  }
  // Also clears full_screen and skip_no_draw, which ModeMessages cases and the SkipNoDrawSet cases
  // change, before the base scene is torn down.
  void TearDown() override {
    theAppState.skip_mode = theAppState.auto_mode = theAppState.already_skip_mode = false;
    theAppState.full_screen = false;
    theAppState.skip_no_draw = false;
    TextScene::TearDown();
  }
  // The modes' icons: layer 30 shows them, layer 31 holds their picture, one
  // 10 x 10 pattern frame. Answers layer 30.
  classGraphicLayer* MakeIconLayers() {
    classGraphicLayer* icons = LayerCreate(Layers(), 30);
    icons->visible = 1;
    classGraphicLayer* source = LayerCreate(Layers(), 31);
    // The source picture is exactly one frame in size, so pattern 0 covers the whole image.
    source->image.Create(10, 10, 32);
    std::vector<uint8_t> frame(64, 0);
    frame[8] = frame[12] = 10;  // one 10 x 10 frame, then the end of the pattern
    // The byte count is passed, so the parser reads only these 64 bytes.
    source->image.patterns.Parse(frame.data(), frame.size());
    return icons;
  }
  // Runs the lines, then Flag[1] = expr; answers Flag[1].
  int32_t Read(const std::string& lines, const std::string& expr) {
    // A value no case expects, so a statement that fails to assign cannot pass a case that wants
    // 0.
    run.engine().Flag[1] = -12345;
    // A failed run is reported here but still answers Flag(1), which then stays -12345 and fails
    // the caller's check too.
    EXPECT_TRUE(run.RunText(lines + "\nFlag[1] = " + expr + "\n"));
    return run.Flag(1);
  }
};

// lines may hold several statements joined by newlines, or be empty; expr becomes the right-hand
// side of Flag[1] = ...
struct ReadCase {
  const char* lines;
  const char* expr;
  int32_t want;
};

TEST_F(ModeCommands, SettersReadBackThroughTheirGetters) {
  // TransitionMode clamps to -2..1 as read back, so -5 gives -2 and 3 gives 1; SkipScrollSpeed
  // with 0 or a negative number leaves the speed at 4.
  const ReadCase cases[] = {
      {"TextSpeedSet(45)", "TextSpeedGet()", 45},
      {"TextSpeedSet(12)\nTextSpeedSet(45, 1)", "TextSpeedGet()", 12},  // wrong count: unchanged
      {"AutoSpeedSet(900)", "AutoSpeedGet()", 900},
      {"AutoModeCharactorWaitSet(7)", "AutoModeCharactorWaitGet()", 7},
      // The script's screen-effect numbers, clamped, and back.
      {"TransitionMode(-5)", "TransitionModeGet()", -2},
      {"TransitionMode(-1)", "TransitionModeGet()", -1},
      {"TransitionModeSet(0)", "TransitionModeGet()", 0},
      {"TransitionMode(1)", "TransitionModeGet()", 1},
      {"TransitionMode(3)", "TransitionModeGet()", 1},
      {"TransitionSkip(5)", "TransitionSkipGet()", 1},
      {"TransitionSkip(5)\nTransitionSkipSet(0)", "TransitionSkipGet()", 0},
      {"SkipScrollSpeed(4)", "SkipScrollSpeed()", 4},
      {"SkipScrollSpeed(4)", "SkipScrollSpeed(0)", 4},  // 0 leaves it
      {"SkipScrollSpeed(4)", "SkipScrollSpeed(-3)", 4},
      {"", "ModeExclusive(1)", 0},
      {"SkipModeCancelLKey(3)", "SkipModeCancelLKey()", 1},
      {"AutoModeCancelLKey(1)", "AutoModeCancelLKey(0)", 0},
      {"", "AlreadySkipModeCancelLKey(9)", 1},
      {"DefaultKeyinSoundStopSet(0)", "DefaultKeyinSoundStopGet()", 0},
      {"DefaultKeyinSoundStopSet(0)", "DefaultKeyinSoundStopSet(1)", 1},
      {"AlreadyNoWaitModeSet(2)", "AlreadyNoWaitModeGet()", 1},
      {"AlreadyNoWaitModeSet(2)", "AlreadyNoWaitModeSet(0)", 0},
      {"SkipNoDrawSet()", "SkipNoDrawCheck()", 1},
      {"SkipNoDrawSet()\nSkipNoDrawReset()", "SkipNoDrawCheck()", 0},
      {"AutoModeSet()", "AutoModeCheck()", 1},
      {"AutoModeSet()\nAutoModeReset()", "AutoModeCheck()", 0},
      {"SkipModeSet()", "SkipModeCheck()", 1},
      {"SkipModeSet()\nSkipModeReset()", "SkipModeCheck()", 0},
      {"AlreadySkipModeSet()", "AlreadySkipModeCheck()", 1},
      {"AlreadySkipModeSet()\nAlreadySkipModeReset()", "AlreadySkipModeCheck()", 0},
      {"SkipModeSet()\nAutoModeSet()\nAlreadySkipModeSet()\nAllSkipModeReset()",
       "SkipModeCheck() + AutoModeCheck() + AlreadySkipModeCheck()", 0},
      {"SkipModeSet()\nAutoModeSet()\nAlreadySkipModeSet()\nScriptSkipReset()",
       "SkipModeCheck() + AutoModeCheck() + AlreadySkipModeCheck()", 0},
  };
  // The cases share one engine and nothing is reset between them, so the checks after the loop see
  // what the last case touching each setting left.
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(std::string(c.lines) + " / " + c.expr);
    EXPECT_EQ(Read(c.lines, c.expr), c.want);
  }
  EXPECT_TRUE(theAppState.ModeExclusive);
  EXPECT_TRUE(theAppState.keyin_sound_stop == false);  // the byte holds the inverse: set to 1 last
  // Calls with the wrong argument count, such as TextSpeedSet(45, 1), are ignored without a
  // message box.
  EXPECT_TRUE(run.Boxes().empty());
}

// Zero stores true and any nonzero value (here 7) stores false; the expression "0" only runs the
// lines.
TEST_F(ModeCommands, KeyinSoundStopByteHoldsTheInverse) {
  EXPECT_EQ(Read("DefaultKeyinSoundStopSet(0)", "0"), 0);
  EXPECT_TRUE(theAppState.keyin_sound_stop);
  EXPECT_EQ(Read("DefaultKeyinSoundStopSet(7)", "0"), 0);
  EXPECT_FALSE(theAppState.keyin_sound_stop);
}

TEST_F(ModeCommands, ScreenEffectModeSetsTheFramePeriodAndTheParticleStep) {
  // The setting is the read-back value plus one: TransitionMode(-5) clamps to -2 and stores -1,
  // and 7 or no argument stores 2. The particle step falls from 2 to 0 as the setting rises.
  const std::tuple<const char*, int32_t, int32_t> cases[] = {
      {"TransitionMode(-5)", -1, 2}, {"TransitionMode(-1)", 0, 2}, {"TransitionMode(0)", 1, 1},
      {"TransitionMode(7)", 2, 0},   {"TransitionMode()", 2, 0},
  };
  for (const auto& [lines, mode, divider] : cases) {
    SCOPED_TRACE(lines);
    // Preset to values no case expects, so each case shows that the command wrote both fields; the
    // interval always comes out 16.
    FrameSync.interval = 33;
    ParticleEffectState.stepDivider = 9;
    ASSERT_TRUE(run.RunText(std::string(lines) + "\n"));
    EXPECT_EQ(theAppState.TransitionModeSetting.load(), mode);
    EXPECT_EQ(FrameSync.interval.load(), 16u);
    EXPECT_EQ(ParticleEffectState.stepDivider, divider);
  }
}

// Stands in for MIDIStop. When it runs, it copies the top frame's skip mode, whether the sub-menu
// is enabled, and the engine's script_skip into Flag[5], Flag[6] and Flag[7]. It gives the script
// no value.
std::optional<ScriptValue> ProbeFrame(classScriptEngine& e, int32_t, const ScriptArg*) {
  e.Flag[5] = int32_t(e.top->skip_mode);
  e.Flag[6] = FrameSubMenuEnabled(*e.top);
  e.Flag[7] = e.script_skip;
  return std::nullopt;
}

TEST_F(ModeCommands, ScriptSkipModeAndTheResetsTakeThePendingInput) {
  ScopedCommand probe("MIDIStop", ProbeFrame);
  struct Case {
    const char* lines;
    int32_t skip_mode;
    bool modes_on;  // skip and already-skip still on
    bool taken;
  } cases[] = {
      // (While skipping, a frame of skip mode 2 would end at once.)
      {"ScriptSkipMode(1)", 1, true, false},
      {"ScriptSkipMode(1)\nScriptSkipMode(3)", 1, true, false},  // other values change nothing
      {"ScriptSkipMode(1)\nScriptSkipMode(0)", 0, false, true},
      {"ScriptSkipMode(1)\nSkipModeReset()\nAlreadySkipModeReset()", 1, false, true},
      {"ScriptSkipMode(1)\nAllSkipModeReset()", 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    // Both modes and script_skip start on, so each reset in the case has something to clear.
    theAppState.skip_mode = theAppState.already_skip_mode = true;
    run.engine().script_skip = 1;
    run.engine().Flag[5] = -1;
    // fetch_add answers the old count, so decide is the count after one pending press; taken equal
    // to it means the command consumed every pending press.
    const uint32_t decide = theMainWindow.decide.count.fetch_add(1) + 1;
    const uint32_t left = theMainWindow.left_button.count.fetch_add(2) + 2;
    // Every case starts with ScriptSkipMode(1) on the frame, so ScriptSkipMode(3) shows an
    // unchanged 1 rather than a default.
    ASSERT_TRUE(run.RunText("ScriptSkipMode(1)\n" + std::string(c.lines) + "\nMIDIStop()\n"));
    EXPECT_EQ(run.Flag(5), c.skip_mode);
    EXPECT_EQ(theAppState.skip_mode.load(), c.modes_on);
    EXPECT_EQ(theAppState.already_skip_mode.load(), c.modes_on);
    EXPECT_EQ(run.Flag(7), c.modes_on ? 1 : 0);  // the script skip flag goes with them
    EXPECT_EQ(theMainWindow.decide.taken == decide && theMainWindow.left_button.taken == left, c.taken);
    // Takes any presses left over, so the next case starts with nothing pending.
    theMainWindow.decide.Take();
    theMainWindow.left_button.Take();
  }
}

TEST_F(ModeCommands, PermissionsTakeOnlyZeroOrOne) {
  ScopedCommand probe("MIDIStop", ProbeFrame);
  theAppState.save_allowed = theAppState.load_allowed = false;
  // LoadEnableMode(2) and SubMenuEnableMode(5) are ignored, so the earlier 1s stay; Flag[6] reads
  // the sub-menu state through the probe.
  ASSERT_TRUE(run.RunText("SaveEnableMode(1)\nLoadEnableMode(1)\nLoadEnableMode(2)\nSubMenuEnableMode(1)\n"
                          "SubMenuEnableMode(5)\nMIDIStop()\n"));
  EXPECT_TRUE(theAppState.save_allowed.load());
  EXPECT_TRUE(theAppState.load_allowed.load());
  EXPECT_EQ(run.Flag(6), 1);
  // SaveEnableMode() without an argument leaves the 0 just set.
  ASSERT_TRUE(run.RunText("SaveEnableMode(0)\nSaveEnableMode()\n"));
  EXPECT_FALSE(theAppState.save_allowed.load());
}

TEST_F(ModeCommands, ModeCommandsShowAndHideTheirIcons) {
  MakeIconLayers();
  const std::string icons_set = "IconSetAutoMode(30, 0, 0, 31, 0)\nIconSetAlreadySkip(30, 10, 0, 31, 0)\n"
                                "IconSetSkip(30, 20, 0, 31, 0)\n";
  // The three icons sit at x 0, 10 and 20 of layer 30, all drawn from layer 31.
  ASSERT_TRUE(run.RunText(icons_set + "SkipModeSet()\nAutoModeSet()\nAlreadySkipModeSet()\n"));
  EXPECT_TRUE(ModeIconIsShownSkip());
  EXPECT_TRUE(ModeIconIsShownAutoMode());
  EXPECT_TRUE(ModeIconIsShownAlreadySkip());
  ASSERT_TRUE(run.RunText("SkipModeReset()\n"));
  EXPECT_FALSE(ModeIconIsShownSkip());
  EXPECT_TRUE(ModeIconIsShownAutoMode());
  ASSERT_TRUE(run.RunText("AutoModeReset()\nAlreadySkipModeReset()\n"));
  EXPECT_FALSE(ModeIconIsShownAutoMode());
  EXPECT_FALSE(ModeIconIsShownAlreadySkip());
  ASSERT_TRUE(run.RunText("SkipModeSet()\nAutoModeSet()\nAllSkipModeReset()\n"));
  EXPECT_FALSE(ModeIconIsShownSkip() || ModeIconIsShownAutoMode() || ModeIconIsShownAlreadySkip());
  // Removes the icon settings so later tests start without mode icons.
  ModeIconReset();
}

// The x of each visible sprite of layer 30 (the icons' layer) when MIDIStop runs.
std::vector<int32_t>* g_icons_seen = nullptr;
// Runs on the game thread while the UI thread may change sprites, hence LayerLock. g_icons_seen
// must point at a vector first.
std::optional<ScriptValue> SeeIcons(classScriptEngine& e, int32_t, const ScriptArg*) {
  CriticalSectionGuard lock(LayerLock);
  if (classGraphicLayer* l = ScriptFindLayer(e, 30))
    for (const auto& sp : l->sprites)
      if (sp && sp->visible) g_icons_seen->push_back(sp->x);
  return std::nullopt;
}

// Skip or automatic play switched on from the pop-up menu while the game
// waits shows its icon before the next statement runs.
TEST_F(ModeCommands, AModeChosenFromTheMenuShowsItsIconAtTheNextStatement) {
  classGraphicLayer* icons = MakeIconLayers();
  std::vector<int32_t> seen;
  g_icons_seen = &seen;
  ScopedCommand probe("MIDIStop", SeeIcons);
  struct Row {
    const char* input;
    int32_t icon_x;
  } rows[] = {{"menu 40016\n", 20}, {"menu 40044\n", 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.input);
    // A fresh UI thread for each row, so each row's input starts from the beginning.
    StopUi();
    seen.clear();
    theAppState.skip_mode = theAppState.auto_mode = false;
    StartUi(r.input);
    ASSERT_TRUE(run.RunText("IconSetAutoMode(30, 0, 0, 31, 0)\nIconSetSkip(30, 20, 0, 31, 0)\n"
                            "KeyWait()\nMIDIStop()\n"));
    // Exactly one icon is visible when MIDIStop runs, the one for the chosen mode.
    EXPECT_EQ(seen, std::vector<int32_t>{r.icon_x});
    ModeIconReset();
    // Clears the icon sprites so the next row sees only its own.
    LayerClearSprites(*icons);
  }
  g_icons_seen = nullptr;
}

struct FontCase {
  const char* args;
  int32_t height, width, weight, cell_width, cell_height;
};

// Four arguments are slot, face, height and weight; five add a width before the weight; six or
// seven add the cell width and height at the end.
TEST_F(ModeCommands, DefaultFontSetTakesFourToSevenArguments) {
  const FontCase cases[] = {
      {"2, \"Face\", 20, 700", 20, 0, 700, 24, 24},
      {"2, \"Face\", 20, 9, 700", 20, 9, 700, 24, 24},
      {"2, \"Face\", 20, 700, 21, 22", 20, 0, 700, 21, 22},
      {"2, \"Face\", 20, 9, 700, 21, 22", 20, 9, 700, 21, 22},
      {"2, \"Face\", 20", 24, 0, 0, 24, 24},                  // too few: nothing
      {"2, \"Face\", 20, 9, 700, 21, 22, 23", 24, 0, 0, 24, 24},  // too many: nothing
      {"16, \"Face\", 20, 700", 24, 0, 0, 24, 24},            // no such slot
      {"-1, \"Face\", 20, 700", 24, 0, 0, 24, 24},
  };
  for (const FontCase& c : cases) {
    SCOPED_TRACE(c.args);
    // Slot 2 is reset each case, and its cells set to 24, so a rejected call leaves height 24,
    // weight 0, no face and 24 by 24 cells.
    classFont& f = FontSlots[2];
    f.description = FontDescription{};
    f.cellWidth = f.cellHeight = 24;
    ASSERT_TRUE(run.RunText(std::string("DefaultFontSet(") + c.args + ")\n"));
    EXPECT_EQ(f.description.height, c.height);
    EXPECT_EQ(f.description.width, c.width);
    EXPECT_EQ(f.description.weight, c.weight);
    // Weight is 0 only in the rejected cases, where no face name is stored.
    EXPECT_EQ(f.description.faceName, c.weight ? "Face" : "");
    EXPECT_EQ(f.cellWidth, c.cell_width);
    EXPECT_EQ(f.cellHeight, c.cell_height);
  }
  FontSlots[2].description = FontDescription{};
}

// ---- Messages to the main window ----

struct Sent {
  // One message as the window received it; == compares all three fields for EXPECT_EQ on vectors.
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
  bool operator==(const Sent&) const = default;
};
// The UI thread appends to g_sent and the test thread reads it, so both take this lock.
std::mutex g_sent_lock;
std::vector<Sent> g_sent;

// Fixture whose window records the menu requests and WM_COMMAND messages it would otherwise act
// on.
class ModeMessages : public ModeCommands {
 protected:
  // The UI thread's window records the menu and WM_COMMAND messages and
  // answers them with 0 (the full-screen switch itself is the window's).
  void OnUiWindowCreated() override {
    HostSetWindowProc([](uint32_t m, uintptr_t w, intptr_t l) -> intptr_t {
      if (m == win::WM_COMMAND || (m >= MSG_SAVE_MENU && m <= MSG_FONT_MENU)) {
        std::lock_guard<std::mutex> g(g_sent_lock);
        g_sent.push_back({m, w, l});
        return 0;
      }
      // Every other message goes to the real window procedure, so the window keeps running.
      return theMainWindow.WindowProc(m, w, l);
    });
  }
};

struct MessageCase {
  const char* lines;
  bool full_screen;
  std::vector<Sent> want;
};

TEST_F(ModeMessages, MenusAndFullScreenAreAskedOfTheMainWindow) {
  ScriptMenuPoint = 0x00300040;
  // A given point is sent with wParam 0 as x + (y << 16): (-1, 2) gives -1 + 0x20000 = 0x1FFFF.
  // Without a point, wParam is 8 and lParam is ScriptMenuPoint.
  const MessageCase cases[] = {
      {"SavePopMenu(10, 20)", false, {{MSG_SAVE_MENU, 0, 10 + (20 << 16)}}},
      {"SavePopMenu(-1, 2)", false, {{MSG_SAVE_MENU, 0, 0x1FFFF}}},
      {"LoadPopMenu()", false, {{MSG_LOAD_MENU, 8, 0x00300040}}},  // the point the window keeps
      {"FontPopMenu(5)", false, {{MSG_FONT_MENU, 8, 0x00300040}}},
      {"FullScreenMode(1)", false, {{win::WM_COMMAND, IDM_FULL_SCREEN, 0}}},
      {"FullScreenMode(1)", true, {}},  // already in full screen: nothing is sent
      {"FullScreenModeSet(0)", true, {{win::WM_COMMAND, IDM_WINDOW_MODE, 0}}},
      {"FullScreenModeSet(0)", false, {}},
      {"FullScreenMode()", false, {}},
  };
  // One UI thread serves every case, with g_sent cleared before each.
  StartUi();
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.lines);
    g_sent.clear();
    theAppState.full_screen = c.full_screen;
    ASSERT_TRUE(run.RunText(std::string(c.lines) + "\nFlag[1] = FullScreenModeGet()\n"));
    std::lock_guard<std::mutex> g(g_sent_lock);
    EXPECT_EQ(g_sent, c.want);
    // The window answers 0 without switching, so FullScreenModeGet reads back the preset state.
    EXPECT_EQ(run.Flag(1), c.full_screen ? 1 : 0);
  }
  ScriptMenuPoint = kNoMenuPoint;
}

// A script's menu without a point opens where the player last asked for a
// menu with the right button (the pop-up menu opened there, or the game's
// own menu script took the click), else at the pointer.
TEST_F(ModeMessages, AScriptsMenuWithoutAPointOpensAtTheLastRightClickOrThePointer) {
  struct Case {
    const char* setup;
    const char* input;
    intptr_t point;
  } cases[] = {
      {"", "click 30 40\n", MakeLParam(30, 40)},
      {"", "rclick 100 50\nclick 30 40\nclick 30 40\n", MakeLParam(100, 50)},  // a click closes the pop-up menu
      {"SubMenuScript(\"menu.txt\")\n", "rclick 200 60\nclick 30 40\n", MakeLParam(200, 60)},
  };
  // The menu script only counts its runs in Flag[2].
  run.AddText("menu.txt", "Flag[2] = Flag[2] + 1\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    // A fresh UI thread and input area for each case, and no remembered menu point.
    StopUi();
    AreaReset();
    ScriptMenuPoint = kNoMenuPoint;
    g_sent.clear();
    run.engine().Flag[2] = 0;
    // The trailing key press gives KeyWait an input to end on after the clicks.
    StartUi(std::string(c.input) + "key 65\n");
    ASSERT_TRUE(run.RunText(std::string(c.setup) + "KeyWait()\nSavePopMenu()\n"));
    std::lock_guard<std::mutex> g(g_sent_lock);
    // Called without a point, the menu goes with wParam 8 and the point the case expects.
    EXPECT_EQ(g_sent, (std::vector<Sent>{{MSG_SAVE_MENU, 8, c.point}}));
  }
  // Leaves no area state or menu point behind for later tests.
  AreaReset();
  ScriptMenuPoint = kNoMenuPoint;
}

}  // namespace
