// The headless input file: its lines and the messages its events become.
#include <gtest/gtest.h>

#include "platform/window.h"

namespace {

using Kind = InputEvent::Kind;

TEST(WindowInputFile, LinesBecomeEvents) {
  struct Case {
    const char* line;
    bool ok;
    Kind kind;
    int x, y;
    int64_t value;
  };
  // A bare number after key is the virtual-key number itself, so "key 8" is backspace and "key 57"
  // is '9' (0x39). A letter becomes its upper-case key, names match in any case, and a wheel with
  // no point leaves x and y at -1.
  const Case cases[] = {
      {"click 10 20", true, Kind::kClick, 10, 20, 0},
      {"CLICK 0 479", true, Kind::kClick, 0, 479, 0},
      {"rclick 320 240", true, Kind::kRightClick, 320, 240, 0},
      {"move -5 7", true, Kind::kMove, -5, 7, 0},
      {"  key\t13  ", true, Kind::kKey, 0, 0, 13},
      {"key 0x1B", true, Kind::kKey, 0, 0, 0x1B},
      {"key RETURN", true, Kind::kKey, 0, 0, win::VK_RETURN},
      {"key vk_escape", true, Kind::kKey, 0, 0, win::VK_ESCAPE},
      {"key a", true, Kind::kKey, 0, 0, 'A'},
      {"key 8", true, Kind::kKey, 0, 0, win::VK_BACK},  // a digit is a number, not the digit key
      {"key 9", true, Kind::kKey, 0, 0, win::VK_TAB},
      {"key 57", true, Kind::kKey, 0, 0, '9'},
      {"key F5", true, Kind::kKey, 0, 0, win::VK_F1 + 4},
      {"wheel -2", true, Kind::kWheel, -1, -1, -2},
      {"wheel 1 100 50", true, Kind::kWheel, 100, 50, 1},
      {"menu 40010", true, Kind::kMenu, 0, 0, 40010},
      {"wait 250", true, Kind::kWait, 0, 0, 250},
      {"close", true, Kind::kClose, 0, 0, 0},
      // Not understood: skipped and reported.
      {"click 10", false, Kind::kClick, 0, 0, 0},
      {"click 10 20 30", false, Kind::kClick, 0, 0, 0},
      {"click x 20", false, Kind::kClick, 0, 0, 0},
      {"click 99999 0", false, Kind::kClick, 0, 0, 0},
      {"key", false, Kind::kClick, 0, 0, 0},
      {"key NOSUCHKEY", false, Kind::kClick, 0, 0, 0},
      {"key 0x00", false, Kind::kClick, 0, 0, 0},
      {"key 300", false, Kind::kClick, 0, 0, 0},
      {"wheel 0", false, Kind::kClick, 0, 0, 0},
      {"wheel 1000", false, Kind::kClick, 0, 0, 0},
      {"menu 70000", false, Kind::kClick, 0, 0, 0},
      {"menu -1", false, Kind::kClick, 0, 0, 0},
      {"wait -1", false, Kind::kClick, 0, 0, 0},
      {"wait 99999999999999", false, Kind::kClick, 0, 0, 0},
      {"close now", false, Kind::kClick, 0, 0, 0},
      {"jump 1 2", false, Kind::kClick, 0, 0, 0},
  };
  for (const auto& c : cases) {
    InputScript s = ParseInputScript(c.line);
    if (!c.ok) {
      EXPECT_TRUE(s.events.empty()) << c.line;
      EXPECT_EQ(s.bad_lines, std::vector<int>{1}) << c.line;
      continue;
    }
    ASSERT_EQ(s.events.size(), 1u) << c.line;
    EXPECT_TRUE(s.bad_lines.empty()) << c.line;
    const InputEvent& e = s.events[0];
    EXPECT_EQ(e.kind, c.kind) << c.line;
    EXPECT_EQ(e.x, c.x) << c.line;
    EXPECT_EQ(e.y, c.y) << c.line;
    EXPECT_EQ(e.value, c.value) << c.line;
  }
}

TEST(WindowInputFile, CommentsBlankLinesAndLineNumbers) {
  InputScript s = ParseInputScript("# a run\r\n\r\nclick 1 2\r\nbogus\n   \nkey SPACE\nclose");
  ASSERT_EQ(s.events.size(), 3u);
  EXPECT_EQ(s.events[0].line, 3);
  EXPECT_EQ(s.events[1].line, 6);
  EXPECT_EQ(s.events[1].value, win::VK_SPACE);
  EXPECT_EQ(s.events[2].kind, Kind::kClose);
  EXPECT_EQ(s.events[2].line, 7);
  EXPECT_EQ(s.bad_lines, std::vector<int>{4});
}

// The event's game point goes through the picture area to a client point. In boxed, game 100 maps
// to 240 + 100 * 1440 / 640 = 465 across and 100 * 1080 / 480 = 225 down; in doubled each
// coordinate doubles.
TEST(WindowInputFile, EventsBecomeMessages) {
  const PictureArea same{0, 0, 640, 480};
  const PictureArea doubled{0, 0, 1280, 960};
  const PictureArea boxed{240, 0, 1440, 1080};  // 640 x 480 in 1920 x 1080
  // at(0) throws if the line gives no event, so every case line here must parse.
  auto event = [](const char* line) { return ParseInputScript(line).events.at(0); };

  struct Case {
    const char* line;
    PictureArea area;
    std::vector<HostMessage> messages;
  };
  // Packs x into the low 16 bits and y into the high 16 bits of lParam, as the expected messages
  // carry it.
  auto at = [](int x, int y) { return MakeLParam(x, y); };
  const std::vector<Case> cases = {
      {"click 10 20", same,
       {{win::WM_MOUSEMOVE, 0, at(10, 20)},
        {win::WM_LBUTTONDOWN, win::MK_LBUTTON, at(10, 20)},
        {win::WM_LBUTTONUP, 0, at(10, 20)}}},
      {"click 10 20", doubled,
       {{win::WM_MOUSEMOVE, 0, at(20, 40)},
        {win::WM_LBUTTONDOWN, win::MK_LBUTTON, at(20, 40)},
        {win::WM_LBUTTONUP, 0, at(20, 40)}}},
      {"rclick 100 100", boxed,
       {{win::WM_MOUSEMOVE, 0, at(465, 225)},
        {win::WM_RBUTTONDOWN, win::MK_RBUTTON, at(465, 225)},
        {win::WM_RBUTTONUP, 0, at(465, 225)}}},
      {"move 3 4", same, {{win::WM_MOUSEMOVE, 0, at(3, 4)}}},
      {"key RETURN", same,
       {{win::WM_KEYDOWN, win::VK_RETURN, 1}, {win::WM_KEYUP, win::VK_RETURN, static_cast<intptr_t>(int32_t(0xC0000001u))}}},
      {"wheel -1", same, {{win::WM_MOUSEWHEEL, 0xFF880000u, at(320, 240)}}},
      {"wheel 2 5 6", same, {{win::WM_MOUSEWHEEL, 0x00F00000u, at(5, 6)}}},
      {"menu 40023", same, {{win::WM_COMMAND, 40023, 0}}},
      {"close", same, {{win::WM_CLOSE, 0, 0}}},
      {"wait 10", same, {}},
  };
  // A click becomes a move to the point, then a press and a release there. A key press has lParam
  // 1 and its release 0xC0000001, sign-extended through int32_t. A wheel puts delta * 120 in
  // wParam's high word (-1 gives 0xFF88) and, with no point, uses the screen's centre (320, 240).
  // A wait gives no message at all.
  for (const auto& c : cases) {
    std::vector<HostMessage> got = InputEventMessages(event(c.line), c.area, 640, 480);
    ASSERT_EQ(got.size(), c.messages.size()) << c.line;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].message, c.messages[i].message) << c.line << " #" << i;
      EXPECT_EQ(got[i].wParam, c.messages[i].wParam) << c.line << " #" << i;
      EXPECT_EQ(got[i].lParam, c.messages[i].lParam) << c.line << " #" << i;
    }
  }
}

}  // namespace
