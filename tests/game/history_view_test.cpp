// The history view: pages drawn back into the message window or laid out in
// a history window, scrolling by wheel and keys, leaving, the scroll bar's
// arithmetic, and the view opened from a click wait.
#include <string>
#include <vector>

#include "history_scene.h"

namespace {

// What the view showed at each drawing.
struct ShownGlyph {
  std::string text;
  int32_t x, y;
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
        s.glyphs.push_back({t, p->x, p->y});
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
    StopUi();
    stop = false;
    StartUi("wheel -1\nrclick 5 5\n");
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
  Ring().view.page_size = 2;  // AreaSetHistoryPageSize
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
    StopUi();
    stop = false;
    ClickWait.waits = 0;
    StartUi("key LEFT\nrclick 5 5\nclick 5 5\n");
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

}  // namespace
