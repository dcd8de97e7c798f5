// The sample game in demo/ played as a player plays it: zuvorun run headless
// in a game folder made as scripts/demo makes it (the scripts, default.ini,
// and every picture and sound that zuvo_demo_assets makes), driven by input
// lines down both ways through the story; checked by the System.dat it
// writes, the save it leaves, its boxes and the frames it shows at its
// waits.
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sample_game.h"
#include "scratch_dir.h"
#include "tree_files.h"

namespace {

using namespace sample_game;

// The rhythm round's characters: a missed note shows the fourth cell of
// each picture, whose mouth turns down at its corners.
TEST_F(SampleGame, AMissedNoteMakesTheCharacterFrown) {
  classSurface face;
  ASSERT_TRUE(face.LoadGraphic("system/game/minigame_korimi.zvg"));
  constexpr uint32_t kInk = 0x202020;
  constexpr int kMissCentreX = 3 * 120 + 60, kFaceCentreY = 72;  // the cell is 120 wide
  EXPECT_EQ(At(face, kMissCentreX, kFaceCentreY + 19), kInk);       // the middle of the mouth, high
  EXPECT_EQ(At(face, kMissCentreX - 14, kFaceCentreY + 27), kInk);  // its corners, lower
  EXPECT_EQ(At(face, kMissCentreX + 14, kFaceCentreY + 27), kInk);
  EXPECT_NE(At(face, kMissCentreX, kFaceCentreY + 27), kInk);
}

// The walk through the game that scripts/demo plays without a display
// (demo/tour.txt): a save from the right-click menu, the stage way with the
// history read from the LOG button and the rhythm round's ready board
// clicked, the stage ending, and EXIT on the title, which ends the game
// without a question.
TEST_F(SampleGame, TheTourTakesTheStageWayThroughTheRhythmRoundToItsEnding) {
  ASSERT_TRUE(Play(ReadDemoFile("tour.txt"))) << dir_.Read("out.log");
  const auto saved = Saved();
  EXPECT_EQ(saved->GlobalFlag[kEndingSeen], 1);
  EXPECT_EQ(saved->GlobalFlag[kStageEndingSeen], 1);
  EXPECT_EQ(saved->GlobalFlag[kHillEndingSeen], 0);
  EXPECT_EQ(saved->GlobalFlag[kRoundHits], 0);  // the round ran; nobody pressed its keys
  EXPECT_TRUE(dir_.Exists("savedata.001"));
  EXPECT_EQ(dir_.Read("boxes.log"), "");
  EXPECT_EQ(dir_.Read("error.log"), "");  // every picture was found
  EXPECT_EQ(FrameChecks(), "");

  // The title, two pages, the menu, the save screen before and after the
  // save, the menu, the second page again, three pages, the choice, two
  // pages, the ready board, the page after the round, the history view,
  // that page again, three pages of the ending, the title, and the frame
  // at exit.
  ASSERT_EQ(FrameCount(), 23);
  // The ready board over the rhythm stage: the ring of lane 1 at the row
  // where notes are due is white.
  EXPECT_EQ(At(*Frame(15), 507, 532), 0xFFFFFFu);
  // The history view: its heading over the game.
  EXPECT_TRUE(Near(At(*Frame(17), 570, 45), kHeading));
}

// The hilltop way with skipping: S at the first page skips to the choice,
// which stops with the SKIP badge shown; after the second choice skipping
// runs on to the end and the title.
TEST_F(SampleGame, TheHillWaySkipsToTheChoiceAndEndsOnTheHilltop) {
  ASSERT_TRUE(Play(std::string(kStart) + kSkipKey + kHillChoice + kExit)) << dir_.Read("out.log");
  const auto saved = Saved();
  EXPECT_EQ(saved->GlobalFlag[kEndingSeen], 2);
  EXPECT_EQ(saved->GlobalFlag[kStageEndingSeen], 0);
  EXPECT_EQ(saved->GlobalFlag[kHillEndingSeen], 1);
  EXPECT_EQ(saved->GlobalFlag[kRoundHits], 99);  // no round on this way
  EXPECT_EQ(dir_.Read("boxes.log"), "");
  EXPECT_EQ(dir_.Read("error.log"), "");
  EXPECT_EQ(FrameChecks(), "");
  ASSERT_EQ(FrameCount(), 5);  // the title, the first page, the choice, the title, the exit
  EXPECT_TRUE(Near(At(*Frame(3), 1160, 34), kSkipBadge));
  EXPECT_FALSE(Near(At(*Frame(2), 1160, 34), kSkipBadge));
}

// A save from the right-click menu onto the first slot card, then a load of
// that card from the title: the game comes back exactly as it was on the
// screen when the menu opened.
TEST_F(SampleGame, ASaveFromTheMenuLoadsBackFromTheTitle) {
  const std::string input = std::string(kStart) + kPage  // to the second page (frame 3)
                            + kMenu + kMenuSave + kCardOne  // the save screen, then the card drawn again (frame 6)
                            + kMenu + kMenuBack             // the right button leaves it, BACK the menu
                            + kSkipKey + kHillChoice        // skipped to the end and the title
                            + kTitleLoad + kCardOne;        // the load screen (frame 11), then the load
  ASSERT_TRUE(Play(input)) << dir_.Read("out.log");
  EXPECT_EQ(FrameChecks(), "");

  const std::string save = dir_.Read("savedata.001");
  EXPECT_NE(save.find("Evening street"), std::string::npos);  // the comment: the place of the story
  EXPECT_NE(save.find("\x91\xE6\x88\xEA\x98\x62"), std::string::npos);  // the chapter, 第一話
  EXPECT_EQ(Saved()->GlobalFlag[kEndingSeen], 2);

  ASSERT_EQ(FrameCount(), 13);
  const auto page = Frame(3);
  // Back from the menu, and after the load; the click-wait icon follows
  // the clock.
  EXPECT_EQ(FrameDifference(Pixels(*page), Pixels(*Frame(8)), kWaitIconArea), "");
  EXPECT_EQ(FrameDifference(Pixels(*page), Pixels(*Frame(12)), kWaitIconArea), "");
  // The save and load screens: card 1 shows the picture of the screen
  // where the thumbnail goes; cards 2 and 3, with no save, are bare paper
  // there.
  for (int n : {6, 11}) {
    SCOPED_TRACE(n);
    const auto screen = Frame(n);
    EXPECT_TRUE(Near(At(*screen, 760, 200), kCardPaper));
    EXPECT_TRUE(Near(At(*screen, 200, 390), kCardPaper));
    EXPECT_FALSE(Near(At(*screen, 200, 200), kCardPaper));
  }
  // The input ends with the game on the loaded page: the window is closed
  // as by the player, who is asked first.
  const std::string boxes = dir_.Read("boxes.log");
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), '\n'), 1) << boxes;
  EXPECT_NE(boxes.find("OK/Cancel\tOK"), std::string::npos) << boxes;
}

}  // namespace

namespace {

// The tool that makes the sample game's pictures and sounds takes an
// option for what it is, never for a folder to fill: --help prints its
// usage, another option is refused with it, and neither writes a file.
TEST(DemoAssets, OptionsGetTheUsageAndWriteNothing) {
  const struct Case {
    const char* args;
    int status;
    const char* out;  // the file the usage goes to
  } cases[] = {
      {"--help", 0, "out.txt"},
      {"-h", 0, "out.txt"},
      {"--force", 2, "err.txt"},
      {"", 2, "err.txt"},
      {"a b", 2, "err.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ScratchDir dir;
    const std::string command = "'" + (BuildFolder() / "zuvo_demo_assets").string() + "' " + c.args +
                                " >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_EQ(dir.Read(c.out).rfind("usage: zuvo_demo_assets <game folder>\n", 0), 0u) << dir.Read(c.out);
    std::vector<std::string> entries;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) entries.push_back(e.path().filename());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"err.txt", "out.txt"}));
  }
}

}  // namespace
