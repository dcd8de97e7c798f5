// Makes the pictures of the sample game into a game folder:
//   bg.png      the 640 x 480 background of the title
//   system.zvg  the engine's system picture: the click-wait icon in two
//               frames (32 x 32 each) with its mask and sprite table
// Usage: zuvo_demo_assets <game folder>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "demo/tools/rhythm_assets.h"
#include "platform/frame_png.h"

namespace {

// A frame buffer: 0x00RRGGBB, rows bottom-up.
struct Picture {
  int width;
  int height;
  std::vector<uint32_t> bits;
  Picture(int w, int h, uint32_t fill) : width(w), height(h), bits(static_cast<size_t>(w) * h, fill) {}
  void Set(int x, int y, uint32_t c) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    bits[static_cast<size_t>(height - 1 - y) * width + x] = c;
  }
};

uint32_t Rgb(int r, int g, int b) {
  auto c = [](int v) { return static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
  return c(r) << 16 | c(g) << 8 | c(b);
}

// An evening sky with a sun, hills and a few stars.
Picture Background() {
  Picture p(640, 480, 0);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      int t = y * 255 / 479;
      uint32_t c = Rgb(40 + t * 3 / 4, 30 + t / 3, 90 - t / 4);
      double dx = x - 420.0, dy = y - 300.0;
      if (dx * dx + dy * dy < 70.0 * 70.0) c = Rgb(255, 200 - static_cast<int>(dy / 2), 120);
      double hill = 360.0 + 30.0 * std::sin(x / 70.0) + 15.0 * std::sin(x / 23.0);
      if (y > hill) c = Rgb(30, 60 + (y - static_cast<int>(hill)) / 3, 45);
      p.Set(x, y, c);
    }
  }
  const int stars[][2] = {{40, 30}, {120, 80}, {200, 20}, {310, 60}, {520, 40}, {600, 100}, {80, 150}};
  for (const auto& s : stars)
    for (int d = -1; d <= 1; ++d) {
      p.Set(s[0] + d, s[1], 0xFFFFF0);
      p.Set(s[0], s[1] + d, 0xFFFFF0);
    }
  // The text window's place: a darker band.
  for (int y = 382; y < 472; ++y)
    for (int x = 24; x < 616; ++x) {
      uint32_t c = p.bits[static_cast<size_t>(479 - y) * 640 + x];
      p.Set(x, y, (c >> 1) & 0x7F7F7F);
    }
  return p;
}

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  if (out.size() < at + 4) out.resize(at + 4, 0);
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The click-wait icon: a diamond that is small in frame 0 and large in
// frame 1; the mask is white (transparent) outside it.
bool SystemPicture(const std::string& folder) {
  Picture colour(64, 32, 0), mask(64, 32, 0xFFFFFF);
  for (int f = 0; f < 2; ++f) {
    int r = f == 0 ? 9 : 13;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        int d = std::abs(x - 16) + std::abs(y - 16);
        if (d > r) continue;
        colour.Set(f * 32 + x, y, d > r - 2 ? 0xFFFFFF : Rgb(255, 170 + d * 4, 60));
        mask.Set(f * 32 + x, y, 0);
      }
  }
  const std::string tmp_colour = folder + "/system-colour.tmp.png", tmp_mask = folder + "/system-mask.tmp.png";
  if (!WriteFramePng(tmp_colour, colour.bits, 64, 32) || !WriteFramePng(tmp_mask, mask.bits, 64, 32)) return false;
  std::vector<uint8_t> png_colour = ReadAll(tmp_colour), png_mask = ReadAll(tmp_mask);
  std::remove(tmp_colour.c_str());
  std::remove(tmp_mask.c_str());
  if (png_colour.empty() || png_mask.empty()) return false;

  // Two frames of 32 x 32, 500 ms each, then back to the first.
  std::vector<uint8_t> table;
  const int32_t frames[3][8] = {{0, 0, 32, 32, 500, 0, 0, 0}, {32, 0, 32, 32, 500, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 1}};
  for (const auto& f : frames)
    for (int32_t v : f) PutU32(table, table.size(), static_cast<uint32_t>(v));

  const uint32_t header = 64;
  std::vector<uint8_t> zvg(header, 0);
  zvg[0] = 'Z';
  zvg[1] = 'V';
  zvg[2] = 'G';
  PutU32(zvg, 8, header);
  uint32_t at = header;
  PutU32(zvg, 0x28, at);
  PutU32(zvg, 0x2C, static_cast<uint32_t>(png_colour.size()));
  at += static_cast<uint32_t>(png_colour.size());
  PutU32(zvg, 0x30, at);
  PutU32(zvg, 0x34, static_cast<uint32_t>(png_mask.size()));
  at += static_cast<uint32_t>(png_mask.size());
  PutU32(zvg, 0x38, at);
  PutU32(zvg, 0x3C, static_cast<uint32_t>(table.size()));
  zvg.insert(zvg.end(), png_colour.begin(), png_colour.end());
  zvg.insert(zvg.end(), png_mask.begin(), png_mask.end());
  zvg.insert(zvg.end(), table.begin(), table.end());
  return WriteAll(folder + "/system.zvg", zvg);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <game folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  Picture bg = Background();
  if (!WriteFramePng(folder + "/bg.png", bg.bits, bg.width, bg.height) || !SystemPicture(folder) ||
      !MakeRhythmAssets(folder)) {
    std::fprintf(stderr, "zuvo_demo_assets: cannot write the pictures into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
