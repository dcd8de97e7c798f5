// Loading a save while skip-without-drawing is on: the script asks for the
// load, the interpreter serves it and redraws the window, while the UI
// thread's frame tick composes nothing until the script turns the skip off.
// From then on the player must see the loaded game's picture, not the
// picture that was on the screen before the load.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/app_state.h"
#include "game/game_commands.h"
#include "game/layer_commands.h"
#include "game/mode_commands.h"
#include "game/save.h"
#include "game/timer_commands.h"
#include "graphics/frame_sync.h"
#include "graphics/image_files.h"
#include "graphics/layer.h"
#include "graphics/presenter.h"
#include "load_scene.h"
#include "platform/present.h"
#include "platform/window.h"
#include "shell/main_window.h"

namespace {

class LoadWhileSkippingScene : public LoadScene {
 protected:
  int32_t saved_transition_mode = 0;

  void SetUp() override {
    LoadScene::SetUp();
    GameCommandsRegister();
    theAppState.GlobalFlag[7] = 0;
    saved_transition_mode = theAppState.TransitionModeSetting.load();
    theAppState.TransitionModeSetting = 0;  // the load's dissolve at a quarter of its time
    ui_pass_sleep = std::chrono::microseconds(200);
  }

  void TearDown() override {
    StopUi();
    theAppState.GlobalFlag[7] = 0;
    theAppState.TransitionModeSetting = saved_transition_mode;
    LoadScene::TearDown();
  }

  // How many pixels of the presented frame are not this colour.
  static size_t PresentedOtherThan(uint32_t colour) {
    const std::vector<uint32_t> frame = PresenterFrameCopy();
    if (frame.size() != size_t(kWidth) * size_t(kHeight)) return size_t(-1);
    size_t n = 0;
    for (uint32_t p : frame) n += (p & kRgb) != colour;
    return n;
  }
};

// The loaded game ends the skip itself, or the skip is still on when its
// script ends and a later script ends it; with screen effects on and off.
// While the skip is on the old picture stays; once it is off the loaded
// picture shows.
TEST_F(LoadWhileSkippingScene, TheLoadedPictureShowsOnceTheSkipEnds) {
  StartUi();
  const struct Row {
    int32_t transition_mode;
    const char* after_load;
  } rows[] = {
      {0, "SkipNoDrawReset()\nWait(100)\n"},
      {0, ""},
      {-1, "SkipNoDrawReset()\nWait(100)\n"},  // the load's redraw runs no dissolve
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string("mode ") + std::to_string(r.transition_mode) + ": " + r.after_load);
    theAppState.TransitionModeSetting = r.transition_mode;
    theAppState.GlobalFlag[7] = 0;
    ASSERT_TRUE(run.RunText(std::string("GraphicLoad(5, \"saved.png\")\n"
                                        "Wait(100)\n"
                                        "SaveDataSave(1)\n"
                                        "GlobalFlag[7] = GlobalFlag[7] + 1\n"
                                        "if (GlobalFlag[7] = 1) {\n"
                                        "  GraphicLoad(5, \"later.png\")\n"
                                        "  Wait(100)\n"
                                        "  SkipNoDrawSet()\n"
                                        "  SaveDataLoad(1)\n"
                                        "}\n") +
                            r.after_load));
    EXPECT_EQ(theAppState.GlobalFlag[7], 2);  // loaded once
    EXPECT_TRUE(run.Boxes().empty());
    if (theAppState.skip_no_draw) {
      WaitFrames(3);
      EXPECT_EQ(PresentedOtherThan(kLaterColour), 0u);  // nothing drawn while skipping
      ASSERT_TRUE(run.RunText("SkipNoDrawReset()\n"));
    }
    WaitFrames(3);
    EXPECT_EQ(PresentedOtherThan(kSavedColour), 0u);
  }
}

// A picture changed while the skip is on shows once it is off, also when
// the script turns the skip on and off many times while the window ticks.
// Under the tsan preset this scene shows any unordered access of the
// script's switch and the frame tick that reads it.
TEST_F(LoadWhileSkippingScene, APictureChangedWhileSkippingShowsAfterTheSkip) {
  StartUi();
  constexpr int kToggles = 400;
  std::string script = "GraphicLoad(5, \"saved.png\")\nWait(100)\n";
  for (int i = 0; i < kToggles; ++i) script += "SkipNoDrawSet()\nSkipNoDrawReset()\n";
  script += "SkipNoDrawSet()\nGraphicLoad(5, \"later.png\")\n";
  ASSERT_TRUE(run.RunText(script));
  WaitFrames(3);
  EXPECT_EQ(PresentedOtherThan(kSavedColour), 0u);  // nothing drawn while skipping
  ASSERT_TRUE(run.RunText("SkipNoDrawReset()\n"));
  WaitFrames(3);
  EXPECT_EQ(PresentedOtherThan(kLaterColour), 0u);
}

}  // namespace
