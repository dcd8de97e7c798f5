/*
 * Advances the moving parts of every layer in the manager's list once per call. LayerManagerUpdate
 * first turns the particle countdown into a spawn count. It then steps each layer's scroll,
 * transmittance, scale and rotation on milliseconds times the manager's timeScale, and its raster
 * phase and sprite animation on plain milliseconds. It spawns particles on layers named in
 * ParticleLayerTable and moves particle sprites. Every change is reported by invalidating the old
 * and new areas, and the three globals below keep their state between calls.
 */
#include "graphics/layer_tick.h"

#include <algorithm>
#include <cmath>

#include "base/app_state.h"
#include "base/file_access.h"
#include "graphics/compose.h"

ParticleEffectStateRecord ParticleEffectState;
classSurface ParticleSurface;
int32_t ParticleLayerTable[kParticleLayers] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

namespace {

int32_t Rand15() { return RandomNext(); }
int32_t RandomIn(int32_t a, int32_t b) { return RandomRange(a, b); }

int32_t ToInt(double v) { return LayerTruncate(v); }

// Where the sprite lies on the screen now.
SurfaceRect SpriteArea(const classGraphicLayer& l, const classSprite& s) {
  // Widened to 64 bits so that adding the sprite offset, and then its size, cannot overflow int32
  // before LayerSaturate narrows each edge.
  const int64_t x = static_cast<int64_t>(ToInt(l.x)) + s.x, y = static_cast<int64_t>(ToInt(l.y)) + s.y;
  return SurfaceRect{LayerSaturate(x), LayerSaturate(y), LayerSaturate(x + s.width), LayerSaturate(y + s.height)};
}

void InvalidateArea(classGraphicLayer& l, const SurfaceRect& r) {
  if (l.manager) LayerManagerInvalidate(*l.manager, r.left, r.top, r.right, r.bottom);
}

void InvalidateSprite(classGraphicLayer& l, const classSprite& s) { InvalidateArea(l, SpriteArea(l, s)); }

// The speed's sign gives the direction: with speed 2, value 10.5 has passed target 10, and a speed
// of 0 counts as moving downwards. Reached also accepts an exact hit.
bool Passed(double value, double target, double speed) { return speed > 0 ? value > target : value < target; }
bool Reached(double value, double target, double speed) { return value == target || Passed(value, target, speed); }

// Returns true when something was invalidated. Inside the bounds the areas are redrawn only when
// the truncated position changes, so x going from 10.4 to 10.7 just stores the fraction. Outside
// them, mode 2 wraps once by the bounds' width (x0 0, x1 640, new x -5 gives 635), and any other
// mode stops the scroll and clamps.
bool ScrollLayer(classGraphicLayer& l, double c) {
  const double nx = l.x + l.scrollVX * c, ny = l.y + l.scrollVY * c;
  const double x0 = l.scrollBounds[0], y0 = l.scrollBounds[1], x1 = l.scrollBounds[2], y1 = l.scrollBounds[3];
  if (nx >= x0 && nx <= x1 && ny >= y0 && ny <= y1) {
    if (ToInt(nx) != ToInt(l.x) || ToInt(ny) != ToInt(l.y)) {
      LayerInvalidate(l);
      l.x = nx;
      l.y = ny;
      LayerInvalidate(l);
      return true;
    }
    l.x = nx;
    l.y = ny;
    return false;
  }
  LayerInvalidate(l);
  l.x = nx;
  l.y = ny;
  if (l.scrollMode == 2) {
    if (l.x < x0) l.x += x1 - x0;
    else if (l.x > x1) l.x -= x1 - x0;
    if (l.y < y0) l.y += y1 - y0;
    else if (l.y > y1) l.y -= y1 - y0;
  } else {
    l.scrollMode = 0;
    // std::max keeps the clamp's upper limit at or above x0, so reversed bounds pin the layer to
    // x0 instead of breaking the clamp's precondition.
    l.x = std::clamp(l.x, x0, std::max(x0, x1));
    l.y = std::clamp(l.y, y0, std::max(y0, y1));
  }
  LayerInvalidate(l);
  return true;
}

// Each particle uses the pattern of ParticleSurface at the layer's slot in ParticleLayerTable, so
// higher slots fall more slowly: snow at 0.05/(index+1) pixels per ms, and petals at
// 0.8/(index+3), about 0.267 for slot 0. Particles start one sprite height above the top.
void SpawnParticles(classGraphicLayer& l, int index, int64_t n) {
  ParticleEffectStateRecord& p = ParticleEffectState;
  l.visible = 1;
  n = std::min<int64_t>(n, kLayerSpriteLimit);
  for (int64_t k = 0; k < n; ++k) {
    if (LayerIsFull(l)) continue;
    auto s = std::make_unique<classSprite>();
    if (!s->SetPattern(&ParticleSurface, index, 0, 0, 0, 0)) continue;
    if (p.mode == 1) {
      const int32_t span = p.x1 - p.x0;
      s->x = span > 0 ? p.x0 + Rand15() % span : p.x0;
      s->y = -s->height;
      s->velocityY = 0.05 / (index + 1);
      const int32_t div = Rand15() % 10 - 5;
      s->velocityX = div != 0 ? s->velocityY * 0.5 / div : 0.0;
    } else {
      s->x = RandomIn(-p.x1, 2 * p.x1);
      s->y = -RandomIn(0, p.y1) - s->height;
      s->velocityY = 800.0 / (index + 3) / 1000.0;
      s->velocityX = RandomIn(-50, 100) / 1000.0;
    }
    s->exactX = s->x;
    s->exactY = s->y;
    if (classSprite* added = LayerAddSprite(l, std::move(s))) added->visible = 1;
  }
  if (p.mode == 2) {
    if (RandomIn(0, 1000) < 50) p.wind += RandomIn(-1, 2);
    if (p.wind < -5 || p.wind > 5) p.wind = RandomIn(0, 1) ? 1 : -1;
    else if (RandomIn(0, 500) == 0) p.wind = RandomIn(0, 1) ? 1 : -1;
  }
}

}  // namespace

bool LayerManagerUpdate(classGraphicLayerManager& m, uint32_t ms) {
  ParticleEffectStateRecord& p = ParticleEffectState;
  bool changed = false;

  // How many particles to spawn.
  int64_t spawn = 0;
  // Spawns are counted so that the countdown ends positive. Interval 100, countdown 30 and ms 250
  // give -220, then spawn (1+220+99)/100 = 3 and countdown 80; a countdown that reaches exactly 0
  // spawns one.
  if (p.mode != 0 && ms != 0) {
    const int64_t interval = std::max(p.interval, 1);
    int64_t countdown = static_cast<int64_t>(p.countdown) - ms;
    if (countdown <= 0) {
      spawn = (1 - countdown + interval - 1) / interval;
      countdown += spawn * interval;
    }
    p.countdown = static_cast<int32_t>(std::clamp<int64_t>(countdown, INT32_MIN, INT32_MAX));
  }

  // Scrolls run on scaled time; the rest on the plain milliseconds.
  const double c = ms * m.timeScale;
  const bool particlesMove = m.particleCountdown == 0;

  for (classGraphicLayer* l = m.first; l; l = l->next) {
    // An image that lost its pixels is loaded again (once).
    if (!theAppState.skip_no_draw && !l->image.fileName.empty() && !l->image.colourBits && !l->loadFailed &&
        l->image.kind < kLayerFilterSepia) {
      LayerApplyEffects(*l);
      LayerInvalidate(*l);
    }
    // Layer scroll.
    if (l->scrollMode != 0 && l->visible == 1 && ScrollLayer(*l, c)) changed = true;
    // Transmittance scroll.
    if (l->transmittanceSpeed != 0) {
      l->transmittance += c * l->transmittanceSpeed;
      if (Reached(l->transmittance, l->transmittanceTarget, l->transmittanceSpeed)) {
        l->transmittance = l->transmittanceTarget;
        l->transmittanceSpeed = 0;
      }
      // A full redraw happens only when the alpha derived from the new transmittance differs from
      // the layer's stored alpha, so small steps that keep the same alpha cost nothing.
      if (LayerAlphaOf(l->transmittance) != l->alpha) LayerManagerInvalidateAll(m);
    }
    // Scale scroll.
    if (l->scaleScrolling == 1) {
      l->scaleX += c * l->scaleSpeedX;
      l->scaleY += c * l->scaleSpeedY;
      // Each axis snaps to its own target. zoom stays on while either axis is moving and is
      // cleared only when both end at exactly 1.0.
      if (Passed(l->scaleX, l->scaleTargetX, l->scaleSpeedX)) l->scaleX = l->scaleTargetX;
      if (Passed(l->scaleY, l->scaleTargetY, l->scaleSpeedY)) l->scaleY = l->scaleTargetY;
      if (l->scaleX != l->scaleTargetX || l->scaleY != l->scaleTargetY) {
        l->zoom = 1;
      } else {
        l->scaleScrolling = 0;
        if (l->scaleX == 1.0 && l->scaleY == 1.0) l->zoom = 0;
      }
      LayerManagerInvalidateAll(m);
    }
    // Rotation.
    if (l->rotationMode != 0) {
      l->angle += c * l->rotationSpeed;
      // Mode 1 stops at the target; any other non-zero mode spins on without end.
      if (l->rotationMode == 1 && Reached(l->angle, l->rotationTarget, l->rotationSpeed)) {
        l->angle = l->rotationTarget;
        l->rotationMode = 0;
      }
      LayerManagerInvalidateAll(m);
    }
    // Raster wave.
    if (l->raster && theAppState.TransitionModeSetting > 0) {
      // The phase advances in periods: period 500 and 50 ms add 0.1. The wave switches itself off
      // once the amplitude is 0 and the decay time has run out.
      if (ms != 0 && l->rasterPeriod != 0) l->rasterPhase += static_cast<double>(ms) / l->rasterPeriod;
      if (l->rasterDecayLeft != 0) l->rasterDecayLeft = std::max(0.0, l->rasterDecayLeft - ms);
      if (l->rasterAmplitude == 0 && l->rasterDecayLeft == 0) l->raster = 0;
      LayerManagerInvalidateAll(m);
    }
    // Particles.
    if (spawn > 0 && (p.mode == 1 || p.mode == 2)) {
      for (int i = 0; i < kParticleLayers; ++i) {
        if (ParticleLayerTable[i] != -1 && ParticleLayerTable[i] == l->number) {
          SpawnParticles(*l, i, spawn);
          break;
        }
      }
    }
    // Sprites. A sprite that falls out is removed after the pass, so
    // that the array does not move under the loop.
    if (l->visible == 1) {
      bool removed = false;
      for (int32_t i = 0; i < kLayerSpriteSlots; ++i) {
        classSprite* s = l->sprites[i].get();
        if (!s || !s->surface || s->visible != 1) continue;
        if (particlesMove && (s->velocityX != 0 || s->velocityY != 0)) {
          const double d = static_cast<double>(ms) + m.accumulatedMs;
          s->exactX += s->velocityX * d;
          s->exactY += s->velocityY * d;
          if (p.mode == 2) s->velocityX += p.wind / 5000.0;
          if (ToInt(s->exactX) != s->x || ToInt(s->exactY) != s->y) {
            InvalidateSprite(*l, *s);
            s->x = ToInt(s->exactX);
            s->y = ToInt(s->exactY);
            InvalidateSprite(*l, *s);
            changed = true;
            // A particle is removed once its screen y passes p.y1. This is checked only when its
            // integer position has changed.
            if (static_cast<int64_t>(ToInt(l->y)) + s->y > p.y1) {
              SpriteDestroy(*s);
              l->sprites[i].reset();
              removed = true;
              continue;
            }
          }
        }
        if (s->mode != 0 && s->mode != 1 && !s->paused) {
          // remainingWait is reduced even when not due and may go negative (wait 30 and ms 50
          // leave -20). CatchUp then steps frames, and the adding modes carry that -20 into the
          // next wait.
          const bool due = static_cast<int64_t>(ms) >= s->remainingWait;
          s->remainingWait =
              static_cast<int32_t>(std::max<int64_t>(static_cast<int64_t>(s->remainingWait) - ms, INT32_MIN));
          // A frame may be smaller than the one before, or empty: the area
          // of both is drawn again, or the old frame would stay on the
          // screen where the new one does not reach.
          const SurfaceRect before = SpriteArea(*l, *s);
          if (due && s->CatchUp()) {
            InvalidateArea(*l, before);
            InvalidateSprite(*l, *s);
            changed = true;
          }
        }
      }
      if (removed) LayerCompactSprites(*l);
    }
  }

  // The particle step.
  if (m.particleCountdown != 0) {
    m.accumulatedMs = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(m.accumulatedMs) + ms, INT32_MAX));
    m.particleCountdown -= 1;
  } else {
    m.accumulatedMs = 0;
    m.particleCountdown = std::max(p.stepDivider, 0);
  }
  return changed;
}
