// Selections: the Select and MouseSelect commands and the Case family.
//
// A selection is its command line followed by a block. The engine reads the
// lines of the block's first level without running them (only "=" lines
// are evaluated, every time the block is read), turns each Case-family line
// into items of a local classSelecter plus the sprites that show them, adds
// the system items the function mask asks for, and waits on the game
// thread. A chosen case continues the script at the first line of its own
// block; the command's value is the chosen id + 1, or 0 when the selection
// ended without a choice (time limit, load, return to the title, quit).
// Met in straight-line flow, a Case-family line skips its own block.
//
// While a choice is open, the blocks of TimeInterrupt and IntervalInterrupt
// lines run with only the commands allowed inside a selection.
//
// Sprites made by a selection carry sprite number 1 (2 inside a menu
// script): the next selection removes those left over. These numbers are
// the layer's sprite numbers, apart from the ids scripts give SpriteCreate.
#pragma once
#include <cstdint>
#include <optional>

#include "script/engine.h"
#include "script/value.h"

// At most this many sprites and timer entries per selection: further
// sprites are not made (their item stays, without that look) and further
// timer entries are dropped (their id is still taken).
constexpr int32_t kSelectSpriteLimit = 256;
constexpr int32_t kSelectTimerLimit = 256;

// Sprite numbers of a selection's sprites.
constexpr int32_t kSelectSpriteNumber = 1;
constexpr int32_t kSelectMenuSpriteNumber = 2;

enum SelectTimerKind : uint32_t {
  kSelectTimeLimit = 1,          // ends the selection without a choice
  kSelectTimeInterrupt = 2,      // runs its block once
  kSelectIntervalInterrupt = 3,  // runs its block repeatedly
};

struct SelectTimerEntry {
  uint32_t kind = 0;
  int32_t due = 0;       // ms since the wait began
  int32_t interval = 0;  // ms
  int32_t line = 0;      // continuation line (the block-open line of its block)
  uint32_t zero = 0;
};

// The Select and MouseSelect commands (the select state is 1 or 2 while
// they run).
std::optional<ScriptValue> CommandSelect(classScriptEngine& engine, int32_t argc, const ScriptArg* argv);
std::optional<ScriptValue> CommandMouseSelect(classScriptEngine& engine, int32_t argc, const ScriptArg* argv);
// The Case family outside a selection: skips the block that follows.
std::optional<ScriptValue> CommandCaseOutside(classScriptEngine& engine, int32_t argc, const ScriptArg* argv);

// When the frame's next line is a block-open "{", the next line becomes the
// end of that block.
void SelectSkipBlock(classScriptFrame& f);

// The selection engine behind both commands (the select state set by the
// caller): builds, waits, and continues the frame; answers the chosen id + 1
// or 0, or no value when a load or return to the title was already asked for.
std::optional<ScriptValue> SelectRun(classScriptEngine& engine, int32_t argc, const ScriptArg* argv);

// Services of other units, installed by them (null: not available).
// Writes save slot 0, the selection-point save, at the start of every choice
// outside menu scripts.
extern bool (*SelectSaveSlotZero)(classScriptEngine& engine);
// Opens the history view (the history item of a selection).
extern void (*SelectHistoryView)(classScriptEngine& engine);

// What the last selection did, for tests and tools.
struct SelectLastRun {
  int32_t ids = 0;             // ids taken
  int32_t sprites = 0;         // sprites made
  int32_t timers = 0;          // timer entries kept
  int32_t interrupts_run = 0;  // interrupt blocks run
};
extern SelectLastRun SelectLast;

// Installs the handlers of the selection commands (the select settings
// have their own entry in game/game_commands.cpp).
void SelectCommandsRegister();
