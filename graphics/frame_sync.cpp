#include "graphics/frame_sync.h"

#include "platform/clock.h"

classFrameSync FrameSync;
CriticalSection& LayerLock = FrameSync.layerLock;

void FrameSyncWait() {
  SleepMs(FrameSync.interval.load());
  LayerLock.lock();
  LayerLock.unlock();
}
