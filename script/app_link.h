// What the interpreter reads from the main window and the game thread that
// does not exist yet: the window's input counters (presses counted by the UI
// thread, and the counts the game thread saw last), whether a skip-held key
// is down in the foreground window, and the name of the script that the next
// run of the game starts with. Global variables, requests and modes live in
// theAppState (base/app_state.h). ScriptApp() is the one place that says
// where these live; until the main window provides them, they live in a
// store of this unit.
#pragma once
#include <atomic>
#include <cstdint>

#include "script/value.h"

struct ScriptAppLink {
  ScriptText* restart_script_name = nullptr;  // first script of the next run (set by Restart)

  std::atomic<uint32_t>* decide_key_count = nullptr;
  std::atomic<uint32_t>* left_button_count = nullptr;
  std::atomic<uint32_t>* next_key_count = nullptr;  // the window-erase keys (Space by default)
  std::atomic<uint32_t>* right_button_count = nullptr;
  uint32_t* decide_key_seen = nullptr;
  uint32_t* left_button_seen = nullptr;
  uint32_t* next_key_seen = nullptr;
  uint32_t* right_button_seen = nullptr;
  // Whether the main window is in the foreground with a skip-held key down
  // (null: no window).
  bool (*skip_key_held)() = nullptr;
};

// The links in force (all pointers but skip_key_held are set).
ScriptAppLink& ScriptApp();
