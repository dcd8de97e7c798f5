// The frame check: the shown frame against a full redraw of the layers, on a
// window whose present surface stands for the screen (no presenter).
#include "graphics/frame_check.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "graphics/frame_sync.h"
#include "graphics/layer.h"
#include "graphics/window.h"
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

}  // namespace
