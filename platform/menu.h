// Pop-up menus: a tree of items with ids, check marks, grey items and
// sub-menus, and the modal tracking that shows one at a point and answers
// the chosen id.
//
// The model (PopupMenu and the Menu* functions) is plain data and may be
// changed from any thread under the menu's lock (the save-slot watcher
// renames items while the menu is shown). The navigation (MenuNav) is the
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
  std::recursive_mutex lock;  // the root's lock guards the whole tree
};

using PopupMenuPtr = std::shared_ptr<PopupMenu>;

PopupMenuPtr MenuCreate();
void MenuAppend(PopupMenu& menu, uint32_t id, const std::string& text);
void MenuAppendSeparator(PopupMenu& menu);
void MenuAppendSub(PopupMenu& menu, uint32_t id, const std::string& text, PopupMenuPtr sub);
// The item with the id anywhere in the tree (depth first); null when absent.
MenuItem* MenuFindItem(PopupMenu& menu, uint32_t id);
// Each answers false when the id is not in the tree.
bool MenuCheckItem(PopupMenu& menu, uint32_t id, bool checked);
bool MenuEnableItem(PopupMenu& menu, uint32_t id, bool enabled);
bool MenuSetItemText(PopupMenu& menu, uint32_t id, const std::string& text);
bool MenuSetSubMenu(PopupMenu& menu, uint32_t id, PopupMenuPtr sub);
// The item with the id that a player can choose: not grey, not a separator,
// opening no sub-menu, and reached only through sub-menu items that are not
// grey. Null otherwise. The caller holds the root's lock.
MenuItem* MenuFindChoosable(PopupMenu& menu, uint32_t id);

// ---- Navigation of an open menu -------------------------------------------

// Item rectangles of one open level, in window pixels.
struct MenuRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool Contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

struct MenuLevel {
  PopupMenu* menu = nullptr;
  int x = 0, y = 0;   // top-left of the level's box
  int width = 0;      // the box's width (the widest caption and margins)
  int hot = -1;       // highlighted item; -1 none
};

// Sizes used to lay a menu out: the height of one item and of a separator,
// and a function giving a caption's width.
struct MenuMetrics {
  int item_height = 20;
  int separator_height = 7;
  int text_margin = 24;  // left room for the check mark and right room for the arrow, each
  int screen_width = 640;
  int screen_height = 480;
};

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

// Opens the root at a window point (moved left or up to stay on the screen).
void MenuNavOpen(MenuNav& nav, PopupMenu& root, int x, int y, const MenuMetrics& metrics);
MenuRect MenuItemRect(const MenuNav& nav, int level, int index);
MenuRect MenuLevelRect(const MenuNav& nav, int level);
// A key (VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, VK_RETURN, VK_SPACE, VK_ESCAPE).
MenuNavResult MenuNavKey(MenuNav& nav, uint32_t vk);
// The pointer moved to a point: highlights the item under it and opens its
// sub-menu.
void MenuNavMove(MenuNav& nav, int x, int y);
// A button released at a point: an enabled plain item is chosen, a sub-menu
// item opens its menu, a point outside every level closes the menu.
MenuNavResult MenuNavClick(MenuNav& nav, int x, int y);

// ---- Tracking --------------------------------------------------------------

// UI thread. Shows the menu with its top-left at the client point (shifted
// to stay inside the window) and waits until an item is chosen (its id) or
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
