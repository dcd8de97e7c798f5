// The game thread: prepares the screen, then runs the game once per run (a
// fresh layer manager with the two default text-window layers, the first
// script, the interpreter until it returns) for as long as the player
// returns to the title; at the end it asks the main window to close.
#pragma once
#include <cstdint>

#include "base/thread.h"
#include "game/click_wait.h"
#include "graphics/surface.h"

extern classThread theGameThread;

// Makes the window show itself (sent by the game thread once the screen is
// ready; wParam 1 show, 0 hide).
constexpr uint32_t MSG_SHOW_MAIN_WINDOW = 0x8012;

// The program's exit status when the game's first script cannot run (it is
// missing, the compiler refuses it, or it is UTF-8 text): the game never
// started.
constexpr int kExitFirstScriptFailed = 2;

// GameThreadMain, then WM_DESTROY posted to the main window.
uint32_t ScriptThreadProc(classThread& thread);
// Runs the game; answers 0 when it ran, kExitFirstScriptFailed when the
// first script of its first run could not be loaded (a line on standard
// error says so).
uint32_t GameThreadMain();
// What the last GameThreadMain answered (0 before it ends); read by the
// exit once the game thread has ended.
int GameThreadExitStatus();

// One run's screen: a new layer manager (swapped in under LayerLock, the
// old one deleted under it) with layer 10 (the text window at 24, 382,
// text rectangle 10, 5, 586, 78, made the current text window and kept in
// the text-window group once) and layer 11, both visible; work surfaces
// released and the weather particles stopped.
void GameRunPrepareScreen();
// The first script of a run: the one Restart left, else "start.zvs".
// False when it could not be loaded (its frame ends at once).
bool GameRunCallFirstScript();
