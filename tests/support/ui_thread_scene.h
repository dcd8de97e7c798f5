// A scene whose headless main window runs on a UI thread of its own, as the
// player's window does, while the script runs on the runner's game thread.
// The test thread starts and stops the UI thread; the hooks marked "UI
// thread." run there, between the window's creation and its end.
//
//   class MyScene : public UiThreadScene {
//     void OnUiWindowCreated() override { Direct3DStart(); }
//   };
//   StartUi("click 10 10\n");                  // the input lines of this run
//   ASSERT_TRUE(run.RunText("KeyWait()\n"));
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/window.h"
#include "script_runner.h"

class UiThreadScene : public ::testing::Test {
 protected:
  ScriptRunner run;
  std::thread ui;
  std::atomic<bool> stop{false};
  std::atomic<bool> ui_ready{false};
  // How long the UI thread sleeps after each pass over its messages.
  std::chrono::microseconds ui_pass_sleep{300};
  // The backend the UI thread's window runs on (SDL only in a test run
  // under a virtual display).
  VideoBackendKind video_backend = VideoBackendKind::kHeadless;

  // Ends the UI thread, forgets the input file and gives the main window
  // back undestroyed, with the client size it had before UseClientSize.
  void TearDown() override;

  // Ends the UI thread of the last run, if one runs, and starts a new one
  // whose waits are answered by these input lines (an empty text: the window
  // closes at the first wait); returns once the window exists.
  void StartUi(const std::string& input);
  // The same without an input file: every wait gets the unattended click.
  void StartUi();
  // Ends the UI thread and waits for it; nothing happens when none runs.
  void StopUi();

  // Waits until the UI thread has ticked this many more frames (for scenes
  // whose passes tick the window's frames).
  static void WaitFrames(uint32_t n);
  // Waits until the UI thread has made a whole pass (its messages, then
  // OnUiPass) that began after the call, so that the pass saw the clock and
  // the queue as they are now; returns at once when no UI thread runs.
  void WaitUiPass();

  // Gives the main window this client size until TearDown.
  void UseClientSize(int32_t width, int32_t height);

  // UI thread. Once the window is created, before StartUi returns.
  virtual void OnUiWindowCreated() {}
  // UI thread. After each pass over the window's messages.
  virtual void OnUiPass() {}
  // UI thread. When the loop has ended, before the video backend goes.
  virtual void OnUiWindowEnding() {}

 private:
  void RunUi();
  void SetLooping(bool looping);

  // Whole passes of the UI thread's loop, and whether the loop runs.
  std::mutex passes_mutex_;
  std::condition_variable pass_done_;
  uint64_t passes_ = 0;
  bool looping_ = false;

  bool client_size_saved_ = false;
  int32_t saved_client_width_ = 0;
  int32_t saved_client_height_ = 0;
};
