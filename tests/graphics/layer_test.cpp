/*
 * Tests for the layer manager, which keeps its layers in a linked list ordered by number, and for
 * the sprites, text cursor, dirty rectangle and colour effects of each layer. Sprites stay sorted
 * by z up to kLayerSpriteLimit, and a refused sprite raises an error box. Each change unions an
 * area into the manager's dirty rectangle, which LayerManagerTakeDirty returns and then empties.
 * The fake rasteriser fixes glyph widths, and the cursor steps below show 24 for a double-byte
 * character and 12 for "A". Colour effects are worked out again from the image file each time one
 * changes.
 */
#include "graphics/layer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/app_state.h"
#include "font_slot_scope.h"
#include "graphics/font.h"
#include "pixels.h"
#include "platform/glyph.h"
#include "platform/msgbox.h"
#include "platform/win_codes.h"
#include "scratch_dir.h"

namespace {

// Members are built in declaration order and destroyed in reverse, so the fake rasteriser exists
// before the font slots and the manager and outlives them.
class LayerTest : public ::testing::Test {
 protected:
  GlyphRasteriserScope fake{GlyphRasteriserCreateFake()};
  FontSlotScope fonts;
  classGraphicLayerManager m;
  // A bare sprite with only z and number set, so ordering and deletion by number can be checked.
  static std::unique_ptr<classSprite> Sprite(int32_t z, int32_t number = 0) {
    auto s = std::make_unique<classSprite>();
    s->z = z;
    s->number = number;
    return s;
  }
};

bool Same(const SurfaceRect& a, const SurfaceRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Equal numbers keep creation order: the second layer 5 goes after the first, LayerFind returns
// the earlier one, and m.last is the later one.
TEST_F(LayerTest, LayersKeepAscendingNumbersAndCreationOrder) {
  classGraphicLayer* five = LayerCreate(m, 5);
  LayerCreate(m, 1);
  classGraphicLayer* fiveAgain = LayerCreate(m, 5);
  LayerCreate(m, 3);
  std::vector<int32_t> numbers;
  for (auto* l = m.first; l; l = l->next) numbers.push_back(l->number);
  EXPECT_EQ(numbers, (std::vector<int32_t>{1, 3, 5, 5}));
  EXPECT_EQ(LayerFind(m, 5), five);
  EXPECT_EQ(m.last, fiveAgain);
  EXPECT_EQ(m.last->previous, five);
  EXPECT_EQ(LayerFind(m, 4), nullptr);
  LayerDelete(m, 4);  // no such layer: nothing changes
  EXPECT_EQ(m.last, fiveAgain);
  // Of the two layers numbered 5, the earlier one is removed, so the find now returns the one
  // created second.
  LayerDelete(m, 5);
  EXPECT_EQ(LayerFind(m, 5), fiveAgain);
}

// Equal z values keep insertion order, so a (z 3) stays ahead of c (z 3), giving b(1), d(2), a(3),
// c(3).
TEST_F(LayerTest, SpritesInsertByZOrderAndStopAt999) {
  classGraphicLayer* l = LayerCreate(m, 1);
  classSprite* a = LayerAddSprite(*l, Sprite(3, 1));
  classSprite* b = LayerAddSprite(*l, Sprite(1, 2));
  classSprite* c = LayerAddSprite(*l, Sprite(3, 3));
  classSprite* d = LayerAddSprite(*l, Sprite(2, 4));
  ASSERT_EQ(l->spriteCount, 4);
  EXPECT_EQ(l->sprites[0].get(), b);
  EXPECT_EQ(l->sprites[1].get(), d);
  EXPECT_EQ(l->sprites[2].get(), a);
  EXPECT_EQ(l->sprites[3].get(), c);
  EXPECT_EQ(a->layer, l);
  EXPECT_TRUE(LayerHasSprite(*l, c));
  // Removing compacts; detaching hands the sprite back.
  EXPECT_TRUE(LayerRemoveSprite(*l, d));
  EXPECT_EQ(l->spriteCount, 3);
  EXPECT_EQ(l->sprites[1].get(), a);
  // Detaching hands ownership back to the caller; a second detach of the same pointer finds
  // nothing and returns null.
  std::unique_ptr<classSprite> back = LayerDetachSprite(*l, a);
  EXPECT_EQ(back.get(), a);
  EXPECT_EQ(LayerDetachSprite(*l, a), nullptr);
  EXPECT_EQ(l->spriteCount, 2);

  // Two sprites remain, so the loop adds 997 fillers numbered 0 to reach the limit without raising
  // any box.
  BoxCapture boxes;
  while (l->spriteCount < kLayerSpriteLimit) ASSERT_TRUE(LayerAddSprite(*l, Sprite(0)));
  EXPECT_TRUE(LayerIsFull(*l));
  EXPECT_EQ(boxes.Count(), 0u);
  // The add past the limit returns null, raises one error box naming layer 1, and leaves the count
  // unchanged.
  EXPECT_EQ(LayerAddSprite(*l, Sprite(0)), nullptr);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].caption, "Sprite Error");
  EXPECT_EQ(boxes.Boxes()[0].text, "Sprite Out of Limit\n\nGraphicLayerNumber[1]");
  EXPECT_EQ(boxes.Boxes()[0].type, win::MB_OK | win::MB_ICONERROR);
  EXPECT_EQ(l->spriteCount, kLayerSpriteLimit);
  // Of the 999 sprites, only b (number 2) and c (number 3) are removed; the fillers numbered 0
  // stay.
  LayerManagerDeleteSpritesFrom(m, 2);
  EXPECT_EQ(l->spriteCount, kLayerSpriteLimit - 2);  // sprites 2 and 3 go
}

// Adding a visible sprite marks its area offset by the truncated layer position: (10, 20) + (5, 6)
// with size 7 x 8 gives (15, 26)-(22, 34).
TEST_F(LayerTest, DirtyRectanglesGrowByUnion) {
  EXPECT_TRUE(Same(m.dirty, SurfaceRect{}));
  classGraphicLayer* l = LayerCreate(m, 1);
  l->x = 10.7;
  l->y = 20.2;
  auto s = Sprite(0);
  s->visible = 1;
  s->x = 5;
  s->y = 6;
  s->width = 7;
  s->height = 8;
  LayerAddSprite(*l, std::move(s));
  EXPECT_TRUE(Same(m.dirty, SurfaceRect{15, 26, 22, 34}));
  LayerManagerInvalidate(m, 0, 0, 2, 2);
  EXPECT_TRUE(Same(LayerManagerTakeDirty(m), SurfaceRect{0, 0, 22, 34}));
  EXPECT_TRUE(Same(m.dirty, SurfaceRect{}));
  // A plain layer marks the whole screen.
  theAppState.game_width = 640;
  theAppState.game_height = 480;
  // With no image and no transform, a move marks the whole 640 x 480 game screen set just above.
  LayerSetPosition(*l, 1, 1);
  EXPECT_TRUE(Same(LayerManagerTakeDirty(m), SurfaceRect{0, 0, 640, 480}));
}

// A 100 x 50 picture at (200, 100), scaled 2x about (50, 25), has its centre at (250, 125) and
// half sizes 100 and 50. The checks only demand that the mark covers the picture, so a wider mark
// also passes.
TEST_F(LayerTest, TransformedLayerDirtyCoversPixelsLeftAndAbove) {
  classGraphicLayer* l = LayerCreate(m, 1);
  ASSERT_TRUE(l->image.Create(100, 50, 32));
  l->x = 200;
  l->y = 100;
  l->zoom = 1;
  l->scaleX = l->scaleY = 2.0;
  l->scaleCentreX = 50;
  l->scaleCentreY = 25;
  LayerInvalidate(*l);
  SurfaceRect r = LayerManagerTakeDirty(m);
  // Scaled about its centre the picture spans 150 .. 350 by 75 .. 175.
  EXPECT_LE(r.left, 150);
  EXPECT_LE(r.top, 75);
  EXPECT_GE(r.right, 350);
  EXPECT_GE(r.bottom, 175);
  // With zoom off and a raster amplitude of 30, the picture's 200..300 span widens to 170..330.
  l->zoom = 0;
  l->raster = 1;
  l->rasterAmplitude = 30;
  LayerInvalidate(*l);
  r = LayerManagerTakeDirty(m);
  EXPECT_LE(r.left, 170);
  EXPECT_GE(r.right, 330);
}

// Positions beyond int32 saturate instead of overflowing. The sprite's rectangle saturates to an
// empty one, a rotated layer's mark reaches INT32_MIN, and a 24-wide glyph put near INT32_MAX
// leaves the cursor at INT32_MAX. The empty textRect means no wrap takes place.
TEST_F(LayerTest, ExtremePositionsSaturate) {
  classGraphicLayer* l = LayerCreate(m, 1);
  l->x = 1e12;
  l->y = -1e300;
  auto s = Sprite(0);
  s->visible = 1;
  s->x = INT32_MAX;
  s->y = INT32_MIN;
  s->width = s->height = 10;
  LayerAddSprite(*l, std::move(s));
  EXPECT_TRUE(Same(m.dirty, SurfaceRect{}));  // saturated to an empty rectangle: nothing added
  l->angle = 5;
  ASSERT_TRUE(l->image.Create(4, 4, 32));
  LayerInvalidate(*l);
  EXPECT_EQ(m.dirty.top, INT32_MIN);
  l->textRect = SurfaceRect{};
  l->cursorX = INT32_MAX - 5;
  LayerPutCharStyled(*l, "\x82\xA0");
  EXPECT_EQ(l->cursorX, INT32_MAX);
}

// One step of the layout table: a character or a line feed, then the cursor and pageFull expected
// after it.
struct LayoutStep {
  const char* put;  // text of a character, or nullptr for a line feed
  int32_t x, y;     // cursor afterwards
  uint8_t pageFull;
};

// The text rectangle spans x 10..110 and y 0..72, and LayerTextHome puts the cursor at (10, 0).
// The fourth glyph is drawn at 70..94, and since another 24 would pass 110, the cursor wraps
// straight to (10, 24). The seven sprites are the five glyphs and two line markers.
TEST_F(LayerTest, TextLayoutWrapsAndFillsThePage) {
  classGraphicLayer* l = LayerCreate(m, 1);
  l->textRect = SurfaceRect{10, 0, 110, 72};
  LayerTextHome(*l);
  const char* kA = "\x82\xA0";  // a double-byte character, 24 wide
  const LayoutStep steps[] = {
      {kA, 34, 0, 0},      {"A", 46, 0, 0},  {kA, 70, 0, 0},
      {kA, 10, 24, 0},     // 94 + 24 reaches the right edge: wrap
      {nullptr, 10, 24, 0},  // a line feed right after a wrap adds no line
      {"A", 22, 24, 0},    {nullptr, 10, 48, 1},  // 48 + 24 reaches the bottom
      {nullptr, 10, 72, 1},  // a feed after a feed is an empty line
  };
  int32_t markers = 0;
  for (const auto& st : steps) {
    if (st.put) {
      ASSERT_NE(LayerPutCharStyled(*l, st.put), nullptr);
    } else {
      LayerNewLine(*l);
    }
    EXPECT_EQ(l->cursorX, st.x) << (st.put ? st.put : "LF");
    EXPECT_EQ(l->cursorY, st.y) << (st.put ? st.put : "LF");
    EXPECT_EQ(l->pageFull, st.pageFull);
  }
  for (int32_t i = 0; i < l->spriteCount; ++i) markers += l->sprites[i]->kind == kSpriteLineMarker;
  EXPECT_EQ(markers, 2);
  EXPECT_EQ(l->spriteCount, 7);
  // The first glyph sits where the cursor was.
  EXPECT_EQ(l->sprites[0]->x, 10);
  EXPECT_EQ(l->sprites[0]->visible, 1);
  // Clearing the page removes the text, keeps other sprites, homes the cursor.
  auto picture = Sprite(0);
  picture->kind = kSpriteLayerPattern;
  LayerAddSprite(*l, std::move(picture));
  l->pageRecorded = 1;
  // Clearing removes the glyphs and markers, keeps the pattern sprite, resets pageFull and
  // pageRecorded, and homes the cursor to (10, 0).
  LayerClearPage(*l);
  EXPECT_EQ(l->spriteCount, 1);
  EXPECT_EQ(l->sprites[0]->kind, kSpriteLayerPattern);
  EXPECT_EQ(l->pageFull, 0);
  EXPECT_EQ(l->pageRecorded, 0);
  EXPECT_EQ(l->cursorX, 10);
  EXPECT_EQ(l->cursorY, 0);
}

TEST_F(LayerTest, NoTextRectangleNeverWraps) {
  classGraphicLayer* l = LayerCreate(m, 1);
  for (int i = 0; i < 100; ++i) LayerPutCharStyled(*l, "\x82\xA0");
  EXPECT_EQ(l->cursorX, 2400);
  EXPECT_EQ(l->cursorY, 0);
  LayerNewLine(*l);
  EXPECT_EQ(l->cursorY, 24);
  EXPECT_EQ(l->pageFull, 0);
  // A slot out of range puts nothing.
  EXPECT_EQ(LayerPutCharFont(*l, "A", 16), nullptr);
}

// The -1 and 0xFFFFFFFF arguments take the layer's style 3 and shadow colour, while the border
// colour 7 is used as given. The sprite starts hidden, and its width is two 12-wide glyphs plus 2.
TEST_F(LayerTest, PutTextUsesTheLayerDefaults) {
  classGraphicLayer* l = LayerCreate(m, 1);
  l->style = 3;
  l->shadowColour = 0x123456;
  classSprite* s = LayerPutText(*l, "AB", 0, 0xFFFFFF, 4, 5, -1, 0xFFFFFFFFu, 7);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->style, 3);
  EXPECT_EQ(s->shadowColour, 0x123456u);
  EXPECT_EQ(s->borderColour, 7u);
  EXPECT_EQ(s->visible, 0);
  EXPECT_EQ(s->width, 24 + 2);
}

// Deleting layer 1 clears the surface pointer of the sprite on layer 2 that showed its image, but
// the sprite itself stays.
TEST_F(LayerTest, DeletingALayerLeavesSpritesOfItsImageEmpty) {
  classGraphicLayer* pic = LayerCreate(m, 1);
  classGraphicLayer* other = LayerCreate(m, 2);
  auto s = Sprite(0);
  s->surface = &pic->image;
  s->kind = kSpriteLayerPattern;
  classSprite* kept = LayerAddSprite(*other, std::move(s));
  LayerDelete(m, 1);
  EXPECT_EQ(kept->surface, nullptr);
  EXPECT_EQ(other->spriteCount, 1);
}

// A 2 x 1 BMP file of the given pixels (0x00RRGGBB).
std::string Bmp2x1(uint32_t a, uint32_t b) {
  std::string f(62, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) f[at + static_cast<size_t>(k)] = static_cast<char>(v >> (8 * k));
  };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, 62);
  put32(10, 54);
  put32(14, 40);
  put32(18, 2);
  put32(22, 1);
  f[26] = 1;
  f[28] = 32;
  put32(54, a);
  put32(58, b);
  return f;
}

// Subtracting gives 0x806040 - 0x101010 = 0x705030. The add colour raises the top channel 0x80 to
// 0xFF (clamped), and the sub colour then takes it to 0xEF. Negaposi inverts the file pixel: 0xFF
// - 0x80 = 0x7F, and so on. The last reload with a mask keeps the additive kind and restores the
// file pixel.
TEST_F(LayerTest, ColourEffectsStartFromTheFile) {
  ScratchDir dir;
  dir.Write("pic.bmp", Bmp2x1(0x00806040, 0x00FFFFFF));
  classGraphicLayer* l = LayerCreate(m, 1);
  ASSERT_TRUE(LayerLoadImage(*l, "pic.bmp", ""));
  LayerSetSubColor(*l, 0x00101010);
  EXPECT_EQ(At(l->image, 0, 0), 0x00705030u);
  LayerSetAddColor(*l, 0x00000080);  // reloaded, red + 0x80 (clamped), then the sub colour
  EXPECT_EQ(At(l->image, 0, 0), 0x00EF5030u);
  EXPECT_EQ(At(l->image, 1, 0), 0x00EFEFEFu);
  LayerSetSubColor(*l, 0xFFFFFFFFu);  // removed: reload, add colour again
  EXPECT_EQ(At(l->image, 0, 0), 0x00FF6040u);
  LayerSetAddColor(*l, 0);
  LayerSetNegaposi(*l, 1);
  EXPECT_EQ(At(l->image, 0, 0), 0x007F9FBFu);
  // An additive image keeps its kind through a reload.
  dir.Write("mask.bmp", Bmp2x1(0, 0x00FFFFFF));
  ASSERT_TRUE(LayerLoadImage(*l, "pic.bmp", "mask.bmp"));
  l->image.kind = kSurfaceAdditive;
  LayerSetNegaposi(*l, 0);
  EXPECT_EQ(l->image.kind, kSurfaceAdditive);
  EXPECT_EQ(At(l->image, 0, 0), 0x00806040u);
}

}  // namespace
