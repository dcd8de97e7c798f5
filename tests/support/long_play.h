// The sample game (demo/) played over and over in one zuvorun process,
// headless, while the figures of that process are read at every round:
// resident memory (/proc/PID/statm), open file descriptors (/proc/PID/fd)
// and threads (/proc/PID/task). The long-play test runs a short form, the
// long-play bench a long one; both call PlaySampleGameRounds from their one
// thread.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The figures of the game's process at the save of one round.
struct LongPlaySample {
  int32_t round = 0;        // 1 = the first
  double seconds = 0;       // since the game started
  int64_t resident_kb = 0;  // resident memory of its own: anonymous and shared, not file pages
  int32_t fds = 0;          // open file descriptors, those of folders left out
  int32_t threads = 0;
};

struct LongPlayResult {
  int32_t rounds = 0;           // the rounds asked for
  bool exited_cleanly = false;  // the game ended by itself with status 0
  std::vector<LongPlaySample> samples;
  std::string failure;  // why the game could not be played (empty when it could)
  std::string output;   // what the game wrote on stdout and stderr, with a
                        // line for each input line played (who took it, when)
  std::string boxes;    // the boxes it showed (the box log)
};

// The input lines of one round, from the title back to the title: START, a
// page, a save from the right-click menu onto the first card (the menu
// script calls the save screen), a load of that card from the menu, TITLE
// from the menu (Restart); then START again, S to skip to the choice, the
// hilltop, and the story jumps through its ending back to the title. Every
// script of the story is left by ScriptJump.
std::string LongPlayRoundInput();

// The input lines of a run of `rounds` rounds (with EXIT at the end), and
// how many of them the game played, as out.log tells.
int32_t LongPlayInputLines(int32_t rounds);
int32_t LongPlayInputLinesPlayed(const LongPlayResult& result);
// The input lines the game played, as out.log tells, each with the round
// and the step of the round it is meant for: where a run fell out of step.
std::string LongPlayInputTrace(const LongPlayResult& result);

// Makes the game folder in `folder` (the demo scripts and default.ini, the
// pictures and sounds zuvo_demo_assets makes, a System.dat with text at once
// and no screen effects) and plays `rounds` rounds, then EXIT on the title.
// The figures are read each time the round's save appears (a new file
// replaces savedata.001). A game that has not ended after `timeout_seconds`
// is killed (exited_cleanly stays false).
LongPlayResult PlaySampleGameRounds(const std::filesystem::path& folder, int32_t rounds, int32_t timeout_seconds);

// How much a figure grew after the warm-up rounds, as every sample shows
// it: the least value of the last third of the later rounds minus the
// greatest of their first third. A round's sample may fall on a passing
// peak (the buffers of the save being written) or a passing dip (memory
// the allocator has just given back); what a leak adds raises every later
// sample over every earlier one. 0 with fewer than two later rounds.
int64_t LongPlayGrowth(const std::vector<LongPlaySample>& samples, int32_t warmup,
                       int64_t LongPlaySample::*figure);
int64_t LongPlayGrowth(const std::vector<LongPlaySample>& samples, int32_t warmup,
                       int32_t LongPlaySample::*figure);
