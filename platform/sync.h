// Threads and their synchronisation: a re-entrant lock, a manual-reset
// event and a worker thread with a stop flag and a bounded join.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// A critical section: the owning thread may take it again.
class CriticalSection {
 public:
  void lock() {
    m_.lock();
    Entered();
  }
  void unlock() {
    if (--depth_ == 0) owner_.store(std::thread::id());
    m_.unlock();
  }
  bool try_lock() {
    if (!m_.try_lock()) return false;
    Entered();
    return true;
  }
  // Whether the calling thread holds it.
  bool HeldByCaller() const { return owner_.load() == std::this_thread::get_id(); }

 private:
  friend class CriticalSectionRelease;
  void Entered() {
    if (depth_++ == 0) owner_.store(std::this_thread::get_id());
  }

  std::recursive_mutex m_;
  int depth_ = 0;  // changed only by the owner, under m_
  std::atomic<std::thread::id> owner_{};
};

using CriticalSectionGuard = std::lock_guard<CriticalSection>;

// Leaves a critical section that the calling thread holds, however often it
// entered it, for the guard's scope, and enters it again as often at the
// end; does nothing when the caller does not hold it. For long work that
// touches nothing the section guards: the caller must not rely on what it
// read under the section before the guard.
class CriticalSectionRelease {
 public:
  explicit CriticalSectionRelease(CriticalSection& cs) : cs_(cs) {
    if (!cs_.HeldByCaller()) return;
    depth_ = cs_.depth_;
    for (int i = 0; i < depth_; ++i) cs_.unlock();
  }
  ~CriticalSectionRelease() {
    for (int i = 0; i < depth_; ++i) cs_.lock();
  }
  CriticalSectionRelease(const CriticalSectionRelease&) = delete;
  CriticalSectionRelease& operator=(const CriticalSectionRelease&) = delete;

 private:
  CriticalSection& cs_;
  int depth_ = 0;
};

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
