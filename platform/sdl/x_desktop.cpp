/*
 * Reaches the X11 window beneath an SDL window for what SDL does not expose: detecting a window
 * manager, moving and resizing directly, and syncing with the server. Xlib functions are resolved
 * once from the libX11 that SDL has loaded. Every public call goes through X11Of, which needs all
 * of them plus an X11-backed window and answers false otherwise. Builds without the Xlib headers
 * or SDL's X11 driver get stubs that answer false.
 */
#include "platform/sdl/x_desktop.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if __has_include(<X11/Xlib.h>) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

namespace {

// Xlib as SDL has loaded it; the calls are looked up there so that the
// program does not link Xlib itself.
struct Xlib {
  Atom (*intern_atom)(Display*, const char*, Bool) = nullptr;
  int (*get_window_property)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                             unsigned long*, unsigned char**) = nullptr;
  int (*free)(void*) = nullptr;
  Window (*default_root_window)(Display*) = nullptr;
  int (*move_resize_window)(Display*, Window, int, int, unsigned, unsigned) = nullptr;
  int (*sync)(Display*, Bool) = nullptr;
  // Set only when all six functions above were found; while it is false, X11Of refuses, so none of
  // them is ever called.
  bool loaded = false;
};

template <typename F>
void Find(void* library, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(library, name));
}

const Xlib& TheXlib() {
  static const Xlib xlib = [] {
    Xlib x;
    // RTLD_NOLOAD returns a handle only when libX11 is already in the process, and the static is
    // built once, so if SDL has not loaded it by the first call, loaded stays false for the rest
    // of the run.
    void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!library) return x;
    Find(library, "XInternAtom", x.intern_atom);
    Find(library, "XGetWindowProperty", x.get_window_property);
    Find(library, "XFree", x.free);
    Find(library, "XDefaultRootWindow", x.default_root_window);
    Find(library, "XMoveResizeWindow", x.move_resize_window);
    Find(library, "XSync", x.sync);
    x.loaded = x.intern_atom && x.get_window_property && x.free && x.default_root_window && x.move_resize_window &&
               x.sync;
    return x;  // the library stays loaded with SDL's video: the handle is not closed
  }();
  return xlib;
}

bool X11Of(SDL_Window* window, Display** display, Window* xwindow) {
  if (!window || !TheXlib().loaded) return false;
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo requires the caller's SDL version to be filled in first.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  *display = info.info.x11.display;
  *xwindow = info.info.x11.window;
  return *display && *xwindow;
}

}  // namespace

bool X11WithoutWindowManager(SDL_Window* window) {
  Display* d = nullptr;
  Window w = 0;
  if (!X11Of(window, &d, &w)) return false;
  const Xlib& x = TheXlib();
  // A window manager names its check window on the root window.
  const Atom check = x.intern_atom(d, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Reads at most one item of type XA_WINDOW from the root window; the property counts as present
  // only when the read succeeds and yields exactly one item.
  const int status =
      x.get_window_property(d, x.default_root_window(d), check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data);
  const bool named = status == Success && data && count == 1;
  if (data) x.free(data);
  return !named;
}

bool X11MoveResize(SDL_Window* window, int left, int top, int width, int height) {
  Display* d = nullptr;
  Window w = 0;
  // Non-positive sizes are refused before the cast to unsigned, where a negative value would wrap
  // to a huge one.
  if (width <= 0 || height <= 0 || !X11Of(window, &d, &w)) return false;
  const Xlib& x = TheXlib();
  x.move_resize_window(d, w, left, top, static_cast<unsigned>(width), static_cast<unsigned>(height));
  // Passing False keeps queued events; this sync is what makes the move complete on return.
  x.sync(d, False);
  return true;
}

bool X11Sync(SDL_Window* window) {
  Display* d = nullptr;
  Window w = 0;
  if (!X11Of(window, &d, &w)) return false;
  TheXlib().sync(d, False);
  return true;
}

#else

bool X11WithoutWindowManager(SDL_Window*) { return false; }
bool X11Sync(SDL_Window*) { return false; }
bool X11MoveResize(SDL_Window*, int, int, int, int) { return false; }

#endif
