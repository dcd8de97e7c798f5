// The fewest arguments with which each command does anything, as the
// command reference (docs/commands/) gives its call forms; a statement with
// fewer leaves a line in error.log. Game thread.
#pragma once
#include <cstdint>
#include <string_view>

class classScriptEngine;

// The fewest arguments the command of that name needs; 0 when it needs
// none or is no command.
int32_t CommandArgumentsNeeded(std::string_view name);

// Notes in error.log a statement of the command (by table index) that has
// fewer arguments than the command needs, with the script and its line.
void CommandArgumentsCheck(const classScriptEngine& engine, int32_t index, int32_t argc);
