#include "script/flow.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/msgbox.h"
#include "platform/win_codes.h"
#include "script/app_link.h"
#include "script/engine.h"
#include "script/services.h"

void (*ScriptSendReturnToTitle)(int32_t confirm_switch) = nullptr;
void (*ScriptHistoryClear)(classScriptEngine& engine) = nullptr;

namespace {

// The box, after a line in error.log ("Label Error: " and what) at the
// statement of the frame that ran the command.
void LabelError(const classScriptFrame& f, const std::string& text, const std::string& what) {
  ScriptFrameErrorLog(f, "Label Error: " + what);
  ShowMessageBox("Label Error", text, win::MB_OK | win::MB_ICONERROR);
}

void ParameterErrorBox(const classScriptFrame& f) {
  LabelError(f,
             "ScriptJump Parameter Error\n\nCommand[ScriptJump]\nScripte[" + f.name +
                 "]\n\nParameter is NotLabelType and NotStringType",
             "ScriptJump Parameter Error: Parameter is NotLabelType and NotStringType");
}

// A label that a jump or call (command "ScriptJump" or "ScriptCall") did
// not find: in the frame's own file (file empty) or in another file. The
// box's fields are named "Jump..." or "Call..." after the command.
void LabelNotFound(const classScriptFrame& f, const std::string& command, const std::string& file,
                   const std::string& label) {
  const std::string kind = command == "ScriptCall" ? "Call" : "Jump";
  std::string fields = file.empty() ? "" : kind + "File[" + file + "]\n";
  fields += kind + "Label[" + label + "]";
  std::string what = command + " Label Not Found: " + fields;
  std::replace(what.begin(), what.end(), '\n', ' ');
  LabelError(f, command + " Label Not Found\n\nCommand[" + command + "]\nScripte[" + f.name + "]\n\n" + fields, what);
}

// A file-name argument: a text operand that holds a text.
bool IsFileName(const ScriptArg& a) { return a.IsText() && !a.null_text && OperandIsStringType(a.type); }
bool IsLabel(const ScriptArg& a) { return a.type == OperandWord && a.IsText(); }

// Looks a label up in a frame's words: the first word with that text
// decides. True (and the frame placed at the label) when its position is
// set; otherwise the frame is placed at its end.
bool StartAtLabel(classScriptFrame& f, const std::string& label) {
  if (const uint32_t* word = f.FindLabel(label)) {
    const uint8_t* cell = f.DataCell(f.operands[*word].b);
    int32_t line = cell ? ScriptCellGet(cell) : -1;
    if (line >= 0 && line <= f.CodeCount()) {
      f.current_line = f.next_line = line;
      return true;
    }
  }
  f.current_line = f.next_line = f.CodeCount();
  return false;
}

enum class LabelCall {
  Started,   // the new frame starts at the label
  NotFound,  // the new frame ends at once
  Refused,   // no frame was pushed: the nesting limit has ended the game
};

// Pushes a frame for `file` and places it at `label`.
LabelCall CallAtLabel(classScriptEngine& engine, const std::string& file, const std::string& label) {
  if (!engine.CallScript(file)) return LabelCall::Refused;
  return StartAtLabel(*engine.top, label) ? LabelCall::Started : LabelCall::NotFound;
}

}  // namespace

std::optional<ScriptValue> CommandIf(classScriptEngine& engine, int32_t argc, const ScriptArg* argv) {
  classScriptFrame* f = engine.top;
  if (!f || argc < 1 || argv[0].Int() != 0) return std::nullopt;
  const int32_t end = f->BlockEnd(f->next_line);
  // Before an "else if", go on at its condition: the "else" itself would
  // skip the chain as after a block that ran.
  if (end >= 0) f->next_line = f->ElseIfFollows(end) ? end + 2 : end;
  return std::nullopt;
}

std::optional<ScriptValue> CommandScriptJump(classScriptEngine& engine, int32_t argc, const ScriptArg* argv) {
  classScriptFrame* f = engine.top;
  if (!f) return std::nullopt;
  if (argc == 1) {
    const ScriptArg& a = argv[0];
    if (IsLabel(a)) {
      int32_t line = a.WordCell();
      if (line >= 0) {
        f->next_line = line;
      } else {
        LabelNotFound(*f, "ScriptJump", "", a.Text());
      }
    } else if (IsFileName(a)) {
      // The caller ends before the call, so that it leaves the stack when
      // the new frame is pushed and does not count against the nesting limit.
      f->next_line = f->CodeCount();
      engine.CallScript(a.Text());
    } else {
      ParameterErrorBox(*f);
    }
  } else if (argc == 2) {
    if (!IsFileName(argv[0])) {
      ParameterErrorBox(*f);
      return std::nullopt;
    }
    std::string file = argv[0].Text();
    std::string label = argv[1].Text();
    // As above; the caller goes on after all when the label is missing.
    const int32_t next = f->next_line;
    f->next_line = f->CodeCount();
    const LabelCall call = CallAtLabel(engine, file, label);
    if (call != LabelCall::Started) f->next_line = next;
    if (call == LabelCall::NotFound)
      LabelNotFound(*f, "ScriptJump", file, label);
  }
  return std::nullopt;
}

std::optional<ScriptValue> CommandScriptCall(classScriptEngine& engine, int32_t argc, const ScriptArg* argv) {
  classScriptFrame* f = engine.top;
  if (!f) return std::nullopt;
  if (argc == 1) {
    const ScriptArg& a = argv[0];
    if (IsLabel(a)) {
      std::string label = a.Text();
      // A frame without a name (restored without its image) cannot be loaded again.
      if (f->name.empty() || CallAtLabel(engine, f->name, label) == LabelCall::NotFound)
        LabelNotFound(*f, "ScriptCall", "", label);
    } else if (IsFileName(a)) {
      engine.CallScript(a.Text());
    } else {
      ParameterErrorBox(*f);
    }
  } else if (argc == 2) {
    if (!IsFileName(argv[0])) {
      ParameterErrorBox(*f);
      return std::nullopt;
    }
    std::string file = argv[0].Text();
    std::string label = argv[1].Text();
    if (CallAtLabel(engine, file, label) == LabelCall::NotFound)
      LabelNotFound(*f, "ScriptCall", file, label);
  }
  return std::nullopt;
}

std::optional<ScriptValue> CommandReturn(classScriptEngine& engine, int32_t argc, const ScriptArg* argv) {
  if (classScriptFrame* f = engine.top) f->next_line = f->CodeCount();
  if (argc == 1) return ScriptValue::Integer(argv[0].Int());
  return ScriptValue();
}

std::optional<ScriptValue> CommandRestart(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  int32_t confirm = argc >= 1 ? argv[0].Int() : 0;
  if (argc >= 2 && argv[1].IsText()) *ScriptApp().restart_script_name = std::string(argv[1].Text());
  if (ScriptSendReturnToTitle) ScriptSendReturnToTitle(confirm);
  return std::nullopt;
}

std::optional<ScriptValue> CommandFlagReset(classScriptEngine& engine, int32_t, const ScriptArg*) {
  std::fill(engine.Flag.begin(), engine.Flag.end(), 0);
  if (ScriptHistoryClear) ScriptHistoryClear(engine);
  return std::nullopt;
}
