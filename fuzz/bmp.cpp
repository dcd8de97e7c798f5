// BMP decoding: as a colour image and as a mask, then drawn.
#include <cstddef>
#include <cstdint>

#include "graphics/blit.h"
#include "graphics/surface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  classSurface image;
  if (image.LoadBmp(data, size)) {
    classSurface screen;
    screen.Create(16, 16, 32);
    SurfaceBlt(&screen, -3, 2, &image, 0, 0, image.width, image.height, 128);
  }
  classSurface masked;
  masked.Create(8, 8, 32);
  if (masked.LoadMaskBmp(data, size)) {
    classSurface screen;
    screen.Create(16, 16, 32);
    SurfaceBlt(&screen, 0, 0, &masked, 0, 0, 8, 8, 0);
  }
  return 0;
}
