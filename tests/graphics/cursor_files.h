// Cursor files made by the tests: static cursors of 32-bit or 1-bit
// pictures or of a PNG file, and animated cursors of static ones.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/byte_io.h"

namespace cursor_files {

inline void U16(ByteWriter& w, uint16_t v) {
  const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  w.Bytes(b, 2);
}

// The header of a cursor file of one picture and its directory entry: the
// size, the hot spot, and the picture's length and place (right after the
// 6-byte header and the 16-byte entry).
inline void Directory(ByteWriter& f, int32_t w, int32_t h, uint16_t hot_x, uint16_t hot_y, uint32_t image_size) {
  constexpr uint16_t kCursorType = 2;
  constexpr uint32_t kImageOffset = 6 + 16;
  U16(f, 0);
  U16(f, kCursorType);
  U16(f, 1);
  f.Bytes(std::vector<uint8_t>{uint8_t(w), uint8_t(h), 0, 0}.data(), 4);
  U16(f, hot_x);
  U16(f, hot_y);
  f.U32(image_size);
  f.U32(kImageOffset);
}

// A static cursor of one picture, top-down 0xAARRGGBB. 32 bits: the
// colours with their alpha; 1 bit: black or white by the colour's low
// bit. Either way the AND mask is set where alpha is 0.
inline std::vector<uint8_t> Cur(int32_t w, int32_t h, uint16_t hot_x, uint16_t hot_y, const std::vector<uint32_t>& argb,
                                uint16_t bits = 32) {
  const uint32_t colour_row = (uint32_t(w) * bits + 31) / 32 * 4, mask_row = (uint32_t(w) + 31) / 32 * 4;
  const uint32_t palette = bits == 1 ? 2 : 0;
  const uint32_t image_size = 40 + palette * 4 + (colour_row + mask_row) * uint32_t(h);
  ByteWriter f;
  Directory(f, w, h, hot_x, hot_y, image_size);
  f.U32(40);
  f.I32(w);
  f.I32(2 * h);
  U16(f, 1);
  U16(f, bits);
  f.Zeros(16);
  f.U32(palette);
  f.U32(0);
  if (bits == 1) {
    f.U32(0x000000);
    f.U32(0xFFFFFF);
  }
  for (int32_t y = h - 1; y >= 0; --y) {
    std::vector<uint8_t> row(colour_row, 0);
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t c = argb[size_t(y) * size_t(w) + size_t(x)];
      if (bits == 32) {
        for (int i = 0; i < 4; ++i) row[size_t(x) * 4 + size_t(i)] = uint8_t(c >> (8 * i));
      } else if (c & 1) {
        row[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
      }
    }
    f.Bytes(row.data(), row.size());
  }
  for (int32_t y = h - 1; y >= 0; --y) {
    std::vector<uint8_t> row(mask_row, 0);
    for (int32_t x = 0; x < w; ++x)
      if ((argb[size_t(y) * size_t(w) + size_t(x)] >> 24) == 0) row[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
    f.Bytes(row.data(), row.size());
  }
  return f.Data();
}

// A static cursor whose image is a whole PNG file of w x h pixels.
inline std::vector<uint8_t> CurPng(int32_t w, int32_t h, uint16_t hot_x, uint16_t hot_y,
                                   const std::vector<uint8_t>& png) {
  ByteWriter f;
  Directory(f, w, h, hot_x, hot_y, uint32_t(png.size()));
  f.Bytes(png.data(), png.size());
  return f.Data();
}

// A picture of one colour.
inline std::vector<uint32_t> Solid(int32_t w, int32_t h, uint32_t argb) {
  return std::vector<uint32_t>(size_t(w) * size_t(h), argb);
}

inline void Chunk(ByteWriter& w, const char* id, const std::vector<uint8_t>& data) {
  w.Text(std::string(id, 4));
  w.U32(uint32_t(data.size()));
  w.Bytes(data.data(), data.size());
  if (data.size() & 1) w.Zeros(1);
}

// An animated cursor: the frames (static cursor files), the display rate
// and, when given, the rate of each step and the order of the steps.
inline std::vector<uint8_t> Ani(const std::vector<std::vector<uint8_t>>& frames, uint32_t display_rate,
                                const std::vector<uint32_t>& rates = {}, const std::vector<uint32_t>& seq = {}) {
  const uint32_t steps = uint32_t(!seq.empty() ? seq.size() : !rates.empty() ? rates.size() : frames.size());
  ByteWriter header;
  for (uint32_t v : {36u, uint32_t(frames.size()), steps, 0u, 0u, 0u, 0u, display_rate, 1u | (seq.empty() ? 0u : 2u)})
    header.U32(v);
  ByteWriter body;
  body.Text("ACON");
  Chunk(body, "anih", header.Data());
  auto table = [&](const char* id, const std::vector<uint32_t>& v) {
    if (v.empty()) return;
    ByteWriter t;
    for (uint32_t x : v) t.U32(x);
    Chunk(body, id, t.Data());
  };
  table("rate", rates);
  table("seq ", seq);
  ByteWriter list;
  list.Text("fram");
  for (const auto& f : frames) Chunk(list, "icon", f);
  Chunk(body, "LIST", list.Data());
  ByteWriter file;
  Chunk(file, "RIFF", body.Data());
  return file.Data();
}

}  // namespace cursor_files
