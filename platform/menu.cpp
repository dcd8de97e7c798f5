/*
 * Keeps the pop-up menu tree and the navigation of an open menu, without drawing anything. The
 * Menu* edit functions take the tree's shared recursive lock and find items by id through FindIn,
 * and MenuJoinLock makes each attached sub-menu share its parent's mutex. An open menu is a stack
 * of MenuLevel boxes in MenuNav: PushLevel lays one out and keeps it on the screen, and OpenSubOf
 * replaces every level deeper than a given one with the sub-menu of its hot item. The key, move,
 * click and wheel handlers work through those two. Rows are placed from a level's first shown row
 * downward, and a row not wholly inside its box gets an empty rectangle, which the hit tests and
 * MenuNavFindShown rely on.
 */
#include "platform/menu.h"

#include <algorithm>
#include <cstring>

#include "platform/menu_backend.h"
#include "platform/win_codes.h"
#include "platform/window.h"
#include "platform/window_backend.h"

namespace {

// Deepest nesting walked; deeper menus are taken to contain themselves.
constexpr int kMenuMaxDepth = 16;

}  // namespace

PopupMenuPtr MenuCreate() { return std::make_shared<PopupMenu>(); }

// Depth-limited: a menu that contains itself stops the walk.
void MenuJoinLock(PopupMenu& menu, const MenuTreeLock& tree, int depth) {
  // Stops at the depth limit, and at a menu already sharing this mutex, which also ends a cycle
  // early.
  if (depth > kMenuMaxDepth || menu.lock.mutex_ == tree.mutex_) return;
  menu.lock.mutex_ = tree.mutex_;
  for (MenuItem& item : menu.items)
    if (item.sub) MenuJoinLock(*item.sub, tree, depth + 1);
}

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
  // Held while the sub-tree joins and the item is added, so a thread holding the tree's lock never
  // sees a half-added item.
  std::lock_guard guard(menu.lock);
  if (item.sub) MenuJoinLock(*item.sub, menu.lock, 0);
  menu.items.push_back(std::move(item));
}

namespace {

// choosable: only what a player can reach and choose (MenuFindChoosable).
MenuItem* FindIn(PopupMenu& menu, uint32_t id, int depth, bool choosable) {
  if (depth > kMenuMaxDepth) return nullptr;  // a menu that contains itself
  for (MenuItem& item : menu.items) {
    // In choosable mode a grey or separator item is skipped with its whole sub-tree, so a plain
    // item under a grey sub-menu item is not found.
    if (choosable && (item.separator || item.grayed)) continue;
    // Outside choosable mode a sub-menu item with the id matches too; in choosable mode only items
    // without a sub-menu do. Id 0 never matches, so separators and items that only carry a
    // sub-menu are never answered.
    const bool leaf = !choosable || !item.sub;
    if (leaf && !item.separator && item.id == id && id != 0) return &item;
    // Depth first: an item's sub-tree is searched before its later siblings, so with duplicate ids
    // the first met in that order wins.
    if (item.sub)
      if (MenuItem* found = FindIn(*item.sub, id, depth + 1, choosable)) return found;
  }
  return nullptr;
}

}  // namespace

MenuItem* MenuFindItem(PopupMenu& menu, uint32_t id) { return FindIn(menu, id, 0, false); }

MenuItem* MenuFindChoosable(PopupMenu& menu, uint32_t id) { return FindIn(menu, id, 0, true); }

bool MenuCheckItem(PopupMenu& menu, uint32_t id, bool checked) {
  // The mutex is recursive, so a thread already holding the tree's lock may call these edits.
  std::lock_guard guard(menu.lock);
  MenuItem* item = MenuFindItem(menu, id);
  if (!item) return false;
  item->checked = checked;
  return true;
}

bool MenuEnableItem(PopupMenu& menu, uint32_t id, bool enabled) {
  std::lock_guard guard(menu.lock);
  MenuItem* item = MenuFindItem(menu, id);
  if (!item) return false;
  item->grayed = !enabled;
  return true;
}

bool MenuSetItemText(PopupMenu& menu, uint32_t id, const std::string& text) {
  std::lock_guard guard(menu.lock);
  MenuItem* item = MenuFindItem(menu, id);
  if (!item) return false;
  item->text = text;
  return true;
}

bool MenuSetSubMenu(PopupMenu& menu, uint32_t id, PopupMenuPtr sub) {
  std::lock_guard guard(menu.lock);
  MenuItem* item = MenuFindItem(menu, id);
  if (!item) return false;
  // A replaced sub-menu keeps pointing at the tree's mutex it had joined.
  item->sub = std::move(sub);
  if (item->sub) MenuJoinLock(*item->sub, menu.lock, 0);
  return true;
}

// ---- Navigation ------------------------------------------------------------

namespace {

int TextWidth(const MenuNav& nav, const std::string& text) {
  // Without a measuring function each byte counts 8 pixels: a 4-byte caption is 32 wide.
  return nav.text_width ? nav.text_width(text) : static_cast<int>(text.size()) * 8;
}

int ItemHeight(const MenuNav& nav, const MenuItem& item) {
  return item.separator ? nav.metrics.separator_height : nav.metrics.item_height;
}

int ItemCount(const MenuLevel& l) { return static_cast<int>(l.menu->items.size()); }

int LevelHeight(const MenuNav& nav, const PopupMenu& menu) {
  int h = 0;
  for (const MenuItem& item : menu.items) h += ItemHeight(nav, item);
  // An empty menu still gets one item's height, so its box is never zero high.
  return std::max(h, nav.metrics.item_height);
}

// The band of a level's box that shows rows: all of it, or what the two
// scroll arrows leave.
int RowsTop(const MenuNav& nav, const MenuLevel& l) { return l.y + (l.scrolls ? nav.metrics.arrow_height : 0); }
int RowsBottom(const MenuNav& nav, const MenuLevel& l) {
  return l.y + l.height - (l.scrolls ? nav.metrics.arrow_height : 0);
}

// The first row a level may start at: the one from which the last row
// still fits.
int LastFirst(const MenuNav& nav, const MenuLevel& l) {
  // Walks back from the last row while rows still fit. With item height 20, arrow height 14 and a
  // 480-high box, room is 452 and 22 rows fit, so 30 plain items give 8; an empty menu gives 0.
  const int room = RowsBottom(nav, l) - RowsTop(nav, l);
  int used = 0, first = ItemCount(l);
  while (first > 0 && used + ItemHeight(nav, l.menu->items[first - 1]) <= room) used += ItemHeight(nav, l.menu->items[--first]);
  return std::min(first, std::max(0, ItemCount(l) - 1));
}

// Clamped to 0..LastFirst, so scrolling never leaves empty room below the last row.
void ScrollTo(const MenuNav& nav, MenuLevel& l, int first) { l.first = std::clamp(first, 0, LastFirst(nav, l)); }

// Adds a level for the menu at a point, kept on the screen; a menu taller
// than the screen fills its height and scrolls.
void PushLevel(MenuNav& nav, PopupMenu& menu, int x, int y, int flip_x) {
  const MenuMetrics& m = nav.metrics;
  MenuLevel level;
  level.menu = &menu;
  int widest = 0;
  for (const MenuItem& item : menu.items) widest = std::max(widest, TextWidth(nav, item.text));
  level.width = widest + 2 * m.text_margin;
  const int full = LevelHeight(nav, menu);
  // Only the height is limited to the screen; the width is always that of the widest caption.
  level.scrolls = full > m.screen_height;
  level.height = level.scrolls ? m.screen_height : full;
  const int right = m.screen_x + m.screen_width, bottom = m.screen_y + m.screen_height;
  // Past the right edge the box goes left of flip_x: a sub-menu then sits left of its parent and
  // the root ends at its point. Example: screen width 640, box 200, x 500 gives 300.
  if (x + level.width > right) x = std::min(flip_x, right) - level.width;
  if (y + level.height > bottom) y = bottom - level.height;
  // Clamped last, so the top-left stays on the screen even when the box is wider than the screen.
  level.x = std::max(m.screen_x, x);
  level.y = std::max(m.screen_y, y);
  nav.levels.push_back(level);
}

bool Selectable(const MenuItem& item) { return !item.separator && !item.grayed; }

// Opens the sub-menu of the hot item of a level (closing anything deeper).
void OpenSubOf(MenuNav& nav, int level) {
  // Deeper levels close first, even when nothing then opens (no hot item, a plain or grey item).
  nav.levels.resize(static_cast<size_t>(level) + 1);
  const MenuLevel& l = nav.levels[level];
  if (l.hot < 0) return;
  MenuItem& item = l.menu->items[l.hot];
  if (!item.sub || item.grayed) return;
  MenuRect r = MenuItemRect(nav, level, l.hot);
  // The sub-menu's top lines up with the hot row and its left with the parent's right edge.
  PushLevel(nav, *item.sub, l.x + l.width, r.y, l.x);
}

// The next selectable item from `from` in a direction; -1 when none.
int Step(const PopupMenu& menu, int from, int dir) {
  // An empty menu runs no rounds and answers -1, so the modulo never divides by zero.
  int n = static_cast<int>(menu.items.size());
  for (int k = 1; k <= n; ++k) {
    // Wraps both ways: with 5 items, from 4 going down gives 0 and from 0 going up gives 4. Grey
    // items are stepped onto; only separators are passed over.
    int i = ((from + dir * k) % n + n) % n;
    // With no hot item, going up starts at the last item; the formula above would give n-2.
    if (from < 0 && dir < 0) i = ((n - k) % n + n) % n;
    if (!menu.items[i].separator) return i;
  }
  return -1;
}

// Scrolls the level so that the row is shown whole.
void ScrollIntoView(const MenuNav& nav, MenuLevel& l, int index) {
  if (index < 0 || !l.scrolls) return;
  // A row above the shown ones becomes the first shown.
  if (index < l.first) {
    ScrollTo(nav, l, index);
    return;
  }
  // bottom becomes the lower edge of the row; then rows drop off the top until it fits, never past
  // the row itself.
  int bottom = RowsTop(nav, l);
  for (int i = l.first; i <= index; ++i) bottom += ItemHeight(nav, l.menu->items[i]);
  for (int i = l.first; bottom > RowsBottom(nav, l) && i < index; ++i) {
    bottom -= ItemHeight(nav, l.menu->items[i]);
    l.first = i + 1;
  }
}

// Scrolls a level by rows (negative: up); sub-menus opened from it close.
bool ScrollLevel(MenuNav& nav, int level, int rows) {
  MenuLevel& l = nav.levels[level];
  const int before = l.first;
  ScrollTo(nav, l, l.first + rows);
  // Clamping left first unchanged (already at the top or bottom): open sub-menus stay.
  if (l.first == before) return false;
  // Moving the rows moves the parent row of any sub-menu, so deeper levels close.
  nav.levels.resize(static_cast<size_t>(level) + 1);
  return true;
}

}  // namespace

void MenuNavOpen(MenuNav& nav, PopupMenu& root, int x, int y, const MenuMetrics& metrics) {
  // Opening resets everything: earlier levels and a previous choice go.
  nav.levels.clear();
  nav.metrics = metrics;
  nav.chosen = 0;
  PushLevel(nav, root, x, y, x);
}

MenuRect MenuItemRect(const MenuNav& nav, int level, int index) {
  MenuRect r;
  if (level < 0 || level >= static_cast<int>(nav.levels.size())) return r;
  const MenuLevel& l = nav.levels[level];
  // Rows before the first shown one have no rectangle.
  if (index < l.first || index >= ItemCount(l)) return r;
  int y = RowsTop(nav, l);
  for (int i = l.first; i < index; ++i) y += ItemHeight(nav, l.menu->items[i]);
  const int h = ItemHeight(nav, l.menu->items[index]);
  // A row only partly inside the band counts as hidden, so it cannot be hit or found.
  if (y + h > RowsBottom(nav, l)) return r;
  return {l.x, y, l.width, h};
}

MenuRect MenuLevelRect(const MenuNav& nav, int level) {
  if (level < 0 || level >= static_cast<int>(nav.levels.size())) return {};
  const MenuLevel& l = nav.levels[level];
  return {l.x, l.y, l.width, l.height};
}

MenuRect MenuArrowRect(const MenuNav& nav, int level, bool up) {
  if (level < 0 || level >= static_cast<int>(nav.levels.size()) || !nav.levels[level].scrolls) return {};
  const MenuLevel& l = nav.levels[level];
  // The down arrow starts where the row band ends, an arrow's height above the box's bottom.
  return {l.x, up ? l.y : RowsBottom(nav, l), l.width, nav.metrics.arrow_height};
}

bool MenuLevelCanScroll(const MenuNav& nav, int level, bool up) {
  if (level < 0 || level >= static_cast<int>(nav.levels.size()) || !nav.levels[level].scrolls) return false;
  const MenuLevel& l = nav.levels[level];
  return up ? l.first > 0 : l.first < LastFirst(nav, l);
}

bool MenuNavTakesKey(uint32_t vk) {
  switch (vk) {
    case win::VK_UP:
    case win::VK_DOWN:
    case win::VK_LEFT:
    case win::VK_RIGHT:
    case win::VK_RETURN:
    case win::VK_SPACE:
    case win::VK_ESCAPE: return true;
    default: return false;
  }
}

MenuNavResult MenuNavKey(MenuNav& nav, uint32_t vk) {
  if (nav.levels.empty()) return MenuNavResult::kClosed;
  int depth = static_cast<int>(nav.levels.size()) - 1;
  MenuLevel& l = nav.levels[depth];
  // An empty level has nothing to highlight or choose; only Escape acts, closing the whole menu
  // even from a sub-menu.
  if (l.menu->items.empty()) return vk == win::VK_ESCAPE ? MenuNavResult::kClosed : MenuNavResult::kNone;
  switch (vk) {
    case win::VK_DOWN:
    case win::VK_UP:
      // Moves the highlight in the deepest level only; a sub-menu opens on Right, Return or Space.
      l.hot = Step(*l.menu, l.hot, vk == win::VK_DOWN ? 1 : -1);
      ScrollIntoView(nav, l, l.hot);
      return MenuNavResult::kNone;
    case win::VK_LEFT:
    case win::VK_ESCAPE:
      // At the root Left does nothing and Escape closes; deeper, both close only the deepest
      // level.
      if (depth == 0) return vk == win::VK_ESCAPE ? MenuNavResult::kClosed : MenuNavResult::kNone;
      nav.levels.pop_back();
      return MenuNavResult::kNone;
    case win::VK_RIGHT:
    case win::VK_RETURN:
    case win::VK_SPACE: {
      if (l.hot < 0) return MenuNavResult::kNone;
      const MenuItem& item = l.menu->items[l.hot];
      // Grey items can be highlighted by the arrows but neither opened nor chosen.
      if (!Selectable(item)) return MenuNavResult::kNone;
      if (item.sub) {
        OpenSubOf(nav, depth);
        // Entering a sub-menu from the keyboard highlights its first item that is not a separator.
        if (nav.levels.size() > static_cast<size_t>(depth) + 1) nav.levels.back().hot = Step(*item.sub, -1, 1);
        return MenuNavResult::kNone;
      }
      // Right on a plain item does nothing; only Return and Space choose.
      if (vk == win::VK_RIGHT) return MenuNavResult::kNone;
      nav.chosen = item.id;
      return MenuNavResult::kChosen;
    }
    default: return MenuNavResult::kNone;
  }
}

namespace {

// The level under a point (deepest first); -1 outside every level.
int LevelAt(const MenuNav& nav, int x, int y) {
  // Deepest first, because a sub-menu's box may lie over its parent's.
  for (int lv = static_cast<int>(nav.levels.size()) - 1; lv >= 0; --lv)
    if (MenuLevelRect(nav, lv).Contains(x, y)) return lv;
  return -1;
}

// The shown row under a point of a level; -1 none (an arrow, the margin).
int RowAt(const MenuNav& nav, int level, int x, int y) {
  // Hidden rows have an empty rectangle, which contains no point.
  for (int i = nav.levels[level].first; i < ItemCount(nav.levels[level]); ++i)
    if (MenuItemRect(nav, level, i).Contains(x, y)) return i;
  return -1;
}

// The scroll direction of the arrow under a point of a level (-1 up, 1
// down); 0 when there is none.
int ArrowAt(const MenuNav& nav, int level, int x, int y) {
  if (MenuArrowRect(nav, level, true).Contains(x, y)) return -1;
  if (MenuArrowRect(nav, level, false).Contains(x, y)) return 1;
  return 0;
}

// Looks through the shown rows of the last level of `nav` and the
// sub-menus they open; a sub-menu that is open in `shown` keeps its scroll.
MenuItem* FindShownFrom(MenuNav& nav, const MenuNav& shown, uint32_t id, int depth) {
  if (depth > kMenuMaxDepth) return nullptr;
  const int level = static_cast<int>(nav.levels.size()) - 1;
  for (int i = nav.levels[level].first; i < ItemCount(nav.levels[level]); ++i) {
    // Rows stack down from first, so once one is not wholly shown no later one is.
    if (MenuItemRect(nav, level, i).h == 0) break;
    MenuItem& item = nav.levels[level].menu->items[i];
    if (!Selectable(item)) continue;
    if (!item.sub) {
      if (item.id == id && id != 0) return &item;
      continue;
    }
    // Opens the sub-menu in the walking copy, as a player would by pointing at the row.
    nav.levels[level].hot = i;
    OpenSubOf(nav, level);
    if (nav.levels.size() == static_cast<size_t>(level) + 1) continue;
    const size_t sub = static_cast<size_t>(level) + 1;
    // A sub-menu open at the same depth in the shown state keeps its scroll; any other starts at
    // its top row.
    if (shown.levels.size() > sub && shown.levels[sub].menu == item.sub.get()) nav.levels[sub].first = shown.levels[sub].first;
    if (MenuItem* found = FindShownFrom(nav, shown, id, depth + 1)) return found;
    // Closes that sub-menu again before trying the next row.
    nav.levels.resize(static_cast<size_t>(level) + 1);
  }
  return nullptr;
}

}  // namespace

void MenuNavMove(MenuNav& nav, int x, int y) {
  const int level = LevelAt(nav, x, y);
  if (level < 0) return;
  int index = RowAt(nav, level, x, y);
  MenuLevel& l = nav.levels[level];
  // A separator is never highlighted: pointing at one clears the highlight and closes sub-menus.
  if (index >= 0 && l.menu->items[index].separator) index = -1;
  // Staying on the same item with its sub-menu open changes nothing; reopening would reset that
  // sub-menu's highlight and scroll.
  if (l.hot == index && nav.levels.size() > static_cast<size_t>(level) + 1) return;
  l.hot = index;
  // Also closes levels deeper than this one, so pointing back into a parent level closes the
  // sub-menus past it.
  OpenSubOf(nav, level);
}

MenuNavResult MenuNavClick(MenuNav& nav, int x, int y) {
  const int level = LevelAt(nav, x, y);
  // A click outside every level dismisses the menu.
  if (level < 0) return MenuNavResult::kClosed;
  // An arrow scrolls by one row a click and chooses nothing.
  if (const int arrow = ArrowAt(nav, level, x, y)) {
    ScrollLevel(nav, level, arrow);
    return MenuNavResult::kNone;
  }
  const int index = RowAt(nav, level, x, y);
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

bool MenuNavWheel(MenuNav& nav, int x, int y, int notches) {
  if (nav.levels.empty() || notches == 0) return false;
  int level = LevelAt(nav, x, y);
  if (level < 0) level = static_cast<int>(nav.levels.size()) - 1;
  // Positive notches scroll up: two notches move the rows back by 6.
  return ScrollLevel(nav, level, -notches * kMenuWheelRows);
}

bool MenuNavArrowScroll(MenuNav& nav, int x, int y) {
  const int level = LevelAt(nav, x, y);
  if (level < 0) return false;
  const int arrow = ArrowAt(nav, level, x, y);
  return arrow != 0 && ScrollLevel(nav, level, arrow);
}

MenuItem* MenuNavFindShown(const MenuNav& nav, uint32_t id) {
  if (nav.levels.empty()) return nullptr;
  // Walks a copy, so the open menu's levels, highlights and scroll stay as they are; the item
  // answered is in the menu tree itself, which the levels point at.
  MenuNav walk = nav;
  walk.levels.resize(1);
  return FindShownFrom(walk, nav, id, 0);
}

// ---- Tracking --------------------------------------------------------------

bool HostMenusInteractive() { return std::strcmp(VideoBackendName(), "sdl") == 0; }

uint32_t HostTrackPopupMenu(const PopupMenuPtr& menu, int x, int y) {
  VideoBackend* backend = WindowBackend();
  // No menu, or no window backend yet: answers 0, as a menu closed unchosen.
  if (!menu || !backend) return 0;
  return backend->TrackPopupMenu(menu, x, y);
}
