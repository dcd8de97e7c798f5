/*
 * Clears the shared interpreter and application state around one test and runs scripts on a thread
 * of their own. ScriptRunner's constructor and destructor both clear MainScriptEngine and
 * theAppState, so a test neither finds nor leaves flags, strings, pending requests, input counts
 * or sounds of another. Files a test adds go into dir_, the working folder while the runner lives.
 * Run calls the first script on a game thread and waits up to run_limit, asking it to quit when
 * the time runs out. CommandHandlerOf and ScopedCommand read and swap command-table entries by
 * name.
 */
#include "script_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/already.h"
#include "base/app_state.h"
#include "base/archive.h"
#include "game/sound_commands.h"
#include "graphics/main_window.h"
#include "script/app_link.h"
#include "script/loader.h"

namespace {

// Frames are popped first, then flags, strings and the select and resume fields are zeroed before
// Reset.
void ClearEngine(classScriptEngine& e) {
  e.PopAllFrames();
  std::fill(e.Flag.begin(), e.Flag.end(), 0);
  for (ScriptText& s : e.String) s.reset();
  e.tempglobalstring.reset();
  e.general_string.reset();
  e.IndexText.reset();
  e.inside_select = 0;
  e.layer_manager = nullptr;
  e.select_state = 0;
  e.no_redraw_after_load = 0;
  e.cd_resume_track = e.cd_resume_mode = 0;
  e.Reset();
  // The sound manager's groups and voice groups outlive a run of the game
  // (HistorySoundGroupSet only ever adds to the voice groups): a test starts
  // without the sounds and groups of the one before.
  {
    // The manager is cleared under SoundLock, the lock every access to it in these tests takes.
    CriticalSectionGuard lock(SoundLock());
    classSoundManager& m = e.sound_manager;
    m.Clear();
    m.groups.clear();
    m.voice_group_ids.clear();
    m.restrain_target_ids.clear();
    m.restrain_volume = 1000;
  }
  // Empties the history's own voice-group list too, not only the manager's.
  SoundHistoryVoiceGroupsSet({});
}

// Resets the app state a run can leave behind; the main window's four input counters are zeroed
// along with their taken counts.
void ClearApp() {
  AppState& s = theAppState;
  s.GlobalFlag.fill(0);
  s.GlobalString.fill(ScriptText());
  s.hero_name.clear();
  s.quit_request.store(false);
  s.reset_request.store(false);
  s.load_request.store(false);
  s.load_slot.store(0);
  s.skip_mode.store(false);
  s.already_skip_mode.store(false);
  s.auto_mode.store(false);
  s.skip_no_draw = false;
  s.ModeExclusive = false;
  s.AutoModeCancelLKey = s.AlreadySkipModeCancelLKey = s.SkipModeCancelLKey = true;
  ScriptAppLink& app = ScriptApp();
  app.restart_script_name->reset();
  theMainWindow.decide.count.store(0);
  theMainWindow.left_button.count.store(0);
  theMainWindow.window_erase.count.store(0);
  theMainWindow.right_button.count.store(0);
  theMainWindow.decide.taken = theMainWindow.left_button.taken = theMainWindow.window_erase.taken = theMainWindow.right_button.taken = 0;
}

}  // namespace

// dir_ is built before this body runs, so the archive lookup reset here already sees the scratch
// folder.
ScriptRunner::ScriptRunner() {
  ArchiveResetForTests();  // archives are looked up in the new working folder
  ScriptCacheClear();
  ClearEngine(MainScriptEngine);
  AlreadyStoreClear(AlreadyStore);  // no line counts as read
  ClearApp();
}

// Clears again on the way out so the next test, runner or not, starts clean; dir_ is destroyed
// after this body, restoring the previous working folder.
ScriptRunner::~ScriptRunner() {
  ClearEngine(MainScriptEngine);
  ClearApp();
}

void ScriptRunner::AddImage(const std::string& name, const ScriptImageBuilder& image, bool scramble) {
  dir_.Write(name, image.BuildFile(scramble));
}

void ScriptRunner::AddText(const std::string& name, const std::string& sjis_text) { dir_.Write(name, sjis_text); }

// Gives a test a live frame from a one-line script; if loading fails the frame is popped again and
// nullptr is answered.
classScriptFrame* ScriptRunner::PushRunningFrame() {
  AddText("running.txt", "Flag[0] = Flag[0]\n");
  classScriptFrame* f = MainScriptEngine.PushFrame();
  if (f->Load("running.txt")) return f;
  MainScriptEngine.PopFrame(f);
  return nullptr;
}

void ScriptRunner::AddFile(const std::string& name, const std::vector<uint8_t>& bytes) { dir_.Write(name, bytes); }

// The script runs on its own thread so a run that never ends can be stopped: after run_limit the
// runner sets quit_request, then joins.
bool ScriptRunner::Run(const std::string& first) {
  std::mutex m;
  std::condition_variable cv;
  bool done = false, result = false;
  std::thread game([&] {
    MainScriptEngine.CallScript(first);
    bool r = MainScriptEngine.Run();
    std::lock_guard<std::mutex> lock(m);
    result = r;
    done = true;
    cv.notify_all();
  });
  bool stopped = false;
  {
    std::unique_lock<std::mutex> lock(m);
    // With a predicate, wait_for answers false only when the time ran out with done still false.
    if (!cv.wait_for(lock, run_limit, [&] { return done; })) {
      theAppState.quit_request.store(true);
      stopped = true;
    }
  }
  // Joined outside the lock, since the game thread takes m to set done.
  game.join();
  if (stopped) {
    // The request was the runner's own: the next run of the test starts
    // without it (a stale request would end that run before its first
    // statement and leave the variables of this one to be asserted).
    theAppState.quit_request.store(false);
    ADD_FAILURE() << first << " had not ended after " << run_limit.count() << " ms and was stopped";
  }
  return result;
}

int32_t ScriptRunner::GlobalFlag(int32_t index) const { return theAppState.GlobalFlag.at(index); }
ScriptText ScriptRunner::GlobalString(int32_t index) const { return theAppState.GlobalString.at(index); }

// An unknown name fails the test and answers a handler that returns no value, so the caller can
// still call it.
CommandHandler CommandHandlerOf(const std::string& name) {
  const int32_t index = CommandFind(name);
  if (index >= kCommandCount) {
    ADD_FAILURE() << "no command is named " << name;
    return [](classScriptEngine&, int32_t, const ScriptArg*) -> std::optional<ScriptValue> { return std::nullopt; };
  }
  return CommandTable()[index].handler;
}

// On an unknown name previous_ stays empty, so the destructor puts nothing back.
ScopedCommand::ScopedCommand(const std::string& name, CommandHandler handler) : name_(name) {
  const int32_t index = CommandFind(name);
  if (index >= kCommandCount) {
    ADD_FAILURE() << "no command is named " << name;
    return;
  }
  previous_ = CommandTable()[index].handler;
  CommandTableSetHandler(name, handler);
}

ScopedCommand::~ScopedCommand() {
  if (previous_) CommandTableSetHandler(name_, previous_);
}
