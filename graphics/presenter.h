// The presenter glue: the engine's names for showing the finished frame,
// over the platform presenter (platform/present.h). There is one presenter
// for the process, made with the main window at the game size. It serves
// both drawing modes: the frame is uploaded from the window's present
// surface and shown by the UI thread's loop at the presenter's cadence.
#pragma once
#include <cstdint>

#include "graphics/surface.h"
#include "platform/present.h"

// Remembers the frame size for the presenter (the window's creation).
void D3DPresenterCreate(int32_t frame_width, int32_t frame_height, bool left_handed);
// Makes the presenter for the remembered size; false when the window layer
// cannot show frames.
bool Direct3DStart();
// Whether frames are shown through the presenter.
bool Direct3DIsActive();
// Copies a rectangle (right and bottom exclusive) of a surface of the frame
// size into the presenter; nothing for another size or an empty rectangle.
void D3DPresenterUploadRect(const classSurface& present_surface, const PresentRect& rect);
// UI thread: one pass of the frame cadence (device check, begin, draw,
// end). True when a frame was shown.
bool D3DPresenterDrawPass();
void D3DPresenterRequestFullScreen(bool on);
bool D3DPresenterIsFullScreen();
bool D3DPresenterDeviceRenewed();
void D3DPresenterSetDeviceRenewed(bool renewed);
void D3DPresenterGetLetterbox(int32_t* x, int32_t* y);
// The full-screen size the game wants (kept; the platform letterboxes the
// frame into the desktop itself).
void D3DPresenterSetScreenSize(int32_t width, int32_t height);
void D3DPresenterGetScreenSize(int32_t* width, int32_t* height);
// Releases the presenter (the last frame is written, see ZUVORUN_FRAMES).
void D3DPresenterRelease();
