// Millisecond clock and sleeping. TickMs() wraps at 2^32 like the system
// tick it stands in for: always compare with uint32_t differences.
//
// Tests may install a virtual clock: TickMs() then returns its time, and
// SleepMs() advances it instead of sleeping (after yielding the thread), so
// timed behaviour runs instantly and the same way every time.
#pragma once
#include <cstdint>

uint32_t TickMs();
void SleepMs(uint32_t ms);
// Whether a virtual clock is installed (waits that could be woken early
// then sleep through SleepMs instead, so that they advance it).
bool ClockIsVirtual();

// While an object of this class lives, the process uses a virtual clock.
class VirtualClock {
 public:
  explicit VirtualClock(uint32_t start = 0);
  ~VirtualClock();
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;

  void Advance(uint32_t ms);
  uint32_t Now() const;
};
