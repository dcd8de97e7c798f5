// Graphic layers and the layer manager.
//
// Everything on the screen is a stack of numbered layers owned by one
// manager per window, kept in ascending number. A layer holds an image (or
// stands for a colour filter over the layers below), a position, up to 999
// sprites, the text cursor of a message window, and the state of its
// scrolls, transmittance, zoom, rotation, raster wave and colour effects.
// The manager gathers the screen area to compose again in one dirty
// rectangle.
//
// The game thread changes layers under LayerLock; the window thread
// composes and advances them under the same lock. Operations marked
// "locked" take the lock themselves (it is re-entrant).
#pragma once
#include <array>
#include <climits>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "graphics/blit.h"
#include "graphics/sprite.h"
#include "graphics/surface.h"

class classGraphicLayer;

// Image kinds of filter layers (values of the image's kind).
constexpr int32_t kLayerFilterSepia = 10001;
constexpr int32_t kLayerFilterMonochrome = 10002;
constexpr int32_t kLayerFilterNegative = 10003;
constexpr int32_t kLayerFilterNone = 10004;

constexpr int32_t kLayerSpriteSlots = 1000;
constexpr int32_t kLayerSpriteLimit = 999;

class classGraphicLayerManager {
 public:
  classGraphicLayerManager() = default;
  ~classGraphicLayerManager();
  classGraphicLayerManager(const classGraphicLayerManager&) = delete;
  classGraphicLayerManager& operator=(const classGraphicLayerManager&) = delete;

  classGraphicLayer* first = nullptr;
  classGraphicLayer* last = nullptr;
  SurfaceRect dirty;  // empty (right <= left or bottom <= top) = nothing
  double timeScale = 1.0;
  int32_t accumulatedMs = 0;
  int32_t particleCountdown = 0;
  std::unique_ptr<classSurface> cache;
  int32_t cacheBound = 0;
};

// The keys a scale or rotation cache was made for.
struct LayerCacheKeys {
  uint8_t zoom = 0;
  double scaleX = 0;
  double scaleY = 0;
  int32_t scaleCentreX = 0;
  int32_t scaleCentreY = 0;
  double angle = 0;
  int32_t rotationCentreX = 0;
  int32_t rotationCentreY = 0;
  bool operator==(const LayerCacheKeys&) const = default;
};

class classGraphicLayer {
 public:
  classGraphicLayer() = default;
  ~classGraphicLayer() = default;
  classGraphicLayer(const classGraphicLayer&) = delete;
  classGraphicLayer& operator=(const classGraphicLayer&) = delete;

  classSurface image;  // kind >= 10001: a filter layer
  classGraphicLayer* previous = nullptr;
  classGraphicLayer* next = nullptr;
  int32_t number = 0;
  classSurface workSurface;
  uint8_t throughWorkSurface = 0;
  int32_t reserved1[4] = {0, 0, 0, 0};
  double x = 0;
  double y = 0;
  int32_t drawOffsetX = 0;
  int32_t drawOffsetY = 0;
  uint8_t visible = 0;
  int32_t fontSlot = 0;
  uint32_t textColour = 0xFFFFFF;
  int32_t style = 0;
  uint32_t shadowColour = 0xFFFFFFFFu;
  uint32_t borderColour = 0xFFFFFFFFu;
  int32_t cursorX = 0;
  int32_t cursorY = 0;
  int32_t lastEndX = 0;
  int32_t lastEndY = 0;
  SurfaceRect textRect;  // all zero = no limit
  int32_t reserved2[3] = {0, 0, 0};
  uint8_t reserved2Byte = 0;
  std::array<std::unique_ptr<classSprite>, kLayerSpriteSlots> sprites;
  int32_t spriteCount = 0;
  uint8_t pageFull = 0;
  classGraphicLayerManager* manager = nullptr;
  int32_t scrollMode = 0;  // 0 none, 1 stop at the bounds, 2 wrap
  double scrollVX = 0;
  double scrollVY = 0;
  int32_t alpha = 0;
  double transmittance = 0;  // 0 opaque .. 1000 invisible
  double transmittanceSpeed = 0;
  double transmittanceTarget = 0;
  int32_t scrollBounds[4] = {0, 0, 0, 0};  // x0, y0, x1, y1
  uint8_t pageRecorded = 0;
  uint8_t zoom = 0;
  double scaleX = 0;
  double scaleY = 0;
  int32_t scaleCentreX = 0;
  int32_t scaleCentreY = 0;
  uint8_t scaleScrolling = 0;
  double scaleSpeedX = 0;
  double scaleSpeedY = 0;
  double scaleTargetX = 0;
  double scaleTargetY = 0;
  classSurface scaleCache;
  double angle = 0;  // thousandths of pi
  int32_t rotationCentreX = 0;
  int32_t rotationCentreY = 0;
  int32_t rotationMode = 0;  // 0 none, 1 to the target, 2 for ever
  double rotationSpeed = 0;
  int32_t rotationTarget = 0;
  classSurface rotationCache;
  LayerCacheKeys cacheKeys;  // what the scale and rotation caches were made for
  uint8_t raster = 0;
  int32_t rasterAmplitude = 0;
  int32_t rasterWaves = 0;
  int32_t rasterPeriod = 0;
  double rasterPhase = 0;
  double rasterDecayLeft = 0;
  double rasterDecayRate = 0;
  double transformOffsetX = 0;
  double transformOffsetY = 0;
  uint8_t spritesIgnoreTransmittance = 0;
  uint8_t reservedByte = 0;
  uint32_t addColour = 0xFFFFFFFFu;
  uint32_t subColour = 0xFFFFFFFFu;
  uint8_t sepia = 0;
  uint8_t monochrome = 0;
  uint8_t negaposi = 0;
  // The image named by the surface failed to load; the tick does not try
  // again until a new image is asked for.
  bool loadFailed = false;
  // The part of the picture that copies between pictures (GraphicCopy) have
  // drawn into since it was loaded (empty: none), which a save keeps.
  SurfaceRect drawnInto;
};

// Adds a rectangle of the picture that a copy drew into to drawnInto (cut
// to the picture; nothing for a layer without pixels). Under LayerLock.
void LayerNoteDrawnInto(classGraphicLayer& l, const SurfaceRect& r);

// ---- Manager ----
classGraphicLayer* LayerCreate(classGraphicLayerManager& m, int32_t n);  // locked
classGraphicLayer* LayerFind(classGraphicLayerManager& m, int32_t n);
// Deletes the first layer numbered n (none: nothing happens); sprites that
// showed its image lose their surface.
void LayerDelete(classGraphicLayerManager& m, int32_t n);  // locked
void LayerManagerDeleteAll(classGraphicLayerManager& m);
void LayerManagerRedrawText(classGraphicLayerManager& m);  // locked
void LayerManagerInvalidate(classGraphicLayerManager& m, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// The whole game screen (theAppState.game_width x game_height).
void LayerManagerInvalidateAll(classGraphicLayerManager& m);
// Takes the dirty rectangle and empties it.
SurfaceRect LayerManagerTakeDirty(classGraphicLayerManager& m);
// Makes the composition cache for the layers up to bound; false when its
// surface cannot be made (composition then works without the cache).
bool LayerManagerCacheBuild(classGraphicLayerManager& m, int32_t bound, int32_t width, int32_t height);  // locked
void LayerManagerCacheDelete(classGraphicLayerManager& m);  // locked
void LayerManagerDeleteSpritesFrom(classGraphicLayerManager& m, int32_t n);  // locked
void LayerManagerReleaseWorkSurfaces(classGraphicLayerManager& m);  // locked
bool LayerManagerAnyThroughWork(classGraphicLayerManager& m);  // locked

// ---- Layer ----
// Loads the image (and the mask, when a name is given and the image loaded);
// releases both caches. Answers whether the image loaded.
bool LayerLoadImage(classGraphicLayer& l, const std::string& file, const std::string& maskFile);  // locked
// LayerLoadImage for a caller that holds LayerLock; false when the image
// did not load.
bool LayerLoadImageUnlocked(classGraphicLayer& l, const std::string& file, const std::string& maskFile);
uint8_t LayerSetVisible(classGraphicLayer& l, uint8_t v);
void LayerSetPosition(classGraphicLayer& l, double x, double y);  // locked
void LayerInvalidate(classGraphicLayer& l);                       // locked
// The layer takes the sprite and answers it; when the layer is full the
// "Sprite Out of Limit" box is shown, the sprite is freed and null answered.
classSprite* LayerAddSprite(classGraphicLayer& l, std::unique_ptr<classSprite> sprite);  // locked
bool LayerRemoveSprite(classGraphicLayer& l, classSprite* sprite);                       // locked
// Gives the sprite back to the caller; null when the layer does not hold it.
std::unique_ptr<classSprite> LayerDetachSprite(classGraphicLayer& l, classSprite* sprite);  // locked
bool LayerHasSprite(classGraphicLayer& l, const classSprite* sprite);                       // locked
bool LayerIsFull(const classGraphicLayer& l);
void LayerClearSprites(classGraphicLayer& l);  // locked
// Moves the non-null sprites to the front in their order.
void LayerCompactSprites(classGraphicLayer& l);

// ---- Text ----
void LayerTextHome(classGraphicLayer& l);
classSprite* LayerPutChar(classGraphicLayer& l, const char* text, int32_t fontSlot, uint32_t colour, int32_t style,
                          uint32_t shadow, uint32_t border);
classSprite* LayerPutCharStyled(classGraphicLayer& l, const char* text);
classSprite* LayerPutCharFont(classGraphicLayer& l, const char* text, int32_t fontSlot);
classSprite* LayerPutGraphicFontGlyph(classGraphicLayer& l, int32_t n);
classSprite* LayerPutOriginalFontGlyph(classGraphicLayer& l, int32_t n);
classSprite* LayerPutText(classGraphicLayer& l, const char* text, int32_t fontSlot, uint32_t colour, int32_t x,
                          int32_t y, int32_t style, uint32_t shadow, uint32_t border);
// Whether putting the characters of the text from the cursor, one after
// another with the layer's font, would wrap the line before the last of
// them: the text would be split at the right edge.
bool LayerTextSplitsAtEdge(const classGraphicLayer& l, std::string_view text);
void LayerNewLine(classGraphicLayer& l);
classSprite* LayerLineMarker(classGraphicLayer& l);
void LayerClearPage(classGraphicLayer& l);

// ---- Work surface ----
void LayerWorkSurfaceCreate(classGraphicLayer& l, int32_t width, int32_t height);
void LayerWorkSurfaceRelease(classGraphicLayer& l);  // locked

// ---- Colour effects ----
// Whether a picture of this kind keeps it when its file is loaded again: the
// kind came from the load command (colour key, additive, subtractive), not
// from the file.
bool LayerKindKeptOnReload(int32_t kind);
void LayerApplyEffects(classGraphicLayer& l);
void LayerSetAddColor(classGraphicLayer& l, uint32_t colour);
void LayerSetSubColor(classGraphicLayer& l, uint32_t colour);
void LayerSetSepia(classGraphicLayer& l, uint8_t on);
void LayerSetMonochrome(classGraphicLayer& l, uint8_t on);
void LayerSetNegaposi(classGraphicLayer& l, uint8_t on);

// A double to an integer, truncated toward zero; out-of-range values give
// the nearest integer, NaN gives 0.
int32_t LayerTruncate(double v);
// An int64 result narrowed to the nearest int32.
inline int32_t LayerSaturate(int64_t v) {
  return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
}

// alpha = 0 at transmittance 0 or less, 255 at 1000 or more, else the
// integer part of transmittance x 0.255.
int32_t LayerAlphaOf(double transmittance);
