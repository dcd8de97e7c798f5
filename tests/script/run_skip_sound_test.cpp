// Sound group 3 is silenced while a skippable frame is being skipped.
#include <gtest/gtest.h>

#include "audio/sound_manager.h"
#include "base/app_state.h"
#include "script_runner.h"

namespace {

// Holds the silent flag that ProbeGroupThree saw; -1 means the probe did not run or group 3 was
// not found, so every case resets it before running.
int32_t g_silent_seen = -1;

// Stands in for ScriptSkipMode: it marks the running frame as skippable through skip_mode and
// returns nothing, so no target changes.
std::optional<ScriptValue> SkippableFrame(classScriptEngine& e, int32_t, const ScriptArg*) {
  e.top->skip_mode = 1;
  return std::nullopt;
}

// Reads group 3 while the statement after the skippable one runs, which is when the silencing must
// already apply.
std::optional<ScriptValue> ProbeGroupThree(classScriptEngine& e, int32_t, const ScriptArg*) {
  classSoundGroup* g = e.sound_manager.FindGroup(3);
  g_silent_seen = g ? g->silent : -1;
  return std::nullopt;
}

}  // namespace

TEST(RunSkipSound, GroupThreeIsSilentOnlyWhileSkipping) {
  struct Case {
    const char* what;
    int32_t option;  // SoundGroupNumberToSkipSilent
    bool skip;
    int32_t silent;
  } cases[] = {
      {"skipping", 0, true, 1},
      {"not skipping", 0, false, 0},
      {"switched off", -1, true, 0},
  };
  for (const Case& c : cases) {
    ScriptRunner run;
    ScopedCommand skippable("ScriptSkipMode", SkippableFrame);
    ScopedCommand probe("DebugModeCheck", ProbeGroupThree);
    // The "switched off" case sets the option to -1, so group 3 stays at 0 even though skipping is
    // on.
    theAppState.SoundGroupNumberToSkipSilent = c.option;
    theAppState.skip_mode.store(c.skip);
    // Group 3 is created for each case so the probe can find it, and Clear removes it before the
    // next case.
    MainScriptEngine.sound_manager.GroupSet(3, 0, 9);
    g_silent_seen = -1;
    ASSERT_TRUE(run.RunText("ScriptSkipMode(1)\nDebugModeCheck()\n")) << c.what;
    EXPECT_EQ(g_silent_seen, c.silent) << c.what;
    // Skipping ends: the group gets its sound back on the next statement.
    theAppState.skip_mode.store(false);
    // This second run has skipping off, so group 3 must be heard again and the latch must be back
    // to 0.
    ASSERT_TRUE(run.RunText("ScriptSkipMode(1)\nDebugModeCheck()\n")) << c.what;
    EXPECT_EQ(g_silent_seen, 0) << c.what;
    EXPECT_EQ(SoundSkipSilentLatch, 0) << c.what;
    MainScriptEngine.sound_manager.Clear();
  }
  theAppState.SoundGroupNumberToSkipSilent = 0;
}
