/*
 * Answers questions about what the X server displays, opening a fresh display connection for each
 * call and closing it on return, so calls share no state; without Xlib every function returns
 * false.
 */
#include "x_screen.h"

#if ZUVO_HAVE_XLIB
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// One connection for one question.
class Connection {
 public:
  Connection() : display_(XOpenDisplay(nullptr)) {}
  ~Connection() {
    if (display_) XCloseDisplay(display_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Display* get() const { return display_; }

 private:
  Display* display_;
};

}  // namespace

bool XScreenColour(int x, int y, uint32_t* colour) {
  Connection c;
  if (!c.get()) return false;
  // Copies a single pixel of the root window at (x, y); only the low 24 bits of its value are kept
  // as the colour.
  XImage* image = XGetImage(c.get(), DefaultRootWindow(c.get()), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return false;
  *colour = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
  XDestroyImage(image);
  return true;
}

bool XWindowScreenOrigin(unsigned long window, int* x, int* y) {
  Connection c;
  if (!c.get() || window == 0) return false;
  Window child = 0;
  // Translating the window's own (0, 0) into root-window coordinates gives its top-left on screen;
  // the child window found there is not used.
  return XTranslateCoordinates(c.get(), window, DefaultRootWindow(c.get()), 0, 0, x, y, &child) != 0;
}

bool XWindowSize(unsigned long window, int* width, int* height) {
  Connection c;
  XWindowAttributes a;
  if (!c.get() || window == 0 || !XGetWindowAttributes(c.get(), window, &a)) return false;
  *width = a.width;
  *height = a.height;
  return true;
}

#else

bool XScreenColour(int, int, uint32_t*) { return false; }
bool XWindowScreenOrigin(unsigned long, int*, int*) { return false; }
bool XWindowSize(unsigned long, int*, int*) { return false; }

#endif
