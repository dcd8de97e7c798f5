// Screen areas, key bindings, the system key lists and the mode icons: the
// commands' effect on the definitions, the items waits make of them, and
// click waits that run an area's menu script.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "game/area.h"
#include "game/click_wait.h"
#include "game/game_commands.h"
#include "game/select.h"
#include "game/system_commands.h"
#include "graphics/frame_sync.h"
#include "graphics/sprite.h"
#include "script/selecter.h"
#include "script/services.h"
#include "text_scene.h"

namespace {

using Fields = std::array<int32_t, 16>;  // enabled, then the 15 values

Fields FieldsOf(const AreaDefinition& a) {
  return {int32_t(a.enabled), a.layer,          a.left,          a.top,           a.right,  a.bottom,
          a.source_layer,     a.sprite_x,       a.sprite_y,      a.normal_pattern, a.hover_pattern,
          a.fourth_pattern,   a.pressed_pattern, a.sound1,       a.sound2,        a.sound3};
}

std::string Numbers(int n, int first = 1) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? ", " : "") + std::to_string(first + i);
  return s;
}

class AreaCommands : public ::testing::Test {
 protected:
  ScriptRunner run;
  void SetUp() override {
    theAppState.SetDefaults(nullptr);
    AreaReset();
    ModeIconReset();
    GameCommandsRegister();
  }
  void TearDown() override {
    AreaReset();
    ModeIconReset();
  }
};

struct FormCase {
  int count;
  Fields want;
};

TEST_F(AreaCommands, EachArgumentFormFillsItsFields) {
  const int32_t o = -1;
  const FormCase cases[] = {
      {5, {1, 1, 2, 3, 4, 5, o, o, o, o, o, o, o, o, o, o}},
      {11, {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, o, 11, o, o, o}},
      {12, {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 11, o, o, o}},  // no sounds
      {14, {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, o, 11, 12, 13, 14}},
      {15, {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 11, 13, 14, 15}},
      {16, {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 11, 13, 14, 15}},  // the 16th is not used
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.count);
    AreaReset();
    ASSERT_TRUE(run.RunText("AreaSetSkip(" + Numbers(c.count) + ")\nFlag[1] = AreaSetSkipCheck()\n"));
    EXPECT_EQ(FieldsOf(Areas.fixed[kAreaSkip]), c.want);
    EXPECT_EQ(Areas.fixed[kAreaSkip].flags, 0u);
    EXPECT_EQ(run.Flag(1), 1);
  }
  EXPECT_TRUE(run.Boxes().empty());
}

TEST_F(AreaCommands, AnUnsupportedCountShowsTheBoxAndLeavesTheAreaOff) {
  for (int count : {1, 4, 6, 10, 13, 17}) {
    SCOPED_TRACE(count);
    AreaReset();
    ASSERT_TRUE(run.RunText("AreaSetAlreadySkip(" + Numbers(5) + ")\nAreaSetAlreadySkip(" + Numbers(count, 7) +
                            ")\nFlag[1] = AreaSetAlreadySkipCheck()\n"));
    const Fields off = {0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    EXPECT_EQ(FieldsOf(Areas.fixed[kAreaAlreadySkip]), off);
    EXPECT_EQ(run.Flag(1), 0);
    const std::vector<BoxRecord> boxes = run.Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().caption, "error");
    EXPECT_EQ(boxes.back().text, "Command parameter counts no support\n\nCommand         :AreaSetAlreadySkip()\n"
                                 "parameter counts:" + std::to_string(count));
    EXPECT_EQ(boxes.back().type, win::MB_OK | win::MB_ICONWARNING);
  }
}

TEST_F(AreaCommands, NoArgumentSwitchesOffAndKeepsTheRest) {
  ASSERT_TRUE(run.RunText("AreaSetHistoryExit(20, 1, 2, 3, 4)\nAreaSetHistoryExit()\n"));
  EXPECT_EQ(FieldsOf(Areas.fixed[kAreaHistoryExit]),
            (Fields{0, 20, 1, 2, 3, 4, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
}

TEST_F(AreaCommands, ScrollBarAreasReachPastTheTrackByTheSpriteOffset) {
  ASSERT_TRUE(run.RunText("AreaSetHistoryScrollBarV(5, 600, 100, 620, 400, 6, 0, 8, 0, 1, 2)\n"
                          "AreaSetHistoryScrollBarH(5, 10, 20, 30, 40)\n"));
  const AreaDefinition& v = Areas.fixed[kAreaHistoryScrollBarV];
  EXPECT_EQ(v.top, 92);
  EXPECT_EQ(v.bottom, 408);
  const AreaDefinition& h = Areas.fixed[kAreaHistoryScrollBarH];  // sprite y -1
  EXPECT_EQ(h.top, 21);
  EXPECT_EQ(h.bottom, 39);
}

struct NumberedCase {
  const char* script;
  Fields want;
  const char* name;
  uint32_t flags;
  uint8_t on_entry;
};

TEST_F(AreaCommands, NumberedAreasTakeTheirFormsFromTheCommands) {
  const int32_t o = -1;
  const NumberedCase cases[] = {
      // Six arguments or fewer only switch the area off.
      {"AreaSetMouseLeftScript(4, \"m.txt\", 20, 1, 2, 3)", {0, o, o, o, o, o, o, o, o, o, o, o, o, o, o, o}, "", 0, 0},
      {"AreaSetMouseLeftScript(4, \"m.txt\", 20, 1, 2, 3, 4)", {1, 20, 1, 2, 3, 4, o, o, o, o, o, o, o, o, o, o},
       "m.txt", 0, 0},
      {"AreaSetMouseAreaScript(4, \"m.txt\", 20, 1, 2, 3, 4)", {1, 20, 1, 2, 3, 4, o, o, o, o, o, o, o, o, o, o},
       "m.txt", kAreaKeepSounds, 1},
      // AreaSetIndicate: n - 1 values; 11 adds no pressed pattern; 12 or more
      // give the 11th value as the hover sound.
      {"AreaSetIndicate(4, 20, 1, 2, 3, 4)", {1, 20, 1, 2, 3, 4, o, o, o, o, o, o, o, o, o, o}, "", 0, 0},
      {"AreaSetIndicate(4, 20, 1, 2, 3, 4, 5, 6, 7, 8, 9)", {1, 20, 1, 2, 3, 4, 5, 6, 7, 8, 9, o, o, o, o, o}, "", 0, 0},
      {"AreaSetIndicate(4, 20, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11)",
       {1, 20, 1, 2, 3, 4, 5, 6, 7, 8, 9, o, o, 10, o, o}, "", 0, 0},
      {"AreaSetHistoryIndicate(4, 20, 1, 2, 3, 4)", {1, 20, 1, 2, 3, 4, o, o, o, o, o, o, o, o, o, o}, "",
       kAreaDisplayOnly, 0},
  };
  for (const NumberedCase& c : cases) {
    SCOPED_TRACE(c.script);
    AreaReset();
    ASSERT_TRUE(run.RunText(std::string(c.script) + "\n"));
    ASSERT_EQ(Areas.numbered.size(), 1u);
    const AreaDefinition& a = Areas.numbered[0];
    EXPECT_EQ(a.number, 4);
    EXPECT_EQ(FieldsOf(a), c.want);
    EXPECT_EQ(a.script_name, c.name);
    EXPECT_EQ(a.flags, c.flags);
    EXPECT_EQ(a.on_entry, c.on_entry);
  }
  EXPECT_TRUE(run.Boxes().empty());
}

TEST_F(AreaCommands, NumberedAreasKeepTheOrderOfFirstDefinition) {
  ASSERT_TRUE(run.RunText("AreaSetMouseLeftScript(9, \"a\", 20, 1, 2, 3, 4)\nAreaSetIndicate(2, 20, 1, 2, 3, 4)\n"
                          "AreaSetMouseLeftScript(9, \"b\", 21, 1, 2, 3, 4)\n"));
  ASSERT_EQ(Areas.numbered.size(), 2u);
  EXPECT_EQ(Areas.numbered[0].number, 9);
  EXPECT_EQ(Areas.numbered[0].script_name, "b");
  EXPECT_EQ(Areas.numbered[0].layer, 21);
  EXPECT_EQ(Areas.numbered[1].number, 2);
}

TEST_F(AreaCommands, KeyBindingsHoldOneToThreeKeysAndFewerArgumentsRemoveThem) {
  struct Case {
    const char* script;
    std::vector<uint32_t> keys;
  } cases[] = {
      {"AreaSetKeyInScript(1, \"k.txt\", 3, 4, 0x70)", {0x70}},
      {"KeySetScript(1, \"k.txt\", 3, 4, 0x70, 0x71)", {0x70, 0x71}},
      {"AreaSetKeyInScript(1, \"k.txt\", 3, 4, 0x70, 0x71, 0x72, 0x73)", {0x70, 0x71, 0x72}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    AreaReset();
    ASSERT_TRUE(run.RunText(std::string(c.script) + "\n"));
    const AreaDefinition& a = Areas.numbered.at(0);
    EXPECT_EQ(a.enabled, 0u);  // no rectangle: only the keys choose it
    EXPECT_EQ(a.script_name, "k.txt");
    EXPECT_EQ(FieldsOf(a), (Fields{0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 3, 4}));
    ASSERT_EQ(a.keys.count, int32_t(c.keys.size()));
    for (size_t i = 0; i < c.keys.size(); ++i) EXPECT_EQ(a.keys.codes[i], c.keys[i]);
  }
  ASSERT_TRUE(run.RunText("AreaSetKeyInScript(1, \"k.txt\", 3)\n"));
  EXPECT_EQ(Areas.numbered.at(0).keys.count, 0);
}

TEST_F(AreaCommands, PageSizeSubMenuKeyListsAndIcons) {
  ASSERT_TRUE(run.RunText("Flag[1] = AreaSetHistoryPageSize(7)\nFlag[2] = AreaSetHistoryPageSize()\n"
                          "SystemKeySetDecide(13, 0, 32)\nSystemKeySetSkip(17)\nSystemKeySetSkip()\n"
                          "IconSetSkip(30, 1, 2, 31, 4)\nIconSetAlready(30, 1, 2, 31)\n"
                          "SubMenuScript(\"menu.txt\", 1)\n"));
  EXPECT_EQ(run.Flag(1), 7);
  EXPECT_EQ(run.Flag(2), 7);
  EXPECT_EQ(theAppState.decide_keys.count, 2);
  EXPECT_EQ(theAppState.decide_keys.codes[1], 32u);
  EXPECT_EQ(theAppState.skip_keys.count, 1);  // no argument changes nothing
  const ModeIconEntry& skip = ModeIconTable[kModeIconSkip];
  EXPECT_EQ((std::array<int32_t, 5>{skip.layer, skip.x, skip.y, skip.source_layer, skip.pattern}),
            (std::array<int32_t, 5>{30, 1, 2, 31, 4}));
  EXPECT_FALSE(ModeIconTable[kModeIconAlready].IsSet());  // four arguments change nothing
  EXPECT_EQ(ClickWait.sub_menu_script, "menu.txt");
  EXPECT_EQ(ClickWait.sub_menu_flag, 1);
  EXPECT_FALSE(theMainWindow.context_menu.load());  // the right button runs the script
  ASSERT_TRUE(run.RunText("SubMenuScript()\n"));
  EXPECT_FALSE(ClickWait.sub_menu_script.has_value());
  EXPECT_TRUE(theMainWindow.context_menu.load());  // the pop-up menu is back
  ASSERT_TRUE(run.RunText("SubMenuScript(\"menu.txt\")\nSubMenuScript(\"\")\n"));
  EXPECT_TRUE(theMainWindow.context_menu.load());
}

// ---- Items and click waits ----

class AreaWaits : public TextScene {
 public:
  classGraphicLayer* area_layer = nullptr;  // layer 20 at (100, 50)
  classGraphicLayer* source = nullptr;      // layer 21: three 10 x 10 patterns
  int saves = 0;
  static inline AreaWaits* self = nullptr;

  void SetUp() override {
    TextScene::SetUp();
    AreaReset();
    self = this;
    ClickWait.save_before_menu = [](classScriptEngine&) {
      ++self->saves;
      return true;
    };
    area_layer = LayerCreate(Layers(), 20);
    area_layer->visible = 1;
    LayerSetPosition(*area_layer, 100.0, 50.0);
    source = LayerCreate(Layers(), 21);
    source->image.Create(30, 10, 32);
    std::vector<uint8_t> records(32 * 6, 0);  // frame, end, frame, end, frame, end
    for (int p = 0; p < 3; ++p) {
      uint8_t* r = &records[size_t(p) * 64];
      r[0] = uint8_t(10 * p);  // x
      r[8] = 10;               // width
      r[12] = 10;              // height
    }
    source->image.patterns.Parse(records.data(), records.size());
  }
  void TearDown() override {
    ClickWait.save_before_menu = nullptr;
    AreaReset();
    TextScene::TearDown();
    ModesOff();
  }
  // Ends the last run's UI thread, forgets every area and turns the modes off.
  void ResetRun() {
    StopUi();
    AreaReset();
    ModesOff();
  }
  static void ModesOff() { theAppState.skip_mode = theAppState.auto_mode = theAppState.already_skip_mode = false; }
  int SpritesIn(classGraphicLayer& l) {
    int n = 0;
    for (const auto& s : l.sprites) n += s != nullptr;
    return n;
  }
};

TEST_F(AreaWaits, BuildPlacesTheItemOnTheLayerAndRefreshRemakesItsSprites) {
  AreaDefinition a;
  a.enabled = 1;
  a.layer = 20;
  a.left = 0, a.top = 0, a.right = 49, a.bottom = 29;
  a.source_layer = 21;
  a.sprite_x = 4, a.sprite_y = 6;
  a.normal_pattern = 0, a.hover_pattern = 1, a.pressed_pattern = 2;
  a.sound1 = 5;  // no such slot: no sound
  classSelecter sel(&theMainWindow);
  std::vector<classSprite*> sprites;
  classSelecterItem* item = SelectAreaBuild(a, 7, 1, 0, run.engine(), sel, sprites, false);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->id, 7);
  EXPECT_EQ(item->kind, uint32_t(kItemMouseArea));
  EXPECT_EQ((std::array<int32_t, 4>{item->left, item->top, item->right, item->bottom}),
            (std::array<int32_t, 4>{100, 50, 149, 79}));
  EXPECT_EQ(item->pass_through, 1);
  EXPECT_EQ(item->state, kItemStatePlain);
  EXPECT_EQ(item->hover_sound, nullptr);
  ASSERT_EQ(sprites.size(), 3u);
  EXPECT_EQ(item->normal_sprite, sprites[0]);
  EXPECT_EQ(item->hover_sprite, sprites[1]);
  EXPECT_EQ(item->disabled_sprite, sprites[2]);
  for (classSprite* s : sprites) {
    EXPECT_TRUE(LayerHasSprite(*area_layer, s));
    EXPECT_EQ(s->visible, 0);
    EXPECT_EQ(s->x, 4);
    EXPECT_EQ(s->y, 6);
  }
  EXPECT_EQ(item->hover_sprite->patternNumber, 1);

  AreaDefinition b = a;
  b.left = 10;
  b.hover_pattern = -1;
  ASSERT_EQ(SelectAreaRefresh(item, b, run.engine(), sprites), item);
  EXPECT_EQ(item->left, 110);
  EXPECT_EQ(sprites.size(), 2u);
  EXPECT_EQ(SpritesIn(*area_layer), 2);
  EXPECT_EQ(item->hover_sprite, nullptr);

  area_layer->visible = 0;  // a hidden layer makes no item and keeps the old one
  EXPECT_EQ(SelectAreaRefresh(item, a, run.engine(), sprites), nullptr);
  EXPECT_EQ(SelectAreaBuild(a, 8, 0, 0, run.engine(), sel, sprites, false), nullptr);
  area_layer->visible = 1;
  a.enabled = 0;
  EXPECT_EQ(SelectAreaBuild(a, 8, 0, 0, run.engine(), sel, sprites, true), nullptr);
  a.enabled = 1;
  EXPECT_EQ(SelectAreaBuild(a, 8, 0, 0, run.engine(), sel, sprites, true)->kind, uint32_t(kItemHoverButton));
  while (!sprites.empty()) SelectSpriteListRemove(run.engine(), sprites.back(), sprites);
  EXPECT_EQ(SpritesIn(*area_layer), 0);
  sel.Clear();
}

struct WaitCase {
  const char* setup;
  const char* input;
  bool layer_visible;
  int menu_runs;
  int waits;
};

TEST_F(AreaWaits, AnAreaOrKeyRunsItsMenuScriptAfterTheSaveAndTheWaitRunsAgain) {
  const WaitCase cases[] = {
      {"AreaSetMouseLeftScript(1, \"menu.txt\", 20, 0, 0, 49, 29)", "click 120 60\nclick 5 5\n", true, 1, 2},
      {"AreaSetMouseLeftScript(1, \"menu.txt\", 20, 0, 0, 49, 29)", "click 150 60\n", true, 0, 1},  // outside
      {"AreaSetMouseLeftScript(1, \"menu.txt\", 20, 0, 0, 49, 29)", "click 120 60\n", false, 0, 1},  // hidden
      {"AreaSetMouseAreaScript(1, \"menu.txt\", 20, 0, 0, 49, 29)", "move 120 60\nkey 0x41\nclick 5 5\n", true, 1, 2},
      {"AreaSetKeyInScript(2, \"menu.txt\", -1, -1, 0x70)", "key 0x70\nclick 5 5\n", true, 1, 2},
      {"AreaSetIndicate(3, 20, 0, 0, 49, 29)", "click 120 60\n", true, 0, 1},  // shown, never chosen
      {"AreaSetHistoryIndicate(1, 20, 0, 0, 49, 29)\nAreaSetMouseLeftScript(1, \"menu.txt\")",
       "click 120 60\n", true, 0, 1},
  };
  // The menu hides the areas' layer: an on-entry area under the pointer is
  // chosen again as soon as the wait starts again.
  ScopedCommand hide("MIDIStop", [](classScriptEngine&, int32_t, const ScriptArg*) -> std::optional<ScriptValue> {
    CriticalSectionGuard lock(LayerLock);
    self->area_layer->visible = 0;
    return std::nullopt;
  });
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.setup);
    StopUi();
    AreaReset();
    ClickWait.waits = 0;
    saves = 0;
    run.engine().Flag[1] = run.engine().Flag[2] = 0;
    NowScriptState = 1;
    area_layer->visible = c.layer_visible ? 1 : 0;
    run.AddText("menu.txt", "Flag[1] = Flag[1] + 1\nMIDIStop()\n");
    StartUi(c.input);
    ASSERT_TRUE(run.RunText(std::string(c.setup) + "\nKeyWait()\nFlag[2] = Flag[2] + 1\n"));
    EXPECT_EQ(run.Flag(1), c.menu_runs);
    EXPECT_EQ(saves, c.menu_runs);  // "savedata.---" before each menu
    EXPECT_EQ(NowScriptState, c.menu_runs ? 0 : 1);
    EXPECT_EQ(run.Flag(2), 1);      // the line after the wait ran once
    EXPECT_EQ(ClickWait.waits, c.waits);
    EXPECT_FALSE(theAppState.quit_request.load());
    EXPECT_EQ(SpritesIn(*area_layer), 0);  // the wait took its sprites away
  }
}

// An area chosen by the pointer's entry runs its script once while the
// pointer rests on it: the wait that runs again after the script waits for
// the player (and reads the next input line); leaving the area and entering
// it again runs the script again.
TEST_F(AreaWaits, AnOnEntryAreaRunsItsScriptOncePerEntry) {
  struct Row {
    const char* input;
    int menu_runs;
    int waits;
  } rows[] = {
      {"move 120 60\nkey 0x41\nkey 0x41\nclick 5 5\n", 1, 2},
      {"move 120 60\nkey 0x41\nmove 130 70\nkey 0x41\nclick 5 5\n", 1, 2},  // moved within the area
      {"move 120 60\nkey 0x41\nmove 300 300\nkey 0x41\nmove 120 60\nkey 0x41\nclick 5 5\n", 2, 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.input);
    ResetRun();
    ClickWait.waits = 0;
    run.engine().Flag[1] = run.engine().Flag[2] = 0;
    run.AddText("menu.txt", "Flag[1] = Flag[1] + 1\n");
    StartUi(r.input);
    ASSERT_TRUE(run.RunText("AreaSetMouseAreaScript(1, \"menu.txt\", 20, 0, 0, 49, 29)\nKeyWait()\n"
                            "Flag[2] = Flag[2] + 1\n"));
    EXPECT_EQ(run.Flag(1), r.menu_runs);
    EXPECT_EQ(run.Flag(2), 1);  // the click at the end of the input turned the page
    EXPECT_EQ(ClickWait.waits, r.waits);
    EXPECT_FALSE(theAppState.quit_request.load());
  }
}

// A case chosen by the pointer's entry is not chosen again by the next
// selection while the pointer still rests on it; a click chooses there.
TEST_F(AreaWaits, AnOnEntryCaseIsNotChosenAgainWhileThePointerRests) {
  const std::string selection =
      "Flag[9] = MouseSelect()\n{\n"
      "  MouseCase(0, 300, 100, 330, -1, -1, 0, 0, -1, -1, -1, -1, 1)\n  {\n    Flag[1] = Flag[1] + 1\n  }\n"
      "  MouseCase(200, 300, 300, 330)\n  {\n    Flag[2] = Flag[2] + 1\n  }\n}\n";
  struct Row {
    const char* input;
    int hover_runs, other_runs;
  } rows[] = {
      {"move 50 310\nkey 0x41\nclick 250 310\n", 1, 1},
      {"move 50 310\nkey 0x41\nmove 150 150\nkey 0x41\nmove 50 310\n", 2, 0},  // left and came back
      {"move 50 310\nkey 0x41\nclick 50 310\n", 2, 0},  // a click on it still chooses it
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.input);
    ResetRun();
    run.engine().Flag[1] = run.engine().Flag[2] = 0;
    run.engine().mouse_select_function_mask = 0;
    StartUi(r.input);
    ASSERT_TRUE(run.RunText(selection + selection));
    EXPECT_EQ(run.Flag(1), r.hover_runs);
    EXPECT_EQ(run.Flag(2), r.other_runs);
    EXPECT_FALSE(theAppState.quit_request.load());
  }
}

struct ModeAreaCase {
  const char* setup;
  const char* check;
  int want;
};

TEST_F(AreaWaits, ModeAreasSwitchTheirModes) {
  const ModeAreaCase cases[] = {
      {"AreaSetSkip(20, 0, 0, 49, 29, 21, 0, 0, 0, 1, 2)", "SkipModeCheck()", 1},
      {"AreaSetAutoMode(20, 0, 0, 49, 29)", "AutoModeCheck()", 1},
      {"AreaSetAlreadySkip(20, 0, 0, 49, 29)", "AlreadySkipModeCheck()", 1},
      {"AreaSetSkip(20, 0, 0, 49, 29)\nKeyWaitFunctionSet(2047 - 32)", "SkipModeCheck()", 0},
  };
  for (const ModeAreaCase& c : cases) {
    SCOPED_TRACE(c.setup);
    ResetRun();
    run.engine().key_wait_function_mask = 2047;
    // The already-skip area on an unread line goes on waiting: the second click ends it.
    StartUi("click 120 60\nclick 5 5\n");
    ScopedCommand mask("KeyWaitFunctionSet", [](classScriptEngine& e, int32_t, const ScriptArg* argv)
                                                  -> std::optional<ScriptValue> {
      e.key_wait_function_mask = uint32_t(argv[0].Int());
      return std::nullopt;
    });
    ASSERT_TRUE(run.RunText(std::string(c.setup) + "\nKeyWait()\nFlag[3] = " + c.check + "\n"));
    EXPECT_EQ(run.Flag(3), c.want);
    EXPECT_EQ(SpritesIn(*area_layer), 0);
  }
}

struct SelectAreaCase {
  const char* setup;
  const char* input;
  const char* check;
  int want;
  int menu_runs;
};

// While a selection waits, the mode areas switch their modes and the script
// areas and their keys run their menu scripts, after which the selection
// runs again and is answered.
TEST_F(AreaWaits, ASelectionServesTheModeAreasAndTheScriptAreas) {
  const SelectAreaCase cases[] = {
      {"AreaSetSkip(20, 0, 0, 49, 29)", "click 120 60\nclick 50 310\n", "SkipModeCheck()", 1, 0},
      {"AreaSetAutoMode(20, 0, 0, 49, 29)", "click 120 60\nclick 50 310\n", "AutoModeCheck()", 1, 0},
      {"AreaSetAlreadySkip(20, 0, 0, 49, 29)", "click 120 60\nclick 50 310\n", "AlreadySkipModeCheck()", 1, 0},
      {"AreaSetSkip(20, 0, 0, 49, 29)\nSelectFunctionSet(127 - 32)", "click 120 60\nclick 50 310\n",
       "SkipModeCheck()", 0, 0},
      {"AreaSetMouseLeftScript(1, \"menu.txt\", 20, 0, 0, 49, 29)", "click 120 60\nclick 50 310\n",
       "SkipModeCheck()", 0, 1},
      {"AreaSetKeyInScript(2, \"menu.txt\", -1, -1, 0x70)", "key 0x70\nclick 50 310\n", "SkipModeCheck()", 0, 1},
      {"AreaSetMouseLeftScript(1, \"menu.txt\", 20, 0, 0, 49, 29)\nSelectFunctionSet(127 - 8)",
       "click 120 60\nclick 50 310\n", "SkipModeCheck()", 0, 0},
      // The right button runs the sub-menu script, also started from the selection.
      {"SubMenuScript(\"menu.txt\")\nSubMenuEnableMode(1)", "rclick 120 60\nclick 50 310\n", "SkipModeCheck()", 0, 1},
      // An area chosen by the pointer's entry runs its script once while the
      // pointer rests on it: the selection that runs again reads the next
      // lines (a key it does not know, then the click).
      {"AreaSetMouseAreaScript(1, \"menu.txt\", 20, 0, 0, 49, 29)", "move 120 60\nkey 0x41\nclick 50 310\n",
       "SkipModeCheck()", 0, 1},
  };
  for (const SelectAreaCase& c : cases) {
    SCOPED_TRACE(c.setup);
    ResetRun();
    run.engine().Flag[1] = run.engine().Flag[2] = run.engine().Flag[9] = 0;
    NowScriptState = 0;
    run.engine().Flag[4] = -1;
    run.AddText("menu.txt", "Flag[1] = Flag[1] + 1\nFlag[4] = NowScriptStateGet()\n");
    StartUi(c.input);
    ASSERT_TRUE(run.RunText(std::string("SelectFunctionSet(127)\n") + c.setup +
                            "\nFlag[9] = Select()\n{\n  MouseCase(0, 300, 100, 330)\n  {\n    Flag[2] = Flag[2] + 1\n"
                            "  }\n}\nFlag[3] = " + c.check + "\n"));
    EXPECT_EQ(run.Flag(3), c.want);
    EXPECT_EQ(run.Flag(1), c.menu_runs);
    EXPECT_EQ(run.Flag(4), c.menu_runs ? 1 : -1);  // the menu script knows it was started from a selection
    EXPECT_EQ(run.Flag(2), 1);               // the case was chosen once
    EXPECT_EQ(run.Flag(9), 1);
    EXPECT_FALSE(theAppState.quit_request.load());
    EXPECT_EQ(SpritesIn(*area_layer), 0);  // the selection took its sprites away
  }
}

// MouseCase2 makes the Tab key move the focus to it, unless its flags say
// it is no Tab stop. Input lines name the keys, or give their virtual-key
// numbers (9 Tab, 13 Return).
TEST_F(AreaWaits, TheTabKeyReachesAMouseCase2) {
  struct Row {
    const char* flags;
    const char* input;
    int result;
  } rows[] = {{"", "key TAB\nkey RETURN\n", 2},
              {", -1, -1, 0, 0, -1, -1, -1, -1, -1, 1", "key TAB\nkey RETURN\n", 0},
              {"", "key 9\nkey 13\n", 2}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.flags) + " " + r.input);
    StopUi();
    run.engine().Flag[9] = 99;
    theAppState.quit_request = false;
    StartUi(r.input);
    run.RunText(std::string("MouseSelectFunctionSet(0)\nFlag[9] = MouseSelect()\n{\n  KeyOverPrev()\n  {\n  }\n"
                            "  MouseCase2(1, 0, 300, 100, 330") +
                r.flags + ")\n  {\n  }\n}\n");
    EXPECT_EQ(run.Flag(9), r.result);
  }
}

}  // namespace
