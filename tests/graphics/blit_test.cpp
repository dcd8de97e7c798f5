/*
 * Tests the surface blit, stretch, fill, filter and BMP routines against fixed pixel words and
 * against per-byte arithmetic models. Each test builds classSurface objects with Create and, when
 * a mask is needed, CreateMask. It loads top-down words with SetPixels and SetMaskPixels, sets the
 * source kind, calls the routine and reads the result back with Pixels. Kind 2 results depend on
 * CpuHasMmx, so MmxScope must be alive around the blit call. Destinations start as zero words, and
 * the expectations rely on that for pixels a call must not touch.
 */
#include "graphics/blit.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>

#include "pixels.h"

namespace {

// Restores the kind-2 path after a test changes it.
struct MmxScope {
  // Default member initializers run before the constructor body, so saved captures the caller's
  // CpuHasMmx before the body overwrites it; nested scopes restore in reverse order.
  uint8_t saved = CpuHasMmx;
  explicit MmxScope(bool mmx) { CpuHasMmx = mmx ? 1 : 0; }
  ~MmxScope() { CpuHasMmx = saved; }
};

// One table row: the source kind, which kind 2 path to force, the destination, source and mask
// words, the fade t, and the word every pixel of the row must end as.
struct PixelCase {
  const char* name;
  int32_t kind;
  bool mmx;
  uint32_t d, s, m;
  int32_t t;
  uint32_t expected;
};

// (200, 100, 50) and (20, 60, 100) as 0x00RRGGBB.
constexpr uint32_t kD = 0x00C86432, kS = 0x00143C64;

// Worked kind 1 row "k1 t64": k = 255*64 >> 8 = 63, and each channel is s + floor((d - s)*63/256).
// Red is 20 + 44 = 0x40, green 60 + 9 = 0x45 and blue 100 + floor(-12.3) = 0x57. The source's
// fourth byte 0xFF is dropped.
const PixelCase kPixelCases[] = {
    // Kind 1: opaque, faded by t with k = min(255, 255 t >> 8).
    {"k1 t0 copies the word", 1, false, 0x00FFFFFF, 0xAB123456, 0, 0, 0xAB123456},
    {"k1 t1 copies the word", 1, false, 0x00FFFFFF, 0xAB102030, 0, 1, 0xAB102030},
    {"k1 t256 leaves", 1, false, kD, kS, 0, 256, kD},
    {"k1 t128 black over white", 1, false, 0x00FFFFFF, 0, 0, 128, 0x007E7E7E},
    {"k1 t64 floors", 1, false, kD, 0xFF000000 | kS, 0, 64, 0x00404557},
    // Kind 2, plain path.
    {"k2 plain white mask leaves", 2, false, kD, kS, 0x00FFFFFF, 0, kD},
    {"k2 plain black mask copies", 2, false, kD, 0xAB143C64, 0, 0, 0xAB143C64},
    {"k2 plain black mask t128", 2, false, 0x00FFFFFF, 0, 0, 128, 0x007E7E7E},
    {"k2 plain grey mask", 2, false, kD, kS, 0x00808080, 0, 0x006E504B},
    {"k2 plain fourth mask byte blends", 2, false, kD, 0xAB102030, 0xFF000000, 0, 0x00102030},
    {"k2 plain heap-cleared mask blends", 2, false, 0x00FFFFFF, 0, 0xFFFFFFFF, 0, 0x00FEFEFE},
    {"k2 plain channel weights", 2, false, kD, kS, 0x00FF0000, 0, 0x00C73C64},
    {"k2 plain white mask t256", 2, false, kD, kS, 0x00FFFFFF, 256, kD},
    // Kind 2, MMX path: s + floor(e (k + 1) / 256) in 16-bit lanes, all four bytes.
    {"k2 mmx white mask gives d", 2, true, kD, kS, 0x00FFFFFF, 0, kD},
    {"k2 mmx white mask d-s=128", 2, true, 0x00FFFFFF, 0x007F7F7F, 0x00FFFFFF, 0, 0x00FEFEFE},
    {"k2 mmx black mask d<s one less", 2, true, kD, kS, 0, 0, 0x00143C63},
    {"k2 mmx black mask fourth byte", 2, true, 0, 0xFF000000, 0, 0, 0xFE000000},
    {"k2 mmx grey mask", 2, true, kD, kS, 0x00808080, 0, 0x006E504A},
    {"k2 mmx black mask t128", 2, true, 0x00FFFFFF, 0, 0, 128, 0x007F7F7F},
    {"k2 mmx negative saturation", 2, true, 0x00474747, 0x00C8C8C8, 0x00FEFEFE, 0, 0x00484848},
    // Kind 4: additive through the mask word.
    {"k4 grey mask adds", 4, false, 0x00808080, 0x00909090, 0x00404040, 0, 0x00FFFFFF},
    {"k4 small sums", 4, false, 0x000A141E, 0x00010203, 0x00808080, 77, 0x000B1621},
    {"k4 white mask leaves", 4, false, kD, kS, 0x00FFFFFF, 0, kD},
    {"k4 black mask copies", 4, false, kD, 0xAB143C64, 0, 0, 0xAB143C64},
    {"k4 fourth byte only adds", 4, false, 0x00808080, 0x00909090, 0xFF000000, 0, 0x00FFFFFF},
    {"k4 white with fourth byte adds", 4, false, 0x00808080, 0x00909090, 0xFFFFFFFF, 0, 0x00FFFFFF},
    // Kind 5: subtractive through the low 24 bits of the mask.
    {"k5 grey mask subtracts", 5, false, 0x00808080, 0x00909090, 0x00404040, 0, 0x00111111},
    {"k5 clamps at 0", 5, false, 0x00102030, 0x00101010, 0x00808080, 0, 0},
    {"k5 white mask leaves", 5, false, kD, kS, 0xFFFFFFFF, 0, kD},
    {"k5 black mask copies", 5, false, kD, 0xAB143C64, 0xFF000000, 0, 0xAB143C64},
};

// Seven pixels per case (a vector step of four and a tail of three).
constexpr int kRun = 7;

// Fills a 7x1 source, its mask and the destination with single words, then blits the whole row.
// EXPECT rather than ASSERT is used because gtest's ASSERT macros only compile in functions
// returning void.
uint32_t BlitOne(int32_t kind, bool mmx, uint32_t d, uint32_t s, uint32_t m, int32_t t, std::vector<uint32_t>* all) {
  MmxScope scope(mmx);
  classSurface src, dst;
  EXPECT_TRUE(src.Create(kRun, 1, 32));
  EXPECT_TRUE(dst.Create(kRun, 1, 32));
  EXPECT_TRUE(src.CreateMask());
  SetPixels(src, std::vector<uint32_t>(kRun, s));
  SetMaskPixels(src, std::vector<uint32_t>(kRun, m));
  SetPixels(dst, std::vector<uint32_t>(kRun, d));
  src.kind = kind;
  SurfaceBlt(&dst, 0, 0, &src, 0, 0, kRun, 1, t);
  *all = Pixels(dst);
  return all->front();
}

// Compares all seven pixels, so a fault in only the four-pixel step or only the three-pixel tail
// still fails; BlitOne's return value is not needed here.
TEST(SurfaceBlt, PixelTable) {
  for (const PixelCase& c : kPixelCases) {
    std::vector<uint32_t> all;
    BlitOne(c.kind, c.mmx, c.d, c.s, c.m, c.t, &all);
    EXPECT_EQ(all, std::vector<uint32_t>(kRun, c.expected)) << c.name;
  }
}

TEST(SurfaceBlt, ColourKeyIsBottomLeftPixelAndIgnoresT) {
  // Two rows; the bottom-left (first stored) pixel is magenta.
  classSurface src, dst;
  ASSERT_TRUE(src.Create(6, 2, 32));
  ASSERT_TRUE(dst.Create(6, 2, 32));
  src.kind = kSurfaceColourKey;
  // SetPixels is top-down, so the second row listed is the bottom row and its first word
  // 0x00FF00FF is the key. 0xFFFF00FF is also skipped, so the fourth byte takes no part in the
  // match, while 0x00FF00FE is copied. The other pixels arrive unchanged despite t = 200.
  SetPixels(src, {0x00111111, 0xFFFF00FF, 0x00222222, 0x00FF00FF, 0x00333333, 0x00444444,  //
                  0x00FF00FF, 0x00555555, 0x00FF00FE, 0x00666666, 0x00777777, 0x00888888});
  SetPixels(dst, std::vector<uint32_t>(12, 0x00AAAAAA));
  SurfaceBlt(&dst, 0, 0, &src, 0, 0, 6, 2, 200);
  EXPECT_EQ(Pixels(dst), (std::vector<uint32_t>{0x00111111, 0x00AAAAAA, 0x00222222, 0x00AAAAAA, 0x00333333,
                                                0x00444444, 0x00AAAAAA, 0x00555555, 0x00FF00FE, 0x00666666,
                                                0x00777777, 0x00888888}));
}

// The packed-lane and plain arithmetic written out per byte, for many
// random pixels (vector steps and tails alike).
uint32_t ModelMmx(uint32_t d, uint32_t s, uint32_t m, uint32_t t) {
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    const int dc = (d >> sh) & 255, sc = (s >> sh) & 255, mc = (m >> sh) & 255;
    // Unlike the plain model, k is computed for all four bytes, and the product is cut to 16 bits
    // before the shift. For example mc = 0 with t = 256 gives 65280 >> 8 = 255, and mc = 128 with
    // t = 256 gives 128 + 127 = 255.
    const int k = std::min(255, mc + static_cast<int>(((255 - mc) * t % 65536) >> 8));
    const int e = dc - sc;
    int lane = (e * k) % 65536;  // the 16-bit product as a signed value
    // C++ % keeps the sign of e*k, so both adjustments are needed to land in [-32768, 32767]. For
    // instance e = 255, k = 255 gives 65025, which becomes -511.
    if (lane > 32767) lane -= 65536;
    if (lane < -32768) lane += 65536;
    // Adding e gives e*(k+1) with signed saturation, and the high byte of its 16 bits is
    // floor(sum/256) mod 256. Row "negative saturation" has e = 71 - 200 = -129 and k = 254:
    // -32766 - 129 saturates to -32768, giving high byte 128, and 200 + 128 wraps to 0x48.
    const int sum = std::max(-32768, std::min(32767, lane + e));
    out |= static_cast<uint32_t>((sc + ((sum & 0xFFFF) >> 8)) & 255) << sh;
  }
  return out;
}

uint32_t ModelPlain(uint32_t d, uint32_t s, uint32_t m, uint32_t t) {
  // w keeps the mask's fourth byte untouched, so any nonzero fourth byte stops both early returns
  // below and forces the blend.
  uint32_t k[3], w = m & 0xFF000000;
  for (int c = 0; c < 3; ++c) {
    const uint32_t mc = (m >> (8 * c)) & 255;
    k[c] = std::min<uint32_t>(255, mc + (((255 - mc) * t) >> 8));
    w |= k[c] << (8 * c);
  }
  // Only a fully white colour mask with a zero fourth byte returns d whole. The mask 0xFFFFFFFF
  // blends instead, as in "heap-cleared mask blends": floor(255*255/256) = 254, giving 0x00FEFEFE.
  if (w == 0x00FFFFFF) return d;
  if (w == 0) return s;
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) {
    const int dc = (d >> (8 * c)) & 255, sc = (s >> (8 * c)) & 255;
    // floor is used because d - s may be negative and integer division truncates toward zero. For
    // example -50*63/256 = -12.3 must give -13, not -12. Since k <= 255, v stays within 0..255.
    const int v = sc + static_cast<int>(std::floor((dc - sc) * static_cast<double>(k[c]) / 256.0));
    out |= static_cast<uint32_t>(v) << (8 * c);
  }
  return out;
}

TEST(SurfaceBlt, Kind2PathsMatchTheirArithmeticOnRandomPixels) {
  std::mt19937 rng(7);  // 32-bit results
  // 1003 = 4*250 + 3, so each row holds many four-pixel steps and a three-pixel tail.
  constexpr int kW = 1003;
  classSurface src, dst;
  ASSERT_TRUE(src.Create(kW, 1, 32));
  ASSERT_TRUE(src.CreateMask());
  src.kind = kSurfaceMask;
  ASSERT_TRUE(dst.Create(kW, 1, 32));
  for (bool mmx : {true, false}) {
    for (int32_t t : {0, 1, 77, 128, 255, 256}) {
      std::vector<uint32_t> d(kW), s(kW), m(kW);
      for (int i = 0; i < kW; ++i) {
        d[i] = static_cast<uint32_t>(rng());
        s[i] = static_cast<uint32_t>(rng());
        // Grey, per-channel, white, black and fourth-byte masks.
        const uint32_t g = rng() & 255;
        const uint32_t any = static_cast<uint32_t>(rng());
        // Grey, random, random with the fourth byte cleared, white, black and fourth-byte-only
        // masks; each pixel picks one at random, so both early returns and the blend path mix
        // within one row.
        const uint32_t choice[] = {g * 0x010101u, any, any & 0x00FFFFFF, 0x00FFFFFF, 0, 0xFF000000};
        m[i] = choice[rng() % 6];
      }
      SetPixels(src, s);
      SetMaskPixels(src, m);
      SetPixels(dst, d);
      // Declared after the pixels are set and destroyed at the end of each t iteration, so every
      // blit in this loop runs with the forced path.
      MmxScope scope(mmx);
      SurfaceBlt(&dst, 0, 0, &src, 0, 0, kW, 1, t);
      const std::vector<uint32_t> out = Pixels(dst);
      for (int i = 0; i < kW; ++i) {
        const uint32_t want = mmx ? ModelMmx(d[i], s[i], m[i], t) : ModelPlain(d[i], s[i], m[i], t);
        // ASSERT stops the test at the first wrong pixel rather than reporting up to 1003 failures
        // for each of the 12 passes.
        ASSERT_EQ(out[i], want) << "mmx " << mmx << " t " << t << " pixel " << i;
      }
    }
  }
}

TEST(SurfaceBlt, MaskKindsWithoutAMask) {
  // Kind 2 without a mask draws as kind 1; kinds 4 and 5 add or subtract
  // every pixel. Nothing reads a missing mask.
  for (bool mmx : {true, false}) {
    MmxScope scope(mmx);
    // With no mask, kind 2 fades as kind 1 does. At t = 128, k = 127, so 0x90 + floor(-16*127/256)
    // = 144 - 8 = 0x88. For kind 4, 0x80 + 0x90 exceeds 255 and saturates to 0xFF.
    const struct {
      int32_t kind;
      int32_t t;
      uint32_t expected;
    } cases[] = {{2, 0, 0x00909090}, {2, 128, 0x00888888}, {4, 0, 0x00FFFFFF}, {5, 0, 0x00111111}};
    for (const auto& c : cases) {
      classSurface src, dst;
      ASSERT_TRUE(src.Create(5, 1, 32));
      ASSERT_TRUE(dst.Create(5, 1, 32));
      SetPixels(src, std::vector<uint32_t>(5, 0x00909090));
      SetPixels(dst, std::vector<uint32_t>(5, 0x00808080));
      src.kind = c.kind;
      // Confirms no mask was created, so these blits run the mask-less branch of each kind.
      ASSERT_EQ(src.maskBits, nullptr);
      SurfaceBlt(&dst, 0, 0, &src, 0, 0, 5, 1, c.t);
      EXPECT_EQ(Pixels(dst), std::vector<uint32_t>(5, c.expected)) << c.kind << " " << c.t;
    }
  }
}

// A 10 x 3 source whose pixel at (x, y) is 0x00000100 * y + x + 1.
void MakeNumbered(classSurface& src, int32_t w, int32_t h) {
  // An ASSERT failure here returns only from this helper; the calling test goes on with a source
  // that was not created.
  ASSERT_TRUE(src.Create(w, h, 32));
  // Every value has x + 1 in its low byte and so is never zero; a zero in an expected destination
  // therefore marks a pixel the blit left alone.
  std::vector<uint32_t> px;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) px.push_back(0x100u * static_cast<uint32_t>(y) + static_cast<uint32_t>(x) + 1);
  SetPixels(src, px);
}

TEST(SurfaceBlt, Clipping) {
  classSurface src;
  MakeNumbered(src, 10, 3);
  struct ClipCase {
    const char* name;
    // sRight and sBottom are edges, not sizes. "negative sx" spans columns -2..3, so the two
    // missing columns shift the drawing two pixels right. "empty source rectangle" has its right
    // edge 3 left of sx = 5, so it draws nothing.
    int32_t dx, dy, sx, sy, sRight, sBottom;
    bool clipped;
    SurfaceRect clip;
    std::vector<uint32_t> expected;  // 4 x 2 destination, top-down
  } cases[] = {
      {"negative dx shifts the source", -5, 0, 0, 0, 10, 1, false, {}, {6, 7, 8, 9, 0, 0, 0, 0}},
      {"wide source cut at the edge", 0, 0, 0, 0, 10, 1, false, {}, {1, 2, 3, 4, 0, 0, 0, 0}},
      {"negative sx moves the destination", 0, 0, -2, 0, 3, 1, false, {}, {0, 0, 1, 2, 0, 0, 0, 0}},
      {"dy and rows", 1, 1, 0, 0, 2, 3, false, {}, {0, 0, 0, 0, 0, 1, 2, 0}},
      {"negative dy", 0, -1, 0, 0, 4, 3, false, {}, {0x101, 0x102, 0x103, 0x104, 0x201, 0x202, 0x203, 0x204}},
      {"right of the destination", 4, 0, 0, 0, 10, 3, false, {}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"empty source rectangle", 0, 0, 5, 0, 3, 3, false, {}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"huge values", INT_MIN, INT_MAX, INT_MAX, INT_MIN, INT_MAX, INT_MAX, false, {}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"clip rectangle", 0, 0, 0, 0, 10, 3, true, {1, 1, 3, 5}, {0, 0, 0, 0, 0, 0x102, 0x103, 0}},
      {"clip rectangle outside", 0, 0, 0, 0, 10, 3, true, {-9, -9, -1, -1}, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const ClipCase& c : cases) {
    for (int32_t kind : {1, 3}) {
      classSurface dst;
      ASSERT_TRUE(dst.Create(4, 2, 32));
      src.kind = kind;  // the key (pixel 0x201) is absent from the expected pixels but one
      if (c.clipped)
        SurfaceBltClipped(&dst, c.dx, c.dy, &src, c.sx, c.sy, c.sRight, c.sBottom, c.clip, 0);
      else
        SurfaceBlt(&dst, c.dx, c.dy, &src, c.sx, c.sy, c.sRight, c.sBottom, 0);
      std::vector<uint32_t> expected = c.expected;
      // Only "negative dy" reaches source row 2, where 0x201 sits at the bottom-left; in kind 3
      // that pixel is skipped and the destination keeps its zero.
      if (kind == 3)
        for (uint32_t& p : expected)
          if (p == 0x201) p = 0;
      EXPECT_EQ(Pixels(dst), expected) << c.name << " kind " << kind;
    }
  }
}

// Kinds 0, 6 and -1, a never-created surface on either side, and null pointers must all leave dst
// untouched without crashing.
TEST(SurfaceBlt, NothingFromEmptyOrUnknownKinds) {
  classSurface src, dst, empty;
  MakeNumbered(src, 2, 1);
  ASSERT_TRUE(dst.Create(2, 1, 32));
  for (int32_t kind : {0, 6, -1}) {
    src.kind = kind;
    SurfaceBlt(&dst, 0, 0, &src, 0, 0, 2, 1, 0);
    SurfaceBltBasic(&dst, 0, 0, &src, 0, 0, 2, 1, 0);
  }
  SurfaceBlt(&dst, 0, 0, &empty, 0, 0, 2, 1, 0);
  SurfaceBlt(&empty, 0, 0, &src, 0, 0, 2, 1, 0);
  SurfaceBlt(nullptr, 0, 0, nullptr, 0, 0, 2, 1, 0);
  EXPECT_EQ(Pixels(dst), (std::vector<uint32_t>{0, 0}));
}

TEST(SurfaceBltBasic, ShadowTable) {
  const struct {
    const char* name;
    int32_t kind;
    uint32_t s, m;
    int32_t t;
    uint32_t expected;
  } cases[] = {
      {"k1 t0 black", 1, kS, 0, 0, 0},
      {"k1 t128", 1, kS, 0, 128, 0x00633118},
      {"k1 t256 leaves", 1, kS, 0, 256, kD},
      {"k2 white leaves", 2, kS, 0x00FFFFFF, 0, kD},
      {"k2 black", 2, kS, 0, 0, 0},
      {"k2 grey", 2, kS, 0x00808080, 0, 0x00643219},
      {"k2 fourth byte", 2, kS, 0xFF000000, 0, 0},
      {"k3 not key", 3, kS, 0, 0, 0},
  };
  // SurfaceBltBasic ignores the source colour and darkens the destination. At t = 128, k = 127, so
  // red is floor(200*127/256) = 99 = 0x63, green 49 and blue 24. The grey mask gives k = 128 and
  // exact halves.
  for (const auto& c : cases) {
    for (bool mmx : {true, false}) {
      MmxScope scope(mmx);
      classSurface src, dst;
      ASSERT_TRUE(src.Create(3, 1, 32));
      ASSERT_TRUE(src.CreateMask());
      ASSERT_TRUE(dst.Create(2, 1, 32));
      // The blit starts at sx = 1, so the key word at the bottom-left is never drawn itself and
      // every drawn word differs from it.
      SetPixels(src, {0x00FF00FF, c.s, c.s});  // the first pixel is the key
      SetMaskPixels(src, {c.m, c.m, c.m});
      SetPixels(dst, {kD, kD});
      src.kind = c.kind;
      SurfaceBltBasic(&dst, 0, 0, &src, 1, 0, 3, 1, c.t);
      EXPECT_EQ(Pixels(dst), (std::vector<uint32_t>{c.expected, c.expected})) << c.name;
    }
  }
}

TEST(SurfaceBltBlendMask, MixesWhatTheBlitWouldWrite) {
  const struct {
    const char* name;
    int32_t kind;
    uint32_t s, m, f;
    int32_t t;
    uint32_t expected;
  } cases[] = {
      {"k1 t0 half", 1, kS, 0, 0x00808080, 0, 0x006E504B},
      {"k1 t0 full factor gives the source word", 1, 0xAB143C64, 0, 0x00FFFFFF, 0, 0xAB143C64},
      {"k1 zero factor keeps", 1, kS, 0, 0, 0, kD},
      {"k1 t256 leaves", 1, kS, 0, 0x00FFFFFF, 256, kD},
      {"k2 white mask leaves", 2, kS, 0x00FFFFFF, 0x00FFFFFF, 0, kD},
      {"k2 grey mask full factor", 2, kS, 0x00808080, 0x00FFFFFF, 0, 0x006E504B},
      {"k3 key leaves", 3, 0x00FF00FF, 0, 0x00FFFFFF, 0, kD},
      {"k3 copies through the factor", 3, kS, 0, 0x00808080, 0, 0x006E504B},
      {"k4 draws nothing", 4, kS, 0, 0x00FFFFFF, 0, kD},
  };
  for (const auto& c : cases) {
    classSurface src, dst, blend;
    ASSERT_TRUE(src.Create(2, 1, 32));
    ASSERT_TRUE(src.CreateMask());
    ASSERT_TRUE(dst.Create(2, 1, 32));
    ASSERT_TRUE(blend.Create(2, 1, 32));
    SetPixels(src, {0x00FF00FF, c.s});
    SetMaskPixels(src, {c.m, c.m});
    SetPixels(dst, {0x00010101, kD});
    SetPixels(blend, {0x00FFFFFF, c.f});
    src.kind = c.kind;
    // The destination pixel at x = 0 lies outside the blit and must stay 0x00010101. The factor
    // word from the blend surface mixes the destination toward what the blit of that kind would
    // write there.
    SurfaceBltBlendMask(&dst, 1, 0, &src, 1, 0, 2, 1, c.t, &blend);
    EXPECT_EQ(Pixels(dst), (std::vector<uint32_t>{0x00010101, c.expected})) << c.name;
  }
  // A blend surface of another size draws nothing.
  classSurface src, dst, blend;
  MakeNumbered(src, 2, 1);
  ASSERT_TRUE(dst.Create(2, 1, 32));
  ASSERT_TRUE(blend.Create(1, 1, 32));
  // The blend surface is 1x1 while the destination is 2x1, so nothing is written.
  SurfaceBltBlendMask(&dst, 0, 0, &src, 0, 0, 2, 1, 0, &blend);
  EXPECT_EQ(Pixels(dst), (std::vector<uint32_t>{0, 0}));
}

TEST(ColorBlend, Factors) {
  const uint32_t full = 0x00FFFFFF, none = 0, fourth = 0xFF000000, half = 0x00808080, mixed = 0x00FF0040;
  // ColorBlend(a, b, f) moves each channel from a toward b by f/256. A full factor returns b
  // whole, including its fourth byte, and a zero factor returns a whole.
  EXPECT_EQ(ColorBlend(0xAA112233, 0xBB445566, &full), 0xBB445566u);
  EXPECT_EQ(ColorBlend(0xAA112233, 0xBB445566, &none), 0xAA112233u);
  // A nonzero fourth factor byte stops the whole-word cases: the zero colour factors keep a's
  // channels, and the fourth byte of the result is 0.
  EXPECT_EQ(ColorBlend(0xAA112233, 0xBB445566, &fourth), 0x00112233u);
  EXPECT_EQ(ColorBlend(kD, kS, &half), 0x006E504Bu);
  // Red weighted 255, green 0, blue 64: 200 + floor(-180*255/256), 100, 50 + floor(50*64/256).
  EXPECT_EQ(ColorBlend(kD, kS, &mixed), 0x0014643Eu);
}

TEST(SurfaceStretchBlt, AreaAverageDownBilinearUp) {
  classSurface src, dst;
  ASSERT_TRUE(src.Create(4, 1, 32));
  SetPixels(src, {0x00000000, 0x00646464, 0x00C8C8C8, 0x00FFFFFF});
  ASSERT_TRUE(dst.Create(2, 1, 32));
  // Halving the width averages pairs: (0 + 100)/2 = 50 = 0x32, and (200 + 255)/2 = 227.5 comes out
  // as 228 = 0xE4.
  EXPECT_TRUE(SurfaceStretchBlt(&dst, 0, 0, 2, 1, &src, 0, 0, 4, 1));
  EXPECT_EQ(Pixels(dst), (std::vector<uint32_t>{0x00323232, 0x00E4E4E4}));

  classSurface up, big;
  ASSERT_TRUE(up.Create(2, 2, 32));
  SetPixels(up, {0x00000000, 0x00C80000, 0x00000000, 0x00C80000});
  ASSERT_TRUE(big.Create(4, 2, 32));
  // Doubling the width interpolates between 0 and 200, giving 0, 50, 150 and 200.
  EXPECT_TRUE(SurfaceStretchBlt(&big, 0, 0, 4, 2, &up, 0, 0, 2, 2));
  EXPECT_EQ(Pixels(big),
            (std::vector<uint32_t>{0, 0x00320000, 0x00960000, 0x00C80000, 0, 0x00320000, 0x00960000, 0x00C80000}));

  // Same size is a copy; a destination partly outside is clipped.
  classSurface same;
  MakeNumbered(src, 3, 2);
  ASSERT_TRUE(same.Create(3, 2, 32));
  // Drawn one pixel left and one down: the top row stays zero, source column 0 falls off the left
  // edge and source row 1 falls off the bottom.
  EXPECT_TRUE(SurfaceStretchBlt(&same, -1, 1, 3, 2, &src, 0, 0, 3, 2));
  EXPECT_EQ(Pixels(same), (std::vector<uint32_t>{0, 0, 0, 2, 3, 0}));
}

TEST(SurfaceStretchBlt, OnlyKind1BitmapSources) {
  classSurface src, dst, buffer;
  MakeNumbered(src, 2, 2);
  ASSERT_TRUE(dst.Create(2, 2, 32));
  ASSERT_TRUE(buffer.CreateBuffer(2, 2, 32));
  src.kind = kSurfaceMask;
  // A mask-kind source is refused.
  EXPECT_FALSE(SurfaceStretchBlt(&dst, 0, 0, 2, 2, &src, 0, 0, 2, 2));
  src.kind = kSurfaceOpaque;
  // A destination made with CreateBuffer is refused.
  EXPECT_FALSE(SurfaceStretchBlt(&buffer, 0, 0, 2, 2, &src, 0, 0, 2, 2));
  EXPECT_FALSE(SurfaceStretchBlt(&dst, 0, 0, 2, 2, &src, 1, 0, 2, 2));  // outside the source
  EXPECT_EQ(Pixels(dst), (std::vector<uint32_t>{0, 0, 0, 0}));
}

TEST(SurfaceFill, FillAndFillRect) {
  classSurface s, buffer, keyed, empty;
  ASSERT_TRUE(s.Create(3, 2, 32));
  EXPECT_TRUE(SurfaceFill(&s, 0x00112233));
  // The colour's first and third bytes change places when stored: 0x00112233 becomes 0x00332211,
  // and 0x000000FF below becomes 0x00FF0000.
  EXPECT_EQ(Pixels(s), std::vector<uint32_t>(6, 0x00332211));
  EXPECT_FALSE(SurfaceFill(&empty, 0));
  EXPECT_FALSE(SurfaceFill(nullptr, 0));

  // The rectangle is clipped to columns 1 and 2 of the top row, since the top edge -5 and right
  // edge 9 lie outside the 3x2 surface.
  EXPECT_TRUE(SurfaceFillRect(&s, {1, -5, 9, 1}, 0x000000FF));
  EXPECT_EQ(Pixels(s), (std::vector<uint32_t>{0x00332211, 0x00FF0000, 0x00FF0000, 0x00332211, 0x00332211, 0x00332211}));

  // A heap surface and a colour-keyed one are not filled.
  ASSERT_TRUE(buffer.CreateBuffer(2, 1, 32));
  // Returns true yet writes nothing, both here and for the keyed surface below.
  EXPECT_TRUE(SurfaceFillRect(&buffer, {0, 0, 2, 1}, 0x00FFFFFF));
  EXPECT_EQ(Pixels(buffer), (std::vector<uint32_t>{0, 0}));
  ASSERT_TRUE(keyed.Create(2, 1, 32));
  keyed.kind = kSurfaceColourKey;
  EXPECT_TRUE(SurfaceFillRect(&keyed, {0, 0, 2, 1}, 0x00FFFFFF));
  EXPECT_EQ(Pixels(keyed), (std::vector<uint32_t>{0, 0}));
}

TEST(SurfaceFilter, GreyNegativeSepia) {
  const struct {
    const char* name;
    void (*filter)(classSurface*, const SurfaceRect&);
    uint32_t in, out;
  } cases[] = {
      {"grey red", SurfaceFilterGrey, 0xAAFF0000, 0xAA4C4C4C},
      {"grey mixed", SurfaceFilterGrey, 0x00C86432, 0x007D7D7D},
      {"negative", SurfaceFilterNegative, 0x5A102030, 0x5AEFDFCF},
      {"sepia black", SurfaceFilterSepia, 0x77000000, 0x77140000},
      {"sepia white", SurfaceFilterSepia, 0x00FFFFFF, 0x00FFFCD5},
  };
  for (const auto& c : cases) {
    classSurface s;
    ASSERT_TRUE(s.Create(2, 2, 32));
    SetPixels(s, std::vector<uint32_t>(4, c.in));
    // The oversized rectangle is clipped to the surface. The fourth byte of each input word (0xAA,
    // 0x5A, 0x77) comes through unchanged.
    c.filter(&s, {-10, -10, 10000, 10000});
    EXPECT_EQ(Pixels(s), std::vector<uint32_t>(4, c.out)) << c.name;
  }
  // Only the rectangle changes; an empty rectangle changes nothing.
  classSurface s;
  ASSERT_TRUE(s.Create(2, 2, 32));
  // Only the bottom-right pixel, the last in top-down order, is inverted; the call after it has
  // zero width and changes nothing.
  SurfaceFilterNegative(&s, {1, 1, 2, 2});
  SurfaceFilterNegative(&s, {1, 1, 1, 2});
  EXPECT_EQ(Pixels(s), (std::vector<uint32_t>{0, 0, 0, 0x00FFFFFF}));
}

TEST(ToBmp, FileBytes) {
  classSurface s;
  ASSERT_TRUE(s.Create(5, 2, 32));
  SetPixels(s, {0x00010203, 0x00040506, 0x00070809, 0x000A0B0C, 0xFF0D0E0F,  //
                0x00111213, 0x00141516, 0x00171819, 0x001A1B1C, 0x001D1E1F});
  std::vector<uint8_t> bmp;
  ASSERT_TRUE(s.ToBmp(bmp));
  // 54 header bytes plus two rows of 16 bytes: 5 pixels * 3 = 15, padded to a multiple of four.
  ASSERT_EQ(bmp.size(), 86u);
  // 'BM', file size 86, pixel offset 54, a 40-byte info header, width 5 and a positive height 2
  // (bottom-up), one plane, 24 bits and no compression.
  const std::vector<uint8_t> header = {'B', 'M', 86, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  //
                                       40, 0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,
                                       0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(bmp.begin(), bmp.begin() + 54), header);
  // Bottom row first, blue green red, a 16-byte row with one byte of padding.
  const std::vector<uint8_t> rows = {0x13, 0x12, 0x11, 0x16, 0x15, 0x14, 0x19, 0x18, 0x17, 0x1C, 0x1B, 0x1A,
                                     0x1F, 0x1E, 0x1D, 0,    0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0x09, 0x08,
                                     0x07, 0x0C, 0x0B, 0x0A, 0x0F, 0x0E, 0x0D, 0};
  EXPECT_EQ(std::vector<uint8_t>(bmp.begin() + 54, bmp.end()), rows);

  classSurface buffer;
  ASSERT_TRUE(buffer.CreateBuffer(5, 2, 32));
  // bmp still holds 86 bytes from the first call, so the check below shows a failed export empties
  // the output.
  EXPECT_FALSE(buffer.ToBmp(bmp));
  EXPECT_TRUE(bmp.empty());
}

}  // namespace
