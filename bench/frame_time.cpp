// Frame times of the sample game as a player sees them: the tour
// (demo/tour.txt) played with a pause before each input line, so that text
// types and pictures change between the clicks, headless and in an SDL
// window with SDL's software renderer (under xvfb-run when no display is
// set). For every frame the frame tick drew: the time from the tick to the
// presented frame, and within it the composition and the upload (the copy
// to the present surface, the upload and the present), as the median and
// the 99th percentile in milliseconds, beside the 16.7 ms budget of a 60 Hz
// display (x_budget: the 99th percentile over it).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/sample_game.h"

namespace {

constexpr double kBudgetMs = 1000.0 / 60.0;
// The pause before each line: long enough for a page to type at the
// game's text speed.
constexpr int kPauseMs = 300;

// The tour with a pause before each of its lines.
std::string PausedTour() {
  std::istringstream in(SampleGameTour());
  std::string out, line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    out += "wait " + std::to_string(kPauseMs) + "\n" + line + "\n";
  }
  return out;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

void BM_FrameTime(benchmark::State& state) {
  const std::string video = state.range(0) == 0 ? "headless" : "sdl";
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("zuvo_bench_frames_" + video);
  std::filesystem::remove_all(dir);
  std::string error;
  std::vector<double> total, compose, upload;
  for (auto _ : state) {
    if (!SampleGameFolder(dir, &error) ||
        !SampleGamePlay(dir, video, PausedTour(), {"timing", (dir / "frames.txt").string()}, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    std::ifstream in(dir / "frames.txt");
    double t, c, u;
    while (in >> t >> c >> u) {
      total.push_back(t / 1000.0);
      compose.push_back(c / 1000.0);
      upload.push_back(u / 1000.0);
    }
  }
  if (total.empty()) {
    state.SkipWithError("no frame was drawn");
    return;
  }
  state.counters["frames"] = static_cast<double>(total.size());
  state.counters["total_med_ms"] = Percentile(total, 0.5);
  state.counters["total_p99_ms"] = Percentile(total, 0.99);
  state.counters["compose_med_ms"] = Percentile(compose, 0.5);
  state.counters["compose_p99_ms"] = Percentile(compose, 0.99);
  state.counters["upload_med_ms"] = Percentile(upload, 0.5);
  state.counters["upload_p99_ms"] = Percentile(upload, 0.99);
  state.counters["x_budget"] = Percentile(total, 0.99) / kBudgetMs;
  state.SetLabel("sample game tour, " + (video == "sdl" ? std::string("SDL software renderer") : video));
}

}  // namespace

BENCHMARK(BM_FrameTime)->Arg(0)->Arg(1)->ArgName("sdl")->Iterations(1)->Unit(benchmark::kMillisecond);
