// What the interpreter reads from the shell above it: whether a skip-held
// key is down in the foreground window, and the name of the script that the
// next run of the game starts with. The window's input counters (presses
// counted by the UI thread, and the counts the game thread took) are read
// from theMainWindow (graphics/main_window.h) directly. Global variables, requests and modes live in
// theAppState (base/app_state.h). ScriptApp() is the one place that says
// where these live; until the main window provides them, they live in a
// store of this unit.
#pragma once
#include <atomic>
#include <cstdint>

#include "script/value.h"

struct ScriptAppLink {
  ScriptText* restart_script_name = nullptr;  // first script of the next run (set by Restart)

  // Whether the main window is in the foreground with a skip-held key down
  // (null: no window).
  bool (*skip_key_held)() = nullptr;
};

// The links in force (restart_script_name is always set).
ScriptAppLink& ScriptApp();
