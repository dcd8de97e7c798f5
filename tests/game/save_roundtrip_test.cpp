// Save anywhere, load, and nothing changes: small scenes that are in the
// middle of something at a wait for input, each played twice through the
// headless window. The plain run answers every wait with a click. The round
// trip saves at each wait from the main window's save menu, loads that slot
// at once from its load menu, and only then clicks. The frames the scene
// composes at its probes, and the global variables at the end, must be the
// same in both runs.
//
// Nothing ticks the layers but the probes (DebugModeCheck stands in for
// them: it advances the layers by its argument in milliseconds, records
// the composed frame and answers the clock), so both runs see the same
// frames at the same times.
//
// Warm loads in the same process; cold puts a fresh layer manager and fresh
// text output in place first, as a new process would have them, so that no
// layer object survives the load.
//
// What a save cannot carry, by the file's design, is named in the scene:
// a transmittance scroll comes back still at its target, and the flakes
// and petals in the air (their speeds and the random numbers) are not in
// the file, so the particle layers are left out of the frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/draw_commands.h"
#include "game/history.h"
#include "game/layer_commands.h"
#include "game/text_box.h"
#include "game/save.h"
#include "graphics/compose.h"
#include "graphics/layer_tick.h"
#include "layer_commands_fixture.h"
#include "script/state_save.h"
#include "platform/win_codes.h"
#include "shell/menu.h"
#include "text_scene.h"

namespace {

constexpr const char* kClick = "click 100 100\n";
const std::string kSaveSlot1 = "menu " + std::to_string(IDM_SAVE_FIRST + 1) + "\n";
const std::string kLoadSlot1 = "menu " + std::to_string(IDM_LOAD_FIRST + 1) + "\n";

// One probe: the composed screen and the text positions of the window, and
// in scenes that look at it, the picture on the screen.
struct Probe {
  std::vector<uint32_t> pixels;
  std::string text;
  std::vector<uint32_t> shown;
  bool operator==(const Probe&) const = default;
};

struct ProbeLog {
  std::vector<Probe> probes;
  std::set<int32_t> left_out;  // layers whose pixels a save cannot carry
  bool screen = false;         // keep the picture on the screen at each probe
};
ProbeLog* g_log = nullptr;

// The layers composed over black, with the left-out layers hidden, and the
// text box over them.
std::vector<uint32_t> Compose(classGraphicLayerManager& m, const std::set<int32_t>& left_out) {
  classSurface target;
  target.Create(theAppState.game_width, theAppState.game_height, 32);
  SurfaceFill(&target, 0);
  std::vector<std::pair<classGraphicLayer*, uint8_t>> hidden;
  for (classGraphicLayer* l = m.first; l; l = l->next)
    if (left_out.count(l->number)) {
      hidden.emplace_back(l, l->visible);
      l->visible = 0;
    }
  LayerManagerComposeAllLocked(m, target, SurfaceRect{0, 0, target.width, target.height});
  for (auto& [l, visible] : hidden) l->visible = visible;
  // The text box is drawn over the layers, as on the screen.
  if (theMainWindow.child) theMainWindow.child->ChildPaint(target, SurfaceRect{0, 0, target.width, target.height});
  return std::vector<uint32_t>(target.colourBits, target.colourBits + target.width * target.height);
}

std::string TextOf(classGraphicLayerManager& m) {
  std::string out;
  for (classGraphicLayer* l = m.first; l; l = l->next)
    for (const auto& s : l->sprites)
      if (s && s->kind == kSpriteText)
        out += std::to_string(l->number) + ":" + char(s->character[0]) + "@" + std::to_string(s->x) + "," +
               std::to_string(s->y) + " ";
  return out;
}

std::optional<ScriptValue> ProbeCommand(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (!g_log || !e.layer_manager) return std::nullopt;
  CriticalSectionGuard lock(LayerLock);
  const int32_t ms = argc > 0 ? argv[0].Int() : 0;
  if (ms > 0) LayerManagerUpdate(*e.layer_manager, uint32_t(ms));
  std::vector<uint32_t> shown;
  if (const classSurface& s = theMainWindow.present_surface; g_log->screen && s.colourBits)
    shown.assign(s.colourBits, s.colourBits + size_t(s.width) * size_t(s.height));
  g_log->probes.push_back({Compose(*e.layer_manager, g_log->left_out), TextOf(*e.layer_manager), shown});
  return ScriptValue::Integer(int32_t(TickMs()));  // the clock, for scenes that time what they do
}

// The cold load: what a new process has when it loads (a layer manager
// holding no layer, text output not under way, no text box, a window that
// has shown nothing of the game), then the real reader. The
// old managers stay alive until the scene ends: the UI thread may still be
// drawing one.
bool (*g_real_reader)(classScriptEngine&, int32_t) = nullptr;
std::vector<std::unique_ptr<classGraphicLayerManager>>* g_retired = nullptr;
bool ColdRead(classScriptEngine& e, int32_t slot) {
  {
    CriticalSectionGuard lock(LayerLock);
    g_retired->push_back(std::move(theMainWindow.layer_manager));
    theMainWindow.layer_manager = std::make_unique<classGraphicLayerManager>();
    e.layer_manager = theMainWindow.layer_manager.get();
    SurfaceFill(&theMainWindow.present_surface, kWhite);
  }
  MessageOutput = MessageOutputState{};
  TextBoxWindow.reset();
  return g_real_reader(e, slot);
}

enum class Load { kNone, kWarm, kCold };

struct Scene {
  const char* name;
  std::string script;
  int waits;
  std::set<int32_t> left_out = {};
  std::string typed = {};  // input lines given at the first wait before its own
  bool screen = false;     // the probes keep the picture on the screen too
};

class SaveRoundTrip : public TextScene {
 protected:
  void SetUp() override {
    TextScene::SetUp();
    SaveServicesInstall();
    AppState& app = theAppState;
    app.SaveDataDirectory.clear();
    app.SaveDataWithoutScriptData = false;
    app.SelectPointSaveDataEnable = false;
    app.TransitionModeSetting = 2;
    app.text_speed = 0;
    app.save_allowed = true;
    app.load_allowed = true;
    g_real_reader = ScriptLoadSlotReader;
    g_retired = &retired_;
    // A picture with a different colour in every column and row, so that
    // each move, scale, turn and wave shows.
    std::vector<uint32_t> pixels(size_t(kPictureW) * kPictureH);
    for (int32_t y = 0; y < kPictureH; ++y)
      for (int32_t x = 0; x < kPictureW; ++x)
        pixels[size_t(y * kPictureW + x)] = uint32_t(x * 2) << 16 | uint32_t(y * 4) << 8 | 0x80;
    ASSERT_TRUE(WriteFramePng((run.dir().path() / "pic.png").string(), pixels, kPictureW, kPictureH));
    ASSERT_TRUE(WriteFramePng((run.dir().path() / "flake.png").string(), std::vector<uint32_t>(16, kWhite), 4, 4));
    WriteSpritePatternZvg(run.dir(), "icons.zvg");
  }
  void TearDown() override {
    ScriptLoadSlotReader = g_real_reader;
    g_log = nullptr;
    TextScene::TearDown();
    TextBoxWindow.reset();
    g_retired = nullptr;
    retired_.clear();
    ParticleEffectState = ParticleEffectStateRecord{};
    for (int32_t& n : ParticleLayerTable) n = -1;
  }

  // Plays the scene from a fresh screen; the probes it recorded. Without
  // `input`, each wait is answered by a click, after a save and a load of
  // slot 1 unless the load is kNone.
  ProbeLog Play(const Scene& scene, Load load, const std::string* input = nullptr) {
    ProbeLog log;
    log.left_out = scene.left_out;
    log.screen = scene.screen;
    g_log = &log;
    ScriptLoadSlotReader = load == Load::kCold ? ColdRead : g_real_reader;
    {
      CriticalSectionGuard lock(LayerLock);
      LayerManagerDeleteAll(Layers());
      window = LayerCreate(Layers(), 10);
      window->visible = 1;
      window->textRect = SurfaceRect{0, 0, 240, 96};
      LayerTextHome(*window);
    }
    run.engine().layer_manager = theMainWindow.layer_manager.get();
    ClearHistory(run.engine());
    ParticleEffectState = ParticleEffectStateRecord{};
    for (int32_t& n : ParticleLayerTable) n = -1;
    TextBoxWindow.reset();
    std::string lines = scene.typed;
    const std::string round_trip = kSaveSlot1 + kLoadSlot1;
    for (int i = 0; i < scene.waits; ++i) lines += (load == Load::kNone ? "" : round_trip) + kClick;
    StartUi(input ? *input : lines);
    ScopedCommand probe("DebugModeCheck", ProbeCommand);
    EXPECT_TRUE(run.RunText(scene.script)) << scene.name;
    StopUi();
    g_log = nullptr;
    globals_ = std::vector<int32_t>(theAppState.GlobalFlag.begin(), theAppState.GlobalFlag.end());
    return log;
  }

  // Plays the scene plainly and with the round trip; every probe must match.
  void Check(const Scene& scene, Load load) {
    SCOPED_TRACE(std::string(scene.name) + (load == Load::kCold ? " (cold)" : " (warm)"));
    const size_t boxes_at_start = run.Boxes().size();
    const ProbeLog plain = Play(scene, Load::kNone);
    const std::vector<int32_t> plain_globals = globals_;
    EXPECT_EQ(run.Boxes().size(), boxes_at_start);
    const size_t boxes_before = run.Boxes().size();
    const ProbeLog loaded = Play(scene, load);
    ASSERT_EQ(plain.probes.size(), loaded.probes.size());
    ASSERT_FALSE(plain.probes.empty());
    // The scene shows something: its last probe is not a black screen.
    EXPECT_TRUE(std::any_of(plain.probes.back().pixels.begin(), plain.probes.back().pixels.end(),
                            [](uint32_t p) { return p != 0; }));
    for (size_t i = 0; i < plain.probes.size(); ++i) {
      EXPECT_EQ(plain.probes[i].text, loaded.probes[i].text) << "probe " << i;
      EXPECT_TRUE(plain.probes[i].pixels == loaded.probes[i].pixels) << "probe " << i << " shows other pixels";
      EXPECT_TRUE(plain.probes[i].shown == loaded.probes[i].shown) << "probe " << i << " leaves another screen";
    }
    EXPECT_TRUE(plain_globals == globals_);
    // Each wait asked twice, save and load, and nothing else was said.
    const std::vector<BoxRecord> boxes = run.Boxes();
    ASSERT_EQ(boxes.size() - boxes_before, size_t(2 * scene.waits));
    for (size_t i = boxes_before; i < boxes.size(); ++i)
      EXPECT_EQ(boxes[i].type, uint32_t(win::MB_OKCANCEL)) << boxes[i].caption << ": " << boxes[i].text;
  }

  static constexpr int32_t kPictureW = 100;
  static constexpr int32_t kPictureH = 60;
  std::vector<int32_t> globals_;
  std::vector<std::unique_ptr<classGraphicLayerManager>> retired_;
};

// Twelve double-byte characters: nine fill the first line, three wrap.
const std::string kWrapped = TextRepeat(SJ_A, 12);

const Scene kScenes[] = {
    {"a slide", "GraphicLoad(5, \"pic.png\")\nGraphicScroll(5, 3000, 300, 100)\nDebugModeCheck(1830)\nKeyWait()\n"
                "DebugModeCheck(0)\nDebugModeCheck(500)\nDebugModeCheck(5000)\n", 1},
    {"a scroll loop", "GraphicLoad(5, \"pic.png\")\nGraphicScrollLoop(5, 400, 0, -100, 100, 640, 100)\n"
                      "DebugModeCheck(1500)\nKeyWait()\nDebugModeCheck(0)\nDebugModeCheck(300)\nDebugModeCheck(900)\n", 1},
    {"a scale change", "GraphicLoad(5, \"pic.png\", 100, 100)\nGraphicScaleScroll(5, 2000, 1500, 1000)\n"
                       "DebugModeCheck(400)\nKeyWait()\nDebugModeCheck(0)\nDebugModeCheck(300)\nDebugModeCheck(900)\n", 1},
    {"a rotation", "GraphicLoad(5, \"pic.png\", 100, 100)\nGraphicRotateScroll(5, 900, 1000)\nDebugModeCheck(400)\n"
                   "KeyWait()\nDebugModeCheck(0)\nDebugModeCheck(300)\nDebugModeCheck(900)\n", 1},
    {"a raster wave", "GraphicLoad(5, \"pic.png\", 100, 100)\nGraphicRasterScroll(5, 8, 3, 10)\nDebugModeCheck(250)\n"
                      "KeyWait()\nDebugModeCheck(0)\nDebugModeCheck(250)\n", 1},
    {"a sprite animation", "GraphicLoadHide(20, \"icons.zvg\")\nGraphicLoad(5, \"pic.png\")\n"
                           "SpriteCreate(5, 1, 10, 10, 20, 0)\nDebugModeCheck(150)\nKeyWait()\nDebugModeCheck(0)\n"
                           "DebugModeCheck(60)\nDebugModeCheck(100)\n", 1},
    // Scrolled out of the record's reach: the transmittance comes back at
    // its target, so the scene looks only once the scroll has ended.
    {"a transmittance scroll", "GraphicLoad(5, \"pic.png\")\nGraphicTransmittanceScroll(5, 300, 1000)\n"
                               "DebugModeCheck(400)\nKeyWait()\nDebugModeCheck(1000)\n", 1},
    {"snow", "GraphicLoad(5, \"pic.png\")\nSnowEffect(\"flake.png\", 30, 0, 0, 640, 480, 30)\nDebugModeCheck(500)\n"
             "KeyWait()\nDebugModeCheck(0)\nDebugModeCheck(500)\n", 1, {30}},
    {"wrapped text, then a line feed", "StrOut(\"" + kWrapped + "\")\nKeyWait()\nDebugModeCheck(0)\nLF()\n"
                                       "StrOut(\"BBBB\")\nKeyWait()\nDebugModeCheck(0)\n", 2},
    {"ruby text", "StrOut(\"" SJ_A SJ_A "@r(2,xy)" SJ_A "\")\nKeyWait()\nDebugModeCheck(0)\nStrOut(\"B\")\n"
                  "DebugModeCheck(0)\n", 1},
    // The page fills inside the StrOut: its wait is the one saved at.
    {"a full page inside a text", "StrOut(\"" + TextRepeat(SJ_A, 35) + "\")\nDebugModeCheck(0)\nKeyWait()\n"
                                  "DebugModeCheck(0)\n", 2},
};

TEST_F(SaveRoundTrip, ScenesComeBackAsTheyWereFromAWarmLoad) {
  for (const Scene& scene : kScenes) Check(scene, Load::kWarm);
}

TEST_F(SaveRoundTrip, ScenesComeBackAsTheyWereFromAColdLoad) {
  for (const Scene& scene : kScenes) Check(scene, Load::kCold);
}

// The slide saved halfway, at x = 183 of its way to 300, ends at 300.
TEST_F(SaveRoundTrip, ASlideSavedHalfwayEndsAtItsTarget) {
  Play(kScenes[0], Load::kCold);
  EXPECT_EQ(run.Boxes().size(), 2u);  // the save and the load were asked, and nothing went wrong
  classGraphicLayer* l = LayerFind(Layers(), 5);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->x, 300);
  EXPECT_EQ(l->y, 100);
}

// After a load at a page whose text wrapped, LF starts a new line: BBBB
// stands at the left of the third line.
TEST_F(SaveRoundTrip, ALineFeedAfterLoadingAWrappedPageStartsANewLine) {
  Play(kScenes[8], Load::kCold);
  EXPECT_EQ(run.Boxes().size(), 4u);
  const std::vector<Glyph> glyphs = Glyphs();
  ASSERT_EQ(glyphs.size(), 16u);
  EXPECT_EQ(glyphs[12].text, "B");
  EXPECT_EQ(glyphs[12].x, 0);
  EXPECT_EQ(glyphs[12].y, 48);
}

// A load at the page-full wait inside a text writes no character again:
// after the click the window holds the last eight characters from its top.
TEST_F(SaveRoundTrip, APageFullWaitSurvivesAColdLoadWithoutRepeatedText) {
  Play(kScenes[10], Load::kCold);
  EXPECT_EQ(run.Boxes().size(), 4u);
  const std::vector<Glyph> glyphs = Glyphs();
  ASSERT_EQ(glyphs.size(), 8u);
  EXPECT_EQ(glyphs[0].x, 0);
  EXPECT_EQ(glyphs[0].y, 0);
}

// A save or load line that the pop-up menu would not offer, its item greyed
// while the game forbids it, is refused without a question: nothing is
// written and the game goes on. Slot 1 is saved at the first wait (when
// saving is allowed) and loaded at the second; a load goes back to the
// first wait, which counts once more.
TEST_F(SaveRoundTrip, MenuLinesForWhatTheGameForbidsAreRefused) {
  const std::string& save = kSaveSlot1;
  const std::string& load = kLoadSlot1;
  const struct {
    const char* forbid;
    std::string input;
    int32_t passes;
    bool saved;
    size_t questions;
  } cases[] = {
      {"", save + kClick + load + kClick + kClick, 2, true, 2},  // both allowed: saved, loaded
      {"LoadEnableMode(0)\n", save + kClick + load + kClick, 1, true, 1},
      {"SaveEnableMode(0)\n", save + kClick + kClick, 1, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("forbidden: ") + c.forbid);
    std::filesystem::remove(run.dir().path() / "savedata.001");
    theAppState.GlobalFlag[7] = 0;
    const size_t boxes_before = run.Boxes().size();
    StartUi(c.input);
    EXPECT_TRUE(run.RunText(std::string(c.forbid) + "KeyWait()\nGlobalFlag[7] = GlobalFlag[7] + 1\nKeyWait()\n"));
    StopUi();
    EXPECT_EQ(run.GlobalFlag(7), c.passes);
    EXPECT_EQ(run.dir().Exists("savedata.001"), c.saved);
    const std::vector<BoxRecord> boxes = run.Boxes();
    ASSERT_EQ(boxes.size() - boxes_before, c.questions);
    for (size_t i = boxes_before; i < boxes.size(); ++i) EXPECT_EQ(boxes[i].type, uint32_t(win::MB_OKCANCEL));
  }
}

// A timer goes on from where it was saved once the loaded game is shown:
// it does not count the dissolve that shows it. The scene times a dissolve
// of its own (the one a load shows) and then a timer over two waits, each
// saved and loaded; the timer reads at most the scene's time less the two
// dissolves. Without a load it reads the scene's time.
TEST_F(SaveRoundTrip, ATimerDoesNotCountTheDissolvesOfLoads) {
  const Scene scene{"a timer", "DrawStop()\nFlag[10] = DebugModeCheck(0)\nTransition(1)\n"
                               "Flag[11] = DebugModeCheck(0)\nTimerStart(0)\nFlag[12] = DebugModeCheck(0)\n"
                               "KeyWait()\nKeyWait()\nFlag[1] = TimerGet(0)\nFlag[13] = DebugModeCheck(0)\n", 2};
  for (const Load load : {Load::kNone, Load::kWarm, Load::kCold}) {
    SCOPED_TRACE(load == Load::kNone ? "plain" : load == Load::kWarm ? "warm" : "cold");
    Play(scene, load);
    const int32_t dissolve = run.Flag(11) - run.Flag(10), played = run.Flag(13) - run.Flag(12);
    ASSERT_GT(dissolve, 0);
    if (load == Load::kNone) {
      EXPECT_EQ(run.Flag(1), played);
    } else {
      EXPECT_GE(run.Flag(1), 0);
      EXPECT_LE(run.Flag(1), played - 2 * dissolve) << "played " << played << " ms, dissolve " << dissolve << " ms";
    }
  }
}

// The text box comes back with a load: its place, colour, text and caret
// show in the frames, and the script reads its text. The player types a
// name and moves the caret a character left; the wait is saved and loaded
// at once (warm, cold), or saved there and loaded at the next wait from
// that older slot, which goes back to the first wait with its box.
TEST_F(SaveRoundTrip, TheTextBoxComesBackWithALoad) {
  const Scene scene{"a text box",
                    "TextBoxSet(200, 220, 400, 32, RGB(255, 255, 255))\nKeyWait()\nString[1] = TextBoxStringGet()\n"
                    "DebugModeCheck(0)\nTextBoxDelete()\nKeyWait()\n",
                    2, {}, "text Alice\nkey 37\n"};
  for (const Load load : {Load::kWarm, Load::kCold}) {
    Check(scene, load);
    ASSERT_TRUE(run.String(1).has_value());
    EXPECT_EQ(*run.String(1), "Alice");
  }
  const ProbeLog plain = Play(scene, Load::kNone);
  ASSERT_EQ(plain.probes.size(), 1u);
  const std::string older = scene.typed + kSaveSlot1 + kClick + kLoadSlot1 + kClick + kClick;
  const ProbeLog loaded = Play(scene, Load::kWarm, &older);
  ASSERT_EQ(loaded.probes.size(), 2u);  // the box read before the load and again after it
  for (const Probe& p : loaded.probes) EXPECT_TRUE(p == plain.probes[0]) << "the box is not as it was";
  EXPECT_EQ(*run.String(1), "Alice");
}

// A box open when a game is loaded that had none goes: the loaded wait
// shows no box and the script reads none.
TEST_F(SaveRoundTrip, ALoadClosesABoxTheSaveDidNotHave) {
  const Scene scene{"no box", "KeyWait()\nString[1] = TextBoxStringGet()\nDebugModeCheck(0)\n"
                              "TextBoxSet(200, 220, 400, 32, RGB(255, 255, 255))\nTextBoxStringSet(\"Bob\")\n"
                              "KeyWait()\n", 2};
  const std::string input = kSaveSlot1 + kClick + kLoadSlot1 + kClick + kClick;
  const ProbeLog log = Play(scene, Load::kWarm, &input);
  ASSERT_EQ(log.probes.size(), 2u);
  EXPECT_TRUE(log.probes[1] == log.probes[0]) << "a box shows after the load";
  ASSERT_TRUE(run.String(1).has_value());
  EXPECT_EQ(*run.String(1), "");
}

// A save made while the screen is held (DrawStop) shows, after a load, the
// picture that was on the screen at the save until the game's own
// Transition shows what it built meanwhile (here a move), as the game did:
// from a cold load, whose window showed nothing of the game, and from an
// older slot loaded while a later picture is on the screen.
TEST_F(SaveRoundTrip, AHeldScreenComesBackAsItWasShown) {
  const Scene scene{"a held screen",
                    "GraphicLoad(5, \"pic.png\")\nDrawStop()\nGraphicMove(5, 40, 30)\nKeyWait()\nDebugModeCheck(0)\n"
                    "Transition(1)\nDebugModeCheck(0)\nGraphicLoad(6, \"flake.png\", 8, 8)\nKeyWait()\n",
                    2, {}, {}, true};
  Check(scene, Load::kCold);
  const ProbeLog plain = Play(scene, Load::kNone);
  ASSERT_EQ(plain.probes.size(), 2u);
  ASSERT_NE(plain.probes[0].shown, plain.probes[1].shown);  // the hold hid the move
  const std::string older = kSaveSlot1 + kClick + kLoadSlot1 + kClick + kClick;
  const ProbeLog loaded = Play(scene, Load::kWarm, &older);
  ASSERT_EQ(loaded.probes.size(), 4u);  // both probes before the load and again after it
  for (size_t i = 0; i < loaded.probes.size(); ++i)
    EXPECT_TRUE(loaded.probes[i] == plain.probes[i % 2]) << "probe " << i << " shows another picture";
}

// A selection begun while the screen is held saves the selection point
// with the held picture; loaded, the selection shows its cases again
// through the dissolve that a held save's first redraw takes, and the
// choice goes on as in the game.
TEST_F(SaveRoundTrip, ASelectionBegunUnderAHeldScreenComesBack) {
  const Scene scene{"a selection under a held screen",
                    "GraphicLoad(5, \"pic.png\")\nDrawStop()\nGraphicMove(5, 40, 30)\n"
                    "SelectPosition(10, 0, 0, 0, 30)\nFlag[9] = Select()\n{\n  Case(\"A\")\n  {\n    Flag[1] = 1\n  }\n}\n"
                    "DebugModeCheck(0)\n",
                    1, {}, {}, true};
  const std::string choose = "click 10 5\n";
  const ProbeLog plain = Play(scene, Load::kNone, &choose);
  ASSERT_EQ(plain.probes.size(), 1u);
  EXPECT_EQ(run.Flag(1), 1);
  for (const Load load : {Load::kWarm, Load::kCold}) {
    SCOPED_TRACE(load == Load::kWarm ? "warm" : "cold");
    const std::string input = kSaveSlot1 + kLoadSlot1 + choose;
    std::filesystem::remove(run.dir().path() / "savedata.001");
    const size_t boxes_before = run.Boxes().size();
    const ProbeLog loaded = Play(scene, load, &input);
    EXPECT_TRUE(run.dir().Exists("savedata.001"));  // the selection point, copied by the save
    const std::vector<BoxRecord> boxes = run.Boxes();
    ASSERT_EQ(boxes.size() - boxes_before, 2u);  // the save and the load were asked, and nothing went wrong
    for (size_t i = boxes_before; i < boxes.size(); ++i) EXPECT_EQ(boxes[i].type, uint32_t(win::MB_OKCANCEL));
    ASSERT_EQ(loaded.probes.size(), 1u);
    EXPECT_TRUE(loaded.probes[0] == plain.probes[0]);
    EXPECT_EQ(run.Flag(1), 1);
    EXPECT_EQ(run.Flag(9), 1);
  }
}

// A held save that keeps no picture, as older saves, shows the loaded
// layers composed once after a cold load: the game's own screen (here what
// its Transition then shows), never the one from before the load.
TEST_F(SaveRoundTrip, AHeldSaveWithoutItsPictureShowsTheLoadedLayers) {
  const Scene scene{"a held screen", "GraphicLoad(5, \"pic.png\")\nDrawStop()\nGraphicMove(5, 40, 30)\nKeyWait()\n"
                                     "DebugModeCheck(0)\nTransition(1)\nDebugModeCheck(0)\n", 1, {}, {}, true};
  const ProbeLog plain = Play(scene, Load::kNone);
  ASSERT_EQ(plain.probes.size(), 2u);
  struct NoPicture {
    bool (*get)(std::vector<uint8_t>*) = ScriptStateLink.held_picture_get;
    NoPicture() { ScriptStateLink.held_picture_get = nullptr; }
    ~NoPicture() { ScriptStateLink.held_picture_get = get; }
  } no_picture;
  const ProbeLog loaded = Play(scene, Load::kCold);
  ASSERT_EQ(loaded.probes.size(), 2u);
  EXPECT_TRUE(loaded.probes[0].shown == plain.probes[1].shown) << "the screen from before the load shows";
  EXPECT_TRUE(loaded.probes[1] == plain.probes[1]);
}

// A scroll by speed saved on its way comes back with its fractions: both
// axes go on in step and the scroll ends at its target, (100, 300), as
// without the load, where the truncated position ended a pixel short on the
// axis that was not the first to leave its range.
TEST_F(SaveRoundTrip, AScrollBySpeedEndsAtItsTargetAfterALoad) {
  const Scene scene{"a scroll by speed", "GraphicLoad(5, \"pic.png\")\nGraphicScroll(5, 1000, 300, 100, 300)\n"
                                         "DebugModeCheck(777)\nKeyWait()\nDebugModeCheck(0)\nDebugModeCheck(280)\n"
                                         "DebugModeCheck(5000)\n", 1};
  for (const Load load : {Load::kNone, Load::kWarm, Load::kCold}) {
    SCOPED_TRACE(load == Load::kNone ? "plain" : load == Load::kWarm ? "warm" : "cold");
    if (load == Load::kNone)
      Play(scene, load);
    else
      Check(scene, load);  // and the frames are those of the plain run
    classGraphicLayer* l = LayerFind(Layers(), 5);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->x, 100);
    EXPECT_EQ(l->y, 300);
    EXPECT_EQ(l->scrollMode, 0);
  }
}

// What copies between pictures drew into a layer comes back with a load,
// though the layer's picture is loaded again from its file: a rectangle of
// a hidden parts layer, one of the layer itself, one from a layer that
// copies had changed before, and one made after the first load.
TEST_F(SaveRoundTrip, WhatCopiesDrewIntoAPictureComesBack) {
  const Scene scene{"copies",
                    "GraphicLoadHide(20, \"pic.png\")\nGraphicLoad(5, \"pic.png\")\nGraphicLoad(6, \"pic.png\", 0, 70)\n"
                    "GraphicCopy(5, 10, 10, 20, 50, 30, 90, 55)\nGraphicCopy2(5, 60, 0, 5, 0, 0, 30, 20)\n"
                    "GraphicCopy(6, 0, 0, 5, 5, 5, 95, 55)\nDebugModeCheck(0)\n"
                    "KeyWait()\nDebugModeCheck(0)\nGraphicCopy(6, 40, 30, 5, 0, 0, 20, 20)\nKeyWait()\n"
                    "DebugModeCheck(0)\n",
                    2};
  Check(scene, Load::kWarm);
  Check(scene, Load::kCold);
}

}  // namespace
