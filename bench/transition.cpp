// One transition step at 640x480 and 1280x720 beside memcpy of the frame,
// measured in the same iterations. A whole cross-fade (8 steps) or a whole
// rule-image blend (256 steps) runs on the virtual clock, so no time is
// spent sleeping; its time is divided by the step count. Counters:
//   step_us      microseconds per step
//   memcpy_us    microseconds to memcpy one frame
//   ratio        step_us / memcpy_us
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "base/app_state.h"
#include "graphics/layer.h"
#include "graphics/transition.h"
#include "graphics/window.h"
#include "platform/clock.h"

namespace {

enum class Step { kCrossFade, kRuleBlend, kDiagonal };

void BM_TransitionStep(benchmark::State& state, Step kind) {
  const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  AppState& app = theAppState;
  app.game_width = w;
  app.game_height = h;
  app.TransitionModeSetting = 2;
  app.TransitionWaitType = 0;
  VirtualClock clock(1000);
  classWindow window;
  window.present_surface.Create(w, h, 32);
  window.compose_surface.Create(w, h, 32);
  window.third_surface.Create(w, h, 32);
  std::mt19937 rng(1);
  classGraphicLayer* l = LayerCreate(*window.layer_manager, 1);
  l->image.Create(w, h, 32);
  for (size_t i = 0; i < n; ++i) l->image.colourBits[i] = static_cast<uint32_t>(rng()) & 0x00FFFFFF;
  l->visible = 1;
  classSurface rule;
  rule.Create(w, h, 32);
  for (size_t i = 0; i < n; ++i) rule.colourBits[i] = static_cast<uint32_t>(rng()) & 0x00FFFFFF;
  std::vector<uint8_t> from(n * 4, 1), to(n * 4, 0);

  using Clock = std::chrono::steady_clock;
  double stepSeconds = 0, copySeconds = 0;
  double steps = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < n; ++i) window.present_surface.colourBits[i] = static_cast<uint32_t>(i) & 0x00FFFFFF;
    const auto t0 = Clock::now();
    std::memcpy(to.data(), from.data(), n * 4);
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    double count = 0;
    if (kind == Step::kCrossFade) {
      WindowTransition(window, 2, 1, nullptr);  // 8 steps of 1 ms
      count = 8;
    } else if (kind == Step::kRuleBlend) {
      WindowUserTransition(window, 2, rule, 256, nullptr);  // 256 steps, 1 ms apart
      count = 256;
    } else {
      WindowTransition(window, 15, 1000, nullptr);  // band of 8: (w + h + 256) / 8 steps
      count = static_cast<double>((w + h + 255 + 7) / 8);
    }
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    copySeconds += std::chrono::duration<double>(t1 - t0).count();
    const double run = std::chrono::duration<double>(t2 - t1).count();
    stepSeconds += run / count;
    steps += count;
    state.SetIterationTime(run);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["step_us"] = stepSeconds / iterations * 1e6;
  state.counters["memcpy_us"] = copySeconds / iterations * 1e6;
  state.counters["ratio"] = stepSeconds / copySeconds;
  state.counters["steps"] = steps / iterations;
}

}  // namespace

BENCHMARK_CAPTURE(BM_TransitionStep, cross_fade, Step::kCrossFade)
    ->Args({640, 480})->Args({1280, 720})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TransitionStep, rule_blend, Step::kRuleBlend)
    ->Args({640, 480})->Args({1280, 720})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TransitionStep, diagonal_wipe, Step::kDiagonal)
    ->Args({640, 480})->Args({1280, 720})->UseManualTime()->Unit(benchmark::kMillisecond);
