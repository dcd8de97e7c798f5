// One glyph drawn in each text style through the real rasteriser, beside a
// memcpy of the glyph buffer the style draws into, measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "graphics/font.h"
#include "graphics/sprite.h"

namespace {

void BM_GlyphStyle(benchmark::State& state) {
  const int32_t style = static_cast<int32_t>(state.range(0));
  classSprite s;
  s.character[0] = 0x88;  // a kanji
  s.character[1] = 0xA4;
  s.style = style;
  s.textColour = 0xFFFFFF;
  s.kind = kSpriteText;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    FontSlotDrawGlyph(0, s);
    benchmark::DoNotOptimize(s.surface);
  }
  const auto t1 = std::chrono::steady_clock::now();
  const double glyphNs = std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(state.iterations());

  // Baseline: memcpy of the glyph buffer the style drew into.
  const classSurface& buf = FontSlots[0].glyphBuffer;
  const size_t bytes = static_cast<size_t>(buf.width) * static_cast<size_t>(buf.height) * 4;
  std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
  const int runs = 2000;
  const auto b0 = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  const auto b1 = std::chrono::steady_clock::now();
  const double copyNs = std::chrono::duration<double, std::nano>(b1 - b0).count() / runs;
  state.counters["buffer_memcpy_us"] = copyNs / 1000.0;
  state.counters["x_memcpy"] = glyphNs / copyNs;
  state.counters["w"] = s.width;
  state.counters["h"] = s.height;
}

}  // namespace

BENCHMARK(BM_GlyphStyle)->DenseRange(1, 5)->ArgName("style")->Unit(benchmark::kMicrosecond);

// ---- A glyph not in the cache, beside FreeType's own load and render ----
//
// Each iteration draws the next of kCharacters kanji through the rasteriser
// (more than its cache holds, so every draw renders) and, in the same
// iteration, loads and renders the same character with FreeType directly at
// the same pixel size and with the same load flags, then copies the bitmap
// out of the glyph slot as a program must before the next load; the two in
// turn first. The characters go on from one run of the benchmark to the
// next, so that no run finds one drawn by the run before still cached.
// x_freetype: our time over FreeType's (target 1.0), the median of its
// ratios over blocks of iterations; x_freetype_sum: over the whole run. The
// run is long, for a steady median on a machine doing other work.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>

#include "platform/glyph.h"
#include "platform/sjis.h"

namespace {

constexpr int kCharacters = 2000;
constexpr int32_t kCellHeight = 24;

// The Shift-JIS bytes of the i-th kanji from 0x889F on (level-1 rows).
std::string KanjiAt(int i) {
  int lead = 0x88 + (i + 0x5E) / 188, trail = 0x40 + (i + 0x5E) % 188;
  if (trail >= 0x7F) ++trail;
  return std::string{static_cast<char>(lead), static_cast<char>(trail)};
}

// The code point of a kanji's three UTF-8 bytes.
char32_t KanjiCodePoint(const std::string& utf8) {
  if (utf8.size() != 3) return 0;
  const auto b = [&](size_t i) { return char32_t(uint8_t(utf8[i])); };
  return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
}

// FreeType at the size the rasteriser gives a 24-pixel cell.
struct PeerFace {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  PeerFace() {
    FcConfig* config = FcInitLoadConfigAndFonts();
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("IPAGothic:lang=ja"));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcChar8* file = nullptr;
    int index = 0;
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      if (FT_Init_FreeType(&library) == 0 &&
          FT_New_Face(library, reinterpret_cast<const char*>(file), index, &face) != 0)
        face = nullptr;
    }
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    if (!face) return;
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    double asc = face->ascender, desc = -face->descender;
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        os2 && os2->usWinAscent + os2->usWinDescent > 0) {
      asc = os2->usWinAscent;
      desc = os2->usWinDescent;
    }
    // The rasteriser's own request: the nominal size in 26.6 pixels, with
    // its fraction.
    FT_Size_RequestRec req{};
    req.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
    req.width = req.height = static_cast<FT_Long>(kCellHeight * static_cast<double>(face->units_per_EM) / (asc + desc) * 64.0);
    FT_Request_Size(face, &req);
  }
  ~PeerFace() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

void BM_GlyphNotCached(benchmark::State& state) {
  static PeerFace peer;  // made once, as the rasteriser is
  if (!peer.face) {
    state.SkipWithError("no Japanese face found");
    return;
  }
  GlyphRasteriser& r = GlyphRasteriserGet();
  GlyphFontSpec spec;
  spec.height = kCellHeight;
  std::vector<std::string> texts;
  std::vector<char32_t> codes;
  for (int i = 0; i < kCharacters; ++i) {
    texts.push_back(KanjiAt(i));
    codes.push_back(KanjiCodePoint(SjisToUtf8(texts.back())));
  }
  constexpr int32_t kSide = 64;
  std::vector<uint8_t> cover(kSide * kSide), peerCover(kSide * kSide);
  GlyphCoverage target{cover.data(), kSide, kSide, kSide};
  double ours_s = 0, peer_s = 0;
  // The ratio of each block of kBlock iterations: a burst of other work on
  // the machine moves the few blocks it falls in, not the whole sum.
  constexpr int kBlock = 64;
  std::vector<double> blockRatios;
  blockRatios.reserve(size_t(state.max_iterations / kBlock) + 1);
  double blockOurs = 0, blockPeer = 0;
  int inBlock = 0;
  static int next = 0;
  // FreeType with the engine's own load flags for soft edges (see
  // platform/glyph.cpp), so that both do the same work.
  constexpr FT_Int32 kEngineFlags = FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT;
  auto peerDraw = [&](int i) {
    const FT_UInt index = FT_Get_Char_Index(peer.face, codes[size_t(i)]);
    if (FT_Load_Glyph(peer.face, index, kEngineFlags) != 0 || FT_Render_Glyph(peer.face->glyph, FT_RENDER_MODE_NORMAL) != 0)
      return;
    const FT_Bitmap& b = peer.face->glyph->bitmap;
    const unsigned rows = std::min<unsigned>(b.rows, kSide), width = std::min<unsigned>(b.width, kSide);
    for (unsigned row = 0; row < rows; ++row)
      std::memcpy(peerCover.data() + size_t(row) * kSide, b.buffer + ptrdiff_t(row) * b.pitch, width);
    benchmark::DoNotOptimize(peerCover.data());
  };
  auto ourDraw = [&](int i) {
    if (!r.Draw(spec, texts[size_t(i)], false, 0, 0, target)) state.SkipWithError("the rasteriser drew nothing");
    benchmark::DoNotOptimize(cover.data());
  };
  // Once, untimed: every character through both, so that neither meets a
  // character for the first time (the peer's code points are worked out
  // above, the rasteriser's on its first draw of one). This leaves the
  // rasteriser's cache holding the last characters, which the timed draws
  // reach only after every other.
  static bool warm = false;
  for (int i = 0; i < kCharacters && !warm; ++i) {
    ourDraw(i);
    peerDraw(i);
  }
  warm = true;
  for (auto _ : state) {
    const int i = next;
    next = (next + 1) % kCharacters;
    auto timedPeer = [&] {
      const auto t0 = std::chrono::steady_clock::now();
      peerDraw(i);
      blockPeer += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    auto timedOurs = [&] {
      const auto t0 = std::chrono::steady_clock::now();
      ourDraw(i);
      blockOurs += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    // The one drawn second finds the character's outline in the caches: each
    // goes first every other time.
    if (i % 2) {
      timedPeer();
      timedOurs();
    } else {
      timedOurs();
      timedPeer();
    }
    if (++inBlock == kBlock) {
      if (blockPeer > 0) blockRatios.push_back(blockOurs / blockPeer);
      ours_s += blockOurs;
      peer_s += blockPeer;
      blockOurs = blockPeer = 0;
      inBlock = 0;
    }
  }
  ours_s += blockOurs;
  peer_s += blockPeer;
  std::sort(blockRatios.begin(), blockRatios.end());
  const double n = double(state.iterations());
  state.counters["ours_us"] = ours_s / n * 1e6;
  state.counters["freetype_us"] = peer_s / n * 1e6;
  state.counters["x_freetype"] = !blockRatios.empty() ? blockRatios[blockRatios.size() / 2] : peer_s > 0 ? ours_s / peer_s : 0;
  state.counters["x_freetype_sum"] = peer_s > 0 ? ours_s / peer_s : 0;
}

}  // namespace

BENCHMARK(BM_GlyphNotCached)->Unit(benchmark::kMicrosecond)->MinTime(3.0);
