// The draw and transition commands run through scripts on the main window.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "audio/cd_audio.h"
#include "base/app_state.h"
#include "game/draw_commands.h"
#include "game/game_commands.h"
#include "game/media_commands.h"
#include "game/save.h"
#include "graphics/frame_sync.h"
#include "graphics/layer.h"
#include "graphics/layer_tick.h"
#include "graphics/transition.h"
#include "graphics/window.h"
#include "platform/clock.h"
#include "script_runner.h"
#include "shell/main_window.h"

namespace {

// The present surface starts filled with kOld and layer 5 with kNew, so a single pixel shows
// whether a transition has reached that spot; AllNew expects kNew at every pixel.
constexpr uint32_t kOld = 0x00102030, kNew = 0x00FF8040;
constexpr int32_t kW = 64, kH = 16;

// One screen update caught by the transition hook: the tick it happened at, whether the whole
// screen was shown (no rectangle passed) or only a step's rectangle, and a copy of the present
// surface in top-down row order.
struct Present {
  uint32_t time;
  bool whole;
  std::vector<uint32_t> pixels;  // top-down
};
// Points at the fixture's vector only between SetUp and TearDown; while it is null, Record ignores
// every present.
std::vector<Present>* g_presents = nullptr;

// Surfaces keep their rows bottom-up, so screen row y is read from stored row height-1-y. With kH
// 16, the top row y=0 comes from stored row 15.
void Record(classWindow& w, const PresentRect* rect) {
  if (!g_presents) return;
  Present p{TickMs(), rect == nullptr, {}};
  const classSurface& s = w.present_surface;
  for (int32_t y = 0; y < s.height; ++y)
    for (int32_t x = 0; x < s.width; ++x) p.pixels.push_back(s.colourBits[(s.height - 1 - y) * s.width + x]);
  g_presents->push_back(std::move(p));
}

// Marks the running frame as one that skipping may cut short.
std::optional<ScriptValue> MakeSkippable(classScriptEngine& e, int32_t, const ScriptArg*) {
  // Marks only the frame on top of the engine's stack; with no frame running, the command changes
  // nothing.
  if (e.top) e.top->skip_mode = 2;
  return std::nullopt;
}

// Each test runs scripts against the global main window at 64 by 16, with every transition present
// captured in presents. SetUp and TearDown reset the window, the layers and the particle globals,
// so no test sees another's state.
class DrawCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    GameCommandsRegister();
    AppState& app = theAppState;
    app.TransitionWaitType = 0;
    // Setting 2 counts as screen effects on; the particle test switches to -1 to turn them off and
    // then sets 2 again.
    app.TransitionModeSetting = 2;
    app.transition_skip = false;
    app.game_width = kW;
    app.game_height = kH;
    classMainWindow& w = theMainWindow;
    w.present_surface.Create(kW, kH, 32);
    w.compose_surface.Create(kW, kH, 32);
    w.third_surface.Create(kW, kH, 32);
    std::fill(w.present_surface.colourBits, w.present_surface.colourBits + kW * kH, kOld);
    // A fresh layer manager per test; layer 5 below is the whole new picture a transition brings
    // in.
    w.layer_manager = std::make_unique<classGraphicLayerManager>();
    w.drawing_held = false;
    w.skip_allowed = 0;
    classGraphicLayer* l = LayerCreate(*w.layer_manager, 5);
    l->image.Create(kW, kH, 32);
    std::fill(l->image.colourBits, l->image.colourBits + kW * kH, kNew);
    l->visible = 1;
    // Starts with an empty dirty rectangle so the test's own commands set the first damage.
    w.layer_manager->dirty = SurfaceRect{};
    ParticleEffectState = ParticleEffectStateRecord{};
    // -1 marks an unused entry; the particle test expects -1 just past the last layer it gave.
    for (int32_t& n : ParticleLayerTable) n = -1;
    g_presents = &presents;
    TransitionPresentHook = Record;
  }
  // Puts back the globals SetUp changed. The layer manager is replaced rather than cleared, and
  // the engine's pointer to the old one is cleared first.
  void TearDown() override {
    ScriptLoadSlotReader = nullptr;
    TransitionPresentHook = nullptr;
    g_presents = nullptr;
    MainScriptEngine.layer_manager = nullptr;
    classMainWindow& w = theMainWindow;
    w.drawing_held = false;
    w.skip_allowed = 0;
    w.layer_manager = std::make_unique<classGraphicLayerManager>();
    w.present_surface.Release();
    w.compose_surface.Release();
    w.third_surface.Release();
    ParticleEffectState = ParticleEffectStateRecord{};
    for (int32_t& n : ParticleLayerTable) n = -1;
    theAppState.skip_mode = false;
  }
  // The engine's layer manager is set before each run because SetUp swaps the window's manager and
  // TearDown clears the engine's pointer.
  bool Run(ScriptRunner& run, const std::string& text) {
    MainScriptEngine.layer_manager = theMainWindow.layer_manager.get();
    return run.RunText(text);
  }
  uint32_t Now(int32_t x, int32_t y) const {
    const classSurface& s = theMainWindow.present_surface;
    return s.colourBits[(s.height - 1 - y) * s.width + x];
  }
  bool AllNew() const {
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x)
        if (Now(x, y) != kNew) return false;
    return true;
  }
  // Counts only the partial presents, which are the steps of a transition; a final whole-screen
  // present is not counted.
  size_t StepPresents() const {
    size_t n = 0;
    for (const Present& p : presents) n += p.whole ? 0 : 1;
    return n;
  }
  VirtualClock clock{5000};
  std::vector<Present> presents;
};

TEST_F(DrawCommands, DrawStopHoldsUntilAWellFormedTransition) {
  ScriptRunner run;
  // A Transition with a third argument leaves the hold in place and draws nothing.
  ASSERT_TRUE(Run(run, "DrawStop()\nTransition(3, 10, 0)\n"));
  EXPECT_TRUE(theMainWindow.drawing_held.load());  // three arguments: still held
  EXPECT_TRUE(presents.empty());
  EXPECT_EQ(Now(0, 0), kOld);
  ASSERT_TRUE(Run(run, "Transition(3, 10)\n"));
  EXPECT_FALSE(theMainWindow.drawing_held.load());
  // The 64-pixel width split into strips of 8 gives 8 steps.
  EXPECT_EQ(StepPresents(), 8u);  // 64 pixels in strips of 8
  EXPECT_TRUE(AllNew());
  EXPECT_TRUE(run.Boxes().empty());
}

TEST_F(DrawCommands, TransitionWithARectangle) {
  ScriptRunner run;
  // Only columns 8 to 15 of all 16 rows change: (8,0) and (15,15) show kNew, while (16,0) keeps
  // kOld.
  ASSERT_TRUE(Run(run, "DrawStop()\nTransition(1, 10, 8, 0, 16, 16)\n"));
  EXPECT_FALSE(theMainWindow.drawing_held.load());
  EXPECT_EQ(Now(8, 0), kNew);
  EXPECT_EQ(Now(15, 15), kNew);
  EXPECT_EQ(Now(16, 0), kOld);
}

// A diagonal wipe over an empty rectangle shows the new picture at once.
TEST_F(DrawCommands, DiagonalWipesOverAnEmptyRectangleTakeNoSteps) {
  // Types 15 to 18 over a zero-width rectangle (left and right both at 8) finish with one whole
  // present, well under the 50 given, and release the hold.
  for (int type = 15; type <= 18; ++type) {
    SCOPED_TRACE(type);
    presents.clear();
    const uint32_t before = TickMs();
    ScriptRunner run;
    ASSERT_TRUE(Run(run, "DrawStop()\nTransition(" + std::to_string(type) + ", 50, 8, 0, 8, 16)\n"));
    EXPECT_EQ(StepPresents(), 0u);
    ASSERT_FALSE(presents.empty());
    EXPECT_TRUE(presents.back().whole);
    EXPECT_LT(TickMs() - before, 100u);
    EXPECT_FALSE(theMainWindow.drawing_held.load());
  }
}

TEST_F(DrawCommands, DrawStartReleasesTheScreen) {
  ScriptRunner run;
  ASSERT_TRUE(Run(run, "DrawStop()\nFlag[1] = 1\nDrawStart()\n"));
  EXPECT_EQ(run.Flag(1), 1);
  EXPECT_FALSE(theMainWindow.drawing_held.load());
  EXPECT_TRUE(presents.empty());
}

TEST_F(DrawCommands, LoadedHeldScreenIsShownWithTypeOne) {
  // After a load that asked for no redraw, both DrawStart and a Transition clear the flag and show
  // the 16-step dissolve instead of their own effect.
  for (const char* text : {"DrawStart()\n", "Transition(3, 10)\n"}) {
    ScriptRunner run;
    presents.clear();
    MainScriptEngine.no_redraw_after_load = 1;
    theMainWindow.drawing_held = true;
    ASSERT_TRUE(Run(run, text));
    EXPECT_EQ(MainScriptEngine.no_redraw_after_load, 0) << text;
    EXPECT_EQ(StepPresents(), 16u) << text;  // the 16 steps of the dissolve
    EXPECT_FALSE(theMainWindow.drawing_held.load());
  }
}

// A load holds the screen and shows the loaded game with the 16 steps of
// the dissolve, also when DrawStop held the screen as the load began; a
// game saved under DrawStop stays held until its own DrawStart.
TEST_F(DrawCommands, ALoadShowsTheGameWithADissolve) {
  // Each row builds its script from three parts: a command run before the save, SaveDataSave, and
  // a block guarded by the GlobalFlag[7] counter that runs a command and then loads.
  theAppState.SaveDataDirectory.clear();
  struct Row {
    const char* before_save;
    const char* before_load;
    size_t steps_after_load;
    bool held_after_load;
  } rows[] = {
      {"", "", 16, false},
      {"", "DrawStop()\n", 16, false},
      {"DrawStop()\n", "", 0, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.before_save) + "|" + r.before_load);
    ScriptRunner run;
    presents.clear();
    theMainWindow.drawing_held = false;
    theAppState.GlobalFlag[7] = 0;
    std::fill(theMainWindow.present_surface.colourBits, theMainWindow.present_surface.colourBits + kW * kH, kOld);
    theMainWindow.layer_manager->dirty = SurfaceRect{};
    // GlobalFlag[7] survives the load. The first pass raises it to 1 and loads, and the run
    // resumes after SaveDataSave, raises it to 2 and skips the block. So exactly one load happens,
    // and 2 proves it.
    ASSERT_TRUE(Run(run, std::string(r.before_save) +
                             "SaveDataSave(1)\n"
                             "GlobalFlag[7] = GlobalFlag[7] + 1\n"
                             "if (GlobalFlag[7] = 1) {\n" +
                             r.before_load + "  SaveDataLoad(1)\n}\n"));
    EXPECT_EQ(theAppState.GlobalFlag[7], 2);  // loaded once
    EXPECT_EQ(StepPresents(), r.steps_after_load);
    EXPECT_EQ(theMainWindow.drawing_held.load(), r.held_after_load);
    EXPECT_EQ(AllNew(), !r.held_after_load);
    // A game saved under DrawStop comes back held; only its DrawStart shows the dissolve.
    if (r.held_after_load) {
      ASSERT_TRUE(Run(run, "DrawStart()\n"));
      EXPECT_EQ(StepPresents(), 16u);
      EXPECT_TRUE(AllNew());
    }
    EXPECT_TRUE(run.Boxes().empty());
  }
}

// The CD track of the saved game is asked for again after a load; a game
// saved without one stops the track that plays.
TEST_F(DrawCommands, ALoadAsksForTheSavedCdTrackAgain) {
  // Same save-then-load-once script as the dissolve test. Row 1: track 3 is saved, 5 is played,
  // and the load asks for 3 again. Row 3: nothing is saved, so the load leaves track 0.
  theAppState.SaveDataDirectory.clear();
  struct Row {
    const char* saved;
    const char* before_load;
    int32_t track;
  } rows[] = {
      {"CD(3, 1)\n", "CD(5)\n", 3},
      {"CD(3, 1)\n", "CD(0)\n", 3},
      {"", "CD(5)\n", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.saved) + "|" + r.before_load);
    ScriptRunner run;
    // The CD state is reset for each row and at the end, so no track carries over.
    CdAudio.Reset();
    theAppState.GlobalFlag[7] = 0;
    ASSERT_TRUE(Run(run, std::string(r.saved) +
                             "SaveDataSave(1)\n"
                             "GlobalFlag[7] = GlobalFlag[7] + 1\n"
                             "if (GlobalFlag[7] = 1) {\n" +
                             r.before_load + "  SaveDataLoad(1)\n}\n"));
    EXPECT_EQ(theAppState.GlobalFlag[7], 2);
    EXPECT_EQ(CdAudio.current_track, r.track);
  }
  CdAudio.Reset();
}

TEST_F(DrawCommands, SkippingOnlyReleasesTheScreen) {
  // Stands in for ScriptSkipMode so the script can mark its own frame as skippable before the
  // transitions.
  ScopedCommand skippable("ScriptSkipMode", MakeSkippable);
  theAppState.skip_mode = true;
  for (const char* text : {"ScriptSkipMode()\nDrawStop()\nTransition(3, 10)\n",
                           "ScriptSkipMode()\nDrawStop()\nUserTransition(1, \"rule.bmp\")\n"}) {
    ScriptRunner run;
    presents.clear();
    theAppState.skip_mode = true;
    ASSERT_TRUE(Run(run, text));
    EXPECT_FALSE(theMainWindow.drawing_held.load()) << text;
    EXPECT_TRUE(presents.empty()) << text;
  }
}

TEST_F(DrawCommands, UserTransitionWithOneArgumentDoesNothing) {
  ScriptRunner run;
  // One argument is too few: the hold stays, nothing is presented, no box opens, and only the log
  // notes it.
  ASSERT_TRUE(Run(run, "DrawStop()\nUserTransition(1)\n"));
  EXPECT_TRUE(theMainWindow.drawing_held.load());
  EXPECT_TRUE(presents.empty());
  EXPECT_TRUE(run.Boxes().empty());
  // No rule picture is looked for; the short statement is noted.
  EXPECT_EQ(run.dir().Read("error.log"),
            "Command Parameter Error: UserTransition needs at least 2 arguments and has 1 at start.txt:2\n");
}

TEST_F(DrawCommands, UserTransitionWithAMissingRuleImageStillEnds) {
  ScriptRunner run;
  // The missing rule picture is logged, yet the transition still runs its steps to the end.
  ASSERT_TRUE(Run(run, "DrawStop()\nUserTransition(2, \"rule.bmp\", 256)\n"));
  EXPECT_EQ(run.dir().Read("error.log"), "Graphic Access Error[rule.bmp] at start.txt:2\n");
  EXPECT_FALSE(theMainWindow.drawing_held.load());
  EXPECT_GT(StepPresents(), 100u);
  EXPECT_TRUE(AllNew());
}

TEST_F(DrawCommands, EffectShakesByFivePixelsByDefault) {
  ScriptRunner run;
  std::fill(theMainWindow.present_surface.colourBits, theMainWindow.present_surface.colourBits + kW * kH, kOld);
  ASSERT_TRUE(Run(run, "Effect(2)\n"));
  // The shake is five presents. The first moves the picture right by 5, leaving columns 0 to 4
  // black; the second moves it left, blackening column kW-5. They come 100 ms apart.
  ASSERT_EQ(presents.size(), 5u);
  EXPECT_EQ(presents[0].pixels[4], 0u);     // (4, 0): the black border left of the picture
  EXPECT_EQ(presents[0].pixels[5], kOld);   // the picture moved right by 5
  EXPECT_EQ(presents[1].pixels[kW - 5], 0u);  // then left by 5
  EXPECT_EQ(presents[1].time - presents[0].time, 100u);
  EXPECT_FALSE(theMainWindow.drawing_held.load());
}

TEST_F(DrawCommands, SnowAndPetalsFillTheParticleState) {
  ScriptRunner run;
  // Mode, interval, a rectangle, then layer numbers (20 and 21) that fill the table from entry 0;
  // the check only shows that layer 20 exists.
  ASSERT_TRUE(Run(run, "SnowEffect(\"snow.bmp\", 30, 1, 2, 60, 14, 20, 21)\n"));
  EXPECT_EQ(ParticleEffectState.mode, 1);
  EXPECT_EQ(ParticleEffectState.interval, 30);
  EXPECT_EQ(ParticleEffectState.x0, 1);
  EXPECT_EQ(ParticleEffectState.y1, 14);
  EXPECT_EQ(ParticleLayerTable[0], 20);
  EXPECT_EQ(ParticleLayerTable[1], 21);
  EXPECT_EQ(ParticleLayerTable[2], -1);
  classGraphicLayerManager& m = *theMainWindow.layer_manager;
  EXPECT_NE(LayerFind(m, 20), nullptr);
  // Snow() stops the effect but keeps its layers and table.
  ASSERT_TRUE(Run(run, "Snow()\n"));
  EXPECT_EQ(ParticleEffectState.mode, 0);
  EXPECT_NE(LayerFind(m, 21), nullptr);  // snow layers stay
  EXPECT_EQ(ParticleLayerTable[1], 21);

  // Twelve layer numbers, but the table holds ten (30 to 39), so layer 40 is never made. The
  // rectangle, not given, is the game's size.
  ASSERT_TRUE(Run(run, "SakuraEffect(\"petal.bmp\", 40, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41)\n"));
  EXPECT_EQ(ParticleEffectState.mode, 2);
  EXPECT_EQ(ParticleEffectState.x1, kW);
  EXPECT_EQ(ParticleEffectState.y1, kH);
  EXPECT_EQ(ParticleLayerTable[9], 39);  // ten entries; the rest are ignored
  EXPECT_EQ(LayerFind(m, 40), nullptr);
  // Stopping petals deletes their layers and empties the table.
  ASSERT_TRUE(Run(run, "SakuraEffect()\n"));
  EXPECT_EQ(ParticleEffectState.mode, 0);
  EXPECT_EQ(LayerFind(m, 30), nullptr);  // petal layers are deleted
  EXPECT_EQ(ParticleLayerTable[0], -1);
  // Each command here has too few arguments to start an effect, so the mode stays 0.
  ASSERT_TRUE(Run(run, "SnowEffect(\"snow.bmp\", 30)\nSakuraEffect(\"petal.bmp\")\n"));  // too few: nothing
  EXPECT_EQ(ParticleEffectState.mode, 0);
}

TEST_F(DrawCommands, DrawStopKeepsThePictureWithoutParticlesForModesOneAndTwo) {
  ScriptRunner run;
  // With snow on, DrawStop gives the snow layer a work surface the game's width and keeps in the
  // third surface the picture without particles (kNew).
  ASSERT_TRUE(Run(run, "SnowEffect(\"snow.bmp\", 30, 0, 0, 64, 16, 20)\nDrawStop()\n"));
  classGraphicLayer* l = LayerFind(*theMainWindow.layer_manager, 20);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->workSurface.width, kW);
  const classSurface& third = theMainWindow.third_surface;
  EXPECT_EQ(third.colourBits[0], kNew);
  EXPECT_TRUE(theMainWindow.drawing_held.load());
  // Once the snow stops, the next DrawStop leaves the layer with no work surface.
  ASSERT_TRUE(Run(run, "SnowEffect()\nDrawStop()\n"));
  EXPECT_EQ(LayerFind(*theMainWindow.layer_manager, 20)->workSurface.colourBits, nullptr);
}

// With screen effects off and snow falling, the window update leaves the
// snow layers out; with effects on they are drawn as any layer.
TEST_F(DrawCommands, TheWindowUpdateLeavesParticlesOutWhenEffectsAreOff) {
  constexpr uint32_t kSnow = 0x00FFFFFF;
  struct Row {
    int32_t mode;
    const char* script;
    uint32_t seen;
  } rows[] = {
      {-1, "SnowEffect(\"snow.bmp\", 30, 0, 0, 64, 16, 20)\n", kNew},
      {2, "SnowEffect(\"snow.bmp\", 30, 0, 0, 64, 16, 20)\n", kSnow},
      {-1, "SnowEffect(\"snow.bmp\", 30, 0, 0, 64, 16, 20)\nSnow()\n", kSnow},  // the snow has stopped
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.mode) + " " + r.script);
    ScriptRunner run;
    ASSERT_TRUE(Run(run, r.script));
    theAppState.TransitionModeSetting = r.mode;
    {
      // The layer's image is replaced and the window drawn under LayerLock, so nothing else
      // touches the layers in between.
      CriticalSectionGuard lock(LayerLock);
      classGraphicLayer* snow = LayerFind(*theMainWindow.layer_manager, 20);
      ASSERT_NE(snow, nullptr);
      // An opaque full-screen white image means any pixel shows whether layer 20 was drawn.
      snow->image.Create(kW, kH, 32);
      std::fill(snow->image.colourBits, snow->image.colourBits + kW * kH, kSnow);
      snow->image.kind = kSurfaceOpaque;
      snow->visible = 1;
      LayerManagerInvalidateAll(*theMainWindow.layer_manager);
      WindowRender(theMainWindow);
    }
    EXPECT_EQ(Now(3, 3), r.seen);
    // Effects back on, with the particle state and layer 20 cleared before the next row.
    theAppState.TransitionModeSetting = 2;
    ParticleEffectState = ParticleEffectStateRecord{};
    LayerDelete(*theMainWindow.layer_manager, 20);
  }
}

}  // namespace
