// The pop-up menu's items that open a window of their own (the question of
// a save, a load, the return to the title and the exit), chosen at every
// kind of wait that takes the player's input, in a real SDL window: zuvorun
// runs with its SDL window on an X server of its own, and the test plays it
// as a person would, through the server's own pointer and keys (XTest). It
// waits for what the screen shows at each step: the game's window, a mark
// the script puts up just before each wait (and, as the wait begins to
// listen, the picture the game writes of it), each level of the menu and
// the row highlighted under the pointer, the question's window with the
// keyboard. The item is chosen with the pointer, and each question is
// answered both ways, Return (OK) and Escape (Cancel). Afterwards the wait must go on as the answer says,
// or still take the player's click, exactly as in the headless check
// (menu_at_waits_test.cpp); what the game left in System.dat tells. Where
// the wait goes on, the keyboard is back with the game's window, and
// nothing of the menu or the question is left on its picture.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "menu_at_waits.h"
#include "platform/sjis.h"
#include "program_end.h"
#include "base/texts.h"
#include "shell/menu_texts.h"
#include "shell/startup_texts.h"
#include "x_screen.h"

extern char** environ;

namespace {

using namespace menu_at_waits;
using Clock = std::chrono::steady_clock;

// How long one step of a game may take before the test gives up on it: a
// window to appear, the game to end. Generous for sanitized builds on a
// loaded machine; a game that plays as it should never comes near it.
constexpr auto kStepLimit = std::chrono::seconds(30);
// How often the screen is looked at while a step waits.
constexpr auto kLookEvery = std::chrono::milliseconds(5);

// ---- The marks of the waits ----

// Just before each wait statement the script puts up a small square at the
// top right of the screen, a colour for each wait of the script and a
// place for each run of it (a return to the title runs it again): when the
// square shows, the game is at that wait.
constexpr const char* kWaitStatements[] = {"KeyWait(", "Select(", "MouseSelect(", "HistoryMode(",
                                           "TextWindowInvisible(", "CDWait("};
constexpr uint32_t kMarkColours[] = {0xE02010, 0x10C040};
constexpr int kMarkSize = 16;
constexpr int kMarkLayer = 90;

int MarkX(int run) { return kScreenWidth - 20 * run; }

// The script with the marks put in before its waits.
std::string MarkedScript(const std::string& script) {
  std::istringstream in(script);
  std::string out, line;
  int waits = 0;
  while (std::getline(in, line)) {
    for (const char* statement : kWaitStatements)
      if (line.rfind(statement, 0) == 0) {
        out += "GraphicLoad(" + std::to_string(kMarkLayer) + ", \"mark" + std::to_string(++waits) +
               ".png\", " + std::to_string(kScreenWidth) + " - 20 * GlobalFlag[" + std::to_string(kRuns) +
               "], 0)\n";
        break;
      }
    out += line + "\n";
  }
  return out;
}

// The point of a "click X Y" input line.
bool ClickPoint(const std::string& line, int* x, int* y) { return std::sscanf(line.c_str(), "click %d %d", x, y) == 2; }

// The colour of the pop-up menu's highlighted row, from a few pixels in
// from its window's left edge.
constexpr uint32_t kMenuHighlight = 0x0060C8;
constexpr int kMenuRowInset = 4;

// Where the rows to an item of the pop-up menu are: for each level from
// the top, the middle of the item's row below the top of the level's
// window, laid out as the menu lays it out. Empty when the menu has no
// such item.
std::vector<int> RowsTo(uint32_t id) {
  MainWindowMenus menus;
  MainMenusCreate(menus);
  std::vector<int> rows;
  std::function<bool(PopupMenu&)> find = [&](PopupMenu& m) {
    MenuNav nav;
    MenuMetrics metrics;
    metrics.screen_width = metrics.screen_height = 1 << 14;  // room for every row
    MenuNavOpen(nav, m, 0, 0, metrics);
    for (int i = 0; i < static_cast<int>(m.items.size()); ++i) {
      const MenuItem& item = m.items[i];
      if (item.separator || (item.id != id && !item.sub)) continue;
      const MenuRect r = MenuItemRect(nav, 0, i);
      rows.push_back(r.y - nav.levels[0].y + r.h / 2);
      if (!item.sub || find(*item.sub)) return true;
      rows.pop_back();
    }
    return false;
  };
  {
    std::lock_guard guard(menus.popup->lock);
    if (!find(*menus.popup)) rows.clear();
  }
  MainMenusDestroy(menus);
  return rows;
}

// The question an item asks (Shift-JIS).
const char* QuestionOf(uint32_t id) {
  switch (EffectOf(id)) {
    case Effect::kSave: return kSaveQuestionText;
    case Effect::kLoad: return kLoadQuestionText;
    case Effect::kTitle: return kReturnToTitleText;
    case Effect::kQuit: return kExitQuestionText;
    default: return "";
  }
}

// The items of the pop-up menu that open a window at a wait.
std::vector<uint32_t> ItemsThatOpenAWindow(bool save_allowed) {
  std::vector<uint32_t> ids;
  for (uint32_t id : EnabledItems(save_allowed))
    if (*QuestionOf(id)) ids.push_back(id);
  return ids;
}

// ---- One game played in a window ----

// Where the game writes the picture it shows as each wait starts taking the
// player's input (ZUVORUN_FRAMES), below its folder: the pictures written
// tell how many times a wait has begun to listen.
constexpr char kFramesFolder[] = "frames";

// zuvorun started in a folder on a display, its output in out.log; killed
// if it is still running when the object goes.
class Program {
 public:
  Program(const std::filesystem::path& folder, const std::string& display) {
    const std::string command = "cd '" + folder.string() + "' && exec env DISPLAY=" + display + " ZUVORUN_FRAMES=" +
                                kFramesFolder + " ZUVORUN_VIDEO=sdl SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 '" +
                                ZuvorunPath().string() + "' >out.log 2>&1";
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    if (::posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
  }
  ~Program() {
    if (Running()) {
      ::kill(pid_, SIGKILL);
      Reap(0);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool Running() {
    if (pid_ > 0 && !ended_) Reap(WNOHANG);
    return pid_ > 0 && !ended_;
  }
  // Ended by itself with status 0.
  bool EndedWell() const { return ended_ && WIFEXITED(status_) && WEXITSTATUS(status_) == 0; }
  int Status() const { return status_; }

 private:
  void Reap(int flags) {
    if (::waitpid(pid_, &status_, flags) == pid_) ended_ = true;
  }
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = -1;
};

// What a row does: at a wait, the item chosen and the question's answer.
struct Row {
  const WaitKind* wait;
  uint32_t id;
  bool ok;  // Return (OK), else Escape (Cancel)
  std::string Name() const {
    return std::string(wait->name) + ", menu " + std::to_string(id) + ", answered " + (ok ? "OK" : "Cancel");
  }
};

// The questions a row's game asks, in order, as its output names them
// ("[caption] text"): the item's, then the exit's where the game ends
// after a load or a return to the title.
std::vector<std::string> Questions(const Row& row) {
  const auto question = [](const char* text) { return "[" + SjisToUtf8(kConfirmCaption) + "] " + SjisToUtf8(text); };
  std::vector<std::string> questions{question(QuestionOf(row.id))};
  if (row.ok && (EffectOf(row.id) == Effect::kLoad || EffectOf(row.id) == Effect::kTitle))
    questions.push_back(question(kExitQuestionText));
  return questions;
}

// The questions the game's output names.
std::vector<std::string> QuestionsAsked(const std::string& out) {
  constexpr char kLine[] = "zuvorun: message box ";
  std::vector<std::string> asked;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(kLine, 0) == 0) asked.push_back(line.substr(std::strlen(kLine), line.rfind(" (") - std::strlen(kLine)));
  return asked;
}

// The player at one game: every step waits for what the screen shows, and
// a step that does not come is written into the trace and ends the game.
class Player {
 public:
  Player(Program& program, XPlayer& x, const std::filesystem::path& folder, std::string* trace)
      : program_(program), x_(x), frames_(folder / kFramesFolder), trace_(trace) {}

  // Waits until `shown` holds; false (and the trace says what was awaited)
  // when the game ended or the step took too long.
  bool Until(const std::string& what, const std::function<bool()>& shown) {
    const auto until = Clock::now() + kStepLimit;
    for (;;) {
      const bool running = program_.Running();  // before the look: the end may be what is awaited
      if (shown()) {
        *trace_ += "seen: " + what + "\n";
        return true;
      }
      if (!running) {
        *trace_ += "the game ended (status " + std::to_string(program_.Status()) + ") before: " + what + "\n";
        return false;
      }
      if (Clock::now() > until) {
        *trace_ += "not seen in time: " + what + "\n" + Screen();
        return false;
      }
      std::this_thread::sleep_for(kLookEvery);
    }
  }

  // What the screen shows: its windows and which has the keyboard.
  std::string Screen() const {
    std::string text = "the keyboard with " + std::to_string(x_.Focus()) + "; the windows:";
    for (const XShownWindow& w : x_.ShownWindows())
      text += " " + std::to_string(w.id) + " " + std::to_string(w.width) + "x" + std::to_string(w.height) + "+" +
              std::to_string(w.x) + "+" + std::to_string(w.y) + (w.override_redirect ? " (pop-up)" : "") + ";";
    return text + "\n";
  }

  // The game's window (640 x 480, placed by the game itself) and where it is.
  bool FindGameWindow() {
    return Until("the game's window", [&] {
      for (const XShownWindow& w : x_.ShownWindows())
        if (!w.override_redirect && w.width == kScreenWidth && w.height == kScreenHeight) {
          game_ = w;
          return true;
        }
      return false;
    });
  }

  bool ShowsMark(int run, int wait) {
    return Until("the mark of wait " + std::to_string(wait) + " of run " + std::to_string(run), [&] {
      uint32_t c = 0;
      return Colour(MarkX(run) + kMarkSize / 2, kMarkSize / 2, &c) && c == kMarkColours[wait - 1];
    });
  }

  // A point of the game window.
  bool Colour(int x, int y, uint32_t* c) { return x_.Colour(game_.x + x, game_.y + y, c); }
  void Click(int x, int y, int button) {
    *trace_ += (button == 1 ? "click " : "right click ") + std::to_string(x) + " " + std::to_string(y) + "\n";
    x_.Click(game_.x + x, game_.y + y, button);
  }
  void Key(const std::string& name) {
    *trace_ += "key " + name + "\n";
    x_.Key(name);
  }
  // A "click X Y" input line of the wait table.
  bool ClickLine(const std::string& line) {
    int x = 0, y = 0;
    if (!ClickPoint(line, &x, &y)) return false;
    Click(x, y, 1);
    return true;
  }

  // The windows shown now other than the game's.
  std::vector<XShownWindow> Others() {
    std::vector<XShownWindow> others;
    for (const XShownWindow& w : x_.ShownWindows())
      if (w.id != game_.id) others.push_back(w);
    return others;
  }

  // Brings the game to the wait: its marks, and the clicks before the
  // last of them. The mark goes up just before the wait's statement, and a
  // selection has work to do before it takes the player's input (its own
  // save among it, slow on a loaded disk): a click meanwhile is not the
  // wait's. So each wait is also awaited until it listens, as the pictures
  // written at the start of each wait tell.
  bool ComeToTheWait(const WaitKind& w) {
    if (!ShowsMark(1, 1) || !Listens(1)) return false;
    if (w.before.empty()) return true;
    return ClickLine(w.before) && ShowsMark(1, 2) && Listens(2);
  }

  // The game's waits have begun to listen `n` times in all.
  bool Listens(int n) {
    return Until("wait " + std::to_string(n) + " taking the player's input", [&] {
      std::error_code ec;
      int written = 0;
      for (const auto& entry : std::filesystem::directory_iterator(frames_, ec))
        written += entry.path().filename().string().rfind("frame_", 0) == 0;
      return written >= n;
    });
  }

  // The game's picture where the menus and the question come: under the
  // first level, under the sub-menus (they open to its left here, where
  // the screen has no room on its right), and in the middle.
  std::vector<uint32_t> Picture() {
    std::vector<uint32_t> colours;
    for (const auto& p : {std::pair{kMenuX + 50, kMenuY + 50}, std::pair{100, 250}, std::pair{320, 240}}) {
      uint32_t c = 0;
      colours.push_back(Colour(p.first, p.second, &c) ? c : 0xFFFFFFFFu);
    }
    return colours;
  }

  // Opens the pop-up menu and chooses the item with the pointer: to the
  // item's row in each level as it appears (a row that carries a sub-menu
  // opens it), and a click. False when a step did not come.
  bool Choose(uint32_t id) {
    Click(kMenuX, kMenuY, 3);
    const std::vector<int> rows = RowsTo(id);
    for (size_t k = 0; k < rows.size(); ++k) {
      XShownWindow level;
      // A level: a pop-up window of the game's, the first at the click, a
      // sub-menu beside it, as high as the rows it holds (the input method
      // may show small pop-up windows of its own). Windows, not their ids:
      // a level may be shown in a new window as it settles.
      if (!Until("level " + std::to_string(k + 1) + " of the pop-up menu", [&] {
            for (const XShownWindow& w : Others()) {
              const bool at_the_click = w.x == game_.x + kMenuX && w.y == game_.y + kMenuY;
              if (w.override_redirect && (k == 0 ? at_the_click : w.x != game_.x + kMenuX && w.height > rows[k])) {
                level = w;
                return true;
              }
            }
            return false;
          }))
        return false;
      seen_.insert(level.id);
      const int x = level.x + level.width / 2, y = level.y + rows[k];
      *trace_ += "pointer to row " + std::to_string(rows[k]) + " of level " + std::to_string(k + 1) + "\n";
      x_.MovePointer(x, y);
      if (k + 1 == rows.size()) {
        // The player sees the row highlighted under the pointer, and clicks.
        if (!Until("the row highlighted", [&] {
              uint32_t c = 0;
              return x_.Colour(level.x + kMenuRowInset, y, &c) && c == kMenuHighlight;
            }))
          return false;
        *trace_ += "click\n";
        x_.Click(x, y, 1);
      }
    }
    return !rows.empty();
  }

  // Answers the question that comes: OK with Return, Cancel with Escape.
  bool Answer(bool ok) {
    // The question's window: a new one, neither the game's nor a menu's.
    XShownWindow box;
    if (!Until("the question's window", [&] {
          for (const XShownWindow& w : Others()) {
            if (w.override_redirect) seen_.insert(w.id);  // a sub-menu
            if (!seen_.count(w.id)) {
              box = w;
              return true;
            }
          }
          return false;
        }))
      return false;
    seen_.insert(box.id);
    // The question takes the keyboard, as a box does: the player answers
    // with a key.
    if (!Until("the question's window with the keyboard", [&] { return x_.Focus() == box.id; })) return false;
    Key(ok ? "Return" : "Escape");
    return Until("the question's window gone", [&] {
      for (const XShownWindow& w : Others())
        if (w.id == box.id) return false;
      return true;
    });
  }

  // The game's window has the keyboard again: the player's keys reach the
  // wait.
  bool KeyboardBack() {
    return Until("the game's window with the keyboard", [&] { return x_.Focus() == game_.id; });
  }

  // Waits for the game to end by itself.
  bool Ends() {
    return Until("the game's end", [&] { return !program_.Running(); });
  }

 private:
  Program& program_;
  XPlayer& x_;
  std::filesystem::path frames_;
  std::string* trace_;
  XShownWindow game_;
  std::set<unsigned long> seen_;  // the windows of the menus and questions so far
};

// What a row's game left.
struct Played {
  bool displayed = false;  // an X server could be started for it
  bool ended = false;      // the game ended by itself with status 0
  std::string trace;       // what the player did and saw
};

// Plays one row's game in its folder on an X server of its own.
Played PlayRow(const std::filesystem::path& folder, const Row& row) {
  Played played;
  VirtualDisplay display;
  if (display.Name().empty()) return played;
  played.displayed = true;
  Program program(folder, display.Name());
  XPlayer x(display.Name());
  if (!x.Ready()) {
    played.trace = "no connection to the display, or no XTest there\n";
    return played;
  }
  Player player(program, x, folder, &played.trace);
  const WaitKind& w = *row.wait;
  const Effect effect = row.ok ? EffectOf(row.id) : Effect::kGoesOn;
  std::vector<uint32_t> picture;
  bool played_through = player.FindGameWindow() && player.ComeToTheWait(w);
  if (played_through) picture = player.Picture();
  played_through = played_through && player.Choose(row.id) && player.Answer(row.ok);
  if (played_through) {
    switch (effect) {
      case Effect::kQuit: break;
      case Effect::kLoad:  // the loaded game ends itself, asking the player first
        played_through = player.Answer(true);
        break;
      case Effect::kTitle:  // the script runs again; the player leaves the game there
        played_through = player.ShowsMark(2, 1) && player.KeyboardBack();
        if (played_through) player.Key("Escape");
        played_through = played_through && player.Answer(true);
        break;
      default:  // the wait goes on: the player sees the game as it was, and clicks
        played_through = player.KeyboardBack() &&
                         player.Until("the game's picture as before the menu", [&] { return player.Picture() == picture; }) &&
                         player.ClickLine(w.finish);
        break;
    }
  }
  played_through = played_through && player.Ends();
  played.ended = played_through && program.EndedWell();
  return played;
}

using MenuAtWaitsSdl = PlaysFromASavedSlot;

}  // namespace

// Every item that opens a window, at every kind of wait that takes the
// player's input, its question answered OK and Cancel.
TEST_F(MenuAtWaitsSdl, EveryItemThatOpensAWindowLetsTheWaitGoOnAsItsAnswerSays) {
#if !ZUVO_HAVE_XTEST
  GTEST_SKIP() << "built without the XTest extension's library: no input can be sent to a display";
#endif
  if (!CanRunXvfb()) GTEST_SKIP() << "Xvfb is not installed";
  const std::vector<WaitKind> waits = WaitKinds();
  std::vector<Row> rows;
  for (const WaitKind& w : waits)
    for (uint32_t id : ItemsThatOpenAWindow(w.save_allowed))
      for (bool ok : {true, false}) rows.push_back({&w, id, ok});
  std::vector<Played> played(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string folder = "play" + std::to_string(i);
    WritePlayFolder(dir_, folder, MarkedScript(std::string(kPrelude) + rows[i].wait->script + kAfterTheWait),
                    *saved_slot_);
    for (int k = 0; k < 2; ++k)
      dir_.Write(folder + "/mark" + std::to_string(k + 1) + ".png", MakePlainPng(kMarkSize, kMarkSize, kMarkColours[k]));
  }
  std::atomic<size_t> next{0};
  const auto worker = [&] {
    for (size_t i; (i = next.fetch_add(1)) < rows.size();)
      played[i] = PlayRow(dir_.path() / ("play" + std::to_string(i)), rows[i]);
  };
  std::vector<std::thread> workers;
  for (unsigned n = 0; n < std::max(2u, std::thread::hardware_concurrency() / 2); ++n) workers.emplace_back(worker);
  for (std::thread& t : workers) t.join();

  if (!played[0].displayed) GTEST_SKIP() << "no virtual display could be started";
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    const std::string folder = "play" + std::to_string(i);
    SCOPED_TRACE(row.Name());
    const std::string out = dir_.Read(folder + "/out.log");
    EXPECT_TRUE(played[i].ended) << played[i].trace << out;
    if (!played[i].ended) continue;
    EXPECT_EQ(QuestionsAsked(out), Questions(row)) << out;
    const std::unique_ptr<AppState> state = ReadPlayState(dir_, folder);
    ASSERT_TRUE(state) << out;
    ExpectTheWaitWentOnAsTheItemSays(*state, *row.wait, row.ok ? EffectOf(row.id) : Effect::kGoesOn,
                                     dir_.Read(folder + "/savedata.002"));
  }
}
