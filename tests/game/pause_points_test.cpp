// A save or a font change chosen from the menu while the game thread is
// inside a long command: the command's sleeping loop is a pause point, so the
// save is written within a step of it (not after the command ends); a game
// thread that cannot be held gets the player a box, never a silent drop.
// Run on the real clock with a headless main window on a UI thread of its
// own, the script on the runner's game thread, and the player's choice
// posted to the window as the pop-up menu posts it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "base/app_state.h"
#include "game/draw_commands.h"
#include "game/game_commands.h"
#include "game/mode_commands.h"
#include "game/timer_commands.h"
#include "graphics/frame_sync.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "shell/main_window.h"
#include "shell/main_window_commands.h"
#include "ui_thread_scene.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> g_written{false};
std::atomic<bool> g_inside_command{false};  // the command had not ended when the save was written
Clock::time_point g_written_at;

bool RecordWrite(classScriptEngine& engine, int32_t, const std::string&) {
  g_inside_command = engine.Flag[2] == 0;
  g_written_at = Clock::now();
  g_written = true;
  return true;
}

// Long enough that a run which does not hold at a pause point fails the test
// instead of waiting the command out.
constexpr int64_t kLongCommandMs = 10000;

class PausePoints : public UiThreadScene {
 protected:
  SaveSlotService saved_slots = SaveSlots;

  void SetUp() override {
    theAppState.SetDefaults(nullptr);
    GameCommandsRegister();
    SaveSlots.write = RecordWrite;
    g_written = false;
    g_inside_command = false;
    FramePausePointHook = [] { MainScriptEngine.PauseGate.Pass(); };
  }

  void TearDown() override {
    StopUi();
    FramePausePointHook = nullptr;
    SaveSlots = saved_slots;
    theAppState.SetDefaults(nullptr);
    UiThreadScene::TearDown();
  }

  // A fresh window for each run: the player's close ends the one before.
  void StartUi() {
    StopUi();
    theAppState.quit_request = false;
    theAppState.save_allowed = false;
    UiThreadScene::StartUi();
  }

  // The window answers the menu's commands for the main script engine.
  void OnUiWindowCreated() override { theMainWindow.engine = &MainScriptEngine; }
  void OnUiWindowEnding() override { theMainWindow.engine = nullptr; }

  // The player: once the script has allowed saving (just before its long
  // command), waits a little and chooses a menu command; after `then_ms`
  // closes the window (the exit box answers OK), which ends the command.
  std::thread Player(uint32_t command, int then_ms, Clock::time_point* chosen_at) {
    return std::thread([this, command, then_ms, chosen_at] {
      while (!theAppState.save_allowed.load() && !stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      *chosen_at = Clock::now();
      HostPostMessage(win::WM_COMMAND, command, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(then_ms));
      HostPostMessage(win::WM_CLOSE, 0, 0);
    });
  }
};

int64_t MsBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
}

}  // namespace

TEST_F(PausePoints, ASaveChosenDuringALongCommandIsWrittenWithinASecond) {
  const std::string ms = std::to_string(kLongCommandMs);
  const struct Case {
    const char* name;
    std::string command;
  } cases[] = {
      {"Wait", "Wait(" + ms + ")"},
      {"TimerWait", "TimerStart(3)\nTimerWait(3, " + ms + ")"},
      {"a transition", "Transition(2, " + ms + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_written = false;
    StartUi();
    run.QueueAnswer(win::IDOK);  // the save question
    Clock::time_point chosen_at;
    std::thread player = Player(48001, 1200, &chosen_at);
    const Clock::time_point start = Clock::now();
    run.RunText("SaveEnableMode(1)\nFlag[1] = 1\n" + c.command + "\nFlag[2] = 1\n");
    player.join();
    ASSERT_TRUE(g_written.load());
    EXPECT_TRUE(g_inside_command.load());
    EXPECT_LT(MsBetween(chosen_at, g_written_at), 1000);
    EXPECT_LT(MsBetween(start, Clock::now()), kLongCommandMs);  // the close ended the command
    MainScriptEngine.Flag[1] = MainScriptEngine.Flag[2] = 0;
  }
}

// A command that never reaches a pause point (here one that sleeps without
// one) cannot be held: the player is told so, and nothing is written.
TEST_F(PausePoints, AGameThreadThatCannotBeHeldGetsTheSaveABox) {
  ScopedCommand busy("MIDIStop", [](classScriptEngine&, int32_t, const ScriptArg*) -> std::optional<ScriptValue> {
    SleepMs(kSaveGateTimeoutMs + 1000);
    return std::nullopt;
  });
  StartUi();
  Clock::time_point chosen_at;
  std::thread player = Player(48001, 0, &chosen_at);
  run.RunText("SaveEnableMode(1)\nFlag[1] = 1\nMIDIStop()\n");
  player.join();
  EXPECT_FALSE(g_written.load());
  // In Japanese as every box: the mini-game (ミニゲーム) or a command that
  // cannot be interrupted, and that saving is not possible now (セーブできません).
  const std::string kMiniGame = "\x83~\x83j\x83Q\x81[\x83\x80";
  const std::string kCannotSave = "\x83Z\x81[\x83u\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1";
  bool told = false;
  for (const BoxRecord& b : run.Boxes())
    told = told || (b.caption == "Save Data Error" && b.text.find(kMiniGame) != std::string::npos &&
                    b.text.find(kCannotSave) != std::string::npos);
  EXPECT_TRUE(told);
}
