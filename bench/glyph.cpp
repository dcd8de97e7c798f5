// One glyph drawn in each text style through the real rasteriser, beside
// the rasteriser's own drawing of the same glyph at four times the size
// (the coverage alone) measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "graphics/font.h"
#include "graphics/sprite.h"
#include "platform/glyph.h"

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

  GlyphRasteriser& r = GlyphRasteriserGet();
  const GlyphFontSpec spec = FontSlots[0].Spec(4);
  int32_t cx = 0, cy = 0;
  r.Measure(spec, "\x88\xA4", cx, cy);
  std::vector<uint8_t> cover(static_cast<size_t>(cx * cy));
  const int runs = 200;
  const auto b0 = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) {
    r.Draw(spec, "\x88\xA4", false, 0, 0, GlyphCoverage{cover.data(), cx, cy, cx});
    benchmark::DoNotOptimize(cover.data());
  }
  const auto b1 = std::chrono::steady_clock::now();
  const double rawNs = std::chrono::duration<double, std::nano>(b1 - b0).count() / runs;
  state.counters["raster_4x_us"] = rawNs / 1000.0;
  state.counters["x_raster_4x"] = glyphNs / rawNs;
  state.counters["w"] = s.width;
  state.counters["h"] = s.height;
}

}  // namespace

BENCHMARK(BM_GlyphStyle)->DenseRange(1, 5)->ArgName("style")->Unit(benchmark::kMicrosecond);
