#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/clock.h"
#include "platform/sync.h"

TEST(Clock, VirtualClockAdvancesOnSleepAndWraps) {
  VirtualClock clock(0xFFFFFFF0u);
  uint32_t start = TickMs();
  EXPECT_EQ(start, 0xFFFFFFF0u);
  SleepMs(100);
  EXPECT_EQ(TickMs(), 0x54u);
  // Elapsed time across the wrap is still right in unsigned arithmetic.
  EXPECT_EQ(TickMs() - start, 100u);
  clock.Advance(16);
  EXPECT_EQ(clock.Now() - start, 116u);
}

TEST(Clock, RealClockMoves) {
  uint32_t a = TickMs();
  SleepMs(20);
  EXPECT_GE(TickMs() - a, 15u);
}

TEST(Sync, ManualEventStaysSetUntilReset) {
  ManualEvent e;
  EXPECT_FALSE(e.Wait(10));
  e.Set();
  EXPECT_TRUE(e.Wait(0));
  EXPECT_TRUE(e.Wait(ManualEvent::kInfinite));
  e.Reset();
  EXPECT_FALSE(e.IsSet());
}

TEST(Sync, CriticalSectionIsReentrant) {
  CriticalSection cs;
  CriticalSectionGuard a(cs);
  CriticalSectionGuard b(cs);  // the owner takes it again without deadlock
  SUCCEED();
}

// Released however often the owner entered it, the section is free to
// another thread; afterwards the owner holds it as often as before.
TEST(Sync, CriticalSectionReleaseFreesItForTheScopeOnly) {
  CriticalSection cs;
  auto other_takes_it = [&cs] {
    bool took = false;
    std::thread t([&] {
      took = cs.try_lock();
      if (took) cs.unlock();
    });
    t.join();
    return took;
  };
  {
    CriticalSectionRelease not_held(cs);  // nothing to release
    EXPECT_FALSE(cs.HeldByCaller());
  }
  cs.lock();
  cs.lock();
  {
    CriticalSectionRelease released(cs);
    EXPECT_FALSE(cs.HeldByCaller());
    EXPECT_TRUE(other_takes_it());
  }
  EXPECT_TRUE(cs.HeldByCaller());
  EXPECT_FALSE(other_takes_it());
  cs.unlock();
  EXPECT_FALSE(other_takes_it());  // entered twice: still held once
  cs.unlock();
  EXPECT_TRUE(other_takes_it());
}

TEST(Sync, WorkerStopsOnFlagAndJoinIsBounded) {
  std::atomic<int> loops{0};
  WorkerThread t;
  ASSERT_TRUE(t.Start([&](const std::atomic<bool>& stop) {
    while (!stop) {
      ++loops;
      SleepMs(1);
    }
  }));
  EXPECT_TRUE(t.Running());
  EXPECT_FALSE(t.Join(20));  // still running: the join gives up in time
  while (loops.load() == 0) SleepMs(1);
  t.RequestStop();
  EXPECT_TRUE(t.Join(1000));
  EXPECT_FALSE(t.Running());
  EXPECT_GT(loops.load(), 0);
}

TEST(Sync, WorkerLeftRunningKeepsItsStateAlive) {
  ManualEvent release;
  std::atomic<bool> done{false};
  {
    WorkerThread t;
    t.Start([&](const std::atomic<bool>& stop) {
      release.Wait(ManualEvent::kInfinite);
      (void)stop.load();
      done = true;
    });
    EXPECT_FALSE(t.Join(10));
  }  // destroyed while the routine still runs
  release.Set();
  for (int i = 0; i < 200 && !done; ++i) SleepMs(5);
  EXPECT_TRUE(done);
}
