// Save anywhere, load, and nothing changes, over the sample game's tour
// (demo/tour.txt): the frames zuvorun shows at its waits, and the global
// variables in the System.dat it leaves, must be those of the plain tour.
//
// Warm: one run that, at the waits below, saves into a slot from the main
// window's save menu and loads that slot from its load menu before the tour's
// line; the wait shows again after the load and must look as before.
// Cold: a run that plays the tour up to a wait, saves there and is closed;
// then a fresh process, given that save, System.dat and Already.dat, loads
// the slot at its first wait (the title) and plays the rest of the tour.
//
// Waits inside the game's own menu screens (its right-click menu, the save
// screen, the history view) and the rhythm round are not saved at: a save
// made there keeps the game from before the menu or the round, by design,
// so the load shows the page under the menu, not the menu.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sample_game.h"
#include "shell/menu.h"

namespace {

using namespace sample_game;

// The slot of the round trip: one the game's own save screen (slots 1 to 4)
// does not show.
constexpr int kSlot = 9;
const std::string kSaveSlot = "menu " + std::to_string(IDM_SAVE_FIRST + kSlot) + "\n";
const std::string kLoadSlot = "menu " + std::to_string(IDM_LOAD_FIRST + kSlot) + "\n";
constexpr const char* kSlotFile = "savedata.009";

// The waits of the tour (1 = the title) where the story itself waits: its
// pages, the choice, and the title after the ending (the first title comes
// before the story turns saving on). Not wait 18: the click wait of the
// stage's last page ("Notes hit") waiting again after the history view that
// its LOG button opened at wait 16 has closed. That wait keeps the focus on
// the LOG area it was left by (a selecter keeps its focus from one of its
// waits to the next, and the pointer moved off the button while the view's
// own wait had the input), so LOG stays lit with the pointer elsewhere, in
// every run; and its wait icon, hidden while the view ran, is shown again
// just before the wait starts, so the frame written at the start of the
// wait is one the frame tick has not yet drawn it into (it shows a tick
// later). The same wait after a load starts afresh: nothing focused, the
// button as the pointer is, the icon drawn. Neither is the save's doing.
const std::set<int> kStoryWaits = {2, 3, 8, 9, 10, 11, 12, 13, 14, 16, 19, 20, 21, 22};

// Frames that two plain tours may show differently too, so they are not
// compared: the rhythm round's ready board moves with the clock, and at
// wait 18 a frame tick that comes between the wait icon shown again and
// the frame written at the wait's start puts the icon in (the lit LOG
// button is the same in every run).
const std::set<int> kUnsteadyWaits = {15, 18};

// Wait 6 shows the save screen with the card of slot 1, which the tour has
// just saved into. Two things on that card follow the clock, not the game,
// and are left out there (the rest of the card, and every page, are
// compared):
// - its date, the time of the save to the minute (16 characters of font
//   slot 1, 10 x 20 each, at 324, 172): two runs a minute apart differ;
// - its thumbnail (192 x 108 at 116, 170) is a picture of the page taken
//   when the right click opened the menu, and the page's click-wait icon
//   (32 x 32 at 1170, 674 on the screen) changes its frame every 500 ms,
//   so a loaded machine that answers the click later catches the other one.
constexpr int kSlotCardWait = 6;
const std::vector<Area> kSlotCardClockAreas = {
    {324 - 1, 172 - 1, 324 + 16 * 10 + 1, 172 + 20 + 1},
    {116 + 1170 * 192 / 1280 - 1, 170 + 674 * 108 / 720 - 1, 116 + 1202 * 192 / 1280 + 1,
     170 + 706 * 108 / 720 + 1},
};


// GlobalFlag: the runs of the game so far, one more for each process.
constexpr size_t kRunsOfTheGame = 100;

// The global variables that differ, "index: expected, got" (empty when
// none does).
std::string GlobalsDiffering(const std::vector<int32_t>& expected, const std::vector<int32_t>& got) {
  std::string out;
  for (size_t i = 0; i < std::min(expected.size(), got.size()); ++i)
    if (expected[i] != got[i])
      out += std::to_string(i) + ": " + std::to_string(expected[i]) + ", " + std::to_string(got[i]) + "; ";
  return out;
}

// The tour's input lines, one a wait, without its comments.
std::vector<std::string> TourLines() {
  std::vector<std::string> lines;
  std::istringstream in(ReadDemoFile("tour.txt"));
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') lines.push_back(line + "\n");
  return lines;
}

class SampleGameRoundTrip : public SampleGame {
 protected:
  // Plays the input and keeps every frame and the globals it leaves.
  void PlayAndKeep(const std::string& input, std::vector<std::vector<uint32_t>>* frames, std::vector<int32_t>* globals) {
    ASSERT_TRUE(Play(input)) << dir_.Read("out.log");
    frames->clear();
    for (int n = 1; n <= FrameCount(); ++n) frames->push_back(Pixels(*Frame(n)));
    const auto saved = Saved();
    globals->assign(saved->GlobalFlag.begin(), saved->GlobalFlag.end());
  }

  // The plain tour; the game's files are put back as they were before it.
  void PlayTour() {
    const std::string start = dir_.Read("System.dat");
    std::string input;
    for (const std::string& line : TourLines()) input += line;
    PlayAndKeep(input, &tour_frames_, &tour_globals_);
    dir_.Write("System.dat", start);
    fs::remove(dir_.path() / "Already.dat");
    fs::remove(dir_.path() / "savedata.001");
    ASSERT_EQ(tour_frames_.size(), TourLines().size() + 1);  // and the frame at exit
  }

  std::vector<std::vector<uint32_t>> tour_frames_;
  std::vector<int32_t> tour_globals_;
};

TEST_F(SampleGameRoundTrip, EveryStoryWaitComesBackAsItWasFromAWarmLoad) {
  PlayTour();
  const std::vector<std::string> lines = TourLines();
  std::string input;
  for (size_t i = 0; i < lines.size(); ++i)
    input += (kStoryWaits.count(int(i + 1)) ? kSaveSlot + kLoadSlot : "") + lines[i];
  std::vector<std::vector<uint32_t>> frames;
  std::vector<int32_t> globals;
  PlayAndKeep(input, &frames, &globals);
  ASSERT_EQ(frames.size(), tour_frames_.size() + kStoryWaits.size()) << dir_.Read("boxes.log");
  size_t at = 0;
  for (size_t wait = 1; wait <= tour_frames_.size(); ++wait) {
    const std::vector<uint32_t>& frame = frames[at++];
    if (!kUnsteadyWaits.count(int(wait))) {
      const std::vector<Area> left_out = int(wait) == kSlotCardWait ? kSlotCardClockAreas : kWaitIconArea;
      EXPECT_EQ(FrameDifference(tour_frames_[wait - 1], frame, left_out), "") << "wait " << wait;
    }
    if (kStoryWaits.count(int(wait))) {
      EXPECT_EQ(FrameDifference(tour_frames_[wait - 1], frames[at++], kWaitIconArea), "")
          << "wait " << wait << " after the load";
    }
  }
  EXPECT_EQ(GlobalsDiffering(tour_globals_, globals), "");
}

// A cold load at the choice, and at the page after the rhythm round: the
// history view opened next shows its pages with their voice icons. The
// fresh process counts one more run of the game.
TEST_F(SampleGameRoundTrip, StoryWaitsComeBackAsTheyWereFromAColdLoad) {
  PlayTour();
  std::vector<int32_t> expected_globals = tour_globals_;
  ++expected_globals[kRunsOfTheGame];
  const std::string start = dir_.Read("System.dat");
  const std::vector<std::string> lines = TourLines();
  for (const int wait : {12, 16}) {
    SCOPED_TRACE("saved at wait " + std::to_string(wait));
    dir_.Write("System.dat", start);
    fs::remove(dir_.path() / "Already.dat");
    fs::remove(dir_.path() / "savedata.001");
    std::string before;
    for (int i = 0; i < wait - 1; ++i) before += lines[size_t(i)];
    std::vector<std::vector<uint32_t>> frames;
    std::vector<int32_t> globals;
    PlayAndKeep(before + kSaveSlot, &frames, &globals);
    ASSERT_TRUE(dir_.Exists(kSlotFile));

    std::string after = kLoadSlot;
    for (size_t i = size_t(wait - 1); i < lines.size(); ++i) after += lines[i];
    PlayAndKeep(after, &frames, &globals);
    // The title the fresh process starts on, then the tour from the wait.
    ASSERT_EQ(frames.size(), 1 + tour_frames_.size() - size_t(wait - 1));
    for (size_t i = 1; i < frames.size(); ++i) {
      const int shown = wait - 1 + int(i);
      if (!kUnsteadyWaits.count(shown)) {
        EXPECT_EQ(FrameDifference(tour_frames_[size_t(shown - 1)], frames[i], kWaitIconArea), "") << "wait " << shown;
      }
    }
    EXPECT_EQ(GlobalsDiffering(expected_globals, globals), "");
    fs::remove(dir_.path() / kSlotFile);
  }
}

}  // namespace

// A fresh process loads a page with the pointer resting on the LOG button
// of the text window: the button is drawn lit at once, unlike SKIP beside
// it, without waiting for the pointer to move.
TEST_F(SampleGameRoundTrip, TheButtonUnderThePointerIsLitAfterAColdLoad) {
  ASSERT_TRUE(Play(std::string(kStart) + kSaveSlot)) << dir_.Read("out.log");
  ASSERT_TRUE(dir_.Exists(kSlotFile));
  ASSERT_TRUE(Play("move 728 544\n" + kLoadSlot)) << dir_.Read("out.log");
  ASSERT_EQ(FrameCount(), 3);  // the title, the loaded page, the frame at exit
  const auto page = Frame(2);
  constexpr int32_t kButtonStep = 104;  // from LOG to SKIP
  EXPECT_NE(At(*page, 700, 544), At(*page, 700 + kButtonStep, 544));
  EXPECT_EQ(At(*page, 700 + kButtonStep, 544), At(*page, 700 + 2 * kButtonStep, 544));  // SKIP and AUTO: unlit
}
