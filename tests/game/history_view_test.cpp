// The history view: pages drawn back into the message window or laid out in
// a history window, scrolling by wheel and keys, leaving, the scroll bar's
// arithmetic, and the view opened from a click wait.
#include <string>
#include <vector>

#include "game/area.h"
#include "graphics/pixels.h"
#include "history_scene.h"

namespace {

// What the view showed at each drawing.
struct ShownGlyph {
  std::string text;
  int32_t x, y;
  uint32_t colour;
};
struct Shown {
  int32_t position;
  std::vector<ShownGlyph> glyphs;  // text sprites of the watched layer
  std::vector<bool> visible;
};
std::vector<Shown> g_shown;
int32_t g_watched = 10;

void Watch(classScriptEngine& engine, int32_t position) {
  Shown s{position, {}, {}};
  classGraphicLayer* l = ScriptFindLayer(engine, g_watched);
  if (l)
    for (const auto& p : l->sprites)
      if (p && p->kind == kSpriteText) {
        std::string t(1, char(p->character[0]));
        s.glyphs.push_back({t, p->x, p->y, p->textColour});
        s.visible.push_back(p->visible != 0);
      }
  g_shown.push_back(s);
}

std::string TextOf(const Shown& s) {
  std::string t;
  for (const auto& g : s.glyphs) t += g.text;
  return t;
}

class HistoryViewScene : public HistoryScene {
 protected:
  void SetUp() override {
    HistoryScene::SetUp();
    // The right click leaves the view instead of opening the pop-up menu.
    theAppState.PopmenuDisableHistoryMode = true;
    g_shown.clear();
    g_watched = 10;
    HistoryViewShown = Watch;
  }
};

TEST_F(HistoryViewScene, WithAnEmptyRingAndNoWindowTheViewReturnsAtOnce) {
  StartUi("");
  ASSERT_TRUE(run.RunText("HistoryMode()\nFlag[1] = 7\n"));
  EXPECT_TRUE(g_shown.empty());
  EXPECT_EQ(run.Flag(1), 7);
  EXPECT_FALSE(theAppState.quit_request.load());  // no wait was made
}

TEST_F(HistoryViewScene, WheelAndKeysScrollThePagesDrawnBackInTheirWindow) {
  window->textRect = SurfaceRect{10, 5, 250, 101};
  LayerTextHome(*window);
  Page("AB");
  Page("C\n D");
  Page("EF");
  // On screen now: "GH", not recorded.
  {
    CriticalSectionGuard lock(LayerLock);
    LayerClearPage(*window);
    LayerPutCharStyled(*window, "G");
    LayerPutCharStyled(*window, "H");
  }
  const int32_t cursor_x = window->cursorX;
  theAppState.save_allowed = true;
  StartUi("wheel 1\nwheel 1\nwheel 1\nwheel -1\nkey UP\nkey DOWN\nkey PRIOR\nkey NEXT\nkey RIGHT\nkey LEFT\nrclick 5 5\n");
  ASSERT_TRUE(run.RunText("HistoryMode()\n"));
  std::vector<int32_t> positions;
  for (const Shown& s : g_shown) positions.push_back(s.position);
  EXPECT_EQ(positions, (std::vector<int32_t>{2, 1, 0, 0, 1, 0, 1, 0, 1, 2, 1}));
  ASSERT_GE(g_shown.size(), 3u);
  EXPECT_EQ(TextOf(g_shown[0]), "EF");
  EXPECT_EQ(TextOf(g_shown[1]), "C D");
  EXPECT_EQ(TextOf(g_shown[2]), "AB");
  // Drawn at the text rectangle's corner plus the recorded position; the
  // second line starts at the left edge (its leading blank is shifted away).
  ASSERT_EQ(g_shown[1].glyphs.size(), 3u);  // "C", " ", "D"
  EXPECT_EQ(g_shown[1].glyphs[0].x, 10);
  EXPECT_EQ(g_shown[1].glyphs[0].y, 5);
  EXPECT_EQ(g_shown[1].glyphs[1].x, 10);
  EXPECT_EQ(g_shown[1].glyphs[1].y, 29);
  EXPECT_EQ(g_shown[1].glyphs[2].x, 22);
  EXPECT_EQ(g_shown[2].glyphs[1].x, 22);
  // Leaving gives the window back as it was.
  EXPECT_EQ(Text(), "GH");
  EXPECT_EQ(window->cursorX, cursor_x);
  EXPECT_EQ(window->pageRecorded, 0);
  EXPECT_EQ(window->visible, 1);
  EXPECT_TRUE(theAppState.save_allowed.load());
  EXPECT_EQ(HistoryReadableCount(Ring()), 3);
  EXPECT_FALSE(theAppState.quit_request.load());
}

TEST_F(HistoryViewScene, TheSettingCommandsAndTheHistoryColours) {
  LayerCreate(Layers(), 20);
  run.engine().sound_manager.voice_group_ids.clear();
  Page("A", 0x123456);
  MessageOutput.pending_voice = "v.ogg";
  Page("B", 0x123456);
  StartUi("wheel 1\nrclick 5 5\n");
  ASSERT_TRUE(run.RunText("HistoryTextColor(255, 65280)\nHistorySoundGroupSet(2, 259)\nHistorySoundNumberSet(7)\n"
                          "HistoryExitToNext(3)\nHistoryWindowSet(20, 1, 2, 300, 400)\nHistoryWindowSet()\n"
                          "HistoryMode()\n"));
  ASSERT_EQ(g_shown.size(), 2u);
  EXPECT_EQ(g_shown[0].glyphs.at(0).colour, 65280u);  // the page with a voice
  EXPECT_EQ(g_shown[1].glyphs.at(0).colour, 255u);
  EXPECT_EQ(run.engine().sound_manager.voice_group_ids, (std::vector<int32_t>{2, 3}));  // low bytes
  EXPECT_EQ(theAppState.history_voice_numbers, (std::array<int32_t, 2>{1, 7}));
  EXPECT_TRUE(theAppState.HistoryExitToNext);
  EXPECT_FALSE(Ring().view.window);  // switched off again
  classGraphicLayer* l = LayerFind(Layers(), 20);
  EXPECT_EQ(l->textRect.left, 1);
  EXPECT_EQ(l->textRect.bottom, 400);
  ASSERT_TRUE(run.RunText("HistorySoundNumberSet()\nHistoryTextColor(-1)\n"));
  EXPECT_EQ(theAppState.history_voice_numbers, (std::array<int32_t, 2>{0, 0}));
  EXPECT_EQ(Ring().view.colour, -1);
  EXPECT_EQ(Ring().view.voice_colour, -1);
}

TEST_F(HistoryViewScene, WithAnExitAreaOnlyThatAreaLeaves) {
  classGraphicLayer* panel = LayerCreate(Layers(), 12);
  LayerSetPosition(*panel, 400, 300);
  panel->visible = 1;
  Page("A");
  Page("B");
  // A click outside the area chooses nothing; the wheel still scrolls.
  StartUi("click 100 100\nwheel 1\nclick 410 310\n");
  ASSERT_TRUE(run.RunText("AreaSetHistoryExit(12, 0, 0, 50, 50)\nHistoryMode()\n"));
  std::vector<int32_t> positions;
  for (const Shown& s : g_shown) positions.push_back(s.position);
  EXPECT_EQ(positions, (std::vector<int32_t>{1, 0}));
  EXPECT_FALSE(theAppState.quit_request.load());
  EXPECT_EQ(Text(), "B");  // the window as it was before the view
}

TEST_F(HistoryViewScene, ScrollingDownPastTheNewestPageLeavesOnlyWithExitToNext) {
  struct Case {
    bool exit_to_next;
    std::vector<int32_t> positions;
  };
  for (const Case& c : {Case{false, {1, 1}}, Case{true, {1}}}) {
    g_shown.clear();
    ClearHistory(run.engine());
    Page("A");
    Page("B");
    RestartUi("wheel -1\nrclick 5 5\n");
    ASSERT_TRUE(run.RunText(std::string("HistoryExitToNext(") + (c.exit_to_next ? "1" : "0") + ")\nHistoryMode()\n"));
    std::vector<int32_t> positions;
    for (const Shown& s : g_shown) positions.push_back(s.position);
    EXPECT_EQ(positions, c.positions) << c.exit_to_next;
  }
}

TEST_F(HistoryViewScene, AHistoryWindowShowsTheNewestPagesAtTheBottom) {
  classGraphicLayer* view = LayerCreate(Layers(), 20);
  theAppState.HistoryRowsMargin = 6;  // a one-line page is 24 + 6 high
  for (const char* p : {"a", "b", "c", "d", "e"}) Page(p);
  g_watched = 20;
  StartUi("wheel 1\nwheel 1\nkey NEXT\nrclick 5 5\n");
  Areas.history_page_size = 2;  // AreaSetHistoryPageSize
  ASSERT_TRUE(run.RunText("HistoryWindowSet(20, 4, 2, 300, 100)\nHistoryMode()\n"));
  ASSERT_GE(g_shown.size(), 2u);
  // Room 98: three pages of 30 fit, so the view starts at the third page.
  EXPECT_EQ(g_shown[0].position, 2);
  EXPECT_EQ(TextOf(g_shown[0]), "cde");
  ASSERT_EQ(g_shown[0].glyphs.size(), 3u);
  EXPECT_EQ(g_shown[0].glyphs[0].x, 4);
  EXPECT_EQ(g_shown[0].glyphs[0].y, 2);
  EXPECT_EQ(g_shown[0].glyphs[1].y, 32);
  EXPECT_EQ(g_shown[0].glyphs[2].y, 62);
  // One back: the fourth page passes the bottom and is hidden.
  EXPECT_EQ(g_shown[1].position, 1);
  EXPECT_EQ(TextOf(g_shown[1]), "bcde");
  EXPECT_EQ(g_shown[1].visible, (std::vector<bool>{true, true, true, false}));
  std::vector<int32_t> positions;
  for (const Shown& s : g_shown) positions.push_back(s.position);
  EXPECT_EQ(positions, (std::vector<int32_t>{2, 1, 0, 2}));
  // The window is hidden and emptied afterwards; the message window is back.
  EXPECT_EQ(view->visible, 0);
  EXPECT_EQ(Glyphs(20).size(), 0u);
  EXPECT_EQ(window->visible, 1);
}

TEST(HistoryScrollBar, DraggingReachesEveryPositionFromTheTopToTheBottom) {
  struct Case {
    int32_t top, bottom, thumb, last, y, position;
  };
  const Case cases[] = {
      {100, 300, 20, 10, 0, 0},      // above the bar
      {100, 300, 20, 10, 110, 0},    // thumb at the top: position 0
      {100, 300, 20, 10, 200, 5},    // the middle
      {100, 300, 20, 10, 290, 10},   // thumb at the bottom: the last position
      {100, 300, 20, 10, 900, 10},   // below the bar
      {100, 300, 20, 0, 200, 0},     // one page only
      {100, 120, 20, 10, 110, 0},    // no track left: no division by zero
      {100, 100, 40, 10, 110, 0},    // thumb taller than the bar
      {300, 100, 20, 10, 200, 0},    // bar upside down
  };
  for (const Case& c : cases)
    EXPECT_EQ(HistoryDragPosition(c.top, c.bottom, c.thumb, c.last, c.y), c.position)
        << c.top << " " << c.bottom << " " << c.thumb << " " << c.last << " " << c.y;
}

TEST(HistoryScrollBar, TheThumbShowsThePosition) {
  struct Case {
    int32_t top, bottom, thumb, last, position, current, centre;
  };
  const Case cases[] = {
      {100, 300, 20, 10, 0, 200, 110},   // position 0: at the top
      {100, 300, 20, 10, 10, 200, 290},  // the last position: at the bottom
      {100, 300, 20, 10, 5, 0, 190},     // outside the band: to the band's start
      {100, 300, 20, 10, 5, 195, 195},   // inside the band: stays
      {100, 300, 20, 0, 0, 200, 110},    // one page: at the top
      {100, 120, 20, 10, 5, 0, 110},     // no track: kept on the bar
  };
  for (const Case& c : cases)
    EXPECT_EQ(HistoryThumbCentre(c.top, c.bottom, c.thumb, c.last, c.position, c.current), c.centre)
        << c.position << " " << c.current;
}

TEST_F(HistoryViewScene, AClickWaitShowsThePageOnScreenAndTakesItBack) {
  struct Case {
    const char* name;
    std::string script;
    int entries_after;
    const char* pending_voice;  // after the wait
    uint8_t page_recorded;      // of the window after the wait
  };
  const std::vector<Case> cases = {
      {"page not yet recorded", "StrOut(\"ABC\")\nKeyWait()\n", 0, "v.ogg", 0},
      // Nothing is recorded when the view opens: the newest entry stays.
      {"page recorded already", "StrOut(\"ABC\")\nHistoryRecord(10)\nKeyWait()\n", 1, "", 1},
  };
  theAppState.text_speed = 0;
  for (const Case& c : cases) {
    g_shown.clear();
    ClearHistory(run.engine());
    {
      CriticalSectionGuard lock(LayerLock);
      LayerClearPage(*window);
    }
    MessageOutput.pending_voice = "v.ogg";
    ClickWait.waits = 0;
    RestartUi("key LEFT\nrclick 5 5\nclick 5 5\n");
    ASSERT_TRUE(run.RunText(c.script)) << c.name;
    ASSERT_EQ(g_shown.size(), 1u) << c.name;
    EXPECT_EQ(TextOf(g_shown[0]), "ABC") << c.name;
    EXPECT_EQ(HistoryReadableCount(Ring()), c.entries_after) << c.name;
    EXPECT_EQ(Text(), "ABC") << c.name;
    EXPECT_EQ(ClickWait.waits, 1) << c.name;
    // The page taken back keeps its voice for when it is fed.
    EXPECT_EQ(MessageOutput.pending_voice, c.pending_voice) << c.name;
    EXPECT_EQ(window->pageRecorded, c.page_recorded) << c.name;
    EXPECT_FALSE(theAppState.quit_request.load()) << c.name;
  }
}

// The right button opens the pop-up menu over the view, and the click that
// closes the menu does nothing else; only a view without the menu
// (PopmenuDisableHistoryMode) is left by the right button.
TEST_F(HistoryViewScene, TheRightButtonOpensThePopUpMenuUnlessTheViewHasNone) {
  struct Case {
    bool menu_off;
    std::vector<int32_t> positions;
  } cases[] = {{false, {1, 0}}, {true, {1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.menu_off);
    g_shown.clear();
    ClearHistory(run.engine());
    Page("A");
    Page("B");
    theAppState.PopmenuDisableHistoryMode = c.menu_off;
    RestartUi("rclick 5 5\nclick 5 5\nwheel 1\nclick 5 5\n");
    ASSERT_TRUE(run.RunText("HistoryMode()\n"));
    std::vector<int32_t> positions;
    for (const Shown& s : g_shown) positions.push_back(s.position);
    EXPECT_EQ(positions, c.positions);
    EXPECT_FALSE(theAppState.quit_request.load());
  }
}

// The wheel turned down past the newest page leaves the view (with
// HistoryExitToNext); a second turn at once is the same gesture going on and
// does not also turn the page, while one after half a second does.
TEST_F(HistoryViewScene, TheWheelThatLeavesTheViewDoesNotAlsoTurnThePage) {
  struct Case {
    const char* input;
    int32_t turned;
  } cases[] = {
      {"click 5 5\nwheel 1\nwheel -1\nwheel -1\n", 0},  // the input ends (and the window closes) on page B
      {"click 5 5\nwheel 1\nwheel -1\nwait 600\nwheel -1\n", 1},
  };
  theAppState.text_speed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    StopUi();  // the window of the last row has gone (closing it asked to quit)
    g_shown.clear();
    ClearHistory(run.engine());
    theAppState.quit_request = false;
    run.engine().Flag[1] = 0;
    RestartUi(c.input);
    run.RunText("HistoryExitToNext(1)\nStrOut(\"A\")\nKeyWait()\nPF()\nStrOut(\"B\")\nKeyWait()\nFlag[1] = 1\n");
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(TextOf(g_shown[0]), "B");  // the view opened on page B and left past it
    EXPECT_EQ(run.Flag(1), c.turned);
  }
  theAppState.quit_request = false;
}

}  // namespace

namespace {

// A stand-in for the screen areas: the vertical scroll bar at x 600..620,
// y 100..300, with one thumb sprite 20 high.
classSprite* g_thumb = nullptr;
bool ScrollBarArea(classScriptEngine&, classSelecter& sel, HistoryArea area, int32_t id, HistoryScrollBar* bar) {
  if (area != kHistoryAreaScrollBarV || !bar) return false;
  sel.AddItem(id)->SetMouseArea(600, 100, 620, 300);
  bar->top = 100;
  bar->bottom = 300;
  bar->thumbs = {g_thumb};
  return true;
}

class HistoryAreaScene : public HistoryViewScene {
 protected:
  void SetUp() override {
    HistoryViewScene::SetUp();
    bar_layer = LayerCreate(Layers(), 40);
    auto thumb = std::make_unique<classSprite>();
    thumb->width = thumb->height = 20;
    g_thumb = LayerAddSprite(*bar_layer, std::move(thumb));
    HistoryAreaBuild = ScrollBarArea;
  }
  void TearDown() override {
    HistoryAreaBuild = nullptr;
    g_thumb = nullptr;
    HistoryViewScene::TearDown();
  }
  classGraphicLayer* bar_layer = nullptr;
};

TEST_F(HistoryAreaScene, DraggingTheScrollBarReachesTheFirstAndTheLastPage) {
  Page("A");
  Page("B");
  Page("C");
  StartUi("click 610 110\nclick 610 200\nclick 610 290\nclick 610 100\nrclick 5 5\n");
  ASSERT_TRUE(run.RunText("HistoryMode()\n"));
  std::vector<int32_t> positions;  // a held button may draw a position twice
  for (const Shown& s : g_shown)
    if (positions.empty() || positions.back() != s.position) positions.push_back(s.position);
  EXPECT_EQ(positions, (std::vector<int32_t>{2, 0, 1, 2, 0}));
  EXPECT_EQ(TextOf(g_shown.back()), "A");
  EXPECT_EQ(g_thumb->y, 100);  // the thumb's top at the bar's top
}

TEST_F(HistoryAreaScene, TheThumbStartsAtTheBottomForTheNewestPage) {
  Page("A");
  Page("B");
  StartUi("wheel 1\nrclick 5 5\n");
  HistoryViewShown = [](classScriptEngine& e, int32_t p) {
    Watch(e, p);
    g_shown.back().glyphs.push_back({"thumb", g_thumb->x, g_thumb->y, 0});
  };
  ASSERT_TRUE(run.RunText("HistoryMode()\n"));
  ASSERT_EQ(g_shown.size(), 2u);
  EXPECT_EQ(g_shown[0].glyphs.back().y, 280);  // centre 290 = bottom - 10
  EXPECT_EQ(g_shown[1].glyphs.back().y, 100);  // position 0: at the top
}

// The voice player of the tests: what was asked for.
std::vector<std::pair<std::string, int32_t>> g_replayed;
bool RecordReplay(const std::string& voice, int32_t slot) {
  g_replayed.push_back({voice, slot});
  return true;
}

TEST_F(HistoryViewScene, APagesVoiceIconReplaysItsVoice) {
  // Layer 30: an image with two 16 x 16 patterns (normal, hover).
  classGraphicLayer* icons = LayerCreate(Layers(), 30);
  TwoPatternImage(icons->image, 16, 0, 0);
  ASSERT_EQ(icons->image.patterns.patternCount, 2);
  LayerSetPosition(*window, 100, 200);
  window->textRect = SurfaceRect{10, 5, 250, 101};
  MessageOutput.pending_voice = "v1.ogg\tv2.ogg";
  Page("AB");
  const int32_t sprites_before = window->spriteCount;
  HistoryVoicePlayer = RecordReplay;
  struct Case {
    std::string set_number;
    int32_t slot;
  };
  for (const Case& c : {Case{"HistorySoundNumberSet(3)\n", 3}, Case{"HistorySoundNumberSet()\n", -1}}) {
    g_replayed.clear();
    // Type 9: left of the page (x = -16), centred on its text: y = (24 / 2 - 8) = 4;
    // plus the text rectangle's corner and the layer's position: (94, 209)..(109, 224).
    RestartUi("click 94 209\nclick 110 209\nrclick 5 5\n");
    ASSERT_TRUE(run.RunText("HistorySoundIconSet(30, 0, 1)\n" + c.set_number + "HistoryMode()\n"));
    ASSERT_EQ(g_replayed.size(), 1u) << c.slot;  // the second click, off the icon, left the view
    EXPECT_EQ(g_replayed[0].first, "v1.ogg\tv2.ogg");
    EXPECT_EQ(g_replayed[0].second, c.slot);
    EXPECT_EQ(window->spriteCount, sprites_before);  // the icons are gone again
  }
  HistoryVoicePlayer = nullptr;
  EXPECT_FALSE(HistoryVoiceReplay(run.engine(), "v1.ogg", -1));  // no slot set, and files that do not play
  // Through the sound manager: the slot set takes the page's files.
  RestartUi("click 94 209\nclick 110 209\n");
  ASSERT_TRUE(run.RunText("HistorySoundNumberSet(5)\nHistoryMode()\n"));
  classSoundSlot* slot = run.engine().sound_manager.FindSlot(5);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->GetFileList(), "v1.ogg\tv2.ogg");
}

TEST_F(HistoryViewScene, ALoadedPageWithMissingLayersAndGlyphsIsShownWithoutThem) {
  ByteWriter w;
  w.U32(4);
  const auto rec = [&](int32_t layer, int32_t kind, int32_t x, uint8_t c, uint32_t slot) {
    w.I32(layer);
    w.I32(kind);
    w.I32(x);
    w.I32(0);
    const uint8_t ch[4] = {c, 0, 0, 0};
    w.Bytes(ch, 4);
    w.U32(slot);
    w.U32(0xFFFFFF);
  };
  rec(55, 3, 0, 'X', 0);              // a layer that does not exist
  rec(10, 5, 12, 0, 0xFFFFFFF0u);     // a graphic-font glyph far out
  rec(10, 4, 24, 0, 7000000);         // an original-font glyph far out
  rec(10, 3, 36, 'Y', 1);
  w.U32(0);
  ASSERT_TRUE(HistoryRead(run.engine(), w.Data()));
  StartUi("rclick 5 5\n");
  ASSERT_TRUE(run.RunText("HistoryMode()\n"));
  ASSERT_EQ(g_shown.size(), 1u);
  EXPECT_EQ(TextOf(g_shown[0]), "Y");
}

}  // namespace
