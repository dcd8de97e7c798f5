// The pop-up menu's commands on the main window: the AppState bytes they
// set, the waits they end, and a save that holds the game thread at the
// interpreter's gate while its box is open.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "base/app_state.h"
#include "base/texts.h"
#include "graphics/font.h"
#include "platform/glyph.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "script/engine.h"
#include "shell/main_window.h"
#include "shell/main_window_commands.h"
#include "shell/menu.h"
#include "shell/menu_texts.h"
#include "shell/slot_watcher.h"

namespace {

class EndHook : public classWindowMessageHook {
 public:
  EndHook() : classWindowMessageHook(kHookKindSelecter) {}
  void HandleMessage(classWindow&, uint32_t message, uintptr_t, intptr_t) override {
    if (message == win::WM_DESTROY) ++ended;
  }
  int ended = 0;
};

class MenuCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    theAppState.SetDefaults(nullptr);
    ASSERT_TRUE(VideoInit(VideoBackendKind::kHeadless));
    window = std::make_unique<classMainWindow>();
    HostSetWindowProc([w = window.get()](uint32_t m, uintptr_t wp, intptr_t lp) { return w->WindowProc(m, wp, lp); });
    ASSERT_TRUE(window->Create());
    // These tests change the slot service and the menus themselves; the
    // watcher that reads them has tests of its own.
    SaveSlotWatcher.Stop(1000);
    ASSERT_TRUE(WindowAddHook(*window, &hook));
    // The commands are tried without the slot files behind them; the
    // tests that need slots set the service they use.
    saved_slots = SaveSlots;
    SaveSlots = SaveSlotService{};
  }
  void TearDown() override {
    SaveSlots = saved_slots;
    WindowRemoveHook(*window, &hook);
    VideoQuit();
    window.reset();
    theAppState.SetDefaults(nullptr);
  }
  intptr_t Command(uint32_t id, intptr_t lParam = 0) { return window->WindowProc(win::WM_COMMAND, id, lParam); }

  std::unique_ptr<classMainWindow> window;
  EndHook hook;
  SaveSlotService saved_slots;
};

// The game thread's part: statements pass the gate until told to stop.
struct GameThreadAtGate {
  explicit GameThreadAtGate(classScriptEngine& e) : engine(e) {
    thread = std::thread([this] {
      engine.PauseGate.SetRunning(true);
      while (!stop.load()) {
        engine.PauseGate.Pass();
        statements.fetch_add(1);
      }
      engine.PauseGate.SetRunning(false);
    });
  }
  ~GameThreadAtGate() {
    stop = true;
    thread.join();
  }
  // Whether the thread runs no statement over a short look.
  bool Stopped() const {
    uint64_t before = statements.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return statements.load() == before;
  }
  // Whether the thread runs a statement again, waiting as long as a loaded
  // machine may take to schedule it.
  bool Runs() const {
    const uint64_t before = statements.load();
    for (int i = 0; i < kRunsLookMs && statements.load() == before; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return statements.load() != before;
  }
  static constexpr int kRunsLookMs = 10000;
  classScriptEngine& engine;
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> statements{0};
  std::thread thread;
};

int g_writes = 0;
int32_t g_write_slot = -1;
std::string g_write_comment;
bool g_held_in_box = false;
bool g_held_in_write = false;
GameThreadAtGate* g_game = nullptr;

bool RecordWrite(classScriptEngine&, int32_t slot, const std::string& comment) {
  ++g_writes;
  g_write_slot = slot;
  g_write_comment = comment;
  g_held_in_write = g_game && g_game->Stopped();
  return true;
}

int g_copies = 0;
bool RecordCopy(int32_t from, int32_t to, const std::string& comment) {
  g_copies += from == 0;
  g_write_slot = to;
  g_write_comment = comment;
  return true;
}

}  // namespace

TEST_F(MenuCommands, SettingsAndModes) {
  struct Case {
    uint32_t id;
    int32_t text_speed;
    int32_t effect_mode;
  };
  const Case cases[] = {{40012, 60, 2}, {40013, 30, 2}, {40014, 1, 2}, {40015, 0, 2},
                        {40021, 30, 0}, {40020, 30, 1}, {40019, 30, 2}};
  for (const Case& c : cases) {
    theAppState.text_speed = 30;
    theAppState.TransitionModeSetting = 2;
    EXPECT_EQ(Command(c.id), 0);
    EXPECT_EQ(theAppState.text_speed.load(), c.text_speed) << c.id;
    EXPECT_EQ(theAppState.TransitionModeSetting.load(), c.effect_mode) << c.id;
  }
  EXPECT_EQ(hook.ended, 0);

  // The modes toggle, and each change ends the wait in progress.
  Command(40016);
  Command(40024);
  Command(40044);
  EXPECT_TRUE(theAppState.skip_mode && theAppState.already_skip_mode && theAppState.auto_mode);
  EXPECT_EQ(hook.ended, 3);
  Command(40044);
  EXPECT_FALSE(theAppState.auto_mode);

  // Hiding the text window is posted for the waiting click.
  HostMessage m;
  while (HostPeekMessage(&m)) {
  }
  Command(40050);
  bool posted = false;
  while (HostPeekMessage(&m)) posted |= m.message == MSG_HIDE_TEXT_WINDOW;
  EXPECT_TRUE(posted);
}

TEST_F(MenuCommands, LoadingSlotThreeAsksThenRequestsItAndEndsTheWait) {
  BoxCapture boxes({win::IDCANCEL, win::IDOK});
  theAppState.load_allowed = false;  // the item is greyed: a command not chosen in the menu is refused
  Command(49003);
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_FALSE(theAppState.load_request);
  theAppState.load_allowed = true;
  Command(49003);
  EXPECT_FALSE(theAppState.load_request);
  EXPECT_EQ(hook.ended, 0);
  Command(49003);
  EXPECT_TRUE(theAppState.load_request);
  EXPECT_EQ(theAppState.load_slot.load(), 3);
  EXPECT_EQ(hook.ended, 1);
  ASSERT_EQ(boxes.Count(), 2u);
  EXPECT_EQ(boxes.Boxes()[1].caption, kConfirmCaption);
  EXPECT_EQ(boxes.Boxes()[1].text, kLoadQuestionText);
  EXPECT_EQ(boxes.Boxes()[1].type, static_cast<uint32_t>(win::MB_OKCANCEL));
}

// The box and the write happen while the game thread is stopped at the
// gate; afterwards it runs on.
TEST_F(MenuCommands, ASaveHoldsTheGameThreadAtTheGateAroundTheBoxAndTheWrite) {
  classScriptEngine& engine = MainScriptEngine;
  window->engine = &engine;
  SaveSlots.write = RecordWrite;
  theAppState.save_allowed = true;
  HostWindowSetCaption("Title");
  g_writes = 0;
  GameThreadAtGate game(engine);
  g_game = &game;
  g_held_in_box = false;
  MessageBoxSetBackend([&](const std::string& caption, const std::string&, uint32_t) {
    g_held_in_box = caption == "\xE7\xA2\xBA\xE8\xAA\x8D" && game.Stopped();  // 確認
    return win::IDOK;
  });
  Command(48002);
  MessageBoxSetBackend(nullptr);
  g_game = nullptr;
  EXPECT_TRUE(g_held_in_box);
  EXPECT_TRUE(g_held_in_write);
  EXPECT_EQ(g_writes, 1);
  EXPECT_EQ(g_write_slot, 2);
  EXPECT_EQ(g_write_comment, "Title");
  EXPECT_TRUE(engine.PauseGate.IsOpen());
  EXPECT_TRUE(game.Runs());
  window->engine = nullptr;
}

TEST_F(MenuCommands, SavesThatAreRefusedCancelledOrInsideASelection) {
  SaveSlots.write = RecordWrite;
  SaveSlots.copy_with_comment = RecordCopy;
  g_writes = g_copies = 0;
  BoxCapture boxes({win::IDCANCEL});
  theAppState.save_allowed = false;
  Command(48001);
  EXPECT_EQ(boxes.Count(), 0u);  // not allowed: no box, nothing written
  theAppState.save_allowed = true;
  Command(48001);  // cancelled
  EXPECT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, kSaveQuestionText);
  EXPECT_EQ(g_writes, 0);
  MainScriptEngine.select_state = 1;  // inside a selection: slot 0 is copied
  Command(48007);
  MainScriptEngine.select_state = 0;
  EXPECT_EQ(g_writes, 0);
  EXPECT_EQ(g_copies, 1);
  EXPECT_EQ(g_write_slot, 7);
  EXPECT_TRUE(MainScriptEngine.PauseGate.IsOpen());
}

TEST_F(MenuCommands, TheSlotMenusOfScriptsCloseHeadlessAndTheReturnToTitleIsAsked) {
  EXPECT_EQ(window->WindowProc(MSG_LOAD_MENU, 0, MakeLParam(10, 10)), 0);
  EXPECT_FALSE(theAppState.load_request);
  BoxCapture boxes({win::IDOK});
  Command(IDM_RETURN_TO_TITLE);
  EXPECT_TRUE(theAppState.reset_request);
  EXPECT_EQ(hook.ended, 1);
}

TEST_F(MenuCommands, AFontItemGivesItsFaceToEveryFontSlot) {
  GlyphRasteriserScope fake(GlyphRasteriserCreateFake());
  theMainMenus.font = MenuCreate();
  theMainMenus.font_count = 0;
  FontMenuEnumProc(theMainMenus, "@Vertical");
  FontMenuEnumProc(theMainMenus, "Mincho");
  Command(47001);
  for (const classFont& f : FontSlots) EXPECT_EQ(f.description.faceName, "Mincho");
  Command(47000);  // the vertical face was never listed: nothing changes
  EXPECT_EQ(FontSlots[15].description.faceName, "Mincho");
  for (classFont& f : FontSlots) f.description.faceName.clear();
}
