/*
 * Builds and maintains the main window's pop-up menu, its save and load slot sub-menus and its
 * font menu. MainMenusCreate lays the pop-up out from the resource rows, attaches the two slot
 * sub-menus filled with empty captions, and feeds the host's Japanese faces through
 * FontMenuEnumProc. SaveSlotLabel formats the slot captions, and MainMenuRefresh sets checks and
 * grey items from a snapshot of state under the pop-up's lock. theMainMenus is the shared
 * instance.
 */
#include "shell/menu.h"

#include <cstdio>

#include "graphics/window.h"
#include "resources/popup_menu.h"

MainWindowMenus theMainMenus;

namespace {

std::string EmptySlotLabel(int slot) {
  char text[64];
  // "%2.2d" pads the slot to two digits, so slot 3 starts "03: ".
  std::snprintf(text, sizeof text, "%2.2d: ---------------------------------------- ", slot);
  return text;
}

}  // namespace

std::string SaveSlotLabel(int slot, bool exists, const LocalTime* t, const std::string& comment) {
  if (!exists) return EmptySlotLabel(slot);
  char text[96];
  if (t)
    std::snprintf(text, sizeof text, "%2.2d:[ %4.4d/%2.2d/%2.2d %2.2d:%2.2d ]    ", slot, t->year, t->month, t->day,
                  t->hour, t->minute);
  else
    std::snprintf(text, sizeof text, "%2.2d: ", slot);
  // The fixed-width prefix fits the 96-byte buffer; the comment is appended as a std::string, cut
  // to its first 256 bytes.
  return text + comment.substr(0, 256);
}

void MainMenusCreate(MainWindowMenus& menus) {
  menus.popup = MenuCreate();
  menus.save = MenuCreate();
  menus.load = MenuCreate();
  menus.font = MenuCreate();
  menus.font_count = 0;
  // A row of depth above 0 goes into the most recent sub-menu; before any pop-up row it falls back
  // to the top menu. Only one level of nesting is tracked.
  PopupMenu* parent = nullptr;  // the sub-menu rows of depth 1 go into
  for (const ResourceMenuRow& row : kPopupMenu106) {
    PopupMenu& into = row.depth > 0 && parent ? *parent : *menus.popup;
    if (!row.text) {
      MenuAppendSeparator(into);
    } else if (row.popup) {
      PopupMenuPtr sub = MenuCreate();
      MenuAppendSub(into, row.id, row.text, sub);
      // Later deeper rows go here until the next pop-up row replaces it.
      parent = sub.get();
    } else {
      MenuAppend(into, row.id, row.text);
    }
  }
  for (int i = 1; i <= kMenuSaveSlots; ++i) {
    // Ids start at FIRST + 1, so slot 1 is 48001 and 49001; FIRST itself is unused.
    MenuAppend(*menus.save, IDM_SAVE_FIRST + i, EmptySlotLabel(i));
    MenuAppend(*menus.load, IDM_LOAD_FIRST + i, EmptySlotLabel(i));
  }
  MenuSetSubMenu(*menus.popup, IDM_SAVE, menus.save);
  MenuSetSubMenu(*menus.popup, IDM_LOAD, menus.load);
  // Stops once FontMenuEnumProc reports the limit.
  for (const std::string& face : HostJapaneseFontFaces())
    if (!FontMenuEnumProc(menus, face)) break;
}

void MainMenusDestroy(MainWindowMenus& menus) {
  menus.popup.reset();
  menus.save.reset();
  menus.load.reset();
  menus.font.reset();
  menus.font_count = 0;
}

bool FontMenuEnumProc(MainWindowMenus& menus, const std::string& face) {
  if (menus.font_count >= kMenuFontLimit) return false;
  if (!menus.font) menus.font = MenuCreate();
  // A skipped face still takes an id: with "@A" then "B", B gets 47001 and 47000 stays unused.
  if (!face.empty() && face[0] != '@') {
    std::lock_guard guard(menus.font->lock);
    MenuAppend(*menus.font, IDM_FONT_FIRST + static_cast<uint32_t>(menus.font_count), face);
  }
  ++menus.font_count;
  return true;
}

void MainMenuRefresh(PopupMenu& popup, const MenuStateInputs& in) {
  std::lock_guard guard(popup.lock);
  MenuCheckItem(popup, IDM_FULL_SCREEN, in.full_screen);
  MenuEnableItem(popup, IDM_FULL_SCREEN, !in.movie_playing);
  MenuCheckItem(popup, IDM_WINDOW_MODE, !in.full_screen);
  MenuEnableItem(popup, IDM_WINDOW_MODE, !(in.display_depth <= 8 || in.movie_playing));
  // The four ranges cover every value, so exactly one speed is checked: 30 checks Normal, 5 Fast,
  // 0 or below No wait.
  MenuCheckItem(popup, IDM_TEXT_SPEED_SLOW, in.text_speed >= 60);
  MenuCheckItem(popup, IDM_TEXT_SPEED_NORMAL, in.text_speed >= 10 && in.text_speed < 60);
  MenuCheckItem(popup, IDM_TEXT_SPEED_FAST, in.text_speed >= 1 && in.text_speed < 10);
  MenuCheckItem(popup, IDM_TEXT_SPEED_NO_WAIT, in.text_speed < 1);
  // An effect mode outside 0-2 leaves all three unchecked.
  MenuCheckItem(popup, IDM_EFFECT_SPEED, in.effect_mode == 0);
  MenuCheckItem(popup, IDM_EFFECT_NORMAL, in.effect_mode == 1);
  MenuCheckItem(popup, IDM_EFFECT_QUALITY, in.effect_mode == 2);
  MenuEnableItem(popup, IDM_SAVE, in.save_allowed);
  MenuEnableItem(popup, IDM_LOAD, in.load_allowed);
  MenuCheckItem(popup, IDM_SKIP, in.skip_mode);
  // Skip items keep their check while greyed.
  MenuEnableItem(popup, IDM_SKIP, !in.skip_forbidden);
  MenuCheckItem(popup, IDM_ALREADY_SKIP, in.already_skip_mode);
  MenuEnableItem(popup, IDM_ALREADY_SKIP, !in.skip_forbidden);
  MenuCheckItem(popup, IDM_AUTO_PLAY, in.auto_mode);
}
