// Loading a save while the UI thread ticks frames: the load rebuilds the
// layers and renders on the game thread while the UI thread's frame tick
// reloads layer pictures, composes and presents, and the script turns
// skip-without-drawing on and off between loads. Run under the tsan preset
// this scene shows any access of the two threads that is not ordered by
// LayerLock or an atomic; in every build it checks the loaded picture is
// what the player sees.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "game/mode_commands.h"
#include "game/save.h"
#include "graphics/frame_sync.h"
#include "graphics/image_files.h"
#include "graphics/layer.h"
#include "graphics/presenter.h"
#include "platform/window.h"
#include "shell/app_state.h"
#include "shell/main_window.h"
#include "ui_thread_scene.h"

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
constexpr int32_t kLayer = 5;
constexpr uint32_t kRgb = 0xFFFFFF;
constexpr uint32_t kSavedColour = 0x2060A0;  // the picture in the save
constexpr uint32_t kLaterColour = 0xC04010;  // the picture shown after the save
constexpr int kLoads = 24;

std::vector<uint8_t> Plain(uint32_t colour) { return MakePlainPng(kWidth, kHeight, colour); }

class LoadWhileTickingScene : public UiThreadScene {
 protected:

  void SetUp() override {
    ModeCommandsRegister();
    SaveFilesInstall();
    theAppState.SaveDataDirectory.clear();
    theAppState.SelectPointSaveDataEnable = false;
    theAppState.SaveDataWithoutScriptData = false;
    theAppState.game_width = kWidth;
    theAppState.game_height = kHeight;
    theAppState.skip_no_draw = false;
    theMainWindow.transition_running = false;
    UseClientSize(kWidth, kHeight);
    ui_pass_sleep = std::chrono::microseconds(100);
    theMainWindow.layer_manager = std::make_unique<classGraphicLayerManager>();
    run.engine().layer_manager = theMainWindow.layer_manager.get();
    run.dir().Write("saved.png", Plain(kSavedColour));
    run.dir().Write("later.png", Plain(kLaterColour));
  }

  void TearDown() override {
    StopUi();
    theAppState.skip_no_draw = false;
    run.engine().layer_manager = nullptr;
    theMainWindow.layer_manager = std::make_unique<classGraphicLayerManager>();
    UiThreadScene::TearDown();
  }

  // The UI thread runs the presenter and ticks a frame on every pass, as the
  // player's window runs.
  void OnUiWindowCreated() override { Direct3DStart(); }
  void OnUiPass() override {
    constexpr uint32_t kFrameMs = 16;
    WindowFrameTick(theMainWindow, kFrameMs);
  }

  // The colour the window composed at (x, y), read as the frame tick leaves it.
  static uint32_t Composed(int32_t x, int32_t y) {
    CriticalSectionGuard lock(LayerLock);
    const classSurface& s = theMainWindow.compose_surface;
    if (!s.colourBits || x >= s.width || y >= s.height) return 0xFF000000;
    return s.colourBits[size_t(y) * size_t(s.width) + size_t(x)] & kRgb;
  }

  static void ShowPicture(const char* file) {
    classGraphicLayer* l = LayerFind(*theMainWindow.layer_manager, kLayer);
    ASSERT_NE(l, nullptr);
    ASSERT_TRUE(LayerLoadImage(*l, file, ""));
    CriticalSectionGuard lock(LayerLock);
    l->visible = 1;
    LayerInvalidate(*l);
  }
};

TEST_F(LoadWhileTickingScene, RepeatedLoadsShowTheSavedPicture) {
  StartUi();
  {
    CriticalSectionGuard lock(LayerLock);
    ASSERT_NE(LayerCreate(*theMainWindow.layer_manager, kLayer), nullptr);
  }
  ShowPicture("saved.png");
  ASSERT_TRUE(SaveDataWriteSlot(1));

  for (int i = 0; i < kLoads; ++i) {
    SCOPED_TRACE(i);
    ShowPicture("later.png");
    // Every other load runs with skip-without-drawing on, so that the
    // frame tick reads the flag while the script writes it.
    ASSERT_TRUE(run.RunText(i % 2 ? "SkipNoDrawSet()\n" : "SkipNoDrawReset()\n"));
    ASSERT_TRUE(SaveDataReadSlot(1));
    ASSERT_TRUE(run.RunText("SkipNoDrawReset()\n"));
    WaitFrames(1);
  }
  // The last load, drawn: the window shows the saved picture again.
  ShowPicture("later.png");
  WaitFrames(2);
  ASSERT_EQ(Composed(0, 0), kLaterColour);
  ASSERT_TRUE(SaveDataReadSlot(1));
  WaitFrames(2);

  const struct {
    int32_t x, y;
  } points[] = {{0, 0}, {kWidth / 2, kHeight / 2}, {kWidth - 1, kHeight - 1}};
  for (const auto& p : points) EXPECT_EQ(Composed(p.x, p.y), kSavedColour) << p.x << "," << p.y;
}

}  // namespace
