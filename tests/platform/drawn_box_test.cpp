// The message box the engine draws itself: its layout, the keys and clicks
// that answer it, its pixels, and the UI thread taking the box up while the
// asking thread holds a lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/drawn_box.h"
#include "platform/glyph.h"
#include "platform/msgbox.h"
#include "platform/sync.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace {

class DrawnBoxTest : public ::testing::Test {
 protected:
  GlyphRasteriserScope fake{GlyphRasteriserCreateFake()};  // 8 pixels an ASCII character, 16 a double-byte one
};

bool Inside(const MenuRect& outer, const MenuRect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

TEST_F(DrawnBoxTest, TheBoxHasTheButtonsOfItsTypeLeftToRight) {
  struct Case {
    uint32_t type;
    std::vector<int> answers;
  } cases[] = {
      {win::MB_OK | win::MB_ICONERROR, {win::IDOK}},
      {win::MB_OKCANCEL, {win::IDOK, win::IDCANCEL}},
      {win::MB_ABORTRETRYIGNORE, {win::IDABORT, win::IDRETRY, win::IDIGNORE}},
      {win::MB_YESNOCANCEL, {win::IDYES, win::IDNO, win::IDCANCEL}},
      {win::MB_YESNO, {win::IDYES, win::IDNO}},
      {win::MB_RETRYCANCEL, {win::IDRETRY, win::IDCANCEL}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    DrawnBox box = DrawnBoxLayout("Script Error", "line one\nline two", c.type, 1024, 768);
    ASSERT_EQ(box.buttons.size(), c.answers.size());
    EXPECT_EQ(box.frame.x, 0);  // the box is its window
    EXPECT_EQ(box.frame.y, 0);
    EXPECT_EQ(box.lines, (std::vector<std::string>{"line one", "line two"}));
    for (size_t i = 0; i < box.buttons.size(); ++i) {
      EXPECT_EQ(box.buttons[i].answer, c.answers[i]);
      EXPECT_TRUE(Inside(box.frame, box.buttons[i].rect));
      if (i > 0) {
        EXPECT_GT(box.buttons[i].rect.x, box.buttons[i - 1].rect.x + box.buttons[i - 1].rect.w);
      }
    }
    const MenuRect& first = box.buttons.front().rect;
    const MenuRect& last = box.buttons.back().rect;
    EXPECT_LE(std::abs(first.x - (box.frame.w - last.x - last.w)), 1);  // the row centred
    EXPECT_EQ(box.focus, 0);
  }
}

// The box is as wide as its caption, its text and its buttons need (the
// fake draws 8 pixels an ASCII character; 16 pixels of padding each side),
// never narrower than its least width; the text wraps to its greatest
// width, or to the room the screen gives.
TEST_F(DrawnBoxTest, TheBoxIsAsWideAsItsCaptionItsTextAndItsButtonsNeed) {
  const std::string x40(40, 'x'), x50(50, 'x'), x80(80, 'x'), x100(100, 'x');
  struct Case {
    const char* what;
    std::string caption, text;
    uint32_t type;
    int room_width;
    int width;
    size_t lines;
  } cases[] = {
      {"little to show", "c", "t", win::MB_OK, 1024, kDrawnBoxMinWidth, 1},
      {"a long caption", x40, "t", win::MB_OK, 1024, 320 + 32, 1},
      {"a caption past the text's width", x80, "t", win::MB_OK, 1024, 640 + 32, 1},
      {"a long line", "c", x50, win::MB_OK, 1024, 400 + 32, 1},
      {"a long line beside an icon", "c", x50, win::MB_OK | win::MB_ICONERROR, 1024, 400 + 32 + 32 + 16, 1},
      {"a line past the greatest width beside an icon", "c", x100, win::MB_OK | win::MB_ICONWARNING, 1024,
       kDrawnBoxMaxWidth + 32 + 16, 2},
      {"three buttons", "c", "t", win::MB_YESNOCANCEL, 1024, 3 * 80 + 2 * 10 + 32, 1},
      {"a line past the greatest width", "c", x100, win::MB_OK, 1024, kDrawnBoxMaxWidth, 2},
      {"a narrow screen", "c", x100, win::MB_OK, 300, 33 * 8 + 32, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DrawnBox box = DrawnBoxLayout(c.caption, c.text, c.type, c.room_width, 768);
    EXPECT_EQ(box.frame.w, c.width);
    ASSERT_EQ(box.lines.size(), c.lines);
    std::string joined;
    for (const std::string& l : box.lines) {
      EXPECT_LE(box.text_x + GlyphLineWidth(kDrawnBoxFontHeight, l, 8), box.frame.w - 16);
      joined += l;
    }
    EXPECT_EQ(joined, c.text);
    for (const DrawnBoxButton& b : box.buttons) EXPECT_TRUE(Inside(box.frame, b.rect));
  }
}

// Every character of the caption is drawn in the title bar: in its middle
// row, one block for each character the fake draws.
TEST_F(DrawnBoxTest, TheCaptionIsDrawnWhole) {
  DrawnBox box = DrawnBoxLayout("ComponentFile Access Error", "filename:data.dat\n", win::MB_OK | win::MB_ICONWARNING,
                                1024, 768);
  std::vector<uint32_t> picture(static_cast<size_t>(box.frame.w) * static_cast<size_t>(box.frame.h));
  DrawnBoxPaint(box, picture, box.frame.w, box.frame.h);
  const uint32_t* row = &picture[static_cast<size_t>(box.title_bar.y + box.title_bar.h / 2) * box.frame.w];
  int blocks = 0;
  for (int x = 1; x < box.frame.w; ++x)
    if (row[x] == 0xFFFFFFu && row[x - 1] != 0xFFFFFFu) ++blocks;
  EXPECT_EQ(blocks, 24);  // 26 characters, two of them blanks
}

// The icon of the type is painted in a 32-pixel square left of the text, at
// the text's top (16 pixels in), and the text starts right of it; a type
// without icon bits has none, its text at the left margin.
TEST_F(DrawnBoxTest, TheIconOfTheTypeIsPaintedLeftOfTheText) {
  auto red = [](uint32_t p) { return ((p >> 16) & 0xFF) >= 180 && ((p >> 8) & 0xFF) <= 90 && (p & 0xFF) <= 90; };
  auto yellow = [](uint32_t p) { return ((p >> 16) & 0xFF) >= 200 && ((p >> 8) & 0xFF) >= 140 && (p & 0xFF) <= 80; };
  auto blue = [](uint32_t p) { return (p & 0xFF) >= 160 && ((p >> 16) & 0xFF) <= 100; };
  auto white = [](uint32_t p) { return (p & 0xFFFFFF) == 0xFFFFFF; };
  auto dark = [](uint32_t p) {
    return ((p >> 16) & 0xFF) <= 0x40 && ((p >> 8) & 0xFF) <= 0x40 && (p & 0xFF) <= 0x40;
  };
  enum Hue { kNone, kRed, kYellow, kBlue };
  struct Case {
    const char* what;
    uint32_t type;
    Hue hue;
  } cases[] = {
      {"no icon", win::MB_OK, kNone},
      {"no icon, two buttons", win::MB_YESNO, kNone},
      {"error", win::MB_OK | win::MB_ICONERROR, kRed},
      {"hand (stop)", win::MB_ABORTRETRYIGNORE | win::MB_ICONHAND, kRed},
      {"warning", win::MB_OKCANCEL | win::MB_ICONWARNING, kYellow},
      {"question", win::MB_YESNO | win::MB_ICONQUESTION, kBlue},
      {"information", win::MB_OK | win::MB_ICONINFORMATION, kBlue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DrawnBox box = DrawnBoxLayout("Caption", "Text of the box", c.type, 1024, 768);
    const int w = box.frame.w, h = box.frame.h;
    std::vector<uint32_t> picture(static_cast<size_t>(w) * static_cast<size_t>(h));
    DrawnBoxPaint(box, picture, w, h);
    auto at = [&](int x, int y) { return picture[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)]; };
    const int top = 24 + 16;  // below the title bar, a margin in
    ASSERT_GE(h, top + 32);
    int reds = 0, yellows = 0, blues = 0, whites = 0, darks = 0;
    for (int y = top; y < top + 32; ++y)
      for (int x = 16; x < 16 + 32; ++x) {
        const uint32_t p = at(x, y);
        reds += red(p);
        yellows += yellow(p);
        blues += blue(p);
        whites += white(p);
        darks += dark(p);
      }
    // The text's ink: the leftmost black pixel of its first line's rows.
    int ink = w;
    for (int y = top; y < top + kDrawnBoxFontHeight; ++y)
      for (int x = 0; x < w; ++x)
        if ((at(x, y) & 0xFFFFFF) == 0) ink = std::min(ink, x);
    if (c.hue == kNone) {
      EXPECT_EQ(reds + yellows + blues, 0);
      EXPECT_GE(ink, 16);
      EXPECT_LT(ink, 16 + 8);  // in the first character's cell at the margin
      continue;
    }
    // Most of the square is the icon's colour, and its mark shows on it.
    EXPECT_GT(c.hue == kRed ? reds : c.hue == kYellow ? yellows : blues, 32 * 32 / 3);
    EXPECT_EQ(c.hue == kRed ? yellows + blues : c.hue == kYellow ? reds + blues : reds + yellows, 0);
    EXPECT_GT(c.hue == kYellow ? darks : whites, 20);
    // Nothing of the icon outside its square, beside the text.
    for (int y = top; y < top + 32; ++y) {
      EXPECT_FALSE(red(at(16 + 32 + 1, y)) || yellow(at(16 + 32 + 1, y)) || blue(at(16 + 32 + 1, y)));
      EXPECT_FALSE(red(at(16 - 1, y)) || yellow(at(16 - 1, y)) || blue(at(16 - 1, y)));
    }
    EXPECT_GT(ink, 16 + 32);  // the text right of the icon
    EXPECT_LT(ink, 16 + 32 + 16 + 8);
  }
}

TEST_F(DrawnBoxTest, LongTextIsWrappedWithinTheRoomAndCutWhereItRunsOut) {
  // "あ" twenty times: 320 pixels, in a room 200 wide (168 for the text).
  std::string a;
  for (int i = 0; i < 20; ++i) a += "\x82\xA0";
  DrawnBox box = DrawnBoxLayout("c", a, win::MB_OK, 200, 480);
  ASSERT_EQ(box.lines.size(), 2u);  // 10 characters a line
  for (const std::string& l : box.lines) EXPECT_EQ(l.size() % 2, 0u);  // never half a character
  EXPECT_EQ(box.lines[0] + box.lines[1], a);
  EXPECT_LE(box.frame.w, 200);
  // Three hundred lines do not fit 480 pixels: the last one shown says so.
  std::string many;
  for (int i = 0; i < 300; ++i) many += "x\n";
  box = DrawnBoxLayout("c", many, win::MB_OK, 640, 480);
  ASSERT_LT(box.lines.size(), 300u);
  EXPECT_EQ(box.lines.back(), "...");
  EXPECT_LE(box.frame.h, 480);
}

TEST_F(DrawnBoxTest, KeysMoveTheFocusAndAnswer) {
  struct Case {
    uint32_t type;
    std::vector<std::pair<uint32_t, bool>> keys;  // key, Shift held
    int answer;
  } cases[] = {
      {win::MB_OK, {{win::VK_RETURN, false}}, win::IDOK},
      {win::MB_OK, {{win::VK_ESCAPE, false}}, win::IDOK},
      {win::MB_OKCANCEL, {{win::VK_RIGHT, false}, {win::VK_RETURN, false}}, win::IDCANCEL},
      {win::MB_OKCANCEL, {{win::VK_ESCAPE, false}}, win::IDCANCEL},
      {win::MB_YESNO, {{win::VK_ESCAPE, false}}, win::IDNO},  // the last button, as closing the box
      {win::MB_YESNO, {{win::VK_TAB, false}, {win::VK_TAB, false}, {win::VK_SPACE, false}}, win::IDYES},  // wraps
      {win::MB_YESNOCANCEL, {{win::VK_LEFT, false}, {win::VK_RETURN, false}}, win::IDCANCEL},
      {win::MB_YESNOCANCEL, {{win::VK_TAB, true}, {win::VK_TAB, true}, {win::VK_RETURN, false}}, win::IDNO},
      {win::MB_ABORTRETRYIGNORE, {{win::VK_RIGHT, false}, {'A', false}, {win::VK_RETURN, false}}, win::IDRETRY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type << ", " << c.keys.size() << " keys");
    DrawnBox box = DrawnBoxLayout("c", "t", c.type, 640, 480);
    int answer = 0;
    for (size_t i = 0; i < c.keys.size(); ++i) {
      answer = DrawnBoxKey(box, c.keys[i].first, c.keys[i].second);
      if (i + 1 < c.keys.size()) {
        EXPECT_EQ(answer, 0);  // only the last key answers
      }
    }
    EXPECT_EQ(answer, c.answer);
  }
}

TEST_F(DrawnBoxTest, AClickAnswersWhenTheButtonIsPressedAndReleasedOnIt) {
  DrawnBox box = DrawnBoxLayout("c", "t", win::MB_YESNO, 640, 480);
  const MenuRect no = box.buttons[1].rect, yes = box.buttons[0].rect;
  DrawnBoxPress(box, no.x + 1, no.y + 1);
  EXPECT_EQ(box.focus, 1);
  EXPECT_EQ(DrawnBoxRelease(box, no.x + no.w - 1, no.y + no.h - 1), win::IDNO);
  DrawnBoxPress(box, no.x + 1, no.y + 1);
  EXPECT_EQ(DrawnBoxRelease(box, yes.x + 1, yes.y + 1), 0);  // moved off before the release
  DrawnBoxPress(box, 0, 0);
  EXPECT_EQ(DrawnBoxRelease(box, yes.x + 1, yes.y + 1), 0);  // pressed outside every button
  EXPECT_EQ(DrawnBoxRelease(box, yes.x + 1, yes.y + 1), 0);  // a release alone
}

TEST_F(DrawnBoxTest, TheBoxIsPaintedOverThePicture) {
  constexpr int kW = 640, kH = 480;
  constexpr uint32_t kPicture = 0xFF123456;
  DrawnBox box = DrawnBoxLayout("Caption", "Text", win::MB_OKCANCEL, kW, kH);
  std::vector<uint32_t> picture(kW * kH, kPicture);
  DrawnBoxPaint(box, picture, kW, kH);
  auto at = [&](int x, int y) { return picture[static_cast<size_t>(y) * kW + static_cast<size_t>(x)]; };
  EXPECT_EQ(at(box.frame.w, 0), kPicture);  // outside the box the picture stays
  EXPECT_EQ(at(0, box.frame.h), kPicture);
  EXPECT_EQ(at(box.frame.x, box.frame.y + box.frame.h / 2), 0xFF808080u);  // the border, alpha kept
  EXPECT_EQ(at(box.title_bar.x + box.title_bar.w - 2, box.title_bar.y + 2), 0xFF2B4F81u);
  const MenuRect ok = box.buttons[0].rect, cancel = box.buttons[1].rect;
  EXPECT_EQ(at(ok.x, ok.y + ok.h / 2), 0xFF0060C8u);        // the focused button's border
  EXPECT_EQ(at(cancel.x, cancel.y + cancel.h / 2), 0xFF707070u);
  // The text: "T" of the first line is drawn in black by the fake rasteriser.
  EXPECT_EQ(at(box.text_x + 4, box.text_y + 8), 0xFF000000u);
  EXPECT_EQ(at(box.text_x + 1, box.text_y + 1), 0xFFF0F0F0u);  // the body beside the glyph
  std::vector<uint32_t> small(10, kPicture);
  DrawnBoxPaint(box, small, kW, kH);  // a picture smaller than it says: nothing
  EXPECT_EQ(small, std::vector<uint32_t>(10, kPicture));
}

// The UI thread runs a call asked for by a thread that holds a lock the UI
// thread is waiting for (as the frame tick waits for LayerLock while the
// game thread shows a box): it is served while it waits, and neither hangs.
TEST(UiCalls, AThreadHoldingALockTheUiThreadWaitsForIsAnswered) {
  CriticalSection section;
  std::atomic<bool> ready{false}, stop{false};
  std::thread::id ui_id;
  std::thread ui([&] {
    ASSERT_TRUE(VideoInit(VideoBackendKind::kHeadless));
    ui_id = std::this_thread::get_id();
    ready = true;
    while (!stop) {
      HostMessage m;
      while (HostPeekMessage(&m)) HostDispatchMessage(m);
      CriticalSectionGuard tick(section);  // the frame tick's lock
    }
    VideoQuit();
  });
  while (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::thread::id ran_on;
  {
    CriticalSectionGuard held(section);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the UI thread now waits for the section
    EXPECT_TRUE(HostRunOnUiThread([&] { ran_on = std::this_thread::get_id(); }));
  }
  EXPECT_EQ(ran_on, ui_id);
  stop = true;
  ui.join();
  bool ran = false;
  EXPECT_FALSE(HostRunOnUiThread([&] { ran = true; }));  // no loop any more
  EXPECT_FALSE(ran);
}

}  // namespace
