#include "platform/sdl/display_loss.h"

#include <SDL.h>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "platform/termination.h"
#include "platform/window_backend.h"

#if __has_include(<X11/Xlib.h>)
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#define ZUVO_HAVE_XLIB 1
#endif

// ---- The display going away ---------------------------------------------------

#if ZUVO_HAVE_XLIB
namespace {

using IoErrorHandler = int (*)(Display*);
using ErrorHandler = int (*)(Display*, XErrorEvent*);

// The handlers are set in the Xlib that SDL loads for itself (loaded here
// first where SDL has not started yet), which stays loaded while they are
// ours.
struct XlibHandlers {
  void* library = nullptr;
  IoErrorHandler (*set_io_error_handler)(IoErrorHandler) = nullptr;
  ErrorHandler (*set_error_handler)(ErrorHandler) = nullptr;
  IoErrorHandler previous_io = nullptr;
  ErrorHandler previous = nullptr;
  bool io_set = false;
  bool set = false;
};
XlibHandlers g_xlib;
// The process that installed them: a child made by fork (a desktop
// dialog's, before it starts the dialog's program) has no data of its own
// to keep.
pid_t g_owner_pid = 0;

// Xlib ends the process when this returns: it does not.
int OnConnectionLost(Display*) {
  if (getpid() != g_owner_pid) _exit(1);
  WindowDisplayLost("the connection to the display is lost");
}

// A request the display refused: the window is gone (destroyed by another
// client), or the display is in a state the program cannot go on in. Xlib's
// own handler would end the process at once.
int OnRequestRefused(Display*, XErrorEvent* error) {
  if (getpid() != g_owner_pid) _exit(1);
  // A message to a window that has just closed. A thread that posts an
  // event wakes the thread waiting for events with a message to one of the
  // program's windows, sent on a connection of its own; the window may
  // close (a box answered, the game ending) before the server gets there.
  // Nobody is left to read it, and nothing is lost.
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  char what[96];
  std::snprintf(what, sizeof what, "the display refused a request (X error %d)", static_cast<int>(error->error_code));
  WindowDisplayLost(what);
}

// Loads Xlib's handler setters (where Xlib is installed at all).
bool LoadXlib() {
  if (g_xlib.library) return true;
  void* library = dlopen("libX11.so.6", RTLD_LAZY);
  if (!library) return false;
  g_xlib.library = library;
  g_xlib.set_io_error_handler = reinterpret_cast<IoErrorHandler (*)(IoErrorHandler)>(dlsym(library, "XSetIOErrorHandler"));
  g_xlib.set_error_handler = reinterpret_cast<ErrorHandler (*)(ErrorHandler)>(dlsym(library, "XSetErrorHandler"));
  g_owner_pid = getpid();
  return true;
}

// Makes OnRequestRefused Xlib's error handler, keeping the one before it
// the first time.
void SetRequestRefusedHandler() {
  if (!g_xlib.set_error_handler) return;
  const ErrorHandler before = g_xlib.set_error_handler(OnRequestRefused);
  if (!g_xlib.set) g_xlib.previous = before;
  g_xlib.set = true;
}

}  // namespace

void DisplayLossHandlersPrepare() {
  // SDL keeps the error handler it finds as its video starts and puts it
  // back as its video stops, before it closes its connections; the errors
  // still unread on them reach that handler. It must be ours, or Xlib's own
  // would end the program as it closes.
  if (LoadXlib()) SetRequestRefusedHandler();
}

void DisplayLossHandlersInstall() {
  const char* driver = SDL_GetCurrentVideoDriver();
  // Without Xlib loaded by DisplayLossHandlersPrepare, SDL could not have
  // loaded it either.
  if (!driver || std::strcmp(driver, "x11") != 0 || !g_xlib.library) return;
  if (g_xlib.set_io_error_handler && !g_xlib.io_set) {
    g_xlib.previous_io = g_xlib.set_io_error_handler(OnConnectionLost);
    g_xlib.io_set = true;
  }
  // SDL has put a handler of its own in place meanwhile.
  SetRequestRefusedHandler();
}

void DisplayLossHandlersRemove() {
  if (!g_xlib.library) return;
  if (g_xlib.io_set) g_xlib.set_io_error_handler(g_xlib.previous_io);
  if (g_xlib.set) g_xlib.set_error_handler(g_xlib.previous);
  dlclose(g_xlib.library);
  g_xlib = XlibHandlers{};
}

#else

void DisplayLossHandlersPrepare() {}
void DisplayLossHandlersInstall() {}
void DisplayLossHandlersRemove() {}

#endif

// ---- Dialogs in child processes ------------------------------------------------------------

struct DialogChildWatch::State {
  pid_t thread = 0;  // the thread that waits for the dialog
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  std::atomic<bool> ended{false};
  std::thread watcher;
};

namespace {

// Ends the children the thread has made (listed by the kernel per thread).
bool EndChildrenOf(pid_t thread) {
  std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/children");
  bool any = false;
  long pid = 0;
  while (in >> pid) {
    if (pid > 0) any = kill(static_cast<pid_t>(pid), SIGKILL) == 0 || any;
  }
  return any;
}

// The game process, on a thread that waits for a dialog of its own child
// (0: the thread waits for none).
thread_local pid_t t_dialog_parent = 0;

// In a child forked by such a thread (the dialog's copy of the game): it
// ends when the thread that made it does, which only the game's own end
// can bring about, killed or not; and a termination request sent to the
// copy ends it, as it ends any program (the game's handlers only record
// requests). A game that died before the child could ask for this leaves
// a child with another parent: it ends at once.
void ArmDialogChild() {
  if (t_dialog_parent == 0) return;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != t_dialog_parent) _exit(1);
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) ::signal(signal_number, SIG_DFL);
}

}  // namespace

DialogChildWatch::DialogChildWatch() : state_(std::make_unique<State>()) {
  static std::once_flag armed;
  std::call_once(armed, [] { ::pthread_atfork(nullptr, nullptr, ArmDialogChild); });
  t_dialog_parent = getpid();
  state_->thread = gettid();
  State* s = state_.get();
  s->watcher = std::thread([s] {
    std::unique_lock<std::mutex> lock(s->mutex);
    while (!s->done) {
      // A dialog that fails may be followed by another (the next chooser):
      // each is ended.
      if (TerminationRequested() && EndChildrenOf(s->thread)) s->ended = true;
      s->done_cv.wait_for(lock, std::chrono::milliseconds(kTerminationPollMs));
    }
  });
}

DialogChildWatch::~DialogChildWatch() {
  t_dialog_parent = 0;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->done = true;
  }
  state_->done_cv.notify_all();
  state_->watcher.join();
}

bool DialogChildWatch::Ended() const { return state_->ended.load(); }
