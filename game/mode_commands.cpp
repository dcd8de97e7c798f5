/*
 * Handlers for the script commands that switch and read the play modes (skip, already-read skip,
 * automatic play, skipping without drawing), the player's permissions, the speeds, the
 * screen-effect quality, full screen and the default fonts; ModeCommandsRegister binds them to
 * their command names. Most handlers write or read a field of theAppState and answer either
 * nothing (nullopt) or an integer. Ending a skip mode also drops the main window's pending presses
 * through ModeTakeInputCounters, and the ModeIcon calls keep the mode icons matched to the flags.
 * The menu handlers send a message to the main window carrying a point that MenuPointParam packs.
 */
#include "game/mode_commands.h"

#include <optional>
#include <string>

#include "base/app_state.h"
#include "game/click_wait.h"
#include "game/message.h"
#include "graphics/font.h"
#include "graphics/frame_sync.h"
#include "graphics/layer_tick.h"
#include "graphics/main_window.h"
#include "platform/window.h"
#include "script/app_link.h"
#include "script/command_table.h"
#include "script/services.h"

// Written by the main window on the UI thread and read here on the game thread, hence atomic; it
// starts as kNoMenuPoint.
std::atomic<intptr_t> ScriptMenuPoint{kNoMenuPoint};

intptr_t MenuPointParam(int32_t x, int32_t y) {
  // The sum is taken in unsigned 32 bits and then sign-extended through int32_t; for example, x
  // 100 and y 50 give 50 * 65536 + 100 = 3276900.
  return intptr_t(int32_t(uint32_t(x) + (uint32_t(y) << 16)));
}

// Each Take empties its pending count, so a press made before this call does not satisfy the next
// wait.
void ModeTakeInputCounters() {
  theMainWindow.decide.Take();
  theMainWindow.left_button.Take();
  theMainWindow.right_button.Take();
  theMainWindow.window_erase.Take();
}

namespace {

using Result = std::optional<ScriptValue>;

// Wraps a value as a script integer; Bool answers 1 or 0.
Result Int(int32_t v) { return ScriptValue::Integer(v); }
Result Bool(bool v) { return ScriptValue::Integer(v ? 1 : 0); }
// The optional argument i is given (present and not null).

// ---- Skip, already-read skip, automatic play ----

Result CommandScriptSkipMode(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  // The command needs exactly one argument and a current frame (e.top); anything else leaves every
  // flag as it was.
  if (argc != 1 || !e.top) return std::nullopt;
  AppState& s = theAppState;
  const int32_t m = argv[0].Int();
  // Mode 0 ends skipping everywhere: the frame's mode, player skip, already-read skip and
  // script_skip, and it drops pending presses.
  if (m == 0) {
    e.top->skip_mode = 0;
    s.skip_mode = false;
    s.already_skip_mode = false;
    e.script_skip = 0;
    ModeTakeInputCounters();
  } else if (m == 1 || m == 2) {
    e.top->skip_mode = uint32_t(m);
  }
  return std::nullopt;
}

// Registered as both ScriptSkipReset and AllSkipModeReset; it clears all three modes and then
// syncs the icons to all off.
Result CommandAllSkipModeReset(classScriptEngine& e, int32_t, const ScriptArg*) {
  AppState& s = theAppState;
  s.already_skip_mode = false;
  s.skip_mode = false;
  s.auto_mode = false;
  e.script_skip = 0;
  ModeTakeInputCounters();
  ModeIconSync(e, false, false, false);
  return std::nullopt;
}

Result CommandSkipModeReset(classScriptEngine& e, int32_t, const ScriptArg*) {
  theAppState.skip_mode = false;
  e.script_skip = 0;
  ModeTakeInputCounters();
  ModeIconHideSkip(e);
  return std::nullopt;
}

Result CommandSkipModeSet(classScriptEngine& e, int32_t, const ScriptArg*) {
  AppState& s = theAppState;
  // The skip icon is shown unless skip mode is already on while script_skip is nonzero; the flag
  // is set afterwards either way.
  if (!(s.skip_mode.load() && e.script_skip)) ModeIconShowSkip(e);
  ModeTakeInputCounters();
  s.skip_mode = true;
  return std::nullopt;
}

Result CommandSkipModeCheck(classScriptEngine&, int32_t, const ScriptArg*) { return Bool(theAppState.skip_mode.load()); }

Result CommandAutoModeReset(classScriptEngine& e, int32_t, const ScriptArg*) {
  // exchange answers the previous value, so the icon is hidden only when the mode really was on
  // and a repeated reset leaves the icons alone.
  if (theAppState.auto_mode.exchange(false)) ModeIconHideAutoMode(e);
  return std::nullopt;
}

Result CommandAutoModeSet(classScriptEngine& e, int32_t, const ScriptArg*) {
  // Likewise, the icon is shown only on a real change from off to on.
  if (!theAppState.auto_mode.exchange(true)) ModeIconShowAutoMode(e);
  return std::nullopt;
}

Result CommandAutoModeCheck(classScriptEngine&, int32_t, const ScriptArg*) { return Bool(theAppState.auto_mode.load()); }

Result CommandAlreadySkipModeReset(classScriptEngine& e, int32_t, const ScriptArg*) {
  if (theAppState.already_skip_mode.exchange(false)) ModeIconHideAlreadySkip(e);
  return std::nullopt;
}

Result CommandAlreadySkipModeSet(classScriptEngine& e, int32_t, const ScriptArg*) {
  AppState& s = theAppState;
  s.already_skip_mode = true;
  // Passing the current state of all three modes keeps the other icons as they are while the
  // already-skip icon appears.
  ModeIconSync(e, s.auto_mode.load(), true, s.skip_mode.load());
  return std::nullopt;
}

Result CommandAlreadySkipModeCheck(classScriptEngine&, int32_t, const ScriptArg*) {
  return Bool(theAppState.already_skip_mode.load());
}

// One instance per value, registered as SkipNoDrawReset and SkipNoDrawSet.
template <bool On>
Result SetSkipNoDraw(classScriptEngine&, int32_t, const ScriptArg*) {
  theAppState.skip_no_draw = On;
  return std::nullopt;
}

Result CommandSkipNoDrawCheck(classScriptEngine&, int32_t, const ScriptArg*) { return Bool(theAppState.skip_no_draw); }

Result CommandModeExclusive(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  // Without a given argument the setting is kept; the command always answers 0.
  if (ScriptArgGiven(argc, argv, 0)) theAppState.ModeExclusive = argv[0].Int() != 0;
  return Int(0);
}

template <bool AppState::*Byte>
Result CancelKey(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  // An argument sets the flag; either way the current value is answered, so calling it with no
  // argument reads the flag.
  if (ScriptArgGiven(argc, argv, 0)) theAppState.*Byte = argv[0].Int() != 0;
  return Bool(theAppState.*Byte);
}

// ---- What the player may do ----

template <std::atomic<bool> AppState::*Byte>
Result EnableMode(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  // Only exactly one argument of 0 or 1 changes the permission; a 2 or a missing argument leaves
  // it unchanged.
  if (argc == 1 && (argv[0].Int() == 0 || argv[0].Int() == 1)) (theAppState.*Byte) = argv[0].Int() == 1;
  return std::nullopt;
}

Result CommandSubMenuEnableMode(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  // The sub-menu permission lives in the current frame, so without e.top nothing is stored.
  if (argc == 1 && e.top && (argv[0].Int() == 0 || argv[0].Int() == 1))
    FrameSubMenuEnabled(*e.top) = uint8_t(argv[0].Int());
  return std::nullopt;
}

// The flags a script's menu is tracked with when it opens at the kept point.
constexpr uintptr_t kMenuAtKeptPoint = 8;

// The main window tracks the menu at the point with wParam as its flags.
template <uint32_t Message>
Result PopMenu(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  // The game thread waits for the menu: a save chosen from it is written meanwhile.
  e.PauseGate.EnterIdle();
  // With two arguments the script's own point is sent with flags 0; otherwise the kept point, or
  // failing that the current cursor position, is sent with kMenuAtKeptPoint.
  if (argc == 2) {
    HostSendMessage(Message, 0, MenuPointParam(argv[0].Int(), argv[1].Int()));
  } else {
    intptr_t point = ScriptMenuPoint.load();
    if (point == kNoMenuPoint) {
      int x = 0, y = 0;
      HostGetCursorPos(&x, &y);
      point = MenuPointParam(x, y);
    }
    HostSendMessage(Message, kMenuAtKeptPoint, point);
  }
  // Reached only after HostSendMessage returns, which is when the main window has handled the menu
  // message.
  e.PauseGate.LeaveIdle();
  return std::nullopt;
}

// ---- Speeds ----

Result CommandTextSpeedSet(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  // Any integer is stored, with no range check.
  if (argc == 1) theAppState.text_speed = argv[0].Int();
  return std::nullopt;
}
Result CommandTextSpeedGet(classScriptEngine&, int32_t, const ScriptArg*) { return Int(theAppState.text_speed.load()); }

// SetField and GetField are instantiated once per int32 field of AppState, giving each speed a
// setter and a getter.
template <int32_t AppState::*Field>
Result SetField(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc == 1) theAppState.*Field = argv[0].Int();
  return std::nullopt;
}
template <int32_t AppState::*Field>
Result GetField(classScriptEngine&, int32_t, const ScriptArg*) {
  return Int(theAppState.*Field);
}

// ---- Screen effects ----

// The script's numbers are one below the modes: -1 none, 0 quartered, 1
// halved, 2 full; below -1 is none, above 0 is full.
int32_t TransitionModeFromScript(int32_t m) {
  // Traced: -5 becomes -1, -1 becomes 0, 0 becomes 1, and 1 or 7 become 2.
  if (m < -1) return -1;
  if (m == -1) return 0;
  if (m == 0) return 1;
  return 2;
}

Result CommandTransitionMode(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  AppState& s = theAppState;
  if (argc >= 1) s.TransitionModeSetting = TransitionModeFromScript(argv[0].Int());
  // The frame interval is reset to 16 on every call, even when no argument is given.
  FrameSync.interval = 16;
  const int32_t mode = s.TransitionModeSetting.load();
  // The particle state is changed only under LayerLock.
  CriticalSectionGuard lock(LayerLock);
  // Mode 0 or below gives a divider of 2, mode 1 gives 1, and mode 2 gives 0.
  ParticleEffectState.stepDivider = mode <= 0 ? 2 : (mode == 1 ? 1 : 0);
  return std::nullopt;
}

Result CommandTransitionModeGet(classScriptEngine&, int32_t, const ScriptArg*) {
  // Inverts TransitionModeFromScript; a stored -1 (from a script value below -1) falls to the
  // default case and answers -2.
  switch (theAppState.TransitionModeSetting.load()) {
    case 0: return Int(-1);
    case 1: return Int(0);
    case 2: return Int(1);
    default: return Int(-2);
  }
}

Result CommandTransitionSkip(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc == 1) theAppState.transition_skip = argv[0].Int() != 0;
  return std::nullopt;
}
Result CommandTransitionSkipGet(classScriptEngine&, int32_t, const ScriptArg*) {
  return Bool(theAppState.transition_skip.load());
}

Result CommandSkipScrollSpeed(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  // Values of 0 or below are ignored; the current speed is always answered.
  if (ScriptArgGiven(argc, argv, 0) && argv[0].Int() > 0) theAppState.SkipScrollSpeed = argv[0].Int();
  return Int(theAppState.SkipScrollSpeed);
}

// ---- Full screen ----

Result CommandFullScreenMode(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc != 1) return std::nullopt;
  const bool on = argv[0].Int() != 0;
  // The main window is asked to switch only when the state differs, and theAppState.full_screen
  // changes only once it has handled the command.
  if (theAppState.full_screen.load() != on) HostSendMessage(win::WM_COMMAND, on ? IDM_FULL_SCREEN : IDM_WINDOW_MODE, 0);
  return std::nullopt;
}
Result CommandFullScreenModeGet(classScriptEngine&, int32_t, const ScriptArg*) {
  return Bool(theAppState.full_screen.load());
}

// ---- Defaults ----

// The byte of the application state holds the inverse of the setting.
Result CommandDefaultKeyinSoundStopSet(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  // An argument of 0 sets the byte to true; the answer is inverted back into the script's sense.
  if (ScriptArgGiven(argc, argv, 0)) theAppState.keyin_sound_stop = argv[0].Int() == 0;
  return Bool(!theAppState.keyin_sound_stop);
}
Result CommandDefaultKeyinSoundStopGet(classScriptEngine&, int32_t, const ScriptArg*) {
  return Bool(!theAppState.keyin_sound_stop);
}

Result CommandAlreadyNoWaitModeSet(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  // Any nonzero argument is stored as 1.
  if (ScriptArgGiven(argc, argv, 0)) MessageOutput.already_no_wait = argv[0].Int() != 0 ? 1 : 0;
  return Int(MessageOutput.already_no_wait);
}
Result CommandAlreadyNoWaitModeGet(classScriptEngine&, int32_t, const ScriptArg*) {
  return Int(MessageOutput.already_no_wait);
}

// DefaultFontSet (slot, face, height, [width,] weight [, cell width, cell
// height]); a slot outside the 16 changes nothing.
Result CommandDefaultFontSet(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  // Takes 4 to 7 arguments; an argument count outside that range, or a slot outside 0 to
  // kFontSlotCount-1, changes nothing.
  if (argc < 4 || argc > 7) return std::nullopt;
  const int32_t slot = argv[0].Int();
  if (slot < 0 || slot >= kFontSlotCount) return std::nullopt;
  // With 5 or 7 arguments the width is argv[3] and the weight is argv[4]. With 6 arguments (slot,
  // face, height, weight, cell width, cell height) the weight is argv[3] and the width becomes 0.
  const bool with_width = argc == 5 || argc == 7;
  CriticalSectionGuard lock(LayerLock);
  classFont& f = FontSlots[slot];
  f.description.height = argv[2].Int();
  f.description.width = with_width ? argv[3].Int() : 0;
  f.description.weight = argv[with_width ? 4 : 3].Int();
  f.description.faceName = argv[1].Text();
  f.Rebuild();
  if (argc >= 6) {
    // The cell size is always taken from the last two arguments, and it is written after Rebuild
    // has run on the new description.
    f.cellWidth = argv[argc - 2].Int();
    f.cellHeight = argv[argc - 1].Int();
  }
  return std::nullopt;
}

}  // namespace

// Some handlers are registered under several names (ScriptSkipReset, TransitionModeSet,
// TransitionSkipSet, FullScreenModeSet), so each alias behaves exactly like its plain command.
void ModeCommandsRegister() {
  CommandTableSetHandler("ScriptSkipMode", CommandScriptSkipMode);
  CommandTableSetHandler("ScriptSkipReset", CommandAllSkipModeReset);
  CommandTableSetHandler("AllSkipModeReset", CommandAllSkipModeReset);
  CommandTableSetHandler("SkipModeReset", CommandSkipModeReset);
  CommandTableSetHandler("SkipModeSet", CommandSkipModeSet);
  CommandTableSetHandler("SkipModeCheck", CommandSkipModeCheck);
  CommandTableSetHandler("AutoModeReset", CommandAutoModeReset);
  CommandTableSetHandler("AutoModeSet", CommandAutoModeSet);
  CommandTableSetHandler("AutoModeCheck", CommandAutoModeCheck);
  CommandTableSetHandler("AlreadySkipModeReset", CommandAlreadySkipModeReset);
  CommandTableSetHandler("AlreadySkipModeSet", CommandAlreadySkipModeSet);
  CommandTableSetHandler("AlreadySkipModeCheck", CommandAlreadySkipModeCheck);
  CommandTableSetHandler("SkipNoDrawReset", SetSkipNoDraw<false>);
  CommandTableSetHandler("SkipNoDrawSet", SetSkipNoDraw<true>);
  CommandTableSetHandler("SkipNoDrawCheck", CommandSkipNoDrawCheck);
  CommandTableSetHandler("ModeExclusive", CommandModeExclusive);
  CommandTableSetHandler("SkipModeCancelLKey", CancelKey<&AppState::SkipModeCancelLKey>);
  CommandTableSetHandler("AutoModeCancelLKey", CancelKey<&AppState::AutoModeCancelLKey>);
  CommandTableSetHandler("AlreadySkipModeCancelLKey", CancelKey<&AppState::AlreadySkipModeCancelLKey>);
  CommandTableSetHandler("SaveEnableMode", EnableMode<&AppState::save_allowed>);
  CommandTableSetHandler("LoadEnableMode", EnableMode<&AppState::load_allowed>);
  CommandTableSetHandler("SubMenuEnableMode", CommandSubMenuEnableMode);
  CommandTableSetHandler("SavePopMenu", PopMenu<MSG_SAVE_MENU>);
  CommandTableSetHandler("LoadPopMenu", PopMenu<MSG_LOAD_MENU>);
  CommandTableSetHandler("FontPopMenu", PopMenu<MSG_FONT_MENU>);
  CommandTableSetHandler("TextSpeedSet", CommandTextSpeedSet);
  CommandTableSetHandler("TextSpeedGet", CommandTextSpeedGet);
  CommandTableSetHandler("AutoSpeedSet", SetField<&AppState::auto_speed>);
  CommandTableSetHandler("AutoSpeedGet", GetField<&AppState::auto_speed>);
  CommandTableSetHandler("AutoModeCharactorWaitSet", SetField<&AppState::auto_char_wait>);
  CommandTableSetHandler("AutoModeCharactorWaitGet", GetField<&AppState::auto_char_wait>);
  CommandTableSetHandler("TransitionMode", CommandTransitionMode);
  CommandTableSetHandler("TransitionModeSet", CommandTransitionMode);
  CommandTableSetHandler("TransitionModeGet", CommandTransitionModeGet);
  CommandTableSetHandler("TransitionSkip", CommandTransitionSkip);
  CommandTableSetHandler("TransitionSkipSet", CommandTransitionSkip);
  CommandTableSetHandler("TransitionSkipGet", CommandTransitionSkipGet);
  CommandTableSetHandler("SkipScrollSpeed", CommandSkipScrollSpeed);
  CommandTableSetHandler("FullScreenMode", CommandFullScreenMode);
  CommandTableSetHandler("FullScreenModeSet", CommandFullScreenMode);
  CommandTableSetHandler("FullScreenModeGet", CommandFullScreenModeGet);
  CommandTableSetHandler("DefaultKeyinSoundStopSet", CommandDefaultKeyinSoundStopSet);
  CommandTableSetHandler("DefaultKeyinSoundStopGet", CommandDefaultKeyinSoundStopGet);
  CommandTableSetHandler("AlreadyNoWaitModeSet", CommandAlreadyNoWaitModeSet);
  CommandTableSetHandler("AlreadyNoWaitModeGet", CommandAlreadyNoWaitModeGet);
  CommandTableSetHandler("DefaultFontSet", CommandDefaultFontSet);
}
