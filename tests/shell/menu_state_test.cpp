// The main window's menus: their items, the states they show for the
// game's modes, the font list, and the save-slot watcher's captions.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "base/app_state.h"
#include "graphics/window.h"
#include "platform/files.h"
#include "game/save.h"
#include "scratch_dir.h"
#include "script_runner.h"
#include "shell/main_window_commands.h"
#include "shell/menu.h"
#include "shell/slot_watcher.h"
#include "shell/startup.h"

namespace {

constexpr char kDashes[] = "---------------------------------------- ";

std::string Text(PopupMenu& m, uint32_t id) {
  MenuItem* item = MenuFindItem(m, id);
  return item ? item->text : "<missing>";
}

}  // namespace

TEST(MainMenus, ThePopUpCarriesEveryCommandAndTheTenSlots) {
  MainWindowMenus menus;
  MainMenusCreate(menus);
  PopupMenu& p = *menus.popup;
  for (uint32_t id : {40047u, 40046u, 40005u, 40006u, 40012u, 40013u, 40014u, 40015u, 40021u, 40020u, 40019u, 40050u,
                      40016u, 40024u, 40044u, 40023u, 40010u})
    EXPECT_NE(MenuFindItem(p, id), nullptr) << id;
  EXPECT_EQ(Text(p, 40010), "\x8F\x49\x97\xB9");  // 終了
  EXPECT_EQ(Text(p, 40047), "\x83\x8D\x81\x5B\x83\x68");  // ロード
  ASSERT_EQ(MenuFindItem(p, 40046)->sub, menus.save);
  ASSERT_EQ(MenuFindItem(p, 40047)->sub, menus.load);
  ASSERT_EQ(menus.save->items.size(), 10u);
  EXPECT_EQ(Text(p, 48001), std::string("01: ") + kDashes);
  EXPECT_EQ(Text(p, 49010), std::string("10: ") + kDashes);
  MainMenusDestroy(menus);
}

TEST(MainMenus, ItemStatesFollowTheModes) {
  struct Case {
    const char* what;
    MenuStateInputs in;
    std::vector<uint32_t> checked;
    std::vector<uint32_t> grey;
  };
  MenuStateInputs base;  // window, depth 32, speed 30, effects 2, nothing allowed
  auto with = [&](auto change) {
    MenuStateInputs in = base;
    change(in);
    return in;
  };
  const Case cases[] = {
      {"defaults", base, {40006, 40013, 40019}, {40046, 40047}},
      {"full screen during a movie", with([](MenuStateInputs& i) { i.full_screen = true, i.movie_playing = true; }),
       {40005, 40013, 40019}, {40005, 40006, 40046, 40047}},
      {"8-bit display", with([](MenuStateInputs& i) { i.display_depth = 8; }), {40006, 40013, 40019},
       {40006, 40046, 40047}},
      {"slow, effects fast", with([](MenuStateInputs& i) { i.text_speed = 60, i.effect_mode = 0; }), {40006, 40012, 40021},
       {40046, 40047}},
      {"speed 9, effects halved", with([](MenuStateInputs& i) { i.text_speed = 9, i.effect_mode = 1; }),
       {40006, 40014, 40020}, {40046, 40047}},
      {"no wait, no effects", with([](MenuStateInputs& i) { i.text_speed = 0, i.effect_mode = -1; }), {40006, 40015},
       {40046, 40047}},
      {"modes on, saving allowed",
       with([](MenuStateInputs& i) {
         i.skip_mode = i.already_skip_mode = i.auto_mode = true;
         i.save_allowed = i.load_allowed = true;
       }),
       {40006, 40013, 40019, 40016, 40024, 40044}, {}},
      {"frame cannot be skipped", with([](MenuStateInputs& i) { i.skip_mode = true, i.skip_forbidden = true; }),
       {40006, 40013, 40019, 40016}, {40016, 40024, 40046, 40047}},
  };
  const uint32_t all[] = {40005, 40006, 40012, 40013, 40014, 40015, 40019, 40020, 40021,
                          40016, 40024, 40044, 40046, 40047, 40050, 40023, 40010};
  for (const Case& c : cases) {
    MainWindowMenus menus;
    MainMenusCreate(menus);
    MainMenuRefresh(*menus.popup, c.in);
    for (uint32_t id : all) {
      MenuItem* item = MenuFindItem(*menus.popup, id);
      ASSERT_NE(item, nullptr);
      bool want_checked = std::find(c.checked.begin(), c.checked.end(), id) != c.checked.end();
      bool want_grey = std::find(c.grey.begin(), c.grey.end(), id) != c.grey.end();
      EXPECT_EQ(item->checked, want_checked) << c.what << " " << id;
      EXPECT_EQ(item->grayed, want_grey) << c.what << " " << id;
    }
  }
}

TEST(MainMenus, TheFontMenuTakesTheFirstThousandFacesWithoutVerticalOnes) {
  MainWindowMenus menus;
  menus.font = MenuCreate();
  int calls = 0;
  for (int i = 0; i < 1200; ++i) {
    std::string face = (i == 1 ? "@Face" : "Face") + std::to_string(i);
    if (!FontMenuEnumProc(menus, face)) break;
    ++calls;
  }
  EXPECT_EQ(calls, 1000);
  EXPECT_EQ(menus.font_count, 1000);
  ASSERT_EQ(menus.font->items.size(), 999u);  // the vertical face is counted, not listed
  EXPECT_EQ(menus.font->items[0].id, 47000u);
  EXPECT_EQ(menus.font->items[1].id, 47002u);
  EXPECT_EQ(menus.font->items[1].text, "Face2");
  EXPECT_EQ(menus.font->items.back().id, 47999u);
}

TEST(MainMenus, SlotLabels) {
  LocalTime t;
  t.year = 2026, t.month = 3, t.day = 4, t.hour = 5, t.minute = 6;
  EXPECT_EQ(SaveSlotLabel(2, true, &t, "comment"), "02:[ 2026/03/04 05:06 ]    comment");
  EXPECT_EQ(SaveSlotLabel(10, true, nullptr, "c"), "10: c");
  EXPECT_EQ(SaveSlotLabel(3, false, &t, "ignored"), std::string("03: ") + kDashes);
  EXPECT_EQ(SaveSlotLabel(1, true, &t, std::string(300, 'x')).size(), 27u + 256u);
}

namespace {

// Slot files of the save folder, their comment being the file's contents.
bool InfoFromFiles(int32_t slot, SaveSlotInfo* out) {
  std::string name = SaveSlotFileName(slot);
  if (!FileExists(name)) return false;
  out->exists = true;
  out->time_known = GetFileTimes(name, nullptr, nullptr, &out->write_time);
  std::vector<uint8_t> bytes;
  ReadWholeFile(name, bytes);
  out->comment.assign(bytes.begin(), bytes.end());
  return true;
}

}  // namespace

// The watcher looks in the save folder (not the working folder) and
// compares whole captions: a new comment with the same minute is noticed.
TEST(SaveSlotWatcher, NoticesANewSaveFileAndAChangedCommentInTheSaveFolder) {
  ScratchDir dir;
  std::string saved_dir = theAppState.SaveDataDirectory;
  theAppState.SaveDataDirectory = (dir.path() / "save").string() + "/";
  SaveSlotService saved = SaveSlots;
  SaveSlots.info = InfoFromFiles;
  MainWindowMenus menus;
  MainMenusCreate(menus);
  SaveSlotWatch watch;

  EXPECT_EQ(SaveSlotWatcherPass(menus, watch), 10);  // first look: every caption set
  EXPECT_TRUE(MenuFindItem(*menus.load, 49002)->grayed);
  EXPECT_EQ(SaveSlotWatcherPass(menus, watch), 0);

  dir.Write("savedata.002", "in the working folder");  // not the save folder
  EXPECT_EQ(SaveSlotWatcherPass(menus, watch), 0);

  dir.Write("save/savedata.002", "first");
  EXPECT_EQ(SaveSlotWatcherPass(menus, watch), 1);
  std::string label = MenuFindItem(*menus.load, 49002)->text;
  EXPECT_EQ(label.substr(0, 5), "02:[ ");
  EXPECT_EQ(label.substr(label.size() - 9), "    first");
  EXPECT_FALSE(MenuFindItem(*menus.load, 49002)->grayed);
  EXPECT_EQ(MenuFindItem(*menus.save, 48002)->text, label);

  dir.Write("save/savedata.002", "second");
  EXPECT_EQ(SaveSlotWatcherPass(menus, watch), 1);
  EXPECT_EQ(MenuFindItem(*menus.load, 49002)->text.substr(27), "second");

  SaveSlots = saved;
  theAppState.SaveDataDirectory = saved_dir;
}

// The menus' own look at the save files: a good save shows its date and
// comment and can be loaded; a file that is no whole save keeps its date,
// shows 破損したセーブデータ in place of a comment and its load item is grey
// (its save item stays, so that the player may save over it).
TEST(SaveSlotWatcher, ADamagedSaveIsMarkedAndCannotBeChosenForLoading) {
  ScriptRunner run;
  const std::string saved_dir = theAppState.SaveDataDirectory;
  theAppState.SaveDataDirectory.clear();
  const SaveSlotService saved = SaveSlots;
  SaveServicesInstall();
  ASSERT_NE(run.PushRunningFrame(), nullptr);
  ASSERT_TRUE(SaveDataWriteSlotComment(1, "kept"));
  run.dir().Write("savedata.002", run.dir().Read("savedata.001").substr(0, 300));
  run.dir().Write("savedata.003", std::string(100, 'x'));
  MainWindowMenus menus;
  MainMenusCreate(menus);
  SaveSlotWatch watch;
  SaveSlotWatcherPass(menus, watch);

  const std::string mark = "\x94\x6A\x91\xB9\x82\xB5\x82\xBD\x83\x5A\x81\x5B\x83\x75\x83\x66\x81\x5B\x83\x5E";
  const struct Row {
    uint32_t slot;
    std::string comment;
    bool loadable;
  } rows[] = {{1, "kept", true}, {2, mark, false}, {3, mark, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.slot);
    const std::string label = Text(*menus.load, IDM_LOAD_FIRST + r.slot);
    EXPECT_EQ(label.substr(0, 5), "0" + std::to_string(r.slot) + ":[ ");
    EXPECT_EQ(label.substr(27), r.comment);
    EXPECT_EQ(Text(*menus.save, IDM_SAVE_FIRST + r.slot), label);
    EXPECT_EQ(MenuFindItem(*menus.load, IDM_LOAD_FIRST + r.slot)->grayed, !r.loadable);
    EXPECT_FALSE(MenuFindItem(*menus.save, IDM_SAVE_FIRST + r.slot)->grayed);
  }
  // Mended in place, the slot is offered again at the next look.
  run.dir().Write("savedata.002", run.dir().Read("savedata.001"));
  EXPECT_EQ(SaveSlotWatcherPass(menus, watch), 1);
  EXPECT_FALSE(MenuFindItem(*menus.load, IDM_LOAD_FIRST + 2)->grayed);
  SaveSlots = saved;
  theAppState.SaveDataDirectory = saved_dir;
}

namespace {

// The menus' own look at the save files, counted.
bool (*g_real_info)(int32_t, SaveSlotInfo*) = nullptr;
int g_info_calls = 0;
bool CountedInfo(int32_t slot, SaveSlotInfo* out) {
  ++g_info_calls;
  return g_real_info(slot, out);
}

// A pass of the watcher on a thread of its own; false when it has not ended
// after a generous while (then a writer opens the FIFO so that the pass ends
// and the test can fail instead of hanging).
bool PassEnds(MainWindowMenus& menus, SaveSlotWatch& watch, const std::string& fifo) {
  auto pass = std::async(std::launch::async, [&] { SaveSlotWatcherPass(menus, watch); });
  if (pass.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return true;
  const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  pass.wait();
  if (fd >= 0) ::close(fd);
  return false;
}

}  // namespace

// The watcher reads a slot's file only when its stamp (size, times, inode)
// changed: an idle game reads nothing, a save rewritten in place at the same
// size is noticed, and a FIFO named like a slot is shown as a damaged save
// without being opened (an open would wait for a writer).
TEST(SaveSlotWatcher, ReadsASlotOnlyWhenItsFileChangedAndNeverOpensAFifo) {
  ScriptRunner run;
  const std::string saved_dir = theAppState.SaveDataDirectory;
  theAppState.SaveDataDirectory.clear();
  const SaveSlotService saved = SaveSlots;
  SaveServicesInstall();
  g_real_info = SaveSlots.info;
  SaveSlots.info = CountedInfo;
  g_info_calls = 0;
  ASSERT_NE(run.PushRunningFrame(), nullptr);
  ASSERT_TRUE(SaveDataWriteSlotComment(2, "aaaa"));
  MainWindowMenus menus;
  MainMenusCreate(menus);
  SaveSlotWatch watch;

  EXPECT_EQ(SaveSlotWatcherPass(menus, watch), 10);
  EXPECT_EQ(g_info_calls, 10);
  EXPECT_EQ(Text(*menus.load, IDM_LOAD_FIRST + 2).substr(27), "aaaa");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SaveSlotWatcherPass(menus, watch), 0);
  EXPECT_EQ(g_info_calls, 10);  // nothing changed: nothing read

  // The same file, the same size, another comment, written in place; its
  // write time moves on as any write's does.
  const std::filesystem::path slot2 = run.dir().path() / "savedata.002";
  std::string bytes = run.dir().Read("savedata.002");
  const size_t at = bytes.find("aaaa");
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, 4, "bbbb");
  const auto written = std::filesystem::last_write_time(slot2);
  { std::ofstream(slot2, std::ios::binary | std::ios::in | std::ios::out) << bytes; }
  std::filesystem::last_write_time(slot2, written + std::chrono::seconds(2));
  EXPECT_EQ(SaveSlotWatcherPass(menus, watch), 1);
  EXPECT_EQ(g_info_calls, 11);
  EXPECT_EQ(Text(*menus.load, IDM_LOAD_FIRST + 2).substr(27), "bbbb");
  EXPECT_FALSE(MenuFindItem(*menus.load, IDM_LOAD_FIRST + 2)->grayed);

  // A FIFO with no writer in slot 5: shown as damaged, its load item grey.
  const std::string fifo = (run.dir().path() / "savedata.005").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_TRUE(PassEnds(menus, watch, fifo));
  const std::string mark = "\x94\x6A\x91\xB9\x82\xB5\x82\xBD\x83\x5A\x81\x5B\x83\x75\x83\x66\x81\x5B\x83\x5E";
  EXPECT_EQ(Text(*menus.load, IDM_LOAD_FIRST + 5).substr(27), mark);
  EXPECT_TRUE(MenuFindItem(*menus.load, IDM_LOAD_FIRST + 5)->grayed);
  EXPECT_EQ(Text(*menus.load, IDM_LOAD_FIRST + 2).substr(27), "bbbb");

  SaveSlots = saved;
  theAppState.SaveDataDirectory = saved_dir;
}

// The thread itself: started and stopped, it fills the shared menus.
TEST(SaveSlotWatcher, TheThreadRenamesTheSharedMenusUntilStopped) {
  SaveSlotService saved = SaveSlots;
  SaveSlots.info = [](int32_t slot, SaveSlotInfo* out) {
    out->exists = slot == 4;
    out->comment = "four";
    return true;
  };
  MainMenusCreate(theMainMenus);
  classThread watcher;
  ASSERT_TRUE(watcher.StartWith(SaveSlotWatcherProc));
  auto shown = [] {
    std::lock_guard guard(theMainMenus.load->lock);
    return MenuFindItem(*theMainMenus.load, 49004)->text == "04: four";
  };
  for (int i = 0; i < 5000 && !shown(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(watcher.Stop(1000), kThreadWaitDone);
  std::lock_guard guard(theMainMenus.load->lock);
  EXPECT_EQ(MenuFindItem(*theMainMenus.load, 49004)->text, "04: four");
  SaveSlots = saved;
}
