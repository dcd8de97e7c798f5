// Selection settings and choice marks: how the texts of a selection's cases
// look and where they go, which transition a held screen runs when a
// selection is ready, which system functions a selection or click wait
// serves, the select number of a frame, the measured (timed) selections and
// the TTE test that reads their time, the resolver that reads the arguments
// of case lines that the selection engine reads without running them, and
// the marks of choices already taken, kept per select number in the
// read-history store (and so in Already.dat).
#pragma once
#include <cstdint>
#include <optional>

#include "script/engine.h"
#include "script/value.h"

// The look and place of case texts (zero at start; every field but the two
// chosen-before colours goes into the interpreter state of a save).
struct SelectSettingsRecord {
  int32_t normal_colour = 0;          // -1: the text window's colour
  int32_t pointed_colour = 0;
  int32_t chosen_normal_colour = 0;   // -1: no replacement
  int32_t chosen_pointed_colour = 0;  // -1: no replacement
  int32_t mode = 0;                   // 0 coloured texts, 1 nothing drawn, 2 text and a pointed sprite
  int32_t sprite_layer = 0;           // mode 2: layer the pointed sprite is cut from
  int32_t sprite_pattern = 0;         // mode 2: its pattern
  int32_t case_layer = 0;             // layer the case texts are drawn on
  int32_t offset_x = 0, offset_y = 0;
  int32_t step_x = 0, step_y = 0;
};
extern SelectSettingsRecord SelectSettings;

// Measured selections (SelectTTE and its sisters).
struct SelectTimedState {
  uint8_t timed = 0;     // a measured selection is running
  uint32_t start = 0;    // TickMs() when its waiting began
  uint32_t last = 0;     // ms of the last measured selection; 0 = none
};
extern SelectTimedState SelectTimed;

// Reads operand `index` of frame f as an argument of a line that is not
// being run: words, variables and literals refer into the data block; the
// string registers, Flag/GlobalFlag/String/GlobalString elements and typed
// value slots to their values. A null String or GlobalString entry, an
// untyped slot, any other operand and an index out of its table's range
// (after that table's box) give a null argument.
ScriptArg SelectOperandValue(classScriptEngine& engine, classScriptFrame& f, uint32_t index);

// Whether case `id` of select number n was chosen before.
bool SelectAlreadyCheck(int32_t n, int32_t id);
// Stores the mark byte of case `id` of select number n, growing its table to
// `count` cases (tables only grow and have at least 5 bytes). Counts read
// from Already.dat above kSelectMarkLimit are not trusted: such a table is
// answered as unmarked and not written.
void SelectAlreadyMark(int32_t n, int32_t count, int32_t id, uint8_t mark);
constexpr uint32_t kSelectMarkLimit = 65536;

// The line height of the current text window's font (the default step).
int32_t SelectDefaultStep(classScriptEngine& engine);

// The frame's select number, -1 when it has none.
inline int32_t SelectNumber(const classScriptFrame& f) { return f.select_number_set ? f.select_number : -1; }

void SelectSettingsCommandsRegister();
