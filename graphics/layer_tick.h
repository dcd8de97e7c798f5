// The layer tick: once per frame the window thread advances everything that
// moves by itself: layer scrolls, the transmittance, scale and rotation
// scrolls, the raster wave, the snow and petal particles and the frame
// animation of every sprite. Runs under LayerLock, taken by the caller.
#pragma once
#include <cstdint>

#include "graphics/layer.h"
#include "graphics/surface.h"

// The snow and petal effect, filled by the SnowEffect and SakuraEffect
// commands.
struct ParticleEffectStateRecord {
  int32_t interval = 0;  // ms between spawns
  int32_t mode = 0;      // 0 off, 1 snow, 2 petals
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int32_t countdown = 0;
  int32_t wind = 0;         // petals: -5 .. 5
  int32_t stepDivider = 0;  // particles move on every (divider + 1)-th tick
};
extern ParticleEffectStateRecord ParticleEffectState;
// Pattern i of this surface is the particle of the layer ParticleLayerTable[i].
extern classSurface ParticleSurface;
constexpr int kParticleLayers = 10;
extern int32_t ParticleLayerTable[kParticleLayers];  // -1 = free
bool ParticleLayerTableHas(int32_t number);

// Particles draw their random numbers from the engine's generator
// (RandomNext, RandomRange) of the calling thread.
// Advances every layer by ms (a layer-scroll time scaled by the manager's
// time scale). True when a layer's integer position changed or it left its
// bounds, a particle moved, or a sprite's animation stepped.
bool LayerManagerUpdate(classGraphicLayerManager& m, uint32_t ms);
