// How long zuvorun takes to end after one termination request (SIGTERM)
// at each kind of wait that holds the player, beside the same program
// ended at the same point the ordinary way, in the same run:
//
//   wait line (headless)      a `wait` line of the input file is running at
//                             a click wait; baseline: a `close` line there
//                             (its question answered OK)
//   pop-up menu (headless)    the right-click menu is open, a `wait` line
//                             running; baseline: its quit item (40010)
//   click wait (SDL)          the window waits for a click; baseline: a click
//   pop-up menu (SDL)         SavePopMenu's menu is open; baseline: Escape
//                             closes it and the game ends
//   message box (SDL)         the box of Confirmation is open;
//                             baseline: Return answers it and the game ends
//
// Headless boxes are answered as they come (ZUVORUN_BOX_ANSWERS), so no
// box stays open there. The SDL cases run on an X server of their own and
// are left out when Xvfb is not installed.
//
// The same for every command that holds the script (bench_program_end
// --benchmark_filter=command): the game runs the command with a time far
// longer than the measurement (30 s) and gets one termination request while
// it holds; the baseline is the request at a click wait (the wait line
// above). A command whose wait does not give way shows as its whole time.
//
// Each round runs the request and the baseline once, one after the other,
// so that load on the machine falls on both; each time is from the signal
// (or the baseline's input: the moment the input line is played, or the X
// server has taken the click or key) to the moment the process has ended.
// Printed per case: median and max of both, and the ratio of the medians.
//   bench_program_end [--benchmark_filter=SDL] (7 rounds a case)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/frame_png.h"
#include "program_end.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 7;

// One way of ending the program: its input file, the point it waits for and
// what is done there.
struct Ending {
  const char* input;
  ReadyWhen ready;
  std::string act;
};

struct EndCase {
  std::string script;
  WindowKind window;
  Ending request;
  Ending ordinary;
};

// The X client that plays the player's click or key (bench/support/x_input.cpp);
// the act takes the moment it prints as the start.
std::string XInput(const std::string& window, const std::string& input) {
  const fs::path tool = fs::read_symlink("/proc/self/exe").parent_path() / "x_input";
  return "start=$('" + tool.string() + "' " + window + " " + input + ")";
}
// The game's window, and another top-level window of the program (a menu
// level), and any other top-level window (a box).
const std::string kGameWindow = "$(xwininfo -root -tree | grep '640x480+' | head -n 1 | awk '{print $1}')";
const std::string kMenuWindow =
    "$(xwininfo -root -children | grep '\"zuvorun\" \"zuvorun\"' | grep -v '640x480+' | head -n 1 | awk '{print $1}')";
const std::string kOtherWindow =
    "$(xwininfo -root -children | grep '^ *0x' | grep -v '640x480+' | head -n 1 | awk '{print $1}')";

const ReadyWhen kWaitLinePlayed{"", InputLinePlayed(1, "a wait")};
const ReadyWhen kMenuLinePlayed{"", InputLinePlayed(2, "the pop-up menu")};
const ReadyWhen kClickWait{std::string(kWindowShown) + " && test -n \"$(ls frames)\"", ""};
const ReadyWhen kMenuOpen{"test -e savedata.001 && test -n \"" + kMenuWindow + "\"", ""};
const ReadyWhen kBoxOpen{std::string(kBoxWindowOpen) + " && test -n \"" + kOtherWindow + "\"", ""};

const EndCase kWaitLine{"GlobalFlag[1] = 7\nKeyWait()\n", WindowKind::kHeadless,
                        {"wait 20000\n", kWaitLinePlayed, kOneRequest},
                        {"close\n", kWaitLinePlayed, ""}};
const EndCase kHeadlessMenu{"GlobalFlag[1] = 7\nKeyWait()\n", WindowKind::kHeadless,
                            {"rclick 100 100\nwait 20000\n", kMenuLinePlayed, kOneRequest},
                            {"rclick 100 100\nmenu 40010\n", kMenuLinePlayed, ""}};
const EndCase kSdlClickWait{"GlobalFlag[1] = 7\nKeyWait()\n", WindowKind::kSdlOnXvfb,
                            {"", kClickWait, kOneRequest},
                            {"", kClickWait, XInput(kGameWindow, "click 100 100")}};
const EndCase kSdlMenu{"GlobalFlag[1] = 7\nSaveDataSave(1, \"menu\")\nSavePopMenu()\n", WindowKind::kSdlOnXvfb,
                       {"", kMenuOpen, kOneRequest},
                       {"", kMenuOpen, XInput(kMenuWindow, "key Escape")}};
const EndCase kSdlBox{"GlobalFlag[1] = 7\nGlobalFlag[2] = Confirmation(\"go?\")\n", WindowKind::kSdlOnXvfb,
                      {"", kBoxOpen, kOneRequest},
                      {"", kBoxOpen, XInput(kOtherWindow, "key Return")}};

// A minute of a quiet tone: a 16-bit mono WAVE file.
std::string LongWave() {
  constexpr uint32_t kRate = 22050, kSeconds = 60, kBytes = kRate * kSeconds * 2;
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  std::string w = "RIFF" + u32(36 + kBytes) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(kRate) + u32(kRate * 2) +
                  u16(2) + u16(16) + "data" + u32(kBytes);
  for (uint32_t i = 0; i < kRate * kSeconds; ++i) w += u16(uint16_t((i / 50) % 2 ? 300 : -300));
  return w;
}

// The pictures and the sound of the commands' scripts.
void WriteMedia(const ScratchDir& dir) {
  const std::vector<uint32_t> picture(64 * 48, 0x2060A0);
  std::vector<uint32_t> rule(64 * 48);
  for (size_t i = 0; i < rule.size(); ++i) rule[i] = uint32_t(i % 64) * 0x040404;
  WriteFramePng((dir.path() / "pic.png").string(), picture, 64, 48);
  WriteFramePng((dir.path() / "rule.png").string(), rule, 64, 48);
  dir.Write("long.wav", LongWave());
}

// Runs the game once and ended as `ending` says; the time to its end in
// microseconds, or a failure that says why there is none.
struct Timed {
  double us = -1;
  std::string failure;
};
// With `media` the game folder holds the pictures and the sound that the
// commands' scripts use.
Timed EndOnce(const EndCase& c, const Ending& ending, bool media = false) {
  ScratchDir dir;
  dir.Write("start.zvs", c.script);
  dir.Write("input.txt", ending.input);
  if (media) WriteMedia(dir);
  const EndedRun run = RunUntilEnded(dir, ending.ready, ending.act, c.window, "ZUVORUN_INPUT_TRACE=1");
  Timed t;
  if (run.status == 98) t.failure = "no X server could be started";
  else if (!run.ready) t.failure = "the wait was never reached";
  else if (run.status != 0 && run.status != 128 + SIGTERM) t.failure = "exit status " + std::to_string(run.status);
  else if (dir.Read("System.dat").empty()) t.failure = "System.dat was not written";
  else if (run.end_us < 0) t.failure = "no time";
  if (!t.failure.empty()) t.failure += "\n" + dir.Read("out.log");
  else t.us = double(run.end_us);
  return t;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
double Max(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// Runs the request and its baseline kRounds times each, in turns, and
// reports both.
void MeasureRounds(benchmark::State& state, const std::function<Timed()>& request,
                   const std::function<Timed()>& ordinary) {
  std::vector<double> request_ms, ordinary_ms;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      const Timed r = request(), o = ordinary();
      if (!r.failure.empty() || !o.failure.empty()) {
        state.SkipWithError((r.failure.empty() ? "baseline: " + o.failure : "request: " + r.failure).c_str());
        return;
      }
      request_ms.push_back(r.us / 1000);
      ordinary_ms.push_back(o.us / 1000);
    }
  }
  const double median = Median(request_ms), baseline = Median(ordinary_ms);
  state.counters["sigterm_median_ms"] = median;
  state.counters["sigterm_max_ms"] = Max(request_ms);
  state.counters["ordinary_median_ms"] = baseline;
  state.counters["ordinary_max_ms"] = Max(ordinary_ms);
  state.counters["ratio"] = baseline > 0 ? median / baseline : 0;
}

void BM_ProgramEnd(benchmark::State& state, const EndCase& c) {
  if (c.window == WindowKind::kSdlOnXvfb && !CanRunXvfb()) {
    state.SkipWithError("Xvfb is not installed");
    return;
  }
  MeasureRounds(state, [&] { return EndOnce(c, c.request); }, [&] { return EndOnce(c, c.ordinary); });
}
BENCHMARK_CAPTURE(BM_ProgramEnd, wait_line_headless, kWaitLine)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_ProgramEnd, popup_menu_headless, kHeadlessMenu)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_ProgramEnd, click_wait_SDL, kSdlClickWait)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_ProgramEnd, popup_menu_SDL, kSdlMenu)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_ProgramEnd, message_box_SDL, kSdlBox)->Iterations(1)->Unit(benchmark::kSecond);

// ---- The commands that hold the script ----

const std::string kLong = "30000";
// The save just before the command tells that the script has come to it;
// the command has begun a moment later.
const ReadyWhen kInCommand{"test -e savedata.001 && sleep 0.3", ""};

// The game runs `before`, then the command, and is sent the request while
// the command holds it; the input file holds the click waits far longer
// than the measurement. The baseline: the request at the wait line's click
// wait.
void BM_CommandEnd(benchmark::State& state, const std::string& before, const std::string& command) {
  const Ending in_command{"wait 600000\n", kInCommand, kOneRequest};
  const EndCase c{"GlobalFlag[1] = 7\n" + before + "SaveDataSave(1, \"here\")\n" + command + "\n",
                  WindowKind::kHeadless, in_command, in_command};
  MeasureRounds(state, [&] { return EndOnce(c, c.request, true); },
                [&] { return EndOnce(kWaitLine, kWaitLine.request); });
}

const std::string kCases = "{\n  Case(\"A\")\n  {\n  }\n}\n";
#define COMMAND_END(name, before, command) \
  BENCHMARK_CAPTURE(BM_CommandEnd, command_##name, before, command)->Iterations(1)->Unit(benchmark::kSecond)
COMMAND_END(Wait, "", "Wait(" + kLong + ")");
COMMAND_END(TimerWait, "TimerStart(3)\n", "TimerWait(3, " + kLong + ")");
COMMAND_END(CDWait, "", "CDWait(" + kLong + ")");
COMMAND_END(SoundStop, "SoundPlayLoop(1, \"long.wav\")\n", "SoundStop(1, " + kLong + ")");
COMMAND_END(SoundPlayWait, "SoundPlay(1, \"long.wav\")\n", "SoundPlayWait(1)");
COMMAND_END(GraphicScrollWait, "GraphicLoad(5, \"pic.png\")\nGraphicScroll(5, " + kLong + ", 300, 100)\n",
            "GraphicScrollWait(5)");
COMMAND_END(GraphicTransmittanceScrollWait,
            "GraphicLoad(5, \"pic.png\")\nGraphicTransmittanceScroll(5, 1000, " + kLong + ")\n",
            "GraphicTransmittanceScrollWait(5)");
COMMAND_END(KeyWait, "", "KeyWait()");
COMMAND_END(TextWindowInvisible, "StrOut(\"a\")\n", "TextWindowInvisible()");
COMMAND_END(Select, "", "Flag[9] = Select()\n" + kCases);
COMMAND_END(Transition, "", "Transition(2, " + kLong + ")");
COMMAND_END(UserTransition, "", "UserTransition(2, \"rule.png\", " + kLong + ")");
COMMAND_END(Effect, "", "Effect(5, " + kLong + ")");
COMMAND_END(slow_typing, "TextSpeedSet(" + kLong + ")\n", "StrOut(\"abcdef\")");

}  // namespace
