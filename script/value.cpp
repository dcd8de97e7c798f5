/*
 * Turns a frame's operands into command arguments and stores command results back into operands.
 * ScriptOperandRead finds where each operand type lives: the frame's data block, the engine's Flag
 * and String tables, the app-wide global tables, the two string registers, the hero name, or the
 * frame's value slots. ScriptOperandStore writes a ScriptValue into the same places. An integer
 * argument points at its cell rather than copying it, so a handler that calls SetInt changes the
 * variable itself. Both functions share the element-index lookup and the out-of-range message
 * boxes.
 */
#include "script/value.h"

#include <cstdio>
#include <cstring>

#include "base/app_state.h"
#include "platform/msgbox.h"
#include "platform/win_codes.h"
#include "script/engine.h"

namespace {

// The index is formatted into a 96-byte buffer, and snprintf cuts off a longer message instead of
// overrunning it. The box is modal and has only an OK button.
void IndexBox(const char* caption, const char* format, int32_t index) {
  char text[96];
  std::snprintf(text, sizeof text, format, index);
  ShowMessageBox(caption, text, win::MB_OK | win::MB_ICONERROR);
}

void FlagBox(int32_t index) {
  IndexBox("NomalFlag Out Of Area Error", "NomalFlag Out Of Area\n\n  Flag[%d]", index);
}
void GlobalFlagBox(int32_t index) {
  IndexBox("GlobalFlag Out Of Area Error", "GlobalFlag Out Of Area\n\n  GlobalFlag[%d]", index);
}
void StringBox(int32_t index) {
  IndexBox("NomalFlag Out Of Area Error", "NomalString Out Of Area\n\n  String[%d]", index);
}
void GlobalStringBox(int32_t index) {
  IndexBox("GlobalString Out Of Area Error", "GlobalString Out Of Area\n\n  GlobalString[%d]", index);
}

// The engine's register an operand names; null for any other name (the
// hero name register lives in theAppState and is never null).
ScriptText* Register(classScriptEngine& engine, classScriptFrame& f, uint32_t index) {
  switch (f.KindOf(index)) {
    case OperandKindTempString:
      return &engine.tempglobalstring;
    case OperandKindGeneralString:
      return &engine.general_string;
    default:
      return nullptr;
  }
}

void SetInt(ScriptArg& a, void* cell) {
  a.kind = ScriptArg::kInt;
  a.cell = cell;
}

void SetText(ScriptArg& a, const char* text) {
  a.kind = ScriptArg::kText;
  a.text = text;
}

void SetText(ScriptArg& a, const ScriptText& text) {
  a.kind = ScriptArg::kText;
  // null_text keeps the fact that the source was null, while text is set to "" so that Text()
  // still gives a usable string.
  a.null_text = !text.has_value();
  a.text = text ? text->c_str() : "";
}

// The index of an element operand (0 when its cell is missing).
int32_t ElementIndex(classScriptFrame& f, const ScriptOperand& op) {
  // For example, an index cell holding 70000 in a Flag element gives i = 70000. That is not below
  // kFlagCount (65536), so FlagBox shows and the argument stays null.
  const uint8_t* cell = f.DataCell(op.c);
  return cell ? ScriptCellGet(cell) : 0;
}

}  // namespace

void ScriptOperandRead(classScriptEngine& engine, classScriptFrame& f, uint32_t index, ScriptArg& out) {
  // The reset comes first so that every early return leaves a null argument whose type is 0.
  out = ScriptArg();
  if (index >= f.operands.size()) return;
  const ScriptOperand& op = f.operands[index];
  // The type comes from OperandType(index), not from op.type, so a slot operand reports the type
  // its stored value gave it.
  out.type = f.OperandType(index);
  switch (out.type) {
    case OperandWord:
      // A word carries both its text and its label cell, and WordCell reads the cell from the
      // argument.
      SetText(out, f.DataText(op.a));
      out.cell = f.DataCell(op.b);
      return;
    case OperandIntVariable:
    case OperandIntLiteral:
      // A missing cell leaves the argument null.
      if (uint8_t* cell = f.DataCell(op.b)) SetInt(out, cell);
      return;
    case OperandStringVariable:
    case OperandStringLiteral:
      SetText(out, f.DataText(op.b));
      return;
    case OperandStringName:
      // The hero name is checked first because Register gives null for it.
      if (f.KindOf(index) == OperandKindHeroName)
        SetText(out, theAppState.hero_name.c_str());
      else if (ScriptText* reg = Register(engine, f, index))
        SetText(out, *reg);
      return;
    case OperandFlagElement: {
      int32_t i = ElementIndex(f, op);
      ScriptOperandKind kind = f.KindOf(index);
      if (kind == OperandKindGlobalFlag) {
        if (i >= 0 && i < kGlobalFlagCount)
          SetInt(out, &theAppState.GlobalFlag[i]);
        else
          GlobalFlagBox(i);
      } else if (kind == OperandKindFlag) {
        if (i >= 0 && i < kFlagCount)
          SetInt(out, &engine.Flag[i]);
        else
          FlagBox(i);
      }
      return;
    }
    case OperandStringElement: {
      int32_t i = ElementIndex(f, op);
      ScriptOperandKind kind = f.KindOf(index);
      ScriptText* entry = nullptr;
      if (kind == OperandKindGlobalString) {
        if (i >= 0 && i < kGlobalStringCount)
          entry = &theAppState.GlobalString[i];
        else
          GlobalStringBox(i);
      } else if (kind == OperandKindString) {
        if (i >= 0 && i < kStringCount)
          entry = &engine.String[i];
        else
          StringBox(i);
      }
      if (!entry) return;
      // The change stays in the table, so afterwards the entry no longer counts as null.
      if (!entry->has_value()) entry->emplace();  // read while null: becomes an empty text
      SetText(out, *entry);
      return;
    }
    case OperandIntSlot:
    case OperandStringSlot: {
      if (op.b >= f.slots.size()) return;
      ScriptValue& slot = f.slots[op.b];
      // A slot of any type other than integer, even an untyped one, is passed as text; a slot
      // without text gives an empty argument with null_text set.
      if (slot.type == ScriptValueInteger)
        SetInt(out, &slot.value);
      else
        SetText(out, slot.text);
      return;
    }
    default:  // commands, bare flag names, untyped slots: no argument
      return;
  }
}

void ScriptOperandStore(classScriptEngine& engine, classScriptFrame& f, uint32_t index, const ScriptValue& r) {
  if (index >= f.operands.size()) return;
  const ScriptOperand& op = f.operands[index];
  // The switch is on the raw op.type, not on OperandType, so an untyped OperandSlot can still take
  // a result.
  switch (op.type) {
    case OperandIntVariable:
    case OperandIntLiteral:
      // Literals can be written too: storing into one overwrites its cell in the data block.
      if (uint8_t* cell = f.DataCell(op.b)) ScriptCellSet(cell, r.value);
      return;
    case OperandStringName:
      // An integer result gives the target an empty text rather than a null one.
      if (f.KindOf(index) == OperandKindHeroName)
        theAppState.hero_name = r.text.value_or(std::string());
      else if (ScriptText* reg = Register(engine, f, index))
        *reg = r.text.value_or(std::string());
      return;
    case OperandFlagElement: {
      int32_t i = ElementIndex(f, op);
      ScriptOperandKind kind = f.KindOf(index);
      if (kind == OperandKindGlobalFlag) {
        if (i >= 0 && i < kGlobalFlagCount)
          theAppState.GlobalFlag[i] = r.value;
        else
          GlobalFlagBox(i);
      } else if (kind == OperandKindFlag) {
        if (i >= 0 && i < kFlagCount)
          engine.Flag[i] = r.value;
        else
          FlagBox(i);
      }
      return;
    }
    case OperandStringElement: {
      int32_t i = ElementIndex(f, op);
      ScriptOperandKind kind = f.KindOf(index);
      // A string index out of range is dropped without a message box, unlike flags and unlike
      // reading.
      if (kind == OperandKindGlobalString) {
        if (i >= 0 && i < kGlobalStringCount) theAppState.GlobalString[i] = r.text.value_or(std::string());
      } else if (kind == OperandKindString) {
        if (i >= 0 && i < kStringCount) engine.String[i] = r.text.value_or(std::string());
      }
      return;
    }
    case OperandSlot:
    case OperandIntSlot:
    case OperandStringSlot: {
      if (op.b >= f.slots.size()) return;
      ScriptValue& slot = f.slots[op.b];
      // The slot's operand takes the stored value's type (OperandType).
      if (r.type == ScriptValueInteger) {
        // The integer branch clears only the text. The string branch clears the whole slot, which
        // also sets value back to 0.
        slot.text.reset();
        slot.type = ScriptValueInteger;
        slot.value = r.value;
      } else if (r.type == ScriptValueString) {
        slot.Clear();
        slot.type = ScriptValueString;
        slot.text = r.text.value_or(std::string());
      }
      // A result of any other type, such as ScriptValueNone, leaves the slot as it was.
      return;
    }
    default:  // texts in the data block, bare flag names, commands, words: nothing
      return;
  }
}
