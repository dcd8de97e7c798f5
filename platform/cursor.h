// Mouse cursors made from pictures: static, or animated by steps that each
// show one picture for a while.
//
// Threads: any thread may make or release a cursor; the UI thread shows it
// (HostWindowSetCursor) and steps an animated one in its loop passes
// (HostPeekMessage). A released cursor is freed by the UI thread's next
// pass; if it is being shown then, the system arrow takes its place.
#pragma once
#include <cstdint>
#include <vector>

struct HostCursorImage {
  int32_t width = 0;
  int32_t height = 0;
  int32_t hot_x = 0;  // the point that clicks, from the top-left
  int32_t hot_y = 0;
  std::vector<uint32_t> argb;  // top-down rows, 0xAARRGGBB, straight alpha
};

// One step of an animation: which picture shows, and for how long.
struct HostCursorStep {
  uint32_t image = 0;
  uint32_t duration_ms = 0;
};

struct HostCursor {
  std::vector<HostCursorImage> images;
  std::vector<HostCursorStep> steps;  // empty: the first picture, still
};

// A cursor of the pictures; null when there is none, a picture's pixels do
// not match its size, or a step names a picture that is not there.
HostCursor* HostCursorCreate(std::vector<HostCursorImage> images, std::vector<HostCursorStep> steps);
// Any thread; null does nothing.
void HostCursorRelease(HostCursor* cursor);

// UI thread: the cursor shown over the window (null: the system arrow).
// Setting the one already shown does not restart its animation.
void HostWindowSetCursor(HostCursor* cursor);
HostCursor* HostWindowCursor();
// The picture shown now (an index into the cursor's images); any thread.
uint32_t HostWindowCursorImage();
// UI thread, once a loop pass: steps an animated cursor by its durations
// and frees released cursors.
void HostCursorPass();
