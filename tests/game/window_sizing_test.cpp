// A window with a sizing frame keeps the game's aspect ratio while the
// player drags its edge: the drag comes from `size` input lines, headless.
#include <gtest/gtest.h>

#include <string>

#include "platform/window.h"
#include "shell/main_window.h"
#include "text_scene.h"

namespace {

TEST(WindowSizing, TheDraggedRectangleKeepsTheGamesShape) {
  struct Case {
    uint32_t edge;
    PresentRect dragged;
    PresentRect kept;
  } cases[] = {
      // The left and right edges and the bottom corners: the bottom edge follows the width.
      {win::WMSZ_RIGHT, {100, 50, 900, 530}, {100, 50, 900, 650}},
      {win::WMSZ_LEFT, {0, 0, 320, 480}, {0, 0, 320, 240}},
      {win::WMSZ_BOTTOMRIGHT, {0, 0, 333, 333}, {0, 0, 333, 249}},  // 249.75 truncated
      {win::WMSZ_BOTTOMLEFT, {10, 10, 1010, 20}, {10, 10, 1010, 760}},
      // The top and bottom edges: the right edge follows the height.
      {win::WMSZ_BOTTOM, {0, 0, 640, 600}, {0, 0, 800, 600}},
      {win::WMSZ_TOP, {40, 100, 700, 400}, {40, 100, 440, 400}},
      // A top corner moves the top edge, never above the screen's top.
      {win::WMSZ_TOPLEFT, {100, 300, 900, 900}, {100, 300, 900, 900}},
      {win::WMSZ_TOPRIGHT, {100, 500, 500, 900}, {100, 600, 500, 900}},
      {win::WMSZ_TOPLEFT, {0, 100, 1600, 700}, {667, 0, 1600, 700}},  // stopped at 0: narrower
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "edge " << c.edge << " " << c.dragged.right << "x" << c.dragged.bottom);
    PresentRect r = c.dragged;
    MainWindowKeepAspect(r, c.edge, 640, 480);
    EXPECT_EQ(r, c.kept);
  }
  PresentRect r{0, 0, 10, 10};
  MainWindowKeepAspect(r, win::WMSZ_RIGHT, 0, 480);  // no game size: left alone
  EXPECT_EQ(r, (PresentRect{0, 0, 10, 10}));
}

TEST(WindowSizing, SizeLinesAreReadAsTheClientSizeDraggedTo) {
  InputScript s = ParseInputScript("size 800 600\nsize 0 600\nsize 800\nsize -5 5\nsize 1 1\n");
  ASSERT_EQ(s.events.size(), 2u);
  EXPECT_EQ(s.events[0].kind, InputEvent::Kind::kSize);
  EXPECT_EQ(s.events[0].x, 800);
  EXPECT_EQ(s.events[0].y, 600);
  EXPECT_EQ(s.events[1].x, 1);
  EXPECT_EQ(s.bad_lines, (std::vector<int>{2, 3, 4}));
  struct Edge {
    int w, h;
    uint32_t edge;
  } edges[] = {{900, 480, win::WMSZ_RIGHT}, {640, 500, win::WMSZ_BOTTOM}, {700, 500, win::WMSZ_BOTTOMRIGHT},
               {640, 480, win::WMSZ_BOTTOMRIGHT}};
  for (const Edge& e : edges) {
    SCOPED_TRACE(::testing::Message() << e.w << "x" << e.h);
    InputEvent size;
    size.kind = InputEvent::Kind::kSize;
    size.x = e.w;
    size.y = e.h;
    std::vector<HostMessage> m = InputEventMessages(size, {0, 0, 640, 480}, 640, 480);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].message, win::WM_SIZING);
    EXPECT_EQ(m[0].wParam, e.edge);
    EXPECT_EQ(m[0].lParam, MakeLParam(e.w, e.h));
  }
}

class WindowSizingScene : public TextScene {
 protected:
  void TearDown() override {
    TextScene::TearDown();
    theMainWindow.resizable = false;
  }
  // Plays the input through a click wait in a 640 x 480 window.
  void Drag(bool resizable, const std::string& input) {
    StopUi();
    theMainWindow.resizable = resizable;
    theMainWindow.client_width = 640;
    theMainWindow.client_height = 480;
    StartUi(input + "click 10 10\n");
    ASSERT_TRUE(run.RunText("KeyWait()\n"));
  }
};

TEST_F(WindowSizingScene, DraggingTheFrameKeepsTheGamesAspectRatio) {
  struct Case {
    bool resizable;
    const char* input;
    int width, height;
  } cases[] = {
      {true, "size 800 480\n", 800, 600},   // the right edge: the height follows
      {true, "size 640 600\n", 800, 600},   // the bottom edge: the width follows
      {true, "size 1000 700\n", 1000, 750},  // the corner: the height follows the width
      {true, "size 333 333\n", 333, 249},
      {true, "size 800 480\nsize 800 700\n", 933, 700},  // then the bottom edge of the new size
      {false, "size 800 480\n", 640, 480},  // no sizing frame: nothing to drag
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Drag(c.resizable, c.input);
    int w = 0, h = 0;
    HostWindowGetClientSize(&w, &h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(theMainWindow.client_width, c.width);
    EXPECT_EQ(theMainWindow.client_height, c.height);
  }
}

}  // namespace
