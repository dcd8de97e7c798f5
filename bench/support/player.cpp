// zuvo_bench_player: runs the game in the working folder, as zuvorun does,
// and measures it for the benchmarks (bench/support/sample_game.h).
//
//   zuvo_bench_player record DIR N...   writes the scene on the screen at
//                                       input waits N... (from 1) to
//                                       DIR/scene_N.rec (scene_record.h)
//   zuvo_bench_player timing FILE       writes one line per frame the
//                                       frame tick drew: total, composition
//                                       and upload in microseconds
//
// Headless, ZUVORUN_INPUT plays the input. In an SDL window, with
// ZUVO_PLAYER_CLICKS naming an input file, the player itself posts its
// click, rclick and move lines to the window, one at each input wait after
// a pause; once they are used up it writes what it measured and ends the
// process (the game's own exit would open a confirmation box that no one
// answers in a window).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "graphics/frame_sync.h"
#include "platform/sync.h"
#include "platform/window.h"
#include "scene_record.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "graphics/window.h"

namespace {

std::string g_record_dir;
std::vector<int> g_record_waits;
std::atomic<int> g_waits{0};

std::mutex g_timing_mutex;
std::vector<FrameTiming> g_timings;
std::string g_timing_file;

// Pause before each posted line: the frame tick draws the screen that the
// wait shows, and any text or effect still running, meanwhile.
constexpr auto kClickPause = std::chrono::milliseconds(300);
// Time left for the last posted line's screen before the player ends.
constexpr auto kLastScreen = std::chrono::seconds(2);

std::mutex g_click_mutex;
std::condition_variable g_click_wake;
int g_waits_seen = 0;

void RecordScene(int wait) {
  CriticalSectionGuard lock(LayerLock);
  const classGraphicLayerManager* m = theMainWindow.layer_manager.get();
  if (!m) return;
  const RecordedScene scene =
      SceneRecord(*m, theMainWindow.compose_surface.width, theMainWindow.compose_surface.height);
  const std::string path = g_record_dir + "/scene_" + std::to_string(wait) + ".rec";
  if (!SceneWrite(scene, path)) std::fprintf(stderr, "zuvo_bench_player: cannot write %s\n", path.c_str());
}

void OnInputWait() {
  const int wait = ++g_waits;
  if (std::find(g_record_waits.begin(), g_record_waits.end(), wait) != g_record_waits.end()) RecordScene(wait);
  std::lock_guard<std::mutex> g(g_click_mutex);
  ++g_waits_seen;
  g_click_wake.notify_all();
}

void OnFrame(const FrameTiming& t) {
  std::lock_guard<std::mutex> g(g_timing_mutex);
  g_timings.push_back(t);
}

void WriteTimings() {
  if (g_timing_file.empty()) return;
  std::lock_guard<std::mutex> g(g_timing_mutex);
  std::ofstream out(g_timing_file, std::ios::trunc);
  for (const FrameTiming& t : g_timings) out << t.total_us << ' ' << t.compose_us << ' ' << t.upload_us << '\n';
}

void PostClick(uint32_t down, uint32_t up, uintptr_t button, int x, int y) {
  HostPostMessage(win::WM_MOUSEMOVE, 0, MakeLParam(x, y));
  HostPostMessage(down, button, MakeLParam(x, y));
  HostPostMessage(up, 0, MakeLParam(x, y));
}

// Posts one input line at each input wait, after the pause.
void Clicker(InputScript script) {
  int served = 0;
  for (const InputEvent& e : script.events) {
    if (e.kind == InputEvent::Kind::kWait) continue;
    {
      std::unique_lock<std::mutex> g(g_click_mutex);
      g_click_wake.wait(g, [&] { return g_waits_seen > served; });
      served = g_waits_seen;
    }
    std::this_thread::sleep_for(kClickPause);
    switch (e.kind) {
      case InputEvent::Kind::kClick:
        PostClick(win::WM_LBUTTONDOWN, win::WM_LBUTTONUP, win::MK_LBUTTON, e.x, e.y);
        break;
      case InputEvent::Kind::kRightClick:
        PostClick(win::WM_RBUTTONDOWN, win::WM_RBUTTONUP, win::MK_RBUTTON, e.x, e.y);
        break;
      case InputEvent::Kind::kMove:
        HostPostMessage(win::WM_MOUSEMOVE, 0, MakeLParam(e.x, e.y));
        break;
      default:
        break;  // other lines are the headless backend's own
    }
  }
  std::this_thread::sleep_for(kLastScreen);
  WriteTimings();
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 3 && args[0] == "record") {
    g_record_dir = args[1];
    for (size_t i = 2; i < args.size(); ++i) g_record_waits.push_back(std::atoi(args[i].c_str()));
  } else if (args.size() == 2 && args[0] == "timing") {
    g_timing_file = args[1];
    FrameTimingSink = OnFrame;
  } else {
    std::fprintf(stderr, "usage: zuvo_bench_player record DIR N... | timing FILE\n");
    return 2;
  }
  HostSetInputWaitObserver(OnInputWait);
  if (const char* clicks = std::getenv("ZUVO_PLAYER_CLICKS")) {
    std::ifstream in(clicks, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::thread(Clicker, ParseInputScript(text)).detach();
  }
  const int status = ZuvoMain({});
  WriteTimings();
  return status;
}
