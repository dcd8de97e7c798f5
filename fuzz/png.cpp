// PNG decoding through libpng: as a colour image and as a mask, then drawn.
#include <cstddef>
#include <cstdint>

#include "graphics/blit.h"
#include "graphics/surface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  classSurface image;
  if (image.LoadPng(data, size)) {
    classSurface screen;
    screen.Create(16, 16, 32);
    SurfaceBlt(&screen, 2, -1, &image, 0, 0, image.width, image.height, 64);
  }
  classSurface masked;
  masked.Create(8, 8, 32);
  masked.LoadMaskPng(data, size);
  return 0;
}
