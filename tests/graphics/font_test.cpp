#include "graphics/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "font_slot_scope.h"
#include "graphics/sprite.h"
#include "pixels.h"
#include "platform/glyph.h"

namespace {

constexpr uint32_t W = 0x00FFFFFF;

// Slot 0 at its defaults and the fake rasteriser in place.
class FontTest : public ::testing::Test {
 protected:
  GlyphRasteriserScope fake{GlyphRasteriserCreateFake()};
  FontSlotScope fonts;

  static classSprite Glyph(const char* text, int32_t style, uint32_t colour = 0x0000FF) {
    classSprite s;
    s.SetGlyph(text, 0, 0, 0, colour, style, 0x00FF00, 0xFF0000);
    return s;
  }
};

// Black where x0 <= x < x1 and y0 <= y < y1 for any of the boxes, else white.
std::vector<uint32_t> Boxes(int32_t w, int32_t h, std::vector<std::array<int32_t, 4>> boxes) {
  std::vector<uint32_t> out(static_cast<size_t>(w * h), W);
  for (auto& b : boxes)
    for (int32_t y = b[1]; y < b[3]; ++y)
      for (int32_t x = b[0]; x < b[2]; ++x) out[static_cast<size_t>(y * w + x)] = 0;
  return out;
}

TEST_F(FontTest, TextExtentMeasuresBytesWithoutEscapes) {
  struct Case {
    std::string text;
    int32_t width;
  } cases[] = {
      {"AB", 24},
      {"\x82\xA0", 24},              // one double-byte character
      {"A@mB", 24},                  // @m dropped
      {"@r(xyz)AB", 36},             // argument dropped, ")" kept and measured
      {"\x81@A", 36},                // '@' as a trail byte is a character, not an escape
      {"\x95\x5C" "@m", 24},         // '\' trail byte, then an escape
  };
  for (const auto& c : cases) {
    int32_t w = 0, h = 0;
    ASSERT_TRUE(FontSlots[0].TextExtent(c.text, w, h)) << c.text;
    EXPECT_EQ(w, c.width) << c.text;
    EXPECT_EQ(h, 24) << c.text;
  }
  int32_t w = 0, h = 0;
  EXPECT_FALSE(FontSlots[0].TextExtent("", w, h));
  // Without a cell width the font measures the text itself.
  FontSlots[0].cellWidth = 0;
  ASSERT_TRUE(FontSlots[0].TextExtent("A\x82\xA0", w, h));
  EXPECT_EQ(w, 36);
  EXPECT_EQ(h, 24);
}

TEST_F(FontTest, GlyphReduce4xAveragesBlocksFromTheTop) {
  classSurface src, dst;
  ASSERT_TRUE(src.Create(8, 8, 32));
  std::vector<uint32_t> px(64, 0);
  for (int i = 0; i < 16; ++i) px[static_cast<size_t>((i / 4) * 8 + i % 4)] = 0x00100000 | (i < 8 ? 0xF0 : 0);
  SetPixels(src, px);
  ASSERT_TRUE(dst.CreateBuffer(2, 1, 32));
  GlyphReduce4x(dst, src);
  // Top-left block: red 16 x 0x10 >> 4, blue 8 x 0xF0 >> 4; top-right block empty.
  EXPECT_EQ(At(dst, 0, 0), 0x00100078u);
  EXPECT_EQ(At(dst, 1, 0), 0u);
}

TEST_F(FontTest, StylesGiveExactMasks) {
  // Fake glyph "A": a single-byte cell of 12 x 24 inked from (3, 6) to (9, 18).
  struct Case {
    int32_t style;
    int32_t w, h;
    std::vector<std::array<int32_t, 4>> ink;
  } cases[] = {
      {1, 12, 24, {{3, 6, 9, 18}}},
      {2, 12, 24, {{3, 6, 9, 18}}},
      {3, 14, 26, {{3, 6, 9, 18}, {5, 8, 11, 20}}},        // shadow s = 2
      {4, 14, 26, {{3, 6, 11, 20}}},                       // border b = 2
      {5, 16, 28, {{3, 6, 11, 20}, {5, 8, 13, 22}}},       // border and shadow
  };
  for (const auto& c : cases) {
    classSprite s = Glyph("A", c.style);
    ASSERT_NE(s.surface, nullptr) << c.style;
    EXPECT_EQ(s.kind, kSpriteText);
    EXPECT_EQ(s.surface->kind, kSurfaceMask);
    EXPECT_EQ(s.width, c.w) << c.style;
    EXPECT_EQ(s.height, c.h) << c.style;
    EXPECT_EQ(s.surface->width, c.w);
    EXPECT_EQ(s.source.right, c.w);
    EXPECT_EQ(s.source.bottom, c.h);
    EXPECT_EQ(MaskPixels(*s.surface), Boxes(c.w, c.h, c.ink)) << "style " << c.style;
    EXPECT_EQ(FontSlots[0].factor, c.style == 1 ? 1 : 4);
  }
}

TEST_F(FontTest, ColourPassesPaintTextShadowAndBorder) {
  // Style 2 and 1: the colour buffer is the text colour everywhere.
  classSprite plain = Glyph("A", 2, 0x0000FF);
  EXPECT_EQ(Pixels(*plain.surface), std::vector<uint32_t>(12 * 24, 0x00FF0000u));
  // Style 3: text colour over the ink, the shadow colour (green) elsewhere.
  classSprite shadow = Glyph("A", 3, 0x0000FF);
  EXPECT_EQ(At(*shadow.surface, 4, 7), 0x00FF0000u);
  EXPECT_EQ(At(*shadow.surface, 10, 19), 0x0000FF00u);
  // Style 4: the text sits b / 2 in; the border colour (blue) around it.
  classSprite border = Glyph("A", 4, 0x0000FF);
  EXPECT_EQ(At(*border.surface, 4, 7), 0x00FF0000u);
  EXPECT_EQ(At(*border.surface, 3, 6), 0x000000FFu);
}

TEST_F(FontTest, ColourFromGlobalFlagAndDefaultStyle) {
  theAppState.GlobalFlag[5] = 0x00123456;
  classSprite s = Glyph("A", 2, 0x01000000 + 5);
  EXPECT_EQ(At(*s.surface, 0, 0), 0x00563412u);
  EXPECT_EQ(s.textColour, 0x01000005u);
  theAppState.GlobalFlag[5] = 0;
  // Style 0 and below draw in the default style.
  theAppState.default_text_style = 3;
  for (int32_t style : {0, -4}) {
    classSprite d = Glyph("A", style);
    EXPECT_EQ(d.width, 14) << style;
    EXPECT_EQ(d.style, style);
  }
}

TEST_F(FontTest, HugeSizesAreRefused) {
  FontSlots[0].description.height = INT32_MAX;
  FontSlots[0].description.width = INT32_MIN;
  FontSlots[0].Rebuild();
  classSprite s;
  s.SetGlyph("A", 0, 0, 0, 0, 2, 0, 0);
  EXPECT_EQ(s.surface, nullptr);
  FontSlots[0].description = FontDescription{};
  std::string longText(100000, 'A');
  classSprite l;
  l.SetString(longText.c_str(), 0, 0, 0, 0, 2, 0, 0);
  EXPECT_EQ(l.surface, nullptr);  // wider than any surface
}

TEST_F(FontTest, StringsAndEmptyText) {
  classSprite s;
  ASSERT_TRUE(s.SetString("A\x82\xA0", 5, 6, 0, 0, 2, 0, 0));
  EXPECT_EQ(s.width, 36);
  EXPECT_EQ(s.x, 5);
  classSprite blank;
  ASSERT_TRUE(blank.SetString(nullptr, 0, 0, 0, 0, 2, 0, 0));
  ASSERT_TRUE(blank.string);
  EXPECT_EQ(*blank.string, " ");
  EXPECT_EQ(blank.width, 12);
  EXPECT_EQ(MaskPixels(*blank.surface), std::vector<uint32_t>(12 * 24, W));
  classSprite none;
  EXPECT_FALSE(none.SetGlyph(nullptr, 0, 0, 0, 0, 2, 0, 0));
  // Redrawing gives the sprite a new surface of the same picture.
  classSurface* before = s.surface;
  auto pixels = MaskPixels(*before);
  ASSERT_TRUE(s.RedrawText());
  EXPECT_EQ(MaskPixels(*s.surface), pixels);
}

// Ink scattered over a 40 x 40 box, fully covered where drawn.
class ScatterRasteriser final : public GlyphRasteriser {
 public:
  static bool Ink(int32_t x, int32_t y) { return (x * 7 + y * 13) % 23 == 0 || (x > 30 && y < 3); }
  bool Measure(const GlyphFontSpec&, std::string_view, int32_t& cx, int32_t& cy) override {
    cx = 40;
    cy = 40;
    return true;
  }
  bool Draw(const GlyphFontSpec&, std::string_view, bool, int32_t x, int32_t y, const GlyphCoverage& t) override {
    for (int32_t j = 0; j < 40; ++j)
      for (int32_t i = 0; i < 40; ++i)
        if (Ink(i, j) && x + i < t.width && y + j < t.height)
          t.bits[static_cast<size_t>((y + j) * t.stride + x + i)] = 255;
    return true;
  }
};

TEST_F(FontTest, BorderDilationFollowsTheRunsLiterally) {
  GlyphRasteriserScope scatter{std::make_unique<ScatterRasteriser>()};
  for (int32_t style : {4, 5}) {
    classSprite s = Glyph("A", style);
    const classSurface& buf = FontSlots[0].glyphBuffer;
    const int32_t run = 8, w = buf.width, h = buf.height;
    ASSERT_EQ(w, style == 4 ? 48 : 56);
    // The mask pass as drawn, then the runs exactly as described, in
    // stored rows (row 0 at the bottom).
    std::vector<uint32_t> want(static_cast<size_t>(w * h), W);
    auto put = [&](int32_t ox, int32_t oy) {
      for (int32_t j = 0; j < 40; ++j)
        for (int32_t i = 0; i < 40; ++i)
          if (ScatterRasteriser::Ink(i, j) && ox + i < w && oy + j < h)
            want[static_cast<size_t>((h - 1 - (oy + j)) * w + ox + i)] = 0;
    };
    put(run, 0);
    if (style == 5) put(2 * run, run);
    for (int32_t row = 0; row < h; ++row)
      for (int32_t x = 0; x + run < w; ++x)
        if (want[static_cast<size_t>(row * w + x + run)] != W)
          for (int32_t k = 0; k < run; ++k) want[static_cast<size_t>(row * w + x + k)] = 0;
    for (int32_t y = 0; y + run < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (want[static_cast<size_t>((y + run) * w + x)] != W)
          for (int32_t k = 0; k < run; ++k) want[static_cast<size_t>((y + k) * w + x)] = 0;
    std::vector<uint32_t> got(buf.colourBits, buf.colourBits + static_cast<size_t>(w * h));
    EXPECT_EQ(got, want) << "style " << style;
  }
}

TEST(FontRealTest, JapaneseFontHasTheCellHeightAndInk) {
  std::unique_ptr<GlyphRasteriser> ft = GlyphRasteriserCreateFreeType();
  ASSERT_TRUE(ft);
  GlyphFontSpec spec;
  spec.height = 24;
  int32_t cx = 0, cy = 0;
  ASSERT_TRUE(ft->Measure(spec, "\x82\xA0", cx, cy));  // hiragana a
  EXPECT_EQ(cy, 24);
  EXPECT_GE(cx, 22);
  EXPECT_LE(cx, 26);
  int32_t ax = 0, ay = 0;
  ASSERT_TRUE(ft->Measure(spec, "A", ax, ay));
  EXPECT_GT(ax, 0);
  EXPECT_LT(ax, cx);
  std::vector<uint8_t> cover(static_cast<size_t>(cx * cy), 0);
  ASSERT_TRUE(ft->Draw(spec, "\x82\xA0", false, 0, 0, GlyphCoverage{cover.data(), cx, cy, cx}));
  int inked = 0;
  for (uint8_t v : cover) inked += v > 128;
  EXPECT_GT(inked, 20);
  EXPECT_LT(inked, cx * cy / 2);
  // An unknown mincho face falls back to a mincho face of its own shapes.
  auto picture = [&](const char* face) {
    GlyphFontSpec f;
    f.face = face;
    std::vector<uint8_t> c(24 * 24, 0);
    ft->Draw(f, "\x82\xA0", false, 0, 0, GlyphCoverage{c.data(), 24, 24, 24});
    return c;
  };
  EXPECT_NE(picture("\x82\x6C\x82\x72 \x96\xBE\x92\xA9"), picture("\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E"));  // MS Mincho, MS Gothic
  EXPECT_EQ(picture("\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E"), picture(""));
  // A forced width halves the single-byte advance of a 2 x width cell.
  spec.width = 10;
  ASSERT_TRUE(ft->Measure(spec, "\x82\xA0", cx, cy));
  EXPECT_EQ(cx, 20);
}

// A text gives the same pixels wherever it is drawn, moved and cut by the
// target's edges, whatever width of its picture a cut leaves; drawn over
// other coverage it keeps, pixel by pixel, the larger of the two; and after
// the rasteriser has drawn more texts than it keeps, a text drawn again
// gives the pixels it gave the first time.
TEST(FontRealTest, DrawingMovesCutsAndKeepsTheLargerCoverageAlsoOnceTheCacheTurnsOver) {
  std::unique_ptr<GlyphRasteriser> ft = GlyphRasteriserCreateFreeType();
  ASSERT_TRUE(ft);
  struct Case {
    int32_t height;
    std::string text;
  };
  const std::vector<Case> cases = {
      {10, "i"},                      // a picture narrower than 8 pixels
      {12, "W"},                      // from 8 to 15
      {13, "\x88\x9F"},              // from 8 to 15
      {24, "\x88\x9F"},              // a kanji: 16 and over
      {13, "_"},                      // the one-pixel stroke
      {20, "Hello_world \x82\xA0"},  // a line of many steps of 16
  };
  constexpr int32_t kW = 160, kH = 40, kX = 20, kY = 6;  // (kX, kY): where nothing is cut
  std::vector<uint8_t> background(kW * kH);
  for (size_t k = 0; k < background.size(); ++k) background[k] = static_cast<uint8_t>(k * 37 % 251);
  const std::vector<uint8_t> zeros(kW * kH, 0);
  auto draw = [&](const Case& c, int32_t x, int32_t y, const std::vector<uint8_t>& under) {
    GlyphFontSpec f;
    f.height = c.height;
    std::vector<uint8_t> cover = under;
    EXPECT_TRUE(ft->Draw(f, c.text, false, x, y, GlyphCoverage{cover.data(), kW, kH, kW}));
    return cover;
  };
  const std::vector<std::array<int32_t, 2>> places = {{-18, kY}, {-13, kY}, {-9, kY},      {-4, -2},
                                                      {-1, kY},  {0, 0},    {kW - 15, kY}, {kW - 9, kY + 3},
                                                      {kW - 3, kY}};
  std::vector<std::vector<uint8_t>> first;
  for (const Case& c : cases) {
    const std::vector<uint8_t> whole = draw(c, kX, kY, zeros);
    int inked = 0;
    for (uint8_t v : whole) inked += v > 0;
    EXPECT_GT(inked, 0) << c.text;
    for (const auto& at : places) {
      const std::vector<uint8_t> alone = draw(c, at[0], at[1], zeros);
      for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
          const int32_t wx = x - at[0] + kX, wy = y - at[1] + kY;  // the same pixel of the whole text
          if (wx < 0 || wx >= kW || wy < 0 || wy >= kH) continue;
          ASSERT_EQ(alone[size_t(y * kW + x)], whole[size_t(wy * kW + wx)])
              << c.text << " at " << at[0] << "," << at[1] << ": " << x << "," << y;
        }
      const std::vector<uint8_t> over = draw(c, at[0], at[1], background);
      std::vector<uint8_t> want(background.size());
      for (size_t k = 0; k < want.size(); ++k) want[k] = std::max(background[k], alone[k]);
      EXPECT_EQ(over, want) << c.text << " at " << at[0] << "," << at[1];
      first.push_back(alone);
    }
  }
  // More texts than the rasteriser keeps, each drawn once.
  GlyphFontSpec f;
  f.height = 24;
  std::vector<uint8_t> scratch(kW * kH, 0);
  for (int i = 0; i < 1500; ++i) {
    const std::string kanji{static_cast<char>(0x89 + i / 188), static_cast<char>(0x40 + i % 188 + (i % 188 >= 0x3F))};
    ft->Draw(f, kanji, false, 0, 0, GlyphCoverage{scratch.data(), kW, kH, kW});
  }
  size_t n = 0;
  for (const Case& c : cases)
    for (const auto& at : places) EXPECT_EQ(draw(c, at[0], at[1], zeros), first[n++]) << c.text;
}

}  // namespace
