// The numbers of arguments each command takes, as the command reference
// (docs/commands/) gives its call forms; a statement with another number
// leaves a line in error.log. Game thread.
#pragma once
#include <cstdint>
#include <string_view>

class classScriptEngine;

// Stands for "no most" in CommandArgumentsMost.
constexpr int32_t kAnyArgumentCount = -1;

// The fewest arguments the command of that name takes; 0 when it takes
// none or is no command.
int32_t CommandArgumentsNeeded(std::string_view name);
// The most arguments it takes; kAnyArgumentCount when there is no most
// (lists of layers or keys, texts) or it is no command.
int32_t CommandArgumentsMost(std::string_view name);
// Whether the command takes that number of arguments (true for a name that
// is no command).
bool CommandArgumentsTaken(std::string_view name, int32_t argc);

// Notes in error.log a statement of the command (by table index) with a
// number of arguments the command does not take, with the script and its
// line: "Command Parameter Error: Name needs at least 2 arguments and has
// 1", "... takes at most 2 arguments and has 3", "... takes 1, 2 or 6
// arguments and has 3", "... takes no arguments and has 1".
void CommandArgumentsCheck(const classScriptEngine& engine, int32_t index, int32_t argc);
