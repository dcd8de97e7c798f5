// The choice waiter: lookups, focus and keyboard navigation through
// HandleMessage, and waits ended by a choice, a time-out, WM_DESTROY and a
// full set of hook slots.
#include "script/selecter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "audio/sound_manager.h"
#include "base/app_state.h"
#include "graphics/sprite.h"
#include "platform/clock.h"
#include "platform/win_codes.h"
#include "platform/window.h"
#include "script/engine.h"
#include "shell/main_window.h"
#include "shell/slot_watcher.h"

namespace {

intptr_t Point(int x, int y) { return MakeLParam(x, y); }
constexpr intptr_t kRepeat = 0x40000000;

// A main window of its own on the headless window layer; this thread is its
// UI thread.
class SelecterTest : public ::testing::Test {
 protected:
  std::unique_ptr<classMainWindow> window;
  classWindow* w = nullptr;

  void SetUp() override {
    theAppState.SetDefaults(nullptr);
    theAppState.game_width = 640;
    theAppState.game_height = 480;
    KeyListSet1(theAppState.decide_keys, win::VK_RETURN);
    ASSERT_TRUE(VideoInit(VideoBackendKind::kHeadless));
    window = std::make_unique<classMainWindow>();
    w = window.get();
    HostSetWindowProc([this](uint32_t m, uintptr_t wp, intptr_t lp) { return window->WindowProc(m, wp, lp); });
    ASSERT_TRUE(window->Create());
  }
  void TearDown() override {
    VideoQuit();
    window.reset();
    SaveSlotWatcher.Stop(1000);  // the window's watcher reads the settings put back here
    theAppState.SetDefaults(nullptr);
  }
  void Key(classSelecter& s, uint32_t vk, intptr_t flags = 0) { s.HandleMessage(*w, win::WM_KEYDOWN, vk, flags); }
  int Hooks() {
    CriticalSectionGuard lock(w->hook_lock);  // a waiting selecter adds itself from its thread
    int n = 0;
    for (auto* h : w->hooks) n += h != nullptr;
    return n;
  }
};

TEST_F(SelecterTest, ItemsAreKeptInIdOrderAndFoundByTheirKind) {
  classSelecter s(w);
  s.AddItem(5)->SetMouseArea(0, 0, 99, 99);
  s.AddItem(2)->SetMouseArea(50, 50, 149, 149);
  s.AddItem(5)->SetKey('A');  // a second item with the same id comes after the first
  std::vector<int32_t> ids;
  for (classSelecterItem* i = s.first; i; i = i->next) ids.push_back(i->id);
  EXPECT_EQ(ids, (std::vector<int32_t>{2, 5, 5}));
  EXPECT_EQ(s.FindItem(5)->kind, kItemMouseArea);
  // Overlapping areas: the later one in the list, unless the earlier chooses on hover.
  EXPECT_EQ(s.AreaAt(60, 60)->id, 5);
  s.FindItem(2)->choose_on_hover = 1;
  EXPECT_EQ(s.AreaAt(60, 60)->id, 2);
  s.FindItem(2)->disabled = 1;
  EXPECT_EQ(s.AreaAt(120, 120), nullptr);
  EXPECT_TRUE(s.RemoveItem(2));
  EXPECT_TRUE(s.RemoveItem(77));
  EXPECT_EQ(s.first->id, 5);
}

TEST_F(SelecterTest, MessagesChooseTheMatchingItem) {
  struct Case {
    const char* what;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    int32_t chosen;  // -1: none
  };
  const Case cases[] = {
      {"left click in an area", win::WM_LBUTTONDOWN, 0, Point(10, 10), 1},
      {"left click outside", win::WM_LBUTTONDOWN, 0, Point(300, 300), -1},
      {"right button anywhere", win::WM_RBUTTONDOWN, 0, Point(300, 300), 2},
      {"wheel up", win::WM_MOUSEWHEEL, WheelWParam(120, 0), Point(300, 300), 3},
      {"wheel down", win::WM_MOUSEWHEEL, WheelWParam(-120, 0), Point(300, 300), 4},
      {"key", win::WM_KEYDOWN, 'K', 0, 5},
      {"key repeat ignored", win::WM_KEYDOWN, 'K', kRepeat, -1},
      {"key with repeat fires on repeat", win::WM_KEYDOWN, 'R', kRepeat, 6},
      {"window message", 0x8064, 0, 0, 7},
      {"key code 0 never matches", win::WM_KEYDOWN, 0, 0, -1},
  };
  for (const Case& c : cases) {
    classSelecter s(w);
    s.AddItem(1)->SetMouseArea(0, 0, 99, 99);
    s.AddItem(2)->SetMouseButton(kButtonRight);
    s.AddItem(3)->SetMouseButton(kButtonWheelUp);
    s.AddItem(4)->SetMouseButton(kButtonWheelDown);
    s.AddItem(5)->SetKey('K');
    s.AddItem(6)->SetKeyRepeat('R', 1);
    s.AddItem(7)->SetMessage(0x8064);
    s.AddItem(8)->SetKey(0);
    s.HandleMessage(*w, c.message, c.wParam, c.lParam);
    EXPECT_EQ(s.chosen ? s.chosen->id : -1, c.chosen) << c.what;
  }
}

// Choosing an item plays its decide sound as a clone of the slot.
TEST_F(SelecterTest, ChoosingPlaysTheDecideSoundAsAClone) {
  classSoundManager& sounds = MainScriptEngine.sound_manager;
  sounds.Clear();
  classSoundSlot* decide = sounds.GetSlot(40);
  classSelecter s(w);
  classSelecterItem* item = s.AddItem(1);
  item->SetKey('K');
  item->decide_sound = decide;
  s.HandleMessage(*w, win::WM_KEYDOWN, 'K', 0);
  ASSERT_NE(s.chosen, nullptr);
  ASSERT_EQ(sounds.slots.size(), 2u);
  EXPECT_EQ(sounds.FindSlot(40), decide);  // the clone is not found by number
  sounds.Clear();
}

TEST_F(SelecterTest, KeySequenceMatchesTheLastFirstPresses) {
  classSelecter s(w);
  KeyList seq;
  seq.codes = {'A', 'B', 'C'};
  seq.count = 3;
  s.AddItem(9)->SetKeySequence(seq);
  EXPECT_EQ(s.FindItem(9)->sequence[0], uint32_t('C'));
  EXPECT_EQ(s.FindItem(9)->sequence[2], uint32_t('A'));
  Key(s, 'A');
  Key(s, 'B');
  Key(s, 'B', kRepeat);  // a repeat is not a press
  EXPECT_EQ(s.chosen, nullptr);
  Key(s, 'C');
  ASSERT_NE(s.chosen, nullptr);
  EXPECT_EQ(s.chosen->id, 9);
}

TEST_F(SelecterTest, ListNavigationMovesFocusAndEdgesChoose) {
  classSelecter s(w);
  for (int id = 1; id <= 3; ++id) s.AddItem(id)->SetMouseArea(0, id * 100, 99, id * 100 + 99);
  s.FindItem(2)->not_focusable = 1;
  s.FindItem(3)->bottom_edge = 1;
  Key(s, win::VK_DOWN);
  EXPECT_EQ(s.focused->id, 1);
  EXPECT_EQ(s.chosen, nullptr);
  Key(s, win::VK_DOWN);  // over the item that cannot be focused, onto the bottom edge: chosen
  ASSERT_NE(s.chosen, nullptr);
  EXPECT_EQ(s.chosen->id, 3);
  Key(s, win::VK_UP);
  EXPECT_EQ(s.focused->id, 1);
  Key(s, win::VK_RETURN);  // the decide key chooses the focused item
  EXPECT_EQ(s.chosen->id, 1);
}

TEST_F(SelecterTest, NeighbourNavigationFollowsTheLinks) {
  classSelecter s(w);
  s.navigation_mode = 2;
  classSelecterItem* a = s.AddItem(1);
  classSelecterItem* b = s.AddItem(2);
  classSelecterItem* c = s.AddItem(3);
  a->SetMouseArea(0, 0, 9, 9);
  b->SetMouseArea(20, 0, 29, 9);
  c->SetMouseArea(40, 0, 49, 9);
  a->right_item = b;
  b->right_item = c;
  b->disabled = 1;  // skipped
  c->left_item = a;
  Key(s, win::VK_RIGHT);  // from the first focusable item
  EXPECT_EQ(s.focused, c);
  Key(s, win::VK_LEFT);
  EXPECT_EQ(s.focused, a);
  Key(s, win::VK_UP);  // no link: the focus stays
  EXPECT_EQ(s.focused, a);
}

TEST_F(SelecterTest, CentreIndicationMovesHoverButtonsAfterKeyboardFocus) {
  theAppState.SelectIsCenterIndicateOn = true;
  classSelecter s(w);
  s.AddItem(1)->SetMouseArea(100, 100, 199, 199);
  classSelecterItem* hover = s.AddItem(50);
  hover->kind = kItemHoverButton;
  hover->left = 140, hover->top = 140, hover->right = 160, hover->bottom = 160;
  auto sprite = std::make_unique<classSprite>();
  hover->hover_sprite = sprite.get();
  Key(s, win::VK_DOWN);  // focus on item 1, the pointer is elsewhere: its centre counts
  EXPECT_EQ(sprite->visible, 1);
  theAppState.SelectIsCenterIndicateOn = false;
}

TEST_F(SelecterTest, SpritesFollowFocusAndSubItemsFollowTheirItem) {
  classSelecter s(w);
  std::vector<std::unique_ptr<classSprite>> sprites;
  auto sprite = [&] {
    sprites.push_back(std::make_unique<classSprite>());
    return sprites.back().get();
  };
  classSelecterItem* a = s.AddItem(1);
  a->SetMouseArea(0, 0, 99, 99);
  classSelecterItem* sub = s.AddItem(2);
  sub->kind = kItemSubItem;
  classSelecterItem* b = s.AddItem(3);
  b->SetMouseArea(200, 0, 299, 99);
  b->disabled = 1;
  for (classSelecterItem* i : {a, sub, b}) {
    i->normal_sprite = sprite();
    i->hover_sprite = sprite();
    i->disabled_sprite = sprite();
  }
  s.drop_focus = 1;
  s.HandleMessage(*w, win::WM_MOUSEMOVE, 0, Point(10, 10));
  EXPECT_EQ(s.focused, a);
  EXPECT_EQ(a->state, kItemStateFocused);
  EXPECT_EQ(a->hover_sprite->visible, 1);
  EXPECT_EQ(a->normal_sprite->visible, 0);
  EXPECT_EQ(sub->state, kItemStateFocused);  // shown focused with the item before it
  EXPECT_EQ(sub->hover_sprite->visible, 1);
  EXPECT_EQ(b->state, kItemStateDisabled);
  EXPECT_EQ(b->disabled_sprite->visible, 1);
  s.HandleMessage(*w, win::WM_MOUSEMOVE, 0, Point(250, 10));  // over the disabled item: no area, focus dropped
  EXPECT_EQ(s.focused, nullptr);
  EXPECT_EQ(a->state, kItemStatePlain);
  EXPECT_EQ(a->normal_sprite->visible, 1);
  EXPECT_EQ(a->hover_sprite->visible, 0);
  s.HandleMessage(*w, win::WM_LBUTTONDOWN, 0, Point(250, 10));  // a click on it chooses nothing
  EXPECT_EQ(s.chosen, nullptr);
}

TEST_F(SelecterTest, TabMovesToTheNextGroup) {
  classSelecter s(w);
  s.tab_moves_focus = 1;
  for (int id = 1; id <= 4; ++id) s.AddItem(id)->SetMouseArea(0, id * 10, 9, id * 10 + 9);
  s.FindItem(1)->top_edge = 1;  // group heads: 1 and 3
  s.FindItem(3)->top_edge = 1;
  Key(s, win::VK_TAB);
  EXPECT_EQ(s.focused->id, 2);  // the first item after the first head
  Key(s, win::VK_TAB);
  EXPECT_EQ(s.focused->id, 4);
  Key(s, win::VK_TAB);  // no head follows: from the first again
  EXPECT_EQ(s.focused->id, 2);
}

TEST_F(SelecterTest, HoverChoiceAtTheStartOfAWait) {
  classSelecter s(w);
  classSelecterItem* a = s.AddItem(6);
  a->SetMouseArea(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  a->choose_on_hover = 1;
  EXPECT_EQ(s.Wait(kWaitInfinite), 6);  // the pointer is over it: chosen without waiting
  EXPECT_EQ(Hooks(), 0);
}

// Waits on a game thread; messages come from this (UI) thread through the
// stand-in's hook slots.
TEST_F(SelecterTest, WaitEndsByChoiceTimeOutOrDestroy) {
  VirtualClock clock(0);
  {  // a time-out answers the focused item
    classSelecter s(w);
    s.AddItem(4)->SetKey('Z');
    s.AddItem(3)->SetMouseArea(INT_MIN, INT_MIN, INT_MAX, INT_MAX);  // the pointer is over it
    EXPECT_EQ(s.Wait(500), 3);
    EXPECT_EQ(s.wait_result, 1u);
    EXPECT_GE(clock.Now(), 500u);
  }
  for (uint32_t message : {uint32_t(win::WM_KEYDOWN), uint32_t(win::WM_DESTROY)}) {
    classSelecter s(w);
    s.AddItem(4)->SetKey('Z');
    std::atomic<int32_t> result{-2};
    std::thread game([&] { result = s.WaitNoTimeout(); });
    while (Hooks() == 0) std::this_thread::yield();
    w->WindowProc(message, 'Z', 0);
    game.join();
    EXPECT_EQ(result.load(), message == win::WM_DESTROY ? -1 : 4);
    EXPECT_EQ(s.aborted.load(), message == win::WM_DESTROY ? 1 : 0);
    EXPECT_EQ(Hooks(), 0);
  }
  EXPECT_EQ(classSelecter(w).Wait(kWaitInfinite), -1);  // no items: at once
}

TEST_F(SelecterTest, AWaitRefusedAHookSlotStillEndsOnQuit) {
  std::vector<std::unique_ptr<classSelecter>> holders;
  for (int i = 0; i < 16; ++i) {
    holders.push_back(std::make_unique<classSelecter>(w));
    ASSERT_TRUE(WindowAddHook(*w, holders.back().get()));
  }
  classSelecter s(w);
  s.AddItem(1)->SetKey('Z');
  std::atomic<int32_t> result{-2};
  std::thread game([&] { result = s.WaitNoTimeout(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  theAppState.quit_request = true;
  game.join();
  theAppState.quit_request = false;
  EXPECT_EQ(result.load(), -1);
  for (auto& h : holders) WindowRemoveHook(*w, h.get());
  EXPECT_EQ(Hooks(), 0);
}

TEST_F(SelecterTest, WheelPointIsTakenInGameCoordinates) {
  // The window shows the game at twice its size: client points are halved.
  HostWindowSetClientSize(1280, 960);
  for (HostMessage m; HostPeekMessage(&m);) HostDispatchMessage(m);
  classSelecter s(w);
  s.AddItem(1)->SetMouseButton(kButtonWheelDown);
  classSelecterItem* i = s.FindItem(1);
  i->left = 0, i->top = 0, i->right = 99, i->bottom = 99;
  s.HandleMessage(*w, win::WM_MOUSEWHEEL, WheelWParam(-120, 0), Point(150, 150));
  ASSERT_NE(s.chosen, nullptr);
  s.chosen = nullptr;
  s.HandleMessage(*w, win::WM_MOUSEWHEEL, WheelWParam(-120, 0), Point(300, 300));  // game point 150, 150
  EXPECT_EQ(s.chosen, nullptr);
}

}  // namespace
