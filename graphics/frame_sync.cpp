#include "graphics/frame_sync.h"

#include "platform/clock.h"

classFrameSync FrameSync;
CriticalSection& LayerLock = FrameSync.layerLock;

void FrameSyncWait() {
  SleepMs(FrameSync.interval.load());
  LayerLock.lock();
  LayerLock.unlock();
}

void (*FramePausePointHook)() = nullptr;

void FramePausePoint() {
  if (FramePausePointHook) FramePausePointHook();
}

void FramePausingSleepMs(uint32_t ms) {
  constexpr uint32_t kStepMs = 100;
  for (;;) {
    const uint32_t step = ms < kStepMs ? ms : kStepMs;
    SleepMs(step);
    FramePausePoint();
    if (ms <= step) return;
    ms -= step;
  }
}
