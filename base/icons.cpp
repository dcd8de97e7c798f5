/*
 * Draws the program's two icon pictures on the first call to IconResource and hands out pointers
 * to them by resource number; DrawIcon shades a disc one colour channel at a time and paints a
 * diagonal band over it.
 */
#include "base/icons.h"

#include <array>
#include <cmath>

namespace {

constexpr int32_t kIconSide = 32;
constexpr uint32_t kNightIcon = 220;

struct IconColours {
  uint32_t outer, inner, mark;  // 0x00RRGGBB
};

// A disc fading from the inner colour to the outer one, with a diagonal
// mark across it; the corners are transparent.
HostCursorImage DrawIcon(const IconColours& c) {
  HostCursorImage icon;
  icon.width = icon.height = kIconSide;
  icon.argb.assign(size_t(kIconSide) * size_t(kIconSide), 0);
  const double centre = (kIconSide - 1) / 2.0, radius = kIconSide / 2.0;
  for (int32_t y = 0; y < kIconSide; ++y) {
    for (int32_t x = 0; x < kIconSide; ++x) {
      // d is the distance from the centre in radii: with centre 15.5 and radius 16, pixel (0, 0)
      // gives about 1.37 and stays 0, a transparent corner.
      const double d = std::hypot(x - centre, y - centre) / radius;
      if (d > 1.0) continue;
      uint32_t rgb = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        const double inner = (c.inner >> shift) & 0xFF, outer = (c.outer >> shift) & 0xFF;
        rgb |= static_cast<uint32_t>(inner + (outer - inner) * d) << shift;
      }
      const bool mark = std::abs((x - y)) <= 2 && d < 0.75;
      icon.argb[size_t(y) * size_t(kIconSide) + size_t(x)] = 0xFF000000u | (mark ? c.mark : rgb);
    }
  }
  return icon;
}

}  // namespace

const HostCursorImage* IconResource(uint32_t number) {
  // Built once, on the first call, and kept for the whole run.
  static const std::array<HostCursorImage, 2> icons = {DrawIcon({0xC04020, 0xFFC060, 0xFFFFFF}),
                                                      DrawIcon({0x101850, 0x4060C0, 0xFFF0A0})};
  if (number == kProgramIcon) return &icons[0];
  if (number == kNightIcon) return &icons[1];
  return nullptr;
}
