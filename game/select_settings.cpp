/*
 * Implements the selection setting commands and the choice-mark store, and reads case-line
 * operands without running them. SelectSettingsCommandsRegister links the SelectSettings fields
 * and SelectTimed.last into the saved interpreter state by address, then installs every handler.
 * The setting commands write SelectSettings or engine fields, which the selection engine reads
 * later. The TTE-family commands wrap CommandSelect or CommandMouseSelect to time them, and TTE
 * reads the measured time once to decide whether its block runs.
 */
#include "game/select_settings.h"

#include <cstdio>
#include <string>

#include "base/already.h"
#include "base/app_state.h"
#include "game/select.h"
#include "graphics/font.h"
#include "graphics/layer.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/win_codes.h"
#include "script/command_table.h"
#include "script/services.h"
#include "script/state_save.h"

SelectSettingsRecord SelectSettings;
SelectTimedState SelectTimed;

namespace {

// The message is cut to fit 96 bytes, since snprintf truncates longer output.
void OutOfAreaBox(const char* caption, const char* format, int32_t index) {
  char text[96];
  std::snprintf(text, sizeof text, format, index);
  ShowMessageBox(caption, text, win::MB_OK | win::MB_ICONERROR);
}

// The argument points at the cell rather than holding its value, so a later read sees the cell's
// current contents.
ScriptArg IntArg(uint32_t type, void* cell) {
  ScriptArg a;
  a.kind = ScriptArg::kInt;
  a.type = type;
  a.cell = cell;
  return a;
}

ScriptArg TextArg(uint32_t type, const ScriptText& text) {
  ScriptArg a;
  // A null text yields the default, null argument.
  if (!text) return a;
  a.kind = ScriptArg::kText;
  a.type = type;
  a.text = text->c_str();
  return a;
}

ScriptArg DataTextArg(uint32_t type, const classScriptFrame& f, uint32_t offset) {
  ScriptArg a;
  a.kind = ScriptArg::kText;
  a.type = type;
  a.text = f.DataText(offset);
  return a;
}

// The index of an element operand; false when its cell is outside the block.
bool ElementIndex(classScriptFrame& f, const ScriptOperand& op, int32_t& index) {
  // The element's index is read from the cell at op.c; op.b is the value cell used by the
  // non-element cases.
  const uint8_t* cell = f.DataCell(op.c);
  if (!cell) return false;
  index = ScriptCellGet(cell);
  return true;
}

// Two store entries per select number: the 4-byte count and the mark table, e.g. n=3 uses
// ".SELECTCOUNT:3" and ".SELECT:3".
std::string CountName(int32_t n) { return ".SELECTCOUNT:" + std::to_string(n); }
std::string MarkName(int32_t n) { return ".SELECT:" + std::to_string(n); }

// Little-endian 32-bit access to the count entry.
uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void WriteU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// The mark buffer of `size` bytes: created only for sizes a selection can
// have asked for, so that a count from a damaged Already.dat allocates nothing.
uint8_t* MarkBuffer(int32_t n, uint32_t size) {
  // The limit is checked before the store is asked, so an oversized count never reaches
  // AlreadyStoreGetBuffer.
  if (size > kSelectMarkLimit) return nullptr;
  uint8_t* data = nullptr;
  AlreadyStoreGetBuffer(AlreadyStore, MarkName(n), size, &data);
  return data;
}

}  // namespace

ScriptArg SelectOperandValue(classScriptEngine& engine, classScriptFrame& f, uint32_t index) {
  // An operand index past the frame's operands gives a null argument.
  if (index >= f.operands.size()) return ScriptArg();
  const ScriptOperand& op = f.operands[index];
  const uint32_t type = f.OperandType(index);  // a value slot's as its value has it
  switch (type) {
    case OperandWord:
    case OperandIntVariable:
    case OperandIntLiteral: {
      uint8_t* cell = f.DataCell(op.b);
      return cell ? IntArg(type, cell) : ScriptArg();
    }
    case OperandStringVariable:
    case OperandStringLiteral:
      return DataTextArg(type, f, op.b);
    case OperandStringName:
      // A string name operand resolves to one of three string registers, chosen by its kind; any
      // other kind is null.
      switch (f.KindOf(index)) {
        case OperandKindHeroName: return TextArg(type, theAppState.hero_name);
        case OperandKindTempString: return TextArg(type, engine.tempglobalstring);
        case OperandKindGeneralString: return TextArg(type, engine.general_string);
        default: return ScriptArg();
      }
    case OperandFlagElement: {
      const ScriptOperandKind kind = f.KindOf(index);
      // A flag element of another kind is read as a plain data cell at op.b, like a variable.
      if (kind != OperandKindFlag && kind != OperandKindGlobalFlag) {
        uint8_t* cell = f.DataCell(op.b);
        return cell ? IntArg(type, cell) : ScriptArg();
      }
      int32_t i = 0;
      if (!ElementIndex(f, op, i)) return ScriptArg();
      if (kind == OperandKindGlobalFlag) {
        if (i < 0 || i >= kGlobalFlagCount) {
          OutOfAreaBox("GlobalFlag Out Of Area Error", "GlobalFlagTable Out Of Area\n\n  GlobalFlag[%d]", i);
          return ScriptArg();
        }
        return IntArg(type, &theAppState.GlobalFlag[size_t(i)]);
      }
      if (i < 0 || i >= kFlagCount) {
        OutOfAreaBox("Flag Out Of Area Error", "FlagTable Out Of Area\n\n  Flag[%d]", i);
        return ScriptArg();
      }
      return IntArg(type, &engine.Flag[size_t(i)]);
    }
    case OperandStringElement: {
      const ScriptOperandKind kind = f.KindOf(index);
      if (kind != OperandKindString && kind != OperandKindGlobalString) return ScriptArg();
      int32_t i = 0;
      if (!ElementIndex(f, op, i)) return ScriptArg();
      if (kind == OperandKindGlobalString) {
        if (i < 0 || i >= kGlobalStringCount) {
          OutOfAreaBox("GlobalFlag Out Of Area Error", "GlobalStringTable Out Of Area\n\n  GlobalStringFlag[%d]", i);
          return ScriptArg();
        }
        return TextArg(type, theAppState.GlobalString[size_t(i)]);
      }
      if (i < 0 || i >= kStringCount) {
        OutOfAreaBox("NomalFlag Out Of Area Error", "StringTable Out Of Area\n\n  StringFlag[%d]", i);
        return ScriptArg();
      }
      return TextArg(type, engine.String[size_t(i)]);
    }
    case OperandIntSlot:
    case OperandStringSlot: {
      if (op.b >= f.slots.size()) return ScriptArg();
      ScriptValue& slot = f.slots[op.b];
      // An integer slot is referenced in place, so the argument points into f.slots and is only
      // valid while that slot exists.
      if (slot.type == ScriptValueInteger) return IntArg(type, &slot.value);
      if (slot.type == ScriptValueString) return TextArg(type, slot.text);
      return ScriptArg();
    }
    default:
      return ScriptArg();
  }
}

// A table counts as present only with at least 5 entries and more entries than id, e.g. c=5 lets
// ids 0..4 be read and id 5 answers false. A count above kSelectMarkLimit gets no buffer and also
// answers false.
bool SelectAlreadyCheck(int32_t n, int32_t id) {
  uint8_t* count = nullptr;
  AlreadyStoreGetBuffer(AlreadyStore, CountName(n), 4, &count);
  if (!count || id < 0) return false;
  const uint32_t c = ReadU32(count);
  if (c < 5 || c <= uint32_t(id)) return false;
  uint8_t* marks = MarkBuffer(n, c);
  return marks && marks[id] != 0;
}

void SelectAlreadyMark(int32_t n, int32_t count, int32_t id, uint8_t mark) {
  // id may equal count: the guard lets it through, and it is written only if the table ends up
  // longer than id.
  if (id < 0 || count < 0 || id > count) return;
  uint8_t* count_cell = nullptr;
  AlreadyStoreGetBuffer(AlreadyStore, CountName(n), 4, &count_cell);
  if (!count_cell) return;
  uint32_t c = ReadU32(count_cell);
  // A table smaller than 5 is replaced by one of max(count, 5) bytes, e.g. count=3 makes 5 bytes.
  // A larger one is grown to count by copying its first c bytes into the new-size buffer, e.g.
  // c=6, count=10 copies 6 bytes.
  if (c < uint32_t(count)) {
    if (c < 5) {
      const uint32_t size = count > 5 ? uint32_t(count) : 5u;
      if (!MarkBuffer(n, size)) return;
      c = size;
    } else {
      uint8_t* old_marks = MarkBuffer(n, c);
      uint8_t* new_marks = MarkBuffer(n, uint32_t(count));
      if (!old_marks || !new_marks) return;
      for (uint32_t i = 0; i < c; ++i) new_marks[i] = old_marks[i];
      c = uint32_t(count);
    }
    // The count is written only after the buffers were obtained, so a refused size leaves the
    // stored count unchanged.
    WriteU32(count_cell, c);
  }
  // With c and count both below 5 (e.g. 0 and 0) nothing was created and no mark is written.
  if (c >= 5 && c > uint32_t(id))
    if (uint8_t* marks = MarkBuffer(n, c)) marks[id] = mark;
}

int32_t SelectDefaultStep(classScriptEngine& engine) {
  classGraphicLayer* l = ScriptTextWindow(engine);
  // Without a text window font slot 0 is used; a slot outside the font table gives step 0.
  const int32_t slot = l ? l->fontSlot : 0;
  return slot >= 0 && slot < kFontSlotCount ? FontSlots[slot].cellHeight : 0;
}

namespace {

std::optional<ScriptValue> CommandSelectMode(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  // With no arguments the settings are left as they are.
  if (argc < 1) return std::nullopt;
  SelectSettingsRecord& s = SelectSettings;
  const int32_t mode = argv[0].Int();
  auto arg = [&](int32_t i, int32_t fallback) { return argc > i ? argv[i].Int() : fallback; };
  if (mode == 0) {
    s.mode = 0;
    // Missing colour arguments take these defaults; -1 is the marker the settings record
    // documents.
    s.pointed_colour = arg(1, 0xF2D51F);
    s.normal_colour = arg(2, -1);
    s.chosen_pointed_colour = arg(3, -1);
    s.chosen_normal_colour = arg(4, -1);
  } else if (mode == 1) {
    s.mode = 1;
  } else if (mode == 2) {
    s.mode = 2;
    // The sprite layer and pattern change only when both are given.
    if (argc >= 3) {
      s.sprite_layer = argv[1].Int();
      s.sprite_pattern = argv[2].Int();
    }
  }
  return std::nullopt;
}

std::optional<ScriptValue> CommandSelectPosition(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return std::nullopt;
  SelectSettingsRecord& s = SelectSettings;
  s.case_layer = argv[0].Int();
  // The offsets need at least three arguments, so a two-argument call resets both to 0.
  s.offset_x = argc >= 3 ? argv[1].Int() : 0;
  s.offset_y = argc >= 3 ? argv[2].Int() : 0;
  if (argc >= 5) {
    s.step_x = argv[3].Int();
    s.step_y = argv[4].Int();
  } else {
    s.step_x = 0;
    s.step_y = SelectDefaultStep(e);
  }
  return std::nullopt;
}

std::optional<ScriptValue> CommandSelectTransitionSet(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  // Three or more arguments leave the transition untouched; no arguments reset it to type 0 and
  // parameter -1.
  if (argc >= 3) return std::nullopt;
  e.select_transition_type = argc >= 1 ? uint32_t(argv[0].Int()) : 0;
  e.select_transition_param = argc >= 2 ? argv[1].Int() : -1;
  return std::nullopt;
}

// One instance per mask member, selected by the member pointer at registration.
template <uint32_t classScriptEngine::*Mask>
std::optional<ScriptValue> CommandMaskSet(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc >= 1) e.*Mask = uint32_t(argv[0].Int());
  return std::nullopt;
}

template <uint32_t classScriptEngine::*Mask>
std::optional<ScriptValue> CommandMaskGet(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  // The getter also sets the mask when given an argument, and returns the value after that set.
  if (argc >= 1) e.*Mask = uint32_t(argv[0].Int());
  return ScriptValue::Integer(int32_t(e.*Mask));
}

std::optional<ScriptValue> CommandSelectID(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  classScriptFrame* f = e.top;
  // With no running frame the answer is -1 and nothing is set.
  if (!f) return ScriptValue::Integer(-1);
  if (argc >= 1) {
    f->select_number = argv[0].Int();
    f->select_number_set = 1;
  }
  return ScriptValue::Integer(SelectNumber(*f));
}

// A measured selection: the time from the start of its waiting to its end.
std::optional<ScriptValue> Measured(classScriptEngine& e, int32_t argc, const ScriptArg* argv, bool mouse, bool loop) {
  // The timed flag is raised only for the duration of the wrapped command.
  SelectTimed.start = TickMs();
  SelectTimed.timed = 1;
  std::optional<ScriptValue> r = mouse ? CommandMouseSelect(e, argc, argv) : CommandSelect(e, argc, argv);
  SelectTimed.timed = 0;
  // Unsigned subtraction keeps the difference correct across a tick counter wraparound.
  const uint32_t took = TickMs() - SelectTimed.start;
  // A loop measurement keeps only the remainder modulo 10000 ms, e.g. 12345 gives 2345. A
  // remainder of 0 becomes 1, because 0 means no measurement.
  SelectTimed.last = loop ? took % 10000u : took;
  if (loop && SelectTimed.last == 0) SelectTimed.last = 1;
  return r;
}

std::optional<ScriptValue> CommandSelectTTE(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  return Measured(e, argc, argv, false, false);
}
std::optional<ScriptValue> CommandSelectTTELoop(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  return Measured(e, argc, argv, false, true);
}
std::optional<ScriptValue> CommandMouseSelectTTE(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  return Measured(e, argc, argv, true, false);
}
std::optional<ScriptValue> CommandMouseSelectTTELoop(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  return Measured(e, argc, argv, true, true);
}

std::optional<ScriptValue> CommandTTE(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return std::nullopt;
  // The block runs only when a measurement exists and is below the argument, e.g. last=1500 with
  // 2000. The measurement is then cleared, so it is consumed once. Otherwise, including when
  // nothing was measured, the block is skipped.
  if (SelectTimed.last != 0 && SelectTimed.last < uint32_t(argv[0].Int())) {
    SelectTimed.last = 0;
    return std::nullopt;
  }
  if (e.top) SelectSkipBlock(*e.top);
  return std::nullopt;
}

}  // namespace

void SelectSettingsCommandsRegister() {
  SelectSettingsRecord& s = SelectSettings;
  // The state save holds these addresses, so saving and loading read and write the live fields
  // directly.
  ScriptStateLink.select_mode = {&s.normal_colour,  &s.pointed_colour, &s.chosen_normal_colour, &s.chosen_pointed_colour,
                                 &s.mode,           &s.sprite_layer,   &s.sprite_pattern};
  ScriptStateLink.select_position = {&s.case_layer, &s.offset_x, &s.offset_y, &s.step_x, &s.step_y};
  ScriptStateLink.tte_value = &SelectTimed.last;
  CommandTableSetHandler("SelectMode", CommandSelectMode);
  CommandTableSetHandler("SelectPosition", CommandSelectPosition);
  CommandTableSetHandler("SelectTransitionSet", CommandSelectTransitionSet);
  CommandTableSetHandler("SelectFunctionSet", CommandMaskSet<&classScriptEngine::select_function_mask>);
  CommandTableSetHandler("MouseSelectFunctionSet", CommandMaskSet<&classScriptEngine::mouse_select_function_mask>);
  CommandTableSetHandler("KeyWaitFunctionSet", CommandMaskSet<&classScriptEngine::key_wait_function_mask>);
  CommandTableSetHandler("SelectFunctionGet", CommandMaskGet<&classScriptEngine::select_function_mask>);
  CommandTableSetHandler("MouseSelectFunctionGet", CommandMaskGet<&classScriptEngine::mouse_select_function_mask>);
  CommandTableSetHandler("KeyWaitFunctionGet", CommandMaskGet<&classScriptEngine::key_wait_function_mask>);
  CommandTableSetHandler("SelectID", CommandSelectID);
  CommandTableSetHandler("SelectTTE", CommandSelectTTE);
  CommandTableSetHandler("SelectTTELoop", CommandSelectTTELoop);
  CommandTableSetHandler("MouseSelectTTE", CommandMouseSelectTTE);
  CommandTableSetHandler("MouseSelectTTELoop", CommandMouseSelectTTELoop);
  CommandTableSetHandler("TTE", CommandTTE);
}
