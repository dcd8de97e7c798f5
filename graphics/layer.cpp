/*
 * Keeps graphic layers in a doubly linked list ordered by layer number, each owning an image,
 * scale and rotation caches, a work surface and a fixed array of sprite slots that is kept
 * compacted and sorted by z. Moving, showing, loading and editing a layer or its sprites widens
 * the manager's dirty rectangle, which the drawing side takes and clears with
 * LayerManagerTakeDirty. Text is put one glyph sprite per character at a cursor that advances,
 * wraps inside the layer's text rectangle and sets pageFull near its bottom. Colour effects reload
 * the picture from its file and reapply every filter, so effects never stack. Most mutators take
 * LayerLock; LayerLoadImage is the locked wrapper of LayerLoadImageUnlocked.
 */
#include "graphics/layer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/app_state.h"
#include "graphics/compose.h"
#include "graphics/font.h"
#include "graphics/frame_sync.h"
#include "graphics/image.h"
#include "platform/msgbox.h"
#include "platform/sjis.h"
#include "platform/win_codes.h"

namespace {

// The white the window's surfaces are made in and composed over.
constexpr uint32_t kCacheBackground = 0xFFFFFF;

// Right and bottom are exclusive, so a rectangle with zero or negative width or height counts as
// empty.
bool RectEmpty(const SurfaceRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// An all-zero text rectangle means the layer has no text bounds: WrapsAt and LayerNewLine then
// never wrap or fill the page.
bool RectAllZero(const SurfaceRect& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

// Truncates toward zero; NaN gives 0 and values beyond int32 clamp to its limits (see
// LayerTruncate).
int32_t ToInt(double v) { return LayerTruncate(v); }

// Sprite coordinates are relative to the layer, so the rectangle is offset by the truncated layer
// position, summed in 64 bits and saturated so it cannot wrap. Example: layer x 10.7 gives 10;
// sprite x 5, width 20 invalidates 15 to 35. A layer without a manager invalidates nothing.
void InvalidateSpriteRect(classGraphicLayer& l, const classSprite& s) {
  if (!l.manager) return;
  const int64_t lx = static_cast<int64_t>(ToInt(l.x)) + s.x, ly = static_cast<int64_t>(ToInt(l.y)) + s.y;
  LayerManagerInvalidate(*l.manager, LayerSaturate(lx), LayerSaturate(ly), LayerSaturate(lx + s.width),
                         LayerSaturate(ly + s.height));
}

// The caller must already have unlinked the layer. Each sprite's area is invalidated before it is
// destroyed, so the screen is redrawn where it was.
void DestroyLayer(classGraphicLayer* l) {
  for (auto& s : l->sprites) {
    if (!s) continue;
    InvalidateSpriteRect(*l, *s);
    SpriteDestroy(*s);
    s.reset();
  }
  l->spriteCount = 0;
  l->rotationCache.Release();
  l->scaleCache.Release();
  l->workSurface.Release();
  l->image.Release();
  delete l;  // layers are owned by their manager's list
}

// Null for a slot outside 0..kFontSlotCount-1; callers then put nothing or treat the cell size as
// zero.
classFont* SlotOf(int32_t slot) {
  if (slot < 0 || slot >= kFontSlotCount) return nullptr;
  return &FontSlots[slot];
}

// Whether a cursor at x wraps to the next line: the next glyph, taken as
// `edge` wide, would reach the text rectangle's right edge. A rectangle of
// all zeros has no edge.
bool WrapsAt(const classGraphicLayer& l, int64_t x, int32_t edge) {
  // Example: right edge 640, x 620, edge 20: 640 >= 640, so the cursor wraps.
  return !RectAllZero(l.textRect) && x + edge >= l.textRect.right;
}

// How far a character moves the cursor: half a cell for a single-byte
// character, a cell for a double-byte one; a font without a cell width
// moves by the glyph's own width.
int32_t CharAdvance(int32_t cellWidth, bool doubleByte, int32_t glyphWidth) {
  // Example: cell width 24 moves 12 for a single-byte character and 24 for a double-byte one.
  if (cellWidth < 1) return glyphWidth;
  return doubleByte ? cellWidth : cellWidth / 2;
}

// A lead byte followed by the terminating zero counts as single-byte, so reading text[1] never
// passes the string's end.
bool IsDoubleByte(const char* text) { return SjisIsLeadByte(static_cast<uint8_t>(text[0])) && text[1]; }

// Places the cursor after a glyph of advance a and, at the right edge of the
// text rectangle, on the next line (line height b).
void AdvanceCursor(classGraphicLayer& l, int32_t a, int32_t edge, int32_t b) {
  l.cursorX = LayerSaturate(static_cast<int64_t>(l.cursorX) + a);
  // lastEnd keeps where the glyph ended before any wrap; after a wrap cursorX differs from
  // lastEndX, which makes a following LayerNewLine add no second line.
  l.lastEndX = l.cursorX;
  l.lastEndY = l.cursorY;
  if (!WrapsAt(l, l.cursorX, edge)) return;
  l.cursorY = LayerSaturate(static_cast<int64_t>(l.cursorY) + b);
  l.cursorX = l.textRect.left;
  // The page is full when one more line would reach the bottom. Example: cursorY 440 after the
  // wrap, line height 24, bottom 464: 464 >= 464 sets pageFull.
  if (static_cast<int64_t>(l.cursorY) + b >= l.textRect.bottom) l.pageFull = 1;
}

// c holds blue in bits 16-23 and red in the low byte, while pixels hold red in bits 16-23; each
// channel is clamped to 0..255. Example: red 200 plus 100 gives 255, green 30 minus 50 gives 0.
void ApplyAddSub(classSurface& img, uint32_t c, bool add) {
  // Only surfaces of kind 1 to 5 that have pixels are changed.
  if (!img.colourBits || img.kind <= 0 || img.kind > 5) return;
  const int32_t cb = static_cast<int32_t>((c >> 16) & 0xFF), cg = static_cast<int32_t>((c >> 8) & 0xFF),
                cr = static_cast<int32_t>(c & 0xFF);
  // The pixel count is multiplied in size_t so large pictures do not overflow int32.
  const size_t n = static_cast<size_t>(img.width) * static_cast<size_t>(img.height);
  img.Changed();
  for (size_t i = 0; i < n; ++i) {
    uint32_t p = img.colourBits[i];
    int32_t b = static_cast<int32_t>(p & 0xFF), g = static_cast<int32_t>((p >> 8) & 0xFF),
            r = static_cast<int32_t>((p >> 16) & 0xFF);
    if (add) {
      b = std::min(255, b + cb); g = std::min(255, g + cg); r = std::min(255, r + cr);
    } else {
      b = std::max(0, b - cb); g = std::max(0, g - cg); r = std::max(0, r - cr);
    }
    img.colourBits[i] = static_cast<uint32_t>(b) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(r) << 16);
  }
}

}  // namespace

// v != v is true only for NaN. The bounds are the int32 limits, so the cast below is always in
// range and truncates toward zero: -3.7 gives -3.
int32_t LayerTruncate(double v) {
  if (v != v) return 0;
  if (v <= -2147483648.0) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// Maps a 0..1000 scale onto 0..255, truncating: 500 gives 127 (127.5), and 1000 or more clamps to
// 255.
int32_t LayerAlphaOf(double t) {
  if (t <= 0) return 0;
  if (t >= 1000) return 255;
  return static_cast<int32_t>(t * 0.255);
}

// Destroying the manager destroys every layer left in its list.
classGraphicLayerManager::~classGraphicLayerManager() { LayerManagerDeleteAll(*this); }

// ---- Manager ------------------------------------------------------------

classGraphicLayer* LayerCreate(classGraphicLayerManager& m, int32_t n) {
  // The new layer goes before the first layer numbered above n, so the list stays in ascending
  // order and equal numbers keep their creation order. Example: numbers 1,3,3,5 with n 3 put it
  // before 5. Duplicates are not refused; LayerFind returns the first match.
  CriticalSectionGuard lock(LayerLock);
  auto* l = new classGraphicLayer();  // owned by the manager's list
  l->number = n;
  l->manager = &m;
  classGraphicLayer* after = m.first;
  while (after && after->number <= n) after = after->next;
  if (after) {
    l->next = after;
    l->previous = after->previous;
    if (after->previous) after->previous->next = l;
    else m.first = l;
    after->previous = l;
  } else {
    l->previous = m.last;
    if (m.last) m.last->next = l;
    else m.first = l;
    m.last = l;
  }
  return l;
}

// Takes no lock; returns the first layer in list order with number n, or null.
classGraphicLayer* LayerFind(classGraphicLayerManager& m, int32_t n) {
  for (classGraphicLayer* l = m.first; l; l = l->next)
    if (l->number == n) return l;
  return nullptr;
}

void LayerDelete(classGraphicLayerManager& m, int32_t n) {
  CriticalSectionGuard lock(LayerLock);
  classGraphicLayer* l = LayerFind(m, n);
  if (!l) return;
  // Sprites in any layer that draw from this layer's image are cut loose first, so none keeps a
  // pointer into the layer about to be deleted.
  for (classGraphicLayer* o = m.first; o; o = o->next)
    for (auto& s : o->sprites)
      if (s && s->surface == &l->image) s->surface = nullptr;
  if (l->previous) l->previous->next = l->next;
  else m.first = l->next;
  if (l->next) l->next->previous = l->previous;
  else m.last = l->previous;
  DestroyLayer(l);
}

void LayerManagerDeleteAll(classGraphicLayerManager& m) {
  // The list is emptied before destruction, so nothing walking it meets a half-destroyed layer; no
  // lock is taken here.
  classGraphicLayer* l = m.first;
  m.first = m.last = nullptr;
  while (l) {
    classGraphicLayer* next = l->next;
    DestroyLayer(l);
    l = next;
  }
}

void LayerManagerRedrawText(classGraphicLayerManager& m) {
  CriticalSectionGuard lock(LayerLock);
  // A glyph drawn again (a new colour, another face) is composed again where
  // it was and where it is now, for its size may change.
  for (classGraphicLayer* l = m.first; l; l = l->next)
    for (auto& s : l->sprites) {
      if (!s || s->kind != kSpriteText) continue;
      if (s->visible) InvalidateSpriteRect(*l, *s);
      s->RedrawText();
      if (s->visible) InvalidateSpriteRect(*l, *s);
    }
}

void LayerManagerInvalidate(classGraphicLayerManager& m, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  SurfaceRect r{x0, y0, x1, y1};
  // Example: dirty {0,0,10,10} plus {5,5,20,30} becomes {0,0,20,30}; an empty dirty rectangle is
  // simply replaced.
  if (RectEmpty(r)) return;  // the union with an empty rectangle changes nothing
  if (RectEmpty(m.dirty)) {
    m.dirty = r;
    return;
  }
  m.dirty.left = std::min(m.dirty.left, x0);
  m.dirty.top = std::min(m.dirty.top, y0);
  m.dirty.right = std::max(m.dirty.right, x1);
  m.dirty.bottom = std::max(m.dirty.bottom, y1);
}

void LayerManagerInvalidateAll(classGraphicLayerManager& m) {
  // Covers the whole game area.
  LayerManagerInvalidate(m, 0, 0, theAppState.game_width, theAppState.game_height);
}

SurfaceRect LayerManagerTakeDirty(classGraphicLayerManager& m) {
  // Hands the accumulated rectangle to the caller and resets it to empty; an empty result means
  // nothing needs redrawing.
  SurfaceRect r = m.dirty;
  m.dirty = SurfaceRect{};
  return r;
}

bool LayerManagerCacheBuild(classGraphicLayerManager& m, int32_t bound, int32_t width, int32_t height) {
  CriticalSectionGuard lock(LayerLock);
  // The old cache is dropped first, so a failed Create leaves no cache and cacheBound 0.
  m.cache.reset();
  m.cacheBound = 0;
  auto cache = std::make_unique<classSurface>();
  if (!cache->Create(width, height, 32)) return false;
  // The window's white shows where no cached layer draws, as it does
  // without the cache.
  SurfaceFill(cache.get(), kCacheBackground);
  // The rectangle spans the whole int32 range, so the composition is not clipped by position.
  SurfaceRect all{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  LayerManagerCompose(m, *cache, all, bound, INT32_MIN, 0);
  // The cache and its bound are set only after composing succeeds.
  m.cache = std::move(cache);
  m.cacheBound = bound;
  return true;
}

void LayerManagerCacheDelete(classGraphicLayerManager& m) {
  CriticalSectionGuard lock(LayerLock);
  m.cache.reset();
  m.cacheBound = 0;
}

void LayerManagerDeleteSpritesFrom(classGraphicLayerManager& m, int32_t n) {
  // Deletes sprites numbered n or above in every layer, invalidating each area, then compacts each
  // layer's slots.
  CriticalSectionGuard lock(LayerLock);
  for (classGraphicLayer* l = m.first; l; l = l->next) {
    for (auto& s : l->sprites) {
      if (!s || s->number < n) continue;
      InvalidateSpriteRect(*l, *s);
      SpriteDestroy(*s);
      s.reset();
    }
    LayerCompactSprites(*l);
  }
}

void LayerManagerReleaseWorkSurfaces(classGraphicLayerManager& m) {
  CriticalSectionGuard lock(LayerLock);
  for (classGraphicLayer* l = m.first; l; l = l->next) LayerWorkSurfaceRelease(*l);
}

bool LayerManagerAnyThroughWork(classGraphicLayerManager& m) {
  CriticalSectionGuard lock(LayerLock);
  for (classGraphicLayer* l = m.first; l; l = l->next)
    if (l->throughWorkSurface) return true;
  return false;
}

// ---- Layer --------------------------------------------------------------

bool LayerLoadImageUnlocked(classGraphicLayer& l, const std::string& file, const std::string& maskFile) {
  // The mask is loaded only when the colour image loaded; a failed mask does not change the
  // result.
  bool ok = l.image.LoadGraphic(file);
  if (ok && !maskFile.empty()) l.image.LoadMaskGraphic(maskFile);
  l.loadFailed = !ok;
  // The scale and rotation caches are dropped so they are rebuilt from the new picture.
  l.drawnInto = SurfaceRect{};  // the picture is as its file has it
  l.scaleCache.Release();
  l.rotationCache.Release();
  return ok;
}

void LayerNoteDrawnInto(classGraphicLayer& l, const SurfaceRect& r) {
  // The rectangle is clipped to the image and merged into drawnInto. Example: {-5,10,30,40} on a
  // 20x20 image becomes {0,10,20,20}.
  const SurfaceRect cut{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, l.image.width),
                        std::min(r.bottom, l.image.height)};
  if (!l.image.colourBits || cut.right <= cut.left || cut.bottom <= cut.top) return;
  SurfaceRect& d = l.drawnInto;
  if (d.right <= d.left || d.bottom <= d.top) {
    d = cut;
    return;
  }
  d = SurfaceRect{std::min(d.left, cut.left), std::min(d.top, cut.top), std::max(d.right, cut.right),
                  std::max(d.bottom, cut.bottom)};
}

bool LayerLoadImage(classGraphicLayer& l, const std::string& file, const std::string& maskFile) {
  CriticalSectionGuard lock(LayerLock);
  return LayerLoadImageUnlocked(l, file, maskFile);
}

uint8_t LayerSetVisible(classGraphicLayer& l, uint8_t v) {
  // Takes no lock itself; LayerInvalidate does.
  l.visible = v;
  LayerInvalidate(l);
  return v;
}

void LayerSetPosition(classGraphicLayer& l, double x, double y) {
  CriticalSectionGuard lock(LayerLock);
  // Invalidating before and after the move redraws both the old and the new area.
  LayerInvalidate(l);
  l.x = x;
  l.y = y;
  LayerInvalidate(l);
}

void LayerInvalidate(classGraphicLayer& l) {
  CriticalSectionGuard lock(LayerLock);
  if (!l.manager) return;
  classGraphicLayerManager& m = *l.manager;
  // Scale counts only when zoom is 1. A layer with no scale, angle or raster effect invalidates
  // the whole game area (the else branch).
  const bool zoomed = l.zoom == 1 && (l.scaleX != 1.0 || l.scaleY != 1.0);
  if (zoomed || l.angle != 0 || l.raster) {
    const double w = l.image.width, h = l.image.height;
    const double d = std::sqrt(w * w + h * h) + 1;
    // First covers a square as wide as the picture's diagonal from the position.
    LayerManagerInvalidate(m, ToInt(l.x), ToInt(l.y), ToInt(l.x + d), ToInt(l.y + d));
    // The picture can also reach left of and above the position: scaled
    // about its centre, turned about its rotation centre, or waved sideways.
    const double g = zoomed ? std::fabs(l.scaleX) : 1.0, k = zoomed ? std::fabs(l.scaleY) : 1.0;
    const double sx = zoomed ? l.scaleX : 1.0, sy = zoomed ? l.scaleY : 1.0;
    const double left = l.x + l.scaleCentreX - l.scaleCentreX * sx;
    const double top = l.y + l.scaleCentreY - l.scaleCentreY * sy;
    // min picks the near edge also for negative scales. Example: width 100, scale -1 about centre
    // 0 gives left x and x0 = x - 100.
    double x0 = std::min(left, left + w * sx), y0 = std::min(top, top + h * sy);
    double x1 = x0 + w * g, y1 = y0 + h * k;
    if (l.angle != 0) {
      const double qx = left + sx * l.rotationCentreX, qy = top + sy * l.rotationCentreY;
      double r = 0;
      for (double cx : {x0, x1})
        for (double cy : {y0, y1}) r = std::max(r, std::hypot(cx - qx, cy - qy));
      // The circle through the farthest corner around the rotation centre holds the picture at any
      // angle.
      x0 = qx - r; y0 = qy - r; x1 = qx + r; y1 = qy + r;
    }
    if (l.raster) {
      // Raster waves move rows sideways only, by up to the amplitude plus the remaining decay.
      const double a = std::fabs(static_cast<double>(l.rasterAmplitude)) + std::fabs(l.rasterDecayRate * l.rasterDecayLeft);
      x0 -= a;
      x1 += a;
    }
    // Rounding outward plus one pixel before and two after keeps partly covered pixels inside;
    // sums are saturated.
    auto widen = [](double v, int32_t by) { return LayerSaturate(static_cast<int64_t>(ToInt(v)) + by); };
    LayerManagerInvalidate(m, widen(std::floor(x0), -1), widen(std::floor(y0), -1), widen(std::ceil(x1), 2),
                           widen(std::ceil(y1), 2));
  } else {
    LayerManagerInvalidateAll(m);
  }
  for (auto& s : l.sprites)
    if (s && s->visible && s->surface) InvalidateSpriteRect(l, *s);
}

void LayerCompactSprites(classGraphicLayer& l) {
  // Moves occupied slots down in their order, so z order is kept and spriteCount becomes the
  // number of sprites; moved-from slots are left null.
  int32_t n = 0;
  for (int32_t i = 0; i < kLayerSpriteSlots; ++i)
    if (l.sprites[i]) {
      if (i != n) l.sprites[n] = std::move(l.sprites[i]);
      ++n;
    }
  l.spriteCount = n;
}

classSprite* LayerAddSprite(classGraphicLayer& l, std::unique_ptr<classSprite> sprite) {
  CriticalSectionGuard lock(LayerLock);
  if (!sprite) return nullptr;
  // Compacting first makes slots 0..spriteCount-1 the occupied ones, which the insertion below
  // relies on.
  LayerCompactSprites(l);
  sprite->layer = &l;
  if (sprite->visible) InvalidateSpriteRect(l, *sprite);
  // Over the limit the sprite is reported in a box, destroyed and null is returned; its area was
  // already invalidated.
  if (l.spriteCount + 1 > kLayerSpriteLimit) {
    char text[128];
    std::snprintf(text, sizeof text, "Sprite Out of Limit\n\nGraphicLayerNumber[%d]", l.number);
    ShowMessageBox("Sprite Error", text, win::MB_OK | win::MB_ICONERROR);
    SpriteDestroy(*sprite);
    return nullptr;
  }
  int32_t at = l.spriteCount;
  while (at > 0 && sprite->z < l.sprites[at - 1]->z) --at;
  for (int32_t i = l.spriteCount; i > at; --i) l.sprites[i] = std::move(l.sprites[i - 1]);
  l.sprites[at] = std::move(sprite);
  ++l.spriteCount;
  return l.sprites[at].get();
}

static int32_t FindSlot(const classGraphicLayer& l, const classSprite* s) {
  // Scans from the top slot; -1 for null or a sprite not in this layer.
  if (!s) return -1;
  for (int32_t i = kLayerSpriteSlots - 1; i >= 0; --i)
    if (l.sprites[i].get() == s) return i;
  return -1;
}

bool LayerRemoveSprite(classGraphicLayer& l, classSprite* sprite) {
  CriticalSectionGuard lock(LayerLock);
  int32_t i = FindSlot(l, sprite);
  // The sprite is destroyed and then freed when s leaves scope. True is returned even when the
  // sprite was not found; slots are compacted either way.
  if (i >= 0) {
    std::unique_ptr<classSprite> s = std::move(l.sprites[i]);
    InvalidateSpriteRect(l, *s);
    SpriteDestroy(*s);
  }
  LayerCompactSprites(l);
  return true;
}

std::unique_ptr<classSprite> LayerDetachSprite(classGraphicLayer& l, classSprite* sprite) {
  CriticalSectionGuard lock(LayerLock);
  int32_t i = FindSlot(l, sprite);
  std::unique_ptr<classSprite> s;
  // Ownership passes to the caller without SpriteDestroy; only its area is invalidated.
  if (i >= 0) {
    s = std::move(l.sprites[i]);
    InvalidateSpriteRect(l, *s);
  }
  LayerCompactSprites(l);
  return s;
}

bool LayerHasSprite(classGraphicLayer& l, const classSprite* sprite) {
  CriticalSectionGuard lock(LayerLock);
  return FindSlot(l, sprite) >= 0;
}

// Takes no lock.
bool LayerIsFull(const classGraphicLayer& l) { return l.spriteCount >= kLayerSpriteLimit; }

void LayerClearSprites(classGraphicLayer& l) {
  CriticalSectionGuard lock(LayerLock);
  for (auto& s : l.sprites) {
    if (!s) continue;
    InvalidateSpriteRect(l, *s);
    SpriteDestroy(*s);
    s.reset();
  }
  l.spriteCount = 0;
}

// ---- Text ---------------------------------------------------------------

void LayerTextHome(classGraphicLayer& l) {
  // Setting lastEnd equal to the cursor makes the next LayerNewLine move down a line.
  l.cursorX = l.lastEndX = l.textRect.left;
  l.cursorY = l.lastEndY = l.textRect.top;
}

classSprite* LayerPutChar(classGraphicLayer& l, const char* text, int32_t fontSlot, uint32_t colour, int32_t style,
                          uint32_t shadow, uint32_t border) {
  classFont* font = SlotOf(fontSlot);
  // Null without a valid font slot or with an empty string; the cursor then stays.
  if (!font || !text || !text[0]) return nullptr;
  const int32_t w = font->cellWidth, h = font->cellHeight;
  auto sprite = std::make_unique<classSprite>();
  sprite->SetGlyph(text, l.cursorX, l.cursorY, static_cast<uint32_t>(fontSlot), colour, style, shadow, border);
  sprite->visible = 1;
  // The width is read before the sprite is moved into the layer, which may destroy it at the
  // sprite limit; the cursor advances even then.
  const int32_t spriteWidth = sprite->width;
  classSprite* s = LayerAddSprite(l, std::move(sprite));
  if (s) InvalidateSpriteRect(l, *s);
  // The cell width is the wrap edge, so a wrap happens when a full cell would no longer fit.
  AdvanceCursor(l, CharAdvance(w, IsDoubleByte(text), spriteWidth), w, h);
  return s;
}

bool LayerTextSplitsAtEdge(const classGraphicLayer& l, std::string_view text) {
  // Predicts whether putting text from the cursor would wrap before its last character. Example:
  // cursor 600, cell 24, right 640, "ab": after 'a' x is 612 and 636 < 640, then 'b' is last, so
  // false.
  classFont* font = SlotOf(l.fontSlot);
  if (!font) return false;
  const std::string copy(text);  // ends in a zero byte, as the characters are put
  int64_t x = l.cursorX;
  for (size_t i = 0; i < copy.size();) {
    const bool twoBytes = IsDoubleByte(copy.c_str() + i);
    const size_t n = twoBytes ? 2 : 1;
    if (i + n >= copy.size()) return false;  // a wrap after the last character splits nothing
    int32_t glyphWidth = 0, glyphHeight = 0;
    // Only a font without a cell width measures each glyph; otherwise CharAdvance ignores the
    // width.
    if (font->cellWidth < 1) font->TextExtent(std::string_view(copy).substr(i, n), glyphWidth, glyphHeight);
    x += CharAdvance(font->cellWidth, twoBytes, glyphWidth);
    if (WrapsAt(l, x, font->cellWidth)) return true;
    i += n;
  }
  return false;
}

classSprite* LayerPutCharStyled(classGraphicLayer& l, const char* text) {
  // Both wrappers use the layer's current colour, style, shadow and border.
  return LayerPutChar(l, text, l.fontSlot, l.textColour, l.style, l.shadowColour, l.borderColour);
}

classSprite* LayerPutCharFont(classGraphicLayer& l, const char* text, int32_t fontSlot) {
  return LayerPutChar(l, text, fontSlot, l.textColour, l.style, l.shadowColour, l.borderColour);
}

static classSprite* PutFontGlyph(classGraphicLayer& l, std::unique_ptr<classSprite> sprite) {
  classFont* font = SlotOf(l.fontSlot);
  const int32_t cw = font ? font->cellWidth : 0, ch = font ? font->cellHeight : 0;
  // The advance and line height are the larger of the cell and the glyph, so a glyph wider than
  // the cell is not overlapped by the next; with no font the glyph size alone counts.
  const int32_t a = std::max(cw, sprite->width), b = std::max(ch, sprite->height);
  sprite->visible = 1;
  classSprite* s = LayerAddSprite(l, std::move(sprite));
  AdvanceCursor(l, a, a, b);
  return s;
}

classSprite* LayerPutGraphicFontGlyph(classGraphicLayer& l, int32_t n) {
  auto sprite = std::make_unique<classSprite>();
  sprite->SetGraphicFontGlyph(n, l.cursorX, l.cursorY);
  return PutFontGlyph(l, std::move(sprite));
}

classSprite* LayerPutOriginalFontGlyph(classGraphicLayer& l, int32_t n) {
  auto sprite = std::make_unique<classSprite>();
  sprite->SetOriginalFontGlyph(n, l.cursorX, l.cursorY, l.textColour, l.style, l.shadowColour, l.borderColour);
  return PutFontGlyph(l, std::move(sprite));
}

classSprite* LayerPutText(classGraphicLayer& l, const char* text, int32_t fontSlot, uint32_t colour, int32_t x,
                          int32_t y, int32_t style, uint32_t shadow, uint32_t border) {
  auto sprite = std::make_unique<classSprite>();
  // A negative slot becomes 0; a negative style and 0xFFFFFFFF shadow or border take the layer's
  // values. The text is placed at x, y and the cursor does not move.
  sprite->SetString(text, x, y, static_cast<uint32_t>(std::max(fontSlot, 0)), colour, style < 0 ? l.style : style,
                    shadow == 0xFFFFFFFFu ? l.shadowColour : shadow, border == 0xFFFFFFFFu ? l.borderColour : border);
  sprite->layer = &l;
  InvalidateSpriteRect(l, *sprite);
  return LayerAddSprite(l, std::move(sprite));
}

classSprite* LayerLineMarker(classGraphicLayer& l) {
  auto sprite = std::make_unique<classSprite>();
  // A sprite that marks a line start at the cursor; it counts against the sprite limit and
  // LayerClearPage removes it.
  sprite->kind = kSpriteLineMarker;
  sprite->x = l.cursorX;
  sprite->y = l.cursorY;
  return LayerAddSprite(l, std::move(sprite));
}

void LayerNewLine(classGraphicLayer& l) {
  classFont* font = SlotOf(l.fontSlot);
  const int32_t h = font ? font->cellHeight : 0;
  // Only a cursor still at the last glyph's end moves down, so a newline right after an automatic
  // wrap adds no empty line.
  if (l.cursorX == l.lastEndX) {
    l.cursorY = LayerSaturate(static_cast<int64_t>(l.cursorY) + h);
    l.cursorX = l.textRect.left;
    // A text rectangle of all zeros has no bottom.
    if (!RectAllZero(l.textRect) && static_cast<int64_t>(l.cursorY) + h >= l.textRect.bottom) l.pageFull = 1;
    LayerLineMarker(l);
  }
  l.lastEndX = l.cursorX;
  l.lastEndY = l.cursorY;
}

// Removes only text, font glyph and line marker sprites; pictures and other sprites stay.
void LayerClearPage(classGraphicLayer& l) {
  CriticalSectionGuard lock(LayerLock);
  LayerTextHome(l);
  l.pageFull = 0;
  for (auto& s : l.sprites) {
    if (!s) continue;
    if (s->kind != kSpriteText && s->kind != kSpriteOriginalFont && s->kind != kSpriteGraphicFont &&
        s->kind != kSpriteLineMarker)
      continue;
    InvalidateSpriteRect(l, *s);
    SpriteDestroy(*s);
    s.reset();
  }
  // The count stays the number of sprites (LayerIsFull reads it).
  LayerCompactSprites(l);
  l.pageRecorded = 0;
}

// ---- Work surface -------------------------------------------------------

void LayerWorkSurfaceCreate(classGraphicLayer& l, int32_t width, int32_t height) {
  // Clears throughWorkSurface on every call and keeps an existing surface of the same size instead
  // of recreating it; takes no lock.
  l.throughWorkSurface = 0;
  if (l.workSurface.colourBits && l.workSurface.width == width && l.workSurface.height == height) return;
  l.workSurface.Create(width, height, 32);
}

void LayerWorkSurfaceRelease(classGraphicLayer& l) {
  CriticalSectionGuard lock(LayerLock);
  l.throughWorkSurface = 0;
  l.workSurface.Release();
}

// ---- Colour effects -----------------------------------------------------

bool LayerKindKeptOnReload(int32_t kind) {
  // Colour-key, additive and subtractive kinds are set by the load command, not the file, so a
  // reload must restore them.
  return kind == kSurfaceColourKey || kind == kSurfaceAdditive || kind == kSurfaceSubtractive;
}

void LayerApplyEffects(classGraphicLayer& l) {
  // Effects start from the file each time, so repeated setters never stack. A picture without a
  // file name, or of kind kLayerFilterSepia or above, is not reloaded and is filtered as it is.
  if (!l.image.fileName.empty() && l.image.kind < kLayerFilterSepia) {
    // Reloading gives the kind the file gives; a colour-keyed, additive or
    // subtractive picture keeps the kind its load command gave it.
    const int32_t kind = l.image.kind;
    const std::string file = l.image.fileName, mask = l.image.maskFileName;
    if (LayerLoadImage(l, file, mask) && LayerKindKeptOnReload(kind)) l.image.kind = kind;
  }
  classSurface& img = l.image;
  // A failed reload leaves kind 0, so no effect is applied.
  if (img.kind >= 1 && img.kind <= 5 && img.colourBits) {
    // 0 and 0xFFFFFFFF both mean no colour; the order is add, subtract, sepia, grey, negative.
    if (l.addColour != 0xFFFFFFFFu && l.addColour != 0) ApplyAddSub(img, l.addColour, true);
    if (l.subColour != 0xFFFFFFFFu && l.subColour != 0) ApplyAddSub(img, l.subColour, false);
    const SurfaceRect all{0, 0, img.width, img.height};
    if (l.sepia) SurfaceFilterSepia(&img, all);
    if (l.monochrome) SurfaceFilterGrey(&img, all);
    if (l.negaposi) SurfaceFilterNegative(&img, all);
  }
  LayerInvalidate(l);
}

void LayerSetAddColor(classGraphicLayer& l, uint32_t colour) {
  // Each setter stores its value and rebuilds every effect from the file.
  l.addColour = colour;
  LayerApplyEffects(l);
}

void LayerSetSubColor(classGraphicLayer& l, uint32_t colour) {
  l.subColour = colour;
  LayerApplyEffects(l);
}

void LayerSetSepia(classGraphicLayer& l, uint8_t on) {
  l.sepia = on;
  LayerApplyEffects(l);
}

void LayerSetMonochrome(classGraphicLayer& l, uint8_t on) {
  l.monochrome = on;
  LayerApplyEffects(l);
}

void LayerSetNegaposi(classGraphicLayer& l, uint8_t on) {
  l.negaposi = on;
  LayerApplyEffects(l);
}
