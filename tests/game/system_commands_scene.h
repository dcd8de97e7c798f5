// A headless scene for the system and text-box command tests: the script
// runner and a UI thread running the headless main window, which answers
// the commands' sends (boxes, cursor, caption, size).
#pragma once
#include <gtest/gtest.h>

#include "base/app_state.h"
#include "game/game_commands.h"
#include "game/system_commands.h"
#include "game/text_box.h"
#include "platform/window.h"
#include "shell/main_window.h"
#include "ui_thread_scene.h"

class SystemScene : public UiThreadScene {
 protected:
  void SetUp() override {
    theAppState.SetDefaults(nullptr);
    theAppState.game_width = 640;
    theAppState.game_height = 480;
    GameCommandsRegister();
    UseClientSize(640, 480);
    StartUi();
  }

  void TearDown() override {
    TextBoxWindow.reset();  // taken off the window while its loop runs
    StopUi();
    theAppState.quit_request = false;
    UiThreadScene::TearDown();
  }

  void OnUiWindowEnding() override {
    if (theMainWindow.exists) theMainWindow.Destroy();
  }
};
