// The X11 desktop under an SDL window, where SDL does not tell: whether a
// window manager runs there, and placing a window as a manager would. On
// another video driver, or without Xlib, every answer is "no".
#pragma once

struct SDL_Window;

// Whether the window is on an X11 display on which no window manager runs:
// nobody carries out a request to show it full screen.
bool X11WithoutWindowManager(SDL_Window* window);
// Moves and sizes the window to a rectangle of the screen at once (the
// server has done it on return); false where it cannot.
bool X11MoveResize(SDL_Window* window, int x, int y, int width, int height);
// Waits until the server has carried out every request made of it so far
// and sent every event that came before; false where it cannot.
bool X11Sync(SDL_Window* window);
