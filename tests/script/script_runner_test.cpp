// The test runner's guard against a script that never ends: the run is
// stopped and fails the test, and the next run of the same test plays its
// script whole instead of meeting the stop's request and leaving the
// variables of the run before to be asserted.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/app_state.h"
#include "script_runner.h"

namespace {

ScriptRunner* g_run = nullptr;

// Stands for a command that waits until the game is left.
std::optional<ScriptValue> WaitUntilLeft(classScriptEngine&, int32_t, const ScriptArg*) {
  while (!theAppState.quit_request.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return ScriptValue::Integer(1);
}

TEST(ScriptRunnerLimit, ARunThatOutlastsTheLimitFailsAndLeavesNoRequestBehind) {
  ScriptRunner run;
  g_run = &run;
  ScopedCommand stuck("Random", WaitUntilLeft);
  const auto normal_limit = run.run_limit;
  run.run_limit = std::chrono::milliseconds(50);
  EXPECT_NONFATAL_FAILURE(g_run->RunText("Flag[1] = 7\nRandom(1)\n"), "had not ended after 50 ms and was stopped");
  EXPECT_EQ(run.Flag(1), 7);
  EXPECT_FALSE(theAppState.quit_request.load());
  // The next run has the usual time: a loaded machine may take longer than
  // 50 ms to play even two lines.
  run.run_limit = normal_limit;
  EXPECT_TRUE(run.RunText("Flag[1] = -99\nFlag[1] = 11\n"));
  EXPECT_EQ(run.Flag(1), 11);
  g_run = nullptr;
}

}  // namespace
