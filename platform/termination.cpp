#include "platform/termination.h"

#include <unistd.h>

#include <atomic>
#include <csignal>

namespace {

// Requests recorded by the handler and not yet taken by the loop; whether
// one has ever arrived; the signal of a second request that came before
// the player's data was written (0: none); whether it is written.
std::atomic<int> g_pending{0};
std::atomic<bool> g_seen{false};
std::atomic<int> g_hurried_by{0};
std::atomic<bool> g_written{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "used from a signal handler");

// The exit status of a process ended by signal n, as a shell reports it.
constexpr int kSignalExitBase = 128;

void OnTerminationSignal(int signal_number) {
  if (!g_seen.exchange(true)) {
    g_pending.fetch_add(1);
    return;
  }
  // A second request: it may end the process, but only once the data the
  // first one is writing is whole.
  g_hurried_by.store(signal_number);
  if (g_written.load()) _exit(kSignalExitBase + signal_number);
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

void TerminationDataWritten() {
  g_written.store(true);
  if (const int signal_number = g_hurried_by.load()) _exit(kSignalExitBase + signal_number);
}
