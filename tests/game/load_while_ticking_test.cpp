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

#include "base/app_state.h"
#include "game/game_commands.h"
#include "game/mode_commands.h"
#include "game/save.h"
#include "graphics/frame_sync.h"
#include "graphics/image_files.h"
#include "graphics/layer.h"
#include "graphics/presenter.h"
#include "load_scene.h"
#include "platform/window.h"
#include "shell/main_window.h"

namespace {

constexpr int32_t kLayer = 5;
constexpr int kLoads = 24;

class LoadWhileTickingScene : public LoadScene {
 protected:
  void SetUp() override {
    LoadScene::SetUp();
    GameCommandsRegister();
    SaveFilesInstall();
    ui_pass_sleep = std::chrono::microseconds(100);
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
  ASSERT_NE(run.PushRunningFrame(), nullptr);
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
