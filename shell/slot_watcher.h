// The save-slot watcher: a worker thread that keeps the captions of the
// save and load sub-menus current. Every 100 ms it asks the save files
// (SaveSlots.info) about slots 1-10 and renames the items whose whole
// caption (date and comment) changed; a load item is grey while its slot
// is empty or holds a damaged save.
#pragma once
#include <array>
#include <string>

#include "base/thread.h"
#include "shell/menu.h"

constexpr uint32_t kSlotWatchPeriodMs = 100;

// The captions last set, and whether the load item was enabled, one per slot.
struct SaveSlotWatch {
  std::array<std::string, kMenuSaveSlots> labels;
  std::array<bool, kMenuSaveSlots> loadable{};
};

extern classThread SaveSlotWatcher;

// One look at the slots; answers how many items were renamed.
int SaveSlotWatcherPass(MainWindowMenus& menus, SaveSlotWatch& watch);
// The thread's routine: passes until the stop flag is set.
uint32_t SaveSlotWatcherProc(classThread& thread);
