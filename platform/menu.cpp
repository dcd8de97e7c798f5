#include "platform/menu.h"

#include <algorithm>
#include <cstring>

#include "platform/menu_backend.h"
#include "platform/win_codes.h"
#include "platform/window.h"
#include "platform/window_backend.h"

PopupMenuPtr MenuCreate() { return std::make_shared<PopupMenu>(); }

void MenuAppend(PopupMenu& menu, uint32_t id, const std::string& text) {
  MenuItem item;
  item.id = id;
  item.text = text;
  menu.items.push_back(std::move(item));
}

void MenuAppendSeparator(PopupMenu& menu) {
  MenuItem item;
  item.separator = true;
  menu.items.push_back(std::move(item));
}

void MenuAppendSub(PopupMenu& menu, uint32_t id, const std::string& text, PopupMenuPtr sub) {
  MenuItem item;
  item.id = id;
  item.text = text;
  item.sub = std::move(sub);
  menu.items.push_back(std::move(item));
}

namespace {

// choosable: only what a player can reach and choose (MenuFindChoosable).
MenuItem* FindIn(PopupMenu& menu, uint32_t id, int depth, bool choosable) {
  if (depth > 16) return nullptr;  // a menu that contains itself
  for (MenuItem& item : menu.items) {
    if (choosable && (item.separator || item.grayed)) continue;
    const bool leaf = !choosable || !item.sub;
    if (leaf && !item.separator && item.id == id && id != 0) return &item;
    if (item.sub)
      if (MenuItem* found = FindIn(*item.sub, id, depth + 1, choosable)) return found;
  }
  return nullptr;
}

}  // namespace

MenuItem* MenuFindItem(PopupMenu& menu, uint32_t id) { return FindIn(menu, id, 0, false); }

MenuItem* MenuFindChoosable(PopupMenu& menu, uint32_t id) { return FindIn(menu, id, 0, true); }

bool MenuCheckItem(PopupMenu& menu, uint32_t id, bool checked) {
  std::lock_guard<std::recursive_mutex> guard(menu.lock);
  MenuItem* item = MenuFindItem(menu, id);
  if (!item) return false;
  item->checked = checked;
  return true;
}

bool MenuEnableItem(PopupMenu& menu, uint32_t id, bool enabled) {
  std::lock_guard<std::recursive_mutex> guard(menu.lock);
  MenuItem* item = MenuFindItem(menu, id);
  if (!item) return false;
  item->grayed = !enabled;
  return true;
}

bool MenuSetItemText(PopupMenu& menu, uint32_t id, const std::string& text) {
  std::lock_guard<std::recursive_mutex> guard(menu.lock);
  MenuItem* item = MenuFindItem(menu, id);
  if (!item) return false;
  item->text = text;
  return true;
}

bool MenuSetSubMenu(PopupMenu& menu, uint32_t id, PopupMenuPtr sub) {
  std::lock_guard<std::recursive_mutex> guard(menu.lock);
  MenuItem* item = MenuFindItem(menu, id);
  if (!item) return false;
  item->sub = std::move(sub);
  return true;
}

// ---- Navigation ------------------------------------------------------------

namespace {

int TextWidth(const MenuNav& nav, const std::string& text) {
  return nav.text_width ? nav.text_width(text) : static_cast<int>(text.size()) * 8;
}

int ItemHeight(const MenuNav& nav, const MenuItem& item) {
  return item.separator ? nav.metrics.separator_height : nav.metrics.item_height;
}

int LevelHeight(const MenuNav& nav, const PopupMenu& menu) {
  int h = 0;
  for (const MenuItem& item : menu.items) h += ItemHeight(nav, item);
  return std::max(h, nav.metrics.item_height);
}

// Adds a level for the menu at a point, kept on the screen.
void PushLevel(MenuNav& nav, PopupMenu& menu, int x, int y, int flip_x) {
  MenuLevel level;
  level.menu = &menu;
  int widest = 0;
  for (const MenuItem& item : menu.items) widest = std::max(widest, TextWidth(nav, item.text));
  level.width = widest + 2 * nav.metrics.text_margin;
  int h = LevelHeight(nav, menu);
  if (x + level.width > nav.metrics.screen_width) x = std::max(0, std::min(flip_x, nav.metrics.screen_width) - level.width);
  if (y + h > nav.metrics.screen_height) y = std::max(0, nav.metrics.screen_height - h);
  level.x = std::max(0, x);
  level.y = std::max(0, y);
  nav.levels.push_back(level);
}

bool Selectable(const MenuItem& item) { return !item.separator && !item.grayed; }

// Opens the sub-menu of the hot item of a level (closing anything deeper).
void OpenSubOf(MenuNav& nav, int level) {
  nav.levels.resize(static_cast<size_t>(level) + 1);
  const MenuLevel& l = nav.levels[level];
  if (l.hot < 0) return;
  MenuItem& item = l.menu->items[l.hot];
  if (!item.sub || item.grayed) return;
  MenuRect r = MenuItemRect(nav, level, l.hot);
  PushLevel(nav, *item.sub, l.x + l.width, r.y, l.x);
}

// The next selectable item from `from` in a direction; -1 when none.
int Step(const PopupMenu& menu, int from, int dir) {
  int n = static_cast<int>(menu.items.size());
  for (int k = 1; k <= n; ++k) {
    int i = ((from + dir * k) % n + n) % n;
    if (from < 0 && dir < 0) i = ((n - k) % n + n) % n;
    if (!menu.items[i].separator) return i;
  }
  return -1;
}

}  // namespace

void MenuNavOpen(MenuNav& nav, PopupMenu& root, int x, int y, const MenuMetrics& metrics) {
  nav.levels.clear();
  nav.metrics = metrics;
  nav.chosen = 0;
  PushLevel(nav, root, x, y, x);
}

MenuRect MenuItemRect(const MenuNav& nav, int level, int index) {
  MenuRect r;
  if (level < 0 || level >= static_cast<int>(nav.levels.size())) return r;
  const MenuLevel& l = nav.levels[level];
  int y = l.y;
  for (int i = 0; i < index && i < static_cast<int>(l.menu->items.size()); ++i) y += ItemHeight(nav, l.menu->items[i]);
  r.x = l.x;
  r.y = y;
  r.w = l.width;
  r.h = index < static_cast<int>(l.menu->items.size()) ? ItemHeight(nav, l.menu->items[index]) : 0;
  return r;
}

MenuRect MenuLevelRect(const MenuNav& nav, int level) {
  MenuRect r;
  if (level < 0 || level >= static_cast<int>(nav.levels.size())) return r;
  const MenuLevel& l = nav.levels[level];
  r.x = l.x;
  r.y = l.y;
  r.w = l.width;
  r.h = LevelHeight(nav, *l.menu);
  return r;
}

MenuNavResult MenuNavKey(MenuNav& nav, uint32_t vk) {
  if (nav.levels.empty()) return MenuNavResult::kClosed;
  int depth = static_cast<int>(nav.levels.size()) - 1;
  MenuLevel& l = nav.levels[depth];
  if (l.menu->items.empty()) return vk == win::VK_ESCAPE ? MenuNavResult::kClosed : MenuNavResult::kNone;
  switch (vk) {
    case win::VK_DOWN: l.hot = Step(*l.menu, l.hot, 1); return MenuNavResult::kNone;
    case win::VK_UP: l.hot = Step(*l.menu, l.hot, -1); return MenuNavResult::kNone;
    case win::VK_LEFT:
    case win::VK_ESCAPE:
      if (depth == 0) return vk == win::VK_ESCAPE ? MenuNavResult::kClosed : MenuNavResult::kNone;
      nav.levels.pop_back();
      return MenuNavResult::kNone;
    case win::VK_RIGHT:
    case win::VK_RETURN:
    case win::VK_SPACE: {
      if (l.hot < 0) return MenuNavResult::kNone;
      const MenuItem& item = l.menu->items[l.hot];
      if (!Selectable(item)) return MenuNavResult::kNone;
      if (item.sub) {
        OpenSubOf(nav, depth);
        if (nav.levels.size() > static_cast<size_t>(depth) + 1) nav.levels.back().hot = Step(*item.sub, -1, 1);
        return MenuNavResult::kNone;
      }
      if (vk == win::VK_RIGHT) return MenuNavResult::kNone;
      nav.chosen = item.id;
      return MenuNavResult::kChosen;
    }
    default: return MenuNavResult::kNone;
  }
}

namespace {

// The level and item under a point (deepest level first); false outside.
bool HitTest(const MenuNav& nav, int x, int y, int* level, int* index) {
  for (int lv = static_cast<int>(nav.levels.size()) - 1; lv >= 0; --lv) {
    if (!MenuLevelRect(nav, lv).Contains(x, y)) continue;
    *level = lv;
    *index = -1;
    for (int i = 0; i < static_cast<int>(nav.levels[lv].menu->items.size()); ++i)
      if (MenuItemRect(nav, lv, i).Contains(x, y)) *index = i;
    return true;
  }
  return false;
}

}  // namespace

void MenuNavMove(MenuNav& nav, int x, int y) {
  int level = 0, index = -1;
  if (!HitTest(nav, x, y, &level, &index)) return;
  MenuLevel& l = nav.levels[level];
  if (index >= 0 && l.menu->items[index].separator) index = -1;
  if (l.hot == index && nav.levels.size() > static_cast<size_t>(level) + 1) return;
  l.hot = index;
  OpenSubOf(nav, level);
}

MenuNavResult MenuNavClick(MenuNav& nav, int x, int y) {
  int level = 0, index = -1;
  if (!HitTest(nav, x, y, &level, &index)) return MenuNavResult::kClosed;
  if (index < 0) return MenuNavResult::kNone;
  MenuLevel& l = nav.levels[level];
  const MenuItem& item = l.menu->items[index];
  if (!Selectable(item)) return MenuNavResult::kNone;
  l.hot = index;
  if (item.sub) {
    OpenSubOf(nav, level);
    return MenuNavResult::kNone;
  }
  nav.chosen = item.id;
  return MenuNavResult::kChosen;
}

// ---- Tracking --------------------------------------------------------------

bool HostMenusInteractive() { return std::strcmp(VideoBackendName(), "sdl") == 0; }

uint32_t HostTrackPopupMenu(const PopupMenuPtr& menu, int x, int y) {
  VideoBackend* backend = WindowBackend();
  if (!menu || !backend) return 0;
  return backend->TrackPopupMenu(menu, x, y);
}
