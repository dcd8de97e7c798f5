/*
 * Turns a 32-bit frame into 8-bit RGB rows, top row first, and has libpng encode them either into
 * a file or into a byte vector. RgbRows fills one RGB buffer and a table of row pointers into it.
 * WriteRows hands that table to libpng, with a stdio file or with AppendBytes as the output. The
 * file path writes under a ".tmp" name and renames it over the target.
 */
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
  // info is passed only once it was created, so a failure before that frees the write struct
  // alone.
  ~PngWriter() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

void AppendBytes(png_structp png, png_bytep data, size_t length) {
  // The io pointer is the `out` vector that WriteRows registers with png_set_write_fn.
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

// Encodes the rows into the file, or into `out` when there is no file.
bool WriteRows(std::FILE* file, std::vector<uint8_t>* out, const std::vector<png_bytep>& rows, int width, int height) {
  PngWriter w;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!w.png) return false;
  w.info = png_create_info_struct(w.png);
  if (!w.info) return false;
  // A libpng error longjmps back here and answers false, and w's destructor still frees both
  // structs.
  if (setjmp(png_jmpbuf(w.png))) return false;
  if (file)
    png_init_io(w.png, file);
  else
    png_set_write_fn(w.png, out, AppendBytes, NoFlush);
  png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(w.png, 3);
  png_write_info(w.png, w.info);
  png_write_image(w.png, const_cast<png_bytepp>(rows.data()));
  png_write_end(w.png, nullptr);
  return true;
}

// The frame's rows as 8-bit RGB, top row first (the frame's rows are stored
// bottom-up); false when the size is out of range.
bool RgbRows(std::span<const uint32_t> bits, int width, int height, std::vector<uint8_t>& rgb,
             std::vector<png_bytep>& rows) {
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return false;
  size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  // Only the first w*h pixels are read, so a larger span is accepted.
  if (bits.size() < w * h) return false;
  rgb.assign(w * h * 3, 0);
  rows.assign(h, nullptr);
  for (size_t y = 0; y < h; ++y) {
    // The output rows run in reverse: with h=3, output row 0 reads source row 2.
    const uint32_t* src = bits.data() + (h - 1 - y) * w;
    uint8_t* dst = rgb.data() + y * w * 3;
    rows[y] = dst;
    for (size_t x = 0; x < w; ++x) {
      uint32_t p = src[x];
      // Bits 16 to 23 hold red in 0x00RRGGBB, and the top byte is dropped.
      dst[3 * x] = static_cast<uint8_t>(p >> 16);
      dst[3 * x + 1] = static_cast<uint8_t>(p >> 8);
      dst[3 * x + 2] = static_cast<uint8_t>(p);
    }
  }
  return true;
}

}  // namespace

bool WriteFramePng(const std::string& path, std::span<const uint32_t> bits, int width, int height) {
  std::vector<uint8_t> rgb;
  std::vector<png_bytep> rows;
  if (!RgbRows(bits, width, height, rgb, rows)) return false;
  std::string temp = path + ".tmp";
  std::FILE* file = std::fopen(temp.c_str(), "wb");
  if (!file) return false;
  bool ok = WriteRows(file, nullptr, rows, width, height);
  // The file is flushed and closed even after a failed encode, and a failed flush or close also
  // fails the write.
  ok = std::fflush(file) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
  // Any failure removes the ".tmp" file and leaves the file at `path` untouched.
  if (!ok) std::remove(temp.c_str());
  return ok;
}

bool EncodeFramePng(std::span<const uint32_t> bits, int width, int height, std::vector<uint8_t>* out) {
  out->clear();
  std::vector<uint8_t> rgb;
  std::vector<png_bytep> rows;
  if (RgbRows(bits, width, height, rgb, rows) && WriteRows(nullptr, out, rows, width, height)) return true;
  // A failed encode may already have appended bytes, so `out` is emptied again.
  out->clear();
  return false;
}

std::string FramePngName(uint32_t number) {
  char name[32];
  // Five digits with zero padding: 42 gives "frame_00042.png", and numbers above 99999 print in
  // full.
  std::snprintf(name, sizeof name, "frame_%05u.png", number);
  return name;
}
