// Every command that holds the script (a wait, a fade the script waits for,
// a transition, a click wait, a selection, slow typing) gives way to the
// player and to the system: run with a long time, it ends soon after a
// termination request (as SIGTERM makes one) or a load chosen from the
// menu, and a save chosen from the menu is written while it holds.
// Run on the real clock with a headless main window on a UI thread of its
// own, the script on the runner's game thread, and the player's choices
// posted to the window as the pop-up menu posts them.
#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "audio/sound_fixtures.h"
#include "base/already.h"
#include "base/app_state.h"
#include "game/click_wait.h"
#include "game/game_commands.h"
#include "game/message.h"
#include "game/save.h"
#include "graphics/font.h"
#include "graphics/frame_sync.h"
#include "graphics/image_files.h"
#include "graphics/layer.h"
#include "layer_commands_fixture.h"
#include "platform/clock.h"
#include "platform/glyph.h"
#include "platform/movie_decoder.h"
#include "platform/termination.h"
#include "platform/window.h"
#include "script/engine.h"
#include "shell/main_window.h"
#include "shell/main_window_commands.h"
#include "shell/menu.h"
#include "sound_device_scope.h"
#include "tree_files.h"
#include "ui_thread_scene.h"

namespace {

using Clock = std::chrono::steady_clock;

// Long enough that a command which sleeps its whole time fails the test;
// the bound is far above the step of any wait (about 100 ms) and clear of
// a loaded machine or a sanitizer build.
constexpr int kLongMs = 30000;
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
// A sanitizer slows what follows the request (a movie decodes its frames
// through its sound's half-second fade-out) several times over.
constexpr int64_t kAnswersWithinMs = 10000;
#else
constexpr int64_t kAnswersWithinMs = 2000;
#endif

// Set by the probe the script calls just before the command.
std::atomic<bool> g_reached{false};
std::optional<ScriptValue> Reached(classScriptEngine&, int32_t, const ScriptArg*) {
  g_reached = true;
  return std::nullopt;
}

std::atomic<bool> g_saved{false};
std::atomic<bool> g_saved_inside{false};  // the command had not ended when the save was written
std::atomic<int64_t> g_saved_at_ns{0};

int64_t NowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

void RecordSave(classScriptEngine& engine) {
  g_saved_inside = engine.Flag[2] == 0;
  g_saved_at_ns = NowNs();
  g_saved = true;
}
bool RecordWrite(classScriptEngine& engine, int32_t, const std::string&) {
  RecordSave(engine);
  return true;
}
bool RecordCopy(int32_t, int32_t, const std::string&) {
  RecordSave(MainScriptEngine);
  return true;
}
bool RecordMenuCopy(int32_t, const std::string&) {
  RecordSave(MainScriptEngine);
  return true;
}
// What a termination request (SIGTERM, SIGINT, SIGHUP) becomes in the
// window's loop: a close that asks nothing.
void Terminate() { HostPostMessage(win::WM_CLOSE, kCloseWithoutAsking, 0); }

// A load read nothing: the run ends once the wait has given way.
bool LoadNothing(classScriptEngine&, int32_t) { return false; }

enum class Request { kTermination, kLoad, kSave };
const char* Name(Request r) {
  switch (r) {
    case Request::kTermination: return "a termination request";
    case Request::kLoad: return "a load from the menu";
    case Request::kSave: return "a save from the menu";
  }
  return "";
}

const std::string kLong = std::to_string(kLongMs);

// One blocking command: what the script does first, then the command.
struct Blocking {
  const char* name;
  std::string before;
  std::string command;
  // Saving is off while it waits (the menu's save item is grey): a save
  // chosen anyway is ignored at once, unwritten and without a box.
  bool saving_off = false;
};

void PrintTo(const Blocking& b, std::ostream* os) { *os << b.name; }

// Three cases on layer 20.
const std::string kCases = "{\n  Case(\"A\")\n  {\n  }\n  Case(\"B\")\n  {\n  }\n}\n";
const std::string kMouseCases = "{\n  MouseCase(0, 300, 100, 330)\n  {\n  }\n}\n";

const Blocking kBlocking[] = {
    {"Wait", "", "Wait(" + kLong + ")"},
    {"TimerWait", "TimerStart(3)\n", "TimerWait(3, " + kLong + ")"},
    {"CDWait", "", "CDWait(" + kLong + ")"},
    {"SoundStop", "SoundPlayLoop(1, \"long.wav\")\n", "SoundStop(1, " + kLong + ")"},
    {"SoundPlayWait", "SoundPlay(1, \"long.wav\")\n", "SoundPlayWait(1)"},
    {"GraphicScrollWait", "GraphicLoad(5, \"pic.png\")\nGraphicScroll(5, " + kLong + ", 300, 100)\n",
     "GraphicScrollWait(5)"},
    {"GraphicTransmittanceScrollWait", "GraphicLoad(5, \"pic.png\")\nGraphicTransmittanceScroll(5, 1000, " + kLong + ")\n",
     "GraphicTransmittanceScrollWait(5)"},
    {"SpriteMotionWait", "GraphicLoad(1, \"pic.png\")\nGraphicLoadHide(21, \"slow.zvg\")\nSpriteCreate(1, 3, 0, 0, 21, 0)\n",
     "SpriteMotionWait(1, 3)"},
    {"KeyWait", "", "KeyWait()"},
    // Slot 1 in a group of voices that a click stops: one plays.
    {"KeyVoiceWait", "SoundGroupSet(4, 1, 1)\nSoundGroupAutomodeSkipSet(4, 4)\nSoundPlay(1, \"long.wav\")\n",
     "KeyVoiceWait()"},
    {"KeyWaitNA", "", "KeyWaitNA()"},
    {"KeyWaitTTE", "", "KeyWaitTTE()"},
    {"KeyWaitTTELoop", "", "KeyWaitTTELoop()"},
    {"TextWindowInvisible", "", "TextWindowInvisible()", true},
    {"HistoryMode", "StrOut(\"a\")\nLF()\nPF(10)\n", "HistoryMode()", true},
    {"Select", "SelectPosition(20, 0, 0, 0, 30)\n", "Flag[9] = Select()\n" + kCases},
    {"SelectTTE", "SelectPosition(20, 0, 0, 0, 30)\n", "Flag[9] = SelectTTE()\n" + kCases},
    {"SelectTTELoop", "SelectPosition(20, 0, 0, 0, 30)\n", "Flag[9] = SelectTTELoop()\n" + kCases},
    {"MouseSelect", "", "Flag[9] = MouseSelect()\n" + kMouseCases},
    {"MouseSelectTTE", "", "Flag[9] = MouseSelectTTE()\n" + kMouseCases},
    {"MouseSelectTTELoop", "", "Flag[9] = MouseSelectTTELoop()\n" + kMouseCases},
    {"Transition", "", "Transition(2, " + kLong + ")"},
    {"UserTransition", "", "UserTransition(2, \"rule.png\", " + kLong + ")"},
    {"Effect", "", "Effect(5, " + kLong + ")"},
    {"StrOut", "TextSpeedSet(" + kLong + ")\n", "StrOut(\"abcdef\")"},  // typing at a very slow speed
    {"MoviePlay", "", "MoviePlay(\"long.avi\")"},
};

// Commands that wait but are not in the table, each with its reason.
const std::set<std::string> kLeftOut = {
    // The rhythm game, a mini-game that refuses saves with a box by design;
    // the rhythm scenes end it by a load and a quit (tests/game/rhythm_scenes_test.cpp).
    "GamePart_PlayMusic",
};

class BlockingCommands : public UiThreadScene, public ::testing::WithParamInterface<Blocking> {
 protected:
  GlyphRasteriserScope fake{GlyphRasteriserCreateFake()};
  SaveSlotService saved_slots = SaveSlots;
  bool (*saved_reader)(classScriptEngine&, int32_t) = ScriptLoadSlotReader;

  void SetUp() override {
    theAppState.SetDefaults(nullptr);
    theAppState.game_width = 640;
    theAppState.game_height = 480;
    theAppState.text_window_group_count = 1;
    theAppState.text_window_group = {10};
    FontSlots[0].description = FontDescription{};
    FontSlots[0].cellWidth = 24;
    FontSlots[0].cellHeight = 24;
    MessageOutput = MessageOutputState{};
    ClickWait = ClickWaitState{};
    GameCommandsRegister();
    MainWindowInstall();
    SaveSlots.write = RecordWrite;
    SaveSlots.copy_with_comment = RecordCopy;
    SaveSlots.copy_menu_point = RecordMenuCopy;
    SaveSlots.loadable = nullptr;
    ScriptLoadSlotReader = LoadNothing;
    FramePausePointHook = [] { MainScriptEngine.PauseGate.Pass(); };
    DirectSoundStart();
    run.AddFile("long.wav", sound_test::ConstantWave(44100 * 60, 1000));  // a minute
    std::vector<uint32_t> pixels(64 * 48, 0x2060A0);
    ASSERT_TRUE(WriteFramePng((run.dir().path() / "pic.png").string(), pixels, 64, 48));
    std::vector<uint32_t> rule(64 * 48);
    for (size_t i = 0; i < rule.size(); ++i) rule[i] = uint32_t(i % 64) * 0x040404;
    ASSERT_TRUE(WriteFramePng((run.dir().path() / "rule.png").string(), rule, 64, 48));
    WriteSlowSpriteZvg("slow.zvg");
    if (MovieDecoderAvailable()) {
      ASSERT_TRUE(MovieWriteSolid((run.dir().path() / "long.avi").string(), 32, 24, kLongMs / 100, 10, 0x0000FF, true));
    }
  }

  void TearDown() override {
    StopUi();
    MainScriptEngine.sound_manager.Clear();
    DirectSoundStop();
    FramePausePointHook = nullptr;
    SaveSlots = saved_slots;
    ScriptLoadSlotReader = saved_reader;
    LayerManagerDeleteAll(*theMainWindow.layer_manager);
    AlreadyStoreClear(AlreadyStore);
    MessageOutput = MessageOutputState{};
    ClickWait = ClickWaitState{};
    theAppState.SetDefaults(nullptr);
    UiThreadScene::TearDown();
  }

  // A sprite picture whose one pattern shows its first frame for the long
  // time, then its second: the animation lasts that long.
  void WriteSlowSpriteZvg(const std::string& name) {
    WriteSpriteZvg(run.dir(), name, std::vector<uint32_t>(8 * 4, kRed), 8, 4,
                   {{0, 0, 4, 4, kLongMs, 0, 0, 0}, {4, 0, 4, 4, 100, 4, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}});
  }

  void OnUiWindowCreated() override {
    theMainWindow.engine = &MainScriptEngine;
    classGraphicLayerManager& m = *theMainWindow.layer_manager;
    CriticalSectionGuard lock(LayerLock);
    LayerManagerDeleteAll(m);
    classGraphicLayer* window = LayerCreate(m, 10);
    window->visible = 1;
    window->textRect = SurfaceRect{0, 0, 240, 96};
    LayerTextHome(*window);
    LayerCreate(m, 20)->visible = 1;
    run.engine().text_window_layer_number = 10;
    run.engine().layer_manager = &m;
  }
  void OnUiWindowEnding() override { theMainWindow.engine = nullptr; }

  // Runs the command and sends the request once the script has come to it;
  // answers how long the run took to end after the request (a save: to be
  // written), in milliseconds.
  int64_t Answer(const Blocking& b, Request r) {
    StopUi();
    theAppState.quit_request = theAppState.load_request = theAppState.reset_request = false;
    theAppState.save_allowed = theAppState.load_allowed = false;  // the script allows both before the command
    theAppState.text_speed = 30;
    MainScriptEngine.Flag[2] = 0;
    AlreadyStoreClear(AlreadyStore);  // KeyWaitNA waits on lines not read before
    g_saved = false;
    // The input file pauses far longer than the command: nothing the input
    // does ends the wait.
    StartUi("wait 600000\n");
    if (r != Request::kTermination) run.QueueAnswer(win::IDOK);  // the save or load question
    std::atomic<int64_t> asked_at_ns{0};
    g_reached = false;
    ScopedCommand probe("DebugModeCheck", Reached);
    std::thread player([&] {
      while (!g_reached.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // The command starts right after the probe; a request that came
      // before it would only make the test pass too easily, never fail.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      asked_at_ns = NowNs();
      if (r == Request::kTermination) Terminate();
      if (r == Request::kLoad) HostPostMessage(win::WM_COMMAND, IDM_LOAD_FIRST + 1, 0);
      if (r == Request::kSave) {
        HostPostMessage(win::WM_COMMAND, IDM_SAVE_FIRST + 1, 0);
        // Once written (or long after; a second when saving is off), end the command.
        const Clock::time_point give_up =
            b.saving_off ? Clock::now() + std::chrono::seconds(1) : Clock::now() + std::chrono::seconds(60);
        while (!g_saved.load() && Clock::now() < give_up) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Terminate();
      }
    });
    const size_t boxes_before = run.Boxes().size();
    run.RunText(b.before + "SaveEnableMode(1)\nLoadEnableMode(1)\nDebugModeCheck()\n" + b.command + "\nFlag[2] = 1\n");
    const int64_t ended_ns = NowNs();
    player.join();
    if (r == Request::kSave && b.saving_off) {
      EXPECT_FALSE(g_saved.load());
      for (size_t i = boxes_before; i < run.Boxes().size(); ++i) ADD_FAILURE() << "a box: " << run.Boxes()[i].caption;
      return 0;
    }
    if (r == Request::kSave) {
      EXPECT_TRUE(g_saved.load());
      EXPECT_TRUE(g_saved_inside.load());
      return g_saved.load() ? (g_saved_at_ns.load() - asked_at_ns.load()) / 1000000 : INT64_MAX;
    }
    EXPECT_EQ(MainScriptEngine.Flag[2], 0);  // the command did not run out
    return (ended_ns - asked_at_ns.load()) / 1000000;
  }
};

// The commands the reference marks as waiting ("— **waits**").
std::set<std::string> DocumentedWaits() {
  std::set<std::string> names;
  const std::regex waits("^`([A-Za-z_0-9]+)\\(.*\\*\\*waits\\*\\*");
  for (const auto& entry : std::filesystem::directory_iterator(SourceFolder() / "docs/commands")) {
    std::ifstream in(entry.path());
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
      if (std::regex_search(line, m, waits)) names.insert(m[1]);
  }
  return names;
}

}  // namespace

TEST(BlockingCommandList, EveryWaitingCommandOfTheReferenceIsInTheTable) {
  const std::set<std::string> documented = DocumentedWaits();
  ASSERT_GT(documented.size(), 10u);
  std::set<std::string> covered(kLeftOut);
  for (const Blocking& b : kBlocking) covered.insert(b.name);
  for (const std::string& name : documented) EXPECT_TRUE(covered.count(name)) << name << " is not in the table";
}

TEST_P(BlockingCommands, EndsOrAnswersSoonAfterARequest) {
  const Blocking& b = GetParam();
  if (b.command.rfind("MoviePlay", 0) == 0 && !MovieDecoderAvailable()) GTEST_SKIP() << "built without the movie decoder";
  for (Request r : {Request::kTermination, Request::kLoad, Request::kSave}) {
    SCOPED_TRACE(std::string(b.name) + ", " + Name(r));
    EXPECT_LT(Answer(b, r), kAnswersWithinMs);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, BlockingCommands, ::testing::ValuesIn(kBlocking),
                         [](const ::testing::TestParamInfo<Blocking>& info) {
                           return std::string(info.param.name);
                         });
