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

// Makes `s` an image of two side x side patterns side by side: pattern 0
// filled with `first`, pattern 1 with `second` (the table's records are
// pattern 0, its all-zero end, pattern 1).
inline void TwoPatternImage(classSurface& s, int32_t side, uint32_t first, uint32_t second) {
  s.Create(2 * side, side, 32);
  std::vector<uint32_t> pixels;
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < 2 * side; ++x) pixels.push_back(x < side ? first : second);
  SetPixels(s, pixels);
  std::vector<uint8_t> table(3 * 32, 0);
  const auto put = [&](int record, int32_t x) {
    const int32_t v[4] = {x, 0, side, side};
    for (int i = 0; i < 4; ++i)
      for (int b = 0; b < 4; ++b) table[size_t(record * 32 + i * 4 + b)] = uint8_t(v[i] >> (8 * b));
  };
  put(0, 0);
  put(2, side);
  s.patterns.Parse(table.data(), table.size());
}
