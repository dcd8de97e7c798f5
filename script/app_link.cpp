#include "script/app_link.h"

#include <vector>

namespace {

// The store used until the application-state record and the main window
// provide these fields.
struct LocalAppStore {
  std::vector<int32_t> global_flag = std::vector<int32_t>(kGlobalFlagCount, 0);
  std::vector<ScriptText> global_string = std::vector<ScriptText>(kGlobalStringCount);
  ScriptText hero_name = std::string();
  ScriptText restart_script_name;
  std::atomic<uint8_t> quit_request{0}, reset_request{0}, load_request{0};
  std::atomic<int32_t> load_slot{0};
  std::atomic<uint8_t> skip_mode{0}, already_skip_mode{0}, auto_mode{0}, skip_no_draw{0};
  uint8_t mode_exclusive = 0;
  uint8_t auto_mode_cancel_lkey = 1, already_skip_mode_cancel_lkey = 1, skip_mode_cancel_lkey = 1;
  std::atomic<uint32_t> decide_key_count{0}, left_button_count{0}, next_key_count{0}, right_button_count{0};
  uint32_t decide_key_seen = 0, left_button_seen = 0, next_key_seen = 0, right_button_seen = 0;
};

ScriptAppLink MakeLocalLink() {
  static LocalAppStore store;
  ScriptAppLink l;
  l.global_flag = store.global_flag.data();
  l.global_string = store.global_string.data();
  l.hero_name = &store.hero_name;
  l.restart_script_name = &store.restart_script_name;
  l.quit_request = &store.quit_request;
  l.reset_request = &store.reset_request;
  l.load_request = &store.load_request;
  l.load_slot = &store.load_slot;
  l.skip_mode = &store.skip_mode;
  l.already_skip_mode = &store.already_skip_mode;
  l.auto_mode = &store.auto_mode;
  l.skip_no_draw = &store.skip_no_draw;
  l.mode_exclusive = &store.mode_exclusive;
  l.auto_mode_cancel_lkey = &store.auto_mode_cancel_lkey;
  l.already_skip_mode_cancel_lkey = &store.already_skip_mode_cancel_lkey;
  l.skip_mode_cancel_lkey = &store.skip_mode_cancel_lkey;
  l.decide_key_count = &store.decide_key_count;
  l.left_button_count = &store.left_button_count;
  l.next_key_count = &store.next_key_count;
  l.right_button_count = &store.right_button_count;
  l.decide_key_seen = &store.decide_key_seen;
  l.left_button_seen = &store.left_button_seen;
  l.next_key_seen = &store.next_key_seen;
  l.right_button_seen = &store.right_button_seen;
  return l;
}

}  // namespace

ScriptAppLink& ScriptApp() {
  static ScriptAppLink link = MakeLocalLink();
  return link;
}
