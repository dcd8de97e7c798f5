// Layer composition: draws a range of layers, in ascending number, onto a
// target surface within a clip rectangle. Each layer's image (scaled,
// rotated or raster-waved when asked), the colour filters of filter layers
// over everything below them, and each layer's sprites after its image.
//
// Callers hold LayerLock, or use the locked form.
#pragma once
#include <cstdint>

#include "graphics/blit.h"
#include "graphics/layer.h"
#include "graphics/sprite.h"
#include "graphics/surface.h"

// Flags of LayerManagerCompose.
constexpr uint32_t kComposeShadow = 1;          // draw everything as a shadow
constexpr uint32_t kComposeSkipParticles = 2;   // pass over the particle layers
constexpr uint32_t kComposeThumbnail = 8;       // accepted, no effect

// While theAppState.skip_no_draw is set (SkipNoDrawSet), composition draws
// nothing (and reports success) and the layer tick reloads no images.
// False when the clip rectangle is empty; true otherwise (also when drawing
// is suppressed).
bool LayerManagerCompose(classGraphicLayerManager& m, classSurface& target, const SurfaceRect& clip, int32_t highest,
                         int32_t lowest, uint32_t flags);
bool LayerManagerComposeAllLocked(classGraphicLayerManager& m, classSurface& target, const SurfaceRect& clip);
bool LayerManagerComposeAll(classGraphicLayerManager& m, classSurface& target, const SurfaceRect& clip);
// The flags of the window update: with screen effects off (no transitions)
// and a particle effect on, the particle layers are left out.
uint32_t LayerWindowComposeFlags();
// Each visible particle layer alone, from the last to the first, drawn
// through its work surface.
bool LayerManagerComposeParticleLayers(classGraphicLayerManager& m, classSurface& target, const SurfaceRect& clip);
// Draws one sprite of the layer; with a clip rectangle only within it.
void LayerDrawSprite(classGraphicLayer& l, classSprite& s, classSurface& target, uint32_t flags,
                     const SurfaceRect* clip = nullptr);
