// ZVG containers (and whatever the loader accepts by magic), then drawn with
// every kind the container can give.
#include <cstddef>
#include <cstdint>

#include "graphics/blit.h"
#include "graphics/image.h"
#include "graphics/surface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  classSurface image;
  ZvgDecode(image, data, size);
  classSurface screen;
  screen.Create(16, 16, 32);
  SurfaceBlt(&screen, 1, 1, &image, 0, 0, image.width, image.height, 32);
  SurfaceBltBasic(&screen, 1, 1, &image, 0, 0, image.width, image.height, 32);
  const SpritePatternTable& t = image.patterns;
  for (int32_t p = 0; p < t.patternCount; ++p) {
    const int32_t start = t.patternStart[static_cast<size_t>(p)];
    const int32_t length = t.patternLength[static_cast<size_t>(p)];
    if (start < 0 || length < 0 || start + length > t.frameCount) __builtin_trap();
  }
  classSurface loaded;
  loaded.LoadMemory(data, size);
  return 0;
}
