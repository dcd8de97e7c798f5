// The pop-up menu model and its navigation: what an open menu does with
// keys and clicks, without any drawing.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>

#include "platform/menu.h"
#include "platform/win_codes.h"

namespace {

// Root: A(1), separator, B(2, grey), Sub(10) -> {C(3), D(4)}, E(5).
PopupMenuPtr Sample() {
  PopupMenuPtr root = MenuCreate();
  MenuAppend(*root, 1, "A");
  MenuAppendSeparator(*root);
  MenuAppend(*root, 2, "B");
  PopupMenuPtr sub = MenuCreate();
  MenuAppend(*sub, 3, "C");
  MenuAppend(*sub, 4, "D");
  MenuAppendSub(*root, 10, "Sub", sub);
  MenuAppend(*root, 5, "E");
  MenuEnableItem(*root, 2, false);
  return root;
}

MenuMetrics Metrics() {
  MenuMetrics m;
  m.item_height = 20;
  m.separator_height = 6;
  m.text_margin = 10;
  m.screen_width = 640;
  m.screen_height = 480;
  return m;
}

}  // namespace

TEST(MenuModel, OnlyWhatAPlayerCanReachIsChoosable) {
  struct Case {
    const char* name;
    uint32_t id;
    bool grey_sub;  // the sub-menu item 10 is grey
    bool choosable;
  } cases[] = {
      {"a plain item", 1, false, true},
      {"a grey item", 2, false, false},
      {"an item of a sub-menu", 3, false, true},
      {"the item that opens a sub-menu", 10, false, false},
      {"an item under a grey sub-menu item", 4, true, false},
      {"an id in no item", 99, false, false},
      {"zero", 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PopupMenuPtr root = Sample();
    if (c.grey_sub) MenuEnableItem(*root, 10, false);
    MenuItem* item = MenuFindChoosable(*root, c.id);
    EXPECT_EQ(item != nullptr, c.choosable);
    if (item) {
      EXPECT_EQ(item->id, c.id);
    }
  }
}

TEST(MenuModel, ItemsAreFoundAndChangedThroughTheTree) {
  PopupMenuPtr root = Sample();
  EXPECT_TRUE(MenuCheckItem(*root, 4, true));
  EXPECT_TRUE(MenuSetItemText(*root, 3, "CC"));
  EXPECT_FALSE(MenuCheckItem(*root, 99, true));
  EXPECT_FALSE(MenuEnableItem(*root, 0, false));  // separators have no id
  ASSERT_NE(MenuFindItem(*root, 4), nullptr);
  EXPECT_TRUE(MenuFindItem(*root, 4)->checked);
  EXPECT_EQ(MenuFindItem(*root, 3)->text, "CC");
  EXPECT_TRUE(MenuFindItem(*root, 2)->grayed);
  // A menu that contains itself does not loop.
  PopupMenuPtr loop = MenuCreate();
  MenuAppendSub(*loop, 7, "self", loop);
  EXPECT_EQ(MenuFindItem(*loop, 8), nullptr);
  loop->items.clear();  // breaks the cycle so that the menu is freed
}

TEST(MenuModel, KeysMoveOverSeparatorsOpenSubMenusAndChoose) {
  struct Case {
    std::vector<uint32_t> keys;
    MenuNavResult result;
    uint32_t chosen;
    size_t levels;
  };
  const Case cases[] = {
      {{win::VK_DOWN, win::VK_RETURN}, MenuNavResult::kChosen, 1, 1},
      {{win::VK_DOWN, win::VK_DOWN, win::VK_RETURN}, MenuNavResult::kNone, 0, 1},  // B is grey
      {{win::VK_DOWN, win::VK_DOWN, win::VK_DOWN, win::VK_RIGHT}, MenuNavResult::kNone, 0, 2},
      {{win::VK_DOWN, win::VK_DOWN, win::VK_DOWN, win::VK_RIGHT, win::VK_DOWN, win::VK_RETURN},
       MenuNavResult::kChosen, 4, 2},
      {{win::VK_DOWN, win::VK_DOWN, win::VK_DOWN, win::VK_RIGHT, win::VK_ESCAPE}, MenuNavResult::kNone, 0, 1},
      {{win::VK_UP, win::VK_RETURN}, MenuNavResult::kChosen, 5, 1},  // wraps to the last item
      {{win::VK_ESCAPE}, MenuNavResult::kClosed, 0, 1},
  };
  for (const Case& c : cases) {
    PopupMenuPtr root = Sample();
    MenuNav nav;
    MenuNavOpen(nav, *root, 10, 10, Metrics());
    MenuNavResult r = MenuNavResult::kNone;
    for (uint32_t k : c.keys) r = MenuNavKey(nav, k);
    EXPECT_EQ(r, c.result) << c.keys.size();
    EXPECT_EQ(nav.chosen, c.chosen) << c.keys.size();
    EXPECT_EQ(nav.levels.size(), c.levels) << c.keys.size();
  }
}

TEST(MenuModel, TheMouseOpensSubMenusChoosesAndClosesOutside) {
  PopupMenuPtr root = Sample();
  MenuNav nav;  // 8 pixels a byte: the widest caption "Sub" is 24, the box 44 wide
  MenuNavOpen(nav, *root, 100, 50, Metrics());
  EXPECT_EQ(MenuLevelRect(nav, 0).w, 44);
  MenuRect sub = MenuItemRect(nav, 0, 3);
  EXPECT_EQ(sub.y, 50 + 20 + 6 + 20);
  MenuNavMove(nav, sub.x + 5, sub.y + 5);
  ASSERT_EQ(nav.levels.size(), 2u);
  EXPECT_EQ(nav.levels[1].x, 144);  // beside its item
  EXPECT_EQ(nav.levels[1].y, sub.y);
  MenuRect grey = MenuItemRect(nav, 0, 2);
  EXPECT_EQ(MenuNavClick(nav, grey.x + 1, grey.y + 1), MenuNavResult::kNone);
  MenuNavMove(nav, sub.x + 5, sub.y + 5);
  MenuRect d = MenuItemRect(nav, 1, 1);
  EXPECT_EQ(MenuNavClick(nav, d.x + 2, d.y + 2), MenuNavResult::kChosen);
  EXPECT_EQ(nav.chosen, 4u);

  MenuNavOpen(nav, *root, 100, 50, Metrics());
  EXPECT_EQ(MenuNavClick(nav, 5, 5), MenuNavResult::kClosed);
}

TEST(MenuModel, AMenuOpenedNearTheEdgeStaysOnTheScreen) {
  PopupMenuPtr root = Sample();
  MenuNav nav;
  MenuNavOpen(nav, *root, 630, 470, Metrics());
  MenuRect r = MenuLevelRect(nav, 0);
  EXPECT_EQ(r.x + r.w, 630);  // opens to the left of the point
  EXPECT_EQ(r.y + r.h, 480);
}

TEST(MenuModel, HeadlessTrackingClosesUnchosen) {
  EXPECT_FALSE(HostMenusInteractive());
  EXPECT_EQ(HostTrackPopupMenu(Sample(), 0, 0), 0u);
}

// A sub-menu changed on its own (the save-slot watcher renames the save
// items) waits while another thread holds the open root, however the
// sub-menu was attached.
TEST(MenuModel, ASubMenuSharesTheLockOfItsRoot) {
  PopupMenuPtr root = MenuCreate();
  PopupMenuPtr appended = MenuCreate(), set = MenuCreate(), deeper = MenuCreate();
  MenuAppendSub(*appended, 30, "deeper", deeper);
  MenuAppendSub(*root, 10, "appended", appended);
  MenuAppend(*root, 20, "set later");
  ASSERT_TRUE(MenuSetSubMenu(*root, 20, set));
  std::lock_guard held(root->lock);
  for (PopupMenu* sub : {appended.get(), set.get(), deeper.get()}) {
    bool taken = true;
    std::thread([&] {
      taken = sub->lock.try_lock();
      if (taken) sub->lock.unlock();
    }).join();
    EXPECT_FALSE(taken);
  }
}

namespace {

// 45 items of ids 101-145: 900 pixels of rows on a 480-pixel screen.
PopupMenuPtr Tall() {
  PopupMenuPtr root = MenuCreate();
  for (uint32_t i = 1; i <= 45; ++i) MenuAppend(*root, 100 + i, "face " + std::to_string(i));
  return root;
}

MenuRect Centre(const MenuRect& r) { return {r.x + r.w / 2, r.y + r.h / 2, 1, 1}; }

}  // namespace

// A level taller than the screen fills its height between two scroll
// arrows; every one of its items can be brought into view and chosen by
// the keys, the wheel and the arrows.
TEST(MenuModel, EveryItemOfALevelTallerThanTheScreenCanBeReachedAndChosen) {
  struct Case {
    const char* way;
    void (*reach)(MenuNav& nav);
    bool click;  // choose by clicking the row (else the keys chose it)
  } cases[] = {
      {"Down 45 times, then Return",
       [](MenuNav& nav) {
         for (int i = 0; i < 45; ++i) MenuNavKey(nav, win::VK_DOWN);
         EXPECT_EQ(MenuNavKey(nav, win::VK_RETURN), MenuNavResult::kChosen);
       },
       false},
      {"Up once wraps to the last, then Return",
       [](MenuNav& nav) {
         MenuNavKey(nav, win::VK_UP);
         EXPECT_EQ(MenuNavKey(nav, win::VK_RETURN), MenuNavResult::kChosen);
       },
       false},
      {"the wheel turned towards the player over the level",
       [](MenuNav& nav) {
         const MenuRect c = Centre(MenuLevelRect(nav, 0));
         for (int i = 0; i < 10; ++i) MenuNavWheel(nav, c.x, c.y, -1);
       },
       true},
      {"clicks on the lower arrow",
       [](MenuNav& nav) {
         const MenuRect c = Centre(MenuArrowRect(nav, 0, false));
         for (int i = 0; i < 45; ++i) EXPECT_EQ(MenuNavClick(nav, c.x, c.y), MenuNavResult::kNone);
       },
       true},
      {"the pointer resting on the lower arrow",
       [](MenuNav& nav) {
         const MenuRect c = Centre(MenuArrowRect(nav, 0, false));
         while (MenuNavArrowScroll(nav, c.x, c.y)) {
         }
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    PopupMenuPtr root = Tall();
    MenuNav nav;
    MenuNavOpen(nav, *root, 100, 300, Metrics());
    const MenuRect box = MenuLevelRect(nav, 0);
    EXPECT_EQ(box.y, 0);
    EXPECT_EQ(box.h, 480);
    EXPECT_EQ(MenuItemRect(nav, 0, 44).h, 0);  // not shown at first
    EXPECT_EQ(MenuNavFindShown(nav, 145), nullptr);
    EXPECT_FALSE(MenuLevelCanScroll(nav, 0, true));
    c.reach(nav);
    const MenuRect last = MenuItemRect(nav, 0, 44);
    ASSERT_GT(last.h, 0);
    EXPECT_LE(last.y + last.h, MenuArrowRect(nav, 0, false).y);  // above the lower arrow
    EXPECT_FALSE(MenuLevelCanScroll(nav, 0, false));
    EXPECT_NE(MenuNavFindShown(nav, 145), nullptr);
    if (c.click) {
      EXPECT_EQ(MenuNavClick(nav, last.x + 5, last.y + 5), MenuNavResult::kChosen);
    }
    EXPECT_EQ(nav.chosen, 145u);
  }
}

// A level that fits has no arrows and the wheel does not move it; a level
// scrolled back shows its first item again.
TEST(MenuModel, OnlyALevelTallerThanTheScreenScrolls) {
  PopupMenuPtr small = Sample();
  MenuNav nav;
  MenuNavOpen(nav, *small, 10, 10, Metrics());
  EXPECT_EQ(MenuArrowRect(nav, 0, true).h, 0);
  EXPECT_FALSE(MenuNavWheel(nav, 15, 15, -1));
  EXPECT_EQ(MenuItemRect(nav, 0, 0).y, 10);

  PopupMenuPtr tall = Tall();
  MenuNavOpen(nav, *tall, 10, 10, Metrics());
  EXPECT_TRUE(MenuNavWheel(nav, 15, 200, -2));
  EXPECT_EQ(MenuItemRect(nav, 0, 0).h, 0);
  EXPECT_TRUE(MenuNavWheel(nav, 15, 200, 5));
  EXPECT_EQ(MenuItemRect(nav, 0, 0).y, 14);  // just below the upper arrow
  EXPECT_FALSE(MenuNavWheel(nav, 15, 200, 1));
}
