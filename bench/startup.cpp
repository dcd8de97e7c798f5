// Start-up and the idle UI loop, with the headless window layer.
//
// Each measures its baseline in the same iterations and prints the ratio.
//
// StartupToFirstFrame: the start-up path in-process (default.ini,
// System.dat, Already.dat, the main window, graphics start-up, the first
// render and the presenter's first frame), beside copying one game frame
// (640 x 480 x 4 bytes) with memcpy.
//
// ProgramRun: zuvorun started as a process on a one-line game until it has
// ended, beside starting /bin/true the same way.
//
// IdleLoopCpu: the UI thread's loop for one second with nothing animating;
// cpu_percent is the process's CPU time (std::clock) over wall time, in
// percent of one core (target: under 2), beside a loop that only sleeps the
// frame period for a second.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/already.h"
#include "base/app_state.h"
#include "base/system_data.h"
#include "graphics/display.h"
#include "graphics/frame_sync.h"
#include "graphics/presenter.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "shell/main_window.h"
#include "shell/startup.h"

namespace {

namespace fs = std::filesystem;

struct GameFolder {
  fs::path dir;
  fs::path previous;
  GameFolder() {
    dir = fs::temp_directory_path() / ("zuvorun-bench-startup-" + std::to_string(std::random_device()()));
    fs::create_directories(dir);
    previous = fs::current_path();
    fs::current_path(dir);
    std::ofstream(dir / "default.ini") << "WindowSize=640,480\n";
    std::ofstream(dir / "start.zvs") << "GlobalFlag[1] = 1\n";
  }
  ~GameFolder() {
    std::error_code ec;
    fs::current_path(previous, ec);
    fs::remove_all(dir, ec);
  }
};

void StartupToFirstFrame(benchmark::State& state) {
  GameFolder folder;
  std::vector<uint32_t> a(640 * 480, 0x123456), b(640 * 480);
  double startup_s = 0, copy_s = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
    auto t1 = std::chrono::steady_clock::now();
    AppState& app = theAppState;
    app.SetDefaults(nullptr);
    VideoInit(VideoBackendKind::kHeadless);
    ConfigLoad(app);
    SystemDataLoad(app, SystemFonts);
    AlreadyStoreClear(AlreadyStore);
    AlreadyStoreLoad(AlreadyStore);
    classMainWindow window;
    window.client_width = app.window_width;
    window.client_height = app.window_height;
    HostSetWindowProc([&](uint32_t m, uintptr_t w, intptr_t l) { return window.WindowProc(m, w, l); });
    window.Create();
    GraphicsStartup(app.draw_mode);
    LayerManagerInvalidateAll(*window.layer_manager);
    WindowRenderLocked(window);
    bool shown = D3DPresenterDrawPass();
    benchmark::DoNotOptimize(shown);
    if (!shown) state.SkipWithError("no frame was presented");
    GraphicsShutdown();
    VideoQuit();
    auto t2 = std::chrono::steady_clock::now();
    copy_s += std::chrono::duration<double>(t1 - t0).count();
    startup_s += std::chrono::duration<double>(t2 - t1).count();
  }
  double n = static_cast<double>(state.iterations());
  state.counters["startup_us"] = 1e6 * startup_s / n;
  state.counters["memcpy_us"] = 1e6 * copy_s / n;
  state.counters["ratio"] = copy_s > 0 ? startup_s / copy_s : 0;
}
BENCHMARK(StartupToFirstFrame)->Unit(benchmark::kMicrosecond);

fs::path ProgramPath() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "zuvorun"; }

void ProgramRun(benchmark::State& state) {
  GameFolder folder;
  const std::string command = "ZUVORUN_VIDEO=headless '" + ProgramPath().string() + "' >/dev/null 2>&1";
  double run_s = 0, true_s = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (std::system("/bin/true") != 0) state.SkipWithError("/bin/true failed");
    auto t1 = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("zuvorun failed");
    auto t2 = std::chrono::steady_clock::now();
    true_s += std::chrono::duration<double>(t1 - t0).count();
    run_s += std::chrono::duration<double>(t2 - t1).count();
  }
  double n = static_cast<double>(state.iterations());
  state.counters["run_ms"] = 1e3 * run_s / n;
  state.counters["true_ms"] = 1e3 * true_s / n;
  state.counters["ratio"] = true_s > 0 ? run_s / true_s : 0;
}
BENCHMARK(ProgramRun)->Unit(benchmark::kMillisecond)->UseRealTime();

// CPU seconds of the whole process over wall seconds, in percent.
struct CpuMeter {
  std::clock_t cpu0 = std::clock();
  std::chrono::steady_clock::time_point wall0 = std::chrono::steady_clock::now();
  double Percent() const {
    double cpu = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    return wall > 0 ? 100.0 * cpu / wall : 0.0;
  }
};

void IdleLoopCpu(benchmark::State& state) {
  GameFolder folder;
  theAppState.SetDefaults(nullptr);
  double percent = 0, baseline = 0;
  for (auto _ : state) {
    {
      CpuMeter meter;
      uint32_t start = TickMs();
      while (TickMs() - start < 1000) SleepMs(FrameSync.interval.load());
      baseline = meter.Percent();
    }
    VideoInit(VideoBackendKind::kHeadless);
    classMainWindow window;
    HostSetWindowProc([&](uint32_t m, uintptr_t w, intptr_t l) { return window.WindowProc(m, w, l); });
    window.Create();
    GraphicsStartup(0);
    HostWindowShow(true);
    std::thread ender([] {
      SleepMs(1000);
      HostPostMessage(win::WM_DESTROY, 0, 0);
    });
    CpuMeter meter;
    WindowMessageLoop(window);
    percent = meter.Percent();
    ender.join();
    GraphicsShutdown();
    VideoQuit();
  }
  state.counters["cpu_percent"] = percent;
  state.counters["sleep_cpu_percent"] = baseline;
  state.counters["ratio"] = baseline > 0 ? percent / baseline : 0;
}
BENCHMARK(IdleLoopCpu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
