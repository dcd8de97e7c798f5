// Selections run through the interpreter, headless, with input played from
// an input file on the virtual clock.
#include <algorithm>
#include <string>

#include "audio/sound_fixtures.h"
#include "audio/sound_manager.h"
#include "base/already.h"
#include "game/save.h"
#include "game/mode_commands.h"
#include "game/select.h"
#include "game/select_settings.h"
#include "graphics/frame_sync.h"
#include "platform/win_codes.h"
#include "sound_device_scope.h"
#include "text_scene.h"

namespace {

class SelectScene : public TextScene {
 protected:
  void SetUp() override {
    TextScene::SetUp();
    CaseTextsSeen().clear();
    SelectSettings = SelectSettingsRecord{};
    SelectTimed = SelectTimedState{};
    AlreadyStoreClear(AlreadyStore);
    run.engine().select_function_mask = 127;
    run.engine().mouse_select_function_mask = 0;
    run.engine().select_state = 0;
    theAppState.history_keys = KeyList{};  // the up key only moves the focus here
    cases = LayerCreate(Layers(), 20);
    cases->visible = 1;
  }
  void TearDown() override {
    AlreadyStoreClear(AlreadyStore);
    TextScene::TearDown();
  }
  // The case texts layer 20 shows (colour as text, position), copied by
  // CopyCaseTexts: installed as a command that a selection's timed block
  // calls, it sees the screen while the selection waits.
  static std::vector<Glyph>& CaseTextsSeen() {
    static std::vector<Glyph> seen;
    return seen;
  }
  static std::optional<ScriptValue> CopyCaseTexts(classScriptEngine&, int32_t, const ScriptArg*) {
    for (const auto& s : LayerFind(*theMainWindow.layer_manager, 20)->sprites)
      if (s && s->kind == kSpriteText && s->visible)
        CaseTextsSeen().push_back({std::to_string(s->textColour), s->x, s->y});
    return std::nullopt;
  }
  // Input lines that let `ms` pass per wait poll without choosing anything.
  static std::string Idle(int polls, int ms) {
    std::string s;
    for (int i = 0; i < polls; ++i) s += "wait " + std::to_string(ms) + "\nkey 65\n";
    return s;
  }
  // Runs the script, the focus not put on the first case (every text keeps
  // its normal colour) and CopyCaseTexts standing for "Random" (a
  // selection's timed block calls it); answers the case texts it saw.
  std::vector<Glyph> RunSeeingCaseTexts(const std::string& script) {
    theAppState.selection_flags[0] = false;
    ScopedCommand probe("Random", CopyCaseTexts);
    StartUi(Idle(40, 50));
    EXPECT_TRUE(run.RunText(script));
    return CaseTextsSeen();
  }
  classGraphicLayer* cases = nullptr;  // layer 20: the case texts
};

// Case texts in green (the pointed look hidden), from (8, 100) and 30 pixels apart.
const char kGreenCasesFrom8And100[] =
    "SelectMode(0, 255, 65280)\n"
    "SelectPosition(20, 8, 100, 0, 30)\n";

// Three cases 30 pixels apart on layer 20; each block records its letter.
const char kThreeCases[] =
    "SelectPosition(20, 0, 0, 0, 30)\n"
    "Flag[9] = Select()\n"
    "{\n"
    "  Case(\"A\")\n  {\n    Flag[1] = 1\n  }\n"
    "  Case(\"B\")\n  {\n    Flag[1] = 2\n  }\n"
    "  Case(\"C\")\n  {\n    Flag[1] = 3\n  }\n"
    "}\n"
    "Flag[2] = 7\n";

// The erase keys (served with the mask's 0x80) hide the text window during
// a selection; once the decide key has shown it again, the decide key
// chooses the case that had the focus (B, one step down from A) instead of
// hiding the window once more.
TEST_F(SelectScene, TheDecideKeyAfterAnEraseChoosesTheFocusedCase) {
  StartUi("key 40\nkey 32\nkey 13\nkey 13\n" + Idle(20, 1));
  ASSERT_TRUE(run.RunText(std::string("SelectFunctionSet(127 + 128)\n") + kThreeCases));
  EXPECT_EQ(run.Flag(1), 2);
  EXPECT_EQ(run.Flag(9), 2);
  EXPECT_EQ(ClickWait.erases, 1);
  EXPECT_EQ(window->visible, 1);
}

TEST_F(SelectScene, TheChosenCaseRunsItsBlockAndTheScriptGoesOnAfterTheSelection) {
  struct Case {
    const char* input;
    int32_t block;
    int32_t result;
  } cases_[] = {
      {"click 100 0\n", 1, 1},
      {"click 100 30\n", 2, 2},
      {"click 100 62\n", 3, 3},
      {"click 100 300\nclick 100 31\n", 2, 2},  // outside every case: the selection goes on waiting
      // The case under the pointer (the window's corner) has the focus first.
      {"key 40\nkey 40\nkey 13\n", 3, 3},  // down twice, then the decide key
      {"key 40\nkey 40\nkey 38\nkey 13\n", 2, 2},
  };
  for (const Case& c : cases_) {
    SCOPED_TRACE(c.input);
    StopUi();
    run.engine().Flag[1] = run.engine().Flag[2] = run.engine().Flag[9] = 0;
    StartUi(std::string(c.input) + Idle(50, 1));
    ASSERT_TRUE(run.RunText(kThreeCases));
    EXPECT_EQ(run.Flag(1), c.block);
    EXPECT_EQ(run.Flag(9), c.result);
    EXPECT_EQ(run.Flag(2), 7);
    // Three cases, then history, erase, skip, auto, already-skip, the areas'
    // own id and the first area id.
    EXPECT_EQ(SelectLast.ids, 3 + 7);
    EXPECT_EQ(run.engine().select_state, 0u);
    EXPECT_FALSE(theAppState.quit_request.load());
    EXPECT_TRUE(Glyphs(20).empty());  // the selection's sprites are gone
  }
}

// In automatic play a click on a case (on the text window) chooses it unless
// AutoModeCancelLKey is set: then the click only ends automatic play.
TEST_F(SelectScene, InAutomaticPlayAClickOnACaseChoosesItUnlessTheCancelKeySettingTakesIt) {
  struct Case {
    const char* setting;
    const char* input;
    int32_t block;
    int32_t auto_after;
  } cases_[] = {
      {"AutoModeCancelLKey(0)\n", "click 100 0\n", 1, 1},
      {"AutoModeCancelLKey(1)\n", "click 100 0\nclick 100 30\n", 2, 0},
  };
  theMainWindow.engine = &run.engine();  // the window knows the game's text window, as the game thread sets it
  for (const Case& c : cases_) {
    SCOPED_TRACE(c.setting);
    StopUi();
    run.engine().Flag[1] = run.engine().Flag[3] = 0;
    StartUi(std::string(c.input) + Idle(50, 1));
    ASSERT_TRUE(run.RunText(std::string(c.setting) + "AutoModeSet()\n" + kThreeCases + "Flag[3] = AutoModeCheck()\n"));
    EXPECT_EQ(run.Flag(1), c.block);
    EXPECT_EQ(run.Flag(3), c.auto_after);
    EXPECT_FALSE(theAppState.quit_request.load());
  }
  theMainWindow.engine = nullptr;
  theAppState.auto_mode = false;
  theAppState.AutoModeCancelLKey = false;
}

// Skip mode runs on through the click waits to a selection. A press of a
// window-erase key (Space) or of the right button while the selection waits
// switches skipping off: after the choice the next page waits for a click.
// Another key leaves skipping on.
TEST_F(SelectScene, SpaceOrTheRightButtonDuringSkippingEndsIt) {
  struct Case {
    const char* input;
    int32_t skipping_after;  // SkipModeCheck() after the selection
    int32_t page_waited;     // the page after the selection waited for its click
  } cases_[] = {
      {"key 32\nclick 100 0\nclick 100 0\n", 0, 1},
      {"rclick 300 300\nkey 65\nclick 100 0\nclick 100 0\n", 0, 1},  // the pop-up menu opened and closed
      {"key 65\nclick 100 0\n", 1, 0},
  };
  for (const Case& c : cases_) {
    SCOPED_TRACE(c.input);
    StopUi();
    run.engine().Flag[1] = run.engine().Flag[3] = run.engine().Flag[4] = 0;
    StartUi(std::string(c.input) + Idle(50, 1));
    const int waits_before = ClickWait.waits;
    ASSERT_TRUE(run.RunText("ScriptSkipMode(1)\nSkipModeSet()\nKeyWait()\nKeyWait()\n" + std::string(kThreeCases) +
                            "Flag[3] = SkipModeCheck()\nKeyWait()\nFlag[4] = SkipModeCheck()\n"));
    EXPECT_EQ(run.Flag(1), 1);  // the first case was chosen
    EXPECT_EQ(run.Flag(3), c.skipping_after);
    EXPECT_EQ(run.Flag(4), c.skipping_after);
    EXPECT_EQ(ClickWait.waits - waits_before, c.page_waited);
  }
  theAppState.skip_mode = false;
}

TEST_F(SelectScene, CaseTextsAreDrawnAtTheirStepsInTheSelectColours) {
  // The probe runs inside the time-limited selection and copies what layer 20 shows.
  const std::vector<Glyph> seen = RunSeeingCaseTexts(std::string(kGreenCasesFrom8And100) +
      "Select(1000)\n{\n"
      "  Case(\"A\")\n  {\n  }\n"
      "  Case(\"B\", 300, 200)\n  {\n  }\n"
      "  TimeInterrupt(100)\n  {\n    Random(1)\n  }\n"
      "}\n");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].text, "65280");  // normal colour, pointed look hidden
  EXPECT_EQ(seen[0].x, 8);
  EXPECT_EQ(seen[0].y, 100);
  EXPECT_EQ(seen[1].x, 300);  // its own position
  EXPECT_EQ(seen[1].y, 200);
  EXPECT_EQ(SelectLast.ids, 3);  // a time-limited selection has no system items
}

TEST_F(SelectScene, TimeLimitAndInterruptsFireOnTheClock) {
  struct Case {
    const char* script;
    int32_t flag1;
    int32_t interrupts;
  } cases_[] = {
      // The limit ends the selection without a choice: the block is skipped.
      {"Flag[9] = Select(1000)\n{\n  Case(\"A\")\n  {\n    Flag[1] = 5\n  }\n}\n", 0, 0},
      // A one-time interrupt runs once; its id is taken.
      {"Flag[9] = Select(1000)\n{\n  TimeInterrupt(300)\n  {\n    Flag[1] = Flag[1] + 1\n  }\n}\n", 1, 1},
      // An interval of 300 ms runs at 300, 600 and 900 ms.
      {"Flag[9] = Select(1000)\n{\n  IntervalInterrupt(300)\n  {\n    Flag[1] = Flag[1] + 1\n  }\n}\n", 3, 3},
      // Only the commands allowed inside a selection run in an interrupt block.
      {"Flag[9] = Select(500)\n{\n  TimeInterrupt(100)\n  {\n    SelectID(4)\n    Flag[1] = 8\n  }\n}\n", 8, 1},
  };
  for (const Case& c : cases_) {
    SCOPED_TRACE(c.script);
    StopUi();
    run.engine().Flag[1] = 0;
    run.engine().Flag[9] = 99;
    StartUi(Idle(200, 10));
    ASSERT_TRUE(run.RunText(std::string(c.script) + "Flag[2] = SelectID()\n"));
    EXPECT_EQ(run.Flag(1), c.flag1);
    EXPECT_EQ(run.Flag(9), 0);
    EXPECT_EQ(run.Flag(2), -1);
    EXPECT_EQ(SelectLast.interrupts_run, c.interrupts);
  }
}

VirtualClock* g_clock = nullptr;
std::vector<uint32_t> g_block_times;

TEST_F(SelectScene, AnIntervalBlockIsDueAgainAfterItsIntervalPlusTheTimeItTook) {
  g_clock = &clock;
  g_block_times.clear();
  // Random stands for a block that takes 200 ms.
  ScopedCommand slow("Random", [](classScriptEngine&, int32_t, const ScriptArg*) -> std::optional<ScriptValue> {
    g_block_times.push_back(TickMs());
    g_clock->Advance(200);
    return std::nullopt;
  });
  StartUi(Idle(300, 5));
  ASSERT_TRUE(run.RunText("Select(2000)\n{\n  IntervalInterrupt(500)\n  {\n    Random(1)\n  }\n}\n"));
  // Due at 500, 500 + 500 + 200 = 1200 and 1900 ms after the wait began (the
  // polls of the wait land within a few ms of those times); the next, 2600,
  // is past the limit.
  ASSERT_EQ(g_block_times.size(), 3u);
  for (int i = 1; i < 3; ++i) {
    const int64_t gap = int64_t(g_block_times[size_t(i)]) - int64_t(g_block_times[size_t(i) - 1]);
    EXPECT_GE(gap, 690) << i;
    EXPECT_LE(gap, 710) << i;
  }
}

TEST_F(SelectScene, MeasuredSelectionsStoreTheTimeOfTheirWaiting) {
  // The measure ends after the frame the selection waits for when it closes.
  const uint32_t frame = FrameSync.interval.load();
  struct Case {
    const char* command;
    uint32_t think;
    uint32_t want;
  } cases_[] = {
      {"SelectTTE", 400, 400 + frame},
      {"SelectTTELoop", 12345, 2345 + frame},
      {"SelectTTELoop", 20000 - frame, 1},  // a multiple of 10 s counts as 1
      {"MouseSelectTTE", 700, 700 + frame},
      {"MouseSelectTTELoop", 10000 - frame, 1},
  };
  g_clock = &clock;
  // Random stands for the player thinking while the choice is open; the
  // time limit ends the selection right after.
  ScopedCommand think("Random", [](classScriptEngine&, int32_t argc, const ScriptArg* argv) -> std::optional<ScriptValue> {
    if (argc == 1) g_clock->Advance(uint32_t(argv[0].Int()));
    return std::nullopt;
  });
  for (const Case& c : cases_) {
    SCOPED_TRACE(c.command);
    StopUi();
    StartUi(Idle(20, 0));
    const std::string t = std::to_string(c.think);
    ASSERT_TRUE(run.RunText(std::string(c.command) + "(" + t + ")\n{\n  TimeInterrupt(0)\n  {\n    Random(" + t +
                            ")\n  }\n}\n"));
    EXPECT_EQ(SelectTimed.last, c.want);
    EXPECT_EQ(SelectTimed.timed, 0);
  }
}

TEST_F(SelectScene, TheRightButtonRunsTheMenuScriptAndTheSelectionAgainAfterIt) {
  static int named_saves;
  named_saves = 0;
  ClickWait.save_before_menu = [](classScriptEngine&) {
    ++named_saves;
    return true;
  };
  run.AddText("menu.txt", "Flag[5] = Flag[5] + 1\n");
  StartUi("rclick 300 300\nclick 100 0\n" + Idle(50, 1));
  ASSERT_TRUE(run.RunText(
      "SubMenuScript(\"menu.txt\")\nSubMenuEnableMode(1)\n"
      "SelectPosition(20, 0, 0, 0, 30)\n"
      "Flag[9] = Select()\n{\n"
      "  Flag[6] = Flag[6] + 1\n"  // read again with the selection
      "  Case(\"A\")\n  {\n    Flag[1] = 1\n  }\n"
      "}\n"));
  EXPECT_EQ(run.Flag(5), 1);
  EXPECT_EQ(run.Flag(6), 2);
  EXPECT_EQ(run.Flag(1), 1);
  EXPECT_EQ(run.Flag(9), 1);
  EXPECT_EQ(named_saves, 1);
  // Ids: A, history, erase, skip, auto, already-skip, the areas' id, the
  // sub-menu, the first area.
  EXPECT_EQ(SelectLast.ids, 9);
}

TEST_F(SelectScene, AnInterruptThatDeletesTheCaseLayerLeavesTheCasesChoosable) {
  ScopedCommand del("GraphicDelete", [](classScriptEngine& e, int32_t argc, const ScriptArg* argv) -> std::optional<ScriptValue> {
    if (argc == 1) LayerDelete(*ScriptLayerManager(e), argv[0].Int());
    return std::nullopt;
  });
  StartUi("wait 200\nkey 65\nmove 100 30\nclick 100 0\n" + Idle(50, 1));
  ASSERT_TRUE(run.RunText(
      "SelectPosition(20, 0, 0, 0, 30)\n"
      "Flag[9] = Select()\n{\n"
      "  Case(\"A\")\n  {\n    Flag[1] = 1\n  }\n"
      "  Case(\"B\")\n  {\n    Flag[1] = 2\n  }\n"
      "  TimeInterrupt(100)\n  {\n    GraphicDelete(20)\n  }\n"
      "}\n"));
  EXPECT_EQ(SelectLast.interrupts_run, 1);
  EXPECT_EQ(LayerFind(Layers(), 20), nullptr);
  EXPECT_EQ(run.Flag(1), 1);
  EXPECT_EQ(run.Flag(9), 1);
}

TEST_F(SelectScene, KeyButtonAndAreaCasesAreChosenByTheirInput) {
  struct Case {
    const char* lines;
    const char* input;
    int32_t result;
  } cases_[] = {
      // A zero first key builds nothing and takes no id.
      {"KeyTableCase(0, 66)\n  {\n  }\n  KeyTableCase(65, 66)\n  {\n  }\n", "key 66\n", 1},
      // Button 9 builds nothing; 2 is the right button, 4 the wheel turned up.
      {"MouseKeyCase(9)\n  {\n  }\n  MouseKeyCase(2)\n  {\n  }\n", "rclick 5 5\n", 1},
      {"MouseKeyCase(5)\n  {\n  }\n  MouseKeyCase(4)\n  {\n  }\n", "wheel 1\n", 2},
      // A disabled MouseCase2 is not chosen; the next one is.
      {"MouseCase2(0, 0, 100, 50, 150)\n  {\n  }\n  MouseCase2(1, 0, 160, 50, 210)\n  {\n  }\n",
       "click 10 110\nclick 10 170\n", 2},
      // The up key from the first case takes KeyOverPrev.
      {"KeyOverPrev()\n  {\n  }\n  MouseCase(0, 100, 50, 150)\n  {\n  }\n", "move 10 110\nkey 38\n", 1},
      // Case texts in a MouseSelect: no whole-screen item, still chosen by their rows.
      {"Case(\"A\")\n  {\n  }\n  Case(\"B\")\n  {\n  }\n", "click 100 31\n", 2},
  };
  for (const Case& c : cases_) {
    SCOPED_TRACE(c.lines);
    StopUi();
    run.engine().Flag[9] = 0;
    StartUi(std::string(c.input) + Idle(50, 1));
    // A game whose menu script serves the right button: the click reaches the selection.
    ASSERT_TRUE(run.RunText(std::string("SubMenuScript(\"menu.txt\")\nSelectPosition(20, 0, 0, 0, 30)\n"
                                        "Flag[9] = MouseSelect()\n{\n  ") + c.lines +
                            "}\n"));
    EXPECT_EQ(run.Flag(9), c.result);
    EXPECT_FALSE(theAppState.quit_request.load());
  }
}

// A case's looping hover sound (flag 4) plays looped in its own slot while
// the case has the focus and stops when the focus leaves it, and when the
// selection ends.
TEST_F(SelectScene, ALoopingHoverSoundLoopsOnlyWhileTheCaseHasTheFocus) {
  SoundDeviceOn device(run.engine().sound_manager);
  run.AddFile("hover.wav", sound_test::ConstantWave(44100, 1000));
  StartUi("move 10 120\nmove 20 125\nmove 10 220\nmove 10 120\nclick 10 120\n" + Idle(50, 1));
  ASSERT_TRUE(run.RunText("SoundLoad(41, \"hover.wav\")\nFlag[9] = MouseSelect()\n{\n"
                          "  MouseCase2(1, 0, 100, 200, 150, -1, 0, 0, -1, -1, -1, -1, 41, -1, 4)\n  {\n  }\n"
                          "  MouseCase2(1, 0, 200, 200, 250)\n  {\n  }\n}\nFlag[8] = SoundLoopGet(41)\n"));
  EXPECT_EQ(run.Flag(9), 1);
  EXPECT_EQ(run.Flag(8), 0);  // the slot's own loop byte is given back
  // Focused, the focus moved to the second case, focused again (a move
  // within the case changes nothing), and the selection's end.
  EXPECT_EQ(PlayAndStopCalls(), (std::vector<std::string>{"play loop", "stop", "play loop", "stop"}));
}

TEST_F(SelectScene, AChosenCasePlaysItsChosenSound) {
  classSoundManager& sounds = run.engine().sound_manager;
  sounds.Clear();
  classSoundSlot* chosen = sounds.GetSlot(40);
  StartUi("click 10 10\n" + Idle(50, 1));
  // Text, position, rectangle, pointed sound 41 (no such slot), chosen sound 40.
  ASSERT_TRUE(run.RunText("Flag[9] = Select()\n{\n  Case(\"A\", 0, 0, 0, 0, 300, 20, 41, 40)\n  {\n  }\n}\n"));
  EXPECT_EQ(run.Flag(9), 1);
  ASSERT_EQ(sounds.slots.size(), 2u);  // slot 40 and the clone that played
  EXPECT_EQ(sounds.FindSlot(40), chosen);
  sounds.Clear();
}

TEST_F(SelectScene, ASelectionRemovesLeftoverSelectionSpritesButNotScriptSprites) {
  auto script_sprite = std::make_unique<classSprite>();
  script_sprite->commandByte = 1;  // as SpriteCreate makes them: id 7, sprite number 0
  script_sprite->commandValue = 7;
  classSprite* kept = LayerAddSprite(*cases, std::move(script_sprite));
  auto leftover = std::make_unique<classSprite>();
  leftover->number = kSelectSpriteNumber;
  classSprite* gone = LayerAddSprite(*cases, std::move(leftover));
  StartUi(Idle(20, 10));
  ASSERT_TRUE(run.RunText("Select(50)\n{\n  Case(\"A\")\n  {\n  }\n}\n"));
  EXPECT_TRUE(LayerHasSprite(*cases, kept));
  EXPECT_FALSE(LayerHasSprite(*cases, gone));
  EXPECT_EQ(cases->spriteCount, 1);
}

TEST_F(SelectScene, TheInitialFocusComesFromSystemDataAndMouseSelectsSecondValue) {
  struct Case {
    bool first_flag;
    const char* args;
    int32_t result;
  } cases_[] = {
      {true, "", 1},          // the first item
      {true, "-1, -1", 1},    // a negative second value leaves the first item
      {true, "-1, 3", 3},     // the item whose id + 1 is the second value
      {false, "-1, 2", 2},
  };
  for (const Case& c : cases_) {
    SCOPED_TRACE(c.args);
    StopUi();
    theAppState.selection_flags[1] = c.first_flag;
    run.engine().Flag[9] = 0;
    StartUi("key 13\n" + Idle(50, 1));  // the decide key chooses the focused item
    ASSERT_TRUE(run.RunText(std::string("Flag[9] = MouseSelect(") + c.args + ")\n{\n" +
                            "  MouseCase(100, 100, 150, 150)\n  {\n  }\n"
                            "  MouseCase(200, 100, 250, 150)\n  {\n  }\n"
                            "  MouseCase(300, 100, 350, 150)\n  {\n  }\n}\n"));
    EXPECT_EQ(run.Flag(9), c.result);
  }
  theAppState.selection_flags[1] = false;
}

TEST_F(SelectScene, ASelectWithoutCasesEndsAtOnceAndSkipsItsBlock) {
  run.engine().select_function_mask = 0;
  StartUi(Idle(50, 1));
  ASSERT_TRUE(run.RunText("Flag[9] = Select()\n{\n  Flag[1] = 4\n  LF()\n}\nFlag[2] = 1\n"));
  EXPECT_EQ(run.Flag(9), 0);
  EXPECT_EQ(run.Flag(1), 4);  // "=" lines of the block are evaluated while it is read ...
  EXPECT_EQ(run.Flag(2), 1);
  EXPECT_EQ(SelectLast.ids, 0);
}

TEST_F(SelectScene, CaseLinesOutsideASelectionSkipTheirBlocks) {
  ASSERT_TRUE(run.RunText("Case(\"A\")\n{\n  Flag[1] = 1\n}\nFlag[2] = 2\nKeyOverPrev()\nFlag[3] = 3\n"));
  EXPECT_EQ(run.Flag(1), 0);
  EXPECT_EQ(run.Flag(2), 2);
  EXPECT_EQ(run.Flag(3), 3);
}

TEST_F(SelectScene, NestedCasesAndZeroConditionsTakeNoIds) {
  StartUi("click 100 30\n" + Idle(50, 1));
  ASSERT_TRUE(run.RunText(
      "SelectPosition(20, 0, 0, 0, 30)\n"
      "Flag[9] = Select()\n{\n"
      "  Case2(0, \"skipped\")\n  {\n    Flag[1] = 9\n  }\n"
      "  Case(\"A\")\n  {\n    Flag[1] = 1\n    if(1)\n    {\n      Case(\"nested\")\n      {\n      }\n    }\n  }\n"
      "  Case2(1, \"B\")\n  {\n    Flag[1] = 2\n  }\n"
      "}\n"));
  EXPECT_EQ(run.Flag(1), 2);
  EXPECT_EQ(run.Flag(9), 2);
}

TEST_F(SelectScene, MouseSelectChoosesByAreaAndSavesTheSelectionPointFirst) {
  static int saves;
  saves = 0;
  SelectSaveSlotZero = [](classScriptEngine& e) {
    saves += e.select_state == 0 ? 1 : 100;  // before the select state is set
    return true;
  };
  theAppState.save_allowed = true;
  StartUi("click 5 5\nclick 150 160\n" + Idle(50, 1));
  ASSERT_TRUE(run.RunText(
      "Flag[9] = MouseSelect()\n{\n"
      "  MouseCase(10, 10, 100, 100)\n  {\n    Flag[1] = 1\n  }\n"
      "  MouseCase(110, 110, 200, 200)\n  {\n    Flag[1] = 2\n  }\n"
      "}\n"));
  SelectSaveSlotZero = nullptr;
  theAppState.save_allowed = false;
  EXPECT_EQ(run.Flag(1), 2);
  EXPECT_EQ(run.Flag(9), 2);
  EXPECT_EQ(saves, 101);  // by MouseSelect, then at the start of the choice
  EXPECT_EQ(SelectLast.ids, 2);  // the MouseSelect mask is 0: no system items
}

TEST_F(SelectScene, TakenChoicesAreMarkedAndDrawnInTheChosenColours) {
  static std::vector<uint32_t> colours;
  colours.clear();
  ScopedCommand probe("Random", [](classScriptEngine&, int32_t, const ScriptArg*) -> std::optional<ScriptValue> {
    for (const auto& s : LayerFind(*theMainWindow.layer_manager, 20)->sprites)
      if (s && s->kind == kSpriteText) colours.push_back(s->textColour);
    return std::nullopt;
  });
  StartUi("click 100 31\n" + Idle(60, 50));
  ASSERT_TRUE(run.RunText(
      "SelectMode(0, 1, 2, 3, 4)\nSelectPosition(20, 0, 0, 0, 30)\n"
      "SelectID(12)\n"
      "Select()\n{\n  Case(\"A\")\n  {\n  }\n  Case(\"B\")\n  {\n  }\n}\n"
      "Flag[1] = SelectID()\n"
      "SelectID(12)\n"
      "Select(500)\n{\n  Case(\"A\")\n  {\n  }\n  Case(\"B\")\n  {\n  }\n  TimeInterrupt(100)\n  {\n    Random(1)\n  }\n}\n"));
  EXPECT_EQ(run.Flag(1), -1);  // a choice uses up the select number
  EXPECT_FALSE(SelectAlreadyCheck(12, 0));
  EXPECT_TRUE(SelectAlreadyCheck(12, 1));
  // The second run: A normal and pointed in the select colours, B (taken) in
  // the chosen-before colours.
  EXPECT_EQ(colours, (std::vector<uint32_t>{2, 1, 4, 3}));
  // The table is in the read-history store, so it goes into Already.dat.
  std::vector<uint8_t> bytes = AlreadyStoreSerialize(AlreadyStore);
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), std::begin(".SELECT:12"), std::end(".SELECT:12")), bytes.end());
}

TEST_F(SelectScene, BadNumbersInCaseLinesShowTheirBoxes) {
  struct Case {
    const char* line;
    const char* caption;
    const char* text;
  } cases_[] = {
      {"MouseCase(0, 0, 9, 9, 55, 20, 0, 0, 1, 2)", "Graphic Layer Error",
       "Display Graphic Layer Not Found\n\nCommand[MouseCase]\nScripte[start.txt]\n\nGraphicLayerNumber[55]\nSelectLine[1]"},
      {"MouseCase(0, 0, 9, 9, 20, 56, 0, 0, 1, 2)", "Graphic Layer Error",
       "Sprite Base Graphic Layer Not Found\n\nCommand[MouseCase]\nScripte[start.txt]\n\nGraphicLayerNumber[56]\nSelectLine[1]"},
      {"MouseCase(Flag[70000], 0, 9, 9)", "Flag Out Of Area Error", "FlagTable Out Of Area\n\n  Flag[70000]"},
      {"MouseCase(GlobalFlag[-1], 0, 9, 9)", "GlobalFlag Out Of Area Error",
       "GlobalFlagTable Out Of Area\n\n  GlobalFlag[-1]"},
      {"Case(String[65536])", "NomalFlag Out Of Area Error", "StringTable Out Of Area\n\n  StringFlag[65536]"},
      {"Case(GlobalString[10000])", "GlobalFlag Out Of Area Error",
       "GlobalStringTable Out Of Area\n\n  GlobalStringFlag[10000]"},
  };
  for (const Case& c : cases_) {
    SCOPED_TRACE(c.line);
    StopUi();
    StartUi(Idle(20, 5));
    const size_t before = run.Boxes().size();
    ASSERT_TRUE(run.RunText(std::string("Select(10)\n{\n  ") + c.line + "\n  {\n  }\n}\n"));
    const std::vector<BoxRecord> boxes = run.Boxes();
    ASSERT_EQ(boxes.size(), before + 1);
    EXPECT_EQ(boxes.back().caption, c.caption);
    EXPECT_EQ(boxes.back().text, c.text);
    EXPECT_EQ(boxes.back().type, uint32_t(win::MB_OK | win::MB_ICONERROR));
  }
}

TEST_F(SelectScene, AStringAssignedToAnIntegerInsideTheBlockIsRefused) {
  run.engine().select_function_mask = 0;
  StartUi(Idle(50, 1));
  ASSERT_TRUE(run.RunText("Select()\n{\n  Flag[1] = \"x\" + \"y\"\n}\n"));
  const std::vector<BoxRecord> boxes = run.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Select Error");
  EXPECT_EQ(boxes[0].text, "Select Calculate To String");
  EXPECT_EQ(run.Flag(1), 0);
}

// The select settings go into a save and come back with its load: the
// choice after the load is drawn where and how the script put it before the
// save, not as it was changed after.
TEST_F(SelectScene, ALoadBringsBackTheSelectSettingsOfTheSave) {
  theAppState.GlobalFlag[5] = 0;
  const std::vector<Glyph> seen = RunSeeingCaseTexts(std::string(kGreenCasesFrom8And100) +
      "SaveDataSave(2)\n"
      "GlobalFlag[5] = GlobalFlag[5] + 1\n"
      "if (GlobalFlag[5] = 1) {\n  SelectMode(1)\n  SelectPosition(20, 300, 300)\n  SaveDataLoad(2)\n}\n"
      "Select(1000)\n{\n"
      "  Case(\"A\")\n  {\n  }\n"
      "  TimeInterrupt(100)\n  {\n    Random(1)\n  }\n"
      "}\n");
  EXPECT_EQ(theAppState.GlobalFlag[5], 2);  // loaded once
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, "65280");
  EXPECT_EQ(seen[0].x, 8);
  EXPECT_EQ(seen[0].y, 100);
  EXPECT_TRUE(run.Boxes().empty());
}

// A timed click wait and TTE share one measured time. The click comes after
// a pause of 400 ms on the real clock: well past a limit of 100 ms, and well
// inside one of 30 s however loaded the machine is.
TEST_F(SelectScene, TTEReadsTheTimeOfATimedClickWait) {
  struct Row {
    const char* wait;
    const char* limit;
    int block;
  } rows[] = {{"KeyWaitTTE", "30000", 1}, {"KeyWaitTTE", "100", 0}, {"KeyWaitTTELoop", "30000", 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.wait) + " " + r.limit);
    StopUi();
    SelectTimed = SelectTimedState{};
    run.engine().Flag[1] = 0;
    StartUi("wait 400\nclick 5 5\n");
    ASSERT_TRUE(run.RunText(std::string(r.wait) + "()\nTTE(" + r.limit + ")\n{\n  Flag[1] = 1\n}\n"));
    EXPECT_EQ(run.Flag(1), r.block);
  }
}

}  // namespace
