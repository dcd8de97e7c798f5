// Fonts and glyph drawing.
//
// Text is drawn into a sprite's own surface (kind 2): the colour buffer holds
// the text colour, the mask the glyph's shape (white transparent, black
// opaque). One of 16 font slots does the drawing. Styles:
//   1 (and any other value) plain, drawn without soft edges;
//   2 soft edges (drawn four times larger and reduced);
//   3 soft with a shadow s pixels down and right;
//   4 soft with a border of b pixels;
//   5 soft with a border and a shadow.
// A style below 1 is the default style. Text is Shift-JIS.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "base/system_data.h"
#include "graphics/surface.h"
#include "platform/glyph.h"

class classSprite;

// The game's description of a font. `width` is the advance of a double-byte
// character (0 = the face's own); fonts made from it use width * f / 2 as the
// single-byte advance and height * f as the cell height at factor f.
struct FontDescription {
  int32_t height = 24;
  int32_t width = 0;
  int32_t weight = 0;
  uint8_t charSet = 128;
  std::string faceName;  // Shift-JIS; empty = default face
};

class classFont {
 public:
  classFont();
  ~classFont() = default;
  classFont(const classFont&) = delete;
  classFont& operator=(const classFont&) = delete;

  classSurface glyphBuffer;
  FontDescription description;
  int32_t factor = 2;      // 4 after a soft style, 1 after style 1
  int32_t cellWidth = 24;  // cursor advance of a double-byte character
  int32_t cellHeight = 24; // line height
  bool context = false;    // the glyph buffer has been made

  bool Rebuild();
  // Size of a text as message output measures it; false for an empty text.
  bool TextExtent(std::string_view text, int32_t& width, int32_t& height);
  // Gives the sprite a new surface with the text drawn in its style.
  bool DrawText(classSprite& sprite, std::string_view text);
  bool DrawSpriteGlyph(classSprite& sprite);
  bool DrawSpriteString(classSprite& sprite);

  // The rasteriser's view of the description at a factor (style 1 uses 1).
  GlyphFontSpec Spec(int32_t f) const;
};

constexpr int kFontSlotCount = 16;
extern classFont FontSlots[kFontSlotCount];

// Out-of-range slots draw nothing and answer false.
bool FontSlotDrawGlyph(uint32_t slot, classSprite& sprite);
bool FontSlotDrawString(uint32_t slot, classSprite& sprite);

// Reduces the glyph buffer into dst's colour buffer: each pixel, per byte,
// is the sum of its 4 x 4 (2 x 2) source block shifted right by 4 (each byte
// divided by 4 first). The rows and columns are taken from the top left.
void GlyphReduce4x(classSurface& dst, const classSurface& glyphBuffer);
void GlyphReduce2x(classSurface& dst, const classSurface& glyphBuffer);

// Drawing reads the application's text defaults (default style, shadow and
// border colours, shadow and border thickness) and GlobalFlag from
// theAppState.

// A colour reference as drawn: above 0xFFFFFF the colour held in
// GlobalFlag[value & 0xFFFFFF] (0 past the end of GlobalFlag).
uint32_t FontResolveColour(uint32_t colour);
// COLORREF 0x00BBGGRR to pixel 0x00RRGGBB.
inline uint32_t ColourRefToPixel(uint32_t c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// The 16 font slots (FontSlots) as System.dat keeps them: each slot's face,
// height, width, weight, character set and cell size; the other LOGFONT
// fields are 0. No thread draws text while these run (start-up and exit).
void SystemFontsFromSlots(SystemFontSlots& fonts);
// Gives every font slot its record back; a slot whose face or size changed
// makes its glyph buffer again at the next drawing.
void SystemFontsToSlots(const SystemFontSlots& fonts);
