// What an X display shows, read from the server as the player sees it
// (not from the program's own buffers), and the player's pointer and keys
// sent to it through the XTest extension, as the server's own input. For
// the tests that run under a virtual display; without Xlib every answer is
// "cannot tell", and without XTest no input can be sent.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The colour (0xRRGGBB) at a point of the root window; false when it
// cannot be read.
bool XScreenColour(int x, int y, uint32_t* colour);
// The top-left of an X window (by id) on the root window; false when it
// cannot be read.
bool XWindowScreenOrigin(unsigned long window, int* x, int* y);
// The size the server gives an X window; false when it cannot be read.
bool XWindowSize(unsigned long window, int* width, int* height);
// The X window that has the keyboard: 0 none (or it cannot be read), 1 the
// one under the pointer.
unsigned long XKeyboardFocus();

// An X server of its own on a free display number (Xvfb, by default
// 1024 x 768 at 24 bits), ended with the object. Any thread.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(int width = 1024, int height = 768);
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // ":N" once the server listens; empty when it could not start.
  const std::string& Name() const { return name_; }

 private:
  int pid_ = -1;
  std::string name_;
};

// A window the root window shows (a mapped child of the root: without a
// window manager, every top-level window).
struct XShownWindow {
  unsigned long id = 0;
  int x = 0, y = 0, width = 0, height = 0;
  // Placed by its program past any window manager: SDL's pop-up menus.
  bool override_redirect = false;
};

// A player at one X display, by name (":N"): what it shows and the input
// they give it. One connection, used from one thread at a time.
class XPlayer {
 public:
  explicit XPlayer(const std::string& display);
  ~XPlayer();
  XPlayer(const XPlayer&) = delete;
  XPlayer& operator=(const XPlayer&) = delete;

  // Connected, with the XTest extension to send input through.
  bool Ready() const;

  // The windows shown now, bottom to top.
  std::vector<XShownWindow> ShownWindows() const;
  // The colour (0xRRGGBB) at a point of the screen; false when it cannot
  // be read.
  bool Colour(int x, int y, uint32_t* colour) const;
  // The colours (0xRRGGBB) of a rectangle of the screen, row by row; empty
  // when they cannot be read.
  std::vector<uint32_t> Picture(int x, int y, int width, int height) const;

  // The window that has the keyboard: 0 none, 1 the one under the pointer.
  unsigned long Focus() const;

  // The pointer to a point of the screen.
  void MovePointer(int x, int y);
  // A click of `button` (1 left, 3 right) at a point of the screen: the
  // pointer moves there, the button goes down and up.
  void Click(int x, int y, int button);
  // A press and release of the key with that keysym name ("Down",
  // "Return", "Escape").
  void Key(const std::string& keysym);

 private:
  struct Connection;
  std::unique_ptr<Connection> c_;
};
