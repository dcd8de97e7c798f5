// The mode, menu and configuration commands: reading and switching skip,
// already-read skip, automatic play and skipping without drawing, the
// frame's skip rule, what the player may do (save, load, the right button's
// menu), the text and automatic-play speeds, the screen-effect quality,
// full screen, the default fonts, and the save, load and font menus of the
// main window. Game thread.
#pragma once
#include <atomic>
#include <cstdint>

// The client point (x | y << 16) where a script's save, load or font menu
// opens when the script names none: kept for the main window, which sets
// it where its pop-up menu last opened.
extern std::atomic<intptr_t> ScriptMenuPoint;

// Takes the main window's pending presses of the decide keys, the
// window-erase keys and both buttons (input that came before is dropped).
void ModeTakeInputCounters();

// Installs the handlers of the commands above.
void ModeCommandsRegister();
