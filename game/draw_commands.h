// Script commands that hold and release the screen and play transitions,
// screen effects and the falling-particle effects: DrawStop, DrawStart,
// Transition, UserTransition, Effect, SnowEffect (also Snow) and
// SakuraEffect. They work on the main window and run on the game thread.
#pragma once
#include <cstdint>
#include <optional>

#include "script/value.h"

class classScriptEngine;

std::optional<ScriptValue> CommandDrawStop(classScriptEngine& e, int32_t argc, const ScriptArg* argv);
std::optional<ScriptValue> CommandDrawStart(classScriptEngine& e, int32_t argc, const ScriptArg* argv);
std::optional<ScriptValue> CommandTransition(classScriptEngine& e, int32_t argc, const ScriptArg* argv);
std::optional<ScriptValue> CommandUserTransition(classScriptEngine& e, int32_t argc, const ScriptArg* argv);
std::optional<ScriptValue> CommandEffect(classScriptEngine& e, int32_t argc, const ScriptArg* argv);
std::optional<ScriptValue> CommandSnowEffect(classScriptEngine& e, int32_t argc, const ScriptArg* argv);
std::optional<ScriptValue> CommandSakuraEffect(classScriptEngine& e, int32_t argc, const ScriptArg* argv);

// Installs the handlers above in the command table.
void DrawCommandsRegister();
