// What the X display shows, read from the server as the player sees it
// (not from the program's own buffers). For the tests that run under a
// virtual display; without Xlib every answer is "cannot tell".
#pragma once
#include <cstdint>

// The colour (0xRRGGBB) at a point of the root window; false when it
// cannot be read.
bool XScreenColour(int x, int y, uint32_t* colour);
// The top-left of an X window (by id) on the root window; false when it
// cannot be read.
bool XWindowScreenOrigin(unsigned long window, int* x, int* y);
// The size the server gives an X window; false when it cannot be read.
bool XWindowSize(unsigned long window, int* width, int* height);
