// Blit speed by source kind beside memcpy of the surface's bytes, measured
// in the same iterations. Counters:
//   blit_GBps    bytes the blit reads and writes per second
//   memcpy_GBps  bytes memcpy reads and writes per second (2 x the surface)
//   ratio        blit_GBps / memcpy_GBps
//   goal         the ratio asked for (0.80 for the opaque copy, else 0.25)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/blit.h"
#include "graphics/surface.h"

namespace {

struct BlitCase {
  int32_t kind;
  int32_t t;
  bool mmx;
  int bytesPerPixel;  // read and written per pixel
  double goal;
};

void FillRandom(uint32_t* p, size_t n, std::mt19937& rng, bool mask) {
  for (size_t i = 0; i < n; ++i) {
    if (!mask) {
      p[i] = static_cast<uint32_t>(rng()) & 0x00FFFFFF;
      continue;
    }
    // Masks as images have them: mostly opaque or transparent, some edges.
    const uint32_t r = static_cast<uint32_t>(rng()) % 8;
    const uint32_t g = r < 3 ? 0 : r < 6 ? 255 : static_cast<uint32_t>(rng()) & 255;
    p[i] = g * 0x010101u;
  }
}

void BM_Blit(benchmark::State& state, BlitCase c) {
  const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  std::mt19937 rng(1);
  classSurface src, dst;
  src.Create(w, h, 32);
  dst.Create(w, h, 32);
  src.CreateMask();
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  FillRandom(src.colourBits, n, rng, false);
  FillRandom(src.maskBits, n, rng, true);
  FillRandom(dst.colourBits, n, rng, false);
  src.kind = c.kind;
  const uint8_t savedMmx = CpuHasMmx;
  CpuHasMmx = c.mmx ? 1 : 0;
  std::vector<uint8_t> from(n * 4, 1), to(n * 4, 0);

  using Clock = std::chrono::steady_clock;
  double blitSeconds = 0, copySeconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    std::memcpy(to.data(), from.data(), n * 4);
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    SurfaceBlt(&dst, 0, 0, &src, 0, 0, w, h, c.t);
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    copySeconds += std::chrono::duration<double>(t1 - t0).count();
    const double blit = std::chrono::duration<double>(t2 - t1).count();
    blitSeconds += blit;
    state.SetIterationTime(blit);
  }
  CpuHasMmx = savedMmx;
  const double iterations = static_cast<double>(state.iterations());
  const double blitRate = iterations * static_cast<double>(n) * c.bytesPerPixel / blitSeconds;
  const double copyRate = iterations * static_cast<double>(n) * 8 / copySeconds;
  state.counters["blit_GBps"] = blitRate / 1e9;
  state.counters["memcpy_GBps"] = copyRate / 1e9;
  state.counters["ratio"] = blitRate / copyRate;
  state.counters["goal"] = c.goal;
  state.SetBytesProcessed(static_cast<int64_t>(iterations * static_cast<double>(n) * c.bytesPerPixel));
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({640, 480})->Args({1280, 720})->UseManualTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK_CAPTURE(BM_Blit, kind1_t0, BlitCase{1, 0, true, 8, 0.80})->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Blit, kind1_t128, BlitCase{1, 128, true, 12, 0.25})->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Blit, kind2_mmx, BlitCase{2, 64, true, 16, 0.25})->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Blit, kind2_plain, BlitCase{2, 64, false, 16, 0.25})->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Blit, kind3, BlitCase{3, 0, true, 12, 0.25})->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Blit, kind4, BlitCase{4, 0, true, 16, 0.25})->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Blit, kind5, BlitCase{5, 0, true, 16, 0.25})->Apply(Sizes);

}  // namespace
