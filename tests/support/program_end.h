// zuvorun started as a process in a game folder and ended from outside
// once it has come to a given point: by a signal, by the display going
// away, or by the input file's own close. The program tests check what
// such an end leaves behind (tests/shell/program_test.cpp); the bench of
// the end's time measures how long it takes (bench/program_end.cpp). Both
// call these from their one thread; the program runs under a bash script
// written into the folder (run.sh).
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "scratch_dir.h"
#include "tree_files.h"  // ZuvorunPath, the program these runs start

// The program's window: headless, or SDL's on an X server of its own.
enum class WindowKind { kHeadless, kSdlOnXvfb };

// Whether an X server of its own can be started for a kSdlOnXvfb run (Xvfb
// and xwininfo are installed).
bool CanRunXvfb();

// When the run acts: once the shell test `test` holds, polled every 50 ms
// ($pid is the program, $xpid the X server); or, with `line` given, the
// moment the program writes a line holding that text on its standard
// output or error (read from a pipe as it comes, not polled), then once
// `test` holds, if it is given too. With neither, at once.
struct ReadyWhen {
  std::string test;
  std::string line;
};

struct EndedRun {
  int status = -1;      // the exit status of the program
  int64_t end_ms = -1;  // from the act (or the ready line) to the end
  int64_t end_us = -1;  // the same in microseconds
  bool ready = false;   // the program reached the state the run waited for
};

// Runs zuvorun in the folder with its input file input.txt (an empty one
// when there is none), the box log boxes.log and the frames in frames/,
// its output in out.log; waits (up to 30 s) until `ready`, runs the shell
// commands `act`, and measures how long the program then takes to end:
// from the moment `act` starts (or, when `act` is empty, the moment the
// ready line was read) to the moment the program's end is seen, both read
// from the shell's own clock, so that starting other commands on a loaded
// machine does not count. A program that has not ended a minute after it
// started is killed. `env` (NAME=value words) is added to the program's
// environment. With kSdlOnXvfb the program runs with the SDL window on an
// X server of its own. Failure: status -1 when the script could not run,
// 98 when no X server started; `ready` false when the point never came.
EndedRun RunUntilEnded(const ScratchDir& dir, const ReadyWhen& ready, const std::string& act,
                       WindowKind window = WindowKind::kHeadless, const std::string& env = "");

// Shell tests and acts for `ready` and `act`.
//
// The game's window is on the X server's screen.
inline constexpr char kWindowShown[] = "xwininfo -root -tree | grep -q '640x480+'";
// A box is on the screen: a window named with the caption of the box the
// program wrote last on standard error.
inline constexpr char kBoxWindowOpen[] =
    "c=$(grep -o 'message box \\[[^]]*\\]' out.log | tail -n 1 | sed 's/^message box .//; s/.$//'); "
    "test -n \"$c\" && xwininfo -root -tree | grep -qF \"\\\"$c\\\":\"";
// One termination request.
inline constexpr char kOneRequest[] = "kill -TERM $pid";

// The line ZUVORUN_INPUT_TRACE=1 makes the program write as it plays input
// line `line` (counted from 1) to `taker` ("a wait", "the pop-up menu").
std::string InputLinePlayed(int line, const std::string& taker);
