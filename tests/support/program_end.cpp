#include "program_end.h"

#include <sys/wait.h>

#include <cstdlib>

namespace fs = std::filesystem;

namespace {

// The X server of the run, its display number in display.txt. An X server
// resets when its last client leaves, and refuses the clients that connect
// meanwhile: the poll of `ready` (xwininfo) is its only client until the
// program connects, and a program refused there gets no window (SDL goes on
// without one), so the server never resets.
constexpr char kStartXvfb[] =
    "Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>display.txt 2>xvfb.log & xpid=$!\n"
    "for i in $(seq 600); do test -s display.txt && break; sleep 0.05; done\n"
    "test -s display.txt || exit 98\n"
    "export DISPLAY=:$(cat display.txt)\n";

// A program that hangs is ended a minute after it started; the guard ends
// by itself once the program has.
constexpr char kGuard[] =
    "( for i in $(seq 1200); do kill -0 $pid || exit 0; sleep 0.05; done; kill -KILL $pid ) "
    ">/dev/null 2>&1 </dev/null &\n";

// Single quotes around `text` for the shell.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The lines of the script that wait for `ready`; `ready` is touched once
// it holds. The program's output comes on descriptor 4 when a line is
// awaited, and is copied into out.log as it is read.
std::string WaitForReady(const ReadyWhen& ready) {
  std::string script = "seen=1\n";
  if (!ready.line.empty())
    script += "seen=0\n"
              "while IFS= read -r -t 30 -u 4 line; do printf '%s\\n' \"$line\" >>out.log; "
              "if [[ $line == *" + Quoted(ready.line) + "* ]]; then seen=1; break; fi; done\n"
              "seen_at=${EPOCHREALTIME//[.,]/}\n";
  if (!ready.test.empty())
    script += "if [ $seen = 1 ]; then seen=0; for i in $(seq 600); do { " + ready.test +
              "; } >/dev/null 2>&1 && { seen=1; break; }; kill -0 $pid 2>/dev/null || break; sleep 0.05; done; fi\n";
  return script + "[ $seen = 1 ] && touch ready\n";
}

}  // namespace

bool CanRunXvfb() { return std::system("command -v Xvfb xwininfo >/dev/null 2>&1") == 0; }

std::string InputLinePlayed(int line, const std::string& taker) {
  return " ms: input line " + std::to_string(line) + " to " + taker;
}

EndedRun RunUntilEnded(const ScratchDir& dir, const ReadyWhen& ready, const std::string& act, WindowKind window,
                       const std::string& env) {
  const bool x = window == WindowKind::kSdlOnXvfb;
  const bool piped = !ready.line.empty();
  std::string script = "cd '" + dir.path().string() + "' || exit 99\n";
  if (x) script += kStartXvfb;
  // Read through a pipe, the output is copied into out.log by the script.
  if (piped) script += "rm -f out.pipe; mkfifo out.pipe || exit 97\n";
  script += std::string("env ZUVORUN_VIDEO=") + (x ? "sdl SDL_AUDIODRIVER=dummy" : "headless") +
            " ZUVORUN_BOX_LOG=boxes.log ZUVORUN_FRAMES=frames ZUVORUN_INPUT=input.txt ASAN_OPTIONS=detect_leaks=0 " +
            env + " '" + ZuvorunPath().string() + "' " + (piped ? ">out.pipe" : ">out.log") + " 2>&1 & pid=$!\n";
  if (piped) script += "exec 4<out.pipe\n";
  script += kGuard;
  script += WaitForReady(ready);
  script += "start=${EPOCHREALTIME//[.,]/}\n";
  script += act.empty() && piped ? "start=$seen_at\n" : act + "\n";
  script +=
      "wait $pid; status=$?\n"
      "end=${EPOCHREALTIME//[.,]/}\n"
      "echo $(( end - start )) >us.txt\n";
  // What the program wrote after the ready line; a child of it that still
  // holds the pipe is not waited for long.
  if (piped) script += "timeout 5 cat <&4 >>out.log; exec 4<&-\n";
  if (x) script += "kill $xpid 2>/dev/null\n";
  script += "wait\nexit $status\n";
  dir.Write("run.sh", script);
  fs::create_directories(dir.path() / "frames");
  if (!dir.Exists("input.txt")) dir.Write("input.txt", "");
  const int raw = std::system(("bash '" + (dir.path() / "run.sh").string() + "'").c_str());
  EndedRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.ready = dir.Exists("ready");
  if (dir.Exists("us.txt")) {
    run.end_us = std::atoll(dir.Read("us.txt").c_str());
    run.end_ms = run.end_us / 1000;
  }
  return run;
}
