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
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "menu_at_waits.h"
#include "scratch_dir.h"

namespace {

using namespace menu_at_waits;

class MenuAtWaits : public PlaysFromASavedSlot {
 protected:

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
      WritePlayFolder(dir_, p.folder, p.script, *saved_slot_);
      dir_.Write(p.folder + "/input.txt", p.input);
    }
    std::atomic<size_t> next{0};
    const auto worker = [&] {
      for (size_t i; (i = next.fetch_add(1)) < plays.size();)
        plays[i].ended = RunHeadless(dir_.path() / plays[i].folder);
    };
    std::vector<std::thread> workers;
    for (unsigned n = 0; n < std::max(2u, std::thread::hardware_concurrency()); ++n) workers.emplace_back(worker);
    for (std::thread& t : workers) t.join();
    for (Play& p : plays) {
      p.state = ReadPlayState(dir_, p.folder);
      p.ended = p.ended && p.state;
    }
  }
  std::string Read(const Play& p, const std::string& name) const { return dir_.Read(p.folder + "/" + name); }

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
    ExpectTheWaitWentOnAsTheItemSays(*p.state, w, EffectOf(rows[i].id), Read(p, "savedata.002"));
  }
}
