/*
 * Tests surface creation, the global SurfaceList, release, mask clearing, buffer swapping and the
 * SpritePatternTable parser. Buffers are bottom-up: the top row of the picture is stored last, so
 * tests read and write pixels through the pixels.h helpers, which flip y. Surfaces made by
 * CreateBuffer carry extra slack pixels on each row, and both the byte sizes and the size bound
 * count that slack. Each constructed surface appends itself to SurfaceList and its destruction
 * removes it, so the list tests compare the list size before and after a scope.
 */
#include "graphics/surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <thread>

#include "pixels.h"

namespace {

// Counts every occurrence of the pointer, not just the first, so a test can check that a destroyed
// surface left no entry at all, duplicates included.
size_t ListCount(const classSurface* s) { return static_cast<size_t>(std::count(SurfaceList.begin(), SurfaceList.end(), s)); }

// A 3x2 surface at 32 bits holds 6 pixels of 4 bytes; the top-left pixel (0, 0) maps to buffer
// index (2 - 1 - 0) * 3 + 0 = 3.
TEST(Surface, CreateIsBottomUp) {
  classSurface s;
  ASSERT_TRUE(s.Create(3, 2, 32));
  EXPECT_EQ(s.kind, kSurfaceOpaque);
  EXPECT_TRUE(s.colourBitmap);
  EXPECT_EQ(s.ColourBufferBytes(), 6u * 4);
  s.colourBits[3] = 0x00123456;
  EXPECT_EQ(At(s, 0, 0), 0x00123456u);  // the top-left pixel is index 3
  EXPECT_EQ(Pixels(s), (std::vector<uint32_t>{0x00123456, 0, 0, 0, 0, 0}));
}

// Width 10 becomes a row of 17 pixels, so each heap row holds 7 pixels of slack, the same slack
// SurfaceSizeValid is given below; the mask made afterwards matches that size and also has no
// bitmap handle.
TEST(Surface, CreateBufferHasSlack) {
  classSurface s;
  ASSERT_TRUE(s.CreateBuffer(10, 4, 32));
  EXPECT_EQ(s.kind, kSurfaceOpaque);
  EXPECT_FALSE(s.colourBitmap);
  EXPECT_EQ(s.ColourBufferBytes(), 272u);  // 17 x 4 x 4
  ASSERT_TRUE(s.CreateMask());
  EXPECT_EQ(s.MaskBufferBytes(), 272u);
  EXPECT_FALSE(s.maskBitmap);
}

// A failed create leaves the kind empty but keeps the requested width and height. Rows marked
// picture_fits are skipped for Create, because they succeed without slack: 2^25 x 1 is exactly the
// pixel bound, yet with 7 pixels of slack per row it is over it.
TEST(Surface, FailedCreateKeepsTheSizeAndKind0) {
  const struct {
    int32_t w, h;
    bool picture_fits;  // without the slack of a heap surface's rows
  } cases[] = {{0, 5, false},     {5, 0, false}, {-1, 5, false}, {int32_t{1} << 25, 1, true},
               {1, (int32_t{1} << 22) + 1, true}, {8192, 8192, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    classSurface s;
    if (!c.picture_fits) {
      EXPECT_FALSE(s.Create(c.w, c.h, 32));
      EXPECT_EQ(s.kind, kSurfaceEmpty);
      EXPECT_EQ(s.width, c.w);
      EXPECT_EQ(s.height, c.h);
      EXPECT_EQ(s.colourBits, nullptr);
    }
    EXPECT_FALSE(s.CreateBuffer(c.w, c.h, 32));
    EXPECT_EQ(s.kind, kSurfaceEmpty);
    EXPECT_EQ(s.width, c.w);
    EXPECT_EQ(s.height, c.h);
  }
}

// SurfaceSizeValid accepts positive sides whose (width + slack) x height stays at or below 2^25
// pixels. For example, 8192 x 4096 is exactly 2^25 with no slack, but 8199 x 4096 with slack 7 is
// over. The 2^40 row needs the product worked out without wrapping.
TEST(Surface, SizeIsBoundedByPixelsNotBySide) {
  const struct {
    int64_t w, h, slack;
    bool valid;
  } cases[] = {
      // Long sides are fine while the pixels stay within the bound.
      {640, 16385, 0, true},
      {16385, 640, 0, true},
      {1, int64_t{1} << 22, 7, true},  // a heap surface: (1 + 7) x 2^22 = the bound
      {(int64_t{1} << 25) - 7, 1, 7, true},
      // A picture has no slack: exactly 2^25 pixels is within the bound.
      {8192, 4096, 0, true},
      {1, int64_t{1} << 25, 0, true},
      {int64_t{1} << 25, 1, 0, true},
      // Beyond the bound, counting the slack of each row.
      {1, (int64_t{1} << 22) + 1, 7, false},
      {int64_t{1} << 25, 1, 7, false},
      {8192, 4096, 7, false},
      {8192, 4097, 0, false},
      {8192, 8192, 0, false},
      {int64_t{1} << 40, int64_t{1} << 40, 7, false},  // the product must not wrap
      {0, 1, 0, false},
      {1, -1, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " + " + std::to_string(c.slack));
    EXPECT_EQ(SurfaceSizeValid(c.w, c.h, c.slack), c.valid);
  }
}

// Surfaces enter the list in construction order. Destroying the surface held in the optional
// removes both of its entries, including the one pushed by hand, and leaves b last.
TEST(Surface, ListKeepsEveryLiveSurfaceInOrder) {
  const size_t before = SurfaceList.size();
  {
    std::optional<classSurface> a;
    a.emplace();
    classSurface b;
    ASSERT_EQ(SurfaceList.size(), before + 2);
    EXPECT_EQ(SurfaceList[before], &*a);
    EXPECT_EQ(SurfaceList[before + 1], &b);
    const classSurface* gone = &*a;
    SurfaceList.push_back(&*a);  // appended twice
    a.reset();
    EXPECT_EQ(ListCount(gone), 0u);
    EXPECT_EQ(SurfaceList.size(), before + 1);
    EXPECT_EQ(SurfaceList.back(), &b);
  }
  EXPECT_EQ(SurfaceList.size(), before);
}

// Four threads each build and destroy 4000 surfaces while sharing the one global list. The size
// must come back to where it began, so no concurrent add or remove may be lost.
TEST(Surface, ListChangesFromSeveralThreads) {
  const size_t before = SurfaceList.size();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 2000; ++i) {
        classSurface a, b;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(SurfaceList.size(), before);
}

// Release empties the buffers, sizes, depth, kind and both file names. It keeps the parsed
// patterns and the list entry: the record {1} has a non-zero first byte, so it parses as one
// pattern.
TEST(Surface, ReleaseKeepsPatternsAndListEntry) {
  classSurface s;
  ASSERT_TRUE(s.Create(2, 2, 32));
  ASSERT_TRUE(s.CreateMask());
  s.SetFileName("a.bmp");
  s.SetMaskFileName("m.bmp");
  const uint8_t record[32] = {1};
  s.patterns.Parse(record, sizeof record);
  EXPECT_TRUE(s.Release());
  EXPECT_EQ(s.kind, kSurfaceEmpty);
  EXPECT_EQ(s.width, 0);
  EXPECT_EQ(s.height, 0);
  EXPECT_EQ(s.bitDepth, 0);
  EXPECT_EQ(s.colourBits, nullptr);
  EXPECT_EQ(s.maskBits, nullptr);
  EXPECT_TRUE(s.fileName.empty());
  EXPECT_TRUE(s.maskFileName.empty());
  EXPECT_EQ(s.patterns.patternCount, 1);
  EXPECT_EQ(ListCount(&s), 1u);
}

// The mask fill depends on the kind, which is set directly after CreateMask. Kinds 0, 1 and 3
// clear to 0. Kinds 2, 4 and 5 fill 0x00FFFFFF on a bitmap surface. A heap surface of kind 2 fills
// 0xFFFFFFFF.
TEST(Surface, ClearMaskByKindAndForm) {
  const struct {
    int32_t kind;
    bool heap;
    uint32_t expected;
  } cases[] = {{1, false, 0}, {3, false, 0}, {0, false, 0},        {2, false, 0x00FFFFFF},
               {4, false, 0x00FFFFFF}, {5, false, 0x00FFFFFF}, {2, true, 0xFFFFFFFF}};
  for (const auto& c : cases) {
    classSurface s;
    ASSERT_TRUE(c.heap ? s.CreateBuffer(3, 2, 32) : s.Create(3, 2, 32));
    ASSERT_TRUE(s.CreateMask());
    s.kind = c.kind;
    EXPECT_TRUE(s.ClearMask());
    EXPECT_EQ(MaskPixels(s), std::vector<uint32_t>(6, c.expected)) << c.kind << " " << c.heap;
    // The last word of the whole mask buffer is checked, not one of the width x height words that
    // MaskPixels reads.
    if (c.heap) {
      // The heap form fills its slack as well.
      EXPECT_EQ(s.maskBits[s.MaskBufferBytes() / 4 - 1], 0xFFFFFFFFu);
    }
  }
}

// Two swaps bring back the original buffers, so each swap exchanges the two buffers and nothing
// else.
TEST(Surface, SwapBuffersExchangesColourAndMask) {
  classSurface s;
  ASSERT_TRUE(s.Create(2, 1, 32));
  ASSERT_TRUE(s.CreateMask());
  s.colourBits[0] = 1;
  s.maskBits[0] = 2;
  EXPECT_TRUE(s.SwapBuffers());
  EXPECT_EQ(s.colourBits[0], 2u);
  EXPECT_EQ(s.maskBits[0], 1u);
  EXPECT_TRUE(s.SwapBuffers());
  EXPECT_EQ(s.colourBits[0], 1u);
}

// 32-byte records; a record is all zero or has its first integer set.
std::vector<uint8_t> Records(const std::string& letters) {
  // Byte 28 is the low byte of the eighth little-endian integer, which FieldsAreLittleEndian shows
  // to be the command; the letter fills byte 0 of x, so the record is never all zero.
  std::vector<uint8_t> out;
  for (char c : letters) {
    uint8_t r[32] = {};
    if (c != '0') {
      r[0] = static_cast<uint8_t>(c);
      r[28] = 2;  // command
    }
    out.insert(out.end(), r, r + 32);
  }
  return out;
}

// Zero records end patterns but still count as frames. "AB0CDE0F" has 8 frames: pattern 0 covers
// frames 0-1, pattern 1 covers 3-5, and the unterminated F is pattern 2 at 7. A trailing
// terminator opens no further pattern. A leading or doubled one yields a pattern of length 0. The
// 6 bytes after whole records are ignored, and empty input still parses.
TEST(SpritePatternTable, SplitsAtZeroRecords) {
  const struct {
    std::string records;
    size_t extraBytes;
    int32_t frames;
    std::vector<int32_t> starts, lengths;
  } cases[] = {
      {"AB0CDE0F", 0, 8, {0, 3, 7}, {2, 3, 1}},
      {"AB0CDE0", 0, 7, {0, 3}, {2, 3}},
      {"AB", 6, 2, {0}, {2}},  // 70 bytes: two records
      {"", 0, 0, {}, {}},
      {"0A", 0, 2, {0, 1}, {0, 1}},       // leading terminator: an empty pattern
      {"A00B", 0, 4, {0, 2, 3}, {1, 0, 1}},  // doubled terminator
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> data = Records(c.records);
    data.resize(data.size() + c.extraBytes, 7);
    SpritePatternTable table;
    EXPECT_TRUE(table.Parse(data.data(), data.size()));
    EXPECT_EQ(table.frameCount, c.frames) << c.records;
    EXPECT_EQ(table.patternCount, static_cast<int32_t>(c.starts.size())) << c.records;
    EXPECT_EQ(table.patternStart, c.starts) << c.records;
    EXPECT_EQ(table.patternLength, c.lengths) << c.records;
    // No pattern may reach past the parsed frames, whatever the mix of terminators.
    for (size_t p = 0; p < c.starts.size(); ++p)
      EXPECT_LE(c.starts[p] + c.lengths[p], table.frameCount);
  }
}

// Bytes 1..32 make each field a distinct little-endian int32, read in the order x, y, width,
// height, wait, mode, unused, command. Clear then empties the frames and both counts.
TEST(SpritePatternTable, FieldsAreLittleEndian) {
  uint8_t r[32];
  for (int i = 0; i < 32; ++i) r[i] = static_cast<uint8_t>(i + 1);
  r[31] = 0xFF;  // negative command
  SpritePatternTable table;
  table.Parse(r, sizeof r);
  ASSERT_EQ(table.frameCount, 1);
  const SpriteFrame& f = table.frames[0];
  EXPECT_EQ(f.x, 0x04030201);
  EXPECT_EQ(f.y, 0x08070605);
  EXPECT_EQ(f.width, 0x0C0B0A09);
  EXPECT_EQ(f.height, 0x100F0E0D);
  EXPECT_EQ(f.wait, 0x14131211);
  EXPECT_EQ(f.mode, 0x18171615);
  EXPECT_EQ(f.unused, 0x1C1B1A19);
  EXPECT_EQ(f.command, static_cast<int32_t>(0xFF1F1E1Du));
  table.Clear();
  EXPECT_EQ(table.frameCount, 0);
  EXPECT_EQ(table.patternCount, 0);
  EXPECT_TRUE(table.frames.empty());
}

}  // namespace
