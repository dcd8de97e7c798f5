// The mode, menu and configuration commands: reading and switching skip,
// already-read skip, automatic play and skipping without drawing, the
// frame's skip rule, what the player may do (save, load, the right button's
// menu), the text and automatic-play speeds, the screen-effect quality,
// full screen, the default fonts, and the save, load and font menus of the
// main window. Game thread.
#pragma once
#include <atomic>
#include <cstdint>

// A client point as the menu messages carry it: x in the low word, y in the
// high word.
intptr_t MenuPointParam(int32_t x, int32_t y);

// No point kept yet: a script's menu opens at the pointer.
constexpr intptr_t kNoMenuPoint = INTPTR_MIN;

// The client point (MenuPointParam) where a script's save, load or font menu
// opens when the script names none. The main window (UI thread) keeps here
// the point where the player last asked for a menu: a right click, whether
// the pop-up menu opened there or the game's own menu script took the click,
// or the pointer when the Menu key opened it. kNoMenuPoint until then.
extern std::atomic<intptr_t> ScriptMenuPoint;

// Takes the main window's pending presses of the decide keys, the
// window-erase keys and both buttons (input that came before is dropped).
void ModeTakeInputCounters();

// Installs the handlers of the commands above.
void ModeCommandsRegister();
