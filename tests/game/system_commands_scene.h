// A headless scene for the system and text-box command tests: the script
// runner and a UI thread running the headless main window, which answers
// the commands' sends (boxes, cursor, caption, size).
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "game/system_commands.h"
#include "game/text_box.h"
#include "platform/window.h"
#include "script_runner.h"
#include "shell/app_state.h"
#include "shell/main_window.h"

class SystemScene : public ::testing::Test {
 protected:
  ScriptRunner run;
  std::thread ui;
  std::atomic<bool> stop{false};
  std::atomic<bool> ui_ready{false};

  void SetUp() override {
    theAppState.SetDefaults(nullptr);
    theAppState.game_width = 640;
    theAppState.game_height = 480;
    SystemCommandsRegister();
    ui = std::thread([this] {
      VideoInit(VideoBackendKind::kHeadless);
      MainWindowInstall();
      theMainWindow.client_width = 640;
      theMainWindow.client_height = 480;
      theMainWindow.Create();
      ui_ready = true;
      while (!stop.load()) {
        HostMessage m;
        while (HostPeekMessage(&m)) HostDispatchMessage(m);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
      }
      if (theMainWindow.exists) theMainWindow.Destroy();
      VideoQuit();
    });
    while (!ui_ready.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  void TearDown() override {
    TextBoxWindow.reset();  // taken off the window while its loop runs
    stop = true;
    if (ui.joinable()) ui.join();
    theMainWindow.destroyed = false;
    theAppState.quit_request = false;
  }
};
