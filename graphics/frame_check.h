// The frame check, a test mode: the frame the player is shown is compared,
// pixel for pixel, with a full redraw of the layers. At every render the
// window presents, and wherever the game is about to wait for input, every
// layer is composed in full (past the composition cache) into a scratch
// surface of the check's own, with the child window painted over it as the
// window paints it, and compared with the presenter's frame, and with the
// picture the window itself shows (the backend's own, read back at the
// game's size: an SDL texture can hold pixels the frame no longer has).
// The window's picture is compared again after each present. Pixels inside
// the area still marked to be drawn again are left out: the next render
// draws them; so are, in the window's picture, those uploaded and not yet
// presented. A frame that differs is reported as one line appended to the
// check's log: where it was seen, the rectangle the differences span, the
// first differing pixel with both colours, and every layer's state. The
// check finds pixels left on the screen that no layer draws any more, and
// layers changed without marking their area to be drawn again.
//
// Off unless FrameCheckStart was given a log (the program takes it from
// ZUVORUN_FRAME_CHECK). The checks run on the thread that renders or waits,
// under LayerLock (taken by the locked form).
#pragma once
#include <string>

#include "graphics/blit.h"

class classWindow;

// Starts the check, appending its reports to the file; an empty name stops
// it. The file is made at the first difference only.
void FrameCheckStart(const std::string& log_path);
// Compares the shown frame with a full redraw; `where` names the moment in
// the report. Nothing is compared while the picture is frozen on purpose (a
// transition, a movie, drawing stopped, skipping without drawing). True when
// the frame equals the redraw or nothing was compared. The caller holds
// LayerLock.
bool FrameCheckCompare(classWindow& window, const char* where);
bool FrameCheckCompareLocked(classWindow& window, const char* where);  // locked
// A transition presents frames of its own; at its end the last of them
// must equal the full redraw inside the rectangle it drew, except where
// layers changed while it ran (animations go on). Begin, once the
// transition has composed what it goes to, sets the area marked to be
// drawn again aside, so that End can tell the marks made meanwhile; End
// compares (when the transition ran to its end) as "transition", and
// marks the area set aside again. Off, neither does anything. The caller
// holds LayerLock.
void FrameCheckTransitionBegin(classWindow& window);
bool FrameCheckTransitionEnd(classWindow& window, const SurfaceRect& rect, bool ended);
// Compares the window's picture alone (the UI thread, after a present);
// the caller holds LayerLock.
bool FrameCheckComparePicture(classWindow& window, const char* where);
