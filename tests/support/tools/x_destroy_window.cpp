// A small X client for the tests: destroys the window whose id it is given
// (decimal or 0x hex), as another program on the desktop could. Exit status
// 0 when the server took the request, 1 otherwise.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool g_refused = false;

int OnError(Display*, XErrorEvent*) {
  g_refused = true;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: x_destroy_window WINDOW-ID\n");
    return 1;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  Display* display = XOpenDisplay(nullptr);
  if (!display || window == 0) return 1;
  XSetErrorHandler(OnError);
  XDestroyWindow(display, window);
  XSync(display, False);
  XCloseDisplay(display);
  return g_refused ? 1 : 0;
}
