#include "platform/sync.h"

#include <chrono>
#include <thread>

namespace {

// How long a serving thread waits for a section between two runs of its
// service.
constexpr auto kServeSlice = std::chrono::milliseconds(5);
thread_local void (*t_serve)() = nullptr;

}  // namespace

void CriticalSection::LockServing() {
  if (!t_serve) {
    m_.lock();
    return;
  }
  // A wait until a system-clock time: a steady-clock wait goes through
  // pthread_mutex_clocklock, which ThreadSanitizer does not see, so every
  // section taken after a wait looked unguarded to it. A clock step only
  // makes one slice longer or shorter.
  while (!m_.try_lock_until(std::chrono::system_clock::now() + kServeSlice)) t_serve();
}

void CriticalSectionServeWhileWaiting(void (*serve)()) { t_serve = serve; }

void ManualEvent::Set() {
  {
    std::lock_guard<std::mutex> g(m_);
    set_ = true;
  }
  cv_.notify_all();
}

void ManualEvent::Reset() {
  std::lock_guard<std::mutex> g(m_);
  set_ = false;
}

bool ManualEvent::IsSet() const {
  std::lock_guard<std::mutex> g(m_);
  return set_;
}

bool ManualEvent::Wait(uint32_t timeout_ms) {
  std::unique_lock<std::mutex> g(m_);
  if (timeout_ms == kInfinite) {
    cv_.wait(g, [this] { return set_; });
    return true;
  }
  return cv_.wait_for(g, std::chrono::milliseconds(timeout_ms), [this] { return set_; });
}

// Shared between the object and its thread, so a thread left running after
// a bounded join still has valid state when it finally returns.
struct WorkerThread::State {
  std::atomic<bool> stop{false};
  ManualEvent stop_event{false};  // set with stop
  ManualEvent finished{false};
  std::thread thread;
  std::thread::id id;
  bool started = false;
};

WorkerThread::WorkerThread() : state_(std::make_shared<State>()) {}

WorkerThread::~WorkerThread() {
  if (state_->thread.joinable()) {
    if (state_->finished.IsSet())
      state_->thread.join();
    else
      state_->thread.detach();
  }
}

bool WorkerThread::Start(Routine routine) {
  if (state_->started) return false;
  state_->started = true;
  state_->stop = false;
  std::shared_ptr<State> s = state_;
  state_->thread = std::thread([s, routine = std::move(routine)] {
    routine(s->stop);
    s->finished.Set();
  });
  state_->id = state_->thread.get_id();
  return true;
}

void WorkerThread::RequestStop() {
  state_->stop = true;
  state_->stop_event.Set();
}

bool WorkerThread::SleepUnlessStopped(uint32_t ms) {
  state_->stop_event.Wait(ms);
  return !state_->stop;
}

bool WorkerThread::StopRequested() const { return state_->stop; }

bool WorkerThread::Join(uint32_t timeout_ms) {
  if (!state_->started) return true;
  if (!state_->thread.joinable()) return state_->finished.IsSet();
  if (state_->thread.get_id() == std::this_thread::get_id()) return false;
  if (!state_->finished.Wait(timeout_ms)) return false;
  state_->thread.join();
  return true;
}

bool WorkerThread::Running() const { return state_->started && !state_->finished.IsSet(); }

bool WorkerThread::IsCurrentThread() const { return state_->started && state_->id == std::this_thread::get_id(); }
