#include "script/value.h"

#include <cstdio>
#include <cstring>

#include "platform/msgbox.h"
#include "platform/win_codes.h"
#include "script/app_link.h"
#include "script/engine.h"

namespace {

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

// The register an operand names; null for any other name.
ScriptText* Register(classScriptEngine& engine, classScriptFrame& f, uint32_t index) {
  switch (f.KindOf(index)) {
    case OperandKindHeroName:
      return ScriptApp().hero_name;
    case OperandKindTempString:
      return &engine.tempglobalstring;
    case OperandKindGeneralString:
      return &engine.general_string;
    default:
      return nullptr;
  }
}

ScriptArg IntArg(uint32_t type, void* cell) {
  ScriptArg a;
  a.kind = ScriptArg::kInt;
  a.type = type;
  a.cell = cell;
  return a;
}

ScriptArg TextArg(uint32_t type, const ScriptText& text) {
  ScriptArg a;
  a.kind = ScriptArg::kText;
  a.type = type;
  a.null_text = !text.has_value();
  a.text = text ? text->c_str() : "";
  return a;
}

ScriptArg DataTextArg(uint32_t type, const classScriptFrame& f, uint32_t offset) {
  ScriptArg a;
  a.kind = ScriptArg::kText;
  a.type = type;
  a.text = f.DataText(offset);
  return a;
}

// The index of an element operand (0 when its cell is missing).
int32_t ElementIndex(classScriptFrame& f, const ScriptOperand& op) {
  const uint8_t* cell = f.DataCell(op.c);
  return cell ? ScriptCellGet(cell) : 0;
}

}  // namespace

ScriptArg ScriptOperandRead(classScriptEngine& engine, classScriptFrame& f, uint32_t index) {
  ScriptArg none;
  if (index >= f.operands.size()) return none;
  const ScriptOperand& op = f.operands[index];
  none.type = op.type;
  switch (op.type) {
    case OperandWord: {
      ScriptArg a = DataTextArg(op.type, f, op.a);
      a.cell = f.DataCell(op.b);
      return a;
    }
    case OperandIntVariable:
    case OperandIntLiteral: {
      uint8_t* cell = f.DataCell(op.b);
      return cell ? IntArg(op.type, cell) : none;
    }
    case OperandStringVariable:
    case OperandStringLiteral:
      return DataTextArg(op.type, f, op.b);
    case OperandStringName: {
      ScriptText* reg = Register(engine, f, index);
      return reg ? TextArg(op.type, *reg) : none;
    }
    case OperandFlagElement: {
      int32_t i = ElementIndex(f, op);
      ScriptOperandKind kind = f.KindOf(index);
      if (kind == OperandKindGlobalFlag) {
        if (i >= 0 && i < kGlobalFlagCount) return IntArg(op.type, &ScriptApp().global_flag[i]);
        GlobalFlagBox(i);
      } else if (kind == OperandKindFlag) {
        if (i >= 0 && i < kFlagCount) return IntArg(op.type, &engine.Flag[i]);
        FlagBox(i);
      }
      return none;
    }
    case OperandStringElement: {
      int32_t i = ElementIndex(f, op);
      ScriptOperandKind kind = f.KindOf(index);
      ScriptText* entry = nullptr;
      if (kind == OperandKindGlobalString) {
        if (i >= 0 && i < kGlobalStringCount)
          entry = &ScriptApp().global_string[i];
        else
          GlobalStringBox(i);
      } else if (kind == OperandKindString) {
        if (i >= 0 && i < kStringCount)
          entry = &engine.String[i];
        else
          StringBox(i);
      }
      if (!entry) return none;
      if (!entry->has_value()) entry->emplace();  // read while null: becomes an empty text
      return TextArg(op.type, *entry);
    }
    case OperandIntSlot:
    case OperandStringSlot: {
      if (op.b >= f.slots.size()) return none;
      ScriptValue& slot = f.slots[op.b];
      if (slot.type == ScriptValueInteger) return IntArg(op.type, &slot.value);
      return TextArg(op.type, slot.text);
    }
    default:  // commands, bare flag names, untyped slots: no argument
      return none;
  }
}

void ScriptOperandStore(classScriptEngine& engine, classScriptFrame& f, uint32_t index, const ScriptValue& r) {
  if (index >= f.operands.size()) return;
  ScriptOperand& op = f.operands[index];
  switch (op.type) {
    case OperandIntVariable:
    case OperandIntLiteral:
      if (uint8_t* cell = f.DataCell(op.b)) ScriptCellSet(cell, r.value);
      return;
    case OperandStringName:
      // An integer result gives the target an empty text rather than a null one.
      if (ScriptText* reg = Register(engine, f, index)) *reg = r.text.value_or(std::string());
      return;
    case OperandFlagElement: {
      int32_t i = ElementIndex(f, op);
      ScriptOperandKind kind = f.KindOf(index);
      if (kind == OperandKindGlobalFlag) {
        if (i >= 0 && i < kGlobalFlagCount)
          ScriptApp().global_flag[i] = r.value;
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
      if (kind == OperandKindGlobalString) {
        if (i >= 0 && i < kGlobalStringCount) ScriptApp().global_string[i] = r.text.value_or(std::string());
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
      if (r.type == ScriptValueInteger) {
        op.type = OperandIntSlot;
        slot.text.reset();
        slot.type = ScriptValueInteger;
        slot.value = r.value;
      } else if (r.type == ScriptValueString) {
        op.type = OperandStringSlot;
        slot.Clear();
        slot.type = ScriptValueString;
        slot.text = r.text.value_or(std::string());
      }
      return;
    }
    default:  // texts in the data block, bare flag names, commands, words: nothing
      return;
  }
}
