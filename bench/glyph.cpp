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
