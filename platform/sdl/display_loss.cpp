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
#define ZUVO_HAVE_XLIB 1
#endif

// ---- The display going away ---------------------------------------------------

#if ZUVO_HAVE_XLIB
namespace {

using IoErrorHandler = int (*)(Display*);
using ErrorHandler = int (*)(Display*, XErrorEvent*);

// SDL loads Xlib itself; the handlers are set in that same library, which
// stays loaded while they are ours.
struct XlibHandlers {
  void* library = nullptr;
  IoErrorHandler (*set_io_error_handler)(IoErrorHandler) = nullptr;
  ErrorHandler (*set_error_handler)(ErrorHandler) = nullptr;
  IoErrorHandler previous_io = nullptr;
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
  char what[96];
  std::snprintf(what, sizeof what, "the display refused a request (X error %d)", static_cast<int>(error->error_code));
  WindowDisplayLost(what);
}

}  // namespace

void DisplayLossHandlersInstall() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (g_xlib.library || !driver || std::strcmp(driver, "x11") != 0) return;
  void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!library) return;
  g_xlib.library = library;
  g_xlib.set_io_error_handler = reinterpret_cast<IoErrorHandler (*)(IoErrorHandler)>(dlsym(library, "XSetIOErrorHandler"));
  g_xlib.set_error_handler = reinterpret_cast<ErrorHandler (*)(ErrorHandler)>(dlsym(library, "XSetErrorHandler"));
  g_owner_pid = getpid();
  if (g_xlib.set_io_error_handler) g_xlib.previous_io = g_xlib.set_io_error_handler(OnConnectionLost);
  // SDL keeps the handler it found for itself and puts it back when its
  // video stops, so only the connection's handler is given back below.
  if (g_xlib.set_error_handler) g_xlib.set_error_handler(OnRequestRefused);
}

void DisplayLossHandlersRemove() {
  if (!g_xlib.library) return;
  if (g_xlib.set_io_error_handler) g_xlib.set_io_error_handler(g_xlib.previous_io);
  dlclose(g_xlib.library);
  g_xlib = XlibHandlers{};
}

#else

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
