#include "shell/game_thread.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "base/app_state.h"
#include "base/file_access.h"
#include "game/game_commands.h"
#include "game/layer_commands.h"
#include "game/save.h"
#include "game/text_box.h"
#include "graphics/frame_sync.h"
#include "graphics/layer.h"
#include "graphics/layer_tick.h"
#include "graphics/presenter.h"
#include "platform/clock.h"
#include "platform/sjis.h"
#include "platform/window.h"
#include "script/app_link.h"
#include "script/engine.h"
#include "script/loader.h"
#include "shell/main_window.h"
#include "shell/startup.h"

classThread theGameThread(ScriptThreadProc);

namespace {

// What the last GameThreadMain answered.
std::atomic<int> g_exit_status{0};

constexpr int32_t kTextWindowLayer = 10;
constexpr int32_t kBaseLayer = 11;

// The text-window group keeps layer 10 once, however many runs there are.
void TextWindowGroupAdd(AppState& app, int32_t layer) {
  int32_t n = app.text_window_group_count;
  if (n < 0) n = 0;
  if (n > static_cast<int32_t>(app.text_window_group.size())) n = static_cast<int32_t>(app.text_window_group.size());
  for (int32_t i = 0; i < n; ++i)
    if (app.text_window_group[i] == layer) return;
  if (n >= static_cast<int32_t>(app.text_window_group.size())) return;
  app.text_window_group[n] = layer;
  app.text_window_group_count = n + 1;
}

}  // namespace

void GameRunBegin(GameRun run) {
  AppState& app = theAppState;
  app.reset_request = run.reset_request;
  app.auto_mode = run.auto_mode;
  app.skip_no_draw = run.skip_no_draw;
  GameRunPrepareScreen(std::move(run));
}

void GameRunPrepareScreen(GameRun run) {
  AppState& app = theAppState;
  classGraphicLayerManager* m = run.layer_manager.get();
  {
    // The UI thread composes from the manager and the frame tick moves the
    // particles: swap, delete and stop them under the lock. The particle
    // layers were layers of the old screen and go with it.
    CriticalSectionGuard lock(LayerLock);
    std::unique_ptr<classGraphicLayerManager> old = std::move(theMainWindow.layer_manager);
    theMainWindow.layer_manager = std::move(run.layer_manager);
    MainScriptEngine.layer_manager = m;
    old.reset();
    ParticleEffectState.mode = run.particle_mode;
    std::copy(run.particle_layers.begin(), run.particle_layers.end(), ParticleLayerTable);
    LayerManagerInvalidateAll(*m);
  }
  if (classGraphicLayer* l = LayerCreate(*m, kTextWindowLayer)) {
    CriticalSectionGuard lock(LayerLock);
    LayerSetPosition(*l, 24.0, 382.0);
    l->textRect = SurfaceRect{10, 5, 586, 78};
    LayerTextHome(*l);
    LayerSetVisible(*l, 1);
  }
  if (classGraphicLayer* l = LayerCreate(*m, kBaseLayer)) {
    CriticalSectionGuard lock(LayerLock);
    LayerSetPosition(*l, 0.0, 0.0);
    LayerSetVisible(*l, 1);
  }
  theMainWindow.engine = &MainScriptEngine;
  MainScriptEngine.text_window_layer_number = kTextWindowLayer;
  TextWindowGroupAdd(app, kTextWindowLayer);
  LayerManagerReleaseWorkSurfaces(*m);
}

bool GameRunCallFirstScript() {
  ScriptText* restart = ScriptApp().restart_script_name;
  std::string name = "start.zvs";
  if (restart && restart->has_value()) {
    name = **restart;
    restart->reset();
  }
  bool loaded = false;
  MainScriptEngine.CallScript(name, &loaded);
  if (!loaded) std::fprintf(stderr, "zuvorun: the script %s cannot be run\n", SjisToUtf8(name).c_str());
  return loaded;
}

uint32_t GameThreadMain() {
  AppState& app = theAppState;
  RandomSeed(TickMs());
  // Effects and transitions hold at the gate for the player's save or font change.
  FramePausePointHook = [] { MainScriptEngine.PauseGate.Pass(); };
  GameCommandsRegister();
  SaveSlotFileDelete(0);
  ScriptConverterLoad();
  D3DPresenterSetScreenSize(app.full_screen_width, app.full_screen_height);
  SystemGraphicSurface.LoadGraphic("system.zvg");
  if (app.full_screen.exchange(false)) HostSendMessage(win::WM_COMMAND, IDM_FULL_SCREEN, 0);
  HostSendMessage(MSG_SHOW_MAIN_WINDOW, 1, 0);
  if (theMainWindow.layer_manager) {
    CriticalSectionGuard lock(LayerLock);
    LayerManagerInvalidateAll(*theMainWindow.layer_manager);
  }
  WindowRenderLocked(theMainWindow);

  uint32_t status = 0;
  bool first_run = true;
  do {
    GameRunBegin(GameRun{});
    // A later run's script that fails (a Restart to a missing script) ends
    // a game that has run.
    if (!GameRunCallFirstScript() && first_run) status = kExitFirstScriptFailed;
    first_run = false;
    MainScriptEngine.Run();
  } while (app.reset_request.load() && !app.quit_request.load() && !theGameThread.StopRequested());
  MainScriptEngine.PopAllFrames();

  if (app.full_screen.load()) {
    HostSendMessage(win::WM_COMMAND, IDM_WINDOW_MODE, 0);
    app.full_screen = true;
  }
  theMainWindow.engine = nullptr;
  FramePausePointHook = nullptr;
  TextBoxWindow.reset();  // the box belongs to the game that opened it
  SystemGraphicSurface.Release();
  ScriptConverterFree();
  g_exit_status = int(status);
  return status;
}

int GameThreadExitStatus() { return g_exit_status.load(); }

uint32_t ScriptThreadProc(classThread&) {
  uint32_t r = GameThreadMain();
  HostPostMessage(win::WM_DESTROY, 0, 0);
  return r;
}
