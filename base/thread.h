// classThread: the record behind every worker thread of the program (the
// game thread, later the save-slot watcher and the sound update thread): a
// start routine that receives the record, a stop flag the routine polls, a
// critical section for owners that need one, and a bounded stop.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/sync.h"

class classThread;
using ThreadRoutine = uint32_t (*)(classThread& thread);

// The answers of classThread::Stop.
constexpr uint32_t kThreadWaitDone = 0;         // the thread has ended
constexpr uint32_t kThreadWaitAbandoned = 128;  // there was no thread
constexpr uint32_t kThreadWaitTimeout = 258;    // still running after the time

class classThread {
 public:
  explicit classThread(ThreadRoutine routine = nullptr) : routine(routine) {}
  // Sets the stop flag and waits up to 1000 ms; a thread still running is
  // left to end by itself.
  ~classThread();
  classThread(const classThread&) = delete;
  classThread& operator=(const classThread&) = delete;

  CriticalSection lock;
  ThreadRoutine routine = nullptr;
  uint32_t result = 0;  // what the routine answered, once it has ended

  // Clears the stop flag and starts the routine; false without a routine or
  // when the thread cannot be made (also while a previous run still runs).
  bool Start();
  bool StartWith(ThreadRoutine r);
  // Sets the stop flag; kThreadWaitAbandoned without a thread, else waits up
  // to ms for the routine to return (kThreadWaitDone or kThreadWaitTimeout).
  uint32_t Stop(uint32_t ms);
  void RequestStop();
  bool StopRequested() const { return stop_.load(); }
  // The routine: sleeps up to ms of real time (whatever the game's clock),
  // ending early at a stop request; answers whether the routine may go on.
  bool SleepUnlessStopped(uint32_t ms) { return worker_ ? worker_->SleepUnlessStopped(ms) : !StopRequested(); }
  bool Running() const { return worker_ && worker_->Running(); }
  bool IsCurrentThread() const { return worker_ && worker_->IsCurrentThread(); }

 private:
  std::atomic<bool> stop_{false};
  std::unique_ptr<WorkerThread> worker_;  // one per run
};
