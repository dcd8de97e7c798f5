/*
 * Switches TickMs and SleepMs between the steady clock and a process-wide virtual time held in two
 * atomics. Constructing a VirtualClock stores its start time before raising the flag, so a reader
 * that sees the flag also sees that start; the destructor only lowers the flag, leaving the
 * virtual time as it was.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<bool> g_virtual{false};
std::atomic<uint32_t> g_virtual_now{0};

uint32_t RealTickMs() {
  using namespace std::chrono;
  static const auto start = steady_clock::now();
  const auto ms = duration_cast<milliseconds>(steady_clock::now() - start).count();
  // Start at an arbitrary non-zero value so callers never rely on small ticks.
  return static_cast<uint32_t>(static_cast<uint64_t>(ms) + 0x1000u);
}

}  // namespace

uint32_t TickMs() {
  if (g_virtual.load(std::memory_order_acquire)) return g_virtual_now.load(std::memory_order_acquire);
  return RealTickMs();
}

bool ClockIsVirtual() { return g_virtual.load(std::memory_order_acquire); }

void SleepMs(uint32_t ms) {
  if (g_virtual.load(std::memory_order_acquire)) {
    std::this_thread::yield();
    // Under a virtual clock SleepMs itself moves time forward, so a loop that sleeps makes
    // progress even when no test calls Advance.
    g_virtual_now.fetch_add(ms, std::memory_order_acq_rel);
    return;
  }
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

VirtualClock::VirtualClock(uint32_t start) {
  g_virtual_now.store(start, std::memory_order_release);
  g_virtual.store(true, std::memory_order_release);
}

VirtualClock::~VirtualClock() { g_virtual.store(false, std::memory_order_release); }

void VirtualClock::Advance(uint32_t ms) { g_virtual_now.fetch_add(ms, std::memory_order_acq_rel); }

uint32_t VirtualClock::Now() const { return g_virtual_now.load(std::memory_order_acquire); }
