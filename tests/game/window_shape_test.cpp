// A game that turns on WindowAutoRegionMode gets a window of the picture's
// shape: every pixel whose colour differs from the bottom-left pixel's
// belongs to the window, the rest lets the desktop through.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "graphics/blit.h"
#include "graphics/frame_sync.h"
#include "platform/window.h"
#include "system_commands_scene.h"

namespace {

constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0xFF0000;

TEST(WindowShapeScale, EachPixelComesFromTheNearestOne) {
  const HostWindowShape two{2, 2, {1, 0, 0, 1}};
  EXPECT_EQ(ScaleWindowShape(two, 4, 2).inside, (std::vector<uint8_t>{1, 1, 0, 0, 0, 0, 1, 1}));
  EXPECT_EQ(ScaleWindowShape(two, 1, 1).inside, (std::vector<uint8_t>{1}));
  const HostWindowShape three{3, 1, {0, 1, 0}};
  EXPECT_EQ(ScaleWindowShape(three, 5, 1).inside, (std::vector<uint8_t>{0, 0, 1, 1, 0}));  // x * 3 / 5
  EXPECT_TRUE(ScaleWindowShape(two, 0, 4).Empty());
  EXPECT_TRUE(ScaleWindowShape(HostWindowShape{}, 4, 4).Empty());
}

class WindowShape : public SystemScene {
 protected:
  void TearDown() override {
    {
      CriticalSectionGuard lock(LayerLock);
      LayerManagerDeleteAll(*theMainWindow.layer_manager);
    }
    theMainWindow.auto_region = false;
    SystemScene::TearDown();
  }
  // A layer of one colour, shown.
  static void Layer(int32_t n, int32_t w, int32_t h, uint32_t colour, double x = 0, double y = 0) {
    CriticalSectionGuard lock(LayerLock);
    classGraphicLayer* l = LayerCreate(*theMainWindow.layer_manager, n);
    ASSERT_TRUE(l->image.Create(w, h, 32));
    SurfaceFill(&l->image, colour);
    l->visible = 1;
    l->x = x;
    l->y = y;
    LayerManagerInvalidateAll(*theMainWindow.layer_manager);
  }
  // The window's shape once the picture has been drawn again.
  static HostWindowShape ShapeAfterRender() {
    WindowRenderLocked(theMainWindow);
    return HostWindowCurrentShape();
  }
  static bool Inside(const HostWindowShape& s, int x, int y) {
    return s.inside[static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x)] != 0;
  }
  static size_t Count(const HostWindowShape& s) { return static_cast<size_t>(std::count(s.inside.begin(), s.inside.end(), 1)); }
};

TEST_F(WindowShape, TheWindowTakesTheShapeOfThePictureBesideItsColourKey) {
  Layer(1, 640, 480, kBlue);
  Layer(2, 100, 50, kWhite, 10, 20);
  ASSERT_TRUE(run.RunText("WindowAutoRegionMode(1)\n"));
  HostWindowShape s = ShapeAfterRender();
  ASSERT_EQ(s.width, 640);
  ASSERT_EQ(s.height, 480);
  EXPECT_EQ(Count(s), 100u * 50u);  // the key is the blue of the bottom-left pixel
  EXPECT_TRUE(Inside(s, 10, 20));
  EXPECT_TRUE(Inside(s, 109, 69));
  EXPECT_FALSE(Inside(s, 9, 20));
  EXPECT_FALSE(Inside(s, 110, 20));
  EXPECT_FALSE(Inside(s, 10, 70));

  // A red square over the bottom-left corner makes red the key.
  Layer(3, 30, 30, kRed, 0, 450);
  s = ShapeAfterRender();
  EXPECT_EQ(Count(s), 640u * 480u - 30u * 30u);
  EXPECT_FALSE(Inside(s, 0, 479));
  EXPECT_FALSE(Inside(s, 29, 450));
  EXPECT_TRUE(Inside(s, 30, 450));
  EXPECT_TRUE(Inside(s, 0, 449));

  // A picture of the key's colour alone builds no shape: the last one stays.
  {
    CriticalSectionGuard lock(LayerLock);
    LayerManagerDeleteAll(*theMainWindow.layer_manager);
  }
  Layer(1, 640, 480, kBlue);
  EXPECT_EQ(ShapeAfterRender(), s);

  // Turned off, the window is a rectangle again, and renders leave it so.
  ASSERT_TRUE(run.RunText("WindowAutoRegionMode(0)\n"));
  EXPECT_TRUE(HostWindowCurrentShape().Empty());
  Layer(2, 100, 50, kWhite, 10, 20);
  EXPECT_TRUE(ShapeAfterRender().Empty());
}

}  // namespace
