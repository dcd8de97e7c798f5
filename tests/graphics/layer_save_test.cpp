#include "graphics/layer_save.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "byte_fields.h"
#include "font_slot_scope.h"
#include "graphics/font.h"
#include "graphics/layer_tick.h"
#include "platform/glyph.h"
#include "platform/msgbox.h"
#include "scratch_dir.h"

namespace {

// A BMP file of w x h pixels of one colour, made through the surface encoder.
std::vector<uint8_t> BmpFile(int32_t w, int32_t h, uint32_t colour) {
  classSurface s;
  s.Create(w, h, 32);
  for (int32_t i = 0; i < w * h; ++i) s.colourBits[i] = colour;
  std::vector<uint8_t> out;
  s.ToBmp(out);
  return out;
}

class LayerSaveTest : public ::testing::Test {
 protected:
  GlyphRasteriserScope fake{GlyphRasteriserCreateFake()};
  FontSlotScope fonts;
  ScratchDir dir;
  classGraphicLayerManager m;
  void SetUp() override {
    dir.Write("bg.bmp", BmpFile(8, 4, 0x00336699));
    dir.Write("bg_m.bmp", BmpFile(8, 4, 0));
  }
  // The bytes of a file holding some leading bytes, then the layer section.
  std::vector<uint8_t> Save(classGraphicLayer& l, size_t lead = 16) {
    ByteWriter w;
    w.Zeros(lead);
    EXPECT_TRUE(LayerSaveState(l, w));
    return w.Data();
  }
};

TEST_F(LayerSaveTest, RoundTripRestoresFieldsImageAndSprites) {
  classGraphicLayer* src = LayerCreate(m, 30);
  ASSERT_TRUE(LayerLoadImage(*src, "bg.bmp", "bg_m.bmp"));
  classGraphicLayer* l = LayerCreate(m, 7);
  ASSERT_TRUE(LayerLoadImage(*l, "bg.bmp", ""));
  l->x = 12.9;
  l->y = -3.7;
  l->visible = 1;
  l->fontSlot = 0;
  l->textColour = 0x123456;
  l->cursorX = 40;
  l->cursorY = 50;
  l->textRect = SurfaceRect{1, 2, 300, 400};
  l->scrollMode = 2;
  l->scrollVX = 1.5;
  l->zoom = 1;
  l->scaleX = 2.25;
  l->angle = 250;
  l->rotationMode = 1;
  l->rotationTarget = 500;
  l->raster = 1;
  l->rasterAmplitude = 9;
  l->rasterPeriod = 700;
  l->rasterPhase = 3;
  l->sepia = 1;
  l->transmittance = 100;
  l->transmittanceSpeed = 2;
  l->transmittanceTarget = 1000;  // a running scroll is saved at its target

  auto text = std::make_unique<classSprite>();
  ASSERT_TRUE(text->SetString("AB", 4, 5, 0, 0xFFFFFF, 0, 0, 0));
  text->kind = kSpriteText;
  text->number = 11;
  LayerAddSprite(*l, std::move(text));
  auto pattern = std::make_unique<classSprite>();
  pattern->kind = kSpriteLayerPattern;
  pattern->surface = &src->image;
  pattern->visible = 1;
  pattern->x = 3;
  pattern->width = 8;
  pattern->height = 4;
  pattern->frames = {SpriteFrame{0, 0, 4, 4, 100, 0, 0, 0}, SpriteFrame{4, 0, 4, 4, 100, 0, 0, 0}};
  pattern->currentFrame = 1;
  pattern->z = 1;
  LayerAddSprite(*l, std::move(pattern));

  const std::vector<uint8_t> file = Save(*l);
  // The record's fixed fields.
  EXPECT_EQ(U32(file, 16 + 0), 304u);
  EXPECT_EQ(U32(file, 16 + 4), file.size());
  EXPECT_EQ(int32_t(U32(file, 16 + 8)), 7);
  EXPECT_EQ(int32_t(U32(file, 16 + 32)), 12);
  EXPECT_EQ(int32_t(U32(file, 16 + 36)), -3);
  EXPECT_EQ(U32(file, 16 + 92), 16u + 304u);
  EXPECT_EQ(U32(file, 16 + 96), 7u);  // "bg.bmp" and its zero
  EXPECT_EQ(U32(file, 16 + 100), 0u);
  EXPECT_EQ(int32_t(U32(file, 16 + 116)), 1000);
  EXPECT_EQ(U32(file, 16 + 112), 2u);
  const uint32_t sprites = U32(file, 16 + 108);
  // After the sprite records, the trailer with the exact position (no copy
  // drew into the picture: no pixels).
  EXPECT_EQ(sprites + 2 * 120 + 52, file.size());
  EXPECT_EQ(U32(file, sprites + 2 * 120), 52u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data()) + sprites + 2 * 120 + 4, 4), "LKep");
  EXPECT_EQ(U32(file, sprites + 2 * 120 + 48), 0u);
  EXPECT_EQ(U32(file, sprites), 120u);
  EXPECT_EQ(U32(file, sprites + 120 + 52), 30u);  // the layer whose image it shows
  EXPECT_EQ(U32(file, sprites + 120 + 116), 64u);  // two frames
  for (size_t pad : {43u, 303u}) EXPECT_EQ(file[16 + pad], 0) << pad;
  EXPECT_EQ(file[16 + 41], 7);  // the scroll bounds, the text end and the raster phase are kept in the padding

  classGraphicLayerManager m2;
  LayerCreate(m2, 30);
  classGraphicLayer* back = LayerCreate(m2, 7);
  ASSERT_TRUE(LayerLoadState(*back, file, 16));
  EXPECT_EQ(back->image.fileName, "bg.bmp");
  EXPECT_EQ(back->image.width, 8);
  EXPECT_EQ(back->x, 12.9);  // the record's truncated 12, -3 and the trailer's exact position
  EXPECT_EQ(back->y, -3.7);
  EXPECT_EQ(back->textColour, 0x123456u);
  EXPECT_EQ(back->textRect.right, 300);
  EXPECT_EQ(back->scrollMode, 2);
  EXPECT_EQ(back->scrollVX, 1.5);
  EXPECT_EQ(back->scaleX, 2.25);
  EXPECT_EQ(back->angle, 250);
  EXPECT_EQ(back->rotationTarget, 500);
  EXPECT_EQ(back->rasterPeriod, 700);
  EXPECT_EQ(back->rasterPhase, 3);  // kept in the padding, so the wave goes on where it was
  EXPECT_EQ(back->sepia, 1);
  EXPECT_EQ(back->transmittance, 1000);
  EXPECT_EQ(back->transmittanceSpeed, 0);
  ASSERT_EQ(back->spriteCount, 2);
  const classSprite* t = back->sprites[0].get();
  ASSERT_TRUE(t->string);
  EXPECT_EQ(*t->string, "AB");
  EXPECT_EQ(t->number, 11);
  EXPECT_EQ(t->kind, kSpriteText);
  const classSprite* p = back->sprites[1].get();
  EXPECT_EQ(p->surface, &LayerFind(m2, 30)->image);
  ASSERT_EQ(p->FrameCount(), 2);
  EXPECT_EQ(p->frames[1].x, 4);
  EXPECT_EQ(p->currentFrame, 1);
}

TEST_F(LayerSaveTest, NoSpritesPointsPastTheNames) {
  classGraphicLayer* l = LayerCreate(m, 2);
  ASSERT_TRUE(LayerLoadImage(*l, "bg.bmp", "bg_m.bmp"));
  const std::vector<uint8_t> file = Save(*l, 0);
  EXPECT_EQ(U32(file, 112), 0u);
  EXPECT_EQ(U32(file, 108), 304u + 7u + 9u);
  EXPECT_EQ(U32(file, 4), file.size());
}

TEST_F(LayerSaveTest, SpriteOfAMissingLayerCreatesItAndMinusOneCreatesNothing) {
  classGraphicLayer* src = LayerCreate(m, 30);
  classGraphicLayer* l = LayerCreate(m, 1);
  for (classSurface* s : {&src->image, static_cast<classSurface*>(nullptr)}) {
    auto sp = std::make_unique<classSprite>();
    sp->kind = kSpriteLayerPattern;
    sp->surface = s;
    LayerAddSprite(*l, std::move(sp));
  }
  const std::vector<uint8_t> file = Save(*l);
  classGraphicLayerManager m2;
  classGraphicLayer* back = LayerCreate(m2, 1);
  ASSERT_TRUE(LayerLoadState(*back, file, 16));
  ASSERT_NE(LayerFind(m2, 30), nullptr);
  EXPECT_EQ(LayerFind(m2, -1), nullptr);
  ASSERT_EQ(back->spriteCount, 2);
  EXPECT_EQ(back->sprites[0]->surface, &LayerFind(m2, 30)->image);
  EXPECT_EQ(back->sprites[1]->surface, nullptr);
}

// A scroll saved on its way goes on between the bounds it was given; a
// record written without them (zeros in the padding) guesses them from the
// screen and the picture: the edge-to-edge pan of a 100-pixel picture over
// the 640-pixel screen, 0 to 540.
TEST_F(LayerSaveTest, AScrollGoesOnBetweenItsOwnBoundsAfterALoad) {
  dir.Write("wide.bmp", BmpFile(100, 4, 0x00112233));
  struct Case {
    const char* what;
    int32_t mode;
    double x, vx;
    int32_t bounds[4];
    bool old_record;
    uint32_t ms;
    double x_after;
  } cases[] = {
      // GraphicScroll(5, 3000, 300, 100) saved at x = 183: it stops at 300.
      {"a slide", 1, 183, 0.1, {0, 0, 300, 100}, false, 5000, 300},
      {"a slide in an old record", 1, 183, 0.1, {0, 0, 300, 100}, true, 5000, 540},
      // GraphicScrollLoop(5, 400, 0, -100, 100, 640, 100) saved at x = 600:
      // 660 wraps to 660 - 740.
      {"a loop", 2, 600, 0.4, {-100, 100, 640, 100}, false, 150, -80},
      {"a loop in an old record", 2, 600, 0.4, {-100, 100, 640, 100}, true, 150, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    classGraphicLayerManager saved;
    classGraphicLayer* l = LayerCreate(saved, 5);
    ASSERT_TRUE(LayerLoadImage(*l, "wide.bmp", ""));
    l->visible = 1;
    l->x = c.x;
    l->y = 100;
    l->scrollMode = c.mode;
    l->scrollVX = c.vx;
    for (int i = 0; i < 4; ++i) l->scrollBounds[i] = c.bounds[i];
    std::vector<uint8_t> file = Save(*l, 0);
    if (c.old_record)
      for (size_t at : {41u, 140u, 141u, 142u, 143u, 164u, 165u, 166u, 167u, 196u, 197u, 198u, 199u, 252u, 253u,
                        254u, 255u})
        file[at] = 0;
    classGraphicLayerManager loaded;
    classGraphicLayer* back = LayerCreate(loaded, 5);
    ASSERT_TRUE(LayerLoadState(*back, file, 0));
    LayerManagerUpdate(loaded, c.ms);
    EXPECT_EQ(back->x, c.x_after);
    EXPECT_EQ(back->y, 100);
  }
}

// The text position comes back whole: after a wrap the line feed adds no
// empty line, after a character it starts a new line, and a full page stays
// full for the page break. A record written without them puts the last
// character end at the cursor.
TEST_F(LayerSaveTest, TheTextEndAndAFullPageComeBackWithTheLayer) {
  struct Case {
    const char* what;
    int32_t cursor_x, cursor_y, end_x, end_y;
    uint8_t full;
    bool old_record;
    int32_t y_after_line_feed;
  } cases[] = {
      {"a line ended by a character", 120, 26, 120, 26, 0, false, 50},
      {"a line ended by a wrap", 2, 50, 290, 26, 0, false, 50},
      {"a full page", 2, 74, 290, 50, 1, false, 74},
      {"an old record", 120, 26, 0, 0, 0, true, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    classGraphicLayerManager saved;
    classGraphicLayer* l = LayerCreate(saved, 10);
    l->fontSlot = 0;
    l->textRect = SurfaceRect{2, 2, 300, 90};
    l->cursorX = c.cursor_x;
    l->cursorY = c.cursor_y;
    l->lastEndX = c.end_x;
    l->lastEndY = c.end_y;
    l->pageFull = c.full;
    std::vector<uint8_t> file = Save(*l, 0);
    if (c.old_record)
      for (size_t at : {41u, 42u, 89u, 90u, 91u, 121u, 122u, 123u}) file[at] = 0;
    classGraphicLayerManager loaded;
    classGraphicLayer* back = LayerCreate(loaded, 10);
    ASSERT_TRUE(LayerLoadState(*back, file, 0));
    EXPECT_EQ(back->lastEndX, c.old_record ? c.cursor_x : c.end_x);
    EXPECT_EQ(back->lastEndY, c.old_record ? c.cursor_y : c.end_y);
    EXPECT_EQ(back->pageFull, c.full);
    LayerNewLine(*back);
    EXPECT_EQ(back->cursorY, c.y_after_line_feed);
  }
}

TEST_F(LayerSaveTest, ShortRecordKeepsTheLayersOtherValues) {
  classGraphicLayer* l = LayerCreate(m, 4);
  l->x = 77;
  l->textColour = 0xABCDEF;
  std::vector<uint8_t> file = Save(*l, 0);
  SetU32(file, 0, 40);  // the record holds only its first 40 bytes
  classGraphicLayerManager m2;
  classGraphicLayer* back = LayerCreate(m2, 4);
  back->textColour = 0x010203;
  ASSERT_TRUE(LayerLoadState(*back, file, 0));
  EXPECT_EQ(back->x, 77);
  EXPECT_EQ(back->textColour, 0x010203u);
}

// Damaged sections are refused and leave the layer as it was.
TEST_F(LayerSaveTest, DamagedSectionsAreRefused) {
  classGraphicLayer* l = LayerCreate(m, 3);
  ASSERT_TRUE(LayerLoadImage(*l, "bg.bmp", ""));
  auto sp = std::make_unique<classSprite>();
  ASSERT_TRUE(sp->SetString("A", 0, 0, 0, 0, 0, 0, 0));
  sp->kind = kSpriteText;
  LayerAddSprite(*l, std::move(sp));
  const std::vector<uint8_t> good = Save(*l, 0);
  const uint32_t sprite = U32(good, 108);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  const std::vector<Case> cases = {
      {"truncated", [](std::vector<uint8_t>& b) { b.resize(200); }},
      {"end beyond the file", [](std::vector<uint8_t>& b) { SetU32(b, 4, uint32_t(b.size() + 1)); }},
      {"end before the record", [](std::vector<uint8_t>& b) { SetU32(b, 4, 0); }},
      {"record size under 12", [](std::vector<uint8_t>& b) { SetU32(b, 0, 4); }},
      {"image name beyond the end", [](std::vector<uint8_t>& b) { SetU32(b, 92, 0xFFFFFFF0u); }},
      {"image name too long", [](std::vector<uint8_t>& b) { SetU32(b, 96, uint32_t(b.size())); }},
      {"sprite records beyond the end", [](std::vector<uint8_t>& b) { SetU32(b, 108, uint32_t(b.size() - 8)); }},
      {"sprite stride 0", [&](std::vector<uint8_t>& b) { SetU32(b, sprite, 0); }},
      {"sprite stride 119", [&](std::vector<uint8_t>& b) { SetU32(b, sprite, 119); }},
      {"huge sprite count", [](std::vector<uint8_t>& b) { SetU32(b, 112, 0x7FFFFFFF); }},
      {"sprite string beyond the end", [&](std::vector<uint8_t>& b) { SetU32(b, sprite + 84, 0xFFFFFFFFu); }},
      {"frame table beyond the end", [&](std::vector<uint8_t>& b) {
         SetU32(b, sprite + 112, 8);
         SetU32(b, sprite + 116, 0xFFFFFFFFu);
       }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    c.damage(bad);
    classGraphicLayerManager m2;
    classGraphicLayer* back = LayerCreate(m2, 3);
    back->x = 5;
    uint64_t next = 0;
    int32_t number = 0;
    EXPECT_FALSE(LayerSaveRecordCheck(bad, 0, &next, &number)) << c.what;
    EXPECT_FALSE(LayerLoadState(*back, bad, 0)) << c.what;
    EXPECT_EQ(back->x, 5) << c.what;
    EXPECT_EQ(back->spriteCount, 0) << c.what;
  }
}

// What copies drew into the picture and the exact position come back from
// the trailer after the sprite records; a trailer that does not check out
// is taken as none (the section still loads, the position truncated and
// the picture as its file has it), and no byte outside the file is read.
TEST_F(LayerSaveTest, TheTrailerBringsBackDrawnPixelsAndADamagedOneIsNone) {
  constexpr uint32_t kDrawn = 0x00ABCDEF;
  classGraphicLayer* l = LayerCreate(m, 4);
  ASSERT_TRUE(LayerLoadImage(*l, "bg.bmp", ""));
  l->x = 12.5;
  l->y = -3.25;
  l->image.colourBits[size_t(4 - 1 - 2) * 8 + 1] = kDrawn;  // (1, 2)
  LayerNoteDrawnInto(*l, SurfaceRect{1, 1, 3, 3});
  LayerNoteDrawnInto(*l, SurfaceRect{6, 3, 20, 9});  // cut to the picture: the area grows to (1, 1)-(8, 4)
  const std::vector<uint8_t> good = Save(*l, 0);
  const uint32_t t = U32(good, 108);  // no sprites: the trailer follows the names
  ASSERT_EQ(U32(good, t), 52u);
  EXPECT_EQ(int32_t(U32(good, t + 24)), 1);
  EXPECT_EQ(int32_t(U32(good, t + 32)), 8);
  EXPECT_EQ(int32_t(U32(good, t + 36)), 4);
  EXPECT_EQ(U32(good, t + 48), 7u * 3u * 4u);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"whole", [](std::vector<uint8_t>&) {}, true},
      {"another tag", [&](std::vector<uint8_t>& b) { SetU32(b, t + 4, 0); }, false},
      {"size under 52", [&](std::vector<uint8_t>& b) { SetU32(b, t, 51); }, false},
      {"pixels beyond the file", [&](std::vector<uint8_t>& b) { SetU32(b, t + 44, 0xFFFFFFF0u); }, false},
      {"pixels of another length", [&](std::vector<uint8_t>& b) { SetU32(b, t + 48, 4); }, false},
      {"an area left of the picture", [&](std::vector<uint8_t>& b) { SetU32(b, t + 24, uint32_t(-1)); }, false},
      {"a huge area", [&](std::vector<uint8_t>& b) { SetU32(b, t + 32, 0x7FFFFFFF); SetU32(b, t + 36, 0x7FFFFFFF); }, false},
      {"the section ends inside it", [&](std::vector<uint8_t>& b) { SetU32(b, 4, t + 40); }, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = good;
    c.damage(file);
    classGraphicLayerManager m2;
    classGraphicLayer* back = LayerCreate(m2, 4);
    ASSERT_TRUE(LayerLoadState(*back, file, 0)) << c.what;
    ASSERT_NE(back->image.colourBits, nullptr) << c.what;
    EXPECT_EQ(back->x, c.kept ? 12.5 : 12) << c.what;
    EXPECT_EQ(back->y, c.kept ? -3.25 : -3) << c.what;
    EXPECT_EQ(back->image.colourBits[size_t(4 - 1 - 2) * 8 + 1] & 0xFFFFFF, c.kept ? kDrawn : 0x336699u) << c.what;
    EXPECT_EQ(back->drawnInto.right, c.kept ? 8 : 0) << c.what;
  }
}

TEST_F(LayerSaveTest, SpriteCountAbove999ReadsOnly999) {
  classGraphicLayer* l = LayerCreate(m, 3);
  const std::vector<uint8_t> head = Save(*l, 0);
  // 1000 empty sprite records after the record, count 1000.
  std::vector<uint8_t> file = head;
  for (int i = 0; i < 1000; ++i) {
    std::vector<uint8_t> r(120, 0);
    SetU32(r, 0, 120);
    SetU32(r, 8, 6);  // a sprite without a surface
    file.insert(file.end(), r.begin(), r.end());
  }
  SetU32(file, 108, uint32_t(head.size()));
  SetU32(file, 112, 1000);
  SetU32(file, 4, uint32_t(file.size()));
  BoxCapture boxes;
  classGraphicLayerManager m2;
  classGraphicLayer* back = LayerCreate(m2, 3);
  ASSERT_TRUE(LayerLoadState(*back, file, 0));
  // 999 records are read and fill the layer; a 1000th would have been
  // refused with the "Sprite Out of Limit" box.
  EXPECT_EQ(back->spriteCount, kLayerSpriteLimit);
  EXPECT_EQ(boxes.Count(), 0u);
}

}  // namespace
