// The interpreter: the engine with its stack of script frames, the variable
// tables, and the run loop that executes one statement after another on the
// game thread and serves the requests the UI thread leaves between them.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "audio/sound_manager.h"
#include "base/already.h"
#include "script/image.h"
#include "script/value.h"

constexpr int kStrOutTexts = 16;
// The deepest stack of script frames: a call beyond it is a script that
// calls without returning (a real game stays far below), and ends the game
// with a box instead of growing until memory runs out. A save holding more
// frames is refused.
constexpr int32_t kScriptFrameLimit = 2000;

// What the name or text of an operand refers to, worked out once per image
// so that running a statement compares no names.
enum ScriptOperandKind : uint8_t {
  OperandKindNone,
  OperandKindFlag,          // "Flag"
  OperandKindGlobalFlag,    // "GlobalFlag"
  OperandKindString,        // "String"
  OperandKindGlobalString,  // "GlobalString"
  OperandKindHeroName,      // register "主人公"
  OperandKindTempString,    // register "tempglobalstring"
  OperandKindGeneralString, // register "汎用文字変数"
  OperandKindElse,          // word "else"
  OperandKindOpenBrace,     // word "{"
  OperandKindCloseBrace,    // word "}"
};  // texts of one text-output statement that keep a progress word

// The first word operand of each word text: label lookup without walking the
// operands. Frames loaded from the same unchanged file share one.
using ScriptLabelIndex = std::unordered_map<std::string, uint32_t>;

// One running script: its image, where it is, and its per-run state.
class classScriptFrame {
 public:
  classScriptFrame* below = nullptr;
  classScriptFrame* above = nullptr;  // set while a script called from this one runs
  std::string name;                   // the file name as given to Load (empty: none)
  int32_t current_line = 0;
  int32_t next_line = 0;
  // While >= 0, RunFrame stops when the frame reaches this line (the end of
  // a block run on its own, see classScriptEngine::RunBlock).
  int32_t end_line = -1;

  // The image as loaded, never changed while it runs: shared with the script
  // cache and with every other frame running the same file's bytes. code,
  // operands and source_lines view it; a value slot operand's type is the
  // type of the value last stored in its slot (OperandType).
  std::shared_ptr<const ScriptImage> image;
  std::span<const uint32_t> code;
  std::span<const ScriptOperand> operands;
  std::span<const ScriptSourceLine> source_lines;  // text lines of the code words (empty: compiled form)
  // The frame's own copy of the data block, whose cells change as it runs,
  // followed by one zero byte, so that every text inside the block ends;
  // data_size is the block's size.
  std::vector<uint8_t> data;
  uint32_t data_size = 0;
  std::vector<ScriptValue> slots;
  // ScriptOperandKind per operand (see IndexOperands); shared like the image.
  std::shared_ptr<const std::vector<uint8_t>> operand_kinds;
  std::shared_ptr<const ScriptLabelIndex> label_index;  // made on the first label lookup

  int32_t select_number = 0;
  uint32_t select_number_set = 0;
  uint32_t pending_target = 0;  // operand index of the pending assignment target
  uint8_t pending = 0;
  int32_t strout_progress[kStrOutTexts] = {};
  uint32_t skip_mode = 0;  // 0 not skippable, 1 skipping hurries it, 2 skipping ends it
  uint8_t skip_mode_aux = 0;    // copied with the skip mode
  uint8_t system_script = 0;    // menu script
  AlreadyMarks already_read;  // one bit per code word, held by the read-history store

  // Reads a compiled script or script text into this (empty) frame; see
  // script/loader.h. False when the file could not be read or compiled, or
  // when script text was saved as UTF-8 (the box "Script Encoding Error"
  // names the file and says that scripts are Shift-JIS).
  bool Load(const std::string& file_name);
  // Frees the image and the name; zeroes the counts, lines, text progress
  // and select number.
  void Clear();
  // Takes an image (validated, see ScriptImageCheck) as this frame's: its
  // commands are looked up in the command table once, here.
  void SetImage(ScriptImage&& image);
  // Runs a shared image made by SetImage (validated) in this frame; the
  // operand kinds and labels are worked out again on first use.
  void ShareImage(std::shared_ptr<const ScriptImage> shared);
  // Works out operand_kinds from the operands and the data block.
  void IndexOperands();
  ScriptOperandKind KindOf(uint32_t operand) {
    if (!operand_kinds || operand_kinds->size() != operands.size()) IndexOperands();
    return static_cast<ScriptOperandKind>((*operand_kinds)[operand]);
  }
  // The type of operand `index` (below the operand count) as the run sees
  // it: a value slot's operand is an integer or a string slot after an
  // integer or a text was stored in it, else as the image has it.
  uint32_t OperandType(uint32_t index) const;

  // The operand index of the first word whose text is `label`; null when no
  // word has that text.
  const uint32_t* FindLabel(const std::string& label);

  int32_t CodeCount() const { return static_cast<int32_t>(code.size()); }
  // Text at a data offset ("" outside the block).
  const char* DataText(uint32_t offset) const {
    return offset <= data_size ? reinterpret_cast<const char*>(data.data()) + offset : "";
  }
  // Cell at a data offset; null when the 4 bytes are not inside the block.
  uint8_t* DataCell(uint32_t offset) {
    return uint64_t(offset) + 4 <= data_size ? data.data() + offset : nullptr;
  }
  // The end of the block that the "{" at line opens: the line of its "}" (or
  // of the "{" of the "else" block right after it); the code count when the
  // "{" has no "}", so that the rest of the script is its block. -1 when the
  // line holds no "{".
  int32_t BlockEnd(int32_t line);
  // Whether the words from line are a "}" followed by "else", an if
  // statement (after the statements that work out its condition) and the
  // "{" of its block: an "else if".
  bool ElseIfFollows(int32_t line);
  // The line after an "else if" chain whose "else" is at else_line: past
  // the block of its if, and of every "else if" and "else" block chained
  // after it; -1 when no if statement with a block follows the "else".
  int32_t ElseIfChainEnd(int32_t else_line);

 private:
  // The line of the if command that the "else" at else_line leads to, past
  // the statements that compute its condition; -1 when none does.
  int32_t ElseIfCommand(int32_t else_line);
};

// Holds the game thread between statements while the UI thread writes a
// save. Close() answers only once the game thread is actually held (waiting
// at the gate or inside a wait for input) or not running a script, so that
// nothing changes while the save is written.
class classPauseGate {
 public:
  // UI thread. Closes the gate and waits up to timeout_ms until the game
  // thread is held; false on a timeout (the gate stays closed: call Open).
  bool Close(uint32_t timeout_ms);
  void Open();
  bool IsOpen() const { return open_.load(); }

  // Game thread: at every statement; waits while the gate is closed.
  void Pass() {
    if (!open_.load()) Hold();
  }
  // Game thread: around a wait for input, during which a save may be
  // written. Leaving waits while the gate is closed.
  void EnterIdle();
  void LeaveIdle();
  // Game thread: set while the interpreter runs scripts.
  void SetRunning(bool running);

 private:
  void Hold();
  std::atomic<bool> open_{true};
  std::mutex m_;
  std::condition_variable cv_;
  bool held_ = false;
  int idle_ = 0;
  bool running_ = false;
};

class classGraphicLayerManager;

class classScriptEngine {
 public:
  classScriptEngine();
  ~classScriptEngine();
  classScriptEngine(const classScriptEngine&) = delete;
  classScriptEngine& operator=(const classScriptEngine&) = delete;

  classScriptFrame* bottom = nullptr;
  classScriptFrame* top = nullptr;

  // The layer manager in use (the game thread sets it for every run of the
  // game); its time scale follows skipping.
  classGraphicLayerManager* layer_manager = nullptr;
  int32_t text_window_layer_number = 0;
  int32_t name_window_layer_number = 0;
  uint32_t cd_resume_track = 0;  // 0 = none
  uint32_t cd_resume_mode = 0;

  std::vector<int32_t> Flag;     // kFlagCount entries
  std::vector<ScriptText> String;  // kStringCount entries, null until first use
  ScriptText tempglobalstring;     // register "tempglobalstring"
  ScriptText general_string;       // register "汎用文字変数"
  ScriptText IndexText;

  uint8_t script_skip = 0;
  uint8_t line_already_read = 0;  // whether the line being run had been read before
  classPauseGate PauseGate;
  // Whether the frame running the current statement cannot be skipped (its
  // skip mode is 0); set before every statement, read by the UI thread to
  // grey the pop-up menu's skip items.
  std::atomic<bool> frame_skip_forbidden{false};
  classSoundManager sound_manager;
  uint32_t select_state = 0;  // 0 none, 1 inside Select, 2 inside MouseSelect
  uint32_t select_transition_type = 2;
  int32_t select_transition_param = -1;
  uint32_t select_function_mask = 127;
  uint32_t mouse_select_function_mask = 0;
  uint32_t key_wait_function_mask = 2047;
  int32_t key_wait_icon_number = 0;
  uint8_t inside_select = 0;  // only stateOnly commands run while set
  uint8_t no_redraw_after_load = 0;
  // The tick count at which a load restored the timers, and whether they
  // still wait to be moved on to the moment the loaded game goes on
  // (ScriptTimersResume).
  uint32_t timers_loaded_at = 0;
  bool timers_resume_pending = false;
  uint8_t key_wait_icon = 0;

  int32_t current_command = -1;  // table index of the command being run
  // Statements (words) executed so far; with a non-zero limit, RunFrame
  // stops before the statement that would pass it and answers false, and
  // Run returns (for tools that must bound a run: fuzzing, measuring).
  uint64_t statements_run = 0;
  uint64_t statement_limit = 0;

  // The history ring (game/history.h), made on first use and freed with the
  // engine; Reset clears it through ScriptHistoryClear.
  std::shared_ptr<void> history;

  void Reset();
  // A new zeroed frame on top of the stack; it takes the skip mode and the
  // two bytes after it from the frame below.
  classScriptFrame* PushFrame();
  // Unlinks, clears and frees a frame; false when it is not on the stack.
  bool PopFrame(classScriptFrame* frame);
  void PopAllFrames();
  // Pops every frame below the top that will not run again (frames that
  // jumped away, as saves of earlier versions hold them).
  void DropEndedFrames();
  // Pushes a frame and loads the file into it. When the load fails the
  // empty frame ends on its first run. With kScriptFrameLimit frames on the
  // stack that will run again (see RunFrame), no frame is pushed and the
  // answer is false: a box names the calling script and line, and the quit
  // request ends the game in order. *loaded (when given) tells whether the
  // file was read and compiled into the new frame.
  bool CallScript(const std::string& file_name, bool* loaded = nullptr);
  // Runs the top frame until it ends, pushes a frame, or a request stops it.
  // True when the frame ended or pushed a frame; false on a quit, load or
  // back-to-title request. A frame that pushed a frame and has no line left
  // (it jumped away) leaves the stack at once: pointers to it die, except
  // to a frame running a block of its own (RunBlock).
  bool RunFrame();
  // The main loop: true when every frame has ended and no load is pending,
  // false on a quit request.
  bool Run();
  // Runs lines from..end-1 of frame f (the top frame) as a block of their
  // own, serving scripts called from it, then puts f's current, next and end
  // lines and its pending assignment target back. False when a quit, load or back-to-title request stopped it.
  bool RunBlock(classScriptFrame* f, int32_t from, int32_t end);

 private:
  void ServeLoadRequest();
  void DropIfEnded(classScriptFrame* f);
  // Pops every frame after telling ScriptStatementDropped (load, back to the title).
  void DropAllFrames();
  // Fades every sound slot out and deletes it, waits for the fades, then
  // clears the sound manager (game thread, back-to-title path).
  void FadeOutSoundsForTitle();
  void SetLayerTimeScale(const classScriptFrame& f);
  void CancelModesOnInput();
};

extern classScriptEngine MainScriptEngine;

// Whether the running text or wait may be cut short now (0 in a frame that
// cannot be skipped).
bool SkipCheck(classScriptEngine& engine);

// Reads save slot n into the engine on a load request; installed by the
// save-file code (null: a load request only ends the running scripts).
extern bool (*ScriptLoadSlotReader)(classScriptEngine& engine, int32_t slot);

// Called when a load or a return to the title drops the running statement,
// before its frames go; installed by the text output, which undoes what a
// text half written holds (null: nothing to undo).
extern void (*ScriptStatementDropped)(classScriptEngine& engine);

// The transition type that shows a loaded game.
constexpr int32_t kLoadTransitionType = 1;
