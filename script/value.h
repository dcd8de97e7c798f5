// Script values: the record a command handler returns, the argument a
// handler receives, the operand types of a script image, and how an operand
// is read as an argument and how a result is stored into it.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "base/app_state.h"
#include "script/image.h"

class classScriptEngine;
class classScriptFrame;

// A script text: Shift-JIS bytes, or null. Null and empty differ: a String
// entry that was never set is null, and a one-term copy of a null text
// leaves its target unchanged.
using ScriptText = std::optional<std::string>;

// Operand types of a script image ({type, a, b, c}; a, b, c are byte offsets
// into the data block unless said otherwise).
enum ScriptOperandType : uint32_t {
  OperandCommand = 0,         // a: name, c: cached command index + 1
  OperandWord = 1,            // a: text, b: i32 cell (label position or jump target, -1 unset)
  OperandIntVariable = 2,     // a: name, b: i32 cell
  OperandStringVariable = 3,  // b: text
  OperandIntLiteral = 4,      // b: i32 cell
  OperandStringLiteral = 5,   // b: text
  OperandFlagName = 6,        // a: "Flag" or "GlobalFlag" (no index)
  OperandStringName = 7,      // a: register name
  OperandFlagElement = 8,     // a: "Flag" or "GlobalFlag", c: i32 index cell
  OperandStringElement = 9,   // a: "String" or "GlobalString", c: i32 index cell
  OperandSlot = 10,           // b: value slot index (not yet typed)
  OperandIntSlot = 11,        // b: value slot index
  OperandStringSlot = 12,     // b: value slot index
  OperandTypeCount = 13,
};

inline bool OperandIsStringType(uint32_t type) {
  return type == OperandStringVariable || type == OperandStringLiteral || type == OperandStringName ||
         type == OperandStringElement || type == OperandStringSlot;
}
inline bool OperandIsIntegerType(uint32_t type) {
  return type == OperandIntVariable || type == OperandIntLiteral || type == OperandFlagName ||
         type == OperandFlagElement || type == OperandIntSlot;
}

enum ScriptValueType : uint32_t {
  ScriptValueNone = 0,
  ScriptValueInteger = 1,
  ScriptValueString = 2,
};

// What a handler returns (when it returns anything) and what a value slot
// holds.
struct ScriptValue {
  uint32_t type = ScriptValueNone;
  int32_t value = 0;
  ScriptText text;

  void Clear() {
    type = ScriptValueNone;
    value = 0;
    text.reset();
  }
  static ScriptValue Integer(int32_t v) {
    ScriptValue r;
    r.type = ScriptValueInteger;
    r.value = v;
    return r;
  }
  static ScriptValue String(std::string s) {
    ScriptValue r;
    r.type = ScriptValueString;
    r.text = std::move(s);
    return r;
  }
};

// One argument of a command. An integer argument refers to a 32-bit cell
// that the handler may read and, for variables, write through (cells in a
// script's data block are not aligned: use Int()/SetInt()). A text argument
// is a NUL-terminated Shift-JIS text that the handler only reads.
struct ScriptArg {
  enum Kind : uint8_t { kNull, kInt, kText };
  Kind kind = kNull;
  bool null_text = false;  // kText from a text that is null (Text() gives "")
  uint32_t type = 0;       // the operand type the argument came from
  void* cell = nullptr;    // kInt: the cell; a word (type 1): its label cell
  const char* text = nullptr;

  bool IsNull() const { return kind == kNull; }
  bool IsInt() const { return kind == kInt; }
  bool IsText() const { return kind == kText; }
  // The integer; 0 for an argument that is not an integer.
  int32_t Int() const {
    int32_t v = 0;
    if (kind == kInt) std::memcpy(&v, cell, 4);
    return v;
  }
  void SetInt(int32_t v) const {
    if (kind == kInt) std::memcpy(cell, &v, 4);
  }
  // The text; "" for an argument that is not a text or whose text is null.
  const char* Text() const { return kind == kText && text ? text : ""; }
  // A word's cell (type 1: the label position); -1 when it has none.
  int32_t WordCell() const {
    int32_t v = -1;
    if (type == OperandWord && cell) std::memcpy(&v, cell, 4);
    return v;
  }
};

// A command's optional argument i is given when its index is below the
// count and it is not null; otherwise the command takes its default.
inline bool ScriptArgGiven(int32_t argc, const ScriptArg* argv, int32_t i) {
  return i >= 0 && i < argc && !argv[i].IsNull();
}
// Optional argument i as an integer, or the default when it is not given.
inline int32_t ScriptArgInt(int32_t argc, const ScriptArg* argv, int32_t i, int32_t def) {
  return ScriptArgGiven(argc, argv, i) ? argv[i].Int() : def;
}

// Table sizes (kGlobalFlagCount and kGlobalStringCount: base/app_state.h).
constexpr int32_t kFlagCount = 65536;
constexpr int32_t kStringCount = 65536;
constexpr int kMaxArguments = 128;

// Reads operand `index` of frame f as an argument (an index outside the
// operand table gives a null argument). Element indices out of range show
// their table's box and give a null argument.
void ScriptOperandRead(classScriptEngine& engine, classScriptFrame& f, uint32_t index, ScriptArg& out);
inline ScriptArg ScriptOperandRead(classScriptEngine& engine, classScriptFrame& f, uint32_t index) {
  ScriptArg a;
  ScriptOperandRead(engine, f, index, a);
  return a;
}
// Stores result r into operand `index` of frame f (the pending target).
void ScriptOperandStore(classScriptEngine& engine, classScriptFrame& f, uint32_t index, const ScriptValue& r);

// A 32-bit cell of a data block (no alignment needed). Cells are stored
// little-endian in script files and read in place, so the engine needs a
// little-endian host.
static_assert(std::endian::native == std::endian::little, "script data cells are little-endian");
inline int32_t ScriptCellGet(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void ScriptCellSet(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }
