// A UI-thread scene for loads of a small game: a kWidth x kHeight game whose
// saves go to the run's folder with their script data, a fresh layer manager,
// skip-without-drawing off, and two plain pictures in the run's folder,
// "saved.png" (the picture put in a save) and "later.png" (the one shown
// after it). The UI thread runs the presenter and ticks a frame on every
// pass, as the player's window runs.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>

#include "base/app_state.h"
#include "graphics/image_files.h"
#include "graphics/layer.h"
#include "graphics/presenter.h"
#include "shell/main_window.h"
#include "ui_thread_scene.h"

class LoadScene : public UiThreadScene {
 protected:
  static constexpr int32_t kWidth = 64;
  static constexpr int32_t kHeight = 48;
  static constexpr uint32_t kRgb = 0xFFFFFF;
  static constexpr uint32_t kSavedColour = 0x2060A0;
  static constexpr uint32_t kLaterColour = 0xC04010;
  static constexpr uint32_t kFrameMs = 16;

  void SetUp() override {
    AppState& app = theAppState;
    app.SaveDataDirectory.clear();
    app.SelectPointSaveDataEnable = false;
    app.SaveDataWithoutScriptData = false;
    app.game_width = kWidth;
    app.game_height = kHeight;
    app.skip_no_draw = false;
    theMainWindow.drawing_held = false;
    UseClientSize(kWidth, kHeight);
    theMainWindow.layer_manager = std::make_unique<classGraphicLayerManager>();
    run.engine().layer_manager = theMainWindow.layer_manager.get();
    run.dir().Write("saved.png", MakePlainPng(kWidth, kHeight, kSavedColour));
    run.dir().Write("later.png", MakePlainPng(kWidth, kHeight, kLaterColour));
  }

  void TearDown() override {
    StopUi();
    theAppState.skip_no_draw = false;
    theMainWindow.drawing_held = false;
    run.engine().layer_manager = nullptr;
    theMainWindow.layer_manager = std::make_unique<classGraphicLayerManager>();
    UiThreadScene::TearDown();
  }

  void OnUiWindowCreated() override { Direct3DStart(); }
  void OnUiPass() override { WindowFrameTick(theMainWindow, kFrameMs); }
};
