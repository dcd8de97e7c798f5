// The presenter: shows the finished game frame in the window.
//
// The engine composes every frame in software; the presenter only shows it.
// A frame is 32-bit pixels 0x00RRGGBB, rows stored bottom-up, frame width x
// frame height. Any thread may upload a changed rectangle (it is copied into
// the presenter's own frame at once); the UI thread's pass (PresenterTick)
// shows the frame at once when something was uploaded since the last frame,
// else on every twelfth idle pass. In window mode the frame fills the client
// area; in full screen it is letterboxed to its aspect ratio.
//
// SDL: one streaming texture of the frame size, changed rectangles uploaded
// with their rows flipped. Headless: nothing is shown; the uploaded
// rectangles are recorded and the frame kept (tests, ZUVORUN_FRAMES).
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A rectangle of the game screen, top-down, right and bottom exclusive.
struct PresentRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
  bool operator==(const PresentRect&) const = default;
};

// Where the frame lies in the client area.
struct PictureArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PictureArea&) const = default;
};

// ---- Pure maths -----------------------------------------------------------

// The frame fitted into a screen with bars on two sides, centred: when the
// frame is narrower than the screen (fw/fh < sw/sh) bars left and right,
// else bars above and below. Offsets truncate toward zero and are never
// negative; any size of 0 or less gives the whole screen (no division).
PictureArea LetterboxForScreen(int frame_width, int frame_height, int screen_width, int screen_height);
// The picture area for a client area: in full screen the letterbox, in
// window mode the whole client area (the frame is stretched to it).
PictureArea PictureAreaFor(int frame_width, int frame_height, int client_width, int client_height,
                           bool full_screen);
// A client point to a game point: (p - offset) * frame / area, truncated
// toward zero. An empty area (a minimised window) leaves the point where it
// is, minus the offset.
void ClientToGamePoint(const PictureArea& area, int frame_width, int frame_height, int* x, int* y);
// A game point to the first client point that lies inside that game pixel.
void GameToClientPoint(const PictureArea& area, int frame_width, int frame_height, int* x, int* y);
// The union of two rectangles (an empty one adds nothing).
PresentRect UnionRect(const PresentRect& a, const PresentRect& b);
// The rectangle cut to the frame.
PresentRect ClipRect(const PresentRect& r, int frame_width, int frame_height);

// The drawing cadence: a frame is due at once when something was uploaded,
// otherwise on every twelfth idle pass (about five times a second at a
// 16 ms pass).
class PresentCadence {
 public:
  bool Due(bool uploaded);

 private:
  uint32_t idle_ = 0;
};

// ---- The presenter (one for the process) ----------------------------------

// Made for the window (after HostWindowCreate) with the game frame's size;
// the frame starts black. False when the backend cannot show frames.
bool PresenterCreate(int frame_width, int frame_height);
// Writes the last frame (ZUVORUN_FRAMES) and frees the presenter.
void PresenterRelease();
bool PresenterIsActive();
int PresenterFrameWidth();
int PresenterFrameHeight();

// Any thread: copies the rectangle (cut to the frame) from a whole frame of
// the presenter's size (bottom-up rows of frame width pixels) and marks it
// for the next pass. An empty rectangle does nothing.
void PresenterUploadRect(std::span<const uint32_t> frame_bits, const PresentRect& rect);
// UI thread, once a loop pass: applies a requested full-screen switch, and
// draws and presents the frame when one is due and the window can show it
// (not while minimised). True when a frame was presented.
bool PresenterTick();

// The switch between window and full screen is asked for here and done by
// the next PresenterTick, which then reports the change once.
void PresenterRequestFullScreen(bool on);
bool PresenterIsFullScreen();
bool PresenterDeviceRenewed();
void PresenterSetDeviceRenewed(bool renewed);
// The frame's offset in the client area in full screen; 0, 0 in a window.
void PresenterGetLetterbox(int* x, int* y);
// Where the frame is drawn in the client area now.
PictureArea PresenterPictureArea();
uint32_t PresenterPresentCount();

// The presenter's copy of the frame (bottom-up, frame width x height).
std::vector<uint32_t> PresenterFrameCopy();
// The picture the window shows, for the frame check: off (nothing kept,
// nothing copied) until switched on. While on, every present hands over
// the picture it put on the screen at the frame's size: in SDL read back
// from the renderer where the picture is drawn at the frame's own size,
// else the texture as uploaded; headless the frame as presented. Any thread.
void PresenterKeepShownFrame(bool on);
// The picture shown at the last present (bottom-up, frame width x height),
// and in `unshown` the rectangle uploaded since then, which the window does
// not show yet. Empty while not kept or before the first present.
std::vector<uint32_t> PresenterShownFrame(PresentRect* unshown);
// The rectangles uploaded since the last call (at most the last 4,096).
std::vector<PresentRect> PresenterTakeUploadedRects();
// Writes the frame as PNG; false without a presenter or when writing fails.
bool PresenterWriteFramePng(const std::string& path);
