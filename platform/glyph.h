// Glyph rasteriser: measures and draws Shift-JIS text as 8-bit coverage.
//
// A font is asked for the way the game describes it: a cell height (ascent
// plus descent, in pixels), a character width (the advance of a single-byte
// character; 0 = the face's own proportions), a weight (700 and above bold)
// and a face name in Shift-JIS (empty = the default Japanese face). Text is
// Shift-JIS; only the rasteriser converts it.
//
// The real rasteriser uses FreeType with fontconfig; tests install the fixed
// fake, whose every glyph is a known block, so that pixels can be predicted.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct GlyphFontSpec {
  std::string face;     // Shift-JIS face name; empty = default
  int32_t height = 24;  // cell height in pixels
  int32_t width = 0;    // single-byte advance in pixels; 0 = natural
  int32_t weight = 0;
};

// Coverage target: w x h bytes, rows top-down, `stride` bytes apart.
struct GlyphCoverage {
  uint8_t* bits = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
};

class GlyphRasteriser {
 public:
  virtual ~GlyphRasteriser() = default;
  // Size of the text's box: the sum of the advances by the cell height.
  // False when the font cannot be made.
  virtual bool Measure(const GlyphFontSpec& font, std::string_view sjis, int32_t& cx, int32_t& cy) = 0;
  // Draws the text with its box's top-left at (x, y): each covered pixel's
  // coverage becomes the larger of the old and the new value. `mono` draws
  // without soft edges (coverage 0 or 255). Clipped to the target.
  virtual bool Draw(const GlyphFontSpec& font, std::string_view sjis, bool mono, int32_t x, int32_t y,
                    const GlyphCoverage& target) = 0;
};

// The rasteriser in use. Without one installed, the FreeType rasteriser is
// made on first use (the fake when FreeType is not built in).
GlyphRasteriser& GlyphRasteriserGet();
// Installs a rasteriser (null = back to the default); returns the previous
// one installed (null when the default was in use).
GlyphRasteriser* GlyphRasteriserSet(GlyphRasteriser* rasteriser);

std::unique_ptr<GlyphRasteriser> GlyphRasteriserCreateFreeType();

// The fixed fake: a double-byte character advances 2 x (width or height / 2),
// a single-byte one half of that; the box is the cell height tall. Every
// character but a blank (0x20, and the double-byte blank 0x81 0x40) covers
// the block from a quarter to three quarters of its advance and of the cell
// height, fully (255).
std::unique_ptr<GlyphRasteriser> GlyphRasteriserCreateFake();

// A line of interface text (message boxes, menus) in the default face at a
// pixel height, drawn by the rasteriser in use.
struct GlyphLine {
  std::vector<uint8_t> cover;  // width x height coverage bytes, row after row
  int32_t width = 0;
  int32_t height = 0;
};
// False, leaving `out` empty, for empty text or text the rasteriser cannot
// measure or draw.
bool GlyphLineDraw(int32_t pixelHeight, std::string_view sjis, GlyphLine& out);
// The line's width; fallbackByteWidth for each byte when the rasteriser
// cannot measure it.
int32_t GlyphLineWidth(int32_t pixelHeight, std::string_view sjis, int32_t fallbackByteWidth);

// Installs a rasteriser for the life of the object (tests).
class GlyphRasteriserScope {
 public:
  explicit GlyphRasteriserScope(std::unique_ptr<GlyphRasteriser> r) : own_(std::move(r)) {
    previous_ = GlyphRasteriserSet(own_.get());
  }
  ~GlyphRasteriserScope() { GlyphRasteriserSet(previous_); }
  GlyphRasteriserScope(const GlyphRasteriserScope&) = delete;
  GlyphRasteriserScope& operator=(const GlyphRasteriserScope&) = delete;

 private:
  std::unique_ptr<GlyphRasteriser> own_;
  GlyphRasteriser* previous_ = nullptr;
};
