/*
 * Owns the frame-sync object whose lock LayerLock names, and gives drawing commands a frame-paced
 * wait and a sleep that calls the pause hook between steps and stops early when a leave is
 * requested.
 */
#include "graphics/frame_sync.h"

#include "base/app_state.h"
#include "platform/clock.h"

classFrameSync FrameSync;
CriticalSection& LayerLock = FrameSync.layerLock;

void FrameSyncWait() {
  SleepMs(FrameSync.interval.load());
  // Taking and at once releasing the lock blocks until any frame tick holding it ends.
  LayerLock.lock();
  LayerLock.unlock();
}

void (*FramePausePointHook)() = nullptr;

void FramePausePoint() {
  if (FramePausePointHook) FramePausePointHook();
}

bool FramePausingSleepMs(uint32_t ms) {
  constexpr uint32_t kStepMs = 100;
  const uint32_t start = TickMs();
  for (;;) {
    if (theAppState.LeaveRequested()) return false;
    const uint32_t elapsed = TickMs() - start;
    if (elapsed >= ms) return true;
    const uint32_t left = ms - elapsed;
    // With ms 250, the steps sleep 100, 100, then 50.
    SleepMs(left < kStepMs ? left : kStepMs);
    FramePausePoint();
  }
}
