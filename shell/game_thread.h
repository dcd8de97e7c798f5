// The game thread: prepares the screen, then runs the game once per run (a
// fresh layer manager with the two default text-window layers, the first
// script, the interpreter until it returns) for as long as the player
// returns to the title; at the end it asks the main window to close.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "base/thread.h"
#include "game/click_wait.h"
#include "graphics/layer.h"
#include "graphics/layer_tick.h"
#include "graphics/surface.h"

extern classThread theGameThread;

// Makes the window show itself (sent by the game thread once the screen is
// ready; wParam 1 show, 0 hide).
constexpr uint32_t MSG_SHOW_MAIN_WINDOW = 0x8012;

// The program's exit status when the game's first script cannot run (it is
// missing, the compiler refuses it, or it is UTF-8 text): the game never
// started.
constexpr int kExitFirstScriptFailed = 2;

// GameThreadMain, then WM_DESTROY posted to the main window.
uint32_t ScriptThreadProc(classThread& thread);
// Runs the game; answers 0 when it ran, kExitFirstScriptFailed when the
// first script of its first run could not be loaded (a line on standard
// error says so).
uint32_t GameThreadMain();
// What the last GameThreadMain answered (0 before it ends); read by the
// exit once the game thread has ended.
int GameThreadExitStatus();

// Everything one run of the game (the first, each return to the title, a
// Restart) starts from, with its starting value. Every run makes a fresh
// GameRun and begins with it, so nothing the run before left is carried
// over; a new per-run value belongs here and nowhere else.
struct GameRun {
  // No return to the title pending; automatic play and skipping without
  // drawing off (theAppState).
  bool reset_request = false;
  bool auto_mode = false;
  bool skip_no_draw = false;
  // The screen: a new layer manager, empty until GameRunPrepareScreen adds
  // the default layers and hands it to the main window.
  std::unique_ptr<classGraphicLayerManager> layer_manager = std::make_unique<classGraphicLayerManager>();
  // The snow and petals stopped, with no particle layers; the rest of
  // ParticleEffectState (the speed the transition mode sets) is kept.
  int32_t particle_mode = 0;
  std::array<int32_t, kParticleLayers> particle_layers = [] {
    std::array<int32_t, kParticleLayers> none;
    none.fill(-1);
    return none;
  }();
};

// Begins a run from run: its requests and modes, then its screen.
void GameRunBegin(GameRun run);
// One run's screen from run: its layer manager (swapped in under LayerLock,
// the old one deleted under it) with layer 10 (the text window at 24, 382,
// text rectangle 10, 5, 586, 78, made the current text window and kept in
// the text-window group once) and layer 11, both visible; work surfaces
// released and the run's particle state (the particles stopped, their
// layers those of the old screen).
void GameRunPrepareScreen(GameRun run = GameRun{});
// The first script of a run: the one Restart left, else "start.zvs".
// False when it could not be loaded (its frame ends at once).
bool GameRunCallFirstScript();
