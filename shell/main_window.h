// The application's side of the main window (graphics/main_window.h): its
// procedure (MainWindowProcedure, installed by MainWindowInstall) adds the exit
// confirmation, the return to the title, Esc, Alt+Enter, the pop-up menus
// and the window-mode commands to classWindow's.
#pragma once
#include "graphics/main_window.h"

// Connects the window procedure of the window layer to theMainWindow, the
// application's procedure to the main window (MainWindowProcedure), and the
// interpreter's links (input counters, the return to the title) to the main
// window. Part of ProgramHooksInstall.
void MainWindowInstall();

// Keeps a rectangle being dragged (client area, screen points) at the
// game's aspect ratio: dragging the top or bottom edge sets the width from
// the height (the right edge moves); a top corner sets the height from the
// width by moving the top edge (never above the screen's top, 0), then the
// width from that height (the left or right edge moves); the left and right
// edges and the bottom corners set the height from the width (the bottom
// edge moves). Sizes truncate toward zero. Nothing for an empty game size.
void MainWindowKeepAspect(PresentRect& r, uint32_t edge, int32_t game_width, int32_t game_height);

// The exit confirmation: OK sets the quit request (and the window closes).
// Answers whether the player chose to leave.
bool MainWindowConfirmExit();
