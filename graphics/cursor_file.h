// Cursor files: the static cursor (an icon directory of type 2 whose
// images are device-independent bitmaps with an AND mask, or whole PNG
// files) and the animated
// cursor (a RIFF "ACON" file: an "anih" header, optional "rate" and "seq "
// tables and a "fram" list of static cursor files), read into pictures for
// the window layer. The reader treats its input as hostile: a file that is
// truncated, oversized or lies about its sizes is refused whole. Pure code,
// any thread.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/cursor.h"

// Largest side of a cursor picture, in pixels.
constexpr int32_t kCursorMaxSide = 256;
// Most pictures and steps an animated cursor may have.
constexpr uint32_t kCursorMaxFrames = 256;
constexpr uint32_t kCursorMaxSteps = 1024;

struct CursorFileImage {
  std::vector<HostCursorImage> pictures;
  std::vector<HostCursorStep> steps;  // empty for a static cursor
};

// Reads a static or animated cursor file; nothing when it is not one or is
// damaged. Of a static file's images the first is taken.
std::optional<CursorFileImage> CursorFileRead(std::span<const uint8_t> data);

// How long an animated cursor shows a step of `jiffies` sixtieths of a
// second (0 is taken as 1).
uint32_t CursorJiffiesToMs(uint32_t jiffies);
