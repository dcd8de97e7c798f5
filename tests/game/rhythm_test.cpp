// The rhythm mini-game: its settings file and the judgement of key presses
// against note times (the whole game: rhythm_scenes_test.cpp).
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "game/rhythm.h"
#include "platform/window.h"

namespace {

// Notes as "lane:time:flag" joined by blanks, then the other fields.
std::string Describe(const MiniGameSettings& s) {
  std::string out;
  for (int i = 0; i < kMiniGameLaneCount; ++i)
    for (uint32_t j = 0; j < s.lanes[i].count; ++j)
      out += std::to_string(i + 1) + ":" + std::to_string(s.lanes[i].times[j]) + ":" +
             std::to_string(s.lanes[i].long_flags[j]) + " ";
  out += "total=" + std::to_string(s.music_total_time) + " back=" + std::to_string(s.back_type) +
         " border=" + std::to_string(s.SuccessBorder) + " sound=" + s.sound_file + " name=" + s.sound_name_graphic;
  return out;
}

TEST(RhythmSettings, ParsesGoodAndHostileLines) {
  const std::string tail = " back=0 border=0 sound= name=";
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      // The delay applies to the notes after it; the total uses the last delay.
      {"1,500,0\nStartDelay,2000\n1,1000,0\nStartDelay,500\n", "1:500:0 1:3000:0 total=6500" + tail},
      {"1,1000,1\r\n5,200,1\r\nMusicTotalTime,9000\r\n2,300", "1:1000:1 2:300:0 5:200:1 total=9000" + tail},
      {"BackGraphicType,4\nSuccessBorder,12\nSoundFile,bgm\\a.ogg\nSoundNameGraphic,n,1.png\n",
       "total=5000 back=4 border=12 sound=bgm\\a.ogg name=n,1.png"},
      // Lanes outside 1..5, times of 0 or less, junk and missing numbers.
      {"6,100,0\n0,100,0\n1,0,0\n1,-5,0\nx\n\n,,,\n1,\n,5,1\nBackGraphicType,abc\n", "total=5000" + tail},
      // Numbers out of range saturate; no note lands before the start.
      {"StartDelay,-99999999999\n3,99999999999,1\n", "3:0:1 total=4999" + tail},
      {"3, +70 ,2\n4,-0,1\n", "3:70:0 total=5070" + tail},
      // A zero byte ends the text.
      {std::string("1,100,0\n\0" "2,100,0\n", 16), "1:100:0 total=5100" + tail},
      // A line longer than 1024 characters goes on as the next line.
      {std::string(3000, 'x') + "\n2,100,0", "2:100:0 total=5100" + tail},
      {std::string(1024, 'x') + "4,70,0\n", "4:70:0 total=5070" + tail},
      {std::string(2000, '\x82') + "\n5,9,0\r", "5:9:0 total=5009" + tail},
  };
  for (const Case& c : cases) {
    auto s = std::make_unique<MiniGameSettings>();
    MiniGameSettingsParse(c.text, *s);
    EXPECT_EQ(Describe(*s), c.want) << c.text.substr(0, 80);
  }
}

TEST(RhythmSettings, ALaneKeepsItsFirstThousandNotes) {
  std::string text;
  for (int i = 1; i <= 1005; ++i) text += "2," + std::to_string(i) + ",0\n";
  auto s = std::make_unique<MiniGameSettings>();
  MiniGameSettingsParse(text, *s);
  EXPECT_EQ(s->lanes[1].count, 1000u);
  EXPECT_EQ(s->lanes[1].times[999], 1000u);
  EXPECT_EQ(s->music_total_time, 1000 + 5000);
}

// The key state the tests drive: each key is down in [down, up) of the
// time the reader is given.
struct KeySpan {
  uint32_t vk;
  int64_t down;
  int64_t up;
};
std::vector<KeySpan> g_keys;
int64_t g_now = 0;
bool FakeKeyIsDown(uint32_t vk) {
  for (const KeySpan& k : g_keys)
    if (k.vk == vk && g_now >= k.down && g_now < k.up) return true;
  return false;
}

class RhythmJudge : public ::testing::Test {
 protected:
  void SetUp() override { MiniGameKeyIsDown = FakeKeyIsDown; }
  void TearDown() override {
    MiniGameKeyIsDown = HostAsyncKeyState;
    g_keys.clear();
  }
};

TEST_F(RhythmJudge, PressesInsideTheWindowHitAndOthersMiss) {
  struct Case {
    const char* what;
    std::vector<KeySpan> keys;
    int32_t hits;
    int32_t misses;
  } cases[] = {
      {"no key", {}, 0, 1},
      {"pressed 140 ms early", {{'X', 860, 900}}, 1, 0},
      {"pressed 150 ms early", {{'X', 850, 900}}, 0, 1},
      {"pressed 140 ms late", {{'X', 1140, 1200}}, 1, 0},
      {"pressed 150 ms late: outside", {{'X', 1150, 1200}}, 0, 1},
      {"pressed 160 ms late: a miss", {{'X', 1160, 1200}}, 0, 1},
      {"held from before the window", {{'X', 500, 2000}}, 0, 1},
      {"held, released and pressed again", {{'X', 500, 950}, {'X', 980, 2000}}, 1, 0},
      {"another lane's key", {{'Z', 950, 1000}}, 0, 1},
  };
  for (const Case& c : cases) {
    auto s = std::make_unique<MiniGameSettings>();
    MiniGameSettingsParse("StartDelay,400\n3,600,0\n", *s);  // due at 1000
    g_keys = c.keys;
    MiniGameJudge j;
    for (g_now = 0; g_now <= 2000; g_now += 10) MiniGameStep(*s, j, g_now);
    EXPECT_EQ(s->hits, c.hits) << c.what;
    EXPECT_EQ(s->misses, c.misses) << c.what;
    EXPECT_EQ(s->lanes[2].hit[0], c.hits == 1) << c.what;
  }
}

TEST_F(RhythmJudge, OnePressHitsOneNoteOfEachLane) {
  auto s = std::make_unique<MiniGameSettings>();
  MiniGameSettingsParse("1,1000,0\n1,1100,0\n2,1000,0\n4,1000,0\n5,1000,0\n", *s);
  // Z once (the second lane-1 note is missed), S and D, not C.
  g_keys = {{'Z', 1000, 1300}, {'S', 990, 1000}, {'D', 1050, 1060}};
  MiniGameJudge j;
  for (g_now = 0; g_now <= 2000; g_now += 10) MiniGameStep(*s, j, g_now);
  EXPECT_EQ(s->hits, 3);
  EXPECT_EQ(s->misses, 2);
  EXPECT_TRUE(s->lanes[0].hit[0]);
  EXPECT_FALSE(s->lanes[0].hit[1]);
}

}  // namespace
