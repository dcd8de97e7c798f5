// Slot cards and the commands that set their layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_commands.h"
#include "game/save.h"
#include "graphics/compose.h"
#include "graphics/font.h"
#include "graphics/layer.h"
#include "platform/glyph.h"
#include "platform/window.h"
#include "script/command_table.h"
#include "script_runner.h"

namespace {

// Each case checks one format against the fixed time 2024-05-01 21:07:03, with field numbers
// picking what each conversion prints: in the first case 1, 3, 4, 12 and 13 give 2024, 05, 01, 21
// and 07, while 2 gives the two-digit year 24, 11 gives the hour 9 and 14 gives the seconds 3.
TEST(SaveCardDate, FormatsTheFieldsWithItsOwnFormatter) {
  LocalTime t;
  t.year = 2024;
  t.month = 5;
  t.day = 1;
  t.hour = 21;
  t.minute = 7;
  t.second = 3;
  struct Case {
    std::string format;
    std::vector<int32_t> fields;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"%4.4d/%2.2d/%2.2d %2.2d:%2.2d", {1, 3, 4, 12, 13}, "2024/05/01 21:07"},
      {"%2.2d.%2.2d.%2.2d", {2, 3, 4}, "24.05.01"},
      {"%d:%02d", {11, 14}, "9:03"},
      {"%d %d", {99}, "0 0"},                  // an unknown code and a missing field print 0
      {"100%% %s %n %d", {4}, "100% %s %n 1"},  // only integer conversions take a field
      {"%999999999d|", {1}, std::string(60, ' ') + "2024|"},
      {"trailing %", {}, "trailing %"},
  };
  for (const Case& c : cases) EXPECT_EQ(SaveDataDateText(c.format, c.fields, t), c.expected) << c.format;
}

// The fixture shares the global engine, layout, font slots and app state with other tests, so
// SetUp resets each of them before every test.
class SaveCardTest : public ::testing::Test {
 protected:
  GlyphRasteriserScope fake{GlyphRasteriserCreateFake()};
  ScriptRunner run;
  classGraphicLayerManager layers;
  classScriptEngine& e = MainScriptEngine;
  void SetUp() override {
    GameCommandsRegister();
    // Font slots 0 and 9 get 24 x 24 cells; slot 9 is the one the screen test picks with
    // SaveDataDisplaySetToFont.
    for (int slot : {0, 9}) {
      FontSlots[slot].description = FontDescription{};
      FontSlots[slot].cellWidth = 24;
      FontSlots[slot].cellHeight = 24;
    }
    e.layer_manager = &layers;
    theAppState.SaveDataDirectory.clear();
    theAppState.SaveDataIndexCommentStartLength = 0;
    // The layout is reset so that each test starts from the default card.
    SlotCardLayout = SlotCardLayoutRecord{};
    HostWindowSetCaption("Caption");
    ASSERT_NE(run.PushRunningFrame(), nullptr);  // the saves hold a script to go on with
  }
  void TearDown() override {
    // The engine keeps a pointer to this fixture's layer manager, so it is cleared before the
    // manager is destroyed.
    ScriptLoadSlotReader = nullptr;
    e.layer_manager = nullptr;
  }
  // Pixels of the area (x, y, w, h) of every layer composed over black that
  // are not black.
  int32_t LitPixels(int32_t x, int32_t y, int32_t w, int32_t h) {
    constexpr int32_t kW = 400, kH = 300;
    classSurface target;
    target.Create(kW, kH, 32);
    SurfaceFill(&target, 0);
    LayerManagerComposeAll(layers, target, SurfaceRect{0, 0, kW, kH});
    int32_t lit = 0;
    // Rows are read bottom-up, at index (kH - 1 - row) * kW + col, and the area is clipped to the
    // 400 x 300 target, so an area reaching past the edge counts only what is on screen.
    for (int32_t row = y; row < y + h && row < kH; ++row)
      for (int32_t col = x; col < x + w && col < kW; ++col) lit += target.colourBits[(kH - 1 - row) * kW + col] != 0;
    return lit;
  }
  // Runs a command directly with integer and text arguments.
  std::optional<ScriptValue> Call(const std::string& name, std::vector<int32_t> ints,
                                  const std::vector<std::string>& texts = {}) {
    std::vector<ScriptArg> args;
    // The ints vector is a by-value copy that lives until the handler returns, so each cell can
    // point into it; the text pointers borrow from the caller's strings for the same span.
    for (int32_t& v : ints) {
      ScriptArg a;
      a.kind = ScriptArg::kInt;
      a.cell = &v;
      args.push_back(a);
    }
    for (const std::string& t : texts) {
      ScriptArg a;
      a.kind = ScriptArg::kText;
      a.text = t.c_str();
      args.push_back(a);
    }
    return CommandHandlerOf(name)(e, int32_t(args.size()), args.data());
  }
};

// Slot 1 has a save but slot 2 has none: a three-argument call and a call naming the empty slot
// both return 0 and leave layer 40, with its x of 3, as it was.
TEST_F(SaveCardTest, WrongArgumentCountOrMissingSlotDrawsNothing) {
  ASSERT_TRUE(SaveDataWriteSlotComment(1, "c"));
  classGraphicLayer* l = LayerCreate(layers, 40);
  l->x = 3;
  auto r = Call("GraphicCreateSaveData", {40, 1, 0});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->value, 0);
  EXPECT_EQ(LayerFind(layers, 40), l);
  EXPECT_EQ(l->x, 3);
  r = Call("GraphicCreateSaveData", {40, 2, 0, 0});
  EXPECT_EQ(r->value, 0);
  EXPECT_EQ(LayerFind(layers, 40), l);
}

// The default layout gives four sprites: the 80 x 60 thumbnail at x 5, then the date, the caption
// and the comment, with the caption at (140, 25).
TEST_F(SaveCardTest, CardShowsThumbnailDateAndComments) {
  ASSERT_TRUE(SaveDataWriteSlotComment(1, "my note"));
  LocalTime t;
  ASSERT_TRUE(SaveDataFileTime(1, &t));
  auto r = Call("GraphicCreateSaveData", {40, 1, 100, 200});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->value, 1);
  classGraphicLayer* l = LayerFind(layers, 40);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->x, 100);
  EXPECT_EQ(l->y, 200);
  EXPECT_EQ(l->visible, 1);
  ASSERT_EQ(l->spriteCount, 4);
  const classSprite* thumb = l->sprites[0].get();
  EXPECT_EQ(thumb->kind, kSpriteOwnSurface);
  EXPECT_EQ(thumb->width, 80);
  EXPECT_EQ(thumb->height, 60);
  EXPECT_EQ(thumb->x, 5);
  char date[32];
  std::snprintf(date, sizeof date, "%04d/%02d/%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
  std::vector<std::string> texts;
  for (int i = 1; i < 4; ++i) texts.push_back(*l->sprites[size_t(i)]->string);
  EXPECT_EQ(texts, (std::vector<std::string>{date, "Caption", "my note"}));
  EXPECT_EQ(l->sprites[2]->x, 140);
  EXPECT_EQ(l->sprites[2]->y, 25);
}

// Each text part of the card shows on the screen where the layout puts it:
// the date, comment 1 and comment 2, each alone, in white.
TEST_F(SaveCardTest, EachTextPartShowsOnTheScreen) {
  ASSERT_TRUE(SaveDataWriteSlotComment(1, "note"));
  struct Row {
    const char* part;
    int32_t x, y;
  } rows[] = {{"SaveDataDisplaySetToDate", 140, 5},
              {"SaveDataDisplaySetToComment1", 140, 25},
              {"SaveDataDisplaySetToComment2", 140, 45}};
  // Colour 0xFFFFFF is the white the composed pixels are counted against.
  Call("SaveDataDisplaySetToFont", {9, 1, 0xFFFFFF});
  for (const Row& shown : rows) {
    SCOPED_TRACE(shown.part);
    // Every pass turns the thumbnail off and calls each text part, giving coordinates only to the
    // part under test; a call with no arguments turns its part off.
    Call("SaveDataDisplaySetToGraphic", {});
    for (const Row& r : rows) Call(r.part, &r == &shown ? std::vector<int32_t>{r.x, r.y} : std::vector<int32_t>{});
    ASSERT_EQ(Call("GraphicCreateSaveData", {40, 1, 10, 20})->value, 1);
    EXPECT_GT(LitPixels(10 + shown.x, 20 + shown.y, 100, 20), 0);
    // The whole screen's lit count must equal the count inside a 240 x 20 box at the part, so no
    // other part drew anything.
    EXPECT_EQ(LitPixels(0, 0, 400, 300), LitPixels(10 + shown.x, 20 + shown.y, 240, 20));  // nothing else
  }
}

// A file in a slot that is no whole save (a wrong magic, cut short) keeps
// its slot: its card shows the date and, where the comment goes, the mark
// 破損したセーブデータ; nothing it stores (thumbnail, caption, comment) is
// shown. Copying such a slot leaves the target slot's save as it was.
TEST_F(SaveCardTest, ADamagedSlotShowsTheMarkAndIsNotCopied) {
  ASSERT_TRUE(SaveDataWriteSlotComment(1, "good one"));
  // The good slot 1 file is the base from which each damaged form is made.
  const std::string good = run.dir().Read("savedata.001");
  std::string bad_magic = good;
  bad_magic[0] = 'X';
  const struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {{"wrong magic", bad_magic}, {"cut short", good.substr(0, 40)}, {"cut inside", good.substr(0, 200)}};
  // These bytes are compared as they stand with the card's text sprite.
  const std::string mark = "\x94\x6A\x91\xB9\x82\xB5\x82\xBD\x83\x5A\x81\x5B\x83\x75\x83\x66\x81\x5B\x83\x5E";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    run.dir().Write("savedata.002", c.bytes);
    LocalTime t;
    ASSERT_TRUE(SaveDataFileTime(2, &t));
    ASSERT_EQ(Call("GraphicCreateSaveData", {40, 2, 0, 0})->value, 1);
    classGraphicLayer* l = LayerFind(layers, 40);
    ASSERT_NE(l, nullptr);
    char date[32];
    std::snprintf(date, sizeof date, "%04d/%02d/%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
    std::vector<std::string> texts;
    // Sprites without a string are skipped, so only text parts are gathered.
    for (int32_t i = 0; i < l->spriteCount; ++i) {
      EXPECT_NE(l->sprites[size_t(i)]->kind, kSpriteOwnSurface);  // no thumbnail
      if (l->sprites[size_t(i)]->string) texts.push_back(*l->sprites[size_t(i)]->string);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{date, mark}));

    // Slot 2 is copied onto slot 1; both files must keep their bytes.
    Call("SaveDataCopy", {2, 1});
    EXPECT_EQ(run.dir().Read("savedata.001"), good);
    EXPECT_EQ(run.dir().Read("savedata.002"), c.bytes);
  }
}

TEST_F(SaveCardTest, LayoutCommandsTurnPartsOffAndOn) {
  ASSERT_TRUE(SaveDataWriteSlotComment(1, "n"));
  // Thumbnail, date and comment 2 are turned off and comment 1 is moved to (7, 8), so the one
  // remaining sprite is the caption at x 7.
  Call("SaveDataDisplaySetToGraphic", {});
  Call("SaveDataDisplaySetToDate", {});
  Call("SaveDataDisplaySetToComment1", {7, 8});
  Call("SaveDataDisplaySetToComment2", {});
  EXPECT_EQ(Call("GraphicCreateSaveData", {41, 1, 0, 0})->value, 1);
  classGraphicLayer* l = LayerFind(layers, 41);
  ASSERT_EQ(l->spriteCount, 1);
  EXPECT_EQ(*l->sprites[0]->string, "Caption");
  EXPECT_EQ(l->sprites[0]->x, 7);
  // Four arguments turn the thumbnail back on at (1, 2) scaled to 40 x 30.
  Call("SaveDataDisplaySetToGraphic", {1, 2, 40, 30});
  EXPECT_EQ(Call("GraphicCreateSaveData", {41, 1, 0, 0})->value, 1);
  l = LayerFind(layers, 41);
  ASSERT_EQ(l->spriteCount, 2);
  EXPECT_EQ(l->sprites[0]->width, 40);  // the stored 80 x 60 picture, scaled
  EXPECT_EQ(l->sprites[0]->height, 30);
}

TEST_F(SaveCardTest, LongCommentEndsWithTheEllipsisInsideTheRectangle) {
  // A 200-character comment in the rectangle from (10, 10) to (110, 60) cannot fit, so it must be
  // cut.
  ASSERT_TRUE(SaveDataWriteSlotComment(1, std::string(200, 'w')));
  Call("SaveDataDisplaySetToGraphic", {});
  Call("SaveDataDisplaySetToDate", {});
  Call("SaveDataDisplaySetToComment1", {});
  Call("SaveDataDisplaySetToComment2", {10, 10, 110, 60});
  EXPECT_EQ(Call("GraphicCreateSaveData", {42, 1, 0, 0})->value, 1);
  classGraphicLayer* l = LayerFind(layers, 42);
  ASSERT_GT(l->spriteCount, 1);
  // The lowest sprite row is tracked so that the ellipsis can be looked for on the last line only.
  int32_t lastY = 0;
  for (int32_t i = 0; i < l->spriteCount; ++i) {
    const classSprite* s = l->sprites[size_t(i)].get();
    EXPECT_GE(s->x, 10);
    EXPECT_GE(s->y, 10);
    EXPECT_LE(s->x + s->width, 110);
    EXPECT_LE(s->y + s->height, 60);
    lastY = std::max(lastY, s->y);
  }
  bool ellipsis = false;
  for (int32_t i = 0; i < l->spriteCount; ++i)
    if (*l->sprites[size_t(i)]->string == "\x81\x63" && l->sprites[size_t(i)]->y == lastY) ellipsis = true;
  EXPECT_TRUE(ellipsis);
  // Fewer sprites than characters shows that the text was cut, not wrapped in full.
  EXPECT_LT(l->spriteCount, 200);
}

}  // namespace
