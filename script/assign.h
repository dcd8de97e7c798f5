// The "=" command: evaluates the terms of an assignment (a copy of one
// term, a string join or comparison, or an integer expression).
#pragma once
#include <cstdint>
#include <optional>

#include "script/value.h"

std::optional<ScriptValue> CommandAssign(classScriptEngine& engine, int32_t argc, const ScriptArg* argv);

// Evaluates an integer expression of terms and operator words (precedence
// % * / over + - over < = >, all left-associative, 32-bit wrap-around,
// division and remainder by 0 or of 0 give 0).
int32_t ScriptEvaluateInteger(int32_t argc, const ScriptArg* argv);
