// What an idle game costs beside its save files: the save-slot watcher
// thread (the one that keeps the save and load menus' captions current)
// runs for a while as the game does when it waits for the player, and the
// process's CPU time is taken per second of that wait:
//
//   none            no save file in the folder (the baseline)
//   ten_large       ten whole saves of kLargeSaveBytes each in slots 1-10
//   ten_large_read  the same saves, every slot read at every look, as the
//                   watcher did before it looked at the files' stamps
//
// Each row prints cpu_ms_per_s and x_none, its CPU time against the
// baseline's, measured in the same run. An idle game should cost the same
// beside ten large saves as beside none (x_none near 1).
//   bench_slot_watcher
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/app_state.h"
#include "game/save.h"
#include "graphics/layer.h"
#include "platform/files.h"
#include "script/engine.h"
#include "shell/menu.h"
#include "shell/slot_watcher.h"
#include "support/work_folder.h"

namespace {

namespace fs = std::filesystem;

// A save that keeps a long play's script image and history is this large.
constexpr size_t kLargeSaveBytes = 6800 * 1024;
constexpr auto kIdleWait = std::chrono::seconds(2);

enum class Slots { kNone, kTenLarge, kTenLargeReadEveryLook };

// Ten whole saves: one written by the engine in the middle of a script,
// padded to the large size (every section stays inside, so each is a save
// the menus offer for loading).
bool WriteLargeSaves() {
  const uint8_t script[] = "Flag[0] = Flag[0]\n";
  if (!WriteFileReplacing("running.txt", std::span<const uint8_t>(script, sizeof script - 1))) return false;
  classGraphicLayerManager m;
  MainScriptEngine.layer_manager = &m;
  classScriptFrame* frame = MainScriptEngine.PushFrame();
  const bool written = frame->Load("running.txt") && SaveDataWrite("one.sav", "bench");
  MainScriptEngine.PopFrame(frame);
  MainScriptEngine.layer_manager = nullptr;
  std::vector<uint8_t> save;
  if (!written || !ReadWholeFile("one.sav", save) || !SaveDataFileCheck(save)) return false;
  save.resize(kLargeSaveBytes, 0);
  for (int32_t slot = 1; slot <= kMenuSaveSlots; ++slot)
    if (!WriteFileReplacing(SaveDataFileName(slot), save)) return false;
  return true;
}

// The process's CPU time, in milliseconds.
double CpuMs() { return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// The caption of the last slot's load item.
std::string LastSlotCaption() {
  std::lock_guard guard(theMainMenus.load->lock);
  const MenuItem* item = MenuFindItem(*theMainMenus.load, IDM_LOAD_FIRST + kMenuSaveSlots);
  return item ? item->text : std::string();
}

// CPU milliseconds per second of an idle wait with the watcher running.
double IdleCpuMsPerSecond(Slots slots, std::string* failure) {
  WorkFolder folder("zuvorun-bench-slots-");
  theAppState.SaveDataDirectory.clear();
  SaveServicesInstall();
  if (slots != Slots::kNone && !WriteLargeSaves()) {
    *failure = "the saves were not written";
    return 0;
  }
  if (slots == Slots::kTenLargeReadEveryLook) SaveSlots.stamp = nullptr;
  MainMenusCreate(theMainMenus);
  const std::string empty_caption = LastSlotCaption();
  if (!SaveSlotWatcher.StartWith(SaveSlotWatcherProc)) {
    *failure = "the watcher did not start";
    return 0;
  }
  // The first look reads every save once, as a game that starts does; the
  // wait is measured from when the menus show the saves.
  if (slots != Slots::kNone)
    while (LastSlotCaption() == empty_caption) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = CpuMs();
  std::this_thread::sleep_for(kIdleWait);
  SaveSlotWatcher.Stop(1000);
  const double cpu = CpuMs() - cpu_start;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  SaveSlots = SaveSlotService{};
  return cpu / seconds;
}

void BM_IdleBesideSaves(benchmark::State& state, Slots slots) {
  double with = 0, none = 0;
  std::string failure;
  for (auto _ : state) {
    none = IdleCpuMsPerSecond(Slots::kNone, &failure);
    with = IdleCpuMsPerSecond(slots, &failure);
  }
  if (!failure.empty()) {
    state.SkipWithError(failure.c_str());
    return;
  }
  state.counters["cpu_ms_per_s"] = with;
  state.counters["none_cpu_ms_per_s"] = none;
  state.counters["x_none"] = none > 0 ? with / none : 0;
}
BENCHMARK_CAPTURE(BM_IdleBesideSaves, none, Slots::kNone)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_IdleBesideSaves, ten_large, Slots::kTenLarge)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_IdleBesideSaves, ten_large_read, Slots::kTenLargeReadEveryLook)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
