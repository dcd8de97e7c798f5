// Composition speed: full-screen layers composed into a frame, beside a
// memcpy of the same frame measured in the same run; and typing one
// character into a full page (glyph drawn, dirty rectangle composed) beside
// composing the whole screen.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "graphics/compose.h"
#include "graphics/font.h"
#include "graphics/layer.h"

namespace {

enum Mode { kOpaque = 0, kMasked = 1, kHalf = 2 };

// Nanoseconds per memcpy of bytes, measured over `runs` copies.
double MemcpyNs(size_t bytes, int64_t runs) {
  std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
  runs = std::max<int64_t>(runs, 20);
  const auto t0 = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < runs; ++i) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(runs);
}

void Fill(classSurface& s, uint32_t seed, bool mask) {
  const size_t n = static_cast<size_t>(s.width) * static_cast<size_t>(s.height);
  uint32_t v = seed;
  for (size_t i = 0; i < n; ++i) {
    v = v * 1664525u + 1013904223u;
    s.colourBits[i] = (v >> 8) & 0xFFFFFF;
    if (mask) {
      // Mostly opaque or transparent, with soft edges: like sprites and text windows.
      const uint32_t g = (v >> 24) < 96 ? 0xFF : ((v >> 24) < 224 ? 0 : (v >> 24));
      s.maskBits[i] = g | (g << 8) | (g << 16);
    }
  }
}

void BM_Compose(benchmark::State& state) {
  const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  const int32_t layers = static_cast<int32_t>(state.range(2));
  const Mode mode = static_cast<Mode>(state.range(3));
  classGraphicLayerManager m;
  for (int32_t i = 0; i < layers; ++i) {
    classGraphicLayer* l = LayerCreate(m, i);
    l->image.Create(w, h, 32);
    if (mode == kMasked) l->image.CreateMask();
    Fill(l->image, static_cast<uint32_t>(i + 1), mode == kMasked);
    l->image.kind = mode == kMasked ? kSurfaceMask : kSurfaceOpaque;
    l->visible = 1;
    if (mode == kHalf) l->transmittance = 502;  // alpha 128
  }
  classSurface target;
  target.Create(w, h, 32);
  const SurfaceRect clip{0, 0, w, h};
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    LayerManagerCompose(m, target, clip, INT32_MAX, INT32_MIN, 0);
    benchmark::DoNotOptimize(target.colourBits);
  }
  const auto t1 = std::chrono::steady_clock::now();
  const double composeNs =
      std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(state.iterations());
  const double copyNs = MemcpyNs(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, state.iterations());
  state.counters["memcpy_ms"] = copyNs / 1e6;
  state.counters["x_memcpy"] = composeNs / copyNs;
  state.SetLabel(mode == kOpaque ? "opaque" : (mode == kMasked ? "masked" : "transmittance 128"));
}

// A text window full of characters; each iteration takes the last one away
// and types it again, then composes the dirty rectangle.
struct Page {
  classGraphicLayerManager m;
  classGraphicLayer* back = nullptr;
  classGraphicLayer* text = nullptr;
  classSurface target;
  Page(int32_t w, int32_t h) {
    back = LayerCreate(m, 0);
    back->image.Create(w, h, 32);
    Fill(back->image, 7, false);
    back->image.kind = kSurfaceOpaque;
    back->visible = 1;
    text = LayerCreate(m, 10);
    text->visible = 1;
    text->textRect = SurfaceRect{20, 20, w - 20, h - 20};
    text->style = 4;
    LayerTextHome(*text);
    while (!text->pageFull && text->spriteCount < 900) LayerPutCharStyled(*text, "\x88\xA4");  // a kanji
    target.Create(w, h, 32);
    LayerManagerCompose(m, target, SurfaceRect{0, 0, w, h}, INT32_MAX, INT32_MIN, 0);
    LayerManagerTakeDirty(m);
  }
};

void BM_TypeCharIntoFullPage(benchmark::State& state) {
  const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  Page p(w, h);
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    classSprite* last = p.text->sprites[static_cast<size_t>(p.text->spriteCount - 1)].get();
    const int32_t x = last->x, y = last->y;
    LayerRemoveSprite(*p.text, last);
    p.text->cursorX = x;
    p.text->cursorY = y;
    LayerPutCharStyled(*p.text, "\x88\xA4");
    const SurfaceRect dirty = LayerManagerTakeDirty(p.m);
    LayerManagerCompose(p.m, p.target, dirty, INT32_MAX, INT32_MIN, 0);
    benchmark::DoNotOptimize(p.target.colourBits);
  }
  const auto t1 = std::chrono::steady_clock::now();
  const double typeNs = std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(state.iterations());
  // Baseline in the same run: the whole screen composed with the same page.
  const int runs = 20;
  const auto b0 = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) LayerManagerCompose(p.m, p.target, SurfaceRect{0, 0, w, h}, INT32_MAX, INT32_MIN, 0);
  const auto b1 = std::chrono::steady_clock::now();
  const double wholeNs = std::chrono::duration<double, std::nano>(b1 - b0).count() / runs;
  state.counters["sprites"] = p.text->spriteCount;
  state.counters["whole_screen_us"] = wholeNs / 1000.0;
  state.counters["x_whole_screen"] = typeNs / wholeNs;
}

void BM_ComposeFullPageWholeScreen(benchmark::State& state) {
  const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  Page p(w, h);
  for (auto _ : state) {
    LayerManagerCompose(p.m, p.target, SurfaceRect{0, 0, w, h}, INT32_MAX, INT32_MIN, 0);
    benchmark::DoNotOptimize(p.target.colourBits);
  }
  state.counters["sprites"] = p.text->spriteCount;
}

void ComposeArgs(benchmark::internal::Benchmark* b) {
  for (auto size : {std::pair{640, 480}, std::pair{1280, 720}})
    for (int mode : {kOpaque, kMasked, kHalf})
      for (int layers : {1, 4, 8, 16}) b->Args({size.first, size.second, layers, mode});
  b->ArgNames({"w", "h", "layers", "mode"})->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_Compose)->Apply(ComposeArgs);
BENCHMARK(BM_TypeCharIntoFullPage)->Args({1280, 720})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComposeFullPageWholeScreen)->Args({1280, 720})->Unit(benchmark::kMicrosecond);
