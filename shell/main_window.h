// The main window: theMainWindow, the game's one top-level window. Its own
// procedure adds the exit confirmation, the return to the title, Esc,
// Alt+Enter and the window-mode commands to classWindow's.
#pragma once
#include "shell/window.h"

class classScriptEngine;

class classMainWindow : public classWindow {
 public:
  classMainWindow();
  intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

  // The interpreter whose game runs in the window (set by the game thread).
  std::atomic<classScriptEngine*> engine{nullptr};
  // The pop-up menu opens on a right click and from the keyboard (set at
  // WM_CREATE). Taken away while the game has its own menu script
  // (SubMenuScript), and, when the settings ask for it, during the window
  // erase and the history view: the right click then reaches the waits.
  std::atomic<bool> context_menu{false};
};

// Takes the pop-up menu off the main window for the life of the object when
// `detach` is set and the window has it, and gives it back afterwards.
class MainWindowMenuDetach {
 public:
  explicit MainWindowMenuDetach(bool detach);
  ~MainWindowMenuDetach();
  MainWindowMenuDetach(const MainWindowMenuDetach&) = delete;
  MainWindowMenuDetach& operator=(const MainWindowMenuDetach&) = delete;

 private:
  bool attached_ = false;
};

extern classMainWindow theMainWindow;

// Connects the window procedure of the window layer to theMainWindow and
// the interpreter's links (input counters, the return to the title) to the
// main window.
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
