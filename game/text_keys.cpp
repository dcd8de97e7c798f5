// The commands that give the text waits their keys and let a script be
// skipped: the system key lists and the frame's skip mode.
#include <optional>

#include "game/text_keys.h"

#include <string>

#include "game/click_wait.h"
#include "script/app_link.h"
#include "script/command_table.h"
#include "script/services.h"
#include "shell/app_state.h"

namespace {

// A key-list setter: the list := the non-zero codes; no argument changes nothing.
template <KeyList AppState::*List>
std::optional<ScriptValue> SetKeys(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc > 0) KeyListFromArguments(theAppState.*List, argv, argc);
  return std::nullopt;
}

std::optional<ScriptValue> CommandScriptSkipMode(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc < 1 || !e.top) return std::nullopt;
  const int32_t m = argv[0].Int();
  if (m == 0) {
    e.top->skip_mode = 0;
    theAppState.skip_mode = false;
    theAppState.already_skip_mode = false;
    e.script_skip = 0;
    ScriptAppLink& a = ScriptApp();
    *a.decide_key_seen = a.decide_key_count->load();
    *a.left_button_seen = a.left_button_count->load();
  } else if (m == 1 || m == 2) {
    e.top->skip_mode = uint32_t(m);
  }
  return std::nullopt;
}

std::optional<ScriptValue> CommandSubMenuScript(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) {
    ClickWait.sub_menu_script.reset();
    return std::nullopt;
  }
  std::string name = argv[0].Text();
  if (name.empty()) ClickWait.sub_menu_script.reset();
  else ClickWait.sub_menu_script = name;
  ClickWait.sub_menu_flag = argc >= 2 ? uint8_t(argv[1].Int()) : 0;
  return std::nullopt;
}

std::optional<ScriptValue> CommandSubMenuEnableMode(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc >= 1 && e.top && (argv[0].Int() == 0 || argv[0].Int() == 1)) FrameSubMenuEnabled(*e.top) = uint8_t(argv[0].Int());
  return std::nullopt;
}

}  // namespace

void TextKeyCommandsRegister() {
  CommandTableSetHandler("SystemKeySetDecide", SetKeys<&AppState::decide_keys>);
  CommandTableSetHandler("SystemKeySetSelectPrev", SetKeys<&AppState::select_prev_keys>);
  CommandTableSetHandler("SystemKeySetSelectNext", SetKeys<&AppState::select_next_keys>);
  CommandTableSetHandler("SystemKeySetWindowErase", SetKeys<&AppState::window_erase_keys>);
  CommandTableSetHandler("SystemKeySetAutoMode", SetKeys<&AppState::auto_mode_keys>);
  CommandTableSetHandler("SystemKeySetHistoryMode", SetKeys<&AppState::history_keys>);
  CommandTableSetHandler("SystemKeySetKeyInSkip", SetKeys<&AppState::skip_held_keys>);
  CommandTableSetHandler("SystemKeySetSkip", SetKeys<&AppState::skip_keys>);
  CommandTableSetHandler("ScriptSkipMode", CommandScriptSkipMode);
  CommandTableSetHandler("SubMenuScript", CommandSubMenuScript);
  CommandTableSetHandler("SubMenuEnableMode", CommandSubMenuEnableMode);
}
