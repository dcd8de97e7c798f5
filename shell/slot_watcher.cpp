#include "shell/slot_watcher.h"

#include <mutex>

#include "shell/main_window_commands.h"

classThread SaveSlotWatcher;

namespace {

// Whether slot i's file may have changed since its last look; the stamp is
// taken before the look, so that a write during the look shows at the next.
bool SlotStampChanged(SaveSlotWatch& watch, int i) {
  if (!SaveSlots.stamp) return true;
  const FileStamp now = SaveSlots.stamp(i);
  std::optional<FileStamp>& last = watch.stamps[static_cast<size_t>(i - 1)];
  if (last && *last == now) return false;
  last = now;
  return true;
}

}  // namespace

int SaveSlotWatcherPass(MainWindowMenus& menus, SaveSlotWatch& watch) {
  if (!menus.save || !menus.load) return 0;
  int changed = 0;
  for (int i = 1; i <= kMenuSaveSlots; ++i) {
    if (!SlotStampChanged(watch, i)) continue;
    SaveSlotInfo info;
    if (!SaveSlots.info || !SaveSlots.info(i, &info)) info = SaveSlotInfo{};
    std::string label = SaveSlotLabel(i, info.exists, info.time_known ? &info.write_time : nullptr, info.comment);
    const bool loadable = info.exists && !info.damaged;
    std::string& last = watch.labels[static_cast<size_t>(i - 1)];
    bool& was_loadable = watch.loadable[static_cast<size_t>(i - 1)];
    if (label == last && loadable == was_loadable) continue;
    last = label;
    was_loadable = loadable;
    // The save and load menus share the pop-up's lock (platform/menu.h):
    // an open menu sees a slot's caption and grey state change at once.
    std::lock_guard guard(menus.load->lock);
    MenuSetItemText(*menus.save, IDM_SAVE_FIRST + i, label);
    MenuSetItemText(*menus.load, IDM_LOAD_FIRST + i, label);
    MenuEnableItem(*menus.load, IDM_LOAD_FIRST + i, loadable);
    ++changed;
  }
  return changed;
}

uint32_t SaveSlotWatcherProc(classThread& thread) {
  SaveSlotWatch watch;
  MainWindowMenus menus = theMainMenus;  // shares the menus while watching
  while (!thread.StopRequested()) {
    SaveSlotWatcherPass(menus, watch);
    thread.SleepUnlessStopped(kSlotWatchPeriodMs);
  }
  return 0;
}
