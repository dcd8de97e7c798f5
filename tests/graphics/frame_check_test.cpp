// The frame check: the shown frame against a full redraw of the layers, on a
// window whose present surface stands for the screen (no presenter), and on
// one with the headless window's presenter, whose picture is compared too.
#include "graphics/frame_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "graphics/frame_sync.h"
#include "graphics/layer.h"
#include "graphics/main_window.h"
#include "graphics/presenter.h"
#include "graphics/window.h"
#include "platform/present.h"
#include "platform/window.h"
#include "pixels.h"
#include "scratch_dir.h"

namespace {

constexpr int32_t kW = 32, kH = 24;
constexpr uint32_t kWhite = 0xFFFFFF, kBlue = 0xFF0000;

class FrameCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_width_ = theAppState.game_width;
    saved_height_ = theAppState.game_height;
    theAppState.game_width = kW;
    theAppState.game_height = kH;
    window.present_surface.Create(kW, kH, 32);
    window.compose_surface.Create(kW, kH, 32);
    classGraphicLayer* l = LayerCreate(*window.layer_manager, 1);
    l->image.Create(10, 10, 32);
    SetPixels(l->image, std::vector<uint32_t>(100, kBlue));
    LayerSetPosition(*l, 4, 4);
    l->visible = 1;
    FrameCheckStart(log());
  }
  void TearDown() override {
    FrameCheckStart("");
    // The end of a headless window reaches the program's window procedure,
    // which marks the main window destroyed: the tests after this one find
    // it alive.
    theMainWindow.destroyed = false;
    theAppState.game_width = saved_width_;
    theAppState.game_height = saved_height_;
  }
  std::string log() const { return (dir.path() / "check.log").string(); }
  std::string Reports() const { return dir.Exists("check.log") ? dir.Read("check.log") : ""; }

  ScratchDir dir;
  classWindow window;
  int32_t saved_width_ = 0, saved_height_ = 0;
};

TEST_F(FrameCheck, AStalePixelIsReportedWhereItIsUnlessItIsStillToBeDrawn) {
  LayerManagerInvalidateAll(*window.layer_manager);
  ASSERT_TRUE(WindowRenderLocked(window));
  EXPECT_EQ(At(window.present_surface, 5, 5), kBlue);
  EXPECT_EQ(Reports(), "");  // the render drew all there is

  // A pixel left on the screen that no layer draws.
  {
    CriticalSectionGuard lock(LayerLock);
    window.present_surface.colourBits[(kH - 1 - 20) * kW + 20] = 0;
  }
  EXPECT_FALSE(FrameCheckCompareLocked(window, "wait"));
  const std::string report = Reports();
  EXPECT_EQ(report.rfind("frame 2 (wait): differs in 20,20-21,21; first at 20,20 shown 000000 redrawn FFFFFF;", 0), 0u)
      << report;
  EXPECT_NE(report.find("[1 at 4,4 visible 1 image 10x10"), std::string::npos) << report;

  // Marked to be drawn again, or with the picture held on purpose, the
  // pixel is no fault yet.
  {
    CriticalSectionGuard lock(LayerLock);
    LayerManagerInvalidate(*window.layer_manager, 18, 18, 24, 24);
  }
  EXPECT_TRUE(FrameCheckCompareLocked(window, "wait"));
  window.drawing_held = true;
  {
    CriticalSectionGuard lock(LayerLock);
    LayerManagerTakeDirty(*window.layer_manager);
  }
  EXPECT_TRUE(FrameCheckCompareLocked(window, "wait"));
  window.drawing_held = false;
  EXPECT_EQ(Reports(), report);

  // The next render of the area mends it.
  {
    CriticalSectionGuard lock(LayerLock);
    LayerManagerInvalidate(*window.layer_manager, 18, 18, 24, 24);
  }
  ASSERT_TRUE(WindowRenderLocked(window));
  EXPECT_EQ(At(window.present_surface, 20, 20), kWhite);
  EXPECT_EQ(Reports(), report);
}

// With a presenter the window's own picture is compared as well: a stale
// pixel uploaded and not presented yet is in the presenter's frame only;
// once presented, the comparison after the present finds it in the picture.
TEST_F(FrameCheck, TheWindowsPictureIsComparedOnceItIsPresented) {
  ASSERT_TRUE(VideoInit(VideoBackendKind::kHeadless));
  HostWindowDesc d;
  d.client_width = kW;
  d.client_height = kH;
  ASSERT_TRUE(HostWindowCreate(d));
  ASSERT_TRUE(PresenterCreate(kW, kH));
  ASSERT_TRUE(Direct3DIsActive());
  LayerManagerInvalidateAll(*window.layer_manager);
  ASSERT_TRUE(WindowRenderLocked(window));
  WindowPresenterPass(window);
  EXPECT_EQ(PresenterShownFrame(nullptr).size(), size_t{kW * kH});
  EXPECT_TRUE(FrameCheckCompareLocked(window, "wait"));
  EXPECT_EQ(Reports(), "");

  {
    CriticalSectionGuard lock(LayerLock);
    window.present_surface.colourBits[(kH - 1 - 20) * kW + 20] = 0;
    const PresentRect stale{20, 20, 21, 21};
    WindowPresent(window, &stale);
  }
  EXPECT_FALSE(FrameCheckCompareLocked(window, "wait"));
  EXPECT_EQ(Reports().find("window"), std::string::npos) << Reports();
  WindowPresenterPass(window);
  const std::string report = Reports();
  EXPECT_NE(report.find("(wait): differs in 20,20-21,21"), std::string::npos) << report;
  EXPECT_NE(report.find("(presented, window): differs in 20,20-21,21; first at 20,20 shown 000000 redrawn FFFFFF;"),
            std::string::npos)
      << report;
  HostWindowDestroy();
  VideoQuit();
}

// At a transition's end its last frame is compared inside its rectangle,
// unless it stopped early; what changed while it ran is left out.
TEST_F(FrameCheck, ATransitionsLastFrameIsComparedInsideItsRectangle) {
  struct Case {
    const char* what;
    bool changed_while_running;
    SurfaceRect rect;
    bool ended;
    bool reported;
  };
  const SurfaceRect whole{0, 0, kW, kH};
  for (const Case& c : {Case{"the new picture not reached", false, whole, true, true},
                        Case{"stopped early", false, whole, false, false},
                        Case{"outside the transition's rectangle", false, {0, 0, 4, kH}, true, false},
                        Case{"changed while it ran", true, whole, true, false}}) {
    SCOPED_TRACE(c.what);
    classGraphicLayer* l = window.layer_manager->first;
    LayerSetPosition(*l, 4, 4);
    LayerManagerInvalidateAll(*window.layer_manager);
    ASSERT_TRUE(WindowRenderLocked(window));
    std::filesystem::remove(dir.path() / "check.log");
    // The layer moves, and the transition's frames never show it there.
    if (!c.changed_while_running) LayerSetPosition(*l, 14, 4);
    {
      CriticalSectionGuard lock(LayerLock);
      FrameCheckTransitionBegin(window);
    }
    if (c.changed_while_running) LayerSetPosition(*l, 14, 4);
    CriticalSectionGuard lock(LayerLock);
    EXPECT_EQ(FrameCheckTransitionEnd(window, c.rect, c.ended), !c.reported);
    EXPECT_EQ(Reports().find("(transition): differs in 4,4-24,14;") != std::string::npos, c.reported) << Reports();
    // The area set aside is to be drawn again.
    const SurfaceRect dirty = window.layer_manager->dirty;
    EXPECT_TRUE(dirty.left <= 4 && dirty.top <= 4 && dirty.right >= 24 && dirty.bottom >= 14);
  }
}

}  // namespace
