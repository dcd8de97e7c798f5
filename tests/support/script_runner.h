// Runs scripts the way the game does, in-process and headless, for tests:
// a scratch working folder holds the script files (and archives), every message box is
// captured (and answered from a queue, else by the default), and the
// interpreter (MainScriptEngine) runs on a game thread of its own until its
// frames end. Afterwards the variables are there to be asserted.
//
//   ScriptRunner run;
//   run.AddImage("start.zvs", builder);     // an image assembled operand by operand, or
//   run.AddText("start.txt", "Flag[1] = 2 + 3 * 4\n");   // script text (Shift-JIS bytes)
//   ASSERT_TRUE(run.Run("start.zvs"));       // or run.RunText(text)
//   EXPECT_EQ(run.Flag(1), 14);
//   EXPECT_EQ(run.Boxes().size(), 0u);
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/msgbox.h"
#include "scratch_dir.h"
#include "script/command_table.h"
#include "script/engine.h"
#include "script/value.h"
#include "script_image_builder.h"

class ScriptRunner {
 public:
  // Clears the engine (its sounds and sound groups too), its tables and the
  // global variables and requests.
  ScriptRunner();
  ~ScriptRunner();
  ScriptRunner(const ScriptRunner&) = delete;
  ScriptRunner& operator=(const ScriptRunner&) = delete;

  // Script files in the working folder.
  void AddImage(const std::string& name, const ScriptImageBuilder& image, bool scramble = false);
  void AddText(const std::string& name, const std::string& sjis_text);
  void AddFile(const std::string& name, const std::vector<uint8_t>& bytes);

  // Answers for the next boxes (win::ID*), in order.
  void QueueAnswer(int answer) { boxes_.QueueAnswer(answer); }

  // Pushes a frame on the engine for a script of one harmless statement, as
  // a game being saved has one (a save without a script to go on with is
  // refused). Answers the frame; null when the script did not load.
  classScriptFrame* PushRunningFrame();

  // Writes a script text as "start.txt" and runs it.
  bool RunText(const std::string& sjis_text) {
    AddText("start.txt", sjis_text);
    return Run("start.txt");
  }
  // Runs `first` on a game thread (CallScript, then Run) and waits for it.
  // Answers Run's result. A run that has not ended after run_limit is
  // stopped with a quit request and fails the test (a broken script fails
  // instead of hanging); the request is taken back once the run has ended.
  bool Run(const std::string& first);
  // Real time, far above the slowest scene's run under a sanitizer on a
  // loaded machine (a few seconds alone, many times that beside a full
  // parallel test run) and below the test's own limit.
  std::chrono::milliseconds run_limit{std::chrono::minutes(2)};

  classScriptEngine& engine() { return MainScriptEngine; }
  int32_t Flag(int32_t index) const { return MainScriptEngine.Flag.at(index); }
  ScriptText String(int32_t index) const { return MainScriptEngine.String.at(index); }
  int32_t GlobalFlag(int32_t index) const;
  ScriptText GlobalString(int32_t index) const;
  std::vector<BoxRecord> Boxes() const { return boxes_.Boxes(); }
  const ScratchDir& dir() const { return dir_; }

 private:
  ScratchDir dir_;
  BoxCapture boxes_;
};

// Installs a handler for a command while the object lives (tests that need
// a command whose real handler is not there, or a probe).
// The handler a command has now. A name the table does not know fails the
// test, and a handler that does nothing is given back so the test goes on.
CommandHandler CommandHandlerOf(const std::string& name);

// Replaces a command's handler while the object lives; a name the table
// does not know fails the test.
class ScopedCommand {
 public:
  ScopedCommand(const std::string& name, CommandHandler handler);
  ~ScopedCommand();
  ScopedCommand(const ScopedCommand&) = delete;
  ScopedCommand& operator=(const ScopedCommand&) = delete;

 private:
  std::string name_;
  CommandHandler previous_ = nullptr;
};
