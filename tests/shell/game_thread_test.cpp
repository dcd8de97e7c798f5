// The game thread's run set-up: the fresh screen of every run and the first
// script of a run.
#include <gtest/gtest.h>

#include <vector>

#include "base/app_state.h"
#include "graphics/frame_sync.h"
#include "graphics/layer.h"
#include "graphics/layer_tick.h"
#include "scratch_dir.h"
#include "script/app_link.h"
#include "script/compiler.h"
#include "script/engine.h"
#include "shell/game_thread.h"
#include "shell/main_window.h"

// Every return to the title gives a screen with layers 10 and 11 only, and
// the text-window group keeps layer 10 once however often it happens.
TEST(GameThread, EveryRunStartsWithTheDefaultLayers) {
  theAppState.SetDefaults(nullptr);
  theAppState.text_window_group_count = 0;
  for (int run = 0; run < 20; ++run) {
    if (run == 5) {
      LayerCreate(*theMainWindow.layer_manager, 3);
      ParticleLayerTable[0] = 40;
      LayerCreate(*theMainWindow.layer_manager, 40);
    }
    GameRunPrepareScreen();
  }
  classGraphicLayerManager& m = *theMainWindow.layer_manager;
  classGraphicLayer* text = LayerFind(m, 10);
  classGraphicLayer* base = LayerFind(m, 11);
  ASSERT_NE(text, nullptr);
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(m.first, text);
  EXPECT_EQ(m.last, base);
  EXPECT_EQ(text->x, 24.0);
  EXPECT_EQ(text->y, 382.0);
  EXPECT_EQ(text->textRect.left, 10);
  EXPECT_EQ(text->textRect.top, 5);
  EXPECT_EQ(text->textRect.right, 586);
  EXPECT_EQ(text->textRect.bottom, 78);
  EXPECT_EQ(text->visible, 1);
  EXPECT_EQ(base->visible, 1);
  EXPECT_EQ(MainScriptEngine.text_window_layer_number, 10);
  EXPECT_EQ(theAppState.text_window_group_count, 1);
  EXPECT_EQ(theAppState.text_window_group[0], 10);
  EXPECT_EQ(ParticleLayerTable[0], -1);
  EXPECT_EQ(theMainWindow.engine.load(), &MainScriptEngine);
  EXPECT_EQ(MainScriptEngine.layer_manager, &m);  // the interpreter works on the new screen

  // A group that already holds 16 entries is left as it is.
  theAppState.text_window_group_count = 16;
  for (int i = 0; i < 16; ++i) theAppState.text_window_group[i] = 20 + i;
  GameRunPrepareScreen();
  EXPECT_EQ(theAppState.text_window_group_count, 16);
  theAppState.SetDefaults(nullptr);
}

// After Restart with a script name the next run starts that script once.
TEST(GameThread, FirstScriptOfARun) {
  ScratchDir dir;
  dir.Write("start.zvs", "GlobalFlag[1] = 1\n");
  dir.Write("other.zvs", "GlobalFlag[1] = 2\n");
  *ScriptApp().restart_script_name = std::string("other.zvs");
  GameRunCallFirstScript();
  ASSERT_NE(MainScriptEngine.top, nullptr);
  EXPECT_EQ(MainScriptEngine.top->name, "other.zvs");
  EXPECT_FALSE(ScriptApp().restart_script_name->has_value());
  MainScriptEngine.PopAllFrames();
  GameRunCallFirstScript();
  ASSERT_NE(MainScriptEngine.top, nullptr);
  EXPECT_EQ(MainScriptEngine.top->name, "start.zvs");
  MainScriptEngine.PopAllFrames();
}

// The particles of the run before stop with its screen: whatever layers they
// used, even the numbers of the default layers, the new run's text window
// and base layer stay, and the particle speed the transition mode set is
// kept.
TEST(GameThread, ARunStopsTheParticlesOfTheRunBefore) {
  theAppState.SetDefaults(nullptr);
  const std::vector<std::vector<int32_t>> cases = {{40}, {10}, {11}, {10, 11, 40}};
  for (const std::vector<int32_t>& layers : cases) {
    SCOPED_TRACE(::testing::PrintToString(layers));
    for (size_t i = 0; i < layers.size(); ++i) {
      ParticleLayerTable[i] = layers[i];
      if (!LayerFind(*theMainWindow.layer_manager, layers[i])) LayerCreate(*theMainWindow.layer_manager, layers[i]);
    }
    ParticleEffectState.mode = 2;
    ParticleEffectState.stepDivider = 1;
    GameRunPrepareScreen();
    classGraphicLayerManager& m = *theMainWindow.layer_manager;
    ASSERT_NE(LayerFind(m, 10), nullptr);
    ASSERT_NE(LayerFind(m, 11), nullptr);
    EXPECT_EQ(LayerFind(m, 10)->visible, 1);
    EXPECT_EQ(LayerFind(m, 11)->visible, 1);
    EXPECT_EQ(LayerFind(m, 40), nullptr);
    EXPECT_EQ(ParticleEffectState.mode, 0);
    EXPECT_EQ(ParticleEffectState.stepDivider, 1);
    for (int32_t n : ParticleLayerTable) EXPECT_EQ(n, -1);
  }
  ParticleEffectState = ParticleEffectStateRecord{};
  theAppState.SetDefaults(nullptr);
}

// A run begins with no return to the title pending and automatic play and
// skipping without drawing off, whatever the run before left.
TEST(GameThread, ARunBeginsWithTheRequestsAndModesOfANewRun) {
  theAppState.SetDefaults(nullptr);
  theAppState.reset_request = true;
  theAppState.auto_mode = true;
  theAppState.skip_no_draw = true;
  GameRunBegin(GameRun{});
  EXPECT_FALSE(theAppState.reset_request.load());
  EXPECT_FALSE(theAppState.auto_mode.load());
  EXPECT_FALSE(theAppState.skip_no_draw.load());
  ASSERT_NE(theMainWindow.layer_manager, nullptr);
  EXPECT_NE(LayerFind(*theMainWindow.layer_manager, 10), nullptr);
  theAppState.SetDefaults(nullptr);
}
