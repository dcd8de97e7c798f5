// The application-wide state and main-window input that the interpreter
// reads and writes: global variables, the hero name, the request and mode
// bytes that the UI thread leaves for the game thread, and the window's
// input counters. ScriptApp() is the one place that says where they live;
// until the application-state record and the main window exist, they live
// in a store of this unit.
#pragma once
#include <atomic>
#include <cstdint>

#include "script/value.h"

struct ScriptAppLink {
  int32_t* global_flag = nullptr;       // kGlobalFlagCount entries
  ScriptText* global_string = nullptr;  // kGlobalStringCount entries
  ScriptText* hero_name = nullptr;      // the register "主人公"
  ScriptText* restart_script_name = nullptr;  // first script of the next run (set by Restart)

  // Requests (UI thread -> game thread).
  std::atomic<uint8_t>* quit_request = nullptr;
  std::atomic<uint8_t>* reset_request = nullptr;  // back to the title
  std::atomic<uint8_t>* load_request = nullptr;
  std::atomic<int32_t>* load_slot = nullptr;

  // Modes.
  std::atomic<uint8_t>* skip_mode = nullptr;
  std::atomic<uint8_t>* already_skip_mode = nullptr;
  std::atomic<uint8_t>* auto_mode = nullptr;
  std::atomic<uint8_t>* skip_no_draw = nullptr;
  uint8_t* mode_exclusive = nullptr;
  uint8_t* auto_mode_cancel_lkey = nullptr;
  uint8_t* already_skip_mode_cancel_lkey = nullptr;
  uint8_t* skip_mode_cancel_lkey = nullptr;

  // Main-window input counters (presses counted by the UI thread) and the
  // counts the game thread saw last.
  std::atomic<uint32_t>* decide_key_count = nullptr;
  std::atomic<uint32_t>* left_button_count = nullptr;
  std::atomic<uint32_t>* next_key_count = nullptr;
  std::atomic<uint32_t>* right_button_count = nullptr;
  uint32_t* decide_key_seen = nullptr;
  uint32_t* left_button_seen = nullptr;
  uint32_t* next_key_seen = nullptr;
  uint32_t* right_button_seen = nullptr;
  // Whether the main window is in the foreground with a skip-held key down
  // (null: no window).
  bool (*skip_key_held)() = nullptr;
};

// The links in force (all pointers are set).
ScriptAppLink& ScriptApp();
