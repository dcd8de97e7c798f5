#include "script/app_link.h"

namespace {

// The store used until the main window and the game thread provide these.
struct LocalAppStore {
  ScriptText restart_script_name;
};

ScriptAppLink MakeLocalLink() {
  static LocalAppStore store;
  ScriptAppLink l;
  l.restart_script_name = &store.restart_script_name;
  return l;
}

}  // namespace

ScriptAppLink& ScriptApp() {
  static ScriptAppLink link = MakeLocalLink();
  return link;
}
