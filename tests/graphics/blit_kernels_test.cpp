// Every instruction-set variant of the arithmetic row kernels against the
// per-pixel arithmetic written out here, over random and edge inputs: masks
// all transparent, all opaque, per-byte mixtures, long even runs with soft
// edges (the block shortcuts), odd widths and unaligned starts; and the
// masked kernel reading packed words (colour and grey mask in one word).
#include "graphics/blit_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

uint32_t Byte(uint32_t p, int sh) { return (p >> sh) & 255; }

// The packed 16-bit lane arithmetic, byte by byte (all four bytes).
uint32_t MmxModel(uint32_t d, uint32_t s, uint32_t m, uint32_t t) {
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    const int dc = static_cast<int>(Byte(d, sh)), sc = static_cast<int>(Byte(s, sh)), mc = static_cast<int>(Byte(m, sh));
    const int k = std::min(255, mc + (((255 - mc) * static_cast<int>(t)) >> 8));
    const int e = dc - sc;
    int lane = (e * k) & 0xFFFF;  // the low 16 bits of the product, signed
    if (lane > 32767) lane -= 65536;
    const int sum = std::clamp(lane + e, -32768, 32767);
    out |= static_cast<uint32_t>((sc + ((sum & 0xFFFF) >> 8)) & 255) << sh;
  }
  return out;
}

// The plain path: leave where all three weights are 255 and the fourth mask
// byte is 0, copy the word where all are 0, else blend (fourth byte 0).
uint32_t PlainModel(uint32_t d, uint32_t s, uint32_t m, uint32_t t) {
  uint32_t k[3];
  uint32_t w = m & 0xFF000000u;
  for (int c = 0; c < 3; ++c) {
    const uint32_t mc = Byte(m, 8 * c);
    k[c] = std::min<uint32_t>(255, mc + (((255 - mc) * t) >> 8));
    w |= k[c] << (8 * c);
  }
  if (w == 0x00FFFFFF) return d;
  if (w == 0) return s;
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) out |= ((Byte(s, 8 * c) * (256 - k[c]) + Byte(d, 8 * c) * k[c]) >> 8) << (8 * c);
  return out;
}

uint32_t MixModel(uint32_t d, uint32_t s, uint32_t k) {
  uint32_t out = 0;
  for (int sh = 0; sh < 24; sh += 8) out |= ((Byte(s, sh) * (256 - k) + Byte(d, sh) * k) >> 8) << sh;
  return out;
}

std::vector<BlitIsa> Variants() {
  std::vector<BlitIsa> out;
  for (BlitIsa isa : {BlitIsa::kScalar, BlitIsa::kSse2, BlitIsa::kAvx2, BlitIsa::kAvx512})
    if (isa <= BlitIsaBest()) out.push_back(isa);
  return out;
}

const char* Name(BlitIsa isa) {
  const char* names[] = {"scalar", "sse2", "avx2", "avx512"};
  return names[static_cast<int>(isa)];
}

// Mask patterns; "runs" are long even areas with soft edges.
enum class Pattern { kClear, kOpaque, kAllBytes, kByteMix, kRandom, kRuns, kFourthByte };
const Pattern kPatterns[] = {Pattern::kClear,  Pattern::kOpaque, Pattern::kAllBytes,  Pattern::kByteMix,
                             Pattern::kRandom, Pattern::kRuns,   Pattern::kFourthByte};

std::vector<uint32_t> Mask(Pattern p, size_t n, std::mt19937& rng) {
  std::vector<uint32_t> m(n);
  uint32_t run = 0, value = 0;
  for (size_t i = 0; i < n; ++i) {
    switch (p) {
      case Pattern::kClear:
        m[i] = 0x00FFFFFF;
        break;
      case Pattern::kOpaque:
        m[i] = 0;
        break;
      case Pattern::kAllBytes:
        m[i] = 0xFFFFFFFF;
        break;
      case Pattern::kByteMix: {
        // Each byte 0 or 255.
        const uint32_t r = static_cast<uint32_t>(rng());
        m[i] = ((r & 1) ? 0xFFu : 0) | ((r & 2) ? 0xFF00u : 0) | ((r & 4) ? 0xFF0000u : 0) | ((r & 8) ? 0xFF000000u : 0);
        break;
      }
      case Pattern::kRandom: {
        const uint32_t g = rng() & 255, any = static_cast<uint32_t>(rng());
        const uint32_t choice[] = {g * 0x010101u, any, any & 0x00FFFFFF, 0x00FFFFFF, 0, 0xFF000000, 0xFFFFFFFF};
        m[i] = choice[rng() % 7];
        break;
      }
      case Pattern::kRuns:
        if (run == 0) {
          run = 20 + rng() % 90;
          value = (rng() & 1) ? 0x00FFFFFF : 0;
        }
        --run;
        // A soft pixel at some run ends.
        m[i] = run == 0 && (rng() & 1) ? (rng() & 255) * 0x010101u : value;
        break;
      case Pattern::kFourthByte:
        m[i] = (rng() & 1) ? 0xFF000000 : 0x00FFFFFF;
        break;
    }
  }
  return m;
}

// Destination and source words, with many channel pairs at the edges of the
// lane arithmetic: d - s = 128, d - s = -128, d < s, d = s, 0 and 255.
void Pixels(size_t n, std::mt19937& rng, std::vector<uint32_t>& d, std::vector<uint32_t>& s) {
  d.resize(n);
  s.resize(n);
  for (size_t i = 0; i < n; ++i) {
    uint32_t dp = 0, sp = 0;
    for (int sh = 0; sh < 32; sh += 8) {
      uint32_t dc = rng() & 255, sc = rng() & 255;
      switch (rng() % 6) {
        case 0:
          dc = 128 + (rng() & 127);
          sc = dc - 128;
          break;
        case 1:
          sc = 128 + (rng() & 127);
          dc = sc - 128;
          break;
        case 2:
          sc = dc;
          break;
        case 3:
          dc = (rng() & 1) ? 255 : 0;
          sc = (rng() & 1) ? 255 : 0;
          break;
        default:
          break;
      }
      dp |= dc << sh;
      sp |= sc << sh;
    }
    d[i] = dp;
    s[i] = sp;
  }
}

enum class Kernel { kMmx, kPlain, kMix };

TEST(BlitKernels, EveryVariantMatchesThePerPixelArithmetic) {
  std::mt19937 rng(11);
  const size_t widths[] = {0, 1, 3, 7, 8, 9, 31, 32, 33, 63, 64, 65, 97, 250, 1280};
  for (Kernel kernel : {Kernel::kMmx, Kernel::kPlain, Kernel::kMix}) {
    for (Pattern pattern : kPatterns) {
      for (uint32_t t : {0u, 1u, 64u, 77u, 128u, 254u, 255u, 256u}) {
        if (kernel == Kernel::kMix && (pattern != Pattern::kRandom || t > 255)) continue;  // k is 0 to 255
        for (size_t width : widths) {
          // Starts 0 to 3 pixels past a 32-byte boundary.
          const size_t offset = rng() % 4;
          std::vector<uint32_t> d, s;
          Pixels(width + offset, rng, d, s);
          const std::vector<uint32_t> m = Mask(pattern, width + offset, rng);
          std::vector<uint32_t> want = d;
          for (size_t i = offset; i < width + offset; ++i)
            want[i] = kernel == Kernel::kMmx     ? MmxModel(d[i], s[i], m[i], t)
                      : kernel == Kernel::kPlain ? PlainModel(d[i], s[i], m[i], t)
                                                 : MixModel(d[i], s[i], t);
          for (BlitIsa isa : Variants()) {
            std::vector<uint32_t> out = d;
            if (kernel == Kernel::kMmx)
              BlitRowKind2Mmx(isa, out.data() + offset, s.data() + offset, m.data() + offset, width, t);
            else if (kernel == Kernel::kPlain)
              BlitRowKind2Plain(isa, out.data() + offset, s.data() + offset, m.data() + offset, width, t);
            else
              BlitRowKind1Mix(isa, out.data() + offset, s.data() + offset, width, t);
            for (size_t i = 0; i < out.size(); ++i)
              ASSERT_EQ(out[i], want[i]) << Name(isa) << " kernel " << static_cast<int>(kernel) << " pattern "
                                         << static_cast<int>(pattern) << " t " << t << " width " << width
                                         << " offset " << offset << " pixel " << i << " d " << std::hex << d[i]
                                         << " s " << s[i] << " m " << m[i];
          }
        }
      }
    }
  }
}

// Every mask byte value, every t the blits pass and every channel pair of one
// byte, through the widest variant: the whole table of one byte's arithmetic.
TEST(BlitKernels, WidestMmxVariantCoversEveryByteCase) {
  const BlitIsa isa = BlitIsaBest();
  std::vector<uint32_t> d(256 * 256), s(256 * 256), m(256 * 256);
  for (uint32_t dc = 0; dc < 256; ++dc)
    for (uint32_t sc = 0; sc < 256; ++sc) {
      // The blue byte carries the case; the others copy it with the weights
      // of other mask bytes.
      d[dc * 256 + sc] = dc * 0x01010101u;
      s[dc * 256 + sc] = sc * 0x01010101u;
    }
  for (uint32_t mc = 0; mc < 256; ++mc) {
    for (uint32_t t : {0u, 256u}) {
      // All four bytes mc (0 and 255 take the shortcut), and mixed weights.
      const uint32_t mixed = mc | (((mc + 1) & 255) << 8) | ((255 - mc) << 16) | (((mc * 7) & 255) << 24);
      for (uint32_t word : {mc * 0x01010101u, mixed}) {
        std::fill(m.begin(), m.end(), word);
        std::vector<uint32_t> out = d;
        BlitRowKind2Mmx(isa, out.data(), s.data(), m.data(), out.size(), t);
        for (size_t i = 0; i < out.size(); ++i)
          ASSERT_EQ(out[i], MmxModel(d[i], s[i], word, t))
              << Name(isa) << " mask " << std::hex << word << " t " << t << " d " << d[i] << " s " << s[i];
      }
    }
  }
}

// Packed words: the source's three colour bytes and the mask's grey in the
// fourth byte. The mask's fourth byte is 0 (masks from bitmaps) or 255 minus
// the grey (alpha channels).
struct Planes {
  std::vector<uint32_t> s, m, packed;
};

Planes Pack(const std::vector<uint32_t>& colour, const std::vector<uint32_t>& grey, bool alphaInFourth) {
  Planes p;
  for (size_t i = 0; i < colour.size(); ++i) {
    const uint32_t g = grey[i];
    p.s.push_back(colour[i] & 0x00FFFFFF);
    p.m.push_back(g * 0x010101u | (alphaInFourth ? (255 - g) << 24 : 0));
    p.packed.push_back((colour[i] & 0x00FFFFFF) | (g << 24));
  }
  return p;
}

// Greys: all transparent, all opaque, long even runs with soft edges (the
// block shortcuts), and anything.
std::vector<uint32_t> Greys(int pattern, size_t n, std::mt19937& rng) {
  std::vector<uint32_t> g(n);
  uint32_t run = 0, value = 0;
  for (size_t i = 0; i < n; ++i) {
    if (pattern == 0) g[i] = 255;
    if (pattern == 1) g[i] = 0;
    if (pattern == 2) {
      if (run == 0) {
        run = 20 + rng() % 90;
        value = (rng() & 1) ? 255 : 0;
      }
      --run;
      g[i] = run == 0 && (rng() & 1) ? rng() & 255 : value;
    }
    if (pattern == 3) g[i] = rng() & 255;
  }
  return g;
}

// Pattern 4 of the greys with colours to match: stretches of one colour and
// one grey (transparent, opaque or soft), long enough to fill whole runs.
void UniformStretches(size_t n, std::mt19937& rng, std::vector<uint32_t>& colour, std::vector<uint32_t>& grey) {
  const uint32_t greys[] = {255, 0, 128};
  for (size_t i = 0; i < n;) {
    const size_t end = std::min(n, i + 40 + rng() % 160);
    const uint32_t c = rng() & 0x00FFFFFF, g = greys[rng() % 3];
    for (; i < end; ++i) {
      colour[i] = c;
      grey[i] = g;
    }
  }
}

TEST(BlitKernels, PackedWordsDrawWhatTheirPlanesDraw) {
  std::mt19937 rng(5);
  const size_t widths[] = {0, 1, 7, 8, 9, 31, 32, 33, 64, 97, 250, 300, 1280};
  for (bool mmx : {true, false})
    for (bool alphaInFourth : {false, true})
      for (int pattern = 0; pattern < 5; ++pattern)
        for (uint32_t t : {0u, 1u, 77u, 128u, 255u, 256u})
          for (size_t width : widths) {
            // The drawn words start at `offset` in their row, which is summed up in runs.
            const size_t offset = rng() % 80;
            std::vector<uint32_t> d, colour;
            Pixels(width + offset, rng, d, colour);
            std::vector<uint32_t> grey = Greys(pattern % 4, width + offset, rng);
            if (pattern == 4) UniformStretches(width + offset, rng, colour, grey);
            const Planes p = Pack(colour, grey, alphaInFourth);
            std::vector<uint64_t> entries((width + offset) / kPackedRun);
            PackedRunsFill(p.packed.data(), width + offset, entries.data());
            std::vector<uint32_t> want = d;
            for (size_t i = offset; i < width + offset; ++i)
              want[i] = mmx ? MmxModel(d[i], p.s[i], p.m[i], t) : PlainModel(d[i], p.s[i], p.m[i], t);
            for (BlitIsa isa : Variants())
              for (bool withRuns : {false, true}) {
                std::vector<uint32_t> out = d;
                const PackedRowRuns runs =
                    withRuns ? PackedRowRuns{entries.data(), entries.size(), offset} : PackedRowRuns{};
                BlitRowKind2Packed(isa, out.data() + offset, p.packed.data() + offset, width, t, mmx, alphaInFourth,
                                   runs);
                for (size_t i = 0; i < out.size(); ++i)
                  ASSERT_EQ(out[i], want[i]) << Name(isa) << (mmx ? " mmx" : " plain") << " fourth " << alphaInFourth
                                             << " pattern " << pattern << " t " << t << " width " << width
                                             << " offset " << offset << " runs " << withRuns << " pixel " << i
                                             << std::hex << " d " << d[i] << " s " << p.s[i] << " m " << p.m[i];
              }
          }
}

// Layers drawn as a stack give the pixels of drawing each packed row in
// turn: every grey pattern, t 0 and others (mixed within a stack), both
// fourth-byte rules, with and without runs, from columns off a run's start,
// and more layers than one turn of the kernel takes.
TEST(BlitKernels, AStackOfPackedRowsDrawsWhatEachRowDrawsInTurn) {
  if (BlitIsaBest() < BlitIsa::kAvx512) GTEST_SKIP() << "stacks are drawn by the AVX-512 variant only";
  std::mt19937 rng(11);
  for (size_t layerCount : {1u, 2u, 5u, 17u})
    for (size_t width : {1u, 15u, 64u, 100u, 333u, 1280u})
      for (bool withRuns : {false, true}) {
        const size_t offset = rng() % 80;
        std::vector<uint32_t> d, unused;
        Pixels(width + offset, rng, d, unused);
        struct Row {
          std::vector<uint32_t> packed;
          std::vector<uint64_t> entries;
          PackedStackLayer layer;
        };
        std::vector<Row> rows(layerCount);
        std::vector<uint32_t> want = d;
        for (size_t j = 0; j < layerCount; ++j) {
          std::vector<uint32_t> colour, grey = Greys(static_cast<int>(j % 4), width + offset, rng);
          Pixels(width + offset, rng, unused, colour);
          if (j % 5 == 4) UniformStretches(width + offset, rng, colour, grey);
          const bool alphaInFourth = rng() & 1;
          Row& r = rows[j];
          r.packed = Pack(colour, grey, alphaInFourth).packed;
          r.entries.resize((width + offset) / kPackedRun);
          PackedRunsFill(r.packed.data(), width + offset, r.entries.data());
          const uint32_t ts[] = {0u, 0u, 77u, 256u};
          r.layer = PackedStackLayer{r.packed.data() + offset, PackedRowRuns{}, ts[rng() % 4], alphaInFourth};
          if (withRuns) r.layer.runs = PackedRowRuns{r.entries.data(), r.entries.size(), offset};
          BlitRowKind2Packed(BlitIsa::kScalar, want.data() + offset, r.layer.p, width, r.layer.t, true,
                             alphaInFourth);
        }
        std::vector<PackedStackLayer> layers;
        for (const Row& r : rows) layers.push_back(r.layer);
        std::vector<uint32_t> out = d;
        ASSERT_TRUE(BlitRowKind2PackedStack(out.data() + offset, width, layers.data(), layers.size()));
        ASSERT_EQ(out, want) << layerCount << " layers, width " << width << " offset " << offset << " runs "
                             << withRuns;
      }
}

// A run summed up as uniform is drawn from its entry: the row's words there
// are not read (here they differ from the entry, which is what shows).
TEST(BlitKernels, AUniformRunIsDrawnFromItsEntry) {
  const size_t width = 3 * kPackedRun;
  const uint32_t word = 0x00336699u;  // grey 0: the colour, opaque
  std::vector<uint32_t> row(width, word);
  std::vector<uint64_t> entries(width / kPackedRun);
  PackedRunsFill(row.data(), width, entries.data());
  ASSERT_EQ(entries[1], kPackedRunUniform | word);
  for (size_t i = kPackedRun; i < 2 * kPackedRun; ++i) row[i] = 0xFF000000u;  // transparent black
  const BlitIsa isa = BlitIsaBest();
  std::vector<uint32_t> out(width, 0x00FFFFFFu);
  BlitRowKind2Packed(isa, out.data(), row.data(), width, 0, true, false, PackedRowRuns{entries.data(), 3, 0});
  const bool usesRuns = isa == BlitIsa::kAvx512;
  for (size_t i = 0; i < width; ++i) {
    const bool middle = i >= kPackedRun && i < 2 * kPackedRun;
    ASSERT_EQ(out[i], middle && !usesRuns ? 0x00FFFFFFu : word) << "pixel " << i;
  }
}

// Every grey, every channel pair of one byte, at t 0 (the block shortcuts of
// whole transparent and opaque blocks) and t 256, through the widest variant.
TEST(BlitKernels, WidestPackedVariantCoversEveryByteCase) {
  const BlitIsa isa = BlitIsaBest();
  std::vector<uint32_t> d(256 * 256), colour(256 * 256);
  for (uint32_t dc = 0; dc < 256; ++dc)
    for (uint32_t sc = 0; sc < 256; ++sc) {
      d[dc * 256 + sc] = dc * 0x01010101u;
      colour[dc * 256 + sc] = sc * 0x010101u;
    }
  for (uint32_t g = 0; g < 256; ++g)
    for (bool alphaInFourth : {false, true})
      for (uint32_t t : {0u, 256u}) {
        const Planes p = Pack(colour, std::vector<uint32_t>(colour.size(), g), alphaInFourth);
        std::vector<uint32_t> out = d;
        BlitRowKind2Packed(isa, out.data(), p.packed.data(), out.size(), t, true, alphaInFourth);
        for (size_t i = 0; i < out.size(); ++i)
          ASSERT_EQ(out[i], MmxModel(d[i], p.s[i], p.m[i], t))
              << Name(isa) << " grey " << g << " fourth " << alphaInFourth << " t " << t << std::hex << " d " << d[i]
              << " s " << p.s[i];
      }
}

}  // namespace
