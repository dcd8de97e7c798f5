#include "platform/frame_png.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace {

// libpng reports errors by longjmp; everything that needs freeing lives
// outside the function that may jump.
struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriter() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

bool WriteRows(std::FILE* file, const std::vector<png_bytep>& rows, int width, int height) {
  PngWriter w;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!w.png) return false;
  w.info = png_create_info_struct(w.png);
  if (!w.info) return false;
  if (setjmp(png_jmpbuf(w.png))) return false;
  png_init_io(w.png, file);
  png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(w.png, 3);
  png_write_info(w.png, w.info);
  png_write_image(w.png, const_cast<png_bytepp>(rows.data()));
  png_write_end(w.png, nullptr);
  return true;
}

}  // namespace

bool WriteFramePng(const std::string& path, std::span<const uint32_t> bits, int width, int height) {
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return false;
  size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  if (bits.size() < w * h) return false;
  // Top row first: the frame's rows are stored bottom-up.
  std::vector<uint8_t> rgb(w * h * 3);
  std::vector<png_bytep> rows(h);
  for (size_t y = 0; y < h; ++y) {
    const uint32_t* src = bits.data() + (h - 1 - y) * w;
    uint8_t* dst = rgb.data() + y * w * 3;
    rows[y] = dst;
    for (size_t x = 0; x < w; ++x) {
      uint32_t p = src[x];
      dst[3 * x] = static_cast<uint8_t>(p >> 16);
      dst[3 * x + 1] = static_cast<uint8_t>(p >> 8);
      dst[3 * x + 2] = static_cast<uint8_t>(p);
    }
  }
  std::string temp = path + ".tmp";
  std::FILE* file = std::fopen(temp.c_str(), "wb");
  if (!file) return false;
  bool ok = WriteRows(file, rows, width, height);
  ok = std::fflush(file) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(temp.c_str());
  return ok;
}

std::string FramePngName(uint32_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%05u.png", number);
  return name;
}
