// The commands of the main window's pop-up menus (WM_COMMAND): display
// mode, text speed, screen effects, hiding the text window, the skip and
// automatic modes, the save, load and font slots. They set bytes of
// AppState for the game thread and notify the hooks so that a wait in
// progress ends; a save is written here, on the UI thread, while the game
// thread is held at the interpreter's PauseGate.
#pragma once
#include <cstdint>
#include <string>

#include "game/save.h"
#include "platform/files.h"
#include "platform/menu.h"

class classMainWindow;
class classScriptEngine;

// How long a save or a font change waits for the game thread to stop at the
// gate. Waits for input and the sleeping loops of long commands (timed
// waits, sound waits, effects, transitions) stop there within about 100 ms;
// a game thread busy elsewhere for longer gets the player a box instead.
constexpr uint32_t kSaveGateTimeoutMs = 2000;

// Runs a menu command; false when the id is none of them (the caller goes
// on with its own handling). A load slot that was not chosen in a shown menu
// (a posted WM_COMMAND, as a headless `menu` line gives) is refused while
// loading is not allowed, as the pop-up menu's greyed item refuses it.
bool MainWindowCommand(classMainWindow& window, uint32_t id, intptr_t lParam);

// The save command for slot n: false when saving is not allowed, the game
// thread did not stop (the player is told so in a box), the player cancelled
// or the write failed.
bool MainWindowSaveSlot(classMainWindow& window, int32_t slot);

// Shows a menu at a client point and runs the chosen command through the
// window procedure. The pop-up menu's item states are refreshed first; the
// window is shown again whole once the menu has closed. Answers the id (0
// when nothing was chosen).
uint32_t MainWindowTrackMenu(classMainWindow& window, const PopupMenuPtr& menu, int x, int y);
