// The cursor-file reader: static and animated cursors as the window shows
// them, and damaged files refused whole.
#include <gtest/gtest.h>

#include "graphics/cursor_file.h"
#include "graphics/cursor_files.h"
#include "graphics/image_files.h"

namespace {

using namespace cursor_files;

// Pixels are ARGB: kRed is fully opaque, and kClear has alpha 0.
constexpr uint32_t kRed = 0xFFFF0000u, kClear = 0x00000000u;

TEST(CursorFile, StaticCursorsGiveTheirPictureHotSpotAndShape) {
  // 2 x 2: red, clear / clear, blue-ish half transparent.
  const std::vector<uint32_t> pixels = {kRed, kClear, kClear, 0x800000FFu};
  std::optional<CursorFileImage> c = CursorFileRead(Cur(2, 2, 1, 0, pixels));
  ASSERT_TRUE(c);
  ASSERT_EQ(c->pictures.size(), 1u);
  // A static cursor has exactly one picture and no animation steps.
  EXPECT_TRUE(c->steps.empty());
  const HostCursorImage& p = c->pictures[0];
  EXPECT_EQ(p.width, 2);
  EXPECT_EQ(p.height, 2);
  EXPECT_EQ(p.hot_x, 1);
  EXPECT_EQ(p.hot_y, 0);
  EXPECT_EQ(p.argb, pixels);  // rows top-down, alpha as stored

  // 32 bits without any alpha: the AND mask gives the shape.
  std::vector<uint8_t> no_alpha = Cur(2, 1, 0, 0, {0xFF00FF00u, kClear});
  // Skips the 6-byte file header, the 16-byte directory entry and the 40-byte bitmap header, then
  // zeroes the alpha byte of both 4-byte pixels so no pixel carries alpha.
  for (size_t i = 6 + 16 + 40; i < 6 + 16 + 40 + 8; i += 4) no_alpha[i + 3] = 0;
  c = CursorFileRead(no_alpha);
  ASSERT_TRUE(c);
  // With all alpha zero, the reader falls back on the AND mask: the green pixel becomes opaque and
  // the masked one clear.
  EXPECT_EQ(c->pictures[0].argb, (std::vector<uint32_t>{0xFF00FF00u, kClear}));

  // 1 bit: black and white through the palette, clear where masked.
  c = CursorFileRead(Cur(3, 1, 0, 0, {0xFF000001u, 0xFF000000u, kClear}, 1));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->pictures[0].argb, (std::vector<uint32_t>{0xFFFFFFFFu, 0xFF000000u, 0x00000000u}));
}

// Cursors whose images are PNG files (as cursors of large sizes are
// stored): the picture with its alpha, or opaque without one, the hot spot
// of the directory, also as the frames of an animation.
TEST(CursorFile, PngImagesAreDecodedWithTheirAlpha) {
  PngSpec rgba;
  rgba.width = 2;
  rgba.height = 2;
  rgba.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  rgba.rows = {{0xFF, 0, 0, 0xFF, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0xFF, 0x80}};  // red, clear / clear, blue half
  const std::vector<uint32_t> rgba_pixels = {kRed, kClear, kClear, 0x800000FFu};
  const std::vector<uint8_t> opaque = MakePlainPng(3, 1, 0x00FF00);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    std::vector<uint32_t> pixels;
    int32_t width, hot_x;
    size_t pictures;
  } cases[] = {
      {"a picture with alpha", CurPng(2, 2, 1, 1, MakePng(rgba)), rgba_pixels, 2, 1, 1},
      {"a picture without alpha is opaque", CurPng(3, 1, 2, 0, opaque), {0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u}, 3, 2,
       1},
      {"the frames of an animation", Ani({CurPng(2, 2, 1, 1, MakePng(rgba)), Cur(1, 1, 0, 0, {kRed})}, 6),
       rgba_pixels, 2, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<CursorFileImage> img = CursorFileRead(c.file);
    ASSERT_TRUE(img);
    ASSERT_EQ(img->pictures.size(), c.pictures);
    const HostCursorImage& p = img->pictures[0];
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.hot_x, c.hot_x);
    EXPECT_EQ(p.argb, c.pixels);
  }
}

TEST(CursorFile, AnimatedCursorsStepByTheirRatesAndOrder) {
  const auto a = Cur(1, 1, 0, 0, {kRed}), b = Cur(1, 1, 0, 0, {0xFF0000FFu});
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    std::vector<uint32_t> pictures, durations;
  } cases[] = {
      {"the display rate for every step", Ani({a, b}, 6), {0, 1}, {100, 100}},
      {"a rate for each step", Ani({a, b}, 6, {3, 12}), {0, 1}, {50, 200}},
      {"a sequence", Ani({a, b}, 60, {}, {1, 0, 1}), {1, 0, 1}, {1000, 1000, 1000}},
      {"a rate of 0 is one sixtieth", Ani({a, b}, 0), {0, 1}, {16, 16}},
  };
  // Rates count sixtieths of a second: 6 gives 100 ms, 3 gives 50, 12 gives 200 and 60 gives 1000,
  // while 0 counts as one sixtieth, truncated to 16 ms.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<CursorFileImage> img = CursorFileRead(c.file);
    ASSERT_TRUE(img);
    ASSERT_EQ(img->pictures.size(), 2u);
    // The second frame's blue pixel shows that pictures keep file order whatever the sequence.
    EXPECT_EQ(img->pictures[1].argb[0], 0xFF0000FFu);
    std::vector<uint32_t> pictures, durations;
    for (const HostCursorStep& s : img->steps) {
      pictures.push_back(s.image);
      durations.push_back(s.duration_ms);
    }
    EXPECT_EQ(pictures, c.pictures);
    EXPECT_EQ(durations, c.durations);
  }
}

TEST(CursorFile, DamagedFilesAreRefusedWhole) {
  const std::vector<uint8_t> good = Cur(2, 2, 0, 0, Solid(2, 2, kRed));
  // Returns a copy of file with bytes written at the given offset; cut returns a copy truncated to
  // size. Each case starts from an intact file.
  auto with = [&](size_t at, std::vector<uint8_t> bytes, std::vector<uint8_t> file) {
    for (size_t i = 0; i < bytes.size(); ++i) file[at + i] = bytes[i];
    return file;
  };
  auto cut = [](std::vector<uint8_t> file, size_t size) {
    file.resize(size);
    return file;
  };
  const auto frame = Cur(1, 1, 0, 0, {kRed});
  std::vector<uint8_t> big_side = Cur(2, 2, 0, 0, Solid(2, 2, kRed));
  big_side[6 + 16 + 4] = 0x01;  // width 257
  big_side[6 + 16 + 5] = 0x01;
  // Offsets follow the cursor layout: the 6-byte header (type at 2, count at 4), the 16-byte
  // directory entry (size at 8, offset at 12), then the 40-byte bitmap header (width at 4, height
  // at 8, depth at 14, compression at 16, palette count at 32). Animation offsets start after the
  // 12-byte RIFF header.
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"empty", {}},
      {"a header only", cut(good, 6)},
      {"the image cut short", cut(good, good.size() - 1)},
      {"the image size runs past the end", with(6 + 8, {0xFF, 0xFF, 0, 0}, good)},
      {"the image offset runs past the end", with(6 + 12, {0xFF, 0xFF, 0xFF, 0x7F}, good)},
      {"no images", with(4, {0, 0}, good)},
      {"not a cursor directory", with(2, {3, 0}, good)},
      {"a side above 256", big_side},
      {"an odd double height", with(6 + 16 + 8, {3, 0, 0, 0}, good)},
      {"a negative width", with(6 + 16 + 4, {0xFE, 0xFF, 0xFF, 0xFF}, good)},
      {"compressed pixels", with(6 + 16 + 16, {1, 0, 0, 0}, good)},
      {"a depth of 16", with(6 + 16 + 14, {16, 0}, good)},
      {"a palette larger than the depth", with(6 + 16 + 32, {3, 0, 0, 0}, Cur(1, 1, 0, 0, {kRed}, 1))},
      {"a PNG image that does not decode", with(6 + 16, {0x89, 'P', 'N', 'G'}, good)},
      {"a PNG image with a side above 256", CurPng(1, 1, 0, 0, MakePlainPng(257, 1, 0xFF0000))},
      {"a PNG image cut short", CurPng(1, 1, 0, 0, cut(MakePlainPng(4, 4, 0xFF0000), 40))},
      {"an animation whose frame is damaged", Ani({frame, cut(frame, 30)}, 6)},
      {"an animation whose sequence names a missing frame", Ani({frame}, 6, {}, {0, 5})},
      {"an animation with fewer frames than it says", with(12 + 8 + 4, {9, 0, 0, 0}, Ani({frame}, 6))},
      {"an animation without steps", with(12 + 8 + 8, {0, 0, 0, 0}, Ani({frame}, 6))},
      {"an animation with too many steps", with(12 + 8 + 8, {0, 0x10, 0, 0}, Ani({frame}, 6))},
      {"an animation whose rate table is short", with(12 + 8 + 8, {2, 0, 0, 0}, Ani({frame}, 6, {1}))},
      {"an animation of raw pictures", with(12 + 8 + 32, {0, 0, 0, 0}, Ani({frame}, 6))},
      {"an animation whose chunk runs past the end", with(12 + 4, {0xFF, 0xFF, 0, 0}, Ani({frame}, 6))},
      {"an animation cut short", cut(Ani({frame, frame}, 6), 80)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each damage must yield no image at all, never a partly read one.
    EXPECT_FALSE(CursorFileRead(c.file));
  }
}

}  // namespace
