// Message-output commands and bad input: colours naming GlobalFlag, more
// texts than the progress array, a text window deleted while typed,
// escapes with double-byte arguments.
#include <string>

#include "graphics/frame_sync.h"
#include "shell/game_thread.h"
#include "text_scene.h"

namespace {

TEST_F(TextScene, RgbAndColours) {
  theAppState.text_speed = 0;
  LayerCreate(Layers(), 11);
  ASSERT_TRUE(run.RunText(
      "Flag[1] = RGB(0x123456)\nFlag[2] = RGB(1, 2, 3)\n"
      "TextColor(0x00FF00)\nTextShadowColor(11, 0x1000000)\nTextColorFromGlobalFlag(11, 9999)\n"
      "TextBorderColor(0x0000FF)\n"));
  EXPECT_EQ(run.Flag(1), 0x563412);
  EXPECT_EQ(run.Flag(2), 0x030201);
  classGraphicLayer* other = LayerFind(Layers(), 11);
  EXPECT_EQ(window->textColour, 0x00FF00u);
  EXPECT_EQ(window->borderColour, 0x0000FFu);
  EXPECT_EQ(other->shadowColour, 0xFFFFFFFFu);  // above 0xFFFFFF: stored as -1
  EXPECT_EQ(other->textColour, 0xFF000000u | 9999u);
  // A GlobalFlag outside the table is refused: the colour stays.
  ASSERT_TRUE(run.RunText("TextColorFromGlobalFlag(11, 10000)\nTextColorFromGlobalFlag(11, -1)\n"
                          "TextColorFromGlobalFlag(0x1FFFFFF)\n"));
  EXPECT_EQ(other->textColour, 0xFF000000u | 9999u);
  EXPECT_EQ(window->textColour, 0x00FF00u);
}

TEST_F(TextScene, PairsRunUntilTheLongestTextAndExtraTextsAreRefused) {
  theAppState.text_speed = 0;
  classGraphicLayer* b = LayerCreate(Layers(), 11);
  b->textRect = SurfaceRect{0, 0, 600, 400};
  ASSERT_TRUE(run.RunText("StrOut(10, \"AB\", 11, \"CDEF\", 99, \"missing\")\n"));
  EXPECT_EQ(Text(10), "AB");
  EXPECT_EQ(Text(11), "CDEF");
  // 17 pairs: the 17th text has no progress entry and is not written.
  std::string args;
  for (int i = 0; i < 17; ++i) args += std::string(i ? ", " : "") + (i == 16 ? "11" : "12") + ", \"X\"";
  LayerClearPage(*b);
  ASSERT_TRUE(run.RunText("StrOut(" + args + ")\n"));
  EXPECT_EQ(Text(11), "");
  EXPECT_TRUE(run.Boxes().empty());
}

CommandHandler g_real = nullptr;
int g_calls = 0;
std::optional<ScriptValue> StrOutDeletingItsLayer(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  auto r = g_real(e, argc, argv);
  if (++g_calls == 2) LayerDelete(*theMainWindow.layer_manager, 10);
  return r;
}

TEST_F(TextScene, ATextWindowDeletedWhileTypedEndsTheText) {
  theAppState.text_speed = 0;
  g_real = CommandHandlerOf("StrOut");
  g_calls = 0;
  ScopedCommand strout("StrOut", StrOutDeletingItsLayer);
  ASSERT_TRUE(run.RunText("StrOut(\"ABCDEF\")\nFlag[1] = 1\n"));
  EXPECT_EQ(g_calls, 3);  // the third call finds no window and the text counts as written
  EXPECT_EQ(run.Flag(1), 1);
  EXPECT_EQ(theMainWindow.drawing_held.load(), false);
  window = nullptr;
}

TEST_F(TextScene, EscapesWithTrailBytesAndStrIn) {
  theAppState.text_speed = 0;
  // "ソ" (0x83 0x5C) ends in a backslash and "＠" (0x81 0x97) ... the escape
  // arguments are read double-byte aware.
  ASSERT_TRUE(run.RunText("StrOut(\"A@r(1,\x83\x5C)B@zC\")\nString[1] = StrIn(10)\nString[2] = StrIn(99)\n"));
  std::vector<Glyph> g = Glyphs();
  // A, the ruby glyph over A (one 12-pixel line up), B, then "@z" written as it is, C.
  ASSERT_EQ(g.size(), 6u);
  EXPECT_EQ(g[0].text, "A");
  EXPECT_EQ(g[1].text, "\x83\x5C");
  EXPECT_EQ(g[1].y, -12);
  EXPECT_EQ(g[2].text, "B");
  EXPECT_EQ(g[2].x, 12);  // the cursor came back after the ruby
  EXPECT_EQ(g[3].text, "@");
  EXPECT_EQ(*run.String(1), "A\x83\x5C" "B@zC");
  EXPECT_EQ(*run.String(2), "");
}

TEST_F(TextScene, LineFitEscapeBreaksBeforeWordsThatDoNotFit) {
  theAppState.text_speed = 0;
  ASSERT_TRUE(run.RunText("StrOut(\"" SJ_A SJ_A SJ_A SJ_A SJ_A SJ_A "@m(4)" SJ_A SJ_A SJ_A SJ_A "\")\n"));
  std::vector<Glyph> g = Glyphs();
  ASSERT_EQ(g.size(), 10u);
  EXPECT_EQ(g[6].x, 0);  // 6 x 24 + 4 x 24 reaches the right edge (240): new line first
  EXPECT_EQ(g[6].y, 24);
}

// A Latin word after "@m(n)" is never split at the right edge: a
// single-byte character moves the cursor by half a cell, and the line wraps
// once the cursor plus a whole cell reaches the edge (240 here), so a word
// whose half cells would still end before the edge can wrap before its
// last letter. A word the line takes stays where it is.
TEST_F(TextScene, LineFitEscapeKeepsALatinWordWhole) {
  theAppState.text_speed = 0;
  const struct {
    std::string before;  // what stands on the line before the word
    std::string word;
    int32_t x, y;        // where the word's first letter is put
  } cases[] = {
      {TextRepeat(SJ_A, 7), "hello", 0, 24},         // h at 168: "hell" would end at 216, and 216 + 24 wraps
      {TextRepeat(SJ_A, 6) + " ", "ABCDEF", 0, 24},  // A at 156: "ABCDE" ends at 216
      {TextRepeat(SJ_A, 6), "hello", 144, 0},        // "hell" ends at 192: the line takes it
      {TextRepeat(SJ_A, 6), "ABCDEF", 144, 0},       // the wrap comes after F
      {"", "ABCDEFGHIJKLMNOPQRS", 0, 0},             // wider than any line: split where it must
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word + " after " + std::to_string(c.before.size()) + " bytes");
    LayerClearPage(*window);
    ASSERT_TRUE(run.RunText("StrOut(\"" + c.before + "@m(" + std::to_string(c.word.size()) + ")" + c.word +
                            "\")\n"));
    const std::vector<Glyph> g = Glyphs();
    const size_t first = g.size() - c.word.size();
    ASSERT_EQ(g[first].text, c.word.substr(0, 1));
    EXPECT_EQ(g[first].x, c.x);
    EXPECT_EQ(g[first].y, c.y);
    if (c.word.size() * 12 + 24 > 240) continue;
    for (size_t i = first; i < g.size(); ++i) {
      EXPECT_EQ(g[i].y, c.y) << g[i].text;  // every letter on the same line
      EXPECT_EQ(g[i].x, c.x + int32_t(i - first) * 12) << g[i].text;
    }
  }
}

TEST_F(TextScene, WindowSetDefaultGroupAndWindowErase) {
  theAppState.text_speed = 0;
  LayerCreate(Layers(), 11)->visible = 1;
  theAppState.PopmenuDisableViewMode = true;  // the right click ends the erase, not opens the pop-up menu
  StartUi("rclick 3 3\n");
  ASSERT_TRUE(run.RunText("TextWindowSet(11, 10, 20, 300, 200)\nDefaultTextWindowGroup(10, 11)\n"
                          "TextWindowInvisible()\nStrOut(\"Q\")\n"));
  classGraphicLayer* l = LayerFind(Layers(), 11);
  EXPECT_EQ(run.engine().text_window_layer_number, 11);
  EXPECT_EQ(l->textRect.left, 10);
  EXPECT_EQ(Text(11), "Q");
  EXPECT_EQ(l->visible, 1);  // shown again after the right click
  EXPECT_EQ(window->visible, 1);
  EXPECT_EQ(theAppState.text_window_group_count, 2);
  EXPECT_FALSE(theAppState.quit_request.load());
}

TEST_F(TextScene, KeyWaitCommandsAndTheIconSettings) {
  ASSERT_TRUE(run.RunText("KeyWaitIcon(1)\nKeyWaitIcon(5)\nKeyWaitIconNumber(3)\nKeyWaitIconPositionSet(10, 2, 7, 8)\n"
                          "KeyWaitGraphicShow(1, 2, 3)\nKeyWaitGraphicHide()\n"));
  EXPECT_EQ(run.engine().key_wait_icon, 1);
  EXPECT_EQ(run.engine().key_wait_icon_number, 3);
  EXPECT_EQ(LayerWaitIconMode(*window), 2);
  EXPECT_EQ(LayerWaitIconY(*window), 8);
  EXPECT_EQ(ClickWait.shown_layers, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_TRUE(ClickWait.hidden_layers.empty());
  // KeyVoiceWait with no voice playing returns at once; KeyWaitNA on a new line waits.
  StartUi("click 1 1\nclick 1 1\n");  // the first is released to the voice wait, which does not take it
  ASSERT_TRUE(run.RunText("KeyVoiceWait()\nKeyWaitNA()\n"));
  EXPECT_EQ(ClickWait.waits, 2);
  EXPECT_FALSE(theAppState.quit_request.load());
}

TEST_F(TextScene, NameOutCentresAndAMissingLayerIsReported) {
  classGraphicLayer* name = LayerCreate(Layers(), 12);
  name->textRect = SurfaceRect{0, 0, 120, 24};
  LayerTextHome(*name);
  ASSERT_TRUE(run.RunText("NameWindowSet(12)\nNameOut(\"AB\")\nStrOutNWC(40, \"lost\")\n"));
  std::vector<Glyph> g = Glyphs(12);
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0].x, (120 - 24) / 2);  // centred: two 12-pixel characters in 120
  ASSERT_EQ(run.Boxes().size(), 1u);
  EXPECT_EQ(run.Boxes()[0].caption, "No Graphic Layer");
  EXPECT_EQ(run.Boxes()[0].text, "String Output Graphic Layer Not Found\n\nCommand   :StrOutNWC()\nOutputText:lost");
}

TEST_F(TextScene, AnEmptyFirstTextOfAPairDoesNotFreezeTheScreen) {
  theAppState.text_speed = 0;
  LayerCreate(Layers(), 11)->textRect = SurfaceRect{0, 0, 600, 400};
  ASSERT_TRUE(run.RunText("StrOut(10, \"\", 11, \"XYZ\")\nFlag[1] = 1\n"));
  EXPECT_EQ(Text(11), "XYZ");
  EXPECT_EQ(run.Flag(1), 1);
  EXPECT_FALSE(theMainWindow.drawing_held.load());  // the frame tick runs again
}

CommandHandler g_real_wheel = nullptr;
int g_wheel_calls = 0;
std::optional<ScriptValue> StrOutWheelAtSecond(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  auto r = g_real_wheel(e, argc, argv);
  if (++g_wheel_calls == 2) theMainWindow.wheel_notches -= 1;  // the wheel turned while typing
  return r;
}

TEST_F(TextScene, AWheelTurnWhileTypingShowsTheRestAndCountsAsADecidePress) {
  theAppState.text_speed = 20;
  g_real_wheel = CommandHandlerOf("StrOut");
  g_wheel_calls = 0;
  ScopedCommand strout("StrOut", StrOutWheelAtSecond);
  const uint32_t start = clock.Now();
  ASSERT_TRUE(run.RunText("ScriptSkipMode(1)\nStrOut(\"ABCDEFG\")\n"));
  EXPECT_EQ(Text(), "ABCDEFG");
  // The slice after the turn still sleeps, then counts the decide press: the rest comes at once.
  EXPECT_EQ(clock.Now() - start, 3u * 20u);
  EXPECT_EQ(theMainWindow.decide.count.load(), 1u);
}

TEST_F(TextScene, TheWindowEraseKeyHidesTheWindowUntilAClick) {
  theAppState.text_speed = 0;
  // The erase key first; a click shows the window again; a click ends the wait.
  StartUi("key SPACE\nclick 1 1\nclick 1 1\n");
  ASSERT_TRUE(run.RunText("StrOut(\"A\")\nKeyWait()\nFlag[1] = 1\n"));
  EXPECT_EQ(run.Flag(1), 1);
  EXPECT_EQ(ClickWait.erases, 1);
  EXPECT_EQ(window->visible, 1);
  EXPECT_FALSE(theAppState.quit_request.load());
}

// After the erase key has hidden the window, whatever shows it again (a
// click, the decide key, the erase key) leaves the wait as it was: the
// decide key then ends the wait, as it does before any erase, instead of
// hiding the window once more.
TEST_F(TextScene, TheDecideKeyAfterAnEraseEndsTheWait) {
  const struct Case {
    const char* input;
  } cases[] = {
      {"key SPACE\nkey RETURN\nkey RETURN\n"},
      {"key SPACE\nclick 1 1\nkey RETURN\n"},
      {"key SPACE\nkey SPACE\nkey RETURN\n"},
  };
  theAppState.text_speed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ClickWait.erases = 0;
    StartUi(c.input);
    ASSERT_TRUE(run.RunText("StrOut(\"A\")\nKeyWait()\nFlag[1] = 1\n"));
    EXPECT_EQ(run.Flag(1), 1);
    EXPECT_EQ(ClickWait.erases, 1);
    EXPECT_EQ(window->visible, 1);
    EXPECT_FALSE(theAppState.quit_request.load());
    StopUi();
  }
}

TEST_F(TextScene, ListsLongerThanTheirTablesAreCut) {
  std::string numbers, keys;
  for (int i = 1; i <= 18; ++i) numbers += (i > 1 ? ", " : "") + std::to_string(i);
  ASSERT_TRUE(run.RunText("DefaultTextWindowGroup(" + numbers + ")\nKeyWaitGraphicShow(" + numbers +
                          ")\nSystemKeySetDecide(" + numbers + ")\nSystemKeySetSkip()\n"));
  EXPECT_EQ(theAppState.text_window_group_count, 16);
  EXPECT_EQ(theAppState.text_window_group[15], 16);
  EXPECT_EQ(ClickWait.shown_layers.size(), 16u);
  EXPECT_EQ(theAppState.decide_keys.count, 16);
  EXPECT_EQ(theAppState.decide_keys.codes[15], 16u);
  EXPECT_EQ(theAppState.skip_keys.count, 0);  // no argument changes nothing
}

TEST_F(TextScene, APageBreakWaitRunsNoMenuScript) {
  theAppState.text_speed = 0;
  run.AddText("menu.txt", "Flag[1] = Flag[1] + 1\n");
  StartUi("rclick 5 5\nclick 5 5\n");
  // 28 characters: the 28th waits for a click at the page break.
  ASSERT_TRUE(run.RunText("SubMenuScript(\"menu.txt\")\nSubMenuEnableMode(1)\nStrOut(\"" + TextRepeat(SJ_A, 28) +
                          "\")\nFlag[2] = 1\n"));
  EXPECT_EQ(run.Flag(1), 0);  // the right click did nothing inside the statement
  EXPECT_EQ(run.Flag(2), 1);
  EXPECT_EQ(ClickWait.waits, 1);
}

// Where the wait icon stands when the click wait begins to wait for input:
// the sprite of layer 10 drawn from the system picture (the window's
// input-wait observer runs on the game thread at the start of each wait).
struct WaitIconSeen {
  bool seen = false;
  int32_t x = -1, y = -1;
};
WaitIconSeen g_wait_icon;
classGraphicLayer* g_wait_icon_window = nullptr;
void SeeWaitIcon() {
  CriticalSectionGuard lock(LayerLock);
  for (const auto& sp : g_wait_icon_window->sprites)
    if (sp && sp->surface == &SystemGraphicSurface) g_wait_icon = {true, sp->x, sp->y};
}
// Installs SeeWaitIcon as the input-wait observer while the object lives.
struct WaitIconObserver {
  explicit WaitIconObserver(classGraphicLayer* window) {
    g_wait_icon_window = window;
    HostSetInputWaitObserver(SeeWaitIcon);
  }
  ~WaitIconObserver() { HostSetInputWaitObserver(nullptr); }
};

// Places the wait icon for each placement mode and checks where it shows.
TEST_F(TextScene, TheWaitIconShowsDuringTheWaitAtItsPlacement) {
  theAppState.text_speed = 0;
  // Pattern 0 of the system picture: one 16 x 16 frame.
  SystemGraphicSurface.Create(32, 32, 32);
  SpriteFrame f;
  f.width = f.height = 16;
  f.wait = kSpriteHoldForever;
  SystemGraphicSurface.patterns.frames = {f};
  SystemGraphicSurface.patterns.frameCount = 1;
  SystemGraphicSurface.patterns.patternCount = 1;
  SystemGraphicSurface.patterns.patternStart = {0};
  SystemGraphicSurface.patterns.patternLength = {1};
  struct Case {
    int32_t mode, x, y;
    int32_t at_x, at_y;
  };
  // Text rectangle 0, 0, 240, 96; after "AB" the cursor is at 24, 0.
  const Case cases[] = {{0, 0, 0, 210, 66}, {1, 5, 6, 5, 6}, {2, 5, 6, 5, 6}, {3, -40, -20, 200, 76}, {4, 2, 3, 26, 3}};
  WaitIconObserver observer(window);
  for (const Case& c : cases) {
    LayerClearPage(*window);
    StopUi();
    StartUi("click 1 1\n");
    g_wait_icon = WaitIconSeen{};
    ASSERT_TRUE(run.RunText("KeyWaitIcon(1)\nKeyWaitIconNumber(0)\nKeyWaitIconPositionSet(10, " + std::to_string(c.mode) +
                            ", " + std::to_string(c.x) + ", " + std::to_string(c.y) + ")\nStrOut(\"AB\")\nKeyWait()\n"));
    EXPECT_TRUE(g_wait_icon.seen) << c.mode;
    EXPECT_EQ(g_wait_icon.x, c.at_x) << c.mode;
    EXPECT_EQ(g_wait_icon.y, c.at_y) << c.mode;
    for (const auto& sp : window->sprites) EXPECT_FALSE(sp && sp->surface == &SystemGraphicSurface);  // removed
  }
  SystemGraphicSurface.Release();
}

// Random texts full of escape characters and double-byte lead bytes: each
// slice consumes at least one byte and never more than is left.
TEST_F(TextScene, RandomTextsAlwaysAdvanceWithinTheirBytes) {
  window->textRect = SurfaceRect{0, 0, 240, 1 << 28};  // wraps, never fills a page
  LayerTextHome(*window);
  const char alphabet[] = {'@', 'r', 'm', 'g', 'o', 'f', '(', ')', ',', '1', '0', 'x', '\\', '\n',
                           ' ', 'A', '\x81', '\x40', '\x42', '\x82', '\xA0', '\xE0', '\xFC', '\x97'};
  uint32_t seed = 12345;
  for (int round = 0; round < 300; ++round) {
    std::string text;
    seed = seed * 1664525u + 1013904223u;
    const size_t length = 1 + (seed >> 24) % 40;
    for (size_t i = 0; i < length; ++i) {
      seed = seed * 1664525u + 1013904223u;
      text += alphabet[(seed >> 16) % sizeof alphabet];
    }
    size_t at = 0;
    while (at < text.size()) {
      const size_t used = StrOutWrite(run.engine(), 10, text.c_str() + at);
      ASSERT_GE(used, 1u) << round;
      ASSERT_LE(used, text.size() - at) << round;
      at += used;
    }
    if (round % 50 == 49) LayerClearPage(*window);
  }
}

}  // namespace
