// The menus as a player drives them through the headless input contract:
// zuvorun run in a scratch folder with `menu ID` lines, checked by the
// System.dat it writes and the boxes it shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "base/app_state.h"
#include "base/system_data.h"
#include "scratch_dir.h"
#include "tree_files.h"

namespace {

namespace fs = std::filesystem;

bool RunProgram(const ScratchDir& dir, const std::string& args, const std::string& env) {
  fs::path exe = ZuvorunPath();
  EXPECT_TRUE(fs::exists(exe)) << exe << " is built with the tests";
  std::string command = "cd '" + dir.path().string() + "' && env ZUVORUN_VIDEO=headless ZUVORUN_BOX_LOG='" +
                        (dir.path() / "boxes.log").string() + "' ZUVORUN_INPUT='" + (dir.path() / "input.txt").string() +
                        "' " + env + " timeout 60 '" + exe.string() + "' " + args + " >'" +
                        (dir.path() / "out.log").string() + "' 2>&1";
  return std::system(command.c_str()) == 0;
}

std::unique_ptr<AppState> SavedSettings(const ScratchDir& dir) {
  auto state = std::make_unique<AppState>();
  state->SetDefaults(nullptr);
  SystemFontSlots fonts;
  std::string bytes = dir.Read("System.dat");
  EXPECT_TRUE(SystemDataParse(std::vector<uint8_t>(bytes.begin(), bytes.end()), *state, fonts));
  return state;
}

}  // namespace

TEST(MenuProgram, MenuLinesChangeTheSettingsAndALoadIsAsked) {
  ScratchDir dir;
  dir.Write("start.zvs", "SaveDataSave(3)\n");  // a slot to load
  ASSERT_TRUE(RunProgram(dir, "", "")) << dir.Read("out.log");
  dir.Write("start.zvs", "LoadEnableMode(1)\nKeyWait()\nGlobalFlag[1] = 1\n");
  dir.Write("input.txt", "menu 40014\nmenu 40021\nmenu 49003\n");
  ASSERT_TRUE(RunProgram(dir, "", "ZUVORUN_BOX_ANSWERS=Cancel,OK")) << dir.Read("out.log");
  auto saved = SavedSettings(dir);
  EXPECT_EQ(saved->text_speed.load(), 1);
  EXPECT_EQ(saved->TransitionModeSetting.load(), 0);
  // 確認 / ロードしますか？ answered Cancel, then the exit question.
  EXPECT_EQ(dir.Read("boxes.log"),
            "\xE7\xA2\xBA\xE8\xAA\x8D\t\xE3\x83\xAD\xE3\x83\xBC\xE3\x83\x89\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x99\xE3\x81"
            "\x8B\xEF\xBC\x9F\tOK/Cancel\tCancel\n"
            "\xE7\xA2\xBA\xE8\xAA\x8D\t\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\xE3\x82\x92\xE7\xB5\x82\xE4\xBA\x86\xE3\x81"
            "\x97\xE3\x81\xBE\xE3\x81\x99\xE3\x81\x8B\xEF\xBC\x9F\tOK/Cancel\tOK\n");
}

TEST(MenuProgram, WindowConfigTakesTheDialogsChoice) {
  ScratchDir dir;
  dir.Write("start.zvs", "GlobalFlag[1] = 99\n");
  dir.Write("input.txt", "menu 1012\nmenu 1022\nmenu 1\n");
  ASSERT_TRUE(RunProgram(dir, "-windowconfig", "")) << dir.Read("out.log");
  auto saved = SavedSettings(dir);
  EXPECT_EQ(saved->size_mode, 1);
  EXPECT_EQ(saved->chosen_draw_mode, 0);
  EXPECT_EQ(saved->GlobalFlag[1], 0);  // the game did not run
}

// A save chosen in the menu during a click wait writes the slot; a damaged
// slot chosen in the load menu is refused with its box and the game goes on.
TEST(MenuProgram, MenuSaveWritesTheSlotAndADamagedLoadIsRefused) {
  ScratchDir dir;
  dir.Write("start.zvs", "SaveEnableMode(1)\nLoadEnableMode(1)\nFlag[1] = 3\nKeyWait()\nGlobalFlag[7] = 1\n");
  dir.Write("savedata.002", std::string(100, 'x'));
  dir.Write("input.txt", "menu 48001\nmenu 49002\nclick 10 10\n");
  ASSERT_TRUE(RunProgram(dir, "", "ZUVORUN_BOX_ANSWERS=OK,OK,OK")) << dir.Read("out.log");
  const std::string save = dir.Read("savedata.001");
  ASSERT_GT(save.size(), 72u);
  EXPECT_EQ(save.substr(0, 8), std::string("Zuvo  \0\0", 8));
  const std::string boxes = dir.Read("boxes.log");
  // Save Data Error / セーブデータが破損しているため、ロードできません。
  EXPECT_NE(boxes.find("Save Data Error\t\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF"
                       "\xE3\x81\x8C\xE7\xA0\xB4\xE6\x90\x8D\xE3\x81\x97\xE3\x81\xA6\xE3\x81\x84\xE3\x82\x8B\xE3\x81"
                       "\x9F\xE3\x82\x81\xE3\x80\x81\xE3\x83\xAD\xE3\x83\xBC\xE3\x83\x89\xE3\x81\xA7\xE3\x81\x8D\xE3"
                       "\x81\xBE\xE3\x81\x9B\xE3\x82\x93\xE3\x80\x82\\n\\n["),
            std::string::npos)
      << boxes;
  EXPECT_EQ(SavedSettings(dir)->GlobalFlag[7], 1);  // the game went on after the refused load
}

// Slots whose files are no whole saves (a file of another kind, one cut
// short) are grey in the load menu opened with the right button: the lines
// naming them choose nothing, and the good slot after them is asked about.
// (Before, a damaged slot was offered and refused only once chosen.)
TEST(MenuProgram, TheLoadMenuOffersNoDamagedSlot) {
  ScratchDir dir;
  dir.Write("start.zvs", "SaveDataSave(1)\n");
  ASSERT_TRUE(RunProgram(dir, "", "")) << dir.Read("out.log");
  dir.Write("savedata.002", std::string(100, 'x'));
  dir.Write("savedata.003", dir.Read("savedata.001").substr(0, 40));
  dir.Write("start.zvs", "LoadEnableMode(1)\nKeyWait()\nGlobalFlag[7] = 1\n");
  dir.Write("input.txt", "wait 300\nrclick 10 10\nmenu 49002\nmenu 49003\nmenu 49001\nclick 10 10\n");
  ASSERT_TRUE(RunProgram(dir, "", "ZUVORUN_BOX_ANSWERS=Cancel")) << dir.Read("out.log");
  // 確認 / ロードしますか？ for slot 1 alone, answered Cancel.
  EXPECT_EQ(dir.Read("boxes.log"),
            "\xE7\xA2\xBA\xE8\xAA\x8D\t\xE3\x83\xAD\xE3\x83\xBC\xE3\x83\x89\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x99\xE3\x81"
            "\x8B\xEF\xBC\x9F\tOK/Cancel\tCancel\n");
  EXPECT_EQ(SavedSettings(dir)->GlobalFlag[7], 1);
  EXPECT_EQ(dir.Read("savedata.002"), std::string(100, 'x'));  // kept as it was
}

// Choosing an empty slot in the load menu (its item is grey, but the file
// may go while the menu is open) asks nothing and only says that there is
// nothing to load; the game goes on.
TEST(MenuProgram, AnEmptySlotInTheLoadMenuIsNoDamagedSave) {
  ScratchDir dir;
  dir.Write("start.zvs", "LoadEnableMode(1)\nKeyWait()\nGlobalFlag[7] = 1\n");
  dir.Write("input.txt", "menu 49004\nclick 10 10\n");
  ASSERT_TRUE(RunProgram(dir, "", "")) << dir.Read("out.log");
  // ロード / このスロットにはセーブデータがありません。
  EXPECT_EQ(dir.Read("boxes.log"),
            "\xE3\x83\xAD\xE3\x83\xBC\xE3\x83\x89\t\xE3\x81\x93\xE3\x81\xAE\xE3\x82\xB9\xE3\x83\xAD\xE3\x83\x83\xE3"
            "\x83\x88\xE3\x81\xAB\xE3\x81\xAF\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96\xE3\x83\x87\xE3\x83\xBC\xE3\x82"
            "\xBF\xE3\x81\x8C\xE3\x81\x82\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93\xE3\x80\x82\tOK\tOK\n");
  EXPECT_EQ(SavedSettings(dir)->GlobalFlag[7], 1);
}

// A save chosen in the pop-up menu while a menu script runs keeps the game
// as it was when the menu script started, as SaveDataSave inside it does:
// loaded in a later run, it goes on from the wait the menu was opened at.
TEST(MenuProgram, APopUpSaveDuringAMenuScriptKeepsTheGameFromBeforeTheMenu) {
  ScratchDir dir;
  dir.Write("start.zvs",
            "SaveEnableMode(1)\nSubMenuScript(\"menu.zvs\")\nSubMenuEnableMode(1)\nFlag[1] = 5\nKeyWait()\n"
            "GlobalFlag[1] = Flag[1]\n");
  dir.Write("menu.zvs", "Flag[1] = 9\nKeyWait()\n");
  dir.Write("input.txt", "rclick 10 10\nmenu 48003\nclick 10 10\nclick 10 10\n");
  ASSERT_TRUE(RunProgram(dir, "", "ZUVORUN_BOX_ANSWERS=OK")) << dir.Read("out.log");
  ASSERT_TRUE(dir.Exists("savedata.003")) << dir.Read("boxes.log");

  // The next run loads the slot at its first wait and plays on from there.
  dir.Write("start.zvs", "LoadEnableMode(1)\nKeyWait()\nGlobalFlag[1] = 100\n");
  dir.Write("input.txt", "menu 49003\nclick 10 10\n");
  ASSERT_TRUE(RunProgram(dir, "", "ZUVORUN_BOX_ANSWERS=OK")) << dir.Read("out.log");
  EXPECT_EQ(SavedSettings(dir)->GlobalFlag[1], 5);
}

// The right click and the Menu key as the player uses them: the pop-up menu
// opens unless the game's menu script serves the right button; the next
// `menu ID` line chooses from the open menu, a click beside it closes it
// (and is used up) and any other line closes it.
TEST(MenuProgram, TheRightClickOpensThePopUpMenuUnlessAMenuScriptServesIt) {
  struct Case {
    const char* name;
    const char* start;
    const char* input;
    int32_t menu_runs;   // GlobalFlag[1]
    int32_t text_speed;  // 30 unless the menu changed it
  } cases[] = {
      {"a menu script serves the right button",
       "SubMenuScript(\"menu.zvs\")\nSubMenuEnableMode(1)\nKeyWait()\nGlobalFlag[2] = 1\n",
       "rclick 10 10\nclick 10 10\n", 1, 30},
      {"without one the right click opens the menu and a menu line chooses", "KeyWait()\nGlobalFlag[2] = 1\n",
       "rclick 10 10\nmenu 40014\nclick 10 10\n", 0, 1},
      {"a click beside the menu closes it and does nothing else", "KeyWait()\nGlobalFlag[2] = 1\n",
       "rclick 630 470\nclick 10 10\nclick 10 10\n", 0, 30},
      {"any other line closes the menu and is played", "KeyWait()\nGlobalFlag[2] = 1\n",
       "rclick 630 470\nmove 5 5\nkey RETURN\n", 0, 30},  // a key the menu knows would go to the menu
      {"the Menu key opens it at the pointer; time passes with it open", "KeyWait()\nGlobalFlag[2] = 1\n",
       "move 100 100\nkey APPS\nwait 10\nmenu 40012\nclick 10 10\n", 0, 60},
      {"SubMenuScript() gives the menu back", "SubMenuScript(\"menu.zvs\")\nSubMenuScript()\nKeyWait()\nGlobalFlag[2] = 1\n",
       "rclick 10 10\nmenu 40015\nclick 10 10\n", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.Write("start.zvs", c.start);
    dir.Write("menu.zvs", "GlobalFlag[1] = GlobalFlag[1] + 1\n");
    dir.Write("input.txt", c.input);
    ASSERT_TRUE(RunProgram(dir, "", "")) << dir.Read("out.log");
    auto saved = SavedSettings(dir);
    EXPECT_EQ(saved->GlobalFlag[1], c.menu_runs);
    EXPECT_EQ(saved->GlobalFlag[2], 1);  // the wait ended on the click
    EXPECT_EQ(saved->text_speed.load(), c.text_speed);
  }
}

// The skip items of the pop-up menu are grey while the running script
// cannot be skipped: choosing one then changes nothing. (A menu line with no
// menu open would switch skipping on whatever the script: the grey rows show
// that the right click and the Menu key opened the menu.)
TEST(MenuProgram, TheSkipItemsAreGreyInAFrameThatCannotBeSkipped) {
  struct Case {
    const char* start;
    const char* input;
    int32_t skipping;
  } cases[] = {
      {"KeyWait()\nGlobalFlag[1] = SkipModeCheck()\n", "rclick 10 10\nmenu 40016\nclick 10 10\n", 0},
      {"ScriptSkipMode(1)\nKeyWait()\nGlobalFlag[1] = SkipModeCheck()\n", "rclick 10 10\nmenu 40016\nclick 10 10\n", 1},
      {"KeyWait()\nGlobalFlag[1] = SkipModeCheck()\n", "key APPS\nmenu 40016\nclick 10 10\n", 0},
      {"ScriptSkipMode(1)\nKeyWait()\nGlobalFlag[1] = SkipModeCheck()\n", "key APPS\nmenu 40016\nclick 10 10\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + c.input);
    ScratchDir dir;
    dir.Write("start.zvs", c.start);
    dir.Write("input.txt", c.input);
    ASSERT_TRUE(RunProgram(dir, "", "")) << dir.Read("out.log");
    EXPECT_EQ(SavedSettings(dir)->GlobalFlag[1], c.skipping);
  }
}

// A script's own save menu: the menu line chooses the slot while the game
// thread waits for the menu, and the save is written then.
TEST(MenuProgram, AScriptsSaveMenuIsAnsweredByTheNextMenuLine) {
  ScratchDir dir;
  dir.Write("start.zvs", "SaveEnableMode(1)\nSavePopMenu(10, 10)\nGlobalFlag[1] = 1\n");
  dir.Write("input.txt", "menu 48002\n");
  ASSERT_TRUE(RunProgram(dir, "", "ZUVORUN_BOX_ANSWERS=OK")) << dir.Read("out.log");
  const std::string save = dir.Read("savedata.002");
  ASSERT_GT(save.size(), 72u);
  EXPECT_EQ(save.substr(0, 8), std::string("Zuvo  \0\0", 8));
  EXPECT_EQ(SavedSettings(dir)->GlobalFlag[1], 1);
}

// Automatic play turns the pages by its timer while the player only
// watches: a "wait" line lets time pass without a click, so every page
// after the one that switched it on ends by automatic play before the
// pause is over. The game ends with its script, about 3 s in; the pause is
// long enough for a loaded machine, and only a failing run waits it out.
TEST(MenuProgram, AutomaticPlayTurnsPagesWhileThePlayerWaits) {
  ScratchDir dir;
  dir.Write("start.zvs",
            "KeyWait()\nGlobalFlag[1] = 1\nKeyWait()\nGlobalFlag[2] = 1\nKeyWait()\nGlobalFlag[3] = 1\n"
            "KeyWait()\nGlobalFlag[4] = 1\n");
  dir.Write("input.txt", "menu 40044\nwait 60000\n");
  ASSERT_TRUE(RunProgram(dir, "", "ZUVORUN_BOX_ANSWERS=OK")) << dir.Read("out.log");
  auto saved = SavedSettings(dir);
  for (int flag = 1; flag <= 4; ++flag) EXPECT_EQ(saved->GlobalFlag[flag], 1) << "page " << flag;
}

// The save-slot watcher renames and ungreys the load items while the player
// has the pop-up menu open: a save made from the menu shows up in the load
// sub-menu of the next pop-up, whose slot then can be chosen. (The watcher
// and the open menu share one lock; the tsan preset runs this scene.)
TEST(MenuProgram, ASaveFromTheMenuIsOfferedByTheLoadMenuOpenedNext) {
  ScratchDir dir;
  dir.Write("start.zvs", "SaveEnableMode(1)\nLoadEnableMode(1)\nKeyWait()\nGlobalFlag[1] = GlobalFlag[1] + 1\n");
  // The pause lets the watcher's next look (every 100 ms) see the new slot.
  dir.Write("input.txt", "rclick 10 10\nmenu 48001\nrclick 10 10\nwait 1000\nmenu 49001\nclick 10 10\n");
  ASSERT_TRUE(RunProgram(dir, "", "ZUVORUN_BOX_ANSWERS=OK,OK,OK")) << dir.Read("out.log");
  ASSERT_GT(dir.Read("savedata.001").size(), 72u);
  // 確認 / ロードしますか？: the load item was there to be chosen.
  EXPECT_NE(dir.Read("boxes.log").find("\xE3\x83\xAD\xE3\x83\xBC\xE3\x83\x89\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x99\xE3\x81"
                                       "\x8B\xEF\xBC\x9F\tOK/Cancel\tOK"),
            std::string::npos)
      << dir.Read("boxes.log");
  EXPECT_EQ(SavedSettings(dir)->GlobalFlag[1], 1);  // the loaded game went on after its wait
}
