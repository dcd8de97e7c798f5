// The main window's menus: the pop-up menu (resource 106) with the save and
// load sub-menus of ten slots each, the font pop-up, the item states the
// menu shows when it opens, and the slot captions.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/files.h"
#include "platform/menu.h"

constexpr uint32_t IDM_TEXT_SPEED_SLOW = 40012;
constexpr uint32_t IDM_TEXT_SPEED_NORMAL = 40013;
constexpr uint32_t IDM_TEXT_SPEED_FAST = 40014;
constexpr uint32_t IDM_TEXT_SPEED_NO_WAIT = 40015;
constexpr uint32_t IDM_SKIP = 40016;
constexpr uint32_t IDM_EFFECT_QUALITY = 40019;
constexpr uint32_t IDM_EFFECT_NORMAL = 40020;
constexpr uint32_t IDM_EFFECT_SPEED = 40021;
constexpr uint32_t IDM_ALREADY_SKIP = 40024;
constexpr uint32_t IDM_AUTO_PLAY = 40044;
constexpr uint32_t IDM_SAVE = 40046;
constexpr uint32_t IDM_LOAD = 40047;
constexpr uint32_t IDM_HIDE_TEXT_WINDOW = 40050;
constexpr uint32_t IDM_FONT_FIRST = 47000;
constexpr uint32_t IDM_SAVE_FIRST = 48000;
constexpr uint32_t IDM_LOAD_FIRST = 49000;
// The items that switch a play mode (skip, already-read skip, automatic play).
constexpr bool MenuIdSwitchesMode(uint32_t id) {
  return id == IDM_SKIP || id == IDM_ALREADY_SKIP || id == IDM_AUTO_PLAY;
}
constexpr int kMenuSaveSlots = 10;
constexpr int kMenuFontLimit = 1000;

struct MainWindowMenus {
  PopupMenuPtr popup;  // resource menu 106 with the save and load pop-ups attached
  PopupMenuPtr save;
  PopupMenuPtr load;
  PopupMenuPtr font;
  int font_count = 0;  // faces enumerated so far (the next font id is 47000 + this)
};

extern MainWindowMenus theMainMenus;

// Builds the menus (WM_CREATE): the pop-up from its resource rows, ten
// empty slots in the save and load pop-ups, and the font pop-up from the
// system's Japanese faces.
void MainMenusCreate(MainWindowMenus& menus);
void MainMenusDestroy(MainWindowMenus& menus);

// One enumerated face: a vertical face ('@' first) is left out, the rest
// appended as 47000 + count; the count grows for every face. False (stop
// the enumeration) once 1000 faces have been counted.
bool FontMenuEnumProc(MainWindowMenus& menus, const std::string& face_sjis);

// What the item states depend on.
struct MenuStateInputs {
  bool full_screen = false;
  bool movie_playing = false;  // a movie hook is registered
  int32_t display_depth = 32;
  int32_t text_speed = 30;
  int32_t effect_mode = 2;
  bool save_allowed = false;
  bool load_allowed = false;
  bool skip_mode = false;
  bool already_skip_mode = false;
  bool auto_mode = false;
  bool skip_forbidden = false;  // the current script frame cannot be skipped
};

// Sets checks and grey items as the menu opens (WM_INITMENUPOPUP).
void MainMenuRefresh(PopupMenu& popup, const MenuStateInputs& in);

// The caption of slot i (1-10): with a time "%2.2d:[ yyyy/mm/dd hh:mm ]    "
// and the comment, without a file "%2.2d: " followed by 40 dashes and a blank.
std::string SaveSlotLabel(int slot, bool exists, const LocalTime* write_time, const std::string& comment);
