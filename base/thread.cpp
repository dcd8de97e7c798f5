/*
 * Runs a classThread's routine on a WorkerThread made anew for each Start, keeping the stop flag
 * both in the record and in the worker.
 */
#include "base/thread.h"

classThread::~classThread() { Stop(1000); }

bool classThread::Start() {
  if (!routine || Running()) return false;
  // A previous worker not yet ended is kept, not replaced.
  if (worker_ && !worker_->Join(0)) return false;
  stop_.store(false);
  ThreadRoutine r = routine;
  worker_ = std::make_unique<WorkerThread>();
  return worker_->Start([this, r](const std::atomic<bool>&) { result = r(*this); });
}

bool classThread::StartWith(ThreadRoutine r) {
  routine = r;
  return Start();
}

void classThread::RequestStop() {
  stop_.store(true);
  if (worker_) worker_->RequestStop();
}

uint32_t classThread::Stop(uint32_t ms) {
  RequestStop();
  if (!worker_) return kThreadWaitAbandoned;
  return worker_->Join(ms) ? kThreadWaitDone : kThreadWaitTimeout;
}
