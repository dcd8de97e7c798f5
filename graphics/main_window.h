// The main window: theMainWindow, the game's one top-level window, that the
// layers of every lower layer draw into and the waits listen on. What its
// own procedure adds to classWindow's (the exit confirmation, the return to
// the title, Esc, Alt+Enter, the pop-up menus and the window-mode commands)
// belongs to the application: shell/main_window.cpp installs
// MainWindowProcedure as the program starts.
#pragma once
#include "graphics/window.h"

class classScriptEngine;
class classMainWindow;

// The application's procedure of the main window; it ends with
// classWindow::WindowProc for what it does not answer. Null: the window
// answers as every classWindow does.
extern intptr_t (*MainWindowProcedure)(classMainWindow& window, uint32_t message, uintptr_t wParam, intptr_t lParam);

class classMainWindow : public classWindow {
 public:
  classMainWindow();
  // MainWindowProcedure when one is installed.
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
