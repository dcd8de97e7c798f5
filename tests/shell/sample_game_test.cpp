// The sample game in demo/ played as a player plays it: zuvorun run headless
// in a game folder made as scripts/demo makes it (the scripts, default.ini,
// and every picture and sound that zuvo_demo_assets makes), driven by input
// lines down both ways through the story; checked by the System.dat it
// writes, the save it leaves, its boxes and the frames it shows at its
// waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/system_data.h"
#include "graphics/pixels.h"
#include "graphics/surface.h"
#include "platform/frame_png.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

fs::path BuildFolder() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }
fs::path DemoFolder() { return fs::path(__FILE__).parent_path().parent_path().parent_path() / "demo"; }

// The places of the game's buttons and choices on its 1280 x 720 screen.
constexpr const char* kStart = "click 640 430\n";
constexpr const char* kTitleLoad = "click 640 510\n";
constexpr const char* kExit = "click 640 590\n";
constexpr const char* kPage = "click 200 300\n";  // a click away from every button: the next page
constexpr const char* kStageChoice = "click 400 620\n";
constexpr const char* kHillChoice = "click 400 660\n";
constexpr const char* kMenu = "rclick 200 300\n";
constexpr const char* kMenuSave = "click 640 190\n";
constexpr const char* kMenuBack = "click 640 590\n";
constexpr const char* kCardOne = "click 360 225\n";
constexpr const char* kSkipKey = "key 83\n";

// Where the game's pictures put things (demo/tools/story_assets.cpp).
constexpr uint32_t kHeading = 0xE9D7A8;      // the headings of the menu, log, save and load screens
constexpr uint32_t kSkipBadge = 0xC04040;    // the SKIP badge in the top right corner
constexpr uint32_t kCardPaper = 0xF4F0E4;    // a slot card where no save is shown
constexpr int32_t kRoundHits = 103;          // GlobalFlag: the hits of the last rhythm round
constexpr int32_t kEndingSeen = 110;         // GlobalFlag: 1 the stage ending, 2 the hilltop
constexpr int32_t kStageEndingSeen = 111;    // GlobalFlag: 1 once the stage ending has been seen
constexpr int32_t kHillEndingSeen = 112;     // GlobalFlag: 1 once the hilltop ending has been seen

// Colours of pictures drawn through their masks may be a step off in each
// channel.
bool Near(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) return false;
  return true;
}

std::string ReadDemoFile(const std::string& name) {
  std::ifstream in(DemoFolder() / name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class SampleGame : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& entry : fs::directory_iterator(DemoFolder()))
      if (entry.path().extension() == ".zvs" || entry.path().filename() == "default.ini")
        fs::copy_file(entry.path(), dir_.path() / entry.path().filename());
    const fs::path assets = BuildFolder() / "zuvo_demo_assets";
    ASSERT_EQ(std::system(("'" + assets.string() + "' '" + dir_.path().string() + "'").c_str()), 0);
    // The player has chosen text at once and no screen effects, and has
    // played a round before, so that a round that runs shows in its count.
    AppState state;
    state.SetDefaults(nullptr);
    state.text_speed = 0;
    state.TransitionModeSetting = -1;
    state.GlobalFlag[kRoundHits] = 99;
    dir_.Write("System.dat", SystemDataSerialize(state, SystemFontSlots{}));
  }

  // Plays the game with the input lines; false when it did not end with 0.
  bool Play(const std::string& input) {
    fs::remove_all(dir_.path() / "frames");
    fs::create_directories(dir_.path() / "frames");
    dir_.Write("input.txt", input);
    const fs::path& d = dir_.path();
    const std::string command = "cd '" + d.string() + "' && env ZUVORUN_VIDEO=headless ZUVORUN_BOX_LOG='" +
                                (d / "boxes.log").string() + "' ZUVORUN_FRAMES='" + (d / "frames").string() +
                                "' ZUVORUN_INPUT='" + (d / "input.txt").string() + "' timeout 120 '" +
                                (BuildFolder() / "zuvorun").string() + "' >'" + (d / "out.log").string() + "' 2>&1";
    return std::system(command.c_str()) == 0;
  }

  std::unique_ptr<AppState> Saved() {
    auto state = std::make_unique<AppState>();
    state->SetDefaults(nullptr);
    SystemFontSlots fonts;
    const std::string bytes = dir_.Read("System.dat");
    EXPECT_TRUE(SystemDataParse(std::vector<uint8_t>(bytes.begin(), bytes.end()), *state, fonts));
    return state;
  }

  int FrameCount() const {
    int n = 0;
    while (fs::exists(dir_.path() / "frames" / FramePngName(static_cast<uint32_t>(n + 1)))) ++n;
    return n;
  }

  // The frame written at the n-th wait for input (1 = the first).
  std::unique_ptr<classSurface> Frame(int n) {
    auto f = std::make_unique<classSurface>();
    EXPECT_TRUE(f->LoadGraphic("frames/" + FramePngName(static_cast<uint32_t>(n)))) << "frame " << n;
    EXPECT_EQ(f->width, 1280);
    EXPECT_EQ(f->height, 720);
    return f;
  }

  ScratchDir dir_;
};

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

  const std::string save = dir_.Read("savedata.001");
  EXPECT_NE(save.find("Evening street"), std::string::npos);  // the comment: the place of the story
  EXPECT_NE(save.find("\x91\xE6\x88\xEA\x98\x62"), std::string::npos);  // the chapter, 第一話
  EXPECT_EQ(Saved()->GlobalFlag[kEndingSeen], 2);

  ASSERT_EQ(FrameCount(), 13);
  const auto page = Frame(3);
  EXPECT_EQ(Pixels(*page), Pixels(*Frame(8)));   // back from the menu
  EXPECT_EQ(Pixels(*page), Pixels(*Frame(12)));  // after the load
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
