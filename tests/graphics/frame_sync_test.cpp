#include "graphics/frame_sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/clock.h"

namespace {

TEST(FrameSync, WaitsOneWholeFramePeriod) {
  VirtualClock clock(1000);
  EXPECT_EQ(FrameSync.interval.load(), 16u);
  FrameSyncWait();
  EXPECT_EQ(TickMs(), 1016u);
  FrameSyncWait();
  EXPECT_EQ(TickMs(), 1032u);
}

TEST(FrameSync, LayerLockIsReentrant) {
  LayerLock.lock();
  EXPECT_TRUE(LayerLock.try_lock());
  LayerLock.unlock();
  FrameSyncWait();  // takes it once more on the same thread
  LayerLock.unlock();
  // Free again: another thread can take it.
  std::atomic<bool> taken{false};
  std::thread other([&] {
    taken = LayerLock.try_lock();
    if (taken) LayerLock.unlock();
  });
  other.join();
  EXPECT_TRUE(taken);
}

TEST(FrameSync, WaitTakesLayerLockAfterTheFrame) {
  // While the "frame tick" holds the lock, a wait that has slept its period
  // cannot return; it returns once the lock is left.
  VirtualClock clock(0);
  std::atomic<bool> released{false};
  std::atomic<bool> sawRelease{false};
  LayerLock.lock();
  std::thread game([&] {
    FrameSyncWait();
    sawRelease = released.load();
  });
  while (clock.Now() < 16) std::this_thread::yield();
  released = true;
  LayerLock.unlock();
  game.join();
  EXPECT_TRUE(sawRelease);
  EXPECT_EQ(clock.Now(), 16u);
}

}  // namespace
