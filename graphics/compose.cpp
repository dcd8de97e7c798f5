#include "graphics/compose.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/app_state.h"
#include "graphics/font.h"
#include "graphics/frame_sync.h"
#include "graphics/image.h"
#include "graphics/layer_tick.h"
#include "graphics/surface_pack.h"

namespace {

constexpr double kPi = 3.141592653589793;

int32_t ToInt(double v) { return LayerTruncate(v); }

bool HasMask(int32_t kind) {
  return kind == kSurfaceMask || kind == kSurfaceAdditive || kind == kSurfaceSubtractive;
}

void DrawWhole(classSurface& target, int32_t x, int32_t y, const classSurface& s, const SurfaceRect& clip, int32_t t,
               uint32_t flags) {
  if (flags & kComposeShadow) SurfaceBltBasicClipped(&target, x, y, &s, 0, 0, s.width, s.height, clip, t);
  else SurfaceBltClipped(&target, x, y, &s, 0, 0, s.width, s.height, clip, t);
}

void DrawRaster(classGraphicLayer& l, classSurface& target, const SurfaceRect& clip, int32_t t) {
  const classSurface& img = l.image;
  const int32_t H = img.height, W = img.width;
  if (H <= 0) return;
  const double A = l.rasterDecayLeft > 0 ? l.rasterAmplitude - l.rasterDecayRate * l.rasterDecayLeft
                                         : static_cast<double>(l.rasterAmplitude);
  const double phase = std::isfinite(l.rasterPhase) ? std::clamp(l.rasterPhase, -9.0e15, 9.0e15) : 0.0;
  const int64_t p = static_cast<int64_t>(phase);
  const double waves = static_cast<double>(l.rasterWaves) / H;
  const int32_t x = ToInt(l.x), y = ToInt(l.y);
  for (int32_t j = 0; j < H; ++j) {
    const int32_t shift = ToInt(std::sin(waves * static_cast<double>(p + j) * 3.141592) * A);
    SurfaceBltClipped(&target, LayerSaturate(static_cast<int64_t>(x) + shift), LayerSaturate(static_cast<int64_t>(y) + j),
                      &img, 0, j, W, j + 1, clip, t);
  }
}

// Snaps a fast turn to a quarter or half step, as the rotation cache is
// rebuilt; answers the angle to draw.
double SnapAngle(const classGraphicLayer& l, double angle) {
  const double stored = l.cacheKeys.angle;
  if (!(std::fabs(angle - stored) > 500 && l.rotationMode != 0 && l.rotationSpeed > 4)) return angle;
  auto t = [](int64_t v) { return (v / 500) * 500; };
  auto r = [&](int64_t v) { return std::llabs(v - t(v)); };
  if (!std::isfinite(stored) || !std::isfinite(angle) || std::fabs(stored) > 9.0e15 || std::fabs(angle) > 9.0e15)
    return angle;
  const int64_t rs = static_cast<int64_t>(stored), ra = static_cast<int64_t>(angle);
  auto mid = [&](int64_t v) { return r(v) >= 200 && r(v) <= 300; };
  auto edge = [&](int64_t v) { return (r(v) >= 0 && r(v) <= 50) || (r(v) >= 450 && r(v) <= 500); };
  if (mid(rs) && mid(ra)) return static_cast<double>(t(ra));
  if (edge(rs) && edge(ra)) return static_cast<double>(t(ra) - 250);
  return angle;
}

// Stretches the whole image into the scale cache (and its mask for masked
// kinds); false when the size cannot be made.
bool BuildScaleCache(classGraphicLayer& l) {
  classSurface& img = l.image;
  classSurface& sc = l.scaleCache;
  const int32_t nw = ToInt(l.scaleX * img.width), nh = ToInt(l.scaleY * img.height);
  if (!SurfaceSizeValid(nw, nh) || !img.colourBits) {
    sc.Release();
    return false;
  }
  if (!sc.colourBits || sc.width != nw || sc.height != nh) {
    sc.Release();
    if (!sc.Create(nw, nh, 32)) return false;
  }
  const int32_t kind = img.kind;
  img.kind = kSurfaceOpaque;
  SurfaceStretchBlt(&sc, 0, 0, nw, nh, &img, 0, 0, img.width, img.height);
  if (HasMask(kind) && img.maskBits) {
    sc.CreateMask();
    sc.SwapBuffers();
    img.SwapBuffers();
    SurfaceStretchBlt(&sc, 0, 0, nw, nh, &img, 0, 0, img.width, img.height);
    sc.SwapBuffers();
    img.SwapBuffers();
  }
  img.kind = kind;
  sc.kind = kind;
  return true;
}

void BuildRotationCache(classSurface& rc, classSurface& R, double d, int32_t side, double half, double theta) {
  if (!rc.colourBits || rc.width != side || rc.height != side) {
    rc.Release();
    if (!rc.Create(side, side, 32)) return;
  }
  const int32_t kind = R.kind;
  R.kind = kSurfaceOpaque;
  const double c = std::cos(theta), s = std::sin(theta);
  const double bx = half - (d + 1 - R.width) * 0.5, by = half - (d + 1 - R.height) * 0.5;
  const int32_t limit = std::min(side, ToInt(std::ceil(d + 1)));
  // Source position of each cache pixel (stored rows); -1 when outside.
  std::vector<int64_t> from(static_cast<size_t>(side) * static_cast<size_t>(side), -1);
  for (int32_t j = 0; j < limit; ++j) {
    for (int32_t k = 0; k < limit; ++k) {
      if (!(k < d + 1 && j < d + 1)) continue;
      const int32_t sx = ToInt(c * (k - half) - s * (j - half) + bx);
      const int32_t sy = ToInt(s * (k - half) + c * (j - half) + by);
      if (sx < 0 || sy < 0 || sx >= R.width || sy >= R.height) continue;
      const size_t at = static_cast<size_t>(j) * static_cast<size_t>(side) + static_cast<size_t>(k);
      from[at] = static_cast<int64_t>(sy) * R.width + sx;
      rc.colourBits[at] = R.colourBits[from[at]];
    }
  }
  rc.CreateMask();
  const bool masked = HasMask(kind) && R.maskBits;
  for (int32_t j = 0; j < limit; ++j) {
    for (int32_t k = 0; k < limit; ++k) {
      if (!(k < d + 1 && j < d + 1)) continue;
      const size_t at = static_cast<size_t>(j) * static_cast<size_t>(side) + static_cast<size_t>(k);
      if (from[at] < 0) rc.maskBits[at] = 0xFFFFFF;
      else rc.maskBits[at] = masked ? R.maskBits[from[at]] : 0;
    }
  }
  R.kind = kind;
  rc.kind = kSurfaceMask;
}

void DrawTransformed(classGraphicLayer& l, classSurface& target, const SurfaceRect& clip, int32_t t, uint32_t flags) {
  l.transformOffsetX = l.transformOffsetY = 0;
  double g = 1, h = 1;
  classSurface* S = nullptr;
  LayerCacheKeys now{l.zoom, l.scaleX, l.scaleY, l.scaleCentreX, l.scaleCentreY, l.angle, l.rotationCentreX,
                     l.rotationCentreY};
  const bool match = now == l.cacheKeys;

  // Scale cache.
  if (match && l.scaleCache.colourBits) {
    if (l.zoom == 1) S = &l.scaleCache;
  } else if (l.zoom == 1) {
    if (BuildScaleCache(l)) S = &l.scaleCache;
  }
  if (S) {
    l.transformOffsetX += l.scaleCentreX * l.scaleX - l.scaleCentreX;
    l.transformOffsetY += l.scaleCentreY * l.scaleY - l.scaleCentreY;
    g = l.scaleX;
    h = l.scaleY;
  } else if (l.zoom == 1) {
    // Scaled to nothing: nothing to draw.
    l.cacheKeys = now;
    return;
  }

  // Rotation cache.
  classSurface& R = S ? *S : l.image;
  const double d = std::sqrt(static_cast<double>(static_cast<int64_t>(R.width) * R.width +
                                                 static_cast<int64_t>(R.height) * R.height));
  const int32_t side = ToInt(d + 1);
  const double half = (d + 1) * 0.5;
  double drawnAngle = l.angle;
  double theta = l.angle / 1000 * kPi;
  bool rotated = false;
  if (match && l.rotationCache.colourBits) {
    rotated = l.angle != 0;
  } else if (l.angle != 0 && R.colourBits && SurfaceSizeValid(side, side)) {
    drawnAngle = SnapAngle(l, l.angle);
    theta = drawnAngle / 1000 * kPi;
    BuildRotationCache(l.rotationCache, R, d, side, half, theta);
    rotated = l.rotationCache.colourBits != nullptr;
  }
  now.angle = drawnAngle;
  l.cacheKeys = now;
  if (rotated) {
    const double cx = l.rotationCentreX, cy = l.rotationCentreY;
    const double ax = (side - R.width) / 2 + g * cx - half;
    const double ay = (side - R.height) / 2 + h * cy - half;
    l.transformOffsetX += ToInt(half + std::cos(theta) * ax - std::sin(theta) * ay) - g * cx;
    l.transformOffsetY += ToInt(half + std::sin(theta) * ax + std::cos(theta) * ay) - h * cy;
    S = &l.rotationCache;
  }
  if (!S) return;
  SurfacePackForDrawing(*S);
  DrawWhole(target, ToInt(l.x - l.transformOffsetX), ToInt(l.y - l.transformOffsetY), *S, clip, t, flags);
}

// Limits a sprite's drawing to the clip rectangle: outside it the target
// keeps what was composed before, so a soft-edged sprite is not blended
// over its own earlier picture. False when nothing is left.
bool ClipSprite(const SurfaceRect& clip, int32_t& x, int32_t& y, SurfaceRect& r) {
  int64_t dx = x, dy = y, sx = r.left, sy = r.top, sr = r.right, sb = r.bottom;
  if (dx < clip.left) { sx += clip.left - dx; dx = clip.left; }
  if (dy < clip.top) { sy += clip.top - dy; dy = clip.top; }
  if (dx + (sr - sx) > clip.right) sr = sx + (clip.right - dx);
  if (dy + (sb - sy) > clip.bottom) sb = sy + (clip.bottom - dy);
  if (sr <= sx || sb <= sy) return false;
  x = static_cast<int32_t>(dx);
  y = static_cast<int32_t>(dy);
  r = SurfaceRect{static_cast<int32_t>(sx), static_cast<int32_t>(sy), static_cast<int32_t>(sr), static_cast<int32_t>(sb)};
  return true;
}

// Whether composition passes over the layer altogether (image and sprites).
bool SkippedParticles(const classGraphicLayer& l, uint32_t flags) {
  return (flags & kComposeSkipParticles) && ParticleLayerTableHas(l.number);
}

// How a layer's image is drawn, sprites aside.
enum class ImageDraw { kNothing, kFilter, kTransformed, kWhole, kRaster };

ImageDraw DecideImageDraw(const classGraphicLayer& l, uint32_t flags) {
  if (SkippedParticles(l, flags) || l.visible != 1) return ImageDraw::kNothing;
  if (l.image.kind >= kLayerFilterSepia) return ImageDraw::kFilter;
  if (LayerAlphaOf(l.transmittance) >= 255) return ImageDraw::kNothing;
  const bool zoomed = l.zoom == 1 && (l.scaleX != 1.0 || l.scaleY != 1.0);
  if (l.angle != 0 || zoomed) return ImageDraw::kTransformed;
  if ((flags & kComposeShadow) || l.raster == 0 || theAppState.TransitionModeSetting < 1) return ImageDraw::kWhole;
  return ImageDraw::kRaster;
}

bool DrawsSprites(const classGraphicLayer& l, uint32_t flags) {
  if (SkippedParticles(l, flags) || l.visible != 1) return false;
  for (int32_t i = 0; i < l.spriteCount && i < kLayerSpriteSlots; ++i) {
    const classSprite* s = l.sprites[i].get();
    if (s && s->surface && s->visible) return true;
  }
  return false;
}

// The alpha that drawing a visible image layer leaves in the layer (its
// sprites draw with it).
void SetDrawAlpha(classGraphicLayer& l, uint32_t flags) {
  if (!SkippedParticles(l, flags) && l.visible == 1 && l.image.kind < kLayerFilterSepia)
    l.alpha = LayerAlphaOf(l.transmittance);
}

// What a layer draws in LayerManagerCompose, as far as banding cares.
enum class LayerDraw { kNothing, kImageOnly, kImageThenSprites, kOther };

// kImageOnly: the layer draws exactly one clipped blit of its own image
// (no transform, no raster wave, no filter, no sprite). kImageThenSprites:
// that blit, then its sprites over it (a text window, a history page).
// kNothing: it draws nothing at all.
LayerDraw ClassifyLayer(const classGraphicLayer& l, const classSurface& target, uint32_t flags) {
  const ImageDraw image = DecideImageDraw(l, flags);
  const bool sprites = DrawsSprites(l, flags);
  if (image == ImageDraw::kNothing) return sprites ? LayerDraw::kOther : LayerDraw::kNothing;
  if (image != ImageDraw::kWhole) return LayerDraw::kOther;
  // A visible layer without a picture (the text windows' layers before
  // anything is drawn into them) draws nothing and leaves the run whole.
  if (!l.image.colourBits || l.image.width <= 0 || l.image.height <= 0 || l.image.kind == kSurfaceEmpty)
    return sprites ? LayerDraw::kOther : LayerDraw::kNothing;
  if (l.image.colourBits == target.colourBits) return LayerDraw::kOther;
  return sprites ? LayerDraw::kImageThenSprites : LayerDraw::kImageOnly;
}

// Draws the layer's visible sprites, in order, with the alpha its image left.
void DrawSprites(classGraphicLayer& l, classSurface& target, const SurfaceRect& clip, uint32_t flags) {
  if (!DrawsSprites(l, flags)) return;
  for (int32_t i = 0; i < l.spriteCount && i < kLayerSpriteSlots; ++i) {
    classSprite* s = l.sprites[i].get();
    if (s && s->surface && s->visible) LayerDrawSprite(l, *s, target, flags, &clip);
  }
}

// Draws one layer: its image as DecideImageDraw says, then its sprites.
void DrawLayer(classGraphicLayer& l, classSurface& target, const SurfaceRect& clip, uint32_t flags) {
  SetDrawAlpha(l, flags);
  switch (DecideImageDraw(l, flags)) {
    case ImageDraw::kNothing:
      break;
    case ImageDraw::kFilter:
      if (l.image.kind == kLayerFilterSepia) SurfaceFilterSepia(&target, clip);
      else if (l.image.kind == kLayerFilterMonochrome) SurfaceFilterGrey(&target, clip);
      else if (l.image.kind == kLayerFilterNegative) SurfaceFilterNegative(&target, clip);
      break;
    case ImageDraw::kTransformed:
      DrawTransformed(l, target, clip, l.alpha, flags);
      break;
    case ImageDraw::kWhole:
      SurfacePackForDrawing(l.image);
      DrawWhole(target, ToInt(l.x), ToInt(l.y), l.image, clip, l.alpha, flags & kComposeShadow);
      break;
    case ImageDraw::kRaster:
      DrawRaster(l, target, clip, l.alpha);
      break;
  }
  DrawSprites(l, target, clip, flags);
}

// Rows per band: the band of the target stays in the cache while every
// layer of a run is drawn into it.
constexpr int32_t kBandRows = 64;

// Draws a run of image-only layers. Each blit changes a pixel from that
// pixel's old value and the layer's pixels above it alone, so every target
// pixel goes through the same blits in the same order as when the layers
// are drawn one after another: a target row at a time through all of them
// (SurfaceBltStackClipped), or, for shadows, band by band.
void DrawBands(const std::vector<classGraphicLayer*>& run, classSurface& target, const SurfaceRect& clip,
               uint32_t flags) {
  if (!(flags & kComposeShadow)) {
    std::vector<SurfaceStackItem> stack;
    for (const classGraphicLayer* l : run) stack.push_back(SurfaceStackItem{&l->image, ToInt(l->x), ToInt(l->y), l->alpha});
    if (SurfaceBltStackClipped(&target, stack.data(), stack.size(), clip)) return;
  }
  for (int32_t top = clip.top; top < clip.bottom;) {
    const int32_t bottom = clip.bottom - top > kBandRows ? top + kBandRows : clip.bottom;
    const SurfaceRect band{clip.left, top, clip.right, bottom};
    for (classGraphicLayer* l : run)
      DrawWhole(target, ToInt(l->x), ToInt(l->y), l->image, band, l->alpha, flags & kComposeShadow);
    top = bottom;
  }
}

// Draws the layers from `from` up to, not including, `end` band by band:
// the image-only ones in `run`, the others draw nothing but leave their
// alpha as drawing them one by one does.
void DrawRun(classGraphicLayer* from, classGraphicLayer* end, const std::vector<classGraphicLayer*>& run,
             classSurface& target, const SurfaceRect& clip, uint32_t flags) {
  for (classGraphicLayer* l = from; l != end; l = l->next) SetDrawAlpha(*l, flags);
  for (classGraphicLayer* l : run) SurfacePackForDrawing(l->image);
  DrawBands(run, target, clip, flags);
}

}  // namespace

bool ParticleLayerTableHas(int32_t number) {
  for (int32_t n : ParticleLayerTable)
    if (n == number && n != -1) return true;
  return false;
}

void LayerDrawSprite(classGraphicLayer& l, classSprite& s, classSurface& target, uint32_t flags,
                     const SurfaceRect* clip) {
  classSurface* src = s.surface;
  if (s.kind == kSpriteOriginalFont) {
    src = &OriginalFontSurface;
    SurfaceFillRect(&OriginalFontSurface, s.source, FontResolveColour(s.textColour));
  }
  if (!src) return;
  int32_t t = l.transmittance <= 0 ? 0 : (l.transmittance >= 1000 ? 255 : l.alpha);
  if (l.spritesIgnoreTransmittance) t = 0;
  int32_t x = ToInt(static_cast<float>(l.x - l.drawOffsetX + s.x));
  int32_t y = ToInt(static_cast<float>(l.y - l.drawOffsetY + s.y));
  SurfaceRect r = s.source;
  if (clip && !ClipSprite(*clip, x, y, r)) return;
  if (l.throughWorkSurface == 1 && l.workSurface.colourBits)
    SurfaceBltBlendMask(&target, x, y, src, r.left, r.top, r.right, r.bottom, t, &l.workSurface);
  else if (flags & kComposeShadow)
    SurfaceBltBasic(&target, x, y, src, r.left, r.top, r.right, r.bottom, t);
  else {
    // Sprite pictures (button sheets, glyphs) stay the same for many frames:
    // drawn from packed copies as layer images are.
    SurfacePackForDrawing(*src);
    SurfaceBlt(&target, x, y, src, r.left, r.top, r.right, r.bottom, t);
  }
}

bool LayerManagerCompose(classGraphicLayerManager& m, classSurface& target, const SurfaceRect& clip, int32_t highest,
                         int32_t lowest, uint32_t flags) {
  if (theAppState.skip_no_draw) return true;
  if (clip.right <= clip.left || clip.bottom <= clip.top) return false;
  classGraphicLayer* l = m.first;
  while (l && l->number < lowest) l = l->next;
  if (m.cache) {
    SurfaceBltClipped(&target, 0, 0, m.cache.get(), 0, 0, m.cache->width, m.cache->height, clip, 0);
    if (!l) return true;
    while (l && l->number <= m.cacheBound) l = l->next;
  }
  // A run of two or more layers that each draw only their image goes band by
  // band; a layer that draws its image and then sprites ends a run, its
  // image drawn with the run's and its sprites after them all. Each layer is
  // looked at once.
  std::vector<classGraphicLayer*> run;
  while (l && l->number <= highest) {
    run.clear();
    classGraphicLayer* r = l;
    classGraphicLayer* withSprites = nullptr;
    for (; r && r->number <= highest; r = r->next) {
      const LayerDraw what = ClassifyLayer(*r, target, flags);
      if (what == LayerDraw::kOther) break;
      if (what != LayerDraw::kNothing) run.push_back(r);
      if (what == LayerDraw::kImageThenSprites) {
        withSprites = r;
        r = r->next;
        break;
      }
    }
    if (run.size() >= 2) {
      DrawRun(l, r, run, target, clip, flags);
      if (withSprites) DrawSprites(*withSprites, target, clip, flags);
      l = r;
      continue;
    }
    // Too few for a run: the layers scanned one by one, then the one that
    // stopped the scan.
    for (; l != r; l = l->next) DrawLayer(*l, target, clip, flags);
    if (!withSprites && l && l->number <= highest) {
      DrawLayer(*l, target, clip, flags);
      l = l->next;
    }
  }
  return true;
}

bool LayerManagerComposeAllLocked(classGraphicLayerManager& m, classSurface& target, const SurfaceRect& clip) {
  CriticalSectionGuard lock(LayerLock);
  return LayerManagerCompose(m, target, clip, INT32_MAX, INT32_MIN, 0);
}

bool LayerManagerComposeAll(classGraphicLayerManager& m, classSurface& target, const SurfaceRect& clip) {
  return LayerManagerCompose(m, target, clip, INT32_MAX, INT32_MIN, 0);
}

// The screen-effect mode in which no transition or effect runs.
constexpr int32_t kTransitionModeNone = -1;

uint32_t LayerWindowComposeFlags() {
  const bool effects_off = theAppState.TransitionModeSetting.load() == kTransitionModeNone;
  return effects_off && ParticleEffectState.mode != 0 ? kComposeSkipParticles : 0;
}

bool LayerManagerComposeParticleLayers(classGraphicLayerManager& m, classSurface& target, const SurfaceRect& clip) {
  for (classGraphicLayer* l = m.last; l; l = l->previous) {
    if (l->visible != 1 || !ParticleLayerTableHas(l->number)) continue;
    l->throughWorkSurface = 1;
    LayerManagerCompose(m, target, clip, l->number, l->number, 0);
    l->throughWorkSurface = 0;
  }
  return true;
}
