// The timer, maths and string commands run through scripts.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <set>
#include <string>

#include "base/app_state.h"
#include "base/file_access.h"
#include "game/game_commands.h"
#include "game/maths_commands.h"
#include "game/system_commands.h"
#include "game/timer_commands.h"
#include "graphics/main_window.h"
#include "platform/clock.h"
#include "script/app_link.h"
#include "script_runner.h"

namespace {

class TimerCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    GameCommandsRegister();
    theAppState.timers.fill(0);
  }
  void TearDown() override { theAppState.timers.fill(0); }
  VirtualClock clock{5000};
  ScriptRunner run;
};

TEST_F(TimerCommands, TrigonometryTruncatesWithTheQuirksAndClampsOverflow) {
  struct Case {
    const char* call;
    int32_t want;
  } cases[] = {
      {"sin(30)", 500},        {"sin(-30)", -499},       {"cos(90)", 0},      {"tan(45)", 1000},
      {"cos(0)", 1000},        {"sin(90)", 1000},        {"cos(180)", -999},  {"tan(89)", 57289},
      {"tan(270)", 1020007769}, {"sin(100000)", -984},
      // tan 90 is about 3.06e9 and would overflow: it is clamped.
      {"tan(90)", INT32_MAX},  {"tan(-90)", INT32_MIN},
      // Another argument count gives no result: the target keeps its value.
      {"sin(30, 1)", 7},       {"cos()", 7},
  };
  std::string text;
  for (size_t i = 0; i < std::size(cases); ++i)
    text += "Flag[" + std::to_string(i) + "] = 7\nFlag[" + std::to_string(i) + "] = " + cases[i].call + "\n";
  ASSERT_TRUE(run.RunText(text));
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(run.Flag(int32_t(i)), cases[i].want) << cases[i].call;
}

TEST_F(TimerCommands, StringLengthCountsBytes) {
  // "あいう": three double-byte characters.
  ASSERT_TRUE(run.RunText("Flag[1] = StringLength(\"\x82\xA0\x82\xA2\x82\xA4\")\nFlag[2] = StringLength(\"\")\n"
                          "Flag[3] = 9\nFlag[3] = StringLength()\nString[1] = \"abc\"\nFlag[4] = StringLength(String[1])\n"));
  EXPECT_EQ(run.Flag(1), 6);
  EXPECT_EQ(run.Flag(2), 0);
  EXPECT_EQ(run.Flag(3), 0);
  EXPECT_EQ(run.Flag(4), 3);
}

// The bounded draw as it must come out of the 15-bit generator: draws at or
// above 32767 - 32767 mod m are thrown away.
int32_t Expected(int32_t m) {
  const int32_t limit = 32767 - 32767 % m;
  for (;;) {
    int32_t r = RandomNext();
    if (r < limit) return r % m;
  }
}

TEST_F(TimerCommands, RandomFollowsTheGeneratorWithTheOneAboveQuirk) {
  constexpr int kDraws = 300;
  std::string text;
  for (int i = 0; i < kDraws; ++i) text += "Flag[" + std::to_string(i) + "] = Random(6)\n";
  for (int i = 0; i < kDraws; ++i) text += "Flag[" + std::to_string(1000 + i) + "] = Random(1, 6)\n";
  text += "Flag[2000] = Random()\n";
  ASSERT_TRUE(run.RunText(text));
  // The game thread's generator starts as if seeded with 1, like this one.
  RandomSeed(1);
  std::set<int32_t> seen_one, seen_two;
  for (int i = 0; i < kDraws; ++i) {
    ASSERT_EQ(run.Flag(i), Expected(7)) << i;
    seen_one.insert(run.Flag(i));
  }
  for (int i = 0; i < kDraws; ++i) {
    ASSERT_EQ(run.Flag(1000 + i), Expected(6) + 1 + 1) << i;
    seen_two.insert(run.Flag(1000 + i));
  }
  EXPECT_EQ(run.Flag(2000), RandomNext());
  EXPECT_EQ(seen_one, (std::set<int32_t>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(seen_two, (std::set<int32_t>{2, 3, 4, 5, 6, 7}));
}

TEST_F(TimerCommands, RandomOutsideTheGeneratorsRange) {
  std::string text = "Flag[1] = Random(-1)\nFlag[2] = Random(5, 4)\nFlag[3] = Random(10, 0)\nFlag[4] = Random(-5)\n"
                     "Flag[5] = 9\nFlag[5] = Random(1, 2, 3)\n";
  for (int i = 0; i < 50; ++i) text += "Flag[" + std::to_string(100 + i) + "] = Random(0, 99999)\n";
  for (int i = 0; i < 50; ++i) text += "Flag[" + std::to_string(200 + i) + "] = Random(-2147483648, 2147483647)\n";
  ASSERT_TRUE(run.RunText(text));
  // No values in the range: the lowest value the range would start with.
  EXPECT_EQ(run.Flag(1), 0);
  EXPECT_EQ(run.Flag(2), 6);
  EXPECT_EQ(run.Flag(3), 11);
  EXPECT_EQ(run.Flag(4), 0);
  // Three or more arguments: an empty result.
  EXPECT_EQ(run.Flag(5), 0);
  bool above_generator = false;
  for (int i = 0; i < 50; ++i) {
    const int32_t v = run.Flag(100 + i);
    EXPECT_GE(v, 1);
    EXPECT_LE(v, 100000);
    above_generator |= v > 32768;
  }
  EXPECT_TRUE(above_generator);
  std::set<int32_t> wide;
  for (int i = 0; i < 50; ++i) wide.insert(run.Flag(200 + i));
  EXPECT_GT(wide.size(), 45u);
}

TEST_F(TimerCommands, TimersMeasureTheClock) {
  ASSERT_TRUE(run.RunText("TimerStart(3)\nWait(250)\nFlag[1] = TimerGet(3)\n"
                          "TimerWait(3, 400)\nFlag[2] = TimerGet(3)\n"
                          "TimerWait(7, 1000)\nFlag[3] = TimerGet(3)\n"      // never started: at once
                          "TimerWait(3, 100)\nFlag[4] = TimerGet(3)\n"       // already passed
                          "TimerWait(3)\nTimerWait(16, 900)\nFlag[5] = TimerGet(3)\n"
                          "Flag[6] = 9\nFlag[6] = TimerGet(5)\nFlag[7] = 9\nFlag[7] = TimerGet(16)\n"
                          "Flag[8] = 9\nFlag[8] = TimerGet(-1)\nFlag[9] = 9\nFlag[9] = TimerGet(3, 1)\n"
                          "TimerStart(16)\nTimerStart(4, 1)\nWait(0)\nWait(-5)\nFlag[10] = TimerGet(3)\n"));
  EXPECT_EQ(run.Flag(1), 250);
  EXPECT_EQ(run.Flag(2), 400);
  EXPECT_EQ(run.Flag(3), 400);
  EXPECT_EQ(run.Flag(4), 400);
  EXPECT_EQ(run.Flag(5), 400);
  for (int i = 6; i <= 9; ++i) EXPECT_EQ(run.Flag(i), 0) << i;
  EXPECT_EQ(run.Flag(10), 400);
  EXPECT_EQ(theAppState.timers[4], 0u);
  EXPECT_EQ(theAppState.timers[3], 5000u);
}

TEST_F(TimerCommands, WaitEndsEarlyWhenSkippingAndMarksInputSeen) {
  struct Case {
    const char* text;
    uint32_t decide;  // presses waiting when the script starts
    int32_t elapsed;
    uint32_t seen_after;
  } cases[] = {
      {"Wait(50)", 0, 50, 0},
      {"Wait(250)", 0, 250, 0},
      // A press waiting in a skippable frame ends the wait after its first step.
      {"ScriptSkipMode(1)\nWait(1000)", 4, 100, 4},
      // Wait 0 does nothing and leaves the press for the next click wait.
      {"Wait(0)", 4, 0, 0},
      // Unskippable: the whole wait, and the press is marked as seen.
      {"Wait(300)", 4, 300, 4},
  };
  for (const Case& c : cases) {
    ScriptRunner r;
    theAppState.timers.fill(0);
    theMainWindow.decide.count.store(c.decide);
    theMainWindow.decide.taken = 0;
    const uint32_t before = clock.Now();
    r.RunText(std::string(c.text) + "\n");
    EXPECT_EQ(int32_t(clock.Now() - before), c.elapsed) << c.text;
    EXPECT_EQ(theMainWindow.decide.taken, c.seen_after) << c.text;
  }
}

// In a frame that skipping ends (skip mode 2) a press that cuts the wait
// short stays pending, so that the interpreter ends the frame. Such a press
// can only arrive during the wait, so the handler is called directly here.
TEST_F(TimerCommands, WaitLeavesThePressForAFrameThatSkippingEnds) {
  const CommandHandler wait = CommandHandlerOf("Wait");
  int32_t ms = 1000;
  ScriptArg arg;
  arg.kind = ScriptArg::kInt;
  arg.cell = &ms;
  for (uint32_t mode : {1u, 2u}) {
    classScriptEngine& e = run.engine();
    classScriptFrame* f = e.PushFrame();
    f->skip_mode = mode;
    theMainWindow.decide.count.store(4);
    theMainWindow.decide.taken = 0;
    const uint32_t before = clock.Now();
    EXPECT_FALSE(wait(e, 1, &arg).has_value());
    EXPECT_EQ(clock.Now() - before, 100u) << mode;
    EXPECT_EQ(theMainWindow.decide.taken, mode == 2 ? 0u : 4u) << mode;
    e.PopFrame(f);
  }
}

// A quit, load or return-to-title request ends Wait and TimerWait after the
// step in progress (the interpreter stops at the next statement).
TEST_F(TimerCommands, WaitsEndOnARequest) {
  std::atomic<bool>* requests[] = {&theAppState.quit_request, &theAppState.load_request,
                                   &theAppState.reset_request};
  const CommandHandler wait = CommandHandlerOf("Wait");
  const CommandHandler timer_wait = CommandHandlerOf("TimerWait");
  int32_t timer = 2, ms = 100000;
  ScriptArg args[2];
  args[0].kind = args[1].kind = ScriptArg::kInt;
  args[0].cell = &timer;
  args[1].cell = &ms;
  for (std::atomic<bool>* request : requests) {
    request->store(true);
    uint32_t before = clock.Now();
    wait(run.engine(), 1, &args[1]);
    EXPECT_EQ(clock.Now() - before, 100u);
    theAppState.timers[2] = clock.Now();
    before = clock.Now();
    timer_wait(run.engine(), 2, args);
    EXPECT_EQ(clock.Now() - before, 100u);
    request->store(false);
  }
}

}  // namespace
