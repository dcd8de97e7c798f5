// ScriptCall into a large script file, beside reading the same file's bytes
// (the least a call can do, since the file is read at every call), measured
// in the same iterations. The file holds N labels, one a line, and the call
// names the last one, so a lookup that walks the labels pays for all of them.
//
// Reported: ms per call, ms per read, their ratio, and ns per label, which
// stays flat as N grows when the cost of a call is linear in the labels.
// The first call of each run compiles the file and is not timed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/archive.h"
#include "platform/msgbox.h"
#include "script/compiler.h"
#include "script/engine.h"

namespace {

namespace fs = std::filesystem;

std::string LabelName(int64_t i) {
  char name[32];
  std::snprintf(name, sizeof name, "label_%07lld", static_cast<long long>(i));
  return name;
}

// A fresh working folder holding big.zvs with `labels` labels.
struct ScriptFolder {
  fs::path dir;
  fs::path previous;
  explicit ScriptFolder(int64_t labels) {
    dir = fs::temp_directory_path() / ("zuvorun-bench-call-" + std::to_string(std::random_device()()));
    fs::create_directories(dir);
    previous = fs::current_path();
    fs::current_path(dir);
    std::string text;
    text.reserve(size_t(labels) * 14);
    for (int64_t i = 0; i < labels; ++i) text += LabelName(i) + "\n";
    std::ofstream(dir / "big.zvs", std::ios::binary) << text;
    ArchiveResetForTests();
  }
  ~ScriptFolder() {
    std::error_code ec;
    fs::current_path(previous, ec);
    fs::remove_all(dir, ec);
  }
};

// Runs a one-statement script that calls the last label of big.zvs.
bool CallLastLabel(classScriptEngine& engine, const ScriptImage& caller) {
  classScriptFrame* f = engine.PushFrame();
  ScriptImage copy = caller;
  f->SetImage(std::move(copy));
  f->name = "caller.zvs";
  return engine.Run();
}

void BM_ScriptCallLastLabel(benchmark::State& state) {
  const int64_t labels = state.range(0);
  ScriptFolder folder(labels);
  static classScriptEngine engine;
  BoxCapture boxes;  // a label not found would show a box
  ScriptImage caller;
  const std::string text = "ScriptCall(\"big.zvs\", " + LabelName(labels - 1) + ")\n";
  if (!ScriptCompile(text.data(), text.size(), caller)) {
    state.SkipWithError("the calling script did not compile");
    return;
  }
  CallLastLabel(engine, caller);  // compiles big.zvs once
  double call_s = 0, read_s = 0;
  std::vector<uint8_t> bytes;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    bytes.clear();
    ReadGameFile("big.zvs", bytes);
    benchmark::DoNotOptimize(bytes.data());
    const auto t1 = std::chrono::steady_clock::now();
    CallLastLabel(engine, caller);
    const auto t2 = std::chrono::steady_clock::now();
    read_s += std::chrono::duration<double>(t1 - t0).count();
    call_s += std::chrono::duration<double>(t2 - t1).count();
  }
  if (boxes.Count() != 0) state.SkipWithError("the call showed a box (label not found?)");
  const double n = double(state.iterations());
  state.counters["call_ms"] = call_s / n * 1e3;
  state.counters["read_ms"] = read_s / n * 1e3;
  state.counters["call/read"] = read_s > 0 ? call_s / read_s : 0;
  state.counters["ns_per_label"] = call_s / n / double(labels) * 1e9;
  state.counters["file_MB"] = double(bytes.size()) / 1e6;
}
BENCHMARK(BM_ScriptCallLastLabel)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
