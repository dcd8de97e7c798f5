// Interpreter speed: a script loop of "=" arithmetic with If and ScriptJump,
// beside a native loop of the same count (the baseline, measured first in
// the same run). Reported: statements per second and the time ratio to the
// baseline.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "script/engine.h"

namespace {

constexpr int32_t kLoops = 200000;
constexpr int kStatementsPerLoop = 5;  // three "=", If, ScriptJump

// Assembles the loop as a compiled script would hold it:
//   loop:
//   Flag[1] = Flag[1] + 1
//   Flag[2] = Flag[1] * 3 % 7 + Flag[2]
//   slot    = Flag[1] < kLoops
//   If(slot) { ScriptJump(loop) }
struct Assembler {
  ScriptImage image;
  uint32_t Text(const std::string& s) {
    uint32_t at = static_cast<uint32_t>(image.data.size());
    image.data.insert(image.data.end(), s.begin(), s.end());
    image.data.push_back(0);
    return at;
  }
  uint32_t Cell(int32_t v) {
    uint32_t at = static_cast<uint32_t>(image.data.size());
    image.data.resize(at + 4);
    std::memcpy(image.data.data() + at, &v, 4);
    return at;
  }
  uint32_t Op(uint32_t type, uint32_t a, uint32_t b, uint32_t c) {
    image.operands.push_back(ScriptOperand{type, a, b, c});
    return static_cast<uint32_t>(image.operands.size() - 1);
  }
  uint32_t Word(const std::string& s) { return Op(OperandWord, Text(s), Cell(-1), 0xFFFFFFFFu); }
  void SetCell(uint32_t word, int32_t v) { std::memcpy(image.data.data() + image.operands[word].b, &v, 4); }
  void Emit(std::initializer_list<uint32_t> words) { image.code.insert(image.code.end(), words); }
};

ScriptImage LoopImage() {
  Assembler s;
  uint32_t eq = s.Op(OperandCommand, s.Text("="), 0, 0);
  uint32_t cmd_if = s.Op(OperandCommand, s.Text("If"), 0, 0);
  uint32_t jump = s.Op(OperandCommand, s.Text("ScriptJump"), 0, 0);
  uint32_t flag1 = s.Op(OperandFlagElement, s.Text("Flag"), 0, s.Cell(1));
  uint32_t flag2 = s.Op(OperandFlagElement, s.Text("Flag"), 0, s.Cell(2));
  uint32_t one = s.Op(OperandIntLiteral, 0, s.Cell(1), 0);
  uint32_t three = s.Op(OperandIntLiteral, 0, s.Cell(3), 0);
  uint32_t seven = s.Op(OperandIntLiteral, 0, s.Cell(7), 0);
  uint32_t limit = s.Op(OperandIntLiteral, 0, s.Cell(kLoops), 0);
  uint32_t plus = s.Word("+"), times = s.Word("*"), mod = s.Word("%"), less = s.Word("<");
  uint32_t slot = s.Op(OperandSlot, 0, 0, 0);
  s.image.slot_count = 1;
  uint32_t loop = s.Word("loop");
  uint32_t open = s.Word("{"), close = s.Word("}");
  s.SetCell(loop, 0);
  s.Emit({loop});
  s.Emit({flag1, eq, 3, flag1, plus, one});
  s.Emit({flag2, eq, 7, flag1, times, three, mod, seven, plus, flag2});
  s.Emit({slot, eq, 3, flag1, less, limit});
  s.Emit({cmd_if, 1, slot});
  int32_t open_at = static_cast<int32_t>(s.image.code.size());
  s.Emit({open, jump, 1, loop});
  s.SetCell(open, static_cast<int32_t>(s.image.code.size()));
  s.SetCell(close, open_at);
  s.Emit({close});
  return s.image;
}

// The baseline's time per loop by aggregate ("" for a single run, "mean",
// "median" with --benchmark_repetitions), so that each ratio compares like
// with like.
std::map<std::string, double> g_baseline_ns;

void BM_NativeLoopBaseline(benchmark::State& state) {
  for (auto _ : state) {
    int32_t f1 = 0, f2 = 0;
    for (;;) {
      benchmark::DoNotOptimize(f1 = f1 + 1);
      benchmark::DoNotOptimize(f2 = f1 * 3 % 7 + f2);
      if (!(f1 < kLoops)) break;
    }
  }
}

void BM_ScriptLoop(benchmark::State& state) {
  static classScriptEngine engine;
  const ScriptImage image = LoopImage();
  int32_t result = 0;
  for (auto _ : state) {
    state.PauseTiming();
    engine.Flag[1] = 0;
    engine.Flag[2] = 0;
    classScriptFrame* f = engine.PushFrame();
    ScriptImage copy = image;
    f->SetImage(std::move(copy));
    f->name = "bench.zvs";
    state.ResumeTiming();
    engine.Run();
    result = engine.Flag[1];
  }
  if (result != kLoops) state.SkipWithError("the loop did not count to its end");
  double statements = double(state.iterations()) * kLoops * kStatementsPerLoop;
  state.counters["statements_per_s"] = benchmark::Counter(statements, benchmark::Counter::kIsRate);
}

// Records the baseline's time per loop and reports the script's ratio to it,
// mean to mean and median to median (a spread says nothing as a ratio).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.benchmark_name().find("Baseline") != std::string::npos)
        g_baseline_ns[r.aggregate_name] = r.GetAdjustedRealTime() / kLoops;
    }
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.benchmark_name().find("ScriptLoop") == std::string::npos) continue;
      const std::string& which = r.aggregate_name;
      if (!which.empty() && which != "mean" && which != "median") continue;
      auto base = g_baseline_ns.find(which.empty() && g_baseline_ns.count("mean") ? "mean" : which);
      if (base == g_baseline_ns.end() || base->second <= 0) continue;
      std::printf("ratio script / native loop%s%s: %.1f\n", which.empty() ? "" : " ", which.c_str(),
                  (r.GetAdjustedRealTime() / kLoops) / base->second);
    }
  }
};

}  // namespace

BENCHMARK(BM_NativeLoopBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptLoop)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
