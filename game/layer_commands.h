// The layer and sprite commands of the script language: loading images into
// the numbered layers of the interpreter's layer manager, their position,
// visibility, transmittance, scale, rotation, raster wave, scrolls and colour
// effects, and the sprites the scripts place into layers by id.
//
// Every handler runs on the game thread and works on the engine's layer
// manager (classScriptEngine::layer_manager); a missing manager, layer or
// sprite makes a command do nothing, and a getter then gives its default.
// Layers are always looked up by number, never kept across statements.
// Changes take LayerLock; the waits sleep without it. A divisor of 0 from the
// script (a scroll over 0 ms, a raster decay of 0 ms) never divides: the
// value goes to its target at once, or the decay is off (see each handler).
#pragma once
#include <cstdint>

#include "script/command_table.h"

class classGraphicLayer;
class classGraphicLayerManager;
class classScriptEngine;
class classSprite;

// Installs the handlers of the layer commands (the sprite commands have
// their own entry in game/game_commands.cpp).
void LayerCommandsRegister();

// ---- Shared by the command files ----

// Argument i as an integer; 0 when the statement has fewer arguments.
inline int32_t LayerCommandArg(int32_t argc, const ScriptArg* argv, int32_t i) {
  return i < argc ? argv[i].Int() : 0;
}
// Starts the layer's scroll to (x, y), reached after ms milliseconds of
// frame ticks; a time of 0 puts it there at once, and a layer already there
// does not move (locked).
void LayerScrollTo(classGraphicLayer& l, int32_t x, int32_t y, int32_t ms);
// Layer n of the engine's manager; null when there is no manager or layer.
classGraphicLayer* LayerCommandFind(classScriptEngine& e, int32_t n);
// Composes and presents the window at once, unless skipping with the
// option SkipDrawSmooth on.
void LayerCommandRender(classScriptEngine& e);
// Whether a wait must end now: a load, a return to the title or a quit is
// asked for, or the top frame ends when skipped (skip-mode word 2) and
// skipping is on.
bool LayerCommandWaitEnded(classScriptEngine& e);
// Marks the window's key and click presses as seen, so that input given
// during a wait does not end the next click wait; not in a frame whose
// skip-mode word is 2.
void LayerCommandConsumeInput(classScriptEngine& e);

// The first sprite of the layer, in array order, made by SpriteCreate or
// SpriteCreateHide with this id (the caller holds LayerLock).
classSprite* LayerFindIdSprite(classGraphicLayer& l, int32_t id);
// Whether an id sprite's frame animation has come to its end: it cannot
// advance (no frames to step, not drawn, paused, a hidden layer), a once
// mode holds its last frame, or a looping mode has reached its last frame
// (forward) or its first (backward), or has wrapped past it since the
// frame `seen` (-1: none seen yet).
bool LayerSpriteMotionEnded(const classSprite& s, int32_t seen);

// The sprite commands (game/layer_commands_sprite.cpp).
void LayerSpriteCommandsRegister();
