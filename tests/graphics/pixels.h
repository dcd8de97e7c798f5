// Helpers for the graphics tests: surfaces from top-down pixel lists and
// pixel reads by top-down position.
#pragma once
#include <cstdint>
#include <vector>

#include "graphics/surface.h"

// Fills a created surface from pixels listed row by row from the top.
inline void SetPixels(classSurface& s, const std::vector<uint32_t>& topDown) {
  for (int32_t y = 0; y < s.height; ++y)
    for (int32_t x = 0; x < s.width; ++x)
      s.colourBits[(s.height - 1 - y) * s.width + x] = topDown[static_cast<size_t>(y * s.width + x)];
}

inline void SetMaskPixels(classSurface& s, const std::vector<uint32_t>& topDown) {
  for (int32_t y = 0; y < s.height; ++y)
    for (int32_t x = 0; x < s.width; ++x)
      s.maskBits[(s.height - 1 - y) * s.width + x] = topDown[static_cast<size_t>(y * s.width + x)];
}

inline uint32_t At(const classSurface& s, int32_t x, int32_t y) { return s.colourBits[(s.height - 1 - y) * s.width + x]; }
inline uint32_t MaskAt(const classSurface& s, int32_t x, int32_t y) {
  return s.maskBits[(s.height - 1 - y) * s.width + x];
}

// All pixels, top-down.
inline std::vector<uint32_t> Pixels(const classSurface& s) {
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < s.height; ++y)
    for (int32_t x = 0; x < s.width; ++x) out.push_back(At(s, x, y));
  return out;
}
inline std::vector<uint32_t> MaskPixels(const classSurface& s) {
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < s.height; ++y)
    for (int32_t x = 0; x < s.width; ++x) out.push_back(MaskAt(s, x, y));
  return out;
}
