/*
 * Draws text into sprites through a fixed array of font slots. DrawText measures the text with the
 * glyph rasteriser and sizes the slot's glyph buffer, which is shared by all its draws. It draws
 * into that buffer and fills the sprite's own surface, colour bits and mask. Styles 2 to 5 draw at
 * four times the size and reduce each 4x4 block to one pixel, giving soft edges, shadows (3, 5)
 * and borders (4, 5); any other style draws monochrome text and copies it straight into the mask.
 * A cleared context flag makes the next use call Rebuild first, and SystemFontsToSlots clears it
 * when a description changes.
 */
#include "graphics/font.h"

#include <algorithm>
#include <vector>

#include "base/app_state.h"
#include "graphics/sprite.h"
#include "platform/sjis.h"

classFont FontSlots[kFontSlotCount];

namespace {

constexpr uint32_t kWhite = 0x00FFFFFF;

// Surfaces keep their rows bottom-up: in a 10-row surface the top row 0 is stored at row 9.
uint32_t* Row(const classSurface& s, int32_t topDownY) {
  return s.colourBits + static_cast<size_t>(s.height - 1 - topDownY) * static_cast<size_t>(s.width);
}

void FillAll(classSurface& s, uint32_t pixel) {
  if (!s.colourBits) return;
  s.Changed();
  std::fill(s.colourBits, s.colourBits + static_cast<size_t>(s.width) * static_cast<size_t>(s.height), pixel);
}

// Makes the glyph buffer exactly w x h (re-made only when the size differs).
bool SizeBuffer(classFont& font, int32_t w, int32_t h) {
  // Context is set even when Create fails, so Rebuild is not called again for a size that failed.
  font.context = true;
  if (font.glyphBuffer.colourBits && font.glyphBuffer.width == w && font.glyphBuffer.height == h) return true;
  return font.glyphBuffer.Create(w, h, 32) && font.glyphBuffer.colourBits;
}

// Text drawn the way a device context draws it: with an opaque background
// the text's box is filled with the background first; each covered pixel is
// mixed towards the text colour by its coverage.
void DrawTextInto(classSurface& buf, const GlyphFontSpec& spec, std::string_view text, int32_t x, int32_t y,
                  uint32_t textPixel, bool opaque, uint32_t backPixel, bool mono) {
  GlyphRasteriser& r = GlyphRasteriserGet();
  // The background box is the measured text size at (x, y), clipped to the buffer.
  if (opaque) {
    int32_t cx = 0, cy = 0;
    if (r.Measure(spec, text, cx, cy)) {
      for (int32_t j = std::max(0, y); j < std::min(buf.height, y + cy); ++j) {
        uint32_t* row = Row(buf, j);
        for (int32_t i = std::max(0, x); i < std::min(buf.width, x + cx); ++i) row[i] = backPixel;
      }
    }
  }
  // The rasteriser writes coverage 0..255 into a byte plane as large as the buffer; coverage row j
  // is mixed into top-down row j.
  std::vector<uint8_t> cover(static_cast<size_t>(buf.width) * static_cast<size_t>(buf.height), 0);
  GlyphCoverage target{cover.data(), buf.width, buf.height, buf.width};
  r.Draw(spec, text, mono, x, y, target);
  for (int32_t j = 0; j < buf.height; ++j) {
    uint32_t* row = Row(buf, j);
    const uint8_t* c = cover.data() + static_cast<size_t>(j) * static_cast<size_t>(buf.width);
    for (int32_t i = 0; i < buf.width; ++i) {
      uint32_t a = c[i];
      if (a == 0) continue;
      if (a == 255) {
        row[i] = textPixel;
        continue;
      }
      uint32_t old = row[i], out = 0;
      for (int sh = 0; sh < 24; sh += 8) {
        const uint32_t o = (old >> sh) & 0xFF, n = (textPixel >> sh) & 0xFF;
        const uint32_t v = o * (255 - a) + n * a + 128;  // rounded division by 255
        // Adding the high byte back divides by 255 after the +128: text 255 over 0 at coverage 128
        // gives v 32768 and a result of 128. Only the three low bytes are mixed; the top byte
        // comes out 0.
        out |= ((v + (v >> 8)) >> 8) << sh;
      }
      row[i] = out;
    }
  }
}

bool NotWhite(uint32_t p) { return (p & kWhite) != kWhite; }

// Border dilation: ink spreads 4b pixels to the left, then 4b rows down.
// Read as runs in ascending order: for every x with x + run inside the
// row, when the pixel at x + run is not white the run of pixels x .. x +
// run - 1 becomes black; a run never reads a pixel an earlier run wrote.
// So a pixel becomes black exactly when a pixel 1 .. run to its right (at
// index run or more) was not white before; that is found in one pass from
// the right. The rows go the same way, counted from the bottom.
void Dilate(classSurface& buf, int32_t run) {
  const int32_t w = buf.width, h = buf.height;
  for (int32_t row = 0; row < h; ++row) {
    uint32_t* p = buf.colourBits + static_cast<size_t>(row) * static_cast<size_t>(w);
    int64_t next = INT64_MAX;  // nearest ink to the right at index >= run
    bool rightInk = false;     // the pixel at x + 1 before it was changed
    for (int32_t x = w - 1; x >= 0; --x) {
      // Ink at an index below run never ends a run, because the run starting at 0 already ends at
      // run. With run 4 and ink only at 10, pixels 6 to 9 turn black.
      if (rightInk && x + 1 >= run) next = x + 1;
      rightInk = NotWhite(p[x]);
      if (next <= static_cast<int64_t>(x) + run) p[x] = 0;
    }
  }
  // Walks the stored rows from the last, which is the picture's top, so ink spreads to the rows
  // beneath it.
  std::vector<int64_t> next(static_cast<size_t>(w), INT64_MAX);
  std::vector<uint8_t> aboveInk(static_cast<size_t>(w), 0);
  for (int32_t y = h - 1; y >= 0; --y) {
    uint32_t* p = buf.colourBits + static_cast<size_t>(y) * static_cast<size_t>(w);
    for (int32_t x = 0; x < w; ++x) {
      if (aboveInk[static_cast<size_t>(x)] && y + 1 >= run) next[static_cast<size_t>(x)] = y + 1;
      aboveInk[static_cast<size_t>(x)] = NotWhite(p[x]);
      if (next[static_cast<size_t>(x)] <= static_cast<int64_t>(y) + run) p[x] = 0;
    }
  }
}

void ReduceIntoMask(classSurface& sprite, const classSurface& buf) {
  // GlyphReduce4x writes colourBits, so it fills whichever buffer the first swap puts there; the
  // second swap restores the order.
  sprite.SwapBuffers();
  GlyphReduce4x(sprite, buf);
  sprite.SwapBuffers();
}

// The text without the inline escapes @m and @r (and their argument up to,
// not including, the closing parenthesis).
std::string StripEscapes(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t n = SjisCharLength(text, i);
    // A two-byte character is copied whole so its second byte is never read as @.
    if (n == 2) {
      out.append(text.substr(i, 2));
      i += 2;
      continue;
    }
    if (text[i] == '@' && i + 1 < text.size() && (text[i + 1] == 'm' || text[i + 1] == 'r')) {
      i += 2;
      // The argument is skipped but its closing ')' is kept: a@m(12)b becomes a)b.
      if (i < text.size() && text[i] == '(') {
        while (i < text.size() && text[i] != ')') i += SjisCharLength(text, i);
      }
      continue;
    }
    out.push_back(text[i]);
    ++i;
  }
  return out;
}

}  // namespace

uint32_t FontResolveColour(uint32_t colour) {
  // Values above 0xFFFFFF name a global flag by their low 24 bits, so 0x01000005 takes
  // GlobalFlag[5]; an index past the flags gives 0.
  if (colour <= 0xFFFFFF) return colour;
  const uint32_t index = colour & 0xFFFFFF;
  return index < static_cast<uint32_t>(kGlobalFlagCount) ? static_cast<uint32_t>(theAppState.GlobalFlag[index]) : 0;
}

classFont::classFont() { cellHeight = description.width != 0 ? description.width : 24; }

GlyphFontSpec classFont::Spec(int32_t f) const {
  GlyphFontSpec s;
  s.face = description.faceName;
  // Sizes from scripts are limited so that the products stay in range; the
  // rasteriser refuses cells it cannot make.
  auto limit = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -(1 << 20), 1 << 20)); };
  s.height = limit(static_cast<int64_t>(description.height) * f);
  s.width = limit(static_cast<int64_t>(description.width) * f / 2);
  s.weight = description.weight;
  return s;
}

bool classFont::Rebuild() {
  const int64_t f = factor, h = f * description.height;
  // The buffer is square, f times the height on each side; a description width of 0 asks for a
  // zero-wide buffer instead.
  const int64_t w = description.width != 0 ? h : 0;
  if (SurfaceSizeValid(w, h)) glyphBuffer.Create(static_cast<int32_t>(w), static_cast<int32_t>(h), 32);
  else glyphBuffer.Release();
  context = true;
  return true;
}

bool classFont::TextExtent(std::string_view text, int32_t& width, int32_t& height) {
  if (text.empty()) return false;
  if (!context) Rebuild();
  std::string copy = StripEscapes(text);
  if (cellWidth >= 1) {
    // A fixed cell width counts per two bytes, after escapes are stripped: cell width 24 and four
    // bytes give 48, with the cell height.
    width = static_cast<int32_t>(static_cast<int64_t>(cellWidth) * static_cast<int64_t>(copy.size()) / 2);
    height = cellHeight;
    return true;
  }
  int32_t cx = 0, cy = 0;
  GlyphFontSpec spec = Spec(1);
  spec.width = description.width / 2;
  if (!GlyphRasteriserGet().Measure(spec, copy, cx, cy)) return false;
  width = cx;
  height = cy;
  return true;
}

bool classFont::DrawText(classSprite& sprite, std::string_view text) {
  if (!context) Rebuild();
  if (text.empty()) return true;
  const uint32_t textPixel = ColourRefToPixel(FontResolveColour(sprite.textColour));
  const AppState& app = theAppState;
  int32_t style = sprite.style < 1 ? app.default_text_style : sprite.style;
  const uint32_t shadow =
      ColourRefToPixel(sprite.shadowColour == 0xFFFFFFFFu ? app.default_shadow_color : sprite.shadowColour);
  const uint32_t border =
      ColourRefToPixel(sprite.borderColour == 0xFFFFFFFFu ? app.default_border_color : sprite.borderColour);
  const int32_t s = std::clamp(app.FontShadowThickSize, 0, 64);
  const int32_t b = std::clamp(app.FontBorderThickSize, 0, 64);
  // Styles 2 to 5 draw at four times the size and reduce; every other style draws monochrome at
  // size 1.
  const bool soft = style >= 2 && style <= 5;
  factor = soft ? 4 : 1;

  GlyphRasteriser& r = GlyphRasteriserGet();
  GlyphFontSpec spec = Spec(soft ? 4 : 1);
  if (!soft) spec.width = description.width / 2;
  int32_t cx = 0, cy = 0;
  if (!r.Measure(spec, text, cx, cy)) return false;

  int32_t w = 0, h = 0, bw = 0, bh = 0;
  // Sizes rounded up to a multiple of 4. Style 4 with cx 40, cy 50 and b 2 has cx4 40 and cy4 52,
  // so the sprite is 12 x 15, made from a 48 x 60 buffer.
  const int32_t cx4 = (cx + 3) / 4 * 4, cy4 = (cy + 3) / 4 * 4;
  switch (style) {
    case 2: w = cx / 4; h = cy / 4; bw = 4 * w; bh = 4 * h; break;
    case 3: w = cx / 4 + s; h = cy / 4 + s; bw = 4 * w; bh = 4 * h; break;
    case 4: w = cx4 / 4 + b; h = cy4 / 4 + b; bw = cx4 + 4 * b; bh = cy4 + 4 * b; break;
    // Sized to hold the shadow copy as well (its buffer is 8b wider).
    case 5: w = cx4 / 4 + 2 * b; h = cy4 / 4 + 2 * b; bw = cx4 + 8 * b; bh = cy4 + 8 * b; break;
    default:
      w = cx; h = cy;
      // The plain style never shrinks the glyph buffer; it only grows it to fit the text.
      bw = std::max(cx, glyphBuffer.colourBits ? glyphBuffer.width : 0);
      bh = std::max(cy, glyphBuffer.colourBits ? glyphBuffer.height : 0);
      break;
  }
  if (w <= 0 || h <= 0 || !SurfaceSizeValid(bw, bh)) return false;
  if (!SizeBuffer(*this, bw, bh)) return false;

  classSurface* surf = sprite.MakeOwnedSurface();
  if (!surf->CreateBuffer(w, h, 32) || !surf->CreateMask()) {
    // A surface that could not be made is dropped, and the sprite is left without one.
    sprite.ownedSurface.reset();
    sprite.surface = nullptr;
    return false;
  }
  FillAll(*surf, textPixel);
  sprite.width = w;
  sprite.height = h;
  sprite.source = SurfaceRect{0, 0, w, h};

  classSurface& buf = glyphBuffer;
  switch (style) {
    case 2:
      FillAll(buf, kWhite);
      // Black text on white is reduced into the mask, while the colour bits stay the text colour.
      DrawTextInto(buf, spec, text, 0, 0, 0, true, kWhite, false);
      ReduceIntoMask(*surf, buf);
      break;
    case 3:
      FillAll(buf, shadow);
      DrawTextInto(buf, spec, text, 0, 0, textPixel, true, shadow, false);
      GlyphReduce4x(*surf, buf);
      FillAll(buf, kWhite);
      DrawTextInto(buf, spec, text, 0, 0, 0, false, 0, false);
      // The mask holds the text and a copy 4s lower right, which is s pixels after reduction.
      DrawTextInto(buf, spec, text, 4 * s, 4 * s, 0, false, 0, false);
      ReduceIntoMask(*surf, buf);
      break;
    case 4:
    case 5:
      FillAll(buf, border);
      // Colour bits: the text sits at (2b, 2b) over the border colour, centred in the border the
      // mask gets, b/2 pixels in after reduction.
      DrawTextInto(buf, spec, text, 2 * b, 2 * b, textPixel, true, border, false);
      GlyphReduce4x(*surf, buf);
      FillAll(buf, kWhite);
      if (style == 4) {
        // The mask text goes 4b right because the dilation spreads ink only leftwards and down,
        // leaving a 4b border inside the buffer.
        DrawTextInto(buf, spec, text, 4 * b, 0, 0, true, kWhite, false);
      } else {
        // Style 5 adds a copy 4b right and down, so its dilated border becomes a shadow b sprite
        // pixels off.
        DrawTextInto(buf, spec, text, 4 * b, 0, 0, false, 0, false);
        DrawTextInto(buf, spec, text, 8 * b, 4 * b, 0, false, 0, false);
      }
      if (b > 0) Dilate(buf, 4 * b);
      ReduceIntoMask(*surf, buf);
      break;
    default:
      FillAll(buf, kWhite);
      DrawTextInto(buf, spec, text, 0, 0, 0, true, kWhite, true);
      for (int32_t j = 0; j < h; ++j) {
        const uint32_t* from = Row(buf, j);
        // The buffer may be larger than the sprite, so rows are taken top-down in both and only
        // the first w pixels are copied.
        uint32_t* to = surf->maskBits + static_cast<size_t>(h - 1 - j) * static_cast<size_t>(w);
        std::copy(from, from + w, to);
      }
      break;
  }
  surf->kind = kSurfaceMask;
  surf->Changed();
  glyphBuffer.Changed();
  return true;
}

bool classFont::DrawSpriteGlyph(classSprite& sprite) {
  const char c[2] = {static_cast<char>(sprite.character[0]), static_cast<char>(sprite.character[1])};
  // The character has up to two bytes: a zero first byte gives empty text, and a zero second byte
  // gives one byte.
  size_t n = c[0] == 0 ? 0 : (c[1] == 0 ? 1 : 2);
  return DrawText(sprite, std::string_view(c, n));
}

bool classFont::DrawSpriteString(classSprite& sprite) {
  // Without a string, DrawText returns true and leaves the sprite as it is.
  if (!sprite.string) return DrawText(sprite, std::string_view());
  const std::string& s = *sprite.string;
  // Viewed through c_str, so the text ends at the first zero byte.
  return DrawText(sprite, std::string_view(s.c_str()));
}

bool FontSlotDrawGlyph(uint32_t slot, classSprite& sprite) {
  if (slot >= kFontSlotCount) return false;
  return FontSlots[slot].DrawSpriteGlyph(sprite);
}

bool FontSlotDrawString(uint32_t slot, classSprite& sprite) {
  if (slot >= kFontSlotCount) return false;
  return FontSlots[slot].DrawSpriteString(sprite);
}

void GlyphReduce4x(classSurface& dst, const classSurface& src) {
  if (!dst.colourBits || !src.colourBits) return;
  dst.Changed();
  // Only whole 4x4 blocks inside both surfaces are reduced; the rest of dst keeps its pixels.
  const int32_t rows = std::min(dst.height, src.height / 4);
  const int32_t cols = std::min(dst.width, src.width / 4);
  for (int32_t y = 0; y < rows; ++y) {
    uint32_t* out = Row(dst, y);
    const uint32_t* in[4] = {Row(src, 4 * y), Row(src, 4 * y + 1), Row(src, 4 * y + 2), Row(src, 4 * y + 3)};
    for (int32_t x = 0; x < cols; ++x) {
      // Bytes 0 and 2, and bytes 1 and 3, summed in two 16-bit lanes each
      // (16 x 255 fits).
      uint32_t even = 0, odd = 0;
      for (int32_t j = 0; j < 4; ++j) {
        const uint32_t* p = in[j] + 4 * x;
        for (int32_t i = 0; i < 4; ++i) {
          even += p[i] & 0x00FF00FFu;
          odd += (p[i] >> 8) & 0x00FF00FFu;
        }
      }
      // Shifting by 4 divides each lane's 16-pixel sum by 16, and the mask drops bits that slid
      // down from the lane above. Eight pixels of 255 and eight of 0 give 127. All four bytes, the
      // top one included, are averaged.
      out[x] = ((even >> 4) & 0x00FF00FFu) | (((odd >> 4) & 0x00FF00FFu) << 8);
    }
  }
}

void GlyphReduce2x(classSurface& dst, const classSurface& src) {
  if (!dst.colourBits || !src.colourBits) return;
  dst.Changed();
  const int32_t rows = std::min(dst.height, src.height / 2);
  const int32_t cols = std::min(dst.width, src.width / 2);
  for (int32_t y = 0; y < rows; ++y) {
    uint32_t* out = Row(dst, y);
    for (int32_t x = 0; x < cols; ++x) {
      uint32_t v = 0;
      for (int k = 0; k < 4; ++k) {
        uint32_t sum = 0;
        for (int32_t j = 0; j < 2; ++j) {
          const uint32_t* in = Row(src, 2 * y + j) + 2 * x;
          // Each byte is quartered before summing so the sum stays within a byte, at the cost of
          // rounding down: four 255s give 252.
          sum += ((in[0] >> (8 * k)) & 0xFF) / 4 + ((in[1] >> (8 * k)) & 0xFF) / 4;
        }
        v |= sum << (8 * k);
      }
      out[x] = v;
    }
  }
}

void SystemFontsFromSlots(SystemFontSlots& fonts) {
  // Only the first kSystemFontSlots slots take part. Each record is reset first, so fields not set
  // here keep their defaults.
  for (int i = 0; i < kSystemFontSlots; ++i) {
    const classFont& slot = FontSlots[i];
    SystemFontRecord& r = fonts[size_t(i)];
    r = SystemFontRecord{};
    r.logfont.height = slot.description.height;
    r.logfont.width = slot.description.width;
    r.logfont.weight = slot.description.weight;
    r.logfont.char_set = slot.description.charSet;
    r.logfont.face_name = slot.description.faceName;
    r.cell_width = slot.cellWidth;
    r.cell_height = slot.cellHeight;
  }
}

void SystemFontsToSlots(const SystemFontSlots& fonts) {
  for (int i = 0; i < kSystemFontSlots; ++i) {
    const SystemFontRecord& r = fonts[size_t(i)];
    classFont& slot = FontSlots[i];
    FontDescription d;
    d.height = r.logfont.height;
    d.width = r.logfont.width;
    d.weight = r.logfont.weight;
    d.charSet = r.logfont.char_set;
    d.faceName = r.logfont.face_name;
    const bool changed = d.height != slot.description.height || d.width != slot.description.width ||
                         d.weight != slot.description.weight || d.charSet != slot.description.charSet ||
                         d.faceName != slot.description.faceName;
    slot.description = d;
    slot.cellWidth = r.cell_width;
    slot.cellHeight = r.cell_height;
    // Only a change of description clears context, so new cell sizes alone do not rebuild the
    // buffer.
    if (changed) slot.context = false;
  }
}
