// Sprites: pictures placed in a graphic layer, and their frame animation.
//
// A sprite shows a rectangle of a surface (a pattern of an image, a text
// glyph or string, a glyph of the graphic or original font, a particle) at
// a position relative to its layer. A sprite that shows a pattern steps
// through its frames by its animation mode as the layer tick hands it the
// elapsed milliseconds.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/blit.h"
#include "graphics/surface.h"

class classGraphicLayer;

// Sprite kinds.
enum SpriteKind : int32_t {
  kSpritePlain = 0,          // particle or pattern set without a kind
  kSpriteLayerPattern = 1,   // a pattern of another layer's image
  kSpriteText = 3,           // glyph or string drawn through a font slot (owned surface)
  kSpriteOriginalFont = 4,   // pattern of OriginalFontSurface painted in the text colour
  kSpriteGraphicFont = 5,    // pattern of GraphicFontSurface
  kSpriteOwnSurface = 6,     // a surface of its own (owned)
  kSpriteLineMarker = 7,     // invisible 0 x 0 marker of a line feed
};

// Frame held for ever.
constexpr int32_t kSpriteHoldForever = 2147483647;

class classSprite {
 public:
  uint8_t visible = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  SurfaceRect source;
  int32_t remainingWait = 0;
  classSurface* surface = nullptr;  // drawn from; owned through ownedSurface for kinds 3 and 6
  uint32_t mode = 0;
  int32_t kind = 0;
  classGraphicLayer* layer = nullptr;
  int32_t commandValue = 0;
  uint8_t commandByte = 0;
  int32_t number = 0;
  uint8_t paused = 0;
  uint8_t character[2] = {0, 0};
  std::shared_ptr<std::string> string;  // string sprites; shared by Assign
  uint32_t fontSlot = 0;                // FontSlots index (kind 3) or glyph number (kinds 4, 5)
  uint32_t textColour = 0;
  int32_t style = 0;
  uint32_t shadowColour = 0;
  uint32_t borderColour = 0;
  double velocityX = 0;
  double velocityY = 0;
  double exactX = 0;
  double exactY = 0;
  int32_t patternNumber = 0;
  int32_t currentFrame = 0;
  std::vector<SpriteFrame> frames;  // private copy; frame count = frames.size()
  int32_t z = 0;
  // Keeps the surface of kinds 3 and 6 alive; shared by Assign.
  std::shared_ptr<classSurface> ownedSurface;

  int32_t FrameCount() const { return static_cast<int32_t>(frames.size()); }

  bool SetPattern(classSurface* s, int32_t n, int32_t px, int32_t py, uint32_t animationMode, uint8_t vis);
  bool ChangePattern(int32_t n);
  bool SetFrames(classSurface* s, int32_t px, int32_t py, uint32_t animationMode, uint8_t vis,
                 const SpriteFrame* list, uint32_t count);
  bool Assign(const classSprite& from);
  // text: Shift-JIS, null = none (SetGlyph fails, SetString draws a blank).
  bool SetGlyph(const char* text, int32_t px, int32_t py, uint32_t slot, uint32_t colour, int32_t textStyle,
                uint32_t shadow, uint32_t border);
  bool SetString(const char* text, int32_t px, int32_t py, uint32_t slot, uint32_t colour, int32_t textStyle,
                 uint32_t shadow, uint32_t border);
  bool RedrawText();
  bool SetGraphicFontGlyph(int32_t n, int32_t px, int32_t py);
  bool SetOriginalFontGlyph(int32_t n, int32_t px, int32_t py, uint32_t colour, int32_t textStyle, uint32_t shadow,
                            uint32_t border);
  // Gives the sprite a surface of its own (kind 6 callers, text drawing).
  classSurface* MakeOwnedSurface();

  bool ApplyFrame();
  bool NextFrame();
  bool StartAnimation();
  bool CatchUp();

 private:
  bool ApplyFrameDepth(int depth);
  bool CopyPatternFrames(int32_t n);
};

void SpriteInit(classSprite& sprite);
void SpriteDestroy(classSprite& sprite);
// Adds the sprite's screen rectangle to its layer manager's dirty rectangle.
void SpriteInvalidate(const classSprite& sprite);
