// Pop-up menus: a tree of items with ids, check marks, grey items and
// sub-menus, and the modal tracking that shows one at a point and answers
// the chosen id.
//
// The model (PopupMenu and the Menu* functions) is plain data and may be
// changed from any thread under the menu's lock (the save-slot watcher
// renames items while the menu is shown). Every menu of one tree shares one
// lock: a sub-menu joins its parent's lock when it is attached, so that a
// sub-menu changed on its own and the open root exclude each other. The navigation (MenuNav) is the
// keyboard and mouse behaviour of an open menu without any drawing, so that
// every backend behaves alike. HostTrackPopupMenu runs on the UI thread:
// the SDL backend draws the menu over the window and runs its own event
// loop until an item is chosen or the menu is closed; the headless backend
// answers from the input file: the next `menu ID` line chooses, any other
// line closes the menu unchosen (see platform/window.h).
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct PopupMenu;

// The lock of a menu tree (re-entrant); lockable with std::lock_guard.
class MenuTreeLock {
 public:
  void lock() { mutex_->lock(); }
  void unlock() { mutex_->unlock(); }
  bool try_lock() { return mutex_->try_lock(); }

 private:
  friend void MenuJoinLock(PopupMenu& menu, const MenuTreeLock& tree, int depth);
  std::shared_ptr<std::recursive_mutex> mutex_ = std::make_shared<std::recursive_mutex>();
};

struct MenuItem {
  uint32_t id = 0;       // 0 for a separator or an item that only carries a sub-menu
  std::string text;      // Shift-JIS; empty with separator
  bool separator = false;
  bool checked = false;
  bool grayed = false;
  std::shared_ptr<PopupMenu> sub;  // non-null: the item opens this menu
};

struct PopupMenu {
  std::vector<MenuItem> items;
  MenuTreeLock lock;  // shared by the whole tree: the root's lock guards it all
};

using PopupMenuPtr = std::shared_ptr<PopupMenu>;

PopupMenuPtr MenuCreate();
void MenuAppend(PopupMenu& menu, uint32_t id, const std::string& text);
void MenuAppendSeparator(PopupMenu& menu);
// The sub-menu and everything under it take the menu's lock: attach a
// sub-menu before another thread uses it.
void MenuAppendSub(PopupMenu& menu, uint32_t id, const std::string& text, PopupMenuPtr sub);
// The item with the id anywhere in the tree (depth first); null when absent.
MenuItem* MenuFindItem(PopupMenu& menu, uint32_t id);
// Each answers false when the id is not in the tree.
bool MenuCheckItem(PopupMenu& menu, uint32_t id, bool checked);
bool MenuEnableItem(PopupMenu& menu, uint32_t id, bool enabled);
bool MenuSetItemText(PopupMenu& menu, uint32_t id, const std::string& text);
bool MenuSetSubMenu(PopupMenu& menu, uint32_t id, PopupMenuPtr sub);  // the sub-menu joins the lock, as above
// The item with the id that a player can choose: not grey, not a separator,
// opening no sub-menu, and reached only through sub-menu items that are not
// grey. Null otherwise. The caller holds the root's lock.
MenuItem* MenuFindChoosable(PopupMenu& menu, uint32_t id);

// ---- Navigation of an open menu -------------------------------------------

// Rectangles of the open levels and their rows, in screen pixels.
struct MenuRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool Contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

struct MenuLevel {
  PopupMenu* menu = nullptr;
  int x = 0, y = 0;   // top-left of the level's box
  int width = 0;      // the box's width (the widest caption and margins)
  int height = 0;     // the box's height: all its rows, or the screen's height when they do not fit
  bool scrolls = false;  // taller than the screen: arrows above and below the rows shown
  int first = 0;      // the first row shown
  int hot = -1;       // highlighted item; -1 none
};

// Sizes used to lay a menu out: the height of one item, of a separator and
// of a scroll arrow, and the part of the screen the menus may use (the
// display's bounds, not the game window: a level may extend past it).
struct MenuMetrics {
  int item_height = 20;
  int separator_height = 7;
  int text_margin = 24;  // left room for the check mark and right room for the arrow, each
  int arrow_height = 14;
  int screen_x = 0;
  int screen_y = 0;
  int screen_width = 640;
  int screen_height = 480;
};

// Rows one wheel notch scrolls a level taller than the screen.
constexpr int kMenuWheelRows = 3;

enum class MenuNavResult { kNone, kChosen, kClosed };

// Open levels from the root to the deepest sub-menu shown; the item rows of
// a level come from MenuItemRect. The caller holds the root's lock around
// every call.
struct MenuNav {
  std::vector<MenuLevel> levels;
  MenuMetrics metrics;
  int (*text_width)(const std::string& text) = nullptr;  // null: 8 pixels a byte
  uint32_t chosen = 0;
};

// Opens the root at a screen point (moved left or up to stay on the screen).
void MenuNavOpen(MenuNav& nav, PopupMenu& root, int x, int y, const MenuMetrics& metrics);
// The row of an item; an empty rectangle (w and h 0) when the row is
// scrolled out of its level's box or there is no such item.
MenuRect MenuItemRect(const MenuNav& nav, int level, int index);
MenuRect MenuLevelRect(const MenuNav& nav, int level);
// The scroll arrow above (up) or below the rows of a level; empty when the
// level does not scroll.
MenuRect MenuArrowRect(const MenuNav& nav, int level, bool up);
// Whether the level's rows can scroll further up or down.
bool MenuLevelCanScroll(const MenuNav& nav, int level, bool up);
// A key (VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, VK_RETURN, VK_SPACE, VK_ESCAPE);
// the highlighted row is scrolled into view.
MenuNavResult MenuNavKey(MenuNav& nav, uint32_t vk);
// Whether the key is one an open menu takes.
bool MenuNavTakesKey(uint32_t vk);
// The pointer moved to a point: highlights the item under it and opens its
// sub-menu.
void MenuNavMove(MenuNav& nav, int x, int y);
// A button released at a point: an enabled plain item is chosen, a sub-menu
// item opens its menu, a scroll arrow scrolls by a row, a point outside
// every level closes the menu.
MenuNavResult MenuNavClick(MenuNav& nav, int x, int y);
// The wheel turned by notches (positive: away from the player, up) over a
// point: the level there, else the deepest, scrolls by kMenuWheelRows a
// notch and the sub-menus opened from it close. Answers whether it moved.
bool MenuNavWheel(MenuNav& nav, int x, int y, int notches);
// The pointer rests on a scroll arrow: its level scrolls by a row. Answers
// whether it moved.
bool MenuNavArrowScroll(MenuNav& nav, int x, int y);
// The item with the id that a player could click now: choosable
// (MenuFindChoosable) and shown in the rows of its level, the sub-menus on
// its way opened from their shown rows at their top. Null otherwise.
MenuItem* MenuNavFindShown(const MenuNav& nav, uint32_t id);

// ---- Tracking --------------------------------------------------------------

// UI thread. Shows the menu with its top-left at the client point (shifted
// to stay on the screen, in windows of its own that may extend past the
// game window) and waits until an item is chosen (its id) or
// the menu is closed (0; also before the window system starts).
uint32_t HostTrackPopupMenu(const PopupMenuPtr& menu, int x, int y);
// Whether a menu can be shown to somebody (false headless).
bool HostMenusInteractive();

// The system's faces that can show Japanese, as Shift-JIS family names in
// the order fontconfig lists them, without duplicates (empty without
// fontconfig). Listed once, in a thread of its own from the first call of
// either function; this one waits for the list.
std::vector<std::string> HostJapaneseFontFaces();
// Starts listing the faces, so that start-up goes on while fontconfig reads
// its configuration and cache.
void HostJapaneseFontFacesPrefetch();
