// A small X client for the benches: the player's click or key press sent
// to the window whose id it is given (decimal or 0x hex), as the server
// sends the pointer's and the keyboard's events to it:
//   x_input WINDOW-ID click X Y     a left click at X Y, the pointer moving there first
//   x_input WINDOW-ID key NAME      a key pressed and released (an X key name: Return, Escape)
// Prints the moment the server has taken the events, in microseconds since
// the epoch (the clock of bash's EPOCHREALTIME), so that a bench can time
// what follows from the input rather than from this program's start.
// Exit status 0 when the server took the events, 1 otherwise.
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

bool g_refused = false;

int OnError(Display*, XErrorEvent*) {
  g_refused = true;
  return 0;
}

// An event of the window with the fields every pointer and key event has.
XEvent EventAt(Display* display, Window window, int type, int x, int y) {
  XEvent e{};
  e.type = type;
  XKeyEvent& k = e.xkey;  // pointer, crossing and key events keep these fields in the same places
  k.display = display;
  k.window = window;
  k.root = DefaultRootWindow(display);
  k.time = CurrentTime;
  k.x = x;
  k.y = y;
  k.same_screen = True;
  return e;
}

void Click(Display* display, Window window, int x, int y) {
  XEvent enter = EventAt(display, window, EnterNotify, x, y);
  enter.xcrossing.mode = NotifyNormal;
  enter.xcrossing.detail = NotifyAncestor;
  enter.xcrossing.focus = True;
  XSendEvent(display, window, True, EnterWindowMask, &enter);
  XEvent motion = EventAt(display, window, MotionNotify, x, y);
  XSendEvent(display, window, True, PointerMotionMask, &motion);
  XEvent press = EventAt(display, window, ButtonPress, x, y);
  press.xbutton.button = Button1;
  XSendEvent(display, window, True, ButtonPressMask, &press);
  XEvent release = EventAt(display, window, ButtonRelease, x, y);
  release.xbutton.button = Button1;
  release.xbutton.state = Button1Mask;
  XSendEvent(display, window, True, ButtonReleaseMask, &release);
}

// False when the server knows no such key.
bool Key(Display* display, Window window, const char* name) {
  const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(name));
  if (code == 0) return false;
  for (int type : {KeyPress, KeyRelease}) {
    XEvent e = EventAt(display, window, type, 1, 1);
    e.xkey.keycode = code;
    XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool click = argc == 5 && std::strcmp(argv[2], "click") == 0;
  const bool key = argc == 4 && std::strcmp(argv[2], "key") == 0;
  if (!click && !key) {
    std::fprintf(stderr, "usage: x_input WINDOW-ID click X Y | x_input WINDOW-ID key NAME\n");
    return 1;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  Display* display = XOpenDisplay(nullptr);
  if (!display || window == 0) return 1;
  XSetErrorHandler(OnError);
  if (click)
    Click(display, window, std::atoi(argv[3]), std::atoi(argv[4]));
  else if (!Key(display, window, argv[3]))
    g_refused = true;
  XSync(display, False);
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  std::printf("%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
  XCloseDisplay(display);
  return g_refused ? 1 : 0;
}
