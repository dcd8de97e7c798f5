// The sample game played for several minutes in one process (the long form
// of tests/shell/long_play_test.cpp): round after round from the title
// through the story, a save, a load, the return to the title and the
// choice. Prints the figures of every round and how much each grew after
// the warm-up; the run fails when one grew beyond its bound.
// The warm-up runs until the history's ring of 1000 pages is full (about
// ten pages a round), since it grows until then by design.
//   bench_long_play        (160 rounds: ten to twenty minutes)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "long_play.h"
#include "scratch_dir.h"

namespace {

constexpr int32_t kWarmupRounds = 120;
// Resident memory moves in steps of one or two MB as the allocator takes and
// gives back pages.
constexpr int64_t kResidentGrowthKb = 3072;
constexpr int32_t kTimeoutSeconds = 3600;

void BM_LongPlay(benchmark::State& state) {
  const int32_t rounds = int32_t(state.range(0));
  for (auto _ : state) {
    ScratchDir dir;
    const LongPlayResult r = PlaySampleGameRounds(dir.path() / "game", rounds, kTimeoutSeconds);
    for (const LongPlaySample& s : r.samples)
      std::fprintf(stderr, "round %3d at %7.1f s: %7lld KB resident, %3d fds, %3d threads\n", s.round, s.seconds,
                   static_cast<long long>(s.resident_kb), s.fds, s.threads);
    if (!r.failure.empty() || !r.exited_cleanly || r.samples.size() != size_t(rounds) || !r.boxes.empty()) {
      state.SkipWithError(("the game did not play every round: " + r.failure + "\n" + r.output).c_str());
      break;
    }
    const int64_t resident = LongPlayGrowth(r.samples, kWarmupRounds, &LongPlaySample::resident_kb);
    const int64_t fds = LongPlayGrowth(r.samples, kWarmupRounds, &LongPlaySample::fds);
    const int64_t threads = LongPlayGrowth(r.samples, kWarmupRounds, &LongPlaySample::threads);
    state.counters["rounds"] = double(rounds);
    state.counters["s_per_round"] = r.samples.back().seconds / double(rounds);
    state.counters["resident_growth_KB"] = double(resident);
    state.counters["fd_growth"] = double(fds);
    state.counters["thread_growth"] = double(threads);
    if (resident > kResidentGrowthKb || fds > 0 || threads > 0) {
      state.SkipWithError("a figure grew after the warm-up");
      break;
    }
  }
}
BENCHMARK(BM_LongPlay)->Arg(160)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
