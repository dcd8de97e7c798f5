// Compiling a large generated script beside copying the same bytes (memcpy),
// measured in the same run. Each benchmark reports bytes per second; the
// compile benchmark also reports its time as a multiple of the copy's and its
// throughput in MB of script text per second (the target is at least 20).
// Memory is counted by this program's own operator new: the peak of the
// bytes held while one compile runs, per byte of script (the target is at
// most 4), beside the same figure for the copy (1).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/msgbox.h"
#include "script/compiler.h"
#include "support/large_script.h"

// ---- the counting allocator: every operator new of this program goes here.

namespace {

std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_peak{0};

void* Counted(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  const int64_t live = g_live.fetch_add(int64_t(malloc_usable_size(p))) + int64_t(malloc_usable_size(p));
  int64_t peak = g_peak.load();
  while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
  }
  return p;
}

void Uncounted(void* p) {
  if (!p) return;
  g_live.fetch_sub(int64_t(malloc_usable_size(p)));
  std::free(p);
}

// The most bytes held at once while `work` runs, beyond those held before.
template <typename Work>
int64_t PeakBytes(Work&& work) {
  const int64_t before = g_live.load();
  g_peak.store(before);
  work();
  return g_peak.load() - before;
}

}  // namespace

void* operator new(size_t n) { return Counted(n); }
void* operator new[](size_t n) { return Counted(n); }
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, size_t) noexcept { Uncounted(p); }

namespace {

// About 8 MB of script text (see support/large_script.h).
const std::string& Script() {
  static const std::string text = LargeScriptText(8u << 20);
  return text;
}

// About 8 MB in one assignment: a sum of elements on a single line.
const std::string& ExpressionLine() {
  static const std::string text = [] {
    std::string s = "Flag[1] = 0";
    for (int i = 0; s.size() < (8u << 20); ++i) s += " + Flag[" + std::to_string(i % 65536) + "]";
    return s;
  }();
  return text;
}

void BM_Memcpy(benchmark::State& state) {
  const std::string& text = Script();
  std::vector<char> copy(text.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), text.data(), text.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

void CompileBeside(benchmark::State& state, const std::string& text) {
  BoxCapture boxes;  // a clean script shows none; a box would fail the run below
  double compile_seconds = 0;
  double copy_seconds = 0;
  int64_t compile_peak = 0, copy_peak = 0;
  for (auto _ : state) {
    std::vector<char> copy;
    const auto t0 = std::chrono::steady_clock::now();
    copy_peak = std::max(copy_peak, PeakBytes([&] {
      copy.resize(text.size());
      std::memcpy(copy.data(), text.data(), text.size());
    }));
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
    const auto t1 = std::chrono::steady_clock::now();
    ScriptImage image;
    bool compiled = false;
    compile_peak = std::max(compile_peak, PeakBytes([&] { compiled = ScriptCompile(text.data(), text.size(), image); }));
    if (!compiled || boxes.Count() != 0) {
      state.SkipWithError("the generated script did not compile cleanly");
      break;
    }
    benchmark::DoNotOptimize(image.code.data());
    const auto t2 = std::chrono::steady_clock::now();
    copy_seconds += std::chrono::duration<double>(t1 - t0).count();
    compile_seconds += std::chrono::duration<double>(t2 - t1).count();
  }
  const double bytes = static_cast<double>(text.size()) * static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  if (compile_seconds > 0 && copy_seconds > 0) {
    state.counters["script_MB/s"] = bytes / compile_seconds / 1e6;
    state.counters["memcpy_MB/s"] = bytes / copy_seconds / 1e6;
    state.counters["compile/memcpy"] = compile_seconds / copy_seconds;
  }
  state.counters["peak_B_per_script_B"] = double(compile_peak) / double(text.size());
  state.counters["memcpy_peak_B_per_B"] = double(copy_peak) / double(text.size());
}

void BM_ScriptCompile(benchmark::State& state) { CompileBeside(state, Script()); }
BENCHMARK(BM_ScriptCompile)->Unit(benchmark::kMillisecond);

void BM_ScriptCompileExpressionLine(benchmark::State& state) { CompileBeside(state, ExpressionLine()); }
BENCHMARK(BM_ScriptCompileExpressionLine)->Unit(benchmark::kMillisecond);

}  // namespace
