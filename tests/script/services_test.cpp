// Interpreter services for handlers: mode icons, key lists, text windows.
#include "script/services.h"

#include <gtest/gtest.h>

#include "graphics/layer.h"
#include "shell/main_window.h"

namespace {

// The tests share the global engine and the main window's layers, so SetUp and TearDown clear the
// layers and the mode icons and reset the text window number to keep one test's state out of the
// next.
class ServicesTest : public ::testing::Test {
 protected:
  classScriptEngine& e = MainScriptEngine;
  classGraphicLayerManager& m = *theMainWindow.layer_manager;
  void SetUp() override {
    LayerManagerDeleteAll(m);
    ModeIconReset();
    e.text_window_layer_number = 0;
  }
  void TearDown() override {
    ModeIconReset();
    LayerManagerDeleteAll(m);
  }
};

// The argument points at the caller's cell, so the cell must outlive every use of the argument.
ScriptArg IntArg(int32_t* cell) {
  ScriptArg a;
  a.kind = ScriptArg::kInt;
  a.cell = cell;
  return a;
}

// Traced: with 3 arguments, the values {13, 0, 32} give 2 codes. With 20 arguments, only the first
// 16 are read: 13, 0, 32 and 103 to 115, which is 15 codes ending at 115. A negative count empties
// the list, while KeyListSet3 keeps a zero as a code.
TEST_F(ServicesTest, KeyListFromArgumentsSkipsZerosAndReadsAtMostSixteen) {
  int32_t values[20] = {13, 0, 32};
  for (int i = 3; i < 20; ++i) values[i] = 100 + i;
  ScriptArg args[20];
  for (int i = 0; i < 20; ++i) args[i] = IntArg(&values[i]);
  KeyList list;
  KeyListFromArguments(list, args, 3);
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(list.codes[0], 13u);
  EXPECT_EQ(list.codes[1], 32u);
  KeyListFromArguments(list, args, 20);
  EXPECT_EQ(list.count, 15);  // 16 looked at, one of them 0
  EXPECT_EQ(list.codes[14], 115u);
  KeyListFromArguments(list, args, -5);
  EXPECT_EQ(list.count, 0);
  KeyListSet3(list, 1, 0, 3);
  EXPECT_EQ(list.count, 3);
  EXPECT_EQ(list.codes[1], 0u);
}

// The number is stored even when the layer is missing, and each ScriptTextWindow call looks the
// layer up again, so a deleted layer gives null.
TEST_F(ServicesTest, SelectTextWindowKeepsTheNumberOfAMissingLayer) {
  EXPECT_FALSE(SelectTextWindow(e, 12));
  EXPECT_EQ(e.text_window_layer_number, 12);
  EXPECT_EQ(ScriptTextWindow(e), nullptr);
  LayerCreate(m, 12);
  EXPECT_TRUE(SelectTextWindow(e, 12));
  ASSERT_NE(ScriptTextWindow(e), nullptr);
  // A layer deleted afterwards is not reached through a stale pointer.
  LayerDelete(m, 12);
  EXPECT_EQ(ScriptTextWindow(e), nullptr);
  EXPECT_FALSE(SetNameWindow(e, 7));
  EXPECT_EQ(e.name_window_layer_number, 7);
}

// After the first sync, layer 20 holds three sprites: the icon shown before it plus the two the
// sync turned on. The second sync hides only the icons it controls. Hiding after the layer is
// deleted and showing index 7 must both do nothing.
TEST_F(ServicesTest, ModeIconsShowSyncAndSurviveTheirLayer) {
  classGraphicLayer* source = LayerCreate(m, 30);
  source->image.patterns.patternCount = 0;  // no patterns: the sprite shows nothing, but exists
  LayerCreate(m, 20);
  EXPECT_FALSE(ModeIconIsShown(kModeIconSkip));
  ModeIconShow(e, kModeIconSkip);  // unset: never shown
  EXPECT_FALSE(ModeIconIsShown(kModeIconSkip));
  for (int n = 0; n < 4; ++n) ModeIconSet(e, n, 20, 5, 6, 30, 0);
  ModeIconShow(e, kModeIconAlready);
  ModeIconSync(e, true, false, true);
  EXPECT_TRUE(ModeIconIsShownAutoMode());
  EXPECT_FALSE(ModeIconIsShownAlreadySkip());
  EXPECT_TRUE(ModeIconIsShownSkip());
  EXPECT_EQ(LayerFind(m, 20)->spriteCount, 3);
  ModeIconSync(e, false, false, false);
  EXPECT_FALSE(ModeIconIsShownAutoMode());
  EXPECT_FALSE(ModeIconIsShownSkip());
  EXPECT_TRUE(ModeIconIsShownAlready());  // icon 3 is left alone
  // The icon's layer goes away: hiding it touches nothing.
  LayerDelete(m, 20);
  ModeIconHideAlready(e);
  EXPECT_FALSE(ModeIconIsShownAlready());
  ModeIconShow(e, 7);  // out of range: nothing
}

// The list holds a twice, so both entries go, a leaves the layer and b stays.
TEST_F(ServicesTest, SpriteListRemoveTakesEveryEntryOfTheSprite) {
  classGraphicLayer* l = LayerCreate(m, 5);
  classSprite* a = LayerAddSprite(*l, std::make_unique<classSprite>());
  classSprite* b = LayerAddSprite(*l, std::make_unique<classSprite>());
  std::vector<classSprite*> list{a, b, a};
  EXPECT_TRUE(SelectSpriteListRemove(e, a, list));
  EXPECT_EQ(list, std::vector<classSprite*>{b});
  EXPECT_FALSE(LayerHasSprite(*l, a));
  EXPECT_TRUE(LayerHasSprite(*l, b));
}

}  // namespace
