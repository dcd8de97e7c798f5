/*
 * Script commands that define clickable screen areas, key bindings, mode icons and the
 * right-button menu script, all put into the command table by AreaCommandsRegister. Fixed areas
 * live in Areas.fixed by index and numbered areas in Areas.numbered, and both get their values
 * through AreaSetParse, which maps a flat list of integers onto an AreaDefinition. Changes to
 * ClickWait's sub-menu script are always followed by FollowSubMenuScript, so the main window's
 * pop-up menu stays off exactly while such a script is set. AreaReset clears the areas and that
 * script together.
 */
#include "game/area.h"

#include <cstdio>
#include <optional>

#include "base/app_state.h"
#include "game/click_wait.h"
#include "graphics/main_window.h"
#include "platform/msgbox.h"
#include "platform/win_codes.h"
#include "script/command_table.h"

// Shared by every handler below; AreaReset replaces it as a whole.
AreaTable Areas;

namespace {

// The main window's pop-up menu is off while a menu script serves the right
// button.
void FollowSubMenuScript() { theMainWindow.context_menu = !ClickWait.sub_menu_script.has_value(); }

}  // namespace

// With the sub-menu script gone, FollowSubMenuScript turns the pop-up menu back on.
void AreaReset() {
  Areas = AreaTable{};
  ClickWait.sub_menu_script.reset();
  ClickWait.sub_menu_flag = 0;
  FollowSubMenuScript();
}

// Looks up before appending, so each number appears at most once; an unknown number gets a fresh
// definition whose other fields are as a default AreaDefinition has them, so the call never fails.
AreaDefinition& AreaNumbered(int32_t number) {
  for (AreaDefinition& a : Areas.numbered)
    if (a.number == number) return a;
  AreaDefinition& a = Areas.numbered.emplace_back();
  a.number = number;
  return a;
}

namespace {

// -1 marks every position, pattern and sound as unset. enabled, on_entry, keys and script_name are
// left to the callers.
void AreaValuesReset(AreaDefinition& a) {
  a.layer = a.left = a.top = a.right = a.bottom = -1;
  a.source_layer = a.sprite_x = a.sprite_y = -1;
  a.normal_pattern = a.hover_pattern = a.fourth_pattern = a.pressed_pattern = -1;
  a.sound1 = a.sound2 = a.sound3 = -1;
  a.flags = 0;
}

}  // namespace

// A count of 0 only disables the area and keeps its old values. Any other count first blanks the
// values and disables the area, so an unsupported count leaves a blank, disabled area behind its
// warning box.
bool AreaSetParse(AreaDefinition& area, const int32_t* v, int32_t count, const char* command) {
  if (count == 0) {
    area.enabled = 0;
    return false;
  }
  AreaValuesReset(area);
  area.enabled = 0;
  switch (count) {
    // Example: 14 values give the rectangle from v[0..4], the source layer, sprite offsets and
    // patterns from v[5..10], and sounds from v[11..13], with fourth_pattern left at -1. 15 or 16
    // values take fourth_pattern from v[11] and sounds from v[12..14]; v[15] is ignored.
    case 5: case 11: case 12: case 14: case 15: case 16: break;
    default: {
      char text[160];
      std::snprintf(text, sizeof text, "Command parameter counts no support\n\nCommand         :%s()\nparameter counts:%d",
                    command, count);
      ShowMessageBox("error", text, win::MB_OK | win::MB_ICONWARNING);
      return false;
    }
  }
  area.layer = v[0];
  area.left = v[1];
  area.top = v[2];
  area.right = v[3];
  area.bottom = v[4];
  if (count >= 11) {
    area.source_layer = v[5];
    area.sprite_x = v[6];
    area.sprite_y = v[7];
    area.normal_pattern = v[8];
    area.hover_pattern = v[9];
    area.pressed_pattern = v[10];
  }
  if (count == 12 || count >= 15) area.fourth_pattern = v[11];
  if (count == 14) {
    area.sound1 = v[11];
    area.sound2 = v[12];
    area.sound3 = v[13];
  } else if (count >= 15) {
    area.sound1 = v[12];
    area.sound2 = v[13];
    area.sound3 = v[14];
  }
  area.enabled = 1;
  return true;
}

namespace {

using Result = std::optional<ScriptValue>;

// Used only for the warning text; an index outside the table gives an empty name.
const char* CommandName(const classScriptEngine& e) {
  auto table = CommandTable();
  return e.current_command >= 0 && size_t(e.current_command) < table.size() ? table[e.current_command].name : "";
}

// argv[from] to argv[argc-1] as integers; empty when from >= argc.
std::vector<int32_t> Ints(int32_t argc, const ScriptArg* argv, int32_t from = 0) {
  std::vector<int32_t> v;
  for (int32_t i = from; i < argc; ++i) v.push_back(argv[i].Int());
  return v;
}

template <int Index>
Result SetFixedArea(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  // The whole argument list is the form, so argc is the value count.
  const std::vector<int32_t> v = Ints(argc, argv);
  AreaDefinition& a = Areas.fixed[Index];
  const bool read = AreaSetParse(a, v.data(), argc, CommandName(e));
  // Both scroll bars are widened above and below by sprite_y: top 100, bottom 300 and sprite_y 8
  // become 92 and 308. The unsigned casts make extreme values wrap instead of overflowing a signed
  // int.
  if (read && (Index == kAreaHistoryScrollBarH || Index == kAreaHistoryScrollBarV)) {
    // The bar's area reaches past the track by the thumb's offset.
    a.top = int32_t(uint32_t(a.top) - uint32_t(a.sprite_y));
    a.bottom = int32_t(uint32_t(a.bottom) + uint32_t(a.sprite_y));
  }
  return std::nullopt;
}

template <int Index>
Result FixedAreaCheck(classScriptEngine&, int32_t, const ScriptArg*) {
  // 1 while the fixed area is enabled, otherwise 0.
  return ScriptValue::Integer(Areas.fixed[Index].enabled ? 1 : 0);
}

// AreaSetMouseLeftScript with the values after the number and the script.
AreaDefinition& MouseLeftScript(classScriptEngine& e, int32_t number, const std::string* script,
                                const std::vector<int32_t>& form) {
  AreaDefinition& a = AreaNumbered(number);
  // Disabled up front, so with no script the area stays off with its old values; with a script it
  // is enabled again only if the form's count is supported.
  a.enabled = 0;
  if (script) {
    a.script_name = *script;
    AreaSetParse(a, form.data(), int32_t(form.size()), CommandName(e));
  }
  return a;
}

Result CommandAreaSetMouseLeftScript(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return std::nullopt;
  // A script and a parse only come with more than six arguments: the number, the script, then at
  // least five values from argv[2] on. With seven arguments the form holds five values, the
  // rectangle only.
  std::string script = argc > 6 ? argv[1].Text() : std::string();
  MouseLeftScript(e, argv[0].Int(), argc > 6 ? &script : nullptr, Ints(argc, argv, 2));
  return std::nullopt;
}

Result CommandAreaSetMouseAreaScript(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return std::nullopt;
  std::string script = argc > 6 ? argv[1].Text() : std::string();
  AreaDefinition& a = MouseLeftScript(e, argv[0].Int(), argc > 6 ? &script : nullptr, Ints(argc, argv, 2));
  // The flag and on_entry are set even when the area stayed disabled.
  a.flags |= kAreaKeepSounds;
  a.on_entry = 1;
  return std::nullopt;
}

// AreaSetIndicate: an area with an empty script (shown, never chosen), its
// values laid out as a form of AreaSetMouseLeftScript.
AreaDefinition* Indicate(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  // Form sizes: n-1 values for n up to 10, eleven for n = 11 (pressed_pattern -1), and fourteen
  // for n of 12 or more, where arguments after argv[11] are ignored.
  if (argc < 2) return nullptr;
  const int32_t n = argc;
  std::vector<int32_t> form;
  if (n <= 10) {
    form = Ints(n, argv, 1);
  } else if (n == 11) {
    form = Ints(n, argv, 1);
    form.push_back(-1);
  } else {
    form = Ints(11, argv, 1);
    form.push_back(-1);
    form.push_back(argv[11].Int());
    form.push_back(-1);
    form.push_back(-1);
  }
  // The command takes the name as its second argument: 1 + 1 + values.
  const std::string empty;
  // The script is given once the form has five values (argc of at least 6), as with
  // AreaSetMouseLeftScript's count of form + 2 > 6. With argc 5 the form has four values and the
  // area is only disabled.
  return &MouseLeftScript(e, argv[0].Int(), int32_t(form.size()) + 2 > 6 ? &empty : nullptr, form);
}

Result CommandAreaSetIndicate(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  Indicate(e, argc, argv);
  return std::nullopt;
}

Result CommandAreaSetHistoryIndicate(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  // Only a null result (fewer than two arguments) skips the flag; a disabled area still gets it.
  if (AreaDefinition* a = Indicate(e, argc, argv)) a->flags |= kAreaDisplayOnly;
  return std::nullopt;
}

Result CommandAreaSetKeyInScript(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return std::nullopt;
  AreaDefinition& a = AreaNumbered(argv[0].Int());
  a.enabled = 0;
  // enabled stays 0 here and no rectangle is set: this handler gives only the script, two sounds
  // and up to three keys.
  AreaValuesReset(a);
  a.on_entry = 0;
  // Fewer than five arguments leave no binding: an old one's keys would
  // still start its script.
  a.keys = KeyList{};
  if (argc >= 5) {
    a.script_name = argv[1].Text();
    a.sound2 = argv[2].Int();
    a.sound3 = argv[3].Int();
    // Five arguments bind one key, six bind two, seven or more bind three, and any further
    // arguments are ignored.
    if (argc == 5) KeyListSet1(a.keys, uint32_t(argv[4].Int()));
    else if (argc == 6) KeyListSet2(a.keys, uint32_t(argv[4].Int()), uint32_t(argv[5].Int()));
    else KeyListSet3(a.keys, uint32_t(argv[4].Int()), uint32_t(argv[5].Int()), uint32_t(argv[6].Int()));
  }
  return std::nullopt;
}

Result CommandAreaSetHistoryPageSize(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  // Returns the page size in force, whether or not an argument changed it.
  if (ScriptArgGiven(argc, argv, 0)) Areas.history_page_size = argv[0].Int();
  return ScriptValue::Integer(Areas.history_page_size);
}

Result CommandSubMenuScript(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) {
    ClickWait.sub_menu_script.reset();
  } else {
    std::string name = argv[0].Text();
    // No argument or an empty name both clear the script. sub_menu_flag changes only when a first
    // argument is there; it falls back to 0, and the cast keeps the low byte, so 257 becomes 1.
    if (name.empty()) ClickWait.sub_menu_script.reset();
    else ClickWait.sub_menu_script = std::move(name);
    ClickWait.sub_menu_flag = uint8_t(ScriptArgInt(argc, argv, 1, 0));
  }
  FollowSubMenuScript();
  return std::nullopt;
}

// A key-list setter: the list := the non-zero codes; no argument changes nothing.
template <KeyList AppState::*List>
Result SetKeys(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc > 0) KeyListFromArguments(theAppState.*List, argv, argc);
  return std::nullopt;
}

template <int Icon>
Result SetIcon(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  // Fewer than five arguments leave the icon unchanged; arguments past the fifth are ignored.
  if (argc >= 5)
    ModeIconSet(e, Icon, argv[0].Int(), argv[1].Int(), argv[2].Int(), argv[3].Int(), argv[4].Int());
  return std::nullopt;
}

}  // namespace

// Must run before scripts use these commands. KeySetScript shares AreaSetKeyInScript's handler,
// and the two Check commands read the same fixed slots that AreaSetSkip and AreaSetAlreadySkip
// fill.
void AreaCommandsRegister() {
  CommandTableSetHandler("AreaSetHistoryMode", SetFixedArea<kAreaHistoryMode>);
  CommandTableSetHandler("AreaSetSkip", SetFixedArea<kAreaSkip>);
  CommandTableSetHandler("AreaSetAlreadySkip", SetFixedArea<kAreaAlreadySkip>);
  CommandTableSetHandler("AreaSetAutoMode", SetFixedArea<kAreaAutoMode>);
  CommandTableSetHandler("AreaSetAutoModeExecute", SetFixedArea<kAreaAutoModeExecute>);
  CommandTableSetHandler("AreaSetWindowErase", SetFixedArea<kAreaWindowErase>);
  CommandTableSetHandler("AreaSetHistoryNext", SetFixedArea<kAreaHistoryNext>);
  CommandTableSetHandler("AreaSetHistoryPageNext", SetFixedArea<kAreaHistoryPageNext>);
  CommandTableSetHandler("AreaSetHistoryPrev", SetFixedArea<kAreaHistoryPrev>);
  CommandTableSetHandler("AreaSetHistoryPagePrev", SetFixedArea<kAreaHistoryPagePrev>);
  CommandTableSetHandler("AreaSetHistoryLast", SetFixedArea<kAreaHistoryLast>);
  CommandTableSetHandler("AreaSetHistoryHead", SetFixedArea<kAreaHistoryHead>);
  CommandTableSetHandler("AreaSetHistoryExit", SetFixedArea<kAreaHistoryExit>);
  CommandTableSetHandler("AreaSetHistoryMouseR", SetFixedArea<kAreaHistoryMouseR>);
  CommandTableSetHandler("AreaSetHistoryScrollBarH", SetFixedArea<kAreaHistoryScrollBarH>);
  CommandTableSetHandler("AreaSetHistoryScrollBarV", SetFixedArea<kAreaHistoryScrollBarV>);
  CommandTableSetHandler("AreaSetSkipCheck", FixedAreaCheck<kAreaSkip>);
  CommandTableSetHandler("AreaSetAlreadySkipCheck", FixedAreaCheck<kAreaAlreadySkip>);
  CommandTableSetHandler("AreaSetMouseLeftScript", CommandAreaSetMouseLeftScript);
  CommandTableSetHandler("AreaSetMouseAreaScript", CommandAreaSetMouseAreaScript);
  CommandTableSetHandler("AreaSetIndicate", CommandAreaSetIndicate);
  CommandTableSetHandler("AreaSetHistoryIndicate", CommandAreaSetHistoryIndicate);
  CommandTableSetHandler("AreaSetKeyInScript", CommandAreaSetKeyInScript);
  CommandTableSetHandler("KeySetScript", CommandAreaSetKeyInScript);
  CommandTableSetHandler("AreaSetHistoryPageSize", CommandAreaSetHistoryPageSize);
  CommandTableSetHandler("SubMenuScript", CommandSubMenuScript);
  CommandTableSetHandler("SystemKeySetDecide", SetKeys<&AppState::decide_keys>);
  CommandTableSetHandler("SystemKeySetSelectPrev", SetKeys<&AppState::select_prev_keys>);
  CommandTableSetHandler("SystemKeySetSelectNext", SetKeys<&AppState::select_next_keys>);
  CommandTableSetHandler("SystemKeySetWindowErase", SetKeys<&AppState::window_erase_keys>);
  CommandTableSetHandler("SystemKeySetAutoMode", SetKeys<&AppState::auto_mode_keys>);
  CommandTableSetHandler("SystemKeySetHistoryMode", SetKeys<&AppState::history_keys>);
  CommandTableSetHandler("SystemKeySetKeyInSkip", SetKeys<&AppState::skip_held_keys>);
  CommandTableSetHandler("SystemKeySetSkip", SetKeys<&AppState::skip_keys>);
  CommandTableSetHandler("IconSetAutoMode", SetIcon<kModeIconAutoMode>);
  CommandTableSetHandler("IconSetAlreadySkip", SetIcon<kModeIconAlreadySkip>);
  CommandTableSetHandler("IconSetSkip", SetIcon<kModeIconSkip>);
  CommandTableSetHandler("IconSetAlready", SetIcon<kModeIconAlready>);
}
