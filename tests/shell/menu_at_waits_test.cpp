// The pop-up menu opened at every kind of wait that takes the player's
// input, each item that is enabled there chosen in turn: zuvorun run
// headless in a scratch folder, driven by input lines, and checked by the
// GlobalFlag values its script leaves in System.dat. After an item the wait
// must go on as the item says (a load, the title, the end of the game) or
// still take the player's input: the next click still makes the choice or
// ends the wait, and the script goes on past it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/app_state.h"
#include "base/system_data.h"
#include "graphics/window.h"
#include "graphics/image_files.h"
#include "popup_menu_items.h"
#include "scratch_dir.h"
#include "shell/menu.h"
#include "tree_files.h"

namespace {

namespace fs = std::filesystem;

// GlobalFlag numbers the scripts below write.
constexpr int kRuns = 9;        // + 1 each time start.zvs begins (a return to the title begins it again)
constexpr int kWentOn = 1;      // 1 once the script has gone on past the wait
constexpr int kChoice = 5;      // the block of the chosen case (1 the first, 2 the second)
constexpr int kSkipping = 2;    // the modes when the script went on
constexpr int kAlreadySkipping = 3;
constexpr int kAutoPlaying = 4;
constexpr int kLoaded = 7;      // 1 once the game saved in slot 1 has been loaded and has gone on
constexpr int kPointerY = 6;    // the pointer's y when the script went on: where the last click was

// A text window of 640 x 160 at (0, 320) on the 640 x 480 screen; the cases
// of a Select are written into it 40 pixels apart, the first under the page.
constexpr char kPrelude[] =
    "GlobalFlag[9] = GlobalFlag[9] + 1\n"
    "SaveEnableMode(1)\n"
    "LoadEnableMode(1)\n"
    "ScriptSkipMode(1)\n"
    "AutoModeCancelLKey(0)\n"
    "GraphicLoad(10, \"window.png\", 0, 320)\n"
    "TextWindowSet(10, 10, 10, 620, 150)\n"
    "SelectMode(0)\n"
    "SelectPosition(10, 0, 0, 0, 40)\n"
    "StrOut(\"page\")\n";
constexpr char kAfterTheWait[] =
    "GlobalFlag[1] = 1\n"
    "GlobalFlag[2] = SkipModeCheck()\n"
    "GlobalFlag[3] = AlreadySkipModeCheck()\n"
    "GlobalFlag[4] = AutoModeCheck()\n"
    "GlobalFlag[6] = MouseYPointGet()\n";
constexpr char kTwoCases[] =
    "{\n"
    "  Case(\"first\")\n  {\n    GlobalFlag[5] = 1\n  }\n"
    "  Case(\"second\")\n  {\n    GlobalFlag[5] = 2\n  }\n"
    "}\n";
constexpr char kFirstCase[] = "click 20 380\n";
constexpr char kAwayFromEverything[] = "click 300 100\n";
constexpr char kOpenMenu[] = "rclick 300 200\n";
constexpr int32_t kMenuY = 200;

// A kind of wait: the script that reaches it, the lines that bring the
// game there, the line that ends it (or makes its choice) and that line's
// y, and the case a selection's finish chooses (0: none).
struct WaitKind {
  const char* name;
  std::string script;
  std::string before;
  std::string finish;
  int32_t finish_y;
  int32_t choice;
  bool save_allowed;  // at this wait: the save items are not grey
  // A mode switched in the menu ends the wait, so that the mode acts at
  // once (a selection and the history view go on waiting instead).
  bool ends_on_a_mode;
};

std::vector<WaitKind> WaitKinds() {
  return {
      {"a click wait", "KeyWait()\n", "", kAwayFromEverything, 100, 0, true, true},
      {"Select", std::string("Select()\n") + kTwoCases, "", kFirstCase, 380, 1, true, false},
      {"MouseSelect",
       "MouseSelect()\n{\n  MouseCase(0, 0, 200, 100)\n  {\n    GlobalFlag[5] = 1\n  }\n"
       "  MouseCase(0, 100, 200, 200)\n  {\n    GlobalFlag[5] = 2\n  }\n}\n",
       "", "click 50 50\n", 50, 1, true, false},
      {"a timed choice", std::string("Select(3600000)\n") + kTwoCases, "", kFirstCase, 380, 1, true, false},
      // The page is in the history once the next page has begun.
      {"the history view", "KeyWait()\nPF()\nStrOut(\"next\")\nHistoryMode()\n", kAwayFromEverything,
       kAwayFromEverything, 100, 0, false, false},
      {"a click wait with the text box open", "TextBoxSet(10, 10, 200, 24)\nKeyWait()\n", "", kAwayFromEverything,
       100, 0, true, true},
      {"the text window erased", "TextWindowInvisible()\n", "", kAwayFromEverything, 100, 0, false, true},
      {"CDWait", "CDWait(3600000)\n", "", kAwayFromEverything, 100, 0, true, true},
  };
}

// What a menu item does to the wait.
enum class Effect { kGoesOn, kSkip, kAlreadySkip, kAuto, kSave, kLoad, kTitle, kQuit };

// The slots the save and load items are tried with: slot 1 holds a save
// made beforehand, slot 2 is empty.
constexpr uint32_t kSaveItem = IDM_SAVE_FIRST + 2;
constexpr uint32_t kLoadItem = IDM_LOAD_FIRST + 1;

Effect EffectOf(uint32_t id) {
  switch (id) {
    case IDM_SKIP: return Effect::kSkip;
    case IDM_ALREADY_SKIP: return Effect::kAlreadySkip;
    case IDM_AUTO_PLAY: return Effect::kAuto;
    case kSaveItem: return Effect::kSave;
    case kLoadItem: return Effect::kLoad;
    case IDM_RETURN_TO_TITLE: return Effect::kTitle;
    case IDM_EXIT: return Effect::kQuit;
    default: return Effect::kGoesOn;
  }
}

// The items of the pop-up menu a player can choose at a wait.
std::vector<uint32_t> EnabledItems(bool save_allowed) {
  MenuStateInputs in;
  in.save_allowed = save_allowed;
  in.load_allowed = true;
  return PopupMenuChoosableItems(in, kSaveItem, kLoadItem);
}

class MenuAtWaits : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A game saved in slot 1 inside load.zvs; loaded, it goes on there.
    ScratchDir dir;
    dir.Write("start.zvs", "ScriptCall(\"load.zvs\")\n");
    dir.Write("load.zvs", kLoadPoint);
    dir.Write("input.txt", "");
    ASSERT_TRUE(Run(dir.path())) << dir.Read("out.log");
    saved_slot_ = new std::string(dir.Read("savedata.001"));
    ASSERT_GT(saved_slot_->size(), 72u);
  }
  static void TearDownTestSuite() {
    delete saved_slot_;
    saved_slot_ = nullptr;
  }

  // One game to play: the script and the input lines, and what it left.
  struct Play {
    Play(std::string s, std::string i) : script(std::move(s)), input(std::move(i)) {}
    std::string script;
    std::string input;
    std::string folder;  // below the fixture's scratch folder
    bool ended = false;  // the program ended with 0
    std::unique_ptr<AppState> state;
    int32_t Flag(int n) const { return state->GlobalFlag[n]; }
  };

  // Plays each game in a folder of its own that holds the text window's
  // picture and the save in slot 1, several programs side by side; reads
  // back the System.dat each leaves.
  void PlayAll(std::vector<Play>& plays) {
    for (size_t i = 0; i < plays.size(); ++i) {
      Play& p = plays[i];
      p.folder = "play" + std::to_string(i);
      dir_.Write(p.folder + "/window.png", MakePlainPng(640, 160, 0x203040));
      dir_.Write(p.folder + "/load.zvs", kLoadPoint);
      dir_.Write(p.folder + "/savedata.001", *saved_slot_);
      dir_.Write(p.folder + "/start.zvs", p.script);
      dir_.Write(p.folder + "/input.txt", p.input);
    }
    std::atomic<size_t> next{0};
    const auto worker = [&] {
      for (size_t i; (i = next.fetch_add(1)) < plays.size();)
        plays[i].ended = Run(dir_.path() / plays[i].folder);
    };
    std::vector<std::thread> workers;
    for (unsigned n = 0; n < std::max(2u, std::thread::hardware_concurrency()); ++n) workers.emplace_back(worker);
    for (std::thread& t : workers) t.join();
    for (Play& p : plays) {
      p.state = std::make_unique<AppState>();
      p.state->SetDefaults(nullptr);
      SystemFontSlots fonts;
      const std::string bytes = dir_.Read(p.folder + "/System.dat");
      p.ended = p.ended && SystemDataParse(std::vector<uint8_t>(bytes.begin(), bytes.end()), *p.state, fonts);
    }
  }
  std::string Read(const Play& p, const std::string& name) const { return dir_.Read(p.folder + "/" + name); }

  // Runs zuvorun in the folder with its input.txt; true when it ended with 0.
  static bool Run(const fs::path& d) {
    const std::string command = "cd '" + d.string() + "' && env ZUVORUN_VIDEO=headless ZUVORUN_BOX_LOG='" +
                                (d / "boxes.log").string() + "' ZUVORUN_INPUT='" + (d / "input.txt").string() +
                                "' timeout 120 '" + ZuvorunPath().string() + "' >'" + (d / "out.log").string() +
                                "' 2>&1";
    return std::system(command.c_str()) == 0;
  }

  static constexpr char kLoadPoint[] = "SaveDataSave(1)\nGlobalFlag[7] = 1\nScriptExit()\n";
  static inline std::string* saved_slot_ = nullptr;
  ScratchDir dir_;
};

}  // namespace

// A mode switched on from the pop-up menu while a choice waits leaves the
// choice waiting: the next click makes it, its block runs, and the mode is
// still on after it. (Before, the menu ended the selection with no case
// taken, and the right click that opened the menu switched the mode off.)
TEST_F(MenuAtWaits, AModeChosenInTheMenuKeepsTheChoiceWaiting) {
  struct Case {
    const char* name;
    const char* settings;
    const char* input;
    int mode_flag;
  } cases[] = {
      {"automatic play", "", "click 10 10\nrclick 300 300\nmenu 40044\nwait 1500\nclick 20 380\n", kAutoPlaying},
      // A click on the text window in automatic play first only ends it.
      {"automatic play ended by the click", "AutoModeCancelLKey(1)\n",
       "click 10 10\nrclick 300 300\nmenu 40044\nwait 1500\nclick 20 380\nclick 20 380\n", 0},
      {"skipping to the next choice", "", "click 10 10\nrclick 300 300\nmenu 40016\nclick 20 380\n",
       kSkipping},
      {"skipping what was read", "", "click 10 10\nrclick 300 300\nmenu 40024\nclick 20 380\n",
       kAlreadySkipping},
  };
  std::vector<Play> plays;
  for (const Case& c : cases)
    plays.emplace_back(std::string(kPrelude) + c.settings + "KeyWait()\nSelect()\n" + kTwoCases + kAfterTheWait,
                       c.input);
  PlayAll(plays);
  for (size_t i = 0; i < plays.size(); ++i) {
    const Case& c = cases[i];
    const Play& p = plays[i];
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(p.ended) << Read(p, "out.log");
    EXPECT_EQ(p.Flag(kChoice), 1);
    EXPECT_EQ(p.Flag(kWentOn), 1);
    for (int mode : {kSkipping, kAlreadySkipping, kAutoPlaying}) EXPECT_EQ(p.Flag(mode), mode == c.mode_flag ? 1 : 0);
  }
}

// Every item of the pop-up menu that is enabled at a wait, at every kind of
// wait that takes the player's input.
TEST_F(MenuAtWaits, EveryEnabledItemLetsTheWaitGoOnAsItSays) {
  struct Row {
    const WaitKind* wait;
    uint32_t id;
  };
  const std::vector<WaitKind> waits = WaitKinds();
  std::vector<Row> rows;
  std::vector<Play> plays;
  for (const WaitKind& w : waits)
    for (uint32_t id : EnabledItems(w.save_allowed)) {
      rows.push_back({&w, id});
      // The finish is given three times: an item may erase the text window
      // first (a click shows it again), and lines left over are not played.
      plays.emplace_back(std::string(kPrelude) + w.script + kAfterTheWait,
                         w.before + kOpenMenu + "menu " + std::to_string(id) + "\n" + w.finish + w.finish + w.finish);
    }
  PlayAll(plays);
  for (size_t i = 0; i < rows.size(); ++i) {
    const WaitKind& w = *rows[i].wait;
    const Play& p = plays[i];
    SCOPED_TRACE(std::string(w.name) + ", menu " + std::to_string(rows[i].id));
    ASSERT_TRUE(p.ended) << Read(p, "out.log");
    const Effect effect = EffectOf(rows[i].id);
    switch (effect) {
      case Effect::kLoad:
        EXPECT_EQ(p.Flag(kLoaded), 1);
        EXPECT_EQ(p.Flag(kWentOn), 0);
        break;
      case Effect::kTitle:
        EXPECT_EQ(p.Flag(kRuns), 2);
        break;
      case Effect::kQuit:
        EXPECT_EQ(p.Flag(kRuns), 1);
        EXPECT_EQ(p.Flag(kWentOn), 0);
        break;
      default: {
        EXPECT_EQ(p.Flag(kRuns), 1);
        EXPECT_EQ(p.Flag(kWentOn), 1);
        EXPECT_EQ(p.Flag(kChoice), w.choice);
        EXPECT_EQ(p.Flag(kSkipping), effect == Effect::kSkip ? 1 : 0);
        EXPECT_EQ(p.Flag(kAlreadySkipping), effect == Effect::kAlreadySkip ? 1 : 0);
        EXPECT_EQ(p.Flag(kAutoPlaying), effect == Effect::kAuto ? 1 : 0);
        const bool mode = effect == Effect::kSkip || effect == Effect::kAlreadySkip || effect == Effect::kAuto;
        EXPECT_EQ(p.Flag(kPointerY), mode && w.ends_on_a_mode ? kMenuY : w.finish_y) << "the click that ended the wait";
        if (effect == Effect::kSave) {
          EXPECT_GT(Read(p, "savedata.002").size(), 72u);
        }
        break;
      }
    }
  }
}
