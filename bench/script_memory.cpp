// The whole program's peak resident memory while it runs a large script,
// beside the same program running a one-line script, measured in the same
// run: zuvorun is started headless in a game folder whose start script is
// about 10 MB of generated text (support/large_script.h) that jumps from
// its first line to its last, so that the figure is that of loading it
// (reading, compiling, the image the cache and the frame share, the read
// marks, the value slots). Each run has a folder of its own, without an
// Already.dat from an earlier one.
//
// peak_mb and base_mb: the peaks (the kernel's high-water mark of the
// process's resident pages) with the large and the one-line script;
// x_source: (peak - base) over the script's bytes (target: at most 6).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/large_script.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kScriptBytes = size_t(10) << 20;

fs::path ProgramPath() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "zuvorun"; }

// A game folder of its own holding default.ini and start.zvs.
struct GameFolder {
  fs::path dir;
  explicit GameFolder(const std::string& start) {
    dir = fs::temp_directory_path() / ("zuvorun-bench-memory-" + std::to_string(std::random_device()()));
    fs::create_directories(dir);
    std::ofstream(dir / "default.ini") << "WindowSize=640,480\n";
    std::ofstream(dir / "start.zvs", std::ios::binary) << start;
  }
  ~GameFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// Runs zuvorun headless in a fresh folder with this start script until it
// ends; the peak resident memory in bytes, -1 when it could not be run or
// did not end well.
int64_t PeakResidentBytes(const std::string& start) {
  GameFolder folder(start);
  const std::string program = ProgramPath().string();
  const std::string video = "ZUVORUN_VIDEO=headless";
  char* envp[] = {const_cast<char*>(video.c_str()), nullptr};
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (chdir(folder.dir.c_str()) != 0) _exit(127);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    execve(program.c_str(), argv, envp);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return int64_t(usage.ru_maxrss) * 1024;  // kilobytes
}

void BM_ProgramPeakMemoryForLargeScript(benchmark::State& state) {
  const std::string script = "ScriptJump(theend)\n" + LargeScriptText(kScriptBytes) + "theend\n";
  const std::string one_line = "Flag[1] = 1\n";
  int64_t peak = 0, base = 0;
  for (auto _ : state) {
    const int64_t big = PeakResidentBytes(script), small = PeakResidentBytes(one_line);
    if (big < 0 || small < 0) {
      state.SkipWithError("zuvorun did not run the script to its end");
      return;
    }
    peak = std::max(peak, big);
    base = std::max(base, small);
  }
  state.counters["script_mb"] = double(script.size()) / 1e6;
  state.counters["peak_mb"] = double(peak) / 1e6;
  state.counters["base_mb"] = double(base) / 1e6;
  state.counters["x_source"] = double(peak - base) / double(script.size());
}

}  // namespace

BENCHMARK(BM_ProgramPeakMemoryForLargeScript)->Iterations(3)->Unit(benchmark::kMillisecond);
