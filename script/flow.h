// Flow-control commands: If/if, ScriptJump, ScriptCall, Return, Restart,
// FlagReset.
#pragma once
#include <cstdint>
#include <optional>

#include "script/value.h"

std::optional<ScriptValue> CommandIf(classScriptEngine& engine, int32_t argc, const ScriptArg* argv);
std::optional<ScriptValue> CommandScriptJump(classScriptEngine& engine, int32_t argc, const ScriptArg* argv);
std::optional<ScriptValue> CommandScriptCall(classScriptEngine& engine, int32_t argc, const ScriptArg* argv);
std::optional<ScriptValue> CommandReturn(classScriptEngine& engine, int32_t argc, const ScriptArg* argv);
std::optional<ScriptValue> CommandRestart(classScriptEngine& engine, int32_t argc, const ScriptArg* argv);
std::optional<ScriptValue> CommandFlagReset(classScriptEngine& engine, int32_t argc, const ScriptArg* argv);

// Sends the main window the menu command of the return to the title
// (WM_COMMAND 40023, lParam = the confirmation switch) and waits until it is
// handled; installed by the main window (null: nothing is sent).
extern void (*ScriptSendReturnToTitle)(int32_t confirm_switch);
// Clears the history ring; installed by the history code (null: nothing).
extern void (*ScriptHistoryClear)(classScriptEngine& engine);
