// Image files made by the tests: BMP written field by field, PNG through
// libpng's write side, and ZVG containers around them.
#pragma once
#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Stores the low `bytes` bytes of v little-endian at offset `at`, first growing the buffer with
// zeros if it is too short; PutLe(b, 2, 0x1234, 2) sets b[2] = 0x34 and b[3] = 0x12. Because it
// grows the buffer, callers can write fields past the current end, as MakeBmp does for masks and
// palette entries.
inline void PutLe(std::vector<uint8_t>& b, size_t at, uint32_t v, int bytes) {
  if (b.size() < at + static_cast<size_t>(bytes)) b.resize(at + static_cast<size_t>(bytes));
  for (int i = 0; i < bytes; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// The defaults describe an uncompressed 3 x 2, 24-bit picture with a 40-byte info header, so each
// case changes only the fields it is about.
struct BmpSpec {
  int32_t width = 3;
  int32_t height = 2;
  uint16_t bpp = 24;
  uint32_t compression = 0;
  uint32_t headerSize = 40;
  uint32_t coloursUsed = 0;
  std::vector<uint32_t> masks;    // written after a 40-byte header or into a longer one
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  std::vector<uint8_t> bits;      // the stored pixel bytes
};

// Lays out the 14-byte file header, an info header of headerSize zeroed bytes with its fields at
// fixed offsets (width 18, height 22, planes 26, bpp 28, compression 30, image size 34, colours
// used 46), then masks, palette and the pixel bytes.
inline std::vector<uint8_t> MakeBmp(const BmpSpec& s) {
  std::vector<uint8_t> b(14 + s.headerSize, 0);
  b[0] = 'B';
  b[1] = 'M';
  PutLe(b, 14, s.headerSize, 4);
  PutLe(b, 18, static_cast<uint32_t>(s.width), 4);
  PutLe(b, 22, static_cast<uint32_t>(s.height), 4);
  PutLe(b, 26, 1, 2);
  PutLe(b, 28, s.bpp, 2);
  PutLe(b, 30, s.compression, 4);
  // The image size is the length of `bits` as given, not a size worked out from width, height and
  // bpp, so truncated or oversized data can be described as well.
  PutLe(b, 34, static_cast<uint32_t>(s.bits.size()), 4);
  PutLe(b, 46, s.coloursUsed, 4);
  // Masks always start at offset 54, so with a 40-byte header PutLe appends them after it, and
  // with a 52-byte header the three masks fill bytes 54..65, inside the header.
  for (size_t i = 0; i < s.masks.size(); ++i) PutLe(b, 54 + 4 * i, s.masks[i], 4);
  size_t at = b.size();
  // The palette follows the header or, when masks were appended after a 40-byte header, follows
  // the masks.
  if (s.headerSize == 40 && !s.masks.empty()) at = 54 + 4 * s.masks.size();
  for (uint32_t c : s.palette) {
    PutLe(b, at, c, 4);
    at += 4;
  }
  // The pixel offset is where the palette ends, so the pixel bytes appended below start exactly
  // there.
  PutLe(b, 10, static_cast<uint32_t>(at), 4);
  b.resize(at);
  b.insert(b.end(), s.bits.begin(), s.bits.end());
  // The file size goes in last, once the whole length is known.
  PutLe(b, 2, static_cast<uint32_t>(b.size()), 4);
  return b;
}

struct PngSpec {
  uint32_t width = 3;
  uint32_t height = 2;
  int colourType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  bool interlaced = false;
  std::vector<std::vector<uint8_t>> rows;  // packed as PNG stores them, top row first
  std::vector<png_color> palette;
  std::vector<uint8_t> trns;
  bool greyKey = false;  // a tRNS colour key (grey level 0)
};

// libpng write callback: appends each block to the vector that MakePng registered as the io
// pointer.
inline void PngWriteToVector(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// Output goes to memory, so a flush has nothing to do.
inline void PngFlushNothing(png_structp) {}

// Runs libpng's write side into a vector: header fields, optional PLTE and tRNS chunks, the rows,
// then the end chunk.
inline std::vector<uint8_t> MakePng(const PngSpec& s) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, PngWriteToVector, PngFlushNothing);
  png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colourType,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
  // A palette tRNS: one alpha byte for each palette entry, in palette order.
  if (!s.trns.empty()) png_set_tRNS(png, info, s.trns.data(), static_cast<int>(s.trns.size()), nullptr);
  png_color_16 key{};
  if (s.greyKey) png_set_tRNS(png, info, nullptr, 0, &key);
  png_write_info(png, info);
  std::vector<png_bytep> rows;
  // png_write_image takes an array of row pointers; each row must already hold the packed bytes of
  // one picture row.
  for (const auto& r : s.rows) rows.push_back(const_cast<png_bytep>(r.data()));
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// An RGB PNG of one colour (0xRRGGBB) throughout.
inline std::vector<uint8_t> MakePlainPng(uint32_t width, uint32_t height, uint32_t colour) {
  PngSpec spec;
  spec.width = width;
  spec.height = height;
  std::vector<uint8_t> row;
  for (uint32_t x = 0; x < width; ++x)
    row.insert(row.end(), {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)});
  spec.rows.assign(height, row);
  return MakePng(spec);
}

// A container: the 64-byte header, then the colour image, the mask image and
// the pattern table.
struct ZvgSpec {
  uint16_t mode = 0;
  uint32_t headerSize = 64;
  std::vector<uint8_t> colour, mask, table;
};

// Writes a 64-byte header with the signature at 0, mode at 6 and header size at 8, then an
// (offset, size) pair for colour, mask and table at 0x28, 0x30 and 0x38. Each non-empty part is
// appended and its offset is the file length before it; a 100-byte colour part gets offset 64, and
// a following mask starts at 164. Empty parts leave their pair zero.
inline std::vector<uint8_t> MakeZvg(const ZvgSpec& s) {
  std::vector<uint8_t> b(64, 0);
  std::memcpy(b.data(), "ZVG", 3);
  PutLe(b, 6, s.mode, 2);
  // Only the field changes: the header actually written is 64 bytes whatever headerSize says.
  PutLe(b, 8, s.headerSize, 4);
  size_t field = 0x28;
  for (const auto* part : {&s.colour, &s.mask, &s.table}) {
    if (!part->empty()) {
      PutLe(b, field, static_cast<uint32_t>(b.size()), 4);
      PutLe(b, field + 4, static_cast<uint32_t>(part->size()), 4);
      b.insert(b.end(), part->begin(), part->end());
    }
    field += 8;
  }
  return b;
}

// Overwrites bytes 1 to 3 of the PNG signature with the same letters reversed, leaving the rest of
// the file untouched.
inline std::vector<uint8_t> Reversed(std::vector<uint8_t> png) {
  std::memcpy(png.data() + 1, "GNP", 3);
  return png;
}
