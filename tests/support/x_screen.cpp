/*
 * Starts and ends a private Xvfb server, and reads or drives an X display for tests.
 * VirtualDisplay spawns the server, learns its display number through a pipe, and kills and reaps
 * the server on destruction. The free functions open a fresh connection to the DISPLAY display for
 * each question, while XPlayer keeps one connection to a named display and sends input through
 * XTest when the server offers it. Without Xlib the queries answer false, 0 or empty, and the
 * input calls do nothing.
 */
#include "x_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

extern char** environ;

namespace {

// How long a virtual display may take to start.
constexpr int kDisplayStartMs = 30000;

}  // namespace

// name_ stays empty on any failure before the number is read; pid_ is set as soon as the spawn
// succeeds, so the destructor still ends a server that never reported a number.
VirtualDisplay::VirtualDisplay(int width, int height) {
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  int fds[2];
  // O_CLOEXEC keeps both pipe ends out of the server; the write end reaches it only through the
  // dup2 onto descriptor 3, and that copy does not carry close-on-exec.
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  // The server writes its display number on descriptor 3 once it listens.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  // The server's output and errors go to /dev/null so they do not mix into the test's output.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp", nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    return;
  }
  pid_ = pid;
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // Reads until a newline arrives. Each poll waits up to kDisplayStartMs, a poll interrupted by a
  // signal is retried, and a timeout gives n = 0 and ends the loop.
  while (number.find('\n') == std::string::npos) {
    const int ready = ::poll(&p, 1, kDisplayStartMs);
    if (ready < 0 && errno == EINTR) continue;
    char buffer[16];
    const ssize_t n = ready > 0 ? ::read(fds[0], buffer, sizeof buffer) : 0;
    if (n <= 0) break;  // ended, or too slow
    number.append(buffer, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  const size_t end = number.find('\n');
  // For "7\n" the name becomes ":7"; an empty first line or no newline at all leaves the name
  // empty.
  if (end != std::string::npos && end > 0) name_ = ":" + number.substr(0, end);
}

VirtualDisplay::~VirtualDisplay() {
  // pid_ is still -1 when the spawn failed, so there is no server to end.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  // waitpid reaps the server so no zombie is left behind; it is retried only when a signal
  // interrupts it.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

#if ZUVO_HAVE_XLIB
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#if ZUVO_HAVE_XTEST
#include <X11/extensions/XTest.h>
#endif

namespace {

// One connection for one question.
class OneQuestion {
 public:
  // XOpenDisplay(nullptr) connects to the display named by DISPLAY; when it fails, get() is null
  // and every caller answers false or 0.
  OneQuestion() : display_(XOpenDisplay(nullptr)) {}
  ~OneQuestion() {
    if (display_) XCloseDisplay(display_);
  }
  OneQuestion(const OneQuestion&) = delete;
  OneQuestion& operator=(const OneQuestion&) = delete;
  Display* get() const { return display_; }

 private:
  Display* display_;
};

bool RootColour(Display* d, int x, int y, uint32_t* colour) {
  // Reads a 1x1 ZPixmap of the root window; the mask keeps only the low 24 bits of the pixel.
  XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return false;
  *colour = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
  XDestroyImage(image);
  return true;
}

}  // namespace

bool XScreenColour(int x, int y, uint32_t* colour) {
  OneQuestion c;
  return c.get() && RootColour(c.get(), x, y, colour);
}

bool XWindowScreenOrigin(unsigned long window, int* x, int* y) {
  OneQuestion c;
  if (!c.get() || window == 0) return false;
  Window child = 0;
  // Translating the window's (0, 0) into root coordinates gives its top-left on the screen; the
  // call also fills in child, which is not used.
  return XTranslateCoordinates(c.get(), window, DefaultRootWindow(c.get()), 0, 0, x, y, &child) != 0;
}

bool XWindowSize(unsigned long window, int* width, int* height) {
  OneQuestion c;
  XWindowAttributes a;
  if (!c.get() || window == 0 || !XGetWindowAttributes(c.get(), window, &a)) return false;
  *width = a.width;
  *height = a.height;
  return true;
}

unsigned long XKeyboardFocus() {
  OneQuestion c;
  if (!c.get()) return 0;
  Window focus = 0;
  int revert = 0;
  // The call fills in the revert mode too, which is ignored.
  XGetInputFocus(c.get(), &focus, &revert);
  return focus;
}

struct XPlayer::Connection {
  Display* display = nullptr;
  bool xtest = false;
};

namespace {

// A window that goes away between the listing and the question about it
// is no error of the test's: the question answers false. (Xlib's own
// handler would end the process.) Set for the whole process the first
// time windows are listed: only the programs that watch another program's
// windows list them.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }
std::once_flag g_ignore_errors;

}  // namespace

// When the connection fails the constructor stops here with xtest false, so Ready answers false
// and the input calls do nothing.
XPlayer::XPlayer(const std::string& display) : c_(std::make_unique<Connection>()) {
  c_->display = XOpenDisplay(display.c_str());
  if (!c_->display) return;
#if ZUVO_HAVE_XTEST
  int event = 0, error = 0, major = 0, minor = 0;
  // Only whether the server has XTest is kept; the event, error and version numbers are dropped.
  c_->xtest = XTestQueryExtension(c_->display, &event, &error, &major, &minor) != 0;
#endif
}

XPlayer::~XPlayer() {
  if (c_->display) XCloseDisplay(c_->display);
}

bool XPlayer::Ready() const { return c_->display && c_->xtest; }

std::vector<XShownWindow> XPlayer::ShownWindows() const {
  std::vector<XShownWindow> shown;
  Display* d = c_->display;
  if (!d) return shown;
  // The handler is set once for the whole process: a window destroyed between XQueryTree and
  // XGetWindowAttributes then makes that question answer false and is skipped.
  std::call_once(g_ignore_errors, [] { XSetErrorHandler(IgnoreErrors); });
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  // XQueryTree lists the root's children in stacking order, bottom first, and the loop keeps only
  // the viewable ones.
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return shown;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
    shown.push_back({children[i], a.x, a.y, a.width, a.height, a.override_redirect != 0});
  }
  // Xlib allocates the children list; it is freed with XFree and may be null when there are no
  // children.
  if (children) XFree(children);
  return shown;
}

bool XPlayer::Colour(int x, int y, uint32_t* colour) const {
  return c_->display && RootColour(c_->display, x, y, colour);
}

std::vector<uint32_t> XPlayer::Picture(int x, int y, int width, int height) const {
  std::vector<uint32_t> colours;
  if (!c_->display || width <= 0 || height <= 0) return colours;
  XImage* image = XGetImage(c_->display, DefaultRootWindow(c_->display), x, y, unsigned(width), unsigned(height),
                            AllPlanes, ZPixmap);
  if (!image) return colours;
  // A 3x2 rectangle gives six colours: row 0's three first, then row 1's.
  colours.reserve(size_t(width) * size_t(height));
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) colours.push_back(static_cast<uint32_t>(XGetPixel(image, i, j)) & 0xFFFFFFu);
  XDestroyImage(image);
  return colours;
}

unsigned long XPlayer::Focus() const {
  if (!c_->display) return 0;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(c_->display, &focus, &revert);
  return focus;
}

void XPlayer::MovePointer(int x, int y) {
#if ZUVO_HAVE_XTEST
  if (!Ready()) return;
  XTestFakeMotionEvent(c_->display, DefaultScreen(c_->display), x, y, CurrentTime);
  // XSync waits until the server has processed the fake motion before the call returns.
  XSync(c_->display, False);
#else
  (void)x;
  (void)y;
#endif
}

void XPlayer::Click(int x, int y, int button) {
  // The pointer moves first so that the press lands at (x, y); MovePointer also does nothing when
  // not Ready.
  MovePointer(x, y);
#if ZUVO_HAVE_XTEST
  if (!Ready()) return;
  // A press and then a release of the same button, both at CurrentTime, make one click.
  XTestFakeButtonEvent(c_->display, static_cast<unsigned int>(button), True, CurrentTime);
  XTestFakeButtonEvent(c_->display, static_cast<unsigned int>(button), False, CurrentTime);
  XSync(c_->display, False);
#else
  (void)button;
#endif
}

void XPlayer::Key(const std::string& keysym) {
#if ZUVO_HAVE_XTEST
  if (!Ready()) return;
  const KeyCode code = XKeysymToKeycode(c_->display, XStringToKeysym(keysym.c_str()));
  // A name XStringToKeysym does not know, or a keysym with no key in the current keyboard map,
  // gives code 0, and nothing is sent.
  if (code == 0) return;
  XTestFakeKeyEvent(c_->display, code, True, CurrentTime);
  XTestFakeKeyEvent(c_->display, code, False, CurrentTime);
  XSync(c_->display, False);
#else
  (void)keysym;
#endif
}

#else

bool XScreenColour(int, int, uint32_t*) { return false; }
bool XWindowScreenOrigin(unsigned long, int*, int*) { return false; }
bool XWindowSize(unsigned long, int*, int*) { return false; }
unsigned long XKeyboardFocus() { return 0; }

struct XPlayer::Connection {};
XPlayer::XPlayer(const std::string&) : c_(std::make_unique<Connection>()) {}
XPlayer::~XPlayer() = default;
bool XPlayer::Ready() const { return false; }
std::vector<XShownWindow> XPlayer::ShownWindows() const { return {}; }
bool XPlayer::Colour(int, int, uint32_t*) const { return false; }
std::vector<uint32_t> XPlayer::Picture(int, int, int, int) const { return {}; }
unsigned long XPlayer::Focus() const { return 0; }
void XPlayer::MovePointer(int, int) {}
void XPlayer::Click(int, int, int) {}
void XPlayer::Key(const std::string&) {}

#endif
