// The games of the checks that open the pop-up menu at every kind of wait
// that takes the player's input and choose its items: the script that
// brings the game to each wait, the input that ends it, what each item
// does to it, and the folder a game is played in. The headless check
// (menu_at_waits_test.cpp) drives the game with input lines; the SDL one
// (menu_at_waits_sdl_test.cpp) plays it in a real window.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/system_data.h"
#include "graphics/image_files.h"
#include "graphics/window.h"
#include "popup_menu_items.h"
#include "scratch_dir.h"
#include "shell/menu.h"
#include "tree_files.h"

namespace menu_at_waits {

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
constexpr int32_t kScreenWidth = 640;
constexpr int32_t kScreenHeight = 480;
constexpr uint32_t kTextWindowColour = 0x203040;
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
constexpr int32_t kMenuX = 300;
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

inline std::vector<WaitKind> WaitKinds() {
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

inline Effect EffectOf(uint32_t id) {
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
inline std::vector<uint32_t> EnabledItems(bool save_allowed) {
  MenuStateInputs in;
  in.save_allowed = save_allowed;
  in.load_allowed = true;
  return PopupMenuChoosableItems(in, kSaveItem, kLoadItem);
}

// The script of the game kept in slot 1: loaded, it goes on there and ends.
constexpr char kLoadPoint[] = "SaveDataSave(1)\nGlobalFlag[7] = 1\nScriptExit()\n";

// Runs zuvorun headless in the folder with its input.txt; true when it
// ended with 0.
inline bool RunHeadless(const std::filesystem::path& d) {
  const std::string command = "cd '" + d.string() + "' && env ZUVORUN_VIDEO=headless ZUVORUN_BOX_LOG='" +
                              (d / "boxes.log").string() + "' ZUVORUN_INPUT='" + (d / "input.txt").string() +
                              "' timeout 120 '" + ZuvorunPath().string() + "' >'" + (d / "out.log").string() +
                              "' 2>&1";
  return std::system(command.c_str()) == 0;
}

// The bytes of save slot 1 for the games below: a game saved inside
// load.zvs; empty when it could not be made (`log`: why).
inline std::string MakeSavedSlot(std::string* log) {
  ScratchDir dir;
  dir.Write("start.zvs", "ScriptCall(\"load.zvs\")\n");
  dir.Write("load.zvs", kLoadPoint);
  dir.Write("input.txt", "");
  if (!RunHeadless(dir.path())) {
    *log = dir.Read("out.log");
    return {};
  }
  return dir.Read("savedata.001");
}

// A suite that plays games of this check: the save in slot 1 is made once
// for the suite, and every game's folder is below the test's scratch folder.
class PlaysFromASavedSlot : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string log;
    saved_slot_ = new std::string(MakeSavedSlot(&log));
    ASSERT_GT(saved_slot_->size(), 72u) << log;
  }
  static void TearDownTestSuite() {
    delete saved_slot_;
    saved_slot_ = nullptr;
  }

  static inline std::string* saved_slot_ = nullptr;
  ScratchDir dir_;
};

// Lays out a game to play in `folder` below `dir`: the script, the text
// window's picture, load.zvs and the save in slot 1.
inline void WritePlayFolder(const ScratchDir& dir, const std::string& folder, const std::string& script,
                            const std::string& saved_slot) {
  dir.Write(folder + "/window.png", MakePlainPng(kScreenWidth, 160, kTextWindowColour));
  dir.Write(folder + "/load.zvs", kLoadPoint);
  dir.Write(folder + "/savedata.001", saved_slot);
  dir.Write(folder + "/start.zvs", script);
}

// The state the game left in System.dat; null when it left none that can
// be read.
inline std::unique_ptr<AppState> ReadPlayState(const ScratchDir& dir, const std::string& folder) {
  auto state = std::make_unique<AppState>();
  state->SetDefaults(nullptr);
  SystemFontSlots fonts;
  const std::string bytes = dir.Read(folder + "/System.dat");
  if (!SystemDataParse(std::vector<uint8_t>(bytes.begin(), bytes.end()), *state, fonts)) return nullptr;
  return state;
}

// Expects of the state a game left that the wait went on as the item
// chosen there says (`effect`); `slot_2` is what the game left in save
// slot 2, which only a save fills.
inline void ExpectTheWaitWentOnAsTheItemSays(const AppState& s, const WaitKind& w, Effect effect,
                                             const std::string& slot_2) {
  switch (effect) {
    case Effect::kLoad:
      EXPECT_EQ(s.GlobalFlag[kLoaded], 1);
      EXPECT_EQ(s.GlobalFlag[kWentOn], 0);
      break;
    case Effect::kTitle:
      EXPECT_EQ(s.GlobalFlag[kRuns], 2);
      break;
    case Effect::kQuit:
      EXPECT_EQ(s.GlobalFlag[kRuns], 1);
      EXPECT_EQ(s.GlobalFlag[kWentOn], 0);
      break;
    default: {
      EXPECT_EQ(s.GlobalFlag[kRuns], 1);
      EXPECT_EQ(s.GlobalFlag[kWentOn], 1);
      EXPECT_EQ(s.GlobalFlag[kChoice], w.choice);
      EXPECT_EQ(s.GlobalFlag[kSkipping], effect == Effect::kSkip ? 1 : 0);
      EXPECT_EQ(s.GlobalFlag[kAlreadySkipping], effect == Effect::kAlreadySkip ? 1 : 0);
      EXPECT_EQ(s.GlobalFlag[kAutoPlaying], effect == Effect::kAuto ? 1 : 0);
      const bool mode = effect == Effect::kSkip || effect == Effect::kAlreadySkip || effect == Effect::kAuto;
      EXPECT_EQ(s.GlobalFlag[kPointerY], mode && w.ends_on_a_mode ? kMenuY : w.finish_y)
          << "the click that ended the wait";
      if (effect == Effect::kSave)
        EXPECT_GT(slot_2.size(), 72u);
      else
        EXPECT_EQ(slot_2, "");
      break;
    }
  }
}

}  // namespace menu_at_waits
