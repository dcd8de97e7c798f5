/*
 * Checks classSurface's image decoding through LoadMemory: BMP in each bit depth, bit-field and
 * run-length layout, PNG in each colour type through libpng, masks loaded into an existing
 * surface, and ZVG containers that hold a colour image, a mask and a pattern table. Input files
 * are built in memory with the image_files.h helpers, and decoded results are compared with Pixels
 * and MaskPixels against top-down colour lists. Every rejected file must leave the surface empty
 * with no colour bits. The LoadGraphicTest fixture covers loading by name, where missing files go
 * to error.log and decode failures raise an abort/retry/ignore box whose outcome is kept in the
 * global retry flags, so those flags and the archive state are reset around each test.
 */
#include "graphics/image.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <climits>

#include "base/archive.h"
#include "base/zvc_builder.h"
#include "image_files.h"
#include "pixels.h"
#include "platform/msgbox.h"
#include "platform/win_codes.h"
#include "support/scratch_dir.h"

namespace {

// Colours are 0x00RRGGBB, the form used for palettes and for expected pixels.
constexpr uint32_t kRed = 0x00FF0000, kGreen = 0x0000FF00, kBlue = 0x000000FF, kWhite = 0x00FFFFFF, kGrey = 0x00808080;
// The 3 x 2 test picture, top-down.
const std::vector<uint32_t> kImage = {kRed, kGreen, kBlue, kWhite, 0, kGrey};
// The same through a palette.
const std::vector<uint32_t> kPalette6 = {0, kRed, kGreen, kBlue, kWhite, kGrey};
// Indices into kPalette6 that reproduce kImage: 1 is red, 2 green, 3 blue, 4 white, 0 black, 5
// grey.
const std::vector<uint32_t> kIndices = {1, 2, 3, 4, 0, 5};

// Packs values (top-down) into stored BMP rows of bpp bits, padded to 4 bytes.
std::vector<uint8_t> Pack(int32_t w, int32_t h, int bpp, const std::vector<uint32_t>& values, bool topDown = false) {
  // Bytes per stored row: the row's bits rounded up to a whole 32-bit word. Three pixels at 4 bpp
  // are 12 bits, giving 4 bytes; at 24 bpp they are 72 bits, giving 12 bytes.
  const size_t stride = (static_cast<size_t>(w) * bpp + 31) / 32 * 4;
  std::vector<uint8_t> out(stride * static_cast<size_t>(h), 0);
  for (int32_t r = 0; r < h; ++r) {
    // BMP rows are stored bottom-up unless topDown is set, so stored row 0 holds the last picture
    // row.
    const int32_t y = topDown ? r : h - 1 - r;
    uint8_t* row = out.data() + stride * static_cast<size_t>(r);
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t v = values[static_cast<size_t>(y * w + x)];
      if (bpp < 8) {
        const int perByte = 8 / bpp;
        // Pixels under 8 bits fill each byte from its high bits down: at 4 bpp pixel 0 is shifted
        // by 4 into the high nibble and pixel 1 by 0; at 1 bpp pixel 0 lands in bit 7.
        row[x / perByte] |= static_cast<uint8_t>(v << (8 - bpp * (x % perByte + 1)));
      } else {
        // Wider pixels are stored little-endian in bpp/8 bytes, so a 24-bit 0x00RRGGBB value comes
        // out as blue, green, red.
        for (int i = 0; i < bpp / 8; ++i) row[x * (bpp / 8) + i] = static_cast<uint8_t>(v >> (8 * i));
      }
    }
  }
  return out;
}

BmpSpec Spec(uint16_t bpp, std::vector<uint8_t> bits) {
  BmpSpec s;
  s.bpp = bpp;
  s.bits = std::move(bits);
  return s;
}

struct BmpCase {
  std::string name;
  BmpSpec spec;
  std::vector<uint32_t> expected;
};

// Each case's expected list is the decoded picture top-down, row by row.
std::vector<BmpCase> GoodBmps() {
  std::vector<BmpCase> cases;
  {
    // At 1 bpp index 1 picks the second palette entry, so 1 0 1 / 0 1 1 alternate between the two
    // colours.
    BmpSpec s = Spec(1, Pack(3, 2, 1, {1, 0, 1, 0, 1, 1}));
    s.palette = {0x00102030, 0x00A0B0C0};
    cases.push_back({"1-bit", s, {0x00A0B0C0, 0x00102030, 0x00A0B0C0, 0x00102030, 0x00A0B0C0, 0x00A0B0C0}});
  }
  {
    BmpSpec s = Spec(4, Pack(3, 2, 4, kIndices));
    s.palette = kPalette6;
    s.coloursUsed = 6;
    cases.push_back({"4-bit, 6 colours", s, kImage});
  }
  {
    BmpSpec s = Spec(8, Pack(3, 2, 8, kIndices));
    s.palette = kPalette6;
    // With colours used 0 the table must hold 2^bpp entries, so the palette is padded to 256 with
    // a filler colour that no index picks.
    s.palette.resize(256, 0x00ABCDEF);
    cases.push_back({"8-bit, colours used 0", s, kImage});
  }
  {
    BmpSpec s = Spec(8, Pack(3, 2, 8, {0, 1, 5, 1, 0, 200}));
    s.palette = {kRed, kGreen};
    s.coloursUsed = 2;
    // Indices 5 and 200 lie beyond the two-entry table and decode as black rather than failing the
    // load.
    cases.push_back({"8-bit index past the table", s, {kRed, kGreen, 0, kGreen, kRed, 0}});
  }
  // A 5-bit channel widens to 8 bits as shown by the grey pixel: 0x4210 holds 16 in each channel,
  // and (16 << 3) | (16 >> 2) = 0x84.
  const std::vector<uint32_t> grey16 = {kRed, kGreen, kBlue, kWhite, 0, 0x00848484};
  // Without compression a 16-bit BMP has no masks and is read as 5-5-5.
  cases.push_back({"16-bit 5-5-5", Spec(16, Pack(3, 2, 16, {0x7C00, 0x03E0, 0x001F, 0x7FFF, 0, 0x4210})), grey16});
  {
    BmpSpec s = Spec(16, Pack(3, 2, 16, {0xF800, 0x07E0, 0x001F, 0xFFFF, 0, 0x8410}));
    s.compression = 3;
    s.masks = {0xF800, 0x07E0, 0x001F};
    // With 5-6-5 the grey 0x8410 has green 32, which widens to (32 << 2) | (32 >> 4) = 0x82, hence
    // 0x00848284.
    cases.push_back({"16-bit 5-6-5 fields after the header", s, {kRed, kGreen, kBlue, kWhite, 0, 0x00848284}});
    // The same three masks now fall inside the 52-byte header instead of after a 40-byte one.
    s.headerSize = 52;
    cases.push_back({"16-bit 5-6-5 fields in a 52-byte header", s, {kRed, kGreen, kBlue, kWhite, 0, 0x00848284}});
  }
  // Longer headers only add zeroed bytes; the pixels must decode exactly as with 40.
  for (uint32_t header : {40u, 56u, 108u, 124u}) {
    BmpSpec s = Spec(24, Pack(3, 2, 24, kImage));
    s.headerSize = header;
    cases.push_back({"24-bit header " + std::to_string(header), s, kImage});
  }
  {
    BmpSpec s = Spec(24, Pack(3, 2, 24, kImage, true));
    // A negative height marks top-down storage, matching the rows packed with topDown set.
    s.height = -2;
    cases.push_back({"24-bit top-down", s, kImage});
  }
  {
    std::vector<uint32_t> withX;
    // The top byte of a plain 32-bit pixel is set to 0xEE and must be ignored.
    for (uint32_t p : kImage) withX.push_back(p | 0xEE000000);
    cases.push_back({"32-bit", Spec(32, Pack(3, 2, 32, withX)), kImage});
  }
  {
    // Red in the second byte, green in the third, blue in the fourth.
    std::vector<uint32_t> moved;
    for (uint32_t p : kImage) moved.push_back(((p >> 16) & 255) << 8 | ((p >> 8) & 255) << 16 | (p & 255) << 24);
    BmpSpec s = Spec(32, Pack(3, 2, 32, moved));
    s.compression = 3;
    // The masks tell the decoder where each channel sits after moving them up one byte.
    s.masks = {0x0000FF00, 0x00FF0000, 0xFF000000};
    cases.push_back({"32-bit bit fields", s, kImage});
  }
  {
    // Bottom row: absolute run of 4 0 5 (padded), then a run per pixel.
    BmpSpec s = Spec(8, {0, 3, 4, 0, 5, 0, 0, 0, 1, 1, 1, 2, 1, 3, 0, 0, 0, 1});
    s.compression = 1;
    s.palette = kPalette6;
    s.coloursUsed = 6;
    cases.push_back({"RLE8", s, kImage});
  }
  {
    // Bottom row: absolute 4 0 5 in two bytes; top row: runs 1 2 and 3.
    BmpSpec s = Spec(4, {0, 3, 0x40, 0x50, 0, 0, 2, 0x12, 1, 0x30, 0, 0, 0, 1});
    s.compression = 2;
    s.palette = kPalette6;
    s.coloursUsed = 6;
    cases.push_back({"RLE4", s, kImage});
  }
  {
    // A move skips pixels, which stay black; a run past the row is cut.
    BmpSpec s = Spec(8, {0, 2, 2, 0, 1, 5, 0, 0, 9, 1, 0, 1});
    s.compression = 1;
    s.palette = kPalette6;
    s.coloursUsed = 6;
    cases.push_back({"RLE8 move and long run", s, {kRed, kRed, kRed, 0, 0, kGrey}});
  }
  return cases;
}

// Every good BMP must load as an opaque 3 x 2 surface with a colour bitmap and exactly the
// expected pixels.
TEST(LoadBmp, DecodesEveryLayout) {
  for (const BmpCase& c : GoodBmps()) {
    const std::vector<uint8_t> file = MakeBmp(c.spec);
    classSurface s;
    ASSERT_TRUE(s.LoadMemory(file.data(), file.size())) << c.name;
    EXPECT_EQ(s.kind, kSurfaceOpaque) << c.name;
    EXPECT_EQ(s.width, 3) << c.name;
    EXPECT_EQ(s.height, 2) << c.name;
    EXPECT_TRUE(s.colourBitmap) << c.name;
    EXPECT_EQ(Pixels(s), c.expected) << c.name;
  }
}

TEST(LoadBmp, RejectsBadFilesAndLeavesTheSurfaceEmpty) {
  const std::vector<uint8_t> good = MakeBmp(Spec(24, Pack(3, 2, 24, kImage)));
  // A copy of the good 24-bit file with one little-endian field overwritten: 10 is the pixel
  // offset, 14 header size, 18 width, 22 height, 28 bpp and 30 compression.
  auto patched = [&](size_t at, uint32_t v, int bytes) {
    std::vector<uint8_t> b = good;
    PutLe(b, at, v, bytes);
    return b;
  };
  BmpSpec shortPalette = Spec(8, Pack(3, 2, 8, kIndices));
  shortPalette.palette = kPalette6;  // colours used 0 asks for 256
  BmpSpec rleTopDown;
  for (const BmpCase& c : GoodBmps())
    if (c.name == "RLE8") rleTopDown = c.spec;
  rleTopDown.height = -2;
  BmpSpec rleEnds = rleTopDown;
  rleEnds.height = 2;
  // One run and no end-of-picture code: the data runs out before the picture is done.
  rleEnds.bits = {1, 1};
  BmpSpec rleAbsolute = rleEnds;
  // An absolute run of five indices with only two bytes left after it.
  rleAbsolute.bits = {0, 5, 1, 2};
  BmpSpec rleMoveEnds = rleEnds;
  // A move needs two more bytes but only one follows.
  rleMoveEnds.bits = {0, 2, 1};
  const struct {
    const char* name;
    std::vector<uint8_t> file;
  } cases[] = {
      {"truncated pixels", std::vector<uint8_t>(good.begin(), good.end() - 4)},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 30)},
      {"magic only", {'B', 'M'}},
      {"width 0", patched(18, 0, 4)},
      {"negative width", patched(18, static_cast<uint32_t>(-3), 4)},
      {"height 0", patched(22, 0, 4)},
      {"height INT_MIN", patched(22, 0x80000000u, 4)},
      {"huge", patched(18, 100000, 4)},
      {"7 bits", patched(28, 7, 2)},
      {"24 bits RLE8", patched(30, 1, 4)},
      {"JPEG inside", patched(30, 4, 4)},
      {"core header", patched(14, 12, 4)},
      {"header 64", patched(14, 64, 4)},
      {"header past the file", patched(14, 0xFFFFFFF0u, 4)},
      {"pixels past the file", patched(10, static_cast<uint32_t>(good.size()), 4)},
      {"pixel offset wraps", patched(10, 0xFFFFFFFFu, 4)},
      {"palette past the file", MakeBmp(shortPalette)},
      {"top-down RLE", MakeBmp(rleTopDown)},
      {"RLE data end early", MakeBmp(rleEnds)},
      {"RLE absolute run past the data", MakeBmp(rleAbsolute)},
      {"RLE move past the data", MakeBmp(rleMoveEnds)},
  };
  // Every rejection must return false and leave the surface empty with no colour bits.
  for (const auto& c : cases) {
    classSurface s;
    EXPECT_FALSE(s.LoadMemory(c.file.data(), c.file.size())) << c.name;
    EXPECT_EQ(s.kind, kSurfaceEmpty) << c.name;
    EXPECT_EQ(s.colourBits, nullptr) << c.name;
  }
}

// Packs 0x00RRGGBB pixels into the R, G, B bytes of one 8-bit PNG row.
template <typename Pixels>
std::vector<uint8_t> Rgb(const Pixels& pixels) {
  std::vector<uint8_t> row;
  for (uint32_t p : pixels) row.insert(row.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
  return row;
}

// Lets a braced list of colours call Rgb directly, since a template parameter cannot be deduced
// from a braced list.
std::vector<uint8_t> Rgb(std::initializer_list<uint32_t> pixels) { return Rgb<std::initializer_list<uint32_t>>(pixels); }

PngSpec RgbPng() {
  PngSpec s;
  s.rows = {Rgb({kRed, kGreen, kBlue}), Rgb({kWhite, 0, kGrey})};
  return s;
}

PngSpec RgbaPng() {
  PngSpec s;
  s.colourType = PNG_COLOR_TYPE_RGBA;
  // Alphas are 255, 0, 128 on the top row and 255 throughout the bottom row.
  s.rows = {{255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 128}, {255, 255, 255, 255, 0, 0, 0, 255, 128, 128, 128, 255}};
  return s;
}

struct PngCase {
  std::string name;
  PngSpec spec;
  std::vector<uint32_t> colour;
  std::vector<uint32_t> mask;  // empty: kind 1 without a mask
};

std::vector<PngCase> GoodPngs() {
  std::vector<PngCase> cases;
  cases.push_back({"RGB", RgbPng(), kImage, {}});
  // The expected mask keeps alpha in the top byte and 255 - alpha in each of the low three: alpha
  // 255 gives 0xFF000000, 0 gives 0x00FFFFFF and 128 gives 0x807F7F7F.
  const std::vector<uint32_t> rgbaMask = {0xFF000000, 0x00FFFFFF, 0x807F7F7F, 0xFF000000, 0xFF000000, 0xFF000000};
  cases.push_back({"RGBA", RgbaPng(), kImage, rgbaMask});
  {
    PngSpec s;
    s.colourType = PNG_COLOR_TYPE_PALETTE;
    s.palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {128, 128, 128}};
    s.rows = {{1, 2, 3}, {4, 0, 5}};
    cases.push_back({"palette", s, kImage, {}});
    // Palette alphas are dropped: the surface stays opaque with no mask.
    s.trns = {0, 128};
    cases.push_back({"palette with transparency gives no mask", s, kImage, {}});
    s.trns.clear();
    s.bitDepth = 2;
    s.palette.resize(4);
    // 0x18 is 00 01 10 00, giving indices 0, 1, 2 plus padding; 0xC4 is 11 00 01 00, giving 3, 0,
    // 1.
    s.rows = {{0x18}, {0xC4}};  // 0 1 2 / 3 0 1
    cases.push_back({"palette 2-bit", s, {0, kRed, kGreen, kBlue, 0, kRed}, {}});
  }
  {
    PngSpec s;
    s.colourType = PNG_COLOR_TYPE_GRAY;
    s.rows = {{0x00, 0x40, 0x80}, {0xC0, 0xFF, 0x10}};
    // A grey level is copied into all three channels, so 0x40 becomes 0x00404040.
    cases.push_back({"grey", s, {0, 0x00404040, kGrey, 0x00C0C0C0, kWhite, 0x00101010}, {}});
    s.greyKey = true;
    cases.push_back({"grey with a colour key gives no mask", s, {0, 0x00404040, kGrey, 0x00C0C0C0, kWhite, 0x00101010}, {}});
    s.greyKey = false;
    s.bitDepth = 1;
    // 0xA0 is 101 in its top bits, giving white, black, white; 0x20 gives black, black, white.
    s.rows = {{0xA0}, {0x20}};
    cases.push_back({"grey 1-bit", s, {kWhite, 0, kWhite, 0, 0, kWhite}, {}});
    s.bitDepth = 4;
    // A 4-bit level n widens to n * 0x11 in each channel: F gives FF, 8 gives 88, E gives EE.
    s.rows = {{0xF8, 0x00}, {0x1E, 0x30}};
    cases.push_back({"grey 4-bit", s, {kWhite, 0x00888888, 0, 0x00111111, 0x00EEEEEE, 0x00333333}, {}});
  }
  {
    PngSpec s;
    s.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
    // Grey and alpha pairs; the alphas match the RGBA case, so the expected mask is the same.
    s.rows = {{0x20, 255, 0x40, 0, 0x60, 128}, {0, 255, 255, 255, 0x80, 255}};
    cases.push_back({"grey with alpha",
                     s,
                     {0x00202020, 0x00404040, 0x00606060, 0, kWhite, kGrey},
                     {0xFF000000, 0x00FFFFFF, 0x807F7F7F, 0xFF000000, 0xFF000000, 0xFF000000}});
  }
  {
    PngSpec s;
    s.bitDepth = 16;
    s.rows = {{0xFF, 0x00, 0x12, 0x34, 0x00, 0xFF, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6},
              {0xAB, 0xCD, 0xAB, 0xCD, 0xAB, 0xCD, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    // Only the high byte of each 16-bit sample is kept: 0xFF00, 0x1234, 0x00FF become FF, 12, 00,
    // and 0x0102, 0x0304, 0x0506 become 01, 03, 05.
    cases.push_back({"16-bit RGB", s, {0x00FF1200, 0, 0x00010305, 0x00ABABAB, 0, 0}, {}});
    s.colourType = PNG_COLOR_TYPE_RGBA;
    s.rows = {{0xFF, 0, 0, 0, 0, 0, 0x80, 0x01, 0, 0, 0, 0, 0, 0, 0, 0},
              {0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}};
    s.width = 2;
    // Each RGBA pixel is eight bytes, so a 16-byte row holds two pixels. The first alpha 0x8001
    // keeps its high byte 0x80, giving 0x807F7F7F; the alphas 0 give 0x00FFFFFF and 0xFFFF gives
    // 0xFF000000.
    cases.push_back({"16-bit RGBA", s, {0x00FF0000, 0, 0, 0}, {0x807F7F7F, 0x00FFFFFF, 0xFF000000, 0x00FFFFFF}});
  }
  {
    PngSpec s;
    s.width = 9;
    s.height = 9;
    // Every pixel encodes its own x and y, so a pixel put in the wrong place by the interlace
    // passes shows up as a mismatch.
    s.interlaced = true;
    std::vector<uint32_t> expected;
    for (uint32_t y = 0; y < 9; ++y) {
      std::vector<uint8_t> row;
      for (uint32_t x = 0; x < 9; ++x) {
        row.insert(row.end(), {uint8_t(x * 20), uint8_t(y * 20), uint8_t(x + y)});
        expected.push_back((x * 20) << 16 | (y * 20) << 8 | (x + y));
      }
      s.rows.push_back(row);
    }
    cases.push_back({"interlaced", s, expected, {}});
  }
  return cases;
}

TEST(LoadPng, DecodesAndExpandsEveryType) {
  for (const PngCase& c : GoodPngs()) {
    const std::vector<uint8_t> file = MakePng(c.spec);
    classSurface s;
    ASSERT_TRUE(s.LoadMemory(file.data(), file.size())) << c.name;
    EXPECT_EQ(s.width, static_cast<int32_t>(c.spec.width)) << c.name;
    EXPECT_EQ(s.height, static_cast<int32_t>(c.spec.height)) << c.name;
    EXPECT_EQ(Pixels(s), c.colour) << c.name;
    if (c.mask.empty()) {
      EXPECT_EQ(s.kind, kSurfaceOpaque) << c.name;
      EXPECT_EQ(s.maskBits, nullptr) << c.name;
    } else {
      EXPECT_EQ(s.kind, kSurfaceMask) << c.name;
      ASSERT_NE(s.maskBits, nullptr) << c.name;
      EXPECT_EQ(MaskPixels(s), c.mask) << c.name;
    }
  }
}

// Rewrites the IHDR size of a PNG with a correct checksum.
std::vector<uint8_t> WithSize(std::vector<uint8_t> png, uint32_t w, uint32_t h) {
  // IHDR data follows the 8-byte signature, the chunk length and the type, so width is big-endian
  // at 16..19 and height at 20..23.
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = static_cast<uint8_t>(w >> (24 - 8 * i));
    png[20 + i] = static_cast<uint8_t>(h >> (24 - 8 * i));
  }
  // The chunk CRC covers the 4 type bytes and 13 data bytes from offset 12 and is stored right
  // after them at 29, so the damaged size gets past the checksum.
  const uint32_t crc = static_cast<uint32_t>(crc32(0, png.data() + 12, 17));
  for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  return png;
}

TEST(LoadPng, RejectsBadFilesAndLeavesTheSurfaceEmpty) {
  const std::vector<uint8_t> good = MakePng(RgbPng());
  std::vector<uint8_t> badCrc = good;
  // Counting back from the end, 12 bytes of end chunk and the 4-byte checksum come first, so byte
  // 20 lies in the image data and its checksum no longer matches.
  badCrc[badCrc.size() - 20] ^= 0x55;  // inside the image data
  const struct {
    const char* name;
    std::vector<uint8_t> file;
  } cases[] = {
      {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
      {"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
      {"damaged data", badCrc},
      {"reversed signature outside a container", Reversed(good)},
      {"wider than a surface", WithSize(good, uint32_t{1} << 25, 1)},
      {"too many pixels", WithSize(good, 8000, 8000)},
      {"zero width", WithSize(good, 0, 2)},
  };
  for (const auto& c : cases) {
    classSurface s;
    EXPECT_FALSE(s.LoadMemory(c.file.data(), c.file.size())) << c.name;
    EXPECT_EQ(s.kind, kSurfaceEmpty) << c.name;
    EXPECT_EQ(s.colourBits, nullptr) << c.name;
  }
}

TEST(LoadMask, BmpAndPngIntoTheSurfacesMask) {
  classSurface s;
  const std::vector<uint8_t> colour = MakePng(RgbPng());
  ASSERT_TRUE(s.LoadMemory(colour.data(), colour.size()));
  // A smaller mask image covers the top-left corner; the rest stays black.
  BmpSpec small = Spec(24, Pack(2, 1, 24, {kWhite, kGrey}));
  small.width = 2;
  small.height = 1;
  const std::vector<uint8_t> bmp = MakeBmp(small);
  EXPECT_TRUE(s.LoadMaskBmp(bmp.data(), bmp.size()));
  EXPECT_EQ(s.kind, kSurfaceMask);
  EXPECT_EQ(MaskPixels(s), (std::vector<uint32_t>{kWhite, kGrey, 0, 0, 0, 0}));
  EXPECT_EQ(Pixels(s), kImage);
  // A mask PNG's alpha is not used.
  const std::vector<uint8_t> png = MakePng(RgbaPng());
  EXPECT_TRUE(s.LoadMaskPng(png.data(), png.size()));
  // The colour channels of the RGBA file become the mask, and they equal kImage.
  EXPECT_EQ(MaskPixels(s), kImage);
  // BMP bytes are not accepted by the PNG mask loader.
  EXPECT_FALSE(s.LoadMaskPng(bmp.data(), bmp.size()));
}

TEST(ZvgDecode, Containers) {
  const std::vector<uint8_t> png = MakePng(RgbPng());
  const std::vector<uint8_t> maskBmp = MakeBmp(Spec(24, Pack(3, 2, 24, {kWhite, 0, kGrey, 0, 0, kWhite})));
  const std::vector<uint32_t> maskPixels = {kWhite, 0, kGrey, 0, 0, kWhite};
  std::vector<uint8_t> table(32 * 4, 0);
  table[0] = 5;   // A 0 B C: two patterns
  table[64] = 6;
  table[96] = 7;
  struct Expect {
    bool ok;
    int32_t kind;
    std::vector<uint32_t> colour, mask;
    int32_t patterns;
  };
  const struct {
    const char* name;
    ZvgSpec spec;
    Expect expect;
  } cases[] = {
      {"plain PNG colour", {0, 64, png, {}, {}}, {true, 1, kImage, {}, 0}},
      {"reversed PNG colour", {0, 64, Reversed(png), {}, {}}, {true, 1, kImage, {}, 0}},
      {"BMP mask", {0, 64, Reversed(png), maskBmp, {}}, {true, 2, kImage, maskPixels, 0}},
      {"reversed PNG mask", {0, 64, maskBmp, Reversed(MakePng(RgbPng())), {}}, {true, 2, maskPixels, kImage, 0}},
      {"colour key with a mask", {2, 64, png, maskBmp, {}}, {true, 3, kImage, maskPixels, 0}},
      {"pattern table", {0, 64, png, {}, table}, {true, 1, kImage, {}, 2}},
      {"short header reads no sections", {0, 32, png, maskBmp, table}, {true, 0, {}, {}, 0}},
      {"unknown colour format is skipped", {0, 64, {'X', 'Y', 'Z', 'W'}, {}, {}}, {true, 0, {}, {}, 0}},
      {"mask without colour pixels", {0, 64, {'X', 'Y', 'Z', 'W'}, maskBmp, {}}, {false, 0, {}, {}, 0}},
      {"broken mask after a good colour image", {0, 64, png, std::vector<uint8_t>(maskBmp.begin(), maskBmp.end() - 9), {}},
       {false, 0, {}, {}, 0}},
      {"broken colour image", {0, 64, std::vector<uint8_t>(png.begin(), png.begin() + 40), {}, {}},
       {false, 0, {}, {}, 0}},
  };
  // A failed load must leave the surface empty; for a successful one colour and mask are checked
  // only when the case lists them.
  for (const auto& c : cases) {
    const std::vector<uint8_t> file = MakeZvg(c.spec);
    classSurface s;
    EXPECT_EQ(s.LoadMemory(file.data(), file.size()), c.expect.ok) << c.name;
    if (!c.expect.ok) {
      EXPECT_EQ(s.kind, kSurfaceEmpty) << c.name;
      EXPECT_EQ(s.colourBits, nullptr) << c.name;
      continue;
    }
    EXPECT_EQ(s.kind, c.expect.kind) << c.name;
    if (!c.expect.colour.empty()) {
      EXPECT_EQ(Pixels(s), c.expect.colour) << c.name;
    }
    if (!c.expect.mask.empty()) {
      EXPECT_EQ(MaskPixels(s), c.expect.mask) << c.name;
    }
    EXPECT_EQ(s.patterns.patternCount, c.expect.patterns) << c.name;
  }
}

TEST(ZvgDecode, SectionsOutsideTheFileFail) {
  // A container with a PNG colour section and a 3-byte table; the patched fields are 0x28 colour
  // offset, 0x2C colour size, 0x34 mask size and 0x3C table size.
  const std::vector<uint8_t> good = MakeZvg({0, 64, MakePng(RgbPng()), {}, {1, 2, 3}});
  auto patched = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = good;
    PutLe(b, at, v, 4);
    return b;
  };
  const struct {
    const char* name;
    std::vector<uint8_t> file;
  } cases[] = {
      {"colour size past the end", patched(0x2C, static_cast<uint32_t>(good.size()))},
      {"colour offset past the end", patched(0x28, static_cast<uint32_t>(good.size()))},
      {"offset plus size wraps", patched(0x28, 0xFFFFFFF0u)},
      {"mask outside", patched(0x34, 100000)},
      {"table outside", patched(0x3C, 0xFFFFFFFFu)},
      {"header longer than the file", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
      {"no header size", {'Z', 'V', 'G', 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    classSurface s;
    EXPECT_FALSE(s.LoadMemory(c.file.data(), c.file.size())) << c.name;
  }
  // A reversed signature at the very end of a section is never written past it.
  const std::vector<uint8_t> tiny = MakeZvg({0, 64, {0, 'G', 'N', 'P'}, {}, {}});
  classSurface s;
  EXPECT_FALSE(s.LoadMemory(tiny.data(), tiny.size()));
}

// Loading by name: error.log, the silent second try and the box.
class LoadGraphicTest : public ::testing::Test {
 protected:
  // The retry flags are globals that a box answer leaves set, so each test starts and ends with
  // them cleared and the archive state reset.
  void SetUp() override {
    GraphicDecodeRetry = false;
    MaskGraphicDecodeRetry = false;
    ArchiveResetForTests();
  }
  void TearDown() override {
    GraphicDecodeRetry = false;
    MaskGraphicDecodeRetry = false;
    ArchiveResetForTests();
  }
  ScratchDir dir;
};

// The box text for a colour image that fails to decode, code 3e9; mask failures use 3ea.
const char kBrokenText[] =
    "filename:broken.png\nerrorcode:3e9\n\nerrorcomment: graphic format decode error(data broken or file read "
    "error)";

// Each missing file adds a line to error.log and shows no box; the empty mask name adds nothing,
// so four calls leave three lines.
TEST_F(LoadGraphicTest, MissingFilesGoToErrorLogWithoutABox) {
  BoxCapture boxes;
  classSurface s;
  EXPECT_FALSE(s.LoadGraphic("cg\\nothing.bmp"));
  EXPECT_FALSE(s.LoadGraphic("cg\\nothing.bmp"));
  EXPECT_FALSE(s.LoadMaskGraphic("mask.png"));
  EXPECT_FALSE(s.LoadMaskGraphic(""));
  EXPECT_EQ(dir.Read("error.log"),
            "Graphic Access Error[cg\\nothing.bmp]\nGraphic Access Error[cg\\nothing.bmp]\n"
            "AlphaGraphic Access Error[mask.png]\n");
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_EQ(s.kind, kSurfaceEmpty);
}

// The file on disk is cg/Picture.PNG yet is found as CG\picture.png, and fileName keeps the name
// exactly as passed.
TEST_F(LoadGraphicTest, LoadsFilesAndKeepsTheirNames) {
  dir.Write("cg/Picture.PNG", MakePng(RgbaPng()));
  dir.Write("cg/mask.bmp", MakeBmp(Spec(24, Pack(3, 2, 24, kImage))));
  BoxCapture boxes;
  classSurface s;
  ASSERT_TRUE(s.LoadGraphic("CG\\picture.png"));
  EXPECT_EQ(s.kind, kSurfaceMask);
  EXPECT_EQ(s.fileName, "CG\\picture.png");
  EXPECT_EQ(Pixels(s), kImage);
  ASSERT_TRUE(s.LoadMaskGraphic("cg\\mask.bmp"));
  EXPECT_EQ(s.maskFileName, "cg\\mask.bmp");
  EXPECT_EQ(MaskPixels(s), kImage);
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_FALSE(dir.Exists("error.log"));
}

// A staff roll taller than 16,384 rows and a panorama as wide load whole:
// the limit is the number of pixels, not the length of a side.
TEST_F(LoadGraphicTest, TallAndWidePicturesLoad) {
  const struct {
    uint32_t width, height;
  } cases[] = {{640, 16385}, {16385, 640}, {1, 600000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    PngSpec spec;
    spec.width = c.width;
    spec.height = c.height;
    // Middle rows are grey 0x40; the first picture row is red and the last blue, which shows the
    // row order.
    spec.rows.assign(c.height, std::vector<uint8_t>(size_t{3} * c.width, 0x40));
    spec.rows.front() = Rgb(std::vector<uint32_t>(c.width, kRed));
    spec.rows.back() = Rgb(std::vector<uint32_t>(c.width, kBlue));
    dir.Write("roll.png", MakePng(spec));
    // The row buffers are released before the load, so the encoded PNG is all that stays in
    // memory.
    spec.rows.clear();
    BoxCapture boxes;
    classSurface s;
    ASSERT_TRUE(s.LoadGraphic("roll.png"));
    EXPECT_EQ(s.width, int32_t(c.width));
    EXPECT_EQ(s.height, int32_t(c.height));
    const size_t last = size_t{c.width} * c.height - 1;
    EXPECT_EQ(s.colourBits[last], kRed);  // the top row is stored last
    EXPECT_EQ(s.colourBits[0], kBlue);
    EXPECT_EQ(s.colourBits[size_t{c.width} * (c.height / 2)], 0x404040u);
    EXPECT_EQ(boxes.Count(), 0u);
  }
}

// A run-length BMP of any size whose pixels all stay 0: a header and the
// end-of-picture code.
std::vector<uint8_t> EmptyRleBmp(int32_t w, int32_t h) {
  // The pixel data is just 0 1, the end-of-picture code, so every pixel keeps index 0.
  BmpSpec spec = Spec(8, {0, 1});
  spec.width = w;
  spec.height = h;
  spec.compression = 1;  // RLE8
  spec.palette = {0x000000};
  spec.coloursUsed = 1;
  return MakeBmp(spec);
}

// The limit is 2^25 pixels: a picture of exactly that many loads (a
// picture's rows have no slack); one beyond it gets a box that says it is
// too large, with its size and the limit, instead of "data broken".
TEST_F(LoadGraphicTest, APictureTooLargeIsToldSoAndOneAtTheLimitLoads) {
  const struct {
    std::vector<uint8_t> file;
    int32_t width, height;
  } fits[] = {{EmptyRleBmp(8192, 4096), 8192, 4096}, {EmptyRleBmp(1, 1 << 25), 1, 1 << 25}};
  for (const auto& c : fits) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    dir.Write("big.bmp", c.file);
    BoxCapture boxes;
    classSurface s;
    ASSERT_TRUE(s.LoadGraphic("big.bmp"));
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.height, c.height);
    EXPECT_EQ(boxes.Count(), 0u);
  }
  // 8193 x 4096 is 33,558,528 pixels, 4096 over the limit, once as BMP and once as PNG with a
  // patched IHDR.
  const std::vector<uint8_t> too_large[] = {EmptyRleBmp(8193, 4096), WithSize(MakePng(RgbPng()), 8193, 4096)};
  for (const std::vector<uint8_t>& file : too_large) {
    dir.Write("big.bmp", file);
    BoxCapture boxes;  // answered Ignore
    classSurface s;
    EXPECT_FALSE(s.LoadGraphic("big.bmp"));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "File Access Error");
    EXPECT_EQ(boxes.Boxes()[0].text,
              "filename:big.bmp\nerrorcode:3e9\n\nerrorcomment: graphic too large(8193 x 4096 pixels; at most "
              "33554432 pixels in all)");
    // Answering Ignore sets the flag, so it is cleared to give the next file the same starting
    // state.
    GraphicDecodeRetry = false;
  }
}

// The archive's cg\a.png shadows the loose file of that name, and the name matches despite
// different letter case; a file only on disk still loads from disk.
TEST_F(LoadGraphicTest, ArchivesComeBeforeLooseFiles) {
  const std::vector<uint8_t> png = MakePng(RgbPng());
  const std::vector<uint8_t> bmp = MakeBmp(Spec(24, Pack(3, 2, 24, {0, 0, 0, kWhite, kWhite, kWhite})));
  dir.Write("data01.zvc", BuildZvc({{"cg\\a.png", std::string(png.begin(), png.end())}}).bytes);
  dir.Write("cg/a.png", bmp);  // shadowed by the archive
  dir.Write("cg/b.bmp", bmp);
  BoxCapture boxes;
  classSurface s;
  ASSERT_TRUE(s.LoadGraphic("CG\\A.PNG"));
  EXPECT_EQ(Pixels(s), kImage);
  ASSERT_TRUE(s.LoadMaskGraphic("cg\\b.bmp"));
  EXPECT_EQ(MaskPixels(s), (std::vector<uint32_t>{0, 0, 0, kWhite, kWhite, kWhite}));
  EXPECT_EQ(boxes.Count(), 0u);
}

// With the flag clear a failed decode is first retried without a box; after an Ignore answer the
// flag is set and the next failure asks at once.
TEST_F(LoadGraphicTest, DecodeFailureTriesSilentlyThenAsks) {
  std::vector<uint8_t> broken = MakePng(RgbPng());
  broken.resize(broken.size() / 2);
  dir.Write("broken.png", broken);
  BoxCapture boxes;  // answered Ignore
  classSurface s;
  EXPECT_FALSE(s.LoadGraphic("broken.png"));
  ASSERT_EQ(boxes.Count(), 1u);
  const BoxRecord box = boxes.Boxes()[0];
  EXPECT_EQ(box.caption, "File Access Error");
  EXPECT_EQ(box.text, kBrokenText);
  // An abort/retry/ignore box with the error icon, answered Ignore.
  EXPECT_EQ(box.type, win::MB_ABORTRETRYIGNORE | win::MB_ICONERROR);
  EXPECT_EQ(box.answer, win::IDIGNORE);
  EXPECT_EQ(s.kind, kSurfaceEmpty);
  EXPECT_EQ(s.colourBits, nullptr);
  EXPECT_EQ(s.fileName, "broken.png");
  EXPECT_TRUE(GraphicDecodeRetry);
  // After an ignored failure the next one asks at once.
  boxes.Clear();
  EXPECT_FALSE(s.LoadGraphic("broken.png"));
  EXPECT_EQ(boxes.Count(), 1u);
  // Decode failures go to the box only; error.log is for missing files.
  EXPECT_FALSE(dir.Exists("error.log"));
}

TEST_F(LoadGraphicTest, RetryLoadsAgainAndEachFailureAsks) {
  std::vector<uint8_t> broken = MakePng(RgbPng());
  broken.resize(broken.size() / 2);
  dir.Write("broken.png", broken);
  // Retry runs the load again, whose failure shows its own box (Ignore);
  // the first box then shows again (Ignore).
  BoxCapture boxes({win::IDRETRY, win::IDIGNORE, win::IDIGNORE});
  GraphicDecodeRetry = true;
  classSurface s;
  EXPECT_FALSE(s.LoadGraphic("broken.png"));
  EXPECT_EQ(boxes.Count(), 3u);
  // A load that succeeds at once leaves the flag as it is.
  dir.Write("broken.png", MakePng(RgbPng()));
  // The content is now a good PNG; success does not clear a flag that is already set.
  EXPECT_TRUE(s.LoadGraphic("broken.png"));
  EXPECT_TRUE(GraphicDecodeRetry);
}

// A mask failure sets only the mask flag, reports code 3ea, leaves maskFileName empty and keeps
// the colour image opaque.
TEST_F(LoadGraphicTest, MaskDecodeFailureUsesItsOwnCode) {
  dir.Write("colour.png", MakePng(RgbPng()));
  dir.Write("mask.dat", std::string("not an image"));
  BoxCapture boxes;
  classSurface s;
  ASSERT_TRUE(s.LoadGraphic("colour.png"));
  EXPECT_FALSE(s.LoadMaskGraphic("mask.dat"));
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text,
            "filename:mask.dat\nerrorcode:3ea\n\nerrorcomment: graphic format decode error(data broken or file read "
            "error)");
  EXPECT_TRUE(MaskGraphicDecodeRetry);
  EXPECT_FALSE(GraphicDecodeRetry);
  EXPECT_TRUE(s.maskFileName.empty());  // no format matched
  EXPECT_EQ(s.kind, kSurfaceOpaque);
}

// A 64-byte table of 1s yields one pattern; a missing font returns true and leaves its surface
// empty. GraphicFontSurface is global, so it is released at the end.
TEST_F(LoadGraphicTest, FontSurfacesLoadByName) {
  dir.Write("font.zvg", MakeZvg({0, 64, MakePng(RgbPng()), {}, std::vector<uint8_t>(64, 1)}));
  EXPECT_TRUE(GraphicFontLoad("font.zvg"));
  EXPECT_EQ(GraphicFontSurface.kind, kSurfaceOpaque);
  EXPECT_EQ(GraphicFontSurface.patterns.patternCount, 1);
  EXPECT_TRUE(OriginalFontLoad("missing.zvg"));
  EXPECT_EQ(OriginalFontSurface.kind, kSurfaceEmpty);
  GraphicFontSurface.Release();
}

}  // namespace
