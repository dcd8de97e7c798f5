#include "script/app_link.h"

namespace {

// The store used until the main window and the game thread provide these.
struct LocalAppStore {
  ScriptText restart_script_name;
  std::atomic<uint32_t> decide_key_count{0}, left_button_count{0}, next_key_count{0}, right_button_count{0};
  uint32_t decide_key_seen = 0, left_button_seen = 0, next_key_seen = 0, right_button_seen = 0;
};

ScriptAppLink MakeLocalLink() {
  static LocalAppStore store;
  ScriptAppLink l;
  l.restart_script_name = &store.restart_script_name;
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
