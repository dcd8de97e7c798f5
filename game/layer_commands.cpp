/*
 * Registers the Graphic script commands and FontSet, which act on numbered graphic layers. They
 * load pictures, show, hide, delete and swap layers, copy pixels, set filters, transmittance,
 * scale, rotation, raster waves, scrolls, caches, the text rectangle and colour effects. Each
 * handler reads integer or text arguments, finds the layer through LayerCommandFind, changes its
 * fields under LayerLock, and mostly answers no value. The scroll commands only set targets and
 * per-millisecond speeds for the frame tick to follow, and the wait commands poll those fields.
 * LayerScrollTo and the LayerCommand helpers are shared with other files.
 */
#include "game/layer_commands.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/app_state.h"
#include "game/message.h"
#include "graphics/blit.h"
#include "graphics/font.h"
#include "graphics/frame_sync.h"
#include "graphics/layer.h"
#include "graphics/main_window.h"
#include "platform/clock.h"
#include "script/app_link.h"
#include "script/engine.h"

namespace {

using Result = std::optional<ScriptValue>;
// Handlers that answer this give the script no value.
constexpr Result kNone = std::nullopt;

int32_t Arg(int32_t argc, const ScriptArg* argv, int32_t i) { return LayerCommandArg(argc, argv, i); }

classGraphicLayer* Find(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  // With no arguments there is no layer, so every handler using Find returns at once.
  return argc >= 1 ? LayerCommandFind(e, argv[0].Int()) : nullptr;
}

// A rectangle from a corner and a size, each edge kept within 32 bits.
SurfaceRect CornerRect(int32_t x, int32_t y, int64_t w, int64_t h) {
  // Example: x 10 and w 20 give right 30; an edge past 32 bits saturates.
  return SurfaceRect{x, y, LayerSaturate(x + w), LayerSaturate(y + h)};
}

// ---- Loading -----------------------------------------------------------

enum class LoadBlend { kPlain, kAdd, kSub };

// GraphicLoad and its forms: (layer, file [, mask] [, x, y]).
void GraphicLoadRun(classScriptEngine& e, int32_t argc, const ScriptArg* argv, bool hide, LoadBlend blend) {
  classGraphicLayerManager* m = e.layer_manager;
  if (!m || argc < 1) return;
  const int32_t n = argv[0].Int();
  {
    CriticalSectionGuard lock(LayerLock);
    classGraphicLayer* l = LayerFind(*m, n);
    // An existing layer keeps its other state and only loses its colour effects; a missing number
    // gets a new layer.
    if (l) {
      // A new picture starts without the old one's colour effects.
      l->addColour = l->subColour = 0xFFFFFFFFu;
      l->sepia = l->monochrome = l->negaposi = 0;
    } else {
      l = LayerCreate(*m, n);
    }
    if (hide) LayerSetVisible(*l, 0);
    // Only the 2 to 5 argument forms load. With one argument the layer is only made or reset.
    // Forms 3 and 5 carry a mask name, and forms 4 and 5 end with x, y.
    if (argc >= 2 && argc <= 5) {
      const bool withMask = argc == 3 || argc == 5;
      const std::string file = argv[1].Text();
      const std::string mask = withMask ? argv[2].Text() : "";
      if (LayerLoadImage(*l, file, mask)) {
        int32_t& kind = l->image.kind;
        if (withMask && mask.empty()) {
          kind = kSurfaceColourKey;  // an empty mask name: the colour-key picture
        } else if (blend == LoadBlend::kAdd) {
          // ADD makes the picture additive when it was loaded with no mask argument or loaded as a
          // mask picture. SUB changes only a mask picture.
          if (argc == 2 || kind == kSurfaceMask) kind = kSurfaceAdditive;
        } else if (blend == LoadBlend::kSub) {
          if (kind == kSurfaceMask) kind = kSurfaceSubtractive;
        }
      }
      if (argc >= 4) LayerSetPosition(*l, argv[argc - 2].Int(), argv[argc - 1].Int());
      LayerInvalidate(*l);
      // The visibility is set even when the load failed.
      LayerSetVisible(*l, hide ? 0 : 1);
    }
    const std::vector<int32_t>& plain = theAppState.SpriteWithoutGraphicAttribute;
    // A layer listed in SpriteWithoutGraphicAttribute gets this flag; nothing here clears it.
    if (std::find(plain.begin(), plain.end(), n) != plain.end()) l->spritesIgnoreTransmittance = 1;
  }
  LayerCommandRender(e);
}

// GraphicLoad, GraphicLoadADD, GraphicLoadSUB and their Hide forms.
template <bool kHide, LoadBlend kBlend>
Result GraphicLoadAs(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  GraphicLoadRun(e, argc, argv, kHide, kBlend);
  return kNone;
}

// ---- Visibility, position, deletion --------------------------------------

Result GraphicMove(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  classGraphicLayer* l = Find(e, argc, argv);
  if (!l || argc < 3) return kNone;
  // During a transition the move waits for the frame sync first.
  if (theAppState.TransitionModeSetting.load() != 0) FrameSyncWait();
  LayerSetPosition(*l, argv[1].Int(), argv[2].Int());
  return kNone;
}

void ShowRun(classScriptEngine& e, int32_t argc, const ScriptArg* argv, uint8_t visible) {
  classGraphicLayer* l = Find(e, argc, argv);
  if (!l) return;
  {
    CriticalSectionGuard lock(LayerLock);
    LayerSetVisible(*l, visible);
  }
  LayerCommandRender(e);
}

Result GraphicShow(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  ShowRun(e, argc, argv, 1);
  return kNone;
}
Result GraphicHide(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  ShowRun(e, argc, argv, 0);
  return kNone;
}

Result GraphicVisible(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  classGraphicLayer* l = Find(e, argc, argv);
  // -1 for a missing layer; otherwise the visibility after any change.
  if (!l) return ScriptValue::Integer(-1);
  if (argc >= 2) {
    {
      CriticalSectionGuard lock(LayerLock);
      LayerSetVisible(*l, argv[1].Int() != 0 ? 1 : 0);
    }
    LayerCommandRender(e);
  }
  return ScriptValue::Integer(l->visible ? 1 : 0);
}

Result GraphicDelete(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  classGraphicLayerManager* m = e.layer_manager;
  if (!m || argc < 1) return kNone;
  CriticalSectionGuard lock(LayerLock);
  classGraphicLayer* l = LayerFind(*m, argv[0].Int());
  if (!l) return kNone;
  LayerSetVisible(*l, 0);
  // Hidden and drawn before deletion, so the screen no longer shows the picture.
  LayerCommandRender(e);
  // Text output and the mode icons find their layers by number again, so
  // nothing is left pointing at the deleted layer.
  LayerDelete(*m, argv[0].Int());
  return kNone;
}

Result GraphicRefresh(classScriptEngine& e, int32_t, const ScriptArg*) {
  if (!e.layer_manager) return kNone;
  LayerManagerRedrawText(*e.layer_manager);
  LayerCommandRender(e);
  return kNone;
}

// Puts layer a's object in b's place in the list with b's number and the
// other way round, so that each number keeps its place in the drawing order.
void ExchangeLayers(classGraphicLayerManager& m, classGraphicLayer* a, classGraphicLayer* b) {
  // Swaps the two objects in a copy of the list order and relinks the whole list. Example: A
  // numbered 3 first and B numbered 5 second become B numbered 3 first and A numbered 5 second.
  std::vector<classGraphicLayer*> order;
  for (classGraphicLayer* l = m.first; l; l = l->next) order.push_back(l);
  auto ia = std::find(order.begin(), order.end(), a), ib = std::find(order.begin(), order.end(), b);
  if (ia == order.end() || ib == order.end()) return;
  std::iter_swap(ia, ib);
  classGraphicLayer* previous = nullptr;
  for (classGraphicLayer* l : order) {
    l->previous = previous;
    l->next = nullptr;
    if (previous) previous->next = l;
    previous = l;
  }
  m.first = order.front();
  m.last = order.back();
  std::swap(a->number, b->number);
}

Result GraphicSwap(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  classGraphicLayerManager* m = e.layer_manager;
  if (!m || argc < 2) return kNone;
  const int32_t na = argv[0].Int(), nb = argv[1].Int();
  {
    CriticalSectionGuard lock(LayerLock);
    classGraphicLayer* a = LayerFind(*m, na);
    classGraphicLayer* b = LayerFind(*m, nb);
    // When neither number exists there is nothing to swap. When both numbers are the same, only
    // the invalidation runs.
    if (!a && !b) return kNone;
    classGraphicLayer* created = nullptr;
    // A missing number gets a blank layer, so the exchange moves the existing picture to that
    // number. Example: swapping 3 and a missing 9 leaves the picture as 9 and deletes the blank,
    // now numbered 3.
    if (!a) a = created = LayerCreate(*m, na);
    if (!b) b = created = LayerCreate(*m, nb);
    if (a != b) ExchangeLayers(*m, a, b);
    LayerInvalidate(*a);
    LayerInvalidate(*b);
    // The stand-in now holds the other number in the first place of that
    // number, where LayerFind finds it.
    if (created && LayerFind(*m, created->number) == created) LayerDelete(*m, created->number);
  }
  LayerCommandRender(e);
  return kNone;
}

// ---- Pixels --------------------------------------------------------------

void CopyRun(classScriptEngine& e, const ScriptArg* argv, const SurfaceRect& source) {
  classGraphicLayerManager* m = e.layer_manager;
  if (!m) return;
  // argv holds the target layer, x, y, the source layer and four source values.
  const int32_t x = argv[1].Int(), y = argv[2].Int();
  const SurfaceRect dest =
      CornerRect(x, y, int64_t{source.right} - source.left, int64_t{source.bottom} - source.top);
  if (theAppState.TransitionModeSetting.load() != 0) FrameSyncWait();
  CriticalSectionGuard lock(LayerLock);
  classGraphicLayer* to = LayerFind(*m, argv[0].Int());
  classGraphicLayer* from = LayerFind(*m, argv[3].Int());
  if (to && from) {
    SurfaceBlt(&to->image, x, y, &from->image, source.left, source.top, source.right, source.bottom, 0);
    LayerNoteDrawnInto(*to, dest);
    // The scaled and turned pictures were made from the old pixels.
    to->scaleCache.Release();
    to->rotationCache.Release();
    // The target is invalidated in screen coordinates, offset by the layer's position.
    const int64_t lx = LayerTruncate(to->x), ly = LayerTruncate(to->y);
    LayerManagerInvalidate(*m, LayerSaturate(lx + dest.left), LayerSaturate(ly + dest.top),
                           LayerSaturate(lx + dest.right), LayerSaturate(ly + dest.bottom));
  }
  // The same rectangle is also invalidated as screen coordinates, whether or not both layers were
  // found.
  LayerManagerInvalidate(*m, dest.left, dest.top, dest.right, dest.bottom);
}

Result GraphicCopy(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc != 8) return kNone;
  // GraphicCopy takes the source as left, top, right, bottom.
  CopyRun(e, argv, SurfaceRect{argv[4].Int(), argv[5].Int(), argv[6].Int(), argv[7].Int()});
  return kNone;
}

Result GraphicCopy2(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc != 8) return kNone;
  // GraphicCopy2 takes the source as a corner and a size. Example: 5, 5, 10, 10 gives 5, 5, 15,
  // 15.
  CopyRun(e, argv, CornerRect(argv[4].Int(), argv[5].Int(), argv[6].Int(), argv[7].Int()));
  return kNone;
}

Result GraphicFilter(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  classGraphicLayerManager* m = e.layer_manager;
  if (!m || argc != 2) return kNone;
  const int32_t n = argv[0].Int(), kind = argv[1].Int();
  FrameSyncWait();
  CriticalSectionGuard lock(LayerLock);
  // The filter always starts from a fresh layer of that number.
  if (LayerFind(*m, n)) LayerDelete(*m, n);
  classGraphicLayer* l = LayerCreate(*m, n);
  LayerSetVisible(*l, 1);
  // Kinds 1 to 4 map to the four filter kinds that start at sepia; any other kind keeps the new
  // layer's default.
  if (kind >= 1 && kind <= 4) l->image.kind = kLayerFilterSepia + (kind - 1);
  LayerInvalidate(*l);
  return kNone;
}

// ---- Transmittance --------------------------------------------------------

Result GraphicTransmittance(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  classGraphicLayer* l = Find(e, argc, argv);
  if (!l || argc < 2) return kNone;
  FrameSyncWait();
  CriticalSectionGuard lock(LayerLock);
  l->transmittance = argv[1].Int();
  LayerInvalidate(*l);
  return kNone;
}

// (layer, target, n): towards the target over n milliseconds; n = 0 puts
// the layer at the target at once.
Result GraphicTransmittanceScroll(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  classGraphicLayer* l = Find(e, argc, argv);
  if (!l || argc < 3) return kNone;
  const double target = argv[1].Int();
  const int32_t n = argv[2].Int();
  CriticalSectionGuard lock(LayerLock);
  l->transmittanceTarget = target;
  if (n == 0) {
    l->transmittance = target;
    l->transmittanceSpeed = 0;
    LayerInvalidate(*l);
  } else {
    // The speed is per millisecond. Example: from 255 to 0 over 500 ms gives -0.51.
    l->transmittanceSpeed = (target - l->transmittance) / n;
  }
  return kNone;
}

// ---- Scale and rotation ---------------------------------------------------

Result GraphicScale(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  classGraphicLayer* l = Find(e, argc, argv);
  if (!l || argc < 3) return kNone;
  CriticalSectionGuard lock(LayerLock);
  // Invalidated before and after, so both the old and the new size redraw.
  LayerInvalidate(*l);
  // Arguments are thousandths; 1500 means 1.5.
  l->scaleX = argv[1].Int() / 1000.0;
  l->scaleY = argv[2].Int() / 1000.0;
  // Only an exact 1.0 on both axes counts as unzoomed.
  l->zoom = l->scaleX == 1.0 && l->scaleY == 1.0 ? 0 : 1;
  LayerInvalidate(*l);
  return kNone;
}

Result GraphicScaleCenter(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  classGraphicLayer* l = Find(e, argc, argv);
  if (!l || argc < 3) return kNone;
  CriticalSectionGuard lock(LayerLock);
  // The centre matters only for a zoomed layer, so only a zoomed layer is redrawn.
  if (l->zoom == 1) LayerInvalidate(*l);
  l->scaleCentreX = argv[1].Int();
  l->scaleCentreY = argv[2].Int();
  if (l->zoom == 1) LayerInvalidate(*l);
  return kNone;
}

// (layer, sx, sy, n): the scale moves to sx / 1000, sy / 1000 over n
// milliseconds; n = 0 sets it at once.
Result GraphicScaleScroll(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  classGraphicLayer* l = Find(e, argc, argv);
  if (!l || argc < 4) return kNone;
  const double tx = argv[1].Int() / 1000.0, ty = argv[2].Int() / 1000.0;
  const int32_t n = argv[3].Int();
  CriticalSectionGuard lock(LayerLock);
  // An unzoomed layer is drawn at 1.0, so its speeds are counted from there. Example: 1.0 to 2000
  // over 500 ms gives 0.002 per ms.
  if (l->zoom != 1) l->scaleX = l->scaleY = 1.0;
  l->scaleTargetX = tx;
  l->scaleTargetY = ty;
  if (n == 0) {
    LayerInvalidate(*l);
    l->scaleX = tx;
    l->scaleY = ty;
    l->scaleSpeedX = l->scaleSpeedY = 0;
    l->scaleScrolling = 0;
    l->zoom = tx == 1.0 && ty == 1.0 ? 0 : 1;
    LayerInvalidate(*l);
    return kNone;
  }
  l->scaleSpeedX = (tx - l->scaleX) / n;
  l->scaleSpeedY = (ty - l->scaleY) / n;
  l->scaleScrolling = 1;
  // Zoomed from the start: a scroll that reaches its target within one
  // frame still leaves the layer scaled (the tick clears the byte when it
  // ends at 1.0, 1.0).
  l->zoom = 1;
  return kNone;
}

Result GraphicRotate(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  classGraphicLayer* l = Find(e, argc, argv);
  if (!l || argc < 2) return kNone;
  CriticalSectionGuard lock(LayerLock);
  LayerInvalidate(*l);
  // Setting an angle also stops any rotation scroll.
  l->angle = argv[1].Int();
  l->rotationMode = 0;
  l->rotationSpeed = 0;
  l->rotationTarget = 0;
  LayerInvalidate(*l);
  return kNone;
}

Result GraphicRotateCenter(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  classGraphicLayer* l = Find(e, argc, argv);
  if (!l || argc < 3) return kNone;
  CriticalSectionGuard lock(LayerLock);
  LayerInvalidate(*l);
  l->rotationCentreX = argv[1].Int();
  l->rotationCentreY = argv[2].Int();
  LayerInvalidate(*l);
  return kNone;
}

// (layer, target, n) in rotation mode 1 (stop at the target) or 2 (turn on
// at that speed); n = 0 turns the layer to the target at once and stops.
void RotateScrollRun(classGraphicLayer& l, int32_t target, int32_t n, int32_t mode) {
  CriticalSectionGuard lock(LayerLock);
  l.rotationTarget = target;
  if (n == 0) {
    LayerInvalidate(l);
    l.angle = target;
    l.rotationSpeed = 0;
    l.rotationMode = 0;
    LayerInvalidate(l);
    return;
  }
  // Mode 1 stops at the target; mode 2 keeps turning at this speed.
  l.rotationSpeed = (target - l.angle) / n;
  l.rotationMode = mode;
}

Result GraphicRotateScroll(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  classGraphicLayer* l = Find(e, argc, argv);
  if (!l || argc < 3) return kNone;
  RotateScrollRun(*l, argv[1].Int(), argv[2].Int(), 1);
  return kNone;
}

Result GraphicRotateScrollLoop(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  classGraphicLayer* l = Find(e, argc, argv);
  if (!l) return kNone;
  // One argument stops the rotation. Two arguments do nothing.
  if (argc == 1) {
    CriticalSectionGuard lock(LayerLock);
    l->rotationMode = 0;
    l->rotationTarget = 0;
    l->rotationSpeed = 0;
    LayerInvalidate(*l);
  } else if (argc >= 3) {
    RotateScrollRun(*l, argv[1].Int(), argv[2].Int(), 2);
  }
  return kNone;
}

// ---- Raster wave -----------------------------------------------------------

// (layer) turns the wave off; (layer, amplitude, half-waves, period [,
// decay ms]) turns it on, or changes the amplitude of a running wave over
// the decay time. A decay time of 0 means no decay (the rate stays 0).
Result GraphicRasterScroll(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  classGraphicLayer* l = Find(e, argc, argv);
  if (!l) return kNone;
  CriticalSectionGuard lock(LayerLock);
  if (argc == 1) {
    LayerInvalidate(*l);
    l->raster = 0;
    return kNone;
  }
  // Only the 4 and 5 argument forms start or change a wave; 2, 3 and more than 5 arguments are
  // ignored.
  if (argc != 4 && argc != 5) return kNone;
  const int32_t amplitude = argv[1].Int();
  const int32_t decay = argc == 5 ? argv[4].Int() : 0;
  if (!l->raster) {
    l->raster = 1;
    l->rasterAmplitude = amplitude;
    l->rasterWaves = argv[2].Int();
    l->rasterPeriod = argv[3].Int();
    l->rasterPhase = 0;
    l->rasterDecayLeft = decay;
    // Example: amplitude 30 with decay 300 gives a rate of 0.1.
    l->rasterDecayRate = decay != 0 ? static_cast<double>(amplitude) / decay : 0.0;
  } else {
    // A running wave keeps its half-waves and period. The rate is counted from the old amplitude:
    // 10 to 30 over 200 ms gives 0.1. The new amplitude is then stored at once.
    l->rasterDecayRate =
        decay != 0 ? (static_cast<double>(amplitude) - static_cast<double>(l->rasterAmplitude)) / decay : 0.0;
    l->rasterDecayLeft = decay;
    l->rasterAmplitude = amplitude;
  }
  LayerInvalidate(*l);
  return kNone;
}

// ---- Layer scrolls -----------------------------------------------------------

// The scroll range from the current position to the target on one axis:
// from the target to current + 1 when the current value is not below it,
// else from the current value to the target.
void RangeToTarget(double current, int32_t target, int32_t& low, int32_t& high) {
  // Example: current 100.7 truncates to 100. A target of 40 gives 40..101, and a target of 200
  // gives 100..200.
  const int32_t c = LayerTruncate(current);
  if (c >= target) {
    low = target;
    high = LayerSaturate(int64_t{c} + 1);
  } else {
    low = c;
    high = target;
  }
}

// A scroll without speed would never reach the edge of its range (and a
// wait for it would never end): it stops the layer instead.
void StartScroll(classGraphicLayer& l, double vx, double vy, int32_t mode) {
  l.scrollVX = vx;
  l.scrollVY = vy;
  l.scrollMode = vx == 0 && vy == 0 ? 0 : mode;
}

void ScrollToTarget(classGraphicLayer& l, int32_t tx, int32_t ty, double vx, double vy) {
  // scrollBounds holds the x low, y low, x high and y high edges.
  RangeToTarget(l.x, tx, l.scrollBounds[0], l.scrollBounds[2]);
  RangeToTarget(l.y, ty, l.scrollBounds[1], l.scrollBounds[3]);
  StartScroll(l, vx, vy, 1);
}

// GraphicScroll (loop false) and GraphicScrollLoop (loop true). A time of 0
// ms moves the layer to its target at once; the 8-value form with a time of
// 0 has no speed and starts nothing; a speed of 0 stops the layer.
void ScrollRun(classScriptEngine& e, int32_t argc, const ScriptArg* argv, bool loop) {
  classGraphicLayer* l = Find(e, argc, argv);
  if (!l) return;
  CriticalSectionGuard lock(LayerLock);
  if (argc == 1 && !loop) {
    // A looping scroll is turned into one that stops at its range's edge.
    if (l->scrollMode == 2) l->scrollMode = 1;
    return;
  }
  // The forms (layer, ms, x, y) and (layer, ms, speed, x, y). The loop command ignores both.
  if ((argc == 4 || argc == 5) && !loop) {
    const int32_t n = argv[1].Int();
    const int32_t tx = argv[argc - 2].Int(), ty = argv[argc - 1].Int();
    const double dx = tx - l->x, dy = ty - l->y;
    // The 4-value form, no distance, or 0 ms moves by time through LayerScrollTo.
    if (argc == 4 || (dx == 0 && dy == 0) || n == 0) {
      LayerScrollTo(*l, tx, ty, n);
    } else {
      // The speed is spread along the direction of travel. Example: (0, 0) to (300, 400) with
      // speed 10 and n 1 gives a distance of 500 and a velocity of (6, 8).
      const double scale = std::fabs(static_cast<double>(argv[2].Int())) / std::sqrt(dx * dx + dy * dy);
      ScrollToTarget(*l, tx, ty, dx * scale / n, dy * scale / n);
    }
    return;
  }
  if (argc == 7 || argc == 8) {
    const int32_t at = argc - 7;  // index of the first value after the layer, less one
    double vx = argv[at + 1].Int(), vy = argv[at + 2].Int();
    // The 7-value form gives velocities in thousandths; the 8-value form divides them by its time
    // argument.
    if (argc == 7) {
      vx /= 1000.0;
      vy /= 1000.0;
    } else {
      const int32_t n = argv[1].Int();
      if (n == 0) return;
      vx /= n;
      vy /= n;
    }
    for (int i = 0; i < 4; ++i) l->scrollBounds[i] = argv[at + 3 + i].Int();
    StartScroll(*l, vx, vy, loop ? 2 : 1);
  }
}

Result GraphicScroll(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  ScrollRun(e, argc, argv, false);
  return kNone;
}
Result GraphicScrollLoop(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  ScrollRun(e, argc, argv, true);
  return kNone;
}

// Waits in 100 ms steps while any listed layer that exists is still moving
// (by `moving`), then takes the input given meanwhile.
template <typename Moving>
void WaitWhile(classScriptEngine& e, int32_t argc, const ScriptArg* argv, Moving moving) {
  for (;;) {
    // Stops as soon as one listed layer is found moving.
    bool any = false;
    {
      CriticalSectionGuard lock(LayerLock);
      for (int32_t i = 0; i < argc && !any; ++i)
        if (classGraphicLayer* l = LayerCommandFind(e, argv[i].Int())) any = moving(*l);
    }
    // A leave request or a skip also ends the wait.
    if (!any || LayerCommandWaitEnded(e)) break;
    SleepMs(100);
    // Each step passes the engine's pause gate, so a pause holds the wait.
    e.PauseGate.Pass();
  }
  LayerCommandConsumeInput(e);
}

// A hidden layer does not scroll (the frame tick moves visible layers only),
// so it is not waited for.
Result GraphicScrollWait(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  WaitWhile(e, argc, argv, [](const classGraphicLayer& l) { return l.scrollMode == 1 && l.visible == 1; });
  return kNone;
}

Result GraphicTransmittanceScrollWait(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  // Layers are waited on while they still have a transmittance speed, whether hidden or shown.
  WaitWhile(e, argc, argv, [](const classGraphicLayer& l) { return l.transmittanceSpeed != 0; });
  return kNone;
}

// ---- Cache, text, colour effects -------------------------------------------

Result GraphicCache(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (!e.layer_manager || argc < 1) return kNone;
  // The cache is built at the game's width and height.
  LayerManagerCacheBuild(*e.layer_manager, argv[0].Int(), theAppState.game_width, theAppState.game_height);
  return kNone;
}

Result GraphicCacheDelete(classScriptEngine& e, int32_t, const ScriptArg*) {
  if (e.layer_manager) LayerManagerCacheDelete(*e.layer_manager);
  return kNone;
}

Result GraphicTextRect(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  classGraphicLayer* l = Find(e, argc, argv);
  if (!l || argc < 5) return kNone;
  CriticalSectionGuard lock(LayerLock);
  l->textRect = SurfaceRect{argv[1].Int(), argv[2].Int(), argv[3].Int(), argv[4].Int()};
  // A new text rectangle sends the text cursor home.
  LayerTextHome(*l);
  return kNone;
}

// The no-wait mark that message output reads (game/message.h).
Result GraphicTextNoWait(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  classGraphicLayer* l = Find(e, argc, argv);
  if (!l) return kNone;
  // With no value given, the mark is set.
  LayerTextNoWait(*l) = argc == 1 ? 1 : (argv[1].Int() != 0 ? 1 : 0);
  return kNone;
}

Result PositionRun(classScriptEngine& e, int32_t argc, const ScriptArg* argv, bool x) {
  // Only the one-argument form answers; a missing layer answers 0.
  if (argc != 1) return kNone;
  classGraphicLayer* l = Find(e, argc, argv);
  if (!l) return ScriptValue::Integer(0);
  CriticalSectionGuard lock(LayerLock);  // the frame tick moves scrolling layers
  return ScriptValue::Integer(LayerTruncate(x ? l->x : l->y));
}

Result GraphicPositionX(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  return PositionRun(e, argc, argv, true);
}
Result GraphicPositionY(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  return PositionRun(e, argc, argv, false);
}

template <void (*Set)(classGraphicLayer&, uint32_t)>
Result ColourRun(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  classGraphicLayer* l = Find(e, argc, argv);
  if (!l || argc != 2) return kNone;
  CriticalSectionGuard lock(LayerLock);
  // The colour is passed as its unsigned 32-bit pattern.
  Set(*l, static_cast<uint32_t>(argv[1].Int()));
  return kNone;
}

template <void (*Set)(classGraphicLayer&, uint8_t)>
Result EffectRun(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  classGraphicLayer* l = Find(e, argc, argv);
  if (!l || argc != 2) return kNone;
  CriticalSectionGuard lock(LayerLock);
  // Any nonzero value turns the effect on.
  Set(*l, argv[1].Int() != 0 ? 1 : 0);
  return kNone;
}

// (layer, slot): slots beyond the 16 font slots are refused.
Result FontSet(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  classGraphicLayer* l = Find(e, argc, argv);
  const int32_t slot = Arg(argc, argv, 1);
  if (!l || argc < 2 || slot < 0 || slot >= kFontSlotCount) return kNone;
  l->fontSlot = slot;
  return kNone;
}

}  // namespace

// ---- Shared ----------------------------------------------------------------

void LayerScrollTo(classGraphicLayer& l, int32_t x, int32_t y, int32_t ms) {
  CriticalSectionGuard lock(LayerLock);
  // No movement leaves any running scroll as it is.
  const double dx = x - l.x, dy = y - l.y;
  if (dx == 0 && dy == 0) return;
  // 0 ms stops any scroll and puts the layer in place at once.
  if (ms == 0) {
    l.scrollMode = 0;
    LayerSetPosition(l, x, y);
    return;
  }
  // The velocity is per millisecond. Example: (0, 0) to (100, 50) over 500 ms gives (0.2, 0.1).
  ScrollToTarget(l, x, y, dx / ms, dy / ms);
}

classGraphicLayer* LayerCommandFind(classScriptEngine& e, int32_t n) {
  return e.layer_manager ? LayerFind(*e.layer_manager, n) : nullptr;
}

void LayerCommandRender(classScriptEngine& e) {
  // The render is left out only while smooth drawing is skipped during a skip.
  if (theAppState.SkipDrawSmooth && SkipCheck(e)) return;
  WindowRenderLocked(theMainWindow);
}

bool LayerCommandWaitEnded(classScriptEngine& e) {
  if (theAppState.LeaveRequested()) return true;
  // A wait ends on a leave request, or in skip mode 2 while skipping.
  return e.top && e.top->skip_mode == 2 && SkipCheck(e);
}

void LayerCommandConsumeInput(classScriptEngine& e) {
  // In skip mode 2 the input is left for the skip.
  if (e.top && e.top->skip_mode == 2) return;
  theMainWindow.decide.Take();
  theMainWindow.left_button.Take();
  theMainWindow.window_erase.Take();
  theMainWindow.right_button.Take();
}

void LayerCommandsRegister() {
  // Each script name maps to one handler; the load forms differ only in the hide flag and the
  // blend.
  CommandTableSetHandler("GraphicLoad", GraphicLoadAs<false, LoadBlend::kPlain>);
  CommandTableSetHandler("GraphicLoadADD", GraphicLoadAs<false, LoadBlend::kAdd>);
  CommandTableSetHandler("GraphicLoadSUB", GraphicLoadAs<false, LoadBlend::kSub>);
  CommandTableSetHandler("GraphicLoadHide", GraphicLoadAs<true, LoadBlend::kPlain>);
  CommandTableSetHandler("GraphicLoadHideADD", GraphicLoadAs<true, LoadBlend::kAdd>);
  CommandTableSetHandler("GraphicLoadHideSUB", GraphicLoadAs<true, LoadBlend::kSub>);
  CommandTableSetHandler("GraphicMove", GraphicMove);
  CommandTableSetHandler("GraphicShow", GraphicShow);
  CommandTableSetHandler("GraphicHide", GraphicHide);
  CommandTableSetHandler("GraphicVisible", GraphicVisible);
  CommandTableSetHandler("GraphicDelete", GraphicDelete);
  CommandTableSetHandler("GraphicRefresh", GraphicRefresh);
  CommandTableSetHandler("GraphicSwap", GraphicSwap);
  CommandTableSetHandler("GraphicCopy", GraphicCopy);
  CommandTableSetHandler("GraphicCopy2", GraphicCopy2);
  CommandTableSetHandler("GraphicFilter", GraphicFilter);
  CommandTableSetHandler("GraphicTransmittance", GraphicTransmittance);
  CommandTableSetHandler("GraphicTransmittanceScroll", GraphicTransmittanceScroll);
  CommandTableSetHandler("GraphicScale", GraphicScale);
  CommandTableSetHandler("GraphicScaleCenter", GraphicScaleCenter);
  CommandTableSetHandler("GraphicScaleScroll", GraphicScaleScroll);
  CommandTableSetHandler("GraphicRotate", GraphicRotate);
  CommandTableSetHandler("GraphicRotateCenter", GraphicRotateCenter);
  CommandTableSetHandler("GraphicRotateScroll", GraphicRotateScroll);
  CommandTableSetHandler("GraphicRotateScrollLoop", GraphicRotateScrollLoop);
  CommandTableSetHandler("GraphicRasterScroll", GraphicRasterScroll);
  CommandTableSetHandler("GraphicScroll", GraphicScroll);
  CommandTableSetHandler("GraphicScrollLoop", GraphicScrollLoop);
  CommandTableSetHandler("GraphicScrollWait", GraphicScrollWait);
  CommandTableSetHandler("GraphicTransmittanceScrollWait", GraphicTransmittanceScrollWait);
  CommandTableSetHandler("GraphicCache", GraphicCache);
  CommandTableSetHandler("GraphicCacheDelete", GraphicCacheDelete);
  CommandTableSetHandler("GraphicTextRect", GraphicTextRect);
  CommandTableSetHandler("GraphicTextNoWait", GraphicTextNoWait);
  CommandTableSetHandler("GraphicPositionX", GraphicPositionX);
  CommandTableSetHandler("GraphicPositionY", GraphicPositionY);
  CommandTableSetHandler("GraphicAddColor", ColourRun<LayerSetAddColor>);
  CommandTableSetHandler("GraphicSubColor", ColourRun<LayerSetSubColor>);
  CommandTableSetHandler("GraphicSepia", EffectRun<LayerSetSepia>);
  CommandTableSetHandler("GraphicMonochrome", EffectRun<LayerSetMonochrome>);
  CommandTableSetHandler("GraphicNegaposi", EffectRun<LayerSetNegaposi>);
  CommandTableSetHandler("FontSet", FontSet);
}
