// The select cursor as the player sees it: over an item that asks for it
// the pointer shows the select cursor, elsewhere (and once an item is
// chosen) the normal cursor.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "game/select.h"
#include "platform/cursor.h"
#include "platform/win_codes.h"
#include "platform/window_backend.h"
#include "text_scene.h"

namespace {

// Records the cursor shown each time the window gets a key press: in the
// input below every pointer movement is followed by one.
class CursorProbe : public classWindowMessageHook {
 public:
  CursorProbe() : classWindowMessageHook(0) {}
  void HandleMessage(classWindow&, uint32_t message, uintptr_t, intptr_t) override {
    if (message == win::WM_KEYDOWN) seen.push_back(HostWindowCursor());
  }
  std::vector<HostCursor*> seen;
};

HostCursor* OnePixelCursor(uint32_t argb) {
  HostCursorImage image;
  image.width = image.height = 1;
  image.argb = {argb};
  return HostCursorCreate({image}, {});
}

class SelectCursor : public TextScene {
 protected:
  void SetUp() override {
    TextScene::SetUp();
    run.engine().mouse_select_function_mask = 0;
    normal = OnePixelCursor(0xFFFFFFFFu);
    select = OnePixelCursor(0xFFFF0000u);
    theAppState.normal_cursor = normal;
    theAppState.select_cursor = select;
  }
  void TearDown() override {
    WindowRemoveHook(theMainWindow, &probe);
    theAppState.normal_cursor = nullptr;
    theAppState.select_cursor = nullptr;
    // Released cursors are freed by the UI thread's next pass; the end of
    // the UI thread (VideoQuit) makes the last one.
    HostCursorRelease(normal);
    HostCursorRelease(select);
    TextScene::TearDown();
  }
  HostCursor* normal = nullptr;
  HostCursor* select = nullptr;
  CursorProbe probe;
};

TEST_F(SelectCursor, ThePointerShowsTheSelectCursorOverItemsThatAskForItAndTheNormalOneElsewhere) {
  struct Step {
    int x, y;
    bool over_select_item;
  } steps[] = {
      {120, 120, true},   // the first item asks for the select cursor
      {10, 10, false},    // outside every item
      {220, 120, false},  // the second item does not ask for it
      {150, 150, true},   // the item's rectangle holds its right and bottom edges
      {151, 120, false},  // just right of it
      {120, 120, true},
  };
  std::string input;
  for (const Step& s : steps) input += "move " + std::to_string(s.x) + " " + std::to_string(s.y) + "\nkey 65\n";
  input += "click 120 120\n";
  StartUi(input);
  ASSERT_TRUE(WindowAddHook(theMainWindow, &probe));
  // The first item's flags ask for the select cursor; neither has pictures.
  ASSERT_TRUE(run.RunText("Flag[9] = MouseSelect()\n{\n"
                          "  MouseCase(100, 100, 150, 150, 99, 99, 0, 0, -1, -1, -1, -1, 128)\n  {\n  }\n"
                          "  MouseCase(200, 100, 250, 150)\n  {\n  }\n}\n"));
  EXPECT_EQ(run.Flag(9), 1);
  ASSERT_EQ(probe.seen.size(), std::size(steps));
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(probe.seen[i], steps[i].over_select_item ? select : normal);
  }
  // The choice puts the normal cursor back.
  WindowQueueScriptedMessages({{win::WM_KEYDOWN, 65, 0}});
  while (WindowScriptedMessagesPending()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(probe.seen.size(), std::size(steps) + 1);
  EXPECT_EQ(probe.seen.back(), normal);
}

}  // namespace
