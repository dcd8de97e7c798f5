/*
 * Implements the generator's drawing kit, where a Picture is a flat, row-major vector of
 * 0xAARRGGBB pixels and every drawing call (Fill, Disc, Ring, Paste, Panel, Text) writes through
 * Set, which clips. EncodePng turns a Picture into PNG bytes in memory with libpng. EncodeZvg
 * wraps those bytes with a 64-byte header and a frame table built with PutU32. AddTone mixes
 * decaying sines into a sample buffer, and EncodeWav packs that buffer behind a WAVE header.
 * WriteFile rejects empty byte vectors, so a failed encoding surfaces as a false return at the
 * write.
 */
#include "demo/tools/asset_kit.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace kit {

// Forces alpha to 0xFF and drops whatever alpha bits the input carried.
uint32_t Opaque(uint32_t rgb) { return kOpaque | (rgb & 0xFFFFFF); }

uint32_t Shade(uint32_t rgb, int percent) {
  // Integer scaling per channel, clamped to 255; for example 0x804020 at 150 gives 0xC06030, and
  // 0xC0 at 150 (288) clamps to 0xFF. The result has no alpha byte.
  auto ch = [&](int shift) { return std::min(255u, ((rgb >> shift & 0xFF) * static_cast<uint32_t>(percent)) / 100); };
  return ch(16) << 16 | ch(8) << 8 | ch(0);
}

uint32_t Mix(uint32_t a, uint32_t b, int t) {
  // The weight is clamped, so out-of-range t behaves as 0 or 255; for example a = 0, b = 0xFF0000,
  // t = 128 gives red 255 * 128 / 255 = 128.
  t = std::clamp(t, 0, 255);
  auto ch = [&](int shift) {
    const int va = static_cast<int>(a >> shift & 0xFF), vb = static_cast<int>(b >> shift & 0xFF);
    return static_cast<uint32_t>(va + (vb - va) * t / 255);
  };
  return ch(16) << 16 | ch(8) << 8 | ch(0);
}

uint32_t Picture::Get(int x, int y) const {
  // Index is y * width + x, so the bounds check must come first or a negative x would alias into
  // the previous row.
  if (x < 0 || y < 0 || x >= width || y >= height) return kClear;
  return px[static_cast<size_t>(y) * width + x];
}

void Picture::Set(int x, int y, uint32_t argb) {
  if (x >= 0 && y >= 0 && x < width && y < height) px[static_cast<size_t>(y) * width + x] = argb;
}

// The rectangle is half-open: x1 and y1 are excluded, and the loop bounds are clamped to the
// picture before Set clips again.
void Picture::Fill(int x0, int y0, int x1, int y1, uint32_t argb) {
  for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) Set(x, y, argb);
}

void Picture::Disc(double cx, double cy, double r, uint32_t argb) {
  // The scan box is truncated toward zero, and the squared-distance test selects pixel centres
  // within r, edge included.
  for (int y = static_cast<int>(cy - r); y <= static_cast<int>(cy + r); ++y)
    for (int x = static_cast<int>(cx - r); x <= static_cast<int>(cx + r); ++x)
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) Set(x, y, argb);
}

void Picture::Ring(double cx, double cy, double r0, double r1, uint32_t argb) {
  for (int y = static_cast<int>(cy - r1); y <= static_cast<int>(cy + r1); ++y)
    for (int x = static_cast<int>(cx - r1); x <= static_cast<int>(cx + r1); ++x) {
      // Both radii are inclusive, so r0 == r1 still draws a thin one-pixel circle where distances
      // round onto it.
      const double d = std::hypot(x - cx, y - cy);
      if (d >= r0 && d <= r1) Set(x, y, argb);
    }
}

void Picture::Paste(const Picture& from, int x, int y) {
  for (int j = 0; j < from.height; ++j)
    for (int i = 0; i < from.width; ++i) {
      const uint32_t c = from.px[static_cast<size_t>(j) * from.width + i];
      // Only pixels with alpha 0 are skipped; any other alpha overwrites the destination without
      // blending.
      if (c >> 24) Set(x + i, y + j, c);
    }
}

// Pixels whose distance into the nearest corner square exceeds radius are left untouched, which
// rounds the corners. For example, with x0 = y0 = 0, radius 24 and border 6, (0, 0) has dx = dy =
// 24 and d ≈ 33.9, so it is skipped; (10, 10) has d ≈ 19.8, which is above 18, so it is drawn as
// border.
void Panel(Picture& p, int x0, int y0, int x1, int y1, uint32_t fill, uint32_t border, int radius, int border_width) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      // dx is how far x lies inside the left or right corner band, and 0 in the straight middle.
      const int dx = std::max({x0 + radius - x, x - (x1 - 1 - radius), 0});
      const int dy = std::max({y0 + radius - y, y - (y1 - 1 - radius), 0});
      const double d = std::hypot(dx, dy);
      if (d > radius) continue;
      const bool edge = d > radius - border_width || x < x0 + border_width || x >= x1 - border_width ||
                        y < y0 + border_width || y >= y1 - border_width;
      p.Set(x, y, edge ? border : fill);
    }
}

// ---- Lettering ---------------------------------------------------------------------

namespace {

// Seven rows of five characters each, where '#' marks a dot.
struct Glyph {
  char c;
  const char* rows[7];
};
constexpr Glyph kFont[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".####", "#....", "#....", "#....", "#....", "#....", ".####"}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".####", "#....", "#....", "#.###", "#...#", "#...#", ".###."}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."}},
    {',', {".....", ".....", ".....", ".....", ".....", "..#..", ".#..."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".....", "..#.."}},
    {'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
    {'?', {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'<', {"...#.", "..#..", ".#...", "#....", ".#...", "..#..", "...#."}},
    {'>', {".#...", "..#..", "...#.", "....#", "...#.", "..#..", ".#..."}},
};

const Glyph* FindGlyph(char c) {
  // A linear search over a few dozen entries, fine for short lettering.
  for (const Glyph& g : kFont)
    if (g.c == c) return &g;
  return nullptr;  // a blank
}

}  // namespace

// Every character advances six font dots (five wide plus a gap), even unknown ones. For example,
// "AB" at scale 2 spans 24 pixels and starts at cx - 12.
void Text(Picture& p, const std::string& text, int cx, int y, int scale, uint32_t argb) {
  const int advance = 6 * scale;
  int x = cx - static_cast<int>(text.size()) * advance / 2;
  for (char c : text) {
    if (const Glyph* g = FindGlyph(c))
      for (int r = 0; r < 7; ++r)
        for (int k = 0; k < 5; ++k)
          if (g->rows[r][k] == '#') p.Fill(x + k * scale, y + r * scale, x + (k + 1) * scale, y + (r + 1) * scale, argb);
    x += advance;
  }
}

// ---- PNG and ZVG ----------------------------------------------------------------------

namespace {

// A libpng write callback: it appends each chunk to the vector passed as the io pointer.
void PngToVector(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// Output goes to memory, so there is nothing to flush.
void PngFlush(png_structp) {}

// What one encoding reads and writes; kept in memory (not in registers) so
// that libpng's error jump cannot lose it.
struct PngJob {
  // Held by reference, so the Picture must outlive the job.
  const Picture& picture;
  bool alpha;
  std::vector<uint8_t> out;
};

void WritePngRows(png_structp png, png_infop info, PngJob& job) {
  const Picture& p = job.picture;
  png_set_write_fn(png, &job.out, PngToVector, PngFlush);
  // 8 bits per channel, non-interlaced, with RGBA or RGB chosen by the job's alpha flag.
  png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), 8,
               job.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row;
  for (int y = 0; y < p.height; ++y) {
    row.clear();
    for (int x = 0; x < p.width; ++x) {
      const uint32_t c = p.px[static_cast<size_t>(y) * p.width + x];
      // Unpacks 0xAARRGGBB into bytes in R, G, B order, appending A last only in RGBA mode.
      row.insert(row.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
      if (job.alpha) row.push_back(static_cast<uint8_t>(c >> 24));
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
}

}  // namespace

std::vector<uint8_t> EncodePng(const Picture& p) {
  // Any pixel whose alpha is not 0xFF switches the whole image to RGBA.
  PngJob job{p, std::any_of(p.px.begin(), p.px.end(), [](uint32_t c) { return (c >> 24) != 0xFF; }), {}};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // A libpng error long-jumps back here with nonzero, and the partial output is discarded so the
  // caller gets an empty vector.
  if (setjmp(png_jmpbuf(png))) {
    job.out.clear();
  } else {
    WritePngRows(png, info, job);
  }
  png_destroy_write_struct(&png, &info);
  return std::move(job.out);
}

// Little-endian, zero-padding the vector when at lies beyond its end; appending uses at ==
// out.size().
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  if (out.size() < at + 4) out.resize(at + 4, 0);
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<uint8_t> EncodeZvg(const Picture& p, const std::vector<std::vector<Frame>>& patterns) {
  constexpr size_t kRecordBytes = 32;
  std::vector<uint8_t> table;
  for (const auto& pattern : patterns) {
    // Each frame becomes eight 32-bit values (32 bytes) with the seventh fixed at 0, and each
    // pattern ends with a 32-byte zero record. For example, two frames plus the jump gives 128
    // bytes.
    for (const Frame& f : pattern)
      for (int32_t v : {f.x, f.y, f.w, f.h, f.wait, f.mode, 0, f.command})
        PutU32(table, table.size(), static_cast<uint32_t>(v));
    table.resize(table.size() + kRecordBytes, 0);
  }
  const std::vector<uint8_t> colour = EncodePng(p);
  // The PNG starts right after the fixed 64-byte header, and the frame table follows the PNG. The
  // header stores those offsets and byte counts at fixed positions.
  constexpr uint32_t kHeader = 64;
  std::vector<uint8_t> zvg(kHeader, 0);
  std::memcpy(zvg.data(), "ZVG", 3);
  PutU32(zvg, 8, kHeader);
  PutU32(zvg, 0x28, kHeader);
  PutU32(zvg, 0x2C, static_cast<uint32_t>(colour.size()));
  PutU32(zvg, 0x38, kHeader + static_cast<uint32_t>(colour.size()));
  PutU32(zvg, 0x3C, static_cast<uint32_t>(table.size()));
  zvg.insert(zvg.end(), colour.begin(), colour.end());
  zvg.insert(zvg.end(), table.begin(), table.end());
  return zvg;
}

// ---- Sound ------------------------------------------------------------------------------

std::vector<uint8_t> EncodeWav(const std::vector<double>& samples) {
  // Builds the standard 44-byte header of a PCM WAVE file, then the sample data, all
  // little-endian.
  std::vector<uint8_t> wav;
  auto u32 = [&](uint32_t v) { PutU32(wav, wav.size(), v); };
  auto u16 = [&](uint16_t v) {
    wav.push_back(static_cast<uint8_t>(v));
    wav.push_back(static_cast<uint8_t>(v >> 8));
  };
  constexpr uint16_t kPcm = 1, kMono = 1, kBytesPerSample = 2, kBits = 16;
  constexpr double kFullScale = 30000;
  const uint32_t data_bytes = static_cast<uint32_t>(samples.size()) * kBytesPerSample;
  wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size counts everything after its own eight bytes: the 36 header bytes that follow
  // plus the data.
  u32(36 + data_bytes);
  wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  u32(16);
  u16(kPcm);
  u16(kMono);
  u32(kSampleRate);
  u32(kSampleRate * kBytesPerSample);
  u16(kBytesPerSample);
  u16(kBits);
  wav.insert(wav.end(), {'d', 'a', 't', 'a'});
  u32(data_bytes);
  // Scaled to at most ±30000, below int16's range; for example 0.5 gives 15000 and -2 clamps to
  // -30000, stored in two's complement, low byte first.
  for (double v : samples) u16(static_cast<uint16_t>(static_cast<int16_t>(std::clamp(v, -1.0, 1.0) * kFullScale)));
  return wav;
}

void AddTone(std::vector<double>& mix, int at_ms, double hz, double decay_s, double level, size_t limit) {
  // For example, at_ms = 1000 starts at sample 22050.
  const size_t start = static_cast<size_t>(kSampleRate) * static_cast<size_t>(at_ms) / 1000;
  // The tone lasts five time constants. For example, a decay of 0.25 s gives 27562 samples, by
  // which point the envelope has fallen to about e^-5 of its start.
  const size_t length = static_cast<size_t>(decay_s * 5 * kSampleRate);
  size_t end = start + length;
  if (limit) end = std::min(end, limit);
  // mix only grows, and existing samples are added to, so tones overlap by summing.
  if (mix.size() < end) mix.resize(end, 0.0);
  for (size_t i = start; i < end; ++i) {
    const double t = static_cast<double>(i - start) / kSampleRate;
    mix[i] += level * std::exp(-t / decay_s) * std::sin(2 * kPi * hz * t);
  }
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Empty bytes mean a failed encoding, so nothing is written.
  if (bytes.empty()) return false;
  std::error_code ec;
  // Folder creation errors are ignored here; the stream's state after writing decides the result.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace kit
