// Graphics start-up and display modes: the processor test for the blits,
// the presenter, the display modes and the full-screen switch. Full screen
// is the desktop's full screen (the display mode stays; the presenter
// letterboxes the frame), so "changing the display mode" is the window
// layer's switch.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/window.h"

// Sets CpuHasMmx (graphics/blit.h) from the processor, starts the presenter
// (both drawing modes show frames through it; mode 1 asks for it by name)
// and looks up the display modes. True when the presenter is active or the
// display modes are known; false when neither.
bool GraphicsStartup(int32_t draw_mode);
// Whether the display modes could be read at start-up.
bool DisplayModesAvailable();
// Full screen at that size (the desktop's full screen); false without a
// window or display modes, after restoring the window.
bool DisplayModeFullScreen(int32_t width, int32_t height);
// Back to the window; false without display modes.
bool DisplayModeRestore();
// The presenter keeps its own pace: nothing to wait for here.
void WaitVerticalBlank();
void GraphicsShutdown();

// Among modes of 16, 24 or 32 bits at least width x height, the one with
// the smallest width + height (the first on a tie; an exact size ends the
// search). False when none qualifies.
bool FindFullScreenModeIn(const std::vector<DisplayMode>& modes, int32_t width, int32_t height, int32_t* out_width,
                          int32_t* out_height);
// The same over the display's modes (HostDisplayModes).
bool FindFullScreenMode(int32_t width, int32_t height, int32_t* out_width, int32_t* out_height);
