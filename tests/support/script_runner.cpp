#include "script_runner.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "script/app_link.h"

namespace {

void ClearEngine(classScriptEngine& e) {
  e.PopAllFrames();
  std::fill(e.Flag.begin(), e.Flag.end(), 0);
  for (ScriptText& s : e.String) s.reset();
  e.tempglobalstring.reset();
  e.general_string.reset();
  e.IndexText.reset();
  e.inside_select = 0;
  e.select_state = 0;
  e.Reset();
}

void ClearApp() {
  ScriptAppLink& app = ScriptApp();
  std::fill(app.global_flag, app.global_flag + kGlobalFlagCount, 0);
  std::fill(app.global_string, app.global_string + kGlobalStringCount, ScriptText());
  *app.hero_name = std::string();
  app.restart_script_name->reset();
  app.quit_request->store(0);
  app.reset_request->store(0);
  app.load_request->store(0);
  app.skip_mode->store(0);
  app.already_skip_mode->store(0);
  app.auto_mode->store(0);
  app.skip_no_draw->store(0);
  *app.mode_exclusive = 0;
  *app.auto_mode_cancel_lkey = *app.already_skip_mode_cancel_lkey = *app.skip_mode_cancel_lkey = 1;
  app.decide_key_count->store(0);
  app.left_button_count->store(0);
  app.next_key_count->store(0);
  app.right_button_count->store(0);
  *app.decide_key_seen = *app.left_button_seen = *app.next_key_seen = *app.right_button_seen = 0;
}

}  // namespace

ScriptRunner::ScriptRunner() {
  ClearEngine(MainScriptEngine);
  ClearApp();
}

ScriptRunner::~ScriptRunner() {
  ClearEngine(MainScriptEngine);
  ClearApp();
}

void ScriptRunner::AddImage(const std::string& name, const ScriptImageBuilder& image, bool scramble) {
  dir_.Write(name, image.BuildFile(scramble));
}

void ScriptRunner::AddText(const std::string& name, const std::string& sjis_text) { dir_.Write(name, sjis_text); }

void ScriptRunner::AddFile(const std::string& name, const std::vector<uint8_t>& bytes) { dir_.Write(name, bytes); }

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
  {
    std::unique_lock<std::mutex> lock(m);
    if (!cv.wait_for(lock, std::chrono::seconds(20), [&] { return done; })) ScriptApp().quit_request->store(1);
  }
  game.join();
  return result;
}

int32_t ScriptRunner::GlobalFlag(int32_t index) const { return ScriptApp().global_flag[index]; }
ScriptText ScriptRunner::GlobalString(int32_t index) const { return ScriptApp().global_string[index]; }

ScopedCommand::ScopedCommand(const std::string& name, CommandHandler handler) : name_(name) {
  int32_t index = CommandFind(name);
  if (index < kCommandCount) previous_ = CommandTable()[index].handler;
  CommandTableSetHandler(name, handler);
}

ScopedCommand::~ScopedCommand() {
  if (previous_) CommandTableSetHandler(name_, previous_);
}
