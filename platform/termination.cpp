#include "platform/termination.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

// Requests recorded by the handler and not yet taken by the loop; whether
// one has ever arrived; the signal of a second request that came before
// the player's data was written (0: none); whether the exit path is
// writing it, and whether it is written.
std::atomic<int> g_pending{0};
std::atomic<bool> g_seen{false};
std::atomic<int> g_hurried_by{0};
std::atomic<bool> g_writing{false};
std::atomic<bool> g_written{false};
// The writes a second request makes itself when the exit path has not
// begun them (null: nothing of the player's is held yet).
std::atomic<void (*)()> g_last_writes{nullptr};
// The handler wakes the thread that makes them through this pipe.
int g_hurry_pipe[2] = {-1, -1};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
                  std::atomic<void (*)()>::is_always_lock_free,
              "used from a signal handler");

// The exit status of a process ended by signal n, as a shell reports it.
constexpr int kSignalExitBase = 128;

// How long the writes of a second request may take before the process
// ends without them: each file is replaced whole, so a write cut short
// leaves the file as it was.
constexpr auto kLastWritesTimeout = std::chrono::seconds(3);

void OnTerminationSignal(int signal_number) {
  if (!g_seen.exchange(true)) {
    g_pending.fetch_add(1);
    return;
  }
  // A second request ends the process now, after writing the player's
  // data when it holds any: written already, or nothing held yet (start-up
  // has not read it), it ends here, wherever the program is.
  g_hurried_by.store(signal_number);
  if (g_written.load() || (!g_writing.load() && !g_last_writes.load())) _exit(kSignalExitBase + signal_number);
  if (g_hurry_pipe[1] >= 0) {
    const char wake = 1;
    [[maybe_unused]] const ssize_t n = write(g_hurry_pipe[1], &wake, 1);
  }
}

// Waits for a second request, then lets the exit path's writes finish or
// makes them, and ends the process, within kLastWritesTimeout.
void HurryThread() {
  char wake = 0;
  while (read(g_hurry_pipe[0], &wake, 1) < 0 && errno == EINTR) {
  }
  void (*writes)() = g_last_writes.load();
  if (!g_writing.exchange(true) && writes) {
    // The program's own thread may be held anywhere (that is why a second
    // request came): the writes run beside it, and the end does not wait
    // for them past the limit.
    std::thread([writes] {
      writes();
      TerminationDataWritten();
    }).detach();
  }
  // Otherwise the exit path is writing, and ends the process once it has.
  std::this_thread::sleep_for(kLastWritesTimeout);
  _exit(kSignalExitBase + g_hurried_by.load());
}

// A write to a connection whose peer has gone (the X server's socket once
// the server has ended, a sound server's) then fails with EPIPE, and the
// library that wrote takes it as the connection lost (Xlib: the display
// loss handler, which writes the player's data) instead of the process
// ending at once. Caught rather than ignored: a program started from here
// gets the default back.
void OnBrokenConnection(int) {}

// Installs the handler for the signal; false when the system refuses it.
bool Catch(int signal_number, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return sigaction(signal_number, &action, nullptr) == 0;
}

}  // namespace

bool TerminationSignalsInstall() {
  std::signal(SIGXFSZ, SIG_IGN);
  if (g_hurry_pipe[0] < 0 && pipe2(g_hurry_pipe, O_CLOEXEC) == 0) std::thread(HurryThread).detach();
  bool ok = Catch(SIGPIPE, OnBrokenConnection);
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) ok = Catch(signal_number, OnTerminationSignal) && ok;
  return ok;
}

bool TerminationRequestTake() {
  int pending = g_pending.load();
  while (pending > 0) {
    if (g_pending.compare_exchange_weak(pending, 0)) return true;
  }
  return false;
}

void TerminationRequestRecord() {
  if (!g_seen.exchange(true)) g_pending.fetch_add(1);
}

bool TerminationRequested() { return g_seen.load(); }

void TerminationLastWritesSet(void (*writes)()) { g_last_writes.store(writes); }

void TerminationDataWriting() { g_writing.store(true); }

void TerminationDataWritten() {
  g_written.store(true);
  if (const int signal_number = g_hurried_by.load()) _exit(kSignalExitBase + signal_number);
}
