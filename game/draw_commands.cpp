/*
 * Runs the script commands that hold and release the screen, play transitions and effects, and
 * start or stop the snow and petal particle effects. DrawStop holds the current picture. While a
 * particle effect runs under transition mode 1 or 2, it also builds work surfaces so the particles
 * keep falling over the held picture. DrawStart and Transition release the hold, but the first of
 * them after a save loaded without a redraw only shows the picture with type 1. The particle
 * commands share ParticleSurface, ParticleEffectState and ParticleLayerTable, and change them
 * under LayerLock.
 */
#include "game/draw_commands.h"

#include <climits>

#include "base/app_state.h"
#include "graphics/compose.h"
#include "graphics/effect.h"
#include "graphics/frame_sync.h"
#include "graphics/layer.h"
#include "graphics/layer_tick.h"
#include "graphics/main_window.h"
#include "graphics/transition.h"
#include "script/command_table.h"
#include "script/engine.h"
#include "script/services.h"

namespace {

// A loaded save showed nothing yet: show it with type 1 instead. True when
// that was done.
bool RedrawAfterLoad(classScriptEngine& e) {
  // Only the value 1 counts, and it is cleared at once, so only the first DrawStart or Transition
  // after the load takes this path.
  if (e.no_redraw_after_load != 1) return false;
  e.no_redraw_after_load = 0;
  WindowTransition(theMainWindow, 1, -1, nullptr);
  return true;
}

void SetSkipAllowed(classScriptEngine& e) {
  // With no top frame, or a top frame whose skip mode is 0, the transition may not be skipped.
  theMainWindow.skip_allowed = (e.top && e.top->skip_mode != 0) ? 1 : 0;
}

SurfaceRect RectFrom(const ScriptArg* argv) {
  // Reads four arguments in order, so the caller must pass at least four: Transition passes argv +
  // 2 of six, UserTransition argv + 3 of seven.
  return SurfaceRect{argv[0].Int(), argv[1].Int(), argv[2].Int(), argv[3].Int()};
}

// Fills the particle layer table from the arguments (at most ten; more are
// ignored), creating every layer that does not exist.
// Notes in error.log each listed layer whose flake or petal pattern the
// loaded picture lacks (a BMP or PNG has none); a missing picture has its
// own line already.
void NoteMissingParticlePatterns(const classScriptEngine& e, int32_t layers) {
  // When colourBits is 0 nothing is noted.
  if (!ParticleSurface.colourBits) return;
  // Layer i uses pattern i: three layers and a picture of two patterns note only index 2.
  for (int32_t i = 0; i < layers && i < kParticleLayers; ++i)
    if (i >= ParticleSurface.patterns.patternCount) ScriptNoteMissingPattern(e, ParticleSurface, i);
}

void ParticleLayersFrom(classGraphicLayerManager* m, int32_t argc, const ScriptArg* argv) {
  // Every entry is reset first, so layers of an earlier call with more arguments drop out; with no
  // manager the table is still filled but no layer is created.
  for (int32_t& n : ParticleLayerTable) n = -1;
  for (int32_t i = 0; i < argc && i < kParticleLayers; ++i) {
    const int32_t n = argv[i].Int();
    ParticleLayerTable[i] = n;
    if (m && !LayerFind(*m, n)) LayerCreate(*m, n);
  }
}

}  // namespace

std::optional<ScriptValue> CommandDrawStop(classScriptEngine& e, int32_t, const ScriptArg*) {
  classWindow& w = theMainWindow;
  classGraphicLayerManager* m = e.layer_manager;
  const int32_t mode = theAppState.TransitionModeSetting.load();
  if (m) {
    CriticalSectionGuard lock(LayerLock);
    // Any other case, including no particle effect, drops the work surfaces instead.
    if (ParticleEffectState.mode != 0 && (mode == 1 || mode == 2)) {
      // Let the particles go on falling over the held picture: each
      // particle layer gets a white work surface with the shadow of what
      // lies above it, and the third surface the picture without them.
      const int32_t width = w.present_surface.width, height = w.present_surface.height;
      for (int32_t n : ParticleLayerTable) {
        if (n < 0) continue;
        classGraphicLayer* l = LayerFind(*m, n);
        if (!l) continue;
        // A layer whose throughWorkSurface is 0 gets a surface of the present surface's size; the
        // white fill below then clears it.
        if (!l->throughWorkSurface) LayerWorkSurfaceCreate(*l, width, height);
        SurfaceFill(&l->workSurface, 0xFFFFFF);
        // The n < INT32_MAX test keeps n + 1 from overflowing; the compose covers layers INT32_MAX
        // to n + 1.
        if (l->visible && n < INT32_MAX) {
          const SurfaceRect all{0, 0, l->workSurface.width, l->workSurface.height};
          LayerManagerCompose(*m, l->workSurface, all, INT32_MAX, n + 1, kComposeShadow | kComposeSkipParticles);
        }
      }
      const SurfaceRect all{0, 0, w.third_surface.width, w.third_surface.height};
      // The range INT32_MAX to INT32_MIN takes every layer but the particle ones.
      LayerManagerCompose(*m, w.third_surface, all, INT32_MAX, INT32_MIN, kComposeSkipParticles);
    } else {
      LayerManagerReleaseWorkSurfaces(*m);
    }
  }
  WindowRenderLocked(w);
  w.drawing_held = true;
  return std::nullopt;
}

std::optional<ScriptValue> CommandDrawStart(classScriptEngine& e, int32_t, const ScriptArg*) {
  if (RedrawAfterLoad(e)) return std::nullopt;
  theMainWindow.drawing_held = false;
  FrameSyncWait();
  return std::nullopt;
}

std::optional<ScriptValue> CommandTransition(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (RedrawAfterLoad(e)) return std::nullopt;
  classWindow& w = theMainWindow;
  // While skipping, no transition runs: the hold is dropped and, unless SkipDrawSmooth is set, the
  // command waits for frame sync.
  if (SkipCheck(e)) {
    w.drawing_held = false;
    if (!theAppState.SkipDrawSmooth) FrameSyncWait();
    return std::nullopt;
  }
  SetSkipAllowed(e);
  // One argument passes -1 as the second value; six add a rectangle from arguments three to six;
  // any other count runs nothing.
  if (argc == 1) {
    WindowTransition(w, argv[0].Int(), -1, nullptr);
  } else if (argc == 2) {
    WindowTransition(w, argv[0].Int(), argv[1].Int(), nullptr);
  } else if (argc == 6) {
    const SurfaceRect r = RectFrom(argv + 2);
    WindowTransition(w, argv[0].Int(), argv[1].Int(), &r);
  }
  return std::nullopt;
}

std::optional<ScriptValue> CommandUserTransition(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  classWindow& w = theMainWindow;
  // This skip path always waits for frame sync and does not check RedrawAfterLoad.
  if (SkipCheck(e)) {
    w.drawing_held = false;
    FrameSyncWait();
    return std::nullopt;
  }
  // Without the rule file there is nothing to run (the screen stays held,
  // as for any count the command does not know).
  if (argc < 2) return std::nullopt;
  classSurface rule;
  rule.LoadGraphic(argv[1].Text());
  SetSkipAllowed(e);
  // Two arguments give 1000 as the third value; three take it from argv[2]; seven add a rectangle.
  // With four to six, the rule is loaded but nothing runs.
  if (argc == 2) {
    WindowUserTransition(w, argv[0].Int(), rule, 1000, nullptr);
  } else if (argc == 3) {
    WindowUserTransition(w, argv[0].Int(), rule, argv[2].Int(), nullptr);
  } else if (argc == 7) {
    const SurfaceRect r = RectFrom(argv + 3);
    WindowUserTransition(w, argv[0].Int(), rule, argv[2].Int(), &r);
  }
  return std::nullopt;
}

std::optional<ScriptValue> CommandEffect(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  // The second value defaults to -1 and the third to 5.
  if (argc == 1) WindowEffect(theMainWindow, argv[0].Int(), -1, 5);
  else if (argc == 2) WindowEffect(theMainWindow, argv[0].Int(), argv[1].Int(), 5);
  else if (argc == 3) WindowEffect(theMainWindow, argv[0].Int(), argv[1].Int(), argv[2].Int());
  return std::nullopt;
}

std::optional<ScriptValue> CommandSnowEffect(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  classGraphicLayerManager* m = e.layer_manager;
  // Work surfaces from DrawStop are dropped on every call, even one whose count is then ignored.
  if (m) LayerManagerReleaseWorkSurfaces(*m);
  // Stopping snow leaves the particle layers and the table as they are.
  if (argc <= 0) {
    CriticalSectionGuard lock(LayerLock);
    ParticleEffectState.mode = 0;
    return std::nullopt;
  }
  // Arguments: picture, interval, x0, y0, x1, y1, then layer numbers; eight arguments give two
  // layers.
  if (argc < 7) return std::nullopt;
  CriticalSectionGuard lock(LayerLock);
  ParticleSurface.LoadGraphic(argv[0].Text());
  ParticleEffectState.x0 = argv[2].Int();
  ParticleEffectState.y0 = argv[3].Int();
  ParticleEffectState.x1 = argv[4].Int();
  ParticleEffectState.y1 = argv[5].Int();
  ParticleLayersFrom(m, argc - 6, argv + 6);
  NoteMissingParticlePatterns(e, argc - 6);
  ParticleEffectState.interval = argv[1].Int();
  ParticleEffectState.countdown = 0;
  ParticleEffectState.mode = 1;
  return std::nullopt;
}

std::optional<ScriptValue> CommandSakuraEffect(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  classGraphicLayerManager* m = e.layer_manager;
  if (m) LayerManagerReleaseWorkSurfaces(*m);
  if (argc <= 0) {
    CriticalSectionGuard lock(LayerLock);
    ParticleEffectState.mode = 0;
    // Stopping petals hides and deletes each listed layer; its entry becomes -1 even without a
    // manager.
    for (int32_t& n : ParticleLayerTable) {
      if (n < 0) continue;
      if (m) {
        if (classGraphicLayer* l = LayerFind(*m, n)) {
          LayerSetVisible(*l, 0);
          LayerDelete(*m, n);
        }
      }
      n = -1;
    }
    return std::nullopt;
  }
  if (argc < 3) return std::nullopt;
  CriticalSectionGuard lock(LayerLock);
  ParticleSurface.LoadGraphic(argv[0].Text());
  // Petals cover the whole game area, and their layer numbers start at the third argument.
  ParticleEffectState.x0 = 0;
  ParticleEffectState.y0 = 0;
  ParticleEffectState.x1 = theAppState.game_width;
  ParticleEffectState.y1 = theAppState.game_height;
  ParticleLayersFrom(m, argc - 2, argv + 2);
  NoteMissingParticlePatterns(e, argc - 2);
  ParticleEffectState.interval = argv[1].Int();
  ParticleEffectState.countdown = 0;
  ParticleEffectState.mode = 2;
  return std::nullopt;
}

void DrawCommandsRegister() {
  CommandTableSetHandler("DrawStop", CommandDrawStop);
  CommandTableSetHandler("DrawStart", CommandDrawStart);
  CommandTableSetHandler("Transition", CommandTransition);
  CommandTableSetHandler("UserTransition", CommandUserTransition);
  CommandTableSetHandler("Effect", CommandEffect);
  CommandTableSetHandler("SnowEffect", CommandSnowEffect);
  // "Snow" is a second name for the same handler.
  CommandTableSetHandler("Snow", CommandSnowEffect);
  CommandTableSetHandler("SakuraEffect", CommandSakuraEffect);
}
