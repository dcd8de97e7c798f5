// The cursors as the player sees them: cursor files loaded by the game,
// animated cursors stepping by their rates, damaged files leaving the
// cursor as it was, and the cursor hiding after the pointer rests.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "graphics/cursor_files.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/window_backend.h"
#include "system_commands_scene.h"

namespace {

using namespace cursor_files;

// The UI thread takes the cursor's step and serves the timers in each pass
// of its loop (WaitUiPass).
class Cursors : public SystemScene {
 protected:
  VirtualClock clock{5000};

  void TearDown() override {
    HostCursorRelease(static_cast<HostCursor*>(theAppState.normal_cursor));
    HostCursorRelease(static_cast<HostCursor*>(theAppState.select_cursor));
    SystemScene::TearDown();  // the loop's end frees them
    theAppState.SetDefaults(nullptr);
  }
  static void Deliver(const std::vector<HostMessage>& messages) {
    WindowQueueScriptedMessages(messages);
    while (WindowScriptedMessagesPending()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

TEST_F(Cursors, TheGameLoadsCursorFilesAndDamagedOnesLeaveTheCursorAsItWas) {
  const std::vector<uint32_t> arrow = {0xFFFF0000u, 0, 0, 0xFF00FF00u};
  run.AddFile("arrow.cur", Cur(2, 2, 1, 1, arrow));
  std::vector<uint8_t> broken = Cur(2, 2, 1, 1, arrow);
  broken.resize(broken.size() - 3);
  run.AddFile("broken.cur", broken);
  ASSERT_TRUE(run.RunText("CursorLoad(0, \"arrow.cur\")\n"));
  HostCursor* shown = HostWindowCursor();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(static_cast<HostCursor*>(theAppState.normal_cursor), shown);
  ASSERT_EQ(shown->images.size(), 1u);
  EXPECT_EQ(shown->images[0].argb, arrow);
  EXPECT_EQ(shown->images[0].hot_x, 1);
  for (const char* name : {"broken.cur", "missing.cur"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(run.RunText(std::string("CursorLoad(0, \"") + name + "\")\n"));
    WaitUiPass();
    EXPECT_EQ(HostWindowCursor(), shown);
    EXPECT_EQ(theAppState.normal_cursor, static_cast<CursorHandle>(shown));
  }
}

TEST_F(Cursors, AnAnimatedCursorStepsByItsRates) {
  const auto red = Cur(1, 1, 0, 0, {0xFFFF0000u}), blue = Cur(1, 1, 0, 0, {0xFF0000FFu});
  run.AddFile("busy.ani", Ani({red, blue}, 6, {6, 12}));  // 100 ms, then 200 ms
  ASSERT_TRUE(run.RunText("CursorLoad(0, \"busy.ani\")\n"));
  ASSERT_NE(HostWindowCursor(), nullptr);
  EXPECT_EQ(HostWindowCursor()->steps.size(), 2u);
  struct Step {
    uint32_t advance_ms;
    uint32_t image;
  } steps[] = {{0, 0}, {99, 0}, {1, 1}, {199, 1}, {1, 0}, {100, 1}};
  for (const Step& s : steps) {
    clock.Advance(s.advance_ms);
    WaitUiPass();
    EXPECT_EQ(HostWindowCursorImage(), s.image) << "at " << clock.Now();
  }
}

TEST_F(Cursors, TheCursorHidesAfterThePointerRestsAndShowsAtTheNextMovement) {
  ASSERT_TRUE(run.RunText("Flag[1] = CursorAutoHide(3000)\n"));
  EXPECT_EQ(run.Flag(1), 3000);
  const std::vector<HostMessage> move = {{win::WM_MOUSEMOVE, 0, MakeLParam(10, 10)}};
  Deliver(move);
  WaitUiPass();
  EXPECT_TRUE(HostWindowCursorShown());
  clock.Advance(2999);
  WaitUiPass();
  ASSERT_EQ(clock.Now(), 5000u + 2999) << "no thread but the test's moves the clock";
  EXPECT_TRUE(HostWindowCursorShown());
  clock.Advance(1);
  WaitUiPass();
  EXPECT_FALSE(HostWindowCursorShown());
  EXPECT_TRUE(theMainWindow.cursor_hidden);
  Deliver(move);
  WaitUiPass();
  EXPECT_TRUE(HostWindowCursorShown());
  clock.Advance(3000);  // once more after the movement
  WaitUiPass();
  EXPECT_FALSE(HostWindowCursorShown());
  // A delay of 0 never hides it.
  ASSERT_TRUE(run.RunText("CursorAutoHide(0)\n"));
  Deliver(move);
  clock.Advance(100000);
  WaitUiPass();
  EXPECT_TRUE(HostWindowCursorShown());
}

// A click with any button shows a hidden cursor, as a movement does, and
// the cursor hides again once the pointer rests; a key press and the game's
// own CursorLoad leave it hidden.
TEST_F(Cursors, AClickShowsTheHiddenCursorWhileKeysAndCursorLoadLeaveItHidden) {
  const std::vector<uint32_t> arrow = {0xFFFF0000u};
  run.AddFile("arrow.cur", Cur(1, 1, 0, 0, arrow));
  ASSERT_TRUE(run.RunText("CursorAutoHide(3000)\n"));
  const intptr_t at = MakeLParam(10, 10);
  struct Case {
    const char* what;
    std::vector<HostMessage> input;
    bool shown;
  } cases[] = {
      {"left click", {{win::WM_LBUTTONDOWN, win::MK_LBUTTON, at}, {win::WM_LBUTTONUP, 0, at}}, true},
      {"right click", {{win::WM_RBUTTONDOWN, win::MK_RBUTTON, at}, {win::WM_RBUTTONUP, 0, at}}, true},
      {"middle click", {{win::WM_MBUTTONDOWN, win::MK_MBUTTON, at}, {win::WM_MBUTTONUP, 0, at}}, true},
      {"key", {{win::WM_KEYDOWN, 'A', 0}, {win::WM_KEYUP, 'A', 0}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Deliver({{win::WM_MOUSEMOVE, 0, at}});
    clock.Advance(3000);
    WaitUiPass();
    ASSERT_FALSE(HostWindowCursorShown());
    Deliver(c.input);
    WaitUiPass();
    EXPECT_EQ(HostWindowCursorShown(), c.shown);
    clock.Advance(3000);  // it hides again after the rest
    WaitUiPass();
    EXPECT_FALSE(HostWindowCursorShown());
  }
  ASSERT_TRUE(run.RunText("CursorLoad(0, \"arrow.cur\")\n"));
  WaitUiPass();
  EXPECT_FALSE(HostWindowCursorShown());
  EXPECT_EQ(HostWindowCursor(), static_cast<HostCursor*>(theAppState.normal_cursor));  // the new cursor, hidden
  ASSERT_TRUE(run.RunText("CursorAutoHide(0)\n"));
  Deliver({{win::WM_MOUSEMOVE, 0, at}});
  WaitUiPass();
}

}  // namespace
