// Threads and their synchronisation: a re-entrant lock, a manual-reset
// event and a worker thread with a stop flag and a bounded join.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// A critical section: the owning thread may take it again. A thread that
// has named a service (CriticalSectionServeWhileWaiting) runs it while it
// waits for a section another thread holds: the UI thread so still answers
// what a thread holding the section asks of it (a message box).
class CriticalSection {
 public:
  void lock() {
    if (!m_.try_lock()) LockServing();
  }
  void unlock() { m_.unlock(); }
  bool try_lock() { return m_.try_lock(); }

 private:
  void LockServing();
  std::recursive_timed_mutex m_;
};

// The calling thread's service while it waits for a critical section (null:
// none). The service must not wait for the section itself.
void CriticalSectionServeWhileWaiting(void (*serve)());

using CriticalSectionGuard = std::lock_guard<CriticalSection>;

// A manual-reset event: once set, every wait passes until it is reset.
class ManualEvent {
 public:
  explicit ManualEvent(bool initially_set = false) : set_(initially_set) {}
  void Set();
  void Reset();
  bool IsSet() const;
  // Waits until the event is set or timeout_ms has passed. A timeout of
  // kInfinite waits for ever. Answers whether the event is set.
  bool Wait(uint32_t timeout_ms);
  static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  bool set_;
};

// A worker thread. The routine receives the stop flag and should return
// soon after it becomes true. Join() waits a bounded time; a thread that
// does not end in time is left running (its own state stays alive until it
// returns) and is detached when the object is destroyed.
class WorkerThread {
 public:
  using Routine = std::function<void(const std::atomic<bool>& stop)>;

  WorkerThread();
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  bool Start(Routine routine);
  void RequestStop();
  bool StopRequested() const;
  // The worker itself: sleeps up to ms of real time, ending early when a
  // stop is requested, so that stopping a worker never waits out its period.
  // Answers whether the worker may go on (no stop requested).
  bool SleepUnlessStopped(uint32_t ms);
  // Waits up to timeout_ms for the routine to return; true when it has.
  bool Join(uint32_t timeout_ms);
  bool Running() const;
  // Identifies the calling thread as this worker.
  bool IsCurrentThread() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};
