// The save-slot watcher: a worker thread that keeps the captions of the
// save and load sub-menus current. Every 100 ms it looks at the stamps of
// the files of slots 1-10 (SaveSlots.stamp: size, times, inode; no file is
// opened), asks the save files (SaveSlots.info) about each slot whose stamp
// changed, and renames the items whose whole caption (date and comment)
// changed; a load item is grey while its slot is empty or holds a damaged
// save. An idle game thus reads no save.
#pragma once
#include <array>
#include <optional>
#include <string>

#include "base/thread.h"
#include "platform/files.h"
#include "shell/menu.h"

constexpr uint32_t kSlotWatchPeriodMs = 100;

// The captions last set, whether the load item was enabled, and the stamp
// of the slot's file when it was last asked about (none: not yet asked),
// one per slot.
struct SaveSlotWatch {
  std::array<std::string, kMenuSaveSlots> labels;
  std::array<bool, kMenuSaveSlots> loadable{};
  std::array<std::optional<FileStamp>, kMenuSaveSlots> stamps;
};

extern classThread SaveSlotWatcher;

// One look at the slots; answers how many items were renamed.
int SaveSlotWatcherPass(MainWindowMenus& menus, SaveSlotWatch& watch);
// The thread's routine: passes until the stop flag is set.
uint32_t SaveSlotWatcherProc(classThread& thread);
