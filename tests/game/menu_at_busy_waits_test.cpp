// The pop-up menu opened while the script waits without asking for input
// (Wait, a transition, SoundPlayWait, a movie): the right click comes from
// the window as the player's would, the item from the input file, and the
// click after it ends the wait early. Each item that is enabled there is
// chosen in turn; afterwards the wait must go on as the item says (a load,
// the title, the end of the game) or still end on the player's click, and
// the script goes on past it.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "audio/movie.h"
#include "audio/sound_fixtures.h"
#include "audio/sound_manager.h"
#include "base/app_state.h"
#include "game/game_commands.h"
#include "graphics/frame_sync.h"
#include "load_scene.h"
#include "platform/movie_decoder.h"
#include "popup_menu_items.h"
#include "platform/win_codes.h"
#include "platform/window.h"
#include "shell/main_window.h"
#include "script/engine.h"
#include "shell/menu.h"
#include "sound_device_scope.h"

namespace {

// GlobalFlag numbers the script writes.
constexpr int kPassedTheSave = 20;  // + 1 each time past the save in slot 1 (2 once it has been loaded)
constexpr int kWentOn = 21;         // 1 once the script has gone on past the wait
constexpr int kSkipping = 22;       // the modes then
constexpr int kAlreadySkipping = 23;
constexpr int kAutoPlaying = 24;

constexpr uint32_t kSaveItem = IDM_SAVE_FIRST + 2;
constexpr uint32_t kLoadItem = IDM_LOAD_FIRST + 1;

// The player's clicks at the wait: the right click that opens the pop-up
// menu, then the left click that ends the wait, posted by the UI thread as
// the window would receive them once the script has come to the wait (a
// movie: once its hook is registered, while the file may still be
// opening). "Random" stands for the moment the script comes there.
std::atomic<bool> g_at_the_wait{false};
// What tells that the wait has begun, beyond the script coming to it.
enum class Begun { kAtOnce, kSoundPlays, kMovieHooked };
std::atomic<Begun> g_begun{Begun::kAtOnce};

std::optional<ScriptValue> ComesToTheWait(classScriptEngine&, int32_t, const ScriptArg*) {
  g_at_the_wait = true;
  return std::nullopt;
}

void ClickIfAtTheWait() {
  if (!g_at_the_wait.load()) return;
  if (g_begun.load() == Begun::kMovieHooked && !WindowHasHookKind(theMainWindow, kHookKindMovie)) return;
  if (g_begun.load() == Begun::kSoundPlays) {
    CriticalSectionGuard lock(SoundLock());
    classSoundSlot* slot = MainScriptEngine.sound_manager.FindSlot(1);
    if (!slot || slot->GetPlayState() != 1) return;
  }
  g_at_the_wait = false;
  HostPostMessage(win::WM_RBUTTONDOWN, win::MK_RBUTTON, MakeLParam(30, 20));
  HostPostMessage(win::WM_RBUTTONUP, 0, MakeLParam(30, 20));
  HostPostMessage(win::WM_LBUTTONDOWN, win::MK_LBUTTON, MakeLParam(10, 10));
  HostPostMessage(win::WM_LBUTTONUP, 0, MakeLParam(10, 10));
}

struct BusyWait {
  const char* name;
  const char* script;  // after the probe; the files it names are made by the scene
  Begun begun;
  bool movie;  // the screen items are grey while a movie plays
};

const BusyWait kBusyWaits[] = {
    {"Wait", "Wait(60000)\n", Begun::kAtOnce, false},
    // 16 steps of 500 ms: a click ends it after the step it is in.
    {"a transition", "Transition(1, 500)\n", Begun::kAtOnce, false},
    {"SoundPlayWait", "SoundPlay(1)\nSoundPlayWait(1)\n", Begun::kSoundPlays, false},
    {"a movie", "MoviePlay(\"long.avi\")\n", Begun::kMovieHooked, true},
};

std::vector<uint32_t> EnabledItems(bool movie) {
  MenuStateInputs in;
  in.save_allowed = in.load_allowed = true;
  in.movie_playing = movie;
  return PopupMenuChoosableItems(in, kSaveItem, kLoadItem);
}

class MenuAtBusyWaits : public LoadScene {
 protected:
  void SetUp() override {
    LoadScene::SetUp();
    GameCommandsRegister();
    MainWindowInstall();
    // As the game thread does: the long commands hold at the gate for a save.
    FramePausePointHook = [] { MainScriptEngine.PauseGate.Pass(); };
    text_speed_ = theAppState.text_speed.load();
    effect_mode_ = theAppState.TransitionModeSetting.load();
    theAppState.AutoModeCancelLKey = theAppState.AlreadySkipModeCancelLKey = theAppState.SkipModeCancelLKey = false;
    run.dir().Write("one.wav", sound_test::Wave16(1, 8000, sound_test::ConstantPcm16(8000 * 60, 1, 1000)));
    // Slot 1 holds a save before the window opens: the load menu offers it.
    ASSERT_TRUE(run.RunText("SaveDataSave(1)\n"));
    movie_ = MovieDecoderAvailable() &&
             MovieWriteSolid((run.dir().path() / "long.avi").string(), kWidth, kHeight, 600, 10, 0x0000FF, false);
  }
  void TearDown() override {
    for (int n : {kPassedTheSave, kWentOn, kSkipping, kAlreadySkipping, kAutoPlaying}) theAppState.GlobalFlag[n] = 0;
    theAppState.reset_request = false;
    FramePausePointHook = nullptr;
    theAppState.text_speed = text_speed_;  // the menu's settings
    theAppState.TransitionModeSetting = effect_mode_;
    LoadScene::TearDown();
  }
  void OnUiPass() override {
    LoadScene::OnUiPass();
    ClickIfAtTheWait();
  }
  bool movie_ = false;
  int32_t text_speed_ = 0;
  int32_t effect_mode_ = 0;
};

}  // namespace

TEST_F(MenuAtBusyWaits, EveryEnabledItemLetsTheWaitGoOnAsItSays) {
  SoundDeviceOn device(run.engine().sound_manager);
  ScopedCommand probe("Random", ComesToTheWait);
  for (const BusyWait& w : kBusyWaits) {
    if (w.movie && !movie_) continue;  // built without the movie decoder
    for (uint32_t id : EnabledItems(w.movie)) {
      SCOPED_TRACE(std::string(w.name) + ", menu " + std::to_string(id));
      for (int n : {kPassedTheSave, kWentOn, kSkipping, kAlreadySkipping, kAutoPlaying}) theAppState.GlobalFlag[n] = 0;
      theAppState.reset_request = false;
      theAppState.quit_request = false;
      theAppState.TransitionModeSetting = 2;
      g_begun = w.begun;
      run.dir().Write("savedata.002", std::string());
      StartUi("menu " + std::to_string(id) + "\n");
      // (ScriptSkipReset drops the click of the row before.)
      run.RunText(std::string("ScriptSkipReset()\nScriptSkipMode(1)\nSaveEnableMode(1)\nLoadEnableMode(1)\n") +
                  "SoundLoad(1, \"one.wav\")\n" +
                  "SaveDataSave(1)\nGlobalFlag[20] = GlobalFlag[20] + 1\nRandom()\n" + w.script +
                  "GlobalFlag[21] = 1\nGlobalFlag[22] = SkipModeCheck()\nGlobalFlag[23] = AlreadySkipModeCheck()\n"
                  "GlobalFlag[24] = AutoModeCheck()\n");
      StopUi();
      const auto& flag = theAppState.GlobalFlag;
      switch (id) {
        case kLoadItem:  // the loaded game passes the save again, and the wait after it ends on the click
          EXPECT_EQ(flag[kPassedTheSave], 2);
          EXPECT_EQ(flag[kWentOn], 1);
          break;
        case IDM_RETURN_TO_TITLE:
          EXPECT_TRUE(theAppState.reset_request.load());
          EXPECT_EQ(flag[kWentOn], 0);
          break;
        case IDM_EXIT:
          // The exit question comes from a posted close: the click after
          // the menu may end the wait and let a few lines run before the
          // answer ends the game.
          EXPECT_TRUE(theAppState.quit_request.load());
          break;
        default:
          EXPECT_EQ(flag[kPassedTheSave], 1);
          EXPECT_EQ(flag[kWentOn], 1);
          EXPECT_EQ(flag[kSkipping], id == IDM_SKIP ? 1 : 0);
          EXPECT_EQ(flag[kAlreadySkipping], id == IDM_ALREADY_SKIP ? 1 : 0);
          EXPECT_EQ(flag[kAutoPlaying], id == IDM_AUTO_PLAY ? 1 : 0);
          if (id == kSaveItem) {
            EXPECT_GT(run.dir().Read("savedata.002").size(), 72u);
          }
          break;
      }
      theAppState.skip_mode = theAppState.already_skip_mode = theAppState.auto_mode = false;
    }
  }
}
