#include "script/engine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/cd_audio.h"
#include "audio/sound_manager.h"
#include "audio/sound_thread.h"
#include "base/app_state.h"
#include "base/error_log.h"
#include "graphics/frame_sync.h"
#include "graphics/layer.h"
#include "graphics/main_window.h"
#include "graphics/transition.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/win_codes.h"
#include "script/app_link.h"
#include "script/command_arguments.h"
#include "script/command_table.h"
#include "script/flow.h"
#include "script/services.h"
#include "script/state_save.h"

classScriptEngine MainScriptEngine;
bool (*ScriptLoadSlotReader)(classScriptEngine& engine, int32_t slot) = nullptr;
void (*ScriptStatementDropped)(classScriptEngine& engine) = nullptr;

// ---- classPauseGate ----

bool classPauseGate::Close(uint32_t timeout_ms) {
  std::unique_lock<std::mutex> lock(m_);
  open_.store(false);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                      [this] { return held_ || idle_ > 0 || !running_; });
}

void classPauseGate::Open() {
  std::lock_guard<std::mutex> lock(m_);
  open_.store(true);
  cv_.notify_all();
}

void classPauseGate::Hold() {
  std::unique_lock<std::mutex> lock(m_);
  while (!open_.load()) {
    held_ = true;
    cv_.notify_all();
    cv_.wait(lock);
  }
  held_ = false;
}

void classPauseGate::EnterIdle() {
  std::lock_guard<std::mutex> lock(m_);
  ++idle_;
  cv_.notify_all();
}

void classPauseGate::LeaveIdle() {
  {
    std::lock_guard<std::mutex> lock(m_);
    --idle_;
  }
  Pass();
}

void classPauseGate::SetRunning(bool running) {
  std::lock_guard<std::mutex> lock(m_);
  running_ = running;
  cv_.notify_all();
}

// ---- classScriptFrame ----

void classScriptFrame::IndexOperands() {
  auto kinds = std::make_shared<std::vector<uint8_t>>(operands.size(), OperandKindNone);
  for (size_t i = 0; i < operands.size(); ++i) {
    const ScriptOperand& op = operands[i];
    const char* text = DataText(op.a);
    uint8_t kind = OperandKindNone;
    switch (op.type) {
      case OperandWord:
        if (std::strcmp(text, "else") == 0) kind = OperandKindElse;
        else if (std::strcmp(text, "{") == 0) kind = OperandKindOpenBrace;
        else if (std::strcmp(text, "}") == 0) kind = OperandKindCloseBrace;
        break;
      case OperandFlagName:
      case OperandFlagElement:
        if (std::strcmp(text, "Flag") == 0) kind = OperandKindFlag;
        else if (std::strcmp(text, "GlobalFlag") == 0) kind = OperandKindGlobalFlag;
        break;
      case OperandStringElement:
        if (std::strcmp(text, "String") == 0) kind = OperandKindString;
        else if (std::strcmp(text, "GlobalString") == 0) kind = OperandKindGlobalString;
        break;
      case OperandStringName:
        if (std::strcmp(text, "\x8E\xE5\x90\x6C\x8C\xF6") == 0) kind = OperandKindHeroName;  // 主人公
        else if (std::strcmp(text, "tempglobalstring") == 0) kind = OperandKindTempString;
        else if (std::strcmp(text, "\x94\xC4\x97\x70\x95\xB6\x8E\x9A\x95\xCF\x90\x94") == 0)  // 汎用文字変数
          kind = OperandKindGeneralString;
        break;
      default:
        break;
    }
    (*kinds)[i] = kind;
  }
  operand_kinds = std::move(kinds);
}

uint32_t classScriptFrame::OperandType(uint32_t index) const {
  const ScriptOperand& op = operands[index];
  const bool slot = op.type == OperandSlot || op.type == OperandIntSlot || op.type == OperandStringSlot;
  if (!slot || op.b >= slots.size()) return op.type;
  if (slots[op.b].type == ScriptValueInteger) return OperandIntSlot;
  if (slots[op.b].type == ScriptValueString) return OperandStringSlot;
  return op.type;
}

int32_t classScriptFrame::BlockEnd(int32_t line) {
  if (line < 0 || line >= CodeCount()) return -1;
  const uint32_t word = code[size_t(line)];
  if (word >= operands.size() || KindOf(word) != OperandKindOpenBrace) return -1;
  const uint8_t* cell = DataCell(operands[word].b);
  const int32_t target = cell ? ScriptCellGet(cell) : -1;
  return target < 0 || target > CodeCount() ? CodeCount() : target;
}

int32_t classScriptFrame::ElseIfCommand(int32_t else_line) {
  static const int32_t kIf = CommandFind("If"), kIfLower = CommandFind("if");
  const int32_t count = CodeCount();
  int32_t p = else_line + 1;
  bool into_slot = false;  // the statement at p computes a value for the condition
  while (p < count && code[size_t(p)] < operands.size()) {
    const ScriptOperand& op = operands[code[size_t(p)]];
    if (op.type == OperandSlot && !into_slot) {
      into_slot = true;
      ++p;
      continue;
    }
    if (op.type != OperandCommand || p + 1 >= count) return -1;
    const int32_t index = CommandFind(DataText(op.a));
    if (!into_slot && (index == kIf || index == kIfLower)) return p;
    if (!into_slot) return -1;
    into_slot = false;
    p = int32_t(std::min<int64_t>(int64_t(p) + 2 + code[size_t(p) + 1], count));
  }
  return -1;
}

bool classScriptFrame::ElseIfFollows(int32_t line) {
  const int32_t count = CodeCount();
  if (line < 0 || line + 1 >= count) return false;
  const uint32_t close = code[size_t(line)], word = code[size_t(line) + 1];
  if (close >= operands.size() || word >= operands.size()) return false;
  if (KindOf(close) != OperandKindCloseBrace || KindOf(word) != OperandKindElse) return false;
  return ElseIfChainEnd(line + 1) >= 0;
}

int32_t classScriptFrame::ElseIfChainEnd(int32_t else_line) {
  const int32_t count = CodeCount();
  int32_t end = -1;
  // Each round moves forward, so that a damaged image cannot loop.
  for (int32_t at = else_line; at >= 0 && at < count;) {
    const int32_t command = ElseIfCommand(at);
    if (command < 0) return end;
    const int32_t open = int32_t(std::min<int64_t>(int64_t(command) + 2 + code[size_t(command) + 1], count));
    const int32_t close = BlockEnd(open);
    if (close <= open) return end;
    if (close >= count) return count;
    if (code[size_t(close)] >= operands.size()) return close + 1;
    if (KindOf(code[size_t(close)]) == OperandKindOpenBrace) {
      // A plain "else" block ends the chain: past its "}".
      const int32_t last = BlockEnd(close);
      return last <= close || last >= count ? count : last + 1;
    }
    end = close + 1;
    if (end >= count || code[size_t(end)] >= operands.size() || KindOf(code[size_t(end)]) != OperandKindElse)
      return end;
    at = end;
  }
  return end;
}

const uint32_t* classScriptFrame::FindLabel(const std::string& label) {
  if (!label_index) {
    auto index = std::make_shared<ScriptLabelIndex>();
    for (size_t i = 0; i < operands.size(); ++i)
      if (operands[i].type == OperandWord) index->try_emplace(DataText(operands[i].a), static_cast<uint32_t>(i));
    label_index = std::move(index);
  }
  auto it = label_index->find(label);
  return it == label_index->end() ? nullptr : &it->second;
}

void classScriptFrame::Clear() {
  operand_kinds.reset();
  label_index.reset();
  name.clear();
  image.reset();
  code = {};
  operands = {};
  source_lines = {};
  data.clear();
  data.shrink_to_fit();
  data_size = 0;
  slots.clear();
  current_line = 0;
  next_line = 0;
  end_line = -1;
  std::memset(strout_progress, 0, sizeof strout_progress);
  select_number = 0;
  select_number_set = 0;
}

// ---- classScriptEngine ----

classScriptEngine::classScriptEngine() : Flag(kFlagCount, 0), String(kStringCount) {
  ScriptRegisterCoreCommands();
  Reset();
}

classScriptEngine::~classScriptEngine() { PopAllFrames(); }

void classScriptEngine::Reset() {
  PauseGate.Open();
  select_transition_type = 2;
  select_transition_param = -1;
  key_wait_icon = 0;
  script_skip = 0;
  if (ScriptHistoryClear) ScriptHistoryClear(*this);
}

classScriptFrame* classScriptEngine::PushFrame() {
  auto owned = std::make_unique<classScriptFrame>();
  classScriptFrame* f = owned.release();  // owned by the stack until PopFrame
  f->below = top;
  if (top) {
    top->above = f;
    f->skip_mode = top->skip_mode;
    f->skip_mode_aux = top->skip_mode_aux;
    f->system_script = top->system_script;
  } else {
    bottom = f;
  }
  top = f;
  return f;
}

bool classScriptEngine::PopFrame(classScriptFrame* frame) {
  classScriptFrame* f = top;
  while (f && f != frame) f = f->below;
  if (!f) return false;
  if (f->below) f->below->above = f->above;
  if (f->above) f->above->below = f->below;
  if (bottom == f) bottom = f->above;
  if (top == f) top = f->below;
  std::unique_ptr<classScriptFrame> owned(f);
  owned->Clear();
  return true;
}

void classScriptEngine::PopAllFrames() {
  while (top) PopFrame(top);
}

namespace {

// Whether a frame will run again: it runs a block of its own (RunBlock puts
// its lines back afterwards), or both the line it stands at and the line it
// goes on with lie inside its code. The top frame's next line is already set
// while its statement runs, so a frame that jumps away does not count.
bool FrameResumes(const classScriptFrame& f) {
  if (f.end_line >= 0) return true;
  const int32_t count = f.CodeCount();
  return f.current_line >= 0 && f.current_line < count && f.next_line >= 0 && f.next_line < count;
}

// The frames that will run again; ended frames that an old save brought back
// wait only to be popped and do not count.
int32_t ResumingFrames(const classScriptEngine& engine) {
  int32_t depth = 0;
  for (const classScriptFrame* f = engine.top; f; f = f->below)
    if (FrameResumes(*f)) ++depth;
  return depth;
}

// A script that calls scripts without returning: the box names the caller
// and its line, then the game ends in order (as after the exit menu).
void CallTooDeep(classScriptEngine& engine, const std::string& file_name) {
  const classScriptFrame* f = engine.top;
  char line[16];
  std::snprintf(line, sizeof line, "%d", static_cast<int>(f->current_line));
  ShowMessageBox("Script Nesting Error",
                 "ScriptCall Nested Too Deeply\n\nScripte[" + f->name + "]\nLine[" + line + "]\n\nCallFile[" +
                     file_name + "]\n\n" + std::to_string(kScriptFrameLimit) +
                     " scripts are running without returning; the game ends.",
                 win::MB_OK | win::MB_ICONERROR);
  theAppState.quit_request = true;
}

}  // namespace

bool classScriptEngine::CallScript(const std::string& file_name, bool* loaded) {
  if (loaded) *loaded = false;
  if (ResumingFrames(*this) >= kScriptFrameLimit) {
    CallTooDeep(*this, file_name);
    return false;
  }
  classScriptFrame* f = PushFrame();
  const bool read = f->Load(file_name);
  if (loaded) *loaded = read;
  return true;
}

// A frame that has pushed a frame above it and has nothing left to run can
// never run again: it leaves the stack now, as a tail call would, so that
// scripts that jump to each other do not pile up ended frames (in the stack,
// against the nesting limit, and in every save). The frame above takes its
// place; when it was the bottom frame, its Return still ends the game run.
void classScriptEngine::DropIfEnded(classScriptFrame* f) {
  if (f->above && !FrameResumes(*f)) PopFrame(f);
}

void classScriptEngine::DropEndedFrames() {
  classScriptFrame* f = top ? top->below : nullptr;
  while (f) {
    classScriptFrame* below_f = f->below;
    DropIfEnded(f);
    f = below_f;
  }
}

bool SkipCheck(classScriptEngine& engine) {
  classScriptFrame* f = engine.top;
  if (!f || f->skip_mode == 0) return false;
  ScriptAppLink& app = ScriptApp();
  if (engine.script_skip == 1) return true;
  if (theAppState.skip_mode.load()) return true;
  if (theAppState.already_skip_mode.load() && engine.line_already_read) return true;
  if (theMainWindow.decide.Pending()) return true;
  if (theMainWindow.left_button.Pending()) return true;
  if (app.skip_key_held && app.skip_key_held()) return true;
  return theAppState.skip_no_draw;
}

void classScriptEngine::CancelModesOnInput() {
  AppState& s = theAppState;
  if (theMainWindow.decide.Pending() ||
      theMainWindow.left_button.Pending()) {
    // The seen counts are left for the click waits.
    if (s.AutoModeCancelLKey) s.auto_mode.store(false);
    if (s.AlreadySkipModeCancelLKey) s.already_skip_mode.store(false);
    if (s.SkipModeCancelLKey) s.skip_mode.store(false);
  }
  uint32_t next = theMainWindow.window_erase.count.load();
  uint32_t right = theMainWindow.right_button.count.load();
  if (next != theMainWindow.window_erase.taken || right != theMainWindow.right_button.taken) {
    s.skip_mode.store(false);
    s.already_skip_mode.store(false);
    s.auto_mode.store(false);
    theMainWindow.window_erase.taken = next;
    theMainWindow.right_button.taken = right;
  }
  // With ModeExclusive one mode stays on: skipping first, then skipping
  // what was read, then automatic play.
  for (std::atomic<bool>* mode : {&s.skip_mode, &s.already_skip_mode, &s.auto_mode})
    if (mode->load()) {
      s.SetMode(*mode, true);
      break;
    }
}

namespace {

bool IsTextOutput(int32_t index) { return index >= 0 && index <= kCommandLastTextOutput; }

// Whether a text argument has been written out up to its end.
bool TextFinished(const ScriptArg& arg, int32_t progress) {
  if (!arg.IsText()) return true;
  return progress < 0 || std::strlen(arg.text) <= static_cast<size_t>(progress);
}

void ParameterOverflowBox(int32_t argc) {
  char text[64];
  std::snprintf(text, sizeof text, "ParameterCount \n\n [%d]", argc);
  ShowMessageBox("Parameter Area OverFlow", text, win::MB_OK | win::MB_ICONERROR);
}

}  // namespace

// Layer animations run at SkipScrollSpeed while a frame of skip mode 1 is
// being skipped, else at normal speed.
void classScriptEngine::SetLayerTimeScale(const classScriptFrame& f) {
  if (!layer_manager) return;
  double scale = f.skip_mode == 1 && SkipCheck(*this) ? double(theAppState.SkipScrollSpeed) : 1.0;
  if (layer_manager->timeScale == scale) return;  // only this thread writes it
  CriticalSectionGuard lock(LayerLock);
  layer_manager->timeScale = scale;
}

// While a skippable frame is being skipped, sound group 3 is silenced (and
// given back its sound afterwards) when the game asks for it. The lock is
// taken only when the state may change, not on every statement.
static void SilenceSoundWhileSkipping(classScriptEngine& engine, const classScriptFrame& f) {
  const AppState& s = theAppState;
  if (s.SoundGroupNumberToSkipSilent < 0) return;
  ScriptAppLink& app = ScriptApp();
  const bool skipping = f.skip_mode != 0 &&
                        (s.skip_mode.load() || (s.already_skip_mode.load() && engine.line_already_read) ||
                         s.skip_no_draw || (app.skip_key_held && app.skip_key_held()));
  if (!skipping && !SoundSkipSilentLatch) return;
  CriticalSectionGuard g(SoundLock());
  SoundSkipSilentUpdate(engine.sound_manager, s.SoundGroupNumberToSkipSilent, skipping);
}

bool classScriptEngine::RunFrame() {
  classScriptFrame* f = top;
  if (!f) return true;
  AppState& app = theAppState;
  const int32_t count = f->CodeCount();
  // The line the run stops at: the end of the code, or of a block run on its own.
  const int32_t stop = f->end_line >= 0 && f->end_line < count ? f->end_line : count;
  if (f->current_line < 0 || f->current_line >= stop) return true;
  ScriptArg args[kMaxArguments];
  int32_t args_used = 0;  // entries of args that may be set

  while (f->current_line < stop) {
    int32_t pc = f->current_line;
    if (statement_limit != 0 && statements_run >= statement_limit) return false;
    ++statements_run;
    PauseGate.Pass();
    frame_skip_forbidden.store(f->skip_mode == 0, std::memory_order_relaxed);
    CancelModesOnInput();
    // A mode switched from the pop-up menu shows its icon before the next statement.
    ModeIconSync(*this, app.auto_mode.load(), app.already_skip_mode.load(), app.skip_mode.load());

    // Already-read marks.
    line_already_read = f->already_read.Get(pc) ? 1 : 0;
    f->already_read.Set(pc);

    if (f->skip_mode == 2 && SkipCheck(*this)) {
      f->current_line = count;
      return true;
    }
    SetLayerTimeScale(*f);
    SilenceSoundWhileSkipping(*this, *f);

    uint32_t word = f->code[pc];
    if (word >= f->operands.size()) {
      // Not an operand of this script: a damaged image. Step over the word.
      f->next_line = pc + 1;
    } else if (f->operands[word].type == OperandCommand) {
      const ScriptOperand& op = f->operands[word];
      // The command's index was looked up as the image was taken (SetImage).
      const int32_t index = op.c > 0 && op.c <= uint32_t(kCommandCount) + 1  // kCommandCount + 1: not a command
                                ? int32_t(op.c) - 1
                                : CommandFind(f->DataText(op.a));
      // The statement: command word, argument count, argument words.
      int64_t available = int64_t(count) - pc - 2;
      int64_t argc64 = pc + 1 < count ? int64_t(f->code[pc + 1]) : 0;
      if (argc64 > available) argc64 = available < 0 ? 0 : available;  // truncated image
      int32_t argc = int32_t(argc64);
      if (argc > kMaxArguments) ParameterOverflowBox(argc);
      int32_t passed = argc < kMaxArguments ? argc : kMaxArguments;
      for (int32_t i = 0; i < passed; ++i) ScriptOperandRead(*this, *f, f->code[pc + 2 + i], args[i]);
      for (int32_t i = passed; i < args_used; ++i) args[i] = ScriptArg();
      args_used = passed;
      f->next_line = pc + 2 + argc;
      if (pc + 1 >= count) f->next_line = count;

      std::optional<ScriptValue> result;
      const CommandEntry* entry = index < kCommandCount ? &CommandTable()[index] : nullptr;
      bool skipped = entry == nullptr || (inside_select == 1 && entry->stateOnly != 1) ||
                     (index == kCommandAssign && argc == 0);
      if (!skipped) {
        if (index != kCommandAssign) CommandArgumentsCheck(*this, index, argc);
        current_command = index;
        result = entry->handler(*this, passed, args);
        current_command = -1;
        if (IsTextOutput(index)) {
          bool finished = true;
          if (passed == 1) {
            finished = TextFinished(args[0], f->strout_progress[0]);
          } else {
            for (int32_t i = 0; i < passed / 2 && i < kStrOutTexts; ++i)
              if (!TextFinished(args[2 * i + 1], f->strout_progress[i])) {
                finished = false;
                break;
              }
          }
          if (finished)
            std::memset(f->strout_progress, 0, sizeof f->strout_progress);
          else
            f->next_line = pc;
        }
      }
      if (f->pending) {
        if (result) ScriptOperandStore(*this, *f, f->pending_target, *result);
        f->pending = 0;
      }
    } else {
      const ScriptOperand& op = f->operands[word];
      switch (op.type) {
        case OperandWord:
        case OperandStringVariable:
        case OperandStringLiteral:
          f->pending = 0;
          break;
        default:
          f->pending_target = word;
          f->pending = 1;
          break;
      }
      f->next_line = pc + 1;
      // An "else" word reached after the block before it ran: continue past
      // the else block, or past every block of an "else if" chain.
      if (op.type == OperandWord && pc + 1 < count && f->KindOf(word) == OperandKindElse) {
        const int32_t close = f->BlockEnd(int32_t(pc) + 1);
        const int32_t end = close >= 0 ? (close >= count ? count : close + 1) : f->ElseIfChainEnd(int32_t(pc));
        if (end >= 0) f->next_line = end;
      }
    }

    // Lines outside the code end the frame.
    f->current_line = f->next_line < 0 || f->next_line > count ? count : f->next_line;
    if (f->skip_mode == 2 && SkipCheck(*this)) {
      f->current_line = count;
      DropIfEnded(f);
      return true;
    }
    if (f->above) {
      DropIfEnded(f);
      return true;
    }
    if (app.LeaveRequested()) return false;
  }
  return true;
}

bool classScriptEngine::RunBlock(classScriptFrame* f, int32_t from, int32_t end) {
  if (!f || f != top) return true;
  const int32_t saved_current = f->current_line, saved_next = f->next_line, saved_end = f->end_line;
  // The statement that started the block still has its assignment target.
  const uint32_t saved_target = f->pending_target;
  const uint8_t saved_pending = f->pending;
  f->pending = 0;
  const AppState& app = theAppState;
  f->current_line = f->next_line = from;
  f->end_line = end < 0 ? f->CodeCount() : end;
  bool ok = true;
  while (top && f->current_line >= 0 && f->current_line < f->end_line && f->current_line < f->CodeCount()) {
    RunFrame();
    // Scripts called from the block run to their ends first.
    while (top && top != f) {
      RunFrame();
      if (app.LeaveRequested()) break;
      if (top != f && (top->current_line >= top->CodeCount() || top->current_line < 0)) PopFrame(top);
    }
    if (app.LeaveRequested()) {
      ok = false;
      break;
    }
    if (statement_limit != 0 && statements_run >= statement_limit) break;
  }
  f->current_line = saved_current;
  f->next_line = saved_next;
  f->end_line = saved_end;
  f->pending_target = saved_target;
  f->pending = saved_pending;
  return ok;
}

// On the way back to the title every sound fades out and goes: the update
// thread stops each one at the end of its fade and the manager lets it go.
// The wait lasts until it has done so for all of them, for a loaded machine
// may tick late and a sound dropped before its fade has ended is cut off
// loud; without a running update thread it ends after the usual time, and
// it never lasts beyond kTitleSoundWaitLimitMs.
constexpr int32_t kTitleSoundFadeMs = 500;
constexpr uint32_t kTitleSoundWaitMs = 700;
constexpr uint32_t kTitleSoundWaitLimitMs = 5000;
constexpr uint32_t kTitleSoundPollMs = 10;

void classScriptEngine::FadeOutSoundsForTitle() {
  {
    CriticalSectionGuard g(SoundLock());
    for (auto& slot : sound_manager.slots) slot->DeleteToFade(kTitleSoundFadeMs);
  }
  SleepMs(kTitleSoundWaitMs);
  for (uint32_t waited = kTitleSoundWaitMs; waited < kTitleSoundWaitLimitMs && SoundThreadRunning();
       waited += kTitleSoundPollMs) {
    {
      CriticalSectionGuard g(SoundLock());
      if (sound_manager.slots.empty()) break;
    }
    SleepMs(kTitleSoundPollMs);
  }
  sound_manager.Clear();
}

// The screen is held from the start of the load until the loaded game is
// drawn with a dissolve; a game saved while the screen was held stays held
// until its own DrawStart or Transition. The saved CD track is asked for again.
void classScriptEngine::ServeLoadRequest() {
  classMainWindow& window = theMainWindow;
  const int32_t slot = theAppState.load_slot.load();
  window.drawing_held = true;
  timers_resume_pending = false;
  if (ScriptLoadSlotReader) ScriptLoadSlotReader(*this, slot);
  theAppState.load_request.store(false);
  if (!no_redraw_after_load) WindowTransition(window, kLoadTransitionType, -1, nullptr);
  // The timers count the game's time: not the dissolve that shows it.
  ScriptTimersResume(*this);
  if (cd_resume_track != 0)
    CdAudio.Play(int32_t(cd_resume_track), cd_resume_mode);
  else
    CdAudio.Stop();
}

void classScriptEngine::DropAllFrames() {
  if (ScriptStatementDropped) ScriptStatementDropped(*this);
  PopAllFrames();
}

bool classScriptEngine::Run() {
  AppState& app = theAppState;
  // What the statements load below this layer (pictures) is noted in
  // error.log at the statement that asked for it.
  ErrorLogPlaceScope place(
      [](const void* engine) { return ScriptPlace(*static_cast<const classScriptEngine*>(engine)); }, this);
  PauseGate.SetRunning(true);
  for (;;) {
    if (app.load_request.load()) {
      DropAllFrames();
      ServeLoadRequest();
    }
    while (top) {
      RunFrame();
      if (statement_limit != 0 && statements_run >= statement_limit) break;
      if (app.load_request.load()) {
        DropAllFrames();
        break;
      }
      if (app.reset_request.load()) {
        DropAllFrames();
        FadeOutSoundsForTitle();
        break;
      }
      if (top && (top->current_line >= top->CodeCount() || top->current_line < 0)) PopFrame(top);
      if (app.quit_request.load()) {
        PauseGate.SetRunning(false);
        return false;
      }
    }
    if (!app.load_request.load()) break;
  }
  PauseGate.SetRunning(false);
  return true;
}
