// The command table: every command name of the script language in table
// order, whether it runs inside the block of a timed selection item
// (stateOnly), and its handler.
//
// A handler receives the engine, the argument count and the arguments
// (argv[0] .. argv[argc-1]; at most kMaxArguments: a statement with more
// shows the "Parameter Area OverFlow" box and passes the first
// kMaxArguments). Read an argument with ScriptArg::Int() / SetInt() /
// Text(); ScriptArg::type is the operand type it came from, and
// engine.top is the frame running the statement. A handler returns
// std::nullopt for "no value" or a ScriptValue, which the interpreter
// stores into the pending assignment target (if any).
//
//   std::optional<ScriptValue> CommandRGB(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
//     if (argc < 3) return std::nullopt;
//     return ScriptValue::Integer(argv[0].Int() | argv[1].Int() << 8 | argv[2].Int() << 16);
//   }
//   CommandTableSetHandler("RGB", CommandRGB);   // once, at start-up
//
// Names that share one handler form a group, keyed by the name that leads
// it: setting the handler of one name sets it for the whole group. Commands
// without a handler of their own yet run a placeholder that appends
// "Command not available: NAME" to error.log.
//
// To add a command:
//   1. Add its row at the END of the table in command_table.cpp:
//      {"Name", CommandNotAvailable, stateOnly}, or, when it shares the
//      handler of another command, {"Name", CommandNotAvailable, stateOnly,
//      "Leader"}.
//   2. Raise kCommandCount by one. The table is a fixed array of
//      kCommandCount entries and the ending entry, sized at compile time so
//      that lookups and per-command tables (argument counts) need no
//      allocation; a row without the raise is a compile error, and
//      tests/script/command_reference_test.cpp pins the size. Rows 0 to 4 are
//      used by index (below), so a row is never inserted before them.
//   3. Set its handler with CommandTableSetHandler in the ...CommandsRegister()
//      of its game/ unit. Those are called from one list only,
//      GameCommandsRegister (game/game_commands.h), by the game thread and
//      by every test scene; a new unit adds its register function there.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "script/value.h"

using CommandHandler = std::optional<ScriptValue> (*)(classScriptEngine& engine, int32_t argc, const ScriptArg* argv);

struct CommandEntry {
  const char* name;
  CommandHandler handler;
  uint32_t stateOnly;
  const char* group = nullptr;  // the name leading the group sharing this handler; null: the entry's own name
};

constexpr int32_t kCommandCount = 337;
// Table indices the interpreter treats specially: the text-output commands
// StrOut, StrOutNW, StrOutNWC and NameOut (0 to 3, run again until their
// texts are out) and "=" (4, not called without terms).
constexpr int32_t kCommandLastTextOutput = 3;
constexpr int32_t kCommandAssign = 4;

// The entries in table order (kCommandCount of them), followed by the ending
// entry (empty name, no handler).
std::span<CommandEntry> CommandTable();

// The index of a name (exact comparison); kCommandCount (the ending entry)
// when it is not a command.
int32_t CommandFind(std::string_view name);

// Sets the handler of a command and of every name sharing its handler.
// False when the name is not a command.
bool CommandTableSetHandler(std::string_view name, CommandHandler handler);

// Whether the command at index has a handler other than the placeholder.
bool CommandHasHandler(int32_t index);

// Installs the handlers of the script language core ("=", If, if,
// ScriptJump, ScriptCall, Return, Restart, FlagReset). The engine calls it
// on construction.
void ScriptRegisterCoreCommands();
