// Scenarios of typed text and click waits, headless, with input played from
// an input file and the virtual clock.
#include <string>

#include "graphics/frame_sync.h"
#include "text_scene.h"

namespace {

// MIDIStop() stands for a probe that records the virtual time.
uint32_t g_probe_time = 0;
uint32_t g_mark_time = 0;
std::optional<ScriptValue> Probe(classScriptEngine&, int32_t, const ScriptArg*) {
  g_probe_time = TickMs();
  return std::nullopt;
}

TEST_F(TextScene, PageBreakWaitsBeforeTheLineThatDoesNotFitThenGoesOnAtTheTop) {
  theAppState.text_speed = 0;
  StartUi("click 100 100\n");
  // Three lines of nine fill the page; the 28th character waits for the click.
  ASSERT_TRUE(run.RunText("StrOut(\"" + TextRepeat(SJ_A, 35) + "\")\n"));
  EXPECT_EQ(ClickWait.waits, 1);
  std::vector<Glyph> g = Glyphs();
  ASSERT_EQ(g.size(), 8u);
  EXPECT_EQ(g[0].x, 0);
  EXPECT_EQ(g[0].y, 0);
  EXPECT_EQ(g[7].x, 168);
  EXPECT_EQ(g[7].y, 0);
  EXPECT_FALSE(theAppState.quit_request.load());
}

CommandHandler g_real_strout = nullptr;
int g_strout_calls = 0;
std::optional<ScriptValue> StrOutClickedAtThird(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  auto r = g_real_strout(e, argc, argv);
  if (++g_strout_calls == 3) theMainWindow.left_button.count.fetch_add(1);  // a click while typing
  return r;
}

TEST_F(TextScene, AClickWhileTypingShowsTheRestAtOnce) {
  theAppState.text_speed = 30;
  g_real_strout = CommandHandlerOf("StrOut");
  g_strout_calls = 0;
  ScopedCommand strout("StrOut", StrOutClickedAtThird);
  ScopedCommand probe("MIDIStop", Probe);
  StartUi("click 10 10\n");
  ASSERT_TRUE(run.RunText("ScriptSkipMode(1)\nStrOut(\"ABCDEFGH\")\nMIDIStop()\nKeyWait()\n"));
  EXPECT_EQ(Text(), "ABCDEFGH");
  EXPECT_EQ(g_strout_calls, 8);
  EXPECT_EQ(g_probe_time - 1000, 3u * 30u);  // three slices slept, the rest came at once
  EXPECT_EQ(ClickWait.waits, 1);             // the typing click did not also end the wait
  EXPECT_FALSE(theAppState.quit_request.load());
}

uint8_t g_flags[32];
std::optional<ScriptValue> StrOutRecordingFlag(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  auto r = g_real_strout(e, argc, argv);
  if (g_strout_calls < 32) g_flags[g_strout_calls] = theMainWindow.drawing_held.load();
  ++g_strout_calls;
  return r;
}

TEST_F(TextScene, TextSpeedZeroShowsTheTextInOneFrame) {
  theAppState.text_speed = 0;
  g_real_strout = CommandHandlerOf("StrOut");
  g_strout_calls = 0;
  ScopedCommand strout("StrOut", StrOutRecordingFlag);
  ScopedCommand probe("MIDIStop", Probe);
  ASSERT_TRUE(run.RunText("StrOut(\"ABCDEF\")\nMIDIStop()\n"));
  EXPECT_EQ(Text(), "ABCDEF");
  ASSERT_EQ(g_strout_calls, 6);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(g_flags[i], 1) << i;  // the frame tick is held ...
  EXPECT_EQ(g_flags[5], 0);                                     // ... until the last piece
  EXPECT_EQ(g_probe_time - 1000, FrameSync.interval.load());    // one frame, no sleep per piece
}

TEST_F(TextScene, LineHeadRuleKeepsTheFullStopOnTheLineBefore) {
  theAppState.text_speed = 0;
  struct Case {
    const char* what;
    std::string text;
    std::string glyph;  // the glyph looked at
    int32_t x, y;       // where it must be
    std::string next;   // the glyph after it
    int32_t next_x, next_y;
    std::string list = SJ_TEN SJ_MARU SJ_KAGI SJ_SPACE;  // characters that may not begin a line
  };
  const Case cases[] = {
      {"full stop hangs", TextRepeat(SJ_A, 9) + SJ_MARU + SJ_A, SJ_MARU, 216, 0, SJ_A, 0, 24},
      {"two forbidden in a row both start the line", TextRepeat(SJ_A, 9) + SJ_MARU SJ_KAGI + SJ_A, SJ_MARU, 0, 24,
       SJ_KAGI, 24, 24},
      {"spaces after a hung comma are dropped", TextRepeat(SJ_A, 9) + SJ_TEN SJ_SPACE SJ_SPACE + SJ_A, SJ_TEN, 216, 0,
       SJ_A, 0, 24, SJ_TEN SJ_MARU},
      {"no wrap, no hanging", TextRepeat(SJ_A, 3) + SJ_MARU + SJ_A, SJ_MARU, 72, 0, SJ_A, 96, 0},
  };
  for (const Case& c : cases) {
    LayerClearPage(*window);
    theAppState.line_head_characters = c.list;
    ASSERT_TRUE(run.RunText("StrOut(\"" + c.text + "\")\n")) << c.what;
    std::vector<Glyph> g = Glyphs();
    size_t i = 0;
    while (i < g.size() && g[i].text != c.glyph) ++i;
    ASSERT_LT(i + 1, g.size()) << c.what;
    EXPECT_EQ(g[i].x, c.x) << c.what;
    EXPECT_EQ(g[i].y, c.y) << c.what;
    EXPECT_EQ(g[i + 1].text, c.next) << c.what;
    EXPECT_EQ(g[i + 1].x, c.next_x) << c.what;
    EXPECT_EQ(g[i + 1].y, c.next_y) << c.what;
  }
}

TEST_F(TextScene, SkipKeyEndsTheWaitAndLaterWaitsDoNotBlockUntilAClick) {
  ScopedCommand click("MIDIStop", [](classScriptEngine&, int32_t, const ScriptArg*) -> std::optional<ScriptValue> {
    theMainWindow.left_button.count.fetch_add(1);  // a click while skipping
    return std::nullopt;
  });
  StartUi("key S\nclick 5 5\n");
  ASSERT_TRUE(run.RunText("SystemKeySetSkip(83)\nScriptSkipMode(1)\nKeyWait()\nFlag[1] = 1\nKeyWait()\nKeyWait()\nFlag[2] = 1\n"
                          "MIDIStop()\nKeyWait()\nFlag[3] = 1\n"));
  EXPECT_EQ(ClickWait.waits, 2);  // the first wait (ended by the skip key) and the one after the click
  EXPECT_EQ(run.Flag(3), 1);
  EXPECT_FALSE(theAppState.skip_mode.load());  // the click switched skipping off
  EXPECT_FALSE(theAppState.quit_request.load());
}

TEST_F(TextScene, AutomaticPlayEndsTheWaitAfterAutoSpeedPlusTheCharacterWaits) {
  theAppState.text_speed = 0;
  theAppState.auto_mode.store(true);
  theAppState.auto_speed = 1000;
  theAppState.auto_char_wait = 50;
  ScopedCommand probe("MIDIStop", Probe);
  // A key that nothing uses, one per poll: nothing ends the wait.
  StartUi(TextRepeat("key 0x7B\n", 3000));
  ScopedCommand mark("MIDIPlay", [](classScriptEngine&, int32_t, const ScriptArg*) -> std::optional<ScriptValue> {
    g_mark_time = TickMs();
    return std::nullopt;
  });
  ASSERT_TRUE(run.RunText("StrOut(\"ABCD\")\nMIDIPlay()\nKeyWait()\nMIDIStop()\n"));
  EXPECT_EQ(ClickWait.waits, 1);
  EXPECT_EQ(g_probe_time - g_mark_time, 1000u + 4u * 50u);  // AutoSpeed + 4 slices x the character wait
  EXPECT_EQ(theAppState.chars_since_wait, 0);
  EXPECT_TRUE(theAppState.auto_mode.load());
}

uint32_t g_voice_end = 0;

TEST_F(TextScene, AutomaticPlayWaitsForThePlayingVoiceThenAHundredMilliseconds) {
  theAppState.text_speed = 0;
  theAppState.auto_mode.store(true);
  theAppState.auto_speed = 1000;
  ClickWait.voice_playing = [] { return TickMs() < g_voice_end; };
  g_voice_end = clock.Now() + 1500;
  ScopedCommand probe("MIDIStop", Probe);
  StartUi(TextRepeat("key 0x7B\n", 3000));
  const uint32_t start = clock.Now();
  ASSERT_TRUE(run.RunText("KeyWait()\nMIDIStop()\n"));
  EXPECT_EQ(g_probe_time - start, 1600u);  // polled every 100 ms; ends at the first poll after the voice
  ClickWait.voice_playing = nullptr;
}

TEST_F(TextScene, RightButtonRunsTheMenuScriptAndTheWaitRunsAgain) {
  run.AddText("menu.txt", "Flag[1] = Flag[1] + 1\n");
  StartUi("rclick 5 5\nclick 5 5\n");
  ASSERT_TRUE(run.RunText("SubMenuScript(\"menu.txt\")\nSubMenuEnableMode(1)\nKeyWait()\nFlag[2] = Flag[2] + 1\n"));
  EXPECT_EQ(run.Flag(1), 1);  // the menu ran once
  EXPECT_EQ(run.Flag(2), 1);  // the line after the wait ran once, after the second wait
  EXPECT_EQ(ClickWait.waits, 2);
  EXPECT_FALSE(theAppState.quit_request.load());
}

TEST_F(TextScene, AlreadyReadSkipStopsAtTheFirstUnreadLineOnAReplay) {
  theAppState.text_speed = 0;
  const std::string script =
      "ScriptSkipMode(1)\nStrOut(\"A\")\nKeyWait()\nif(GlobalFlag[1]){\nStrOut(\"B\")\nKeyWait()\n}\nFlag[1] = 1\n";
  StartUi("click 1 1\nclick 1 1\n");
  run.AddText("story.txt", script);
  ASSERT_TRUE(run.Run("story.txt"));  // reads A only
  EXPECT_EQ(ClickWait.waits, 1);
  theAppState.GlobalFlag[1] = 1;
  theAppState.already_skip_mode.store(true);
  ClickWait.waits = 0;
  ASSERT_TRUE(run.Run("story.txt"));
  EXPECT_EQ(ClickWait.waits, 1);  // A skipped, B waited
  EXPECT_EQ(run.Flag(1), 1);
  EXPECT_FALSE(theAppState.quit_request.load());
}

}  // namespace

namespace {

// A return to the title chosen while a text written all at once waits at a
// page break drops the text: the window is drawn again afterwards instead of
// staying frozen until the next transition.
TEST_F(TextScene, ATitleReturnDuringAFastTextLetsTheWindowDrawAgain) {
  theAppState.text_speed = 0;
  StartUi("menu 40023\n");
  ASSERT_TRUE(run.RunText("StrOut(\"" + TextRepeat(SJ_A, 35) + "\")\nFlag[1] = 1\n"));
  EXPECT_TRUE(theAppState.reset_request.load());
  EXPECT_EQ(run.Flag(1), 0);  // the scene ended at the request
  theAppState.reset_request = false;
  // The next picture reaches the screen through the window update.
  constexpr uint32_t kRed = 0x00FF0000;
  {
    CriticalSectionGuard lock(LayerLock);
    classGraphicLayer* l = LayerCreate(Layers(), 20);
    l->image.Create(16, 16, 32);
    std::fill(l->image.colourBits, l->image.colourBits + 16 * 16, kRed);
    l->image.kind = kSurfaceOpaque;
    l->x = 300;
    l->y = 200;
    l->visible = 1;
    LayerInvalidate(*l);
  }
  WindowRenderLocked(theMainWindow);
  const classSurface& shown = theMainWindow.present_surface;
  ASSERT_NE(shown.colourBits, nullptr);
  EXPECT_EQ(shown.colourBits[(shown.height - 1 - 205) * shown.width + 305], kRed);
}

}  // namespace
