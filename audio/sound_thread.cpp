#include "audio/sound_thread.h"

#include <atomic>
#include <memory>

#include "audio/sound_manager.h"
#include "platform/audio_device.h"
#include "platform/clock.h"
#include "platform/sync.h"

namespace {

struct TableEntry {
  classSoundManager* manager = nullptr;
  uint32_t enabled = 0;
};

constexpr uint32_t kStopWaitMs = 1000;

class classSoundThread {
 public:
  // The lock and the device are built first so that they outlive this
  // object and every manager (which registers here when it is built).
  classSoundThread() {
    SoundLock();
    AudioDeviceIsOpen();
  }
  ~classSoundThread() {
    if (thread) {
      thread->RequestStop();
      thread->Join(kStopWaitMs);
    }
  }

  std::unique_ptr<WorkerThread> thread;
  uint32_t interval = kSoundThreadIntervalMs;
  // Changed under SoundLock, which the routine holds while it walks it,
  // so a manager that leaves the table is never ticked afterwards.
  TableEntry table[kSoundThreadTableSize];
  std::atomic<uint64_t> rounds{0};
};

classSoundThread& TheSoundThread() {
  static classSoundThread object;
  return object;
}

void SoundThreadProc(const std::atomic<bool>& stop) {
  classSoundThread& t = TheSoundThread();
  uint32_t t0 = TickMs();
  while (!stop) {
    // Under a virtual clock the period passes on that clock; otherwise a
    // stop request ends the wait at once.
    if (ClockIsVirtual())
      SleepMs(t.interval);
    else
      t.thread->SleepUnlessStopped(t.interval);
    if (stop) break;
    uint32_t now = TickMs();
    {
      CriticalSectionGuard guard(SoundLock());
      for (TableEntry& e : t.table)
        if (e.manager && e.enabled == 1) e.manager->Tick(now - t0);
    }
    t0 = now;
    ++t.rounds;
  }
}

}  // namespace

bool SoundThreadRegister(classSoundManager* manager, uint32_t enabled) {
  classSoundThread& t = TheSoundThread();
  CriticalSectionGuard guard(SoundLock());
  for (TableEntry& e : t.table)
    if (e.manager == manager) return true;
  for (TableEntry& e : t.table) {
    if (!e.manager) {
      e.manager = manager;
      e.enabled = enabled;
      break;
    }
  }
  return true;
}

bool SoundThreadUnregister(classSoundManager* manager) {
  classSoundThread& t = TheSoundThread();
  CriticalSectionGuard guard(SoundLock());
  for (TableEntry& e : t.table) {
    if (e.manager == manager) {
      e = TableEntry{};
      break;
    }
  }
  return true;
}

bool SoundThreadStart() {
  classSoundThread& t = TheSoundThread();
  if (t.thread && t.thread->Running()) return false;
  t.thread = std::make_unique<WorkerThread>();
  return t.thread->Start(SoundThreadProc);
}

void SoundThreadStop() {
  classSoundThread& t = TheSoundThread();
  if (!t.thread) return;
  t.thread->RequestStop();
  t.thread->Join(kStopWaitMs);
}

bool SoundThreadRunning() {
  classSoundThread& t = TheSoundThread();
  return t.thread && t.thread->Running();
}

uint64_t SoundThreadRounds() { return TheSoundThread().rounds; }
