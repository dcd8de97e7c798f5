// The presenter: letterbox and full-screen maths, the drawing cadence, and
// the frame it keeps (headless backend).
#include <gtest/gtest.h>

#include "platform/present.h"
#include "platform/window.h"

namespace {

TEST(PresentMaths, LetterboxFitsTheFrameWithoutNegativeOffsets) {
  struct Case {
    int fw, fh, sw, sh;
    PictureArea area;
  };
  const Case cases[] = {
      {640, 480, 1280, 1024, {0, 32, 1280, 960}},   // taller screen: bars above and below
      {640, 480, 1920, 1080, {240, 0, 1440, 1080}},  // wide screen: bars left and right
      {800, 600, 2560, 1080, {560, 0, 1440, 1080}},  // very wide
      {640, 480, 640, 480, {0, 0, 640, 480}},        // same size
      {640, 480, 1600, 1200, {0, 0, 1600, 1200}},    // same aspect
      {800, 600, 1366, 768, {171, 0, 1024, 768}},    // offset truncated toward zero
      {640, 480, 0, 0, {0, 0, 0, 0}},                // minimised: no division
      {0, 480, 1920, 1080, {0, 0, 1920, 1080}},
      {640, 0, 1920, 1080, {0, 0, 1920, 1080}},
      {640, 480, -5, 100, {0, 0, 0, 100}},
  };
  for (const auto& c : cases) {
    PictureArea a = LetterboxForScreen(c.fw, c.fh, c.sw, c.sh);
    EXPECT_EQ(a, c.area) << c.fw << "x" << c.fh << " in " << c.sw << "x" << c.sh;
    EXPECT_GE(a.x, 0);
    EXPECT_GE(a.y, 0);
  }
}

TEST(PresentMaths, WindowStretchesFullScreenLetterboxes) {
  EXPECT_EQ(PictureAreaFor(640, 480, 800, 600, false), (PictureArea{0, 0, 800, 600}));
  EXPECT_EQ(PictureAreaFor(640, 480, 1000, 600, false), (PictureArea{0, 0, 1000, 600}));
  EXPECT_EQ(PictureAreaFor(640, 480, 1920, 1080, true), (PictureArea{240, 0, 1440, 1080}));
  EXPECT_EQ(PictureAreaFor(640, 480, 0, 0, false), (PictureArea{0, 0, 0, 0}));
}

TEST(PresentMaths, ClientPointsToGamePoints) {
  struct Case {
    PictureArea area;
    int cx, cy;
    int gx, gy;
  };
  const Case cases[] = {
      {{0, 0, 640, 480}, 100, 200, 100, 200},
      {{0, 0, 1280, 960}, 101, 201, 50, 100},      // truncated toward zero
      {{0, 0, 320, 240}, 10, 20, 20, 40},
      {{240, 0, 1440, 1080}, 240, 0, 0, 0},        // the letterbox's corner
      {{240, 0, 1440, 1080}, 1679, 1079, 639, 479},
      {{240, 0, 1440, 1080}, 100, 50, -62, 22},    // in the bar: outside the game screen
      {{240, 0, 1440, 1080}, 239, 0, 0, 0},        // -0.44 truncates to 0
      {{0, 0, 0, 0}, 7, 9, 7, 9},                  // minimised: no division
      {{0, 32, 1280, 960}, 640, 512, 320, 240},
  };
  for (const auto& c : cases) {
    int x = c.cx, y = c.cy;
    ClientToGamePoint(c.area, 640, 480, &x, &y);
    EXPECT_EQ(x, c.gx) << c.cx << "," << c.cy;
    EXPECT_EQ(y, c.gy) << c.cx << "," << c.cy;
  }
  // Game points back to client points land on the same game pixel.
  for (const auto& area : {PictureArea{0, 0, 640, 480}, PictureArea{240, 0, 1440, 1080}, PictureArea{0, 32, 1280, 960}}) {
    for (int g : {0, 1, 319, 479}) {
      int x = g, y = g;
      GameToClientPoint(area, 640, 480, &x, &y);
      ClientToGamePoint(area, 640, 480, &x, &y);
      EXPECT_EQ(x, g);
      EXPECT_EQ(y, g);
    }
  }
}

TEST(PresentMaths, RectangleUnionAndClip) {
  EXPECT_EQ(UnionRect({}, {1, 2, 3, 4}), (PresentRect{1, 2, 3, 4}));
  EXPECT_EQ(UnionRect({1, 2, 3, 4}, {}), (PresentRect{1, 2, 3, 4}));
  EXPECT_EQ(UnionRect({1, 2, 3, 4}, {0, 5, 2, 9}), (PresentRect{0, 2, 3, 9}));
  EXPECT_TRUE(UnionRect({5, 5, 5, 9}, {}).Empty());
  EXPECT_EQ(ClipRect({-10, -10, 700, 500}, 640, 480), (PresentRect{0, 0, 640, 480}));
  EXPECT_TRUE(ClipRect({700, 0, 800, 10}, 640, 480).Empty());
}

TEST(PresentMaths, CadenceDrawsAtOnceWhenDirtyElseEveryTwelfthIdlePass) {
  PresentCadence c;
  std::string got;
  // 30 idle passes, an upload, 13 idle passes.
  for (int i = 0; i < 30; ++i) got += c.Due(false) ? 'D' : '.';
  got += c.Due(true) ? 'D' : '.';
  for (int i = 0; i < 13; ++i) got += c.Due(false) ? 'D' : '.';
  EXPECT_EQ(got,
            "...........D"
            "...........D"
            "......"
            "D"
            "...........D"
            ".");
}

class PresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(VideoInit(VideoBackendKind::kHeadless));
    HostWindowDesc d;
    d.client_width = 8;
    d.client_height = 4;
    ASSERT_TRUE(HostWindowCreate(d));
    ASSERT_TRUE(PresenterCreate(8, 4));
  }
  void TearDown() override {
    PresenterKeepShownFrame(false);
    VideoQuit();
  }
};

TEST_F(PresenterTest, UploadCopiesTheRectangleOfTheBottomUpFrame) {
  // Pixel (x, y) of the game screen (top-down) is stored at row 3 - y.
  std::vector<uint32_t> frame(32);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) frame[static_cast<size_t>((3 - y) * 8 + x)] = static_cast<uint32_t>(0x010000 * y + x);
  PresenterUploadRect(frame, {2, 1, 5, 3});
  PresenterUploadRect(frame, {6, 6, 9, 9});  // outside: nothing
  std::vector<uint32_t> shown = PresenterFrameCopy();
  ASSERT_EQ(shown.size(), 32u);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
      uint32_t want = inside ? static_cast<uint32_t>(0x010000 * y + x) : 0;
      EXPECT_EQ(shown[static_cast<size_t>((3 - y) * 8 + x)], want) << x << "," << y;
    }
  }
  EXPECT_EQ(PresenterTakeUploadedRects(), (std::vector<PresentRect>{{2, 1, 5, 3}}));
  EXPECT_TRUE(PresenterTakeUploadedRects().empty());
}

TEST_F(PresenterTest, PresentsAtOnceAfterAnUploadAndSwitchesToFullScreen) {
  EXPECT_TRUE(PresenterTick());  // the first frame is due
  uint32_t count = PresenterPresentCount();
  std::vector<uint32_t> frame(32, 0xFFFFFF);
  PresenterUploadRect(frame, {0, 0, 1, 1});
  EXPECT_TRUE(PresenterTick());
  EXPECT_FALSE(PresenterTick());
  EXPECT_EQ(PresenterPresentCount(), count + 1);

  PresenterRequestFullScreen(true);
  EXPECT_FALSE(PresenterIsFullScreen());  // done by the next pass
  EXPECT_TRUE(PresenterTick());           // and shown again at once
  EXPECT_TRUE(PresenterIsFullScreen());
  EXPECT_TRUE(HostWindowIsFullScreen());
  EXPECT_TRUE(PresenterDeviceRenewed());
  PresenterSetDeviceRenewed(false);
  int w = 0, h = 0, lx = -1, ly = -1;
  HostWindowGetClientSize(&w, &h);
  EXPECT_EQ(w, 1920);
  EXPECT_EQ(h, 1080);
  PresenterGetLetterbox(&lx, &ly);
  EXPECT_EQ(lx, 0);    // 8:4 is wider than 16:9: bars above and below
  EXPECT_EQ(ly, 60);   // (1080 - 4 * 240) / 2
  EXPECT_EQ(PresenterPictureArea(), (PictureArea{0, 60, 1920, 960}));

  PresenterRequestFullScreen(false);
  PresenterTick();
  EXPECT_FALSE(PresenterIsFullScreen());
  HostWindowGetClientSize(&w, &h);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 4);
  PresenterGetLetterbox(&lx, &ly);
  EXPECT_EQ(lx, 0);
  EXPECT_EQ(ly, 0);
}

// The headless window's picture, kept only when asked for: the frame as
// presented, without what is uploaded and not presented yet.
TEST_F(PresenterTest, ThePictureShownIsKeptWhenAskedAndHasWhatWasPresented) {
  std::vector<uint32_t> frame(32, 0x111111);
  PresenterUploadRect(frame, {0, 0, 8, 4});
  EXPECT_TRUE(PresenterTick());
  PresentRect unshown{1, 1, 2, 2};
  EXPECT_TRUE(PresenterShownFrame(&unshown).empty());

  PresenterKeepShownFrame(true);
  EXPECT_TRUE(PresenterShownFrame(nullptr).empty());  // until the next present
  PresenterUploadRect(frame, {0, 0, 1, 1});
  EXPECT_TRUE(PresenterTick());
  EXPECT_EQ(PresenterShownFrame(&unshown), frame);
  EXPECT_TRUE(unshown.Empty());

  std::vector<uint32_t> next = frame;
  next[3 * 8 + 2] = 0xFFFFFF;  // (2, 0)
  PresenterUploadRect(next, {2, 0, 3, 1});
  EXPECT_EQ(PresenterShownFrame(&unshown), frame);
  EXPECT_EQ(unshown, (PresentRect{2, 0, 3, 1}));
  EXPECT_TRUE(PresenterTick());
  EXPECT_EQ(PresenterShownFrame(&unshown), next);
  EXPECT_TRUE(unshown.Empty());

  PresenterKeepShownFrame(false);
  PresenterUploadRect(next, {0, 0, 1, 1});
  EXPECT_TRUE(PresenterTick());
  EXPECT_TRUE(PresenterShownFrame(nullptr).empty());
}

}  // namespace
