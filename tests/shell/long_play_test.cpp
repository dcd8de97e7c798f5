// The sample game played round after round in one process: after a few
// rounds to warm up, its resident memory, open files and threads stay
// where they were. The long form is bench/long_play.cpp.
#include <gtest/gtest.h>

#include <string>

#include "long_play.h"
#include "scratch_dir.h"

namespace {

// Rounds of the short form (each takes one to five seconds, and about 35
// under ThreadSanitizer, where fewer rounds are played), and the rounds that
// warm up first: caches fill and the first save makes its file.
#if defined(__SANITIZE_THREAD__)
constexpr int32_t kRounds = 6;
#else
constexpr int32_t kRounds = 10;
#endif
constexpr int32_t kWarmupRounds = 3;
// What the figures may grow by after the warm-up. Resident memory moves in
// steps of one or two MB as the allocator takes and gives back pages, and
// the history keeps its pages across returns to the title, about 40 KB a
// round until its ring of 1000 pages is full (the long form runs past
// that): both stay within the bound.
constexpr int64_t kResidentGrowthKb = 3072;
constexpr int64_t kFdGrowth = 0;
constexpr int64_t kThreadGrowth = 0;
// A guard against a game that hangs, below the test runner's own limit.
constexpr int32_t kTimeoutSeconds = 540;
// Under ThreadSanitizer the program's memory is the sanitizer's: its shadow
// and its record of past accesses swing by tens of MB from round to round,
// so resident memory says nothing there; files and threads are still
// counted. Under AddressSanitizer the game runs without the quarantine of
// freed blocks (see the long-play driver), and its resident memory holds
// within the same bound as without the sanitizer.
#if defined(__SANITIZE_THREAD__)
constexpr bool kResidentMemoryMeans = false;
#else
constexpr bool kResidentMemoryMeans = true;
#endif

std::string Table(const LongPlayResult& r) {
  std::string t;
  for (const LongPlaySample& s : r.samples)
    t += "round " + std::to_string(s.round) + " (saved at " + std::to_string(s.seconds) +
         " s): " + std::to_string(s.resident_kb) + " KB, " + std::to_string(s.fds) + " fds, " +
         std::to_string(s.threads) + " threads\n";
  return t;
}

// Where a run that failed was: its saves, what it wrote, and each input
// line with the wait or menu that took it and the step it was meant for.
std::string Story(const LongPlayResult& r) {
  return "saves:\n" + Table(r) + "output:\n" + r.output + "\ninput lines played:\n" + LongPlayInputTrace(r);
}

TEST(LongPlay, RoundAfterRoundTheGameHoldsItsMemoryFilesAndThreads) {
  ScratchDir dir;
  const LongPlayResult r = PlaySampleGameRounds(dir.path() / "game", kRounds, kTimeoutSeconds);
  ASSERT_EQ(r.failure, "") << Story(r);
  EXPECT_TRUE(r.exited_cleanly) << Story(r);
  EXPECT_EQ(r.boxes, "") << Story(r);
  // Every input line was played, EXIT last, and there was one save each
  // round: every round was played to its end, in step with its lines.
  EXPECT_EQ(LongPlayInputLinesPlayed(r), LongPlayInputLines(kRounds)) << Story(r);
  ASSERT_EQ(r.samples.size(), size_t(kRounds)) << Story(r);
  SCOPED_TRACE(Table(r));
  if (kResidentMemoryMeans) {
    EXPECT_LE(LongPlayGrowth(r.samples, kWarmupRounds, &LongPlaySample::resident_kb), kResidentGrowthKb);
  }
  EXPECT_LE(LongPlayGrowth(r.samples, kWarmupRounds, &LongPlaySample::fds), kFdGrowth);
  EXPECT_LE(LongPlayGrowth(r.samples, kWarmupRounds, &LongPlaySample::threads), kThreadGrowth);
}

}  // namespace
