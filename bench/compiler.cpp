// Compiling a large generated script beside copying the same bytes (memcpy),
// measured in the same run. Each benchmark reports bytes per second; the
// compile benchmark also reports its time as a multiple of the copy's and its
// throughput in MB of script text per second (the target is at least 20).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/msgbox.h"
#include "script/compiler.h"

namespace {

// About 8 MB of script text: labels, assignments with nested commands and
// element indices, text output with Shift-JIS, blocks with else, jumps.
const std::string& Script() {
  static const std::string text = [] {
    std::string s;
    char line[512];
    for (int i = 0; s.size() < (8u << 20); ++i) {
      std::snprintf(line, sizeof line,
                    "label%d\n"
                    "Flag[%d] = Flag[%d] + %d * Random(10) - 0x%X // comment %d\n"
                    "StrOut(\"\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD\x81[\x83{\x83}%d\", \"text, (%d)\")\n"
                    "if(Flag[Flag[%d]] = %d){ LF() KeyWait() } else { GraphicLoad(%d, \"cg\\\\bg%03d.png\", 0, 0) }\n"
                    "String[%d] = \"a\" \"b\" GlobalFlag[%d] = StringLength(String[%d])\n"
                    "If(Flag[%d]){ ScriptJump(label%d) }\n",
                    i, i % 65536, (i + 1) % 65536, i, i, i, i, i, i % 100, i % 7, i % 16, i % 1000,
                    i % 65536, i % 10000, i % 65536, i % 65536, i);
      s += line;
    }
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

void BM_ScriptCompile(benchmark::State& state) {
  const std::string& text = Script();
  std::vector<char> copy(text.size());
  BoxCapture boxes;  // a clean script shows none; a box would fail the run below
  double compile_seconds = 0;
  double copy_seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    std::memcpy(copy.data(), text.data(), text.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
    const auto t1 = std::chrono::steady_clock::now();
    ScriptImage image;
    if (!ScriptCompile(text.data(), text.size(), image) || boxes.Count() != 0) {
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
}
BENCHMARK(BM_ScriptCompile)->Unit(benchmark::kMillisecond);

}  // namespace
