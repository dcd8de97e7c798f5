#include "long_play.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <thread>

#include "base/app_state.h"
#include "base/system_data.h"
#include "tree_files.h"

namespace fs = std::filesystem;

namespace {

// How often the game's folder is looked at for the round's save.
constexpr auto kPollInterval = std::chrono::milliseconds(5);
// A round takes longer than this: the file changing again sooner is the
// same save still being put in place.
constexpr double kSameSaveSeconds = 0.5;
// EXIT on the title ends the game.
constexpr const char* kExit = "click 640 590\n";

bool WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bool(out);
}

// The entries of a /proc folder, without "." and ".."; -1 when it cannot be read.
int32_t CountEntries(const std::string& folder) {
  DIR* d = opendir(folder.c_str());
  if (!d) return -1;
  int32_t n = 0;
  while (const dirent* e = readdir(d))
    if (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..") ++n;
  closedir(d);
  return n;
}

// The descriptors a process holds open on anything but a folder; -1 when
// they cannot be listed. The engine opens a folder only for a moment (to
// look a name up, or to flush it after a file was renamed into it), and the
// sample is taken as a save appears, which is just when its folder is
// flushed.
int32_t CountOpenFiles(const std::string& proc) {
  const std::string folder = proc + "/fd";
  DIR* d = opendir(folder.c_str());
  if (!d) return -1;
  int32_t n = 0;
  while (const dirent* e = readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // stat follows the descriptor's link to what it holds open.
    if (stat((folder + "/" + std::string(name)).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    ++n;
  }
  closedir(d);
  return n;
}

// The descriptors a process holds open through a fifth of a second: the
// fewest that any of several looks finds. The engine opens files for a
// moment around a save (the slot watcher reads the new save back, the
// game's data is written), and a slow build (a sanitizer's) may still hold
// one as the sample is taken; a descriptor it leaks stays open through
// every look.
int32_t CountFilesHeldOpen(const std::string& proc) {
  int32_t fewest = CountOpenFiles(proc);
  for (int look = 1; look < 5 && fewest > 0; ++look) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int32_t n = CountOpenFiles(proc);
    if (n >= 0) fewest = std::min(fewest, n);
  }
  return fewest;
}

// The resident memory a process made itself, in KB: its anonymous pages
// (heap, stacks) and shared memory. Pages of its program and library files
// are left out: the kernel drops them under memory pressure and reads them
// back later, so they rise and fall with the machine's load, not the
// program's. -1 when it cannot be read.
int64_t ResidentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  int64_t kb = 0;
  int found = 0;
  for (std::string line; std::getline(in, line);) {
    for (std::string_view key : {"RssAnon:", "RssShmem:"}) {
      if (!line.starts_with(key)) continue;
      kb += std::strtoll(line.c_str() + key.size(), nullptr, 10);
      ++found;
    }
  }
  return found == 2 ? kb : -1;
}

// A file as it stands: a new file put in place of the old one differs.
struct FileMark {
  ino_t inode = 0;
  int64_t changed_ns = 0;
  bool operator==(const FileMark&) const = default;
};

FileMark MarkOf(const fs::path& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  return {st.st_ino, int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

// The game folder as scripts/demo makes it; the player has chosen text at
// once and no screen effects, so that a round takes seconds.
std::string MakeGameFolder(const fs::path& folder) {
  if (std::string failure = MakeDemoGameFolder(folder); !failure.empty()) return failure;
  AppState state;
  state.SetDefaults(nullptr);
  state.text_speed = 0;
  state.TransitionModeSetting = -1;
  const std::vector<uint8_t> system = SystemDataSerialize(state, SystemFontSlots{});
  if (!WriteFile(folder / "System.dat", std::string(system.begin(), system.end()))) return "cannot write System.dat";
  return "";
}

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer the game gives its freed blocks back for use at
// once, as the system's allocator does, instead of holding up to 256 MB of
// them in the sanitizer's quarantine: its resident memory then follows what
// the game holds, and growth shows.
constexpr std::string_view kAsanOptions = "ASAN_OPTIONS=";
constexpr std::string_view kNoQuarantine = "quarantine_size_mb=0";
#endif

// The environment of the game: this one with the headless switches.
std::vector<std::string> GameEnvironment(const fs::path& folder) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view v(*e);
#if defined(__SANITIZE_ADDRESS__)
    if (v.starts_with(kAsanOptions)) continue;
#endif
    if (!v.starts_with("ZUVORUN_")) env.emplace_back(v);
  }
#if defined(__SANITIZE_ADDRESS__)
  // The options given to this process first; the later of two settings counts.
  const char* given = std::getenv("ASAN_OPTIONS");
  std::string options(kAsanOptions);
  if (given && *given) options += std::string(given) + ":";
  env.push_back(options + std::string(kNoQuarantine));
#endif
  env.push_back("ZUVORUN_VIDEO=headless");
  env.push_back("ZUVORUN_INPUT=" + (folder / "input.txt").string());
  env.push_back("ZUVORUN_BOX_LOG=" + (folder / "boxes.log").string());
  // Each input line as it is played goes to out.log: a run that fell out of
  // step with its lines shows where.
  env.push_back("ZUVORUN_INPUT_TRACE=1");
  return env;
}

// Starts zuvorun headless in the folder; its output goes to out.log.
// Everything is made before the fork: the child only changes folder,
// points its output at the log and starts the program.
pid_t StartGame(const fs::path& folder) {
  const std::string program = (BuildFolder() / "zuvorun").string();
  const std::string log = (folder / "out.log").string();
  const std::vector<std::string> env = GameEnvironment(folder);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(folder.c_str()) != 0) _exit(127);
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out >= 0) {
    dup2(out, 1);
    dup2(out, 2);
    close(out);
  }
  execve(program.c_str(), argv, envp.data());
  _exit(127);
}

// The least and the greatest value of samples [from, to).
template <typename T>
int64_t Floor(const std::vector<LongPlaySample>& samples, size_t from, size_t to, T LongPlaySample::*figure) {
  int64_t least = samples[from].*figure;
  for (size_t i = from + 1; i < to; ++i) least = std::min<int64_t>(least, samples[i].*figure);
  return least;
}
template <typename T>
int64_t Ceiling(const std::vector<LongPlaySample>& samples, size_t from, size_t to, T LongPlaySample::*figure) {
  int64_t greatest = samples[from].*figure;
  for (size_t i = from + 1; i < to; ++i) greatest = std::max<int64_t>(greatest, samples[i].*figure);
  return greatest;
}

template <typename T>
int64_t Growth(const std::vector<LongPlaySample>& samples, int32_t warmup, T LongPlaySample::*figure) {
  const size_t first = size_t(std::max(warmup, 0));
  if (samples.size() < first + 2) return 0;
  const size_t third = std::max<size_t>((samples.size() - first) / 3, 1);
  return Floor(samples, samples.size() - third, samples.size(), figure) - Ceiling(samples, first, first + third, figure);
}

// One input line of a round and what it does there.
struct RoundStep {
  const char* line;
  const char* does;
};

constexpr RoundStep kRoundSteps[] = {
    {"click 640 430", "the title: START"},
    {"click 200 300", "the street: the second page"},
    {"rclick 200 300", "the menu"},
    {"click 640 190", "SAVE"},
    {"click 360 225", "the first card: the save"},
    {"rclick 200 300", "the right button leaves the save screen"},
    {"click 640 270", "LOAD"},
    {"click 360 225", "the first card: the game comes back at the second page"},
    {"rclick 200 300", "the menu"},
    {"click 640 430", "TITLE: back to the title"},
    {"click 640 430", "START"},
    {"key 83", "S: skip to the choice"},
    {"click 400 660", "the hilltop; skipping runs on through the ending to the title"},
};
constexpr int32_t kRoundLines = int32_t(std::size(kRoundSteps));
// How the game's trace of its input (ZUVORUN_INPUT_TRACE) names a line.
constexpr std::string_view kTraceMark = "ms: input line ";

// What input line `line` (1-based) of a run of `rounds` rounds is for.
std::string InputLineMeaning(int32_t line, int32_t rounds) {
  if (line < 1) return "?";
  const int32_t round = (line - 1) / kRoundLines + 1;
  if (round > rounds) return "EXIT on the title";
  return "round " + std::to_string(round) + ": " + kRoundSteps[(line - 1) % kRoundLines].does;
}

}  // namespace

std::string LongPlayRoundInput() {
  std::string input;
  for (const RoundStep& step : kRoundSteps) input += std::string(step.line) + "\n";
  return input;
}

int32_t LongPlayInputLines(int32_t rounds) { return rounds * kRoundLines + 1; }

int32_t LongPlayInputLinesPlayed(const LongPlayResult& result) {
  int32_t played = 0;
  for (size_t at = result.output.find(kTraceMark); at != std::string::npos;
       at = result.output.find(kTraceMark, at + 1))
    ++played;
  return played;
}

std::string LongPlayInputTrace(const LongPlayResult& result) {
  std::string trace;
  const std::string_view mark = kTraceMark;
  size_t at = 0;
  while ((at = result.output.find(mark, at)) != std::string::npos) {
    const size_t begin = result.output.rfind('\n', at) == std::string::npos ? 0 : result.output.rfind('\n', at) + 1;
    const size_t end = std::min(result.output.find('\n', at), result.output.size());
    const int32_t line = std::atoi(result.output.c_str() + at + mark.size());
    trace += result.output.substr(begin, end - begin) + "  (" + InputLineMeaning(line, result.rounds) + ")\n";
    at = end;
  }
  return trace;
}

LongPlayResult PlaySampleGameRounds(const fs::path& folder, int32_t rounds, int32_t timeout_seconds) {
  LongPlayResult result;
  result.rounds = rounds;
  result.failure = MakeGameFolder(folder);
  if (!result.failure.empty()) return result;
  std::string input;
  for (int32_t i = 0; i < rounds; ++i) input += LongPlayRoundInput();
  input += kExit;
  if (!WriteFile(folder / "input.txt", input)) {
    result.failure = "cannot write the input lines";
    return result;
  }
  const fs::path save = folder / "savedata.001";
  FileMark seen = MarkOf(save);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = StartGame(folder);
  if (pid < 0) {
    result.failure = "cannot start zuvorun";
    return result;
  }
  const std::string proc = "/proc/" + std::to_string(pid);
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds > timeout_seconds) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      result.failure = "the game had not ended after " + std::to_string(timeout_seconds) + " s";
      break;
    }
    const FileMark now = MarkOf(save);
    if (now.inode != 0 && !(now == seen)) {
      seen = now;
      if (!result.samples.empty() && seconds - result.samples.back().seconds < kSameSaveSeconds) continue;
      LongPlaySample s;
      s.round = int32_t(result.samples.size()) + 1;
      s.seconds = seconds;
      s.resident_kb = ResidentKb(pid);
      s.fds = CountFilesHeldOpen(proc);
      s.threads = CountEntries(proc + "/task");
      result.samples.push_back(s);
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  result.exited_cleanly = result.failure.empty() && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  result.output = ReadWholeFile(folder / "out.log");
  result.boxes = ReadWholeFile(folder / "boxes.log");
  return result;
}

int64_t LongPlayGrowth(const std::vector<LongPlaySample>& samples, int32_t warmup,
                       int64_t LongPlaySample::*figure) {
  return Growth(samples, warmup, figure);
}

int64_t LongPlayGrowth(const std::vector<LongPlaySample>& samples, int32_t warmup,
                       int32_t LongPlaySample::*figure) {
  return Growth(samples, warmup, figure);
}
