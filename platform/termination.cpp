#include "platform/termination.h"

#include <unistd.h>

#include <atomic>
#include <csignal>

namespace {

// Requests recorded by the handler and not yet taken by the loop, and
// whether one has ever arrived (a second one while serving it ends the
// process).
std::atomic<int> g_pending{0};
std::atomic<bool> g_seen{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "used from a signal handler");

// The exit status of a process ended by signal n, as a shell reports it.
constexpr int kSignalExitBase = 128;

void OnTerminationSignal(int signal_number) {
  if (g_seen.exchange(true)) _exit(kSignalExitBase + signal_number);
  g_pending.fetch_add(1);
}

}  // namespace

bool TerminationSignalsInstall() {
  std::signal(SIGXFSZ, SIG_IGN);
  struct sigaction action = {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  bool ok = true;
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) ok = sigaction(signal_number, &action, nullptr) == 0 && ok;
  return ok;
}

bool TerminationRequestTake() {
  int pending = g_pending.load();
  while (pending > 0) {
    if (g_pending.compare_exchange_weak(pending, 0)) return true;
  }
  return false;
}
