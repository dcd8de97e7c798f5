// The sound and sound-group commands, run as scripts on the headless sound
// device and the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>

#include "audio/sound_buffer.h"
#include "audio/sound_fixtures.h"
#include "audio/sound_manager.h"
#include "base/app_state.h"
#include "game/click_wait.h"
#include "game/game_commands.h"
#include "game/message.h"
#include "game/sound_commands.h"
#include "platform/audio_device.h"
#include "platform/clock.h"
#include "script_runner.h"

using namespace sound_test;

namespace {

// Registered as the script command ScriptSkipMode: it marks the running frame as skippable and
// returns no value. The skip cases need both this and the app-wide skip flag.
std::optional<ScriptValue> SkippableFrame(classScriptEngine& e, int32_t, const ScriptArg*) {
  e.top->skip_mode = 1;
  return std::nullopt;
}

// Every command works on MainScriptEngine's sound manager, which lives outside the fixture. The
// destructor therefore empties its slots and groups and resets the voice and restrain state, the
// pending voice, and the click wait's voice fade before stopping the device.
class SoundCommandsTest : public ::testing::Test {
 protected:
  SoundCommandsTest() {
    GameCommandsRegister();
    DirectSoundStart();
    // 44100 samples make one second, so "long.wav" lasts three seconds.
    run.AddFile("voice.wav", ConstantWave(44100, 1000));     // 1 s
    run.AddFile("long.wav", ConstantWave(44100 * 3, 1000));  // 3 s
    AudioHeadlessClearCallLog();
  }
  ~SoundCommandsTest() override {
    M().Clear();
    M().groups.clear();
    M().voice_group_ids.clear();
    M().restrain_target_ids.clear();
    M().restrain_volume = 1000;
    SoundHistoryVoiceGroupsSet({});
    MessageOutput.pending_voice.clear();
    ClickWait.voice_fade = 0;
    DirectSoundStop();
  }
  // Every test shares the one global manager.
  static classSoundManager& M() { return MainScriptEngine.sound_manager; }
  // Moves the virtual clock and the manager forward by the same amount, so a fade given in
  // milliseconds ends after the matching number of 100 ms ticks.
  void Tick(uint32_t ms = 100) {
    clock.Advance(ms);
    M().Tick(ms);
  }
  // Reads the device attenuation of slot n's buffer. The start value of 1 is returned when the
  // slot is missing or the read fails, and that case also fails the expectation.
  int32_t Attenuation(int32_t n) {
    classSoundSlot* s = M().FindSlot(n);
    int32_t att = 1;
    EXPECT_TRUE(s && s->buffer && AudioBufferGetVolume(s->buffer->handle, &att));
    return att;
  }

  VirtualClock clock{1000};
  ScriptRunner run;
  // Keeps ScriptSkipMode registered for as long as the fixture exists.
  ScopedCommand skippable{"ScriptSkipMode", SkippableFrame};
};

TEST_F(SoundCommandsTest, SlotsLoadPlayAndAnswer) {
  ASSERT_TRUE(run.RunText(
      "SoundLoad(1, \"voice.wav\")\n"
      "Flag[1] = SoundPlayCheck(1)\n"
      "SoundPlay(1)\n"
      "Flag[2] = SoundPlayCheck(1)\n"
      "SoundPlayLoop(2, \"long.wav\")\n"
      "Flag[3] = SoundPlayCheck(2)\n"
      "Flag[4] = SoundLoopGet(2)\n"
      "Flag[5] = SoundVolume(2, 500)\n"
      "Flag[6] = SoundVolume(9, 500)\n"
      "Flag[7] = SoundLoopGet(9)\n"
      "SoundPlayOneOnly(3, \"voice.wav\")\n"
      "Flag[8] = SoundPlayCheck(3)\n"
      "SoundLoopSet(1, 5)\n"
      "Flag[9] = SoundLoopGet(1)\n"
      "Flag[10] = SoundVolume(2)\n"
      "SoundLoadStream(4, \"long.wav\", 3)\n"
      "SoundDelete(1)\n"
      "Flag[11] = SoundPlayCheck(1)\n"));
  // A play check gives 1 while a sound plays once and 2 while it loops. SoundLoopSet(1, 5) reads
  // back as 1. A missing slot answers 0 to SoundVolume and to SoundLoopGet. SoundVolume(2) with no
  // value answers 0.
  const int32_t expect[] = {0, 1, 2, 1, 500, 0, 0, 0, 1, 0, 0};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(run.Flag(i + 1), expect[i]) << "Flag " << i + 1;
  // A slot volume of 500 reaches the device as an attenuation of -5000.
  EXPECT_EQ(Attenuation(2), -5000);
  // The one-only copy plays on unseen by number.
  auto one_only = std::find_if(M().slots.begin(), M().slots.end(), [](auto& s) { return s->number == 3; });
  ASSERT_NE(one_only, M().slots.end());
  EXPECT_EQ((*one_only)->GetPlayState(), 1);
  EXPECT_EQ((*one_only)->delete_at_fade_end, 1);
  // The loop-back part past the list is the last part; nothing plays yet.
  classSoundSlot* stream = M().FindSlot(4);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->streaming, 1);
  EXPECT_EQ(stream->loop_back_part, 0u);
  EXPECT_EQ(stream->GetPlayState(), 0);
}

// A default stop waits 1000 ms and an explicit fade waits its length. A negative fade ends within
// one tick with no wait, and 0 stops at once. Skipping in a skippable frame stops at once whatever
// the fade, and SoundStopToFade never waits. While fading, the slot still reports 2.
TEST_F(SoundCommandsTest, StopHoldsTheScriptForItsFade) {
  struct Case {
    const char* stop;
    bool skipping;
    uint32_t held_ms;   // virtual time the script waited
    int state_after;    // play state right after the command
    int state_later;    // after two ticks
  } cases[] = {
      {"SoundStop(1)", false, 1000, 2, 2},
      {"SoundStop(1, 300)", false, 300, 2, 2},
      {"SoundStop(1, -1)", false, 0, 2, 0},  // fades within a tick, no wait
      {"SoundStop(1, -2147483648)", false, 0, 2, 0},
      {"SoundStop(1, 0)", false, 0, 0, 0},
      {"SoundStop(1)", true, 0, 0, 0},
      {"SoundStop(1, 300)", true, 0, 0, 0},
      {"SoundStopToFade(1, 300)", false, 0, 2, 2},
  };
  for (const Case& c : cases) {
    theAppState.skip_mode.store(c.skipping);
    ASSERT_TRUE(run.RunText("SoundPlayLoop(1, \"long.wav\")\n"));
    const uint32_t before = clock.Now();
    // ScriptSkipMode(1) makes the frame skippable, so the skipping cases meet both conditions they
    // need.
    ASSERT_TRUE(run.RunText(std::string("ScriptSkipMode(1)\n") + c.stop + "\n"));
    // A command's wait shows up as virtual time passing inside RunText.
    EXPECT_EQ(clock.Now() - before, c.held_ms) << c.stop << " " << c.skipping;
    classSoundSlot* s = M().FindSlot(1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetPlayState(), c.state_after) << c.stop << " " << c.skipping;
    Tick();
    Tick();
    EXPECT_EQ(s->GetPlayState(), c.state_later) << c.stop << " " << c.skipping;
    if (c.state_later == 0) {
      EXPECT_EQ(s->volume, 1000) << c.stop;  // a stopped slot gets its volume back
    }
    // The skip flag and the slots are shared, so both are reset before the next case.
    theAppState.skip_mode.store(false);
    M().Clear();
  }
}

TEST_F(SoundCommandsTest, PlayWaitWaitsForAVoiceToEnd) {
  const uint32_t before = clock.Now();
  // The second wait returns at once because its sound loops.
  ASSERT_TRUE(run.RunText("SoundPlay(1, \"voice.wav\")\nSoundPlayWait(1)\nFlag[1] = SoundPlayCheck(1)\n"
                          "SoundPlayLoop(2, \"voice.wav\")\nSoundPlayWait(2)\n"));
  EXPECT_EQ(run.Flag(1), 0);
  // The 1 s voice ends between two 100 ms polls; a looping sound is not waited for.
  EXPECT_GE(clock.Now() - before, 1000u);
  EXPECT_LE(clock.Now() - before, 1100u);
}

// Silencing slot n uses a group -n that covers only slot n, and it is created on demand. A
// negative number reaches neither a slot nor script group 5. A call with no value leaves the slot
// unmuted and creates no group.
TEST_F(SoundCommandsTest, SilentSetKeepsOffScriptGroups) {
  ASSERT_TRUE(run.RunText(
      "SoundGroupSet(5, 10, 20)\n"
      "SoundPlayLoop(4, \"long.wav\")\n"
      "SoundSilentSet(4, 1)\n"
      "Flag[1] = SoundSilentGet(4)\n"
      "SoundSilentSet(-5, 1)\n"
      "Flag[2] = SoundSilentGet(-5)\n"
      "Flag[3] = SoundGroupSilentGet(5)\n"
      "SoundSilentSet(0, 1)\n"
      "Flag[4] = SoundGroupSilentGet(0)\n"
      "SoundSilentSet(7)\n"
      "Flag[5] = SoundSilentGet(7)\n"));
  EXPECT_EQ(run.Flag(1), 1);
  EXPECT_EQ(run.Flag(2), 0);
  EXPECT_EQ(run.Flag(3), 0);
  EXPECT_EQ(run.Flag(4), 1);  // slot 0 mutes through group 0
  EXPECT_EQ(run.Flag(5), 0);
  classSoundGroup* script_group = M().FindGroup(5);
  ASSERT_NE(script_group, nullptr);
  EXPECT_EQ(script_group->first, 10);
  EXPECT_EQ(script_group->last, 20);
  ASSERT_NE(M().FindGroup(-4), nullptr);
  EXPECT_EQ(M().FindGroup(-4)->first, 4);
  EXPECT_EQ(M().FindGroup(-4)->last, 4);
  EXPECT_EQ(M().FindGroup(-7), nullptr);
  // Silencing takes effect at the next tick: -10000 while muted, 0 once unmuted.
  Tick();
  EXPECT_EQ(Attenuation(4), -10000);
  ASSERT_TRUE(run.RunText("SoundSilentSet(4, 0)\n"));
  Tick();
  EXPECT_EQ(Attenuation(4), 0);
}

TEST_F(SoundCommandsTest, GroupCommands) {
  ASSERT_TRUE(run.RunText(
      "SoundGroupSet(2, 0, 9)\n"
      "SoundGroupSet(-3, 0, 9)\n"
      "SoundGroupSet(4, 0)\n"
      "Flag[1] = SoundGroupVolumeSet(2, 400)\n"
      "Flag[2] = SoundGroupVolumeSet(2)\n"
      "Flag[3] = SoundGroupVolumeGet(2)\n"
      "Flag[4] = SoundGroupVolumeSet(8, 400)\n"
      "Flag[5] = SoundGroupSilentSet(2, 1)\n"
      "Flag[6] = SoundGroupSilentSet(2)\n"
      "Flag[7] = SoundGroupSilentSet(2, 2)\n"
      "Flag[8] = SoundGroupAutomodeSkipSet(2, 6)\n"
      "Flag[9] = SoundGroupAutomodeSkipGet(2)\n"
      "Flag[10] = SoundGroupAutomodeSkipGet(2, 1)\n"
      "Flag[11] = SoundGroupVolumeGet(2, 1)\n"
      "SoundGroupRestrainTarget(300, 2, 7)\n"
      "SoundGroupSet(2, 3, 5)\n"
      "Flag[12] = SoundGroupVolumeGet(2)\n"
      "SoundGroupVolumeSetToFade(2, 1000, 300)\n"));
  // Setting a group's volume or silence answers the value now held. With no value it answers the
  // current value. SoundGroupSilentSet(2, 2) answers 0. A missing group answers 0, and so does a
  // Get given a second argument.
  const int32_t expect[] = {400, 400, 400, 0, 1, 1, 0, 6, 6, 0, 0, 400};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(run.Flag(i + 1), expect[i]) << "Flag " << i + 1;
  // A negative group number, or a group given only a first slot, is not created.
  EXPECT_EQ(M().FindGroup(-3), nullptr);
  EXPECT_EQ(M().FindGroup(4), nullptr);
  EXPECT_EQ(M().restrain_volume, 300);
  EXPECT_EQ(M().restrain_target_ids, (std::vector<int32_t>{2, 7}));
  EXPECT_EQ(M().FindGroup(2)->first, 3);
  std::vector<int32_t> seen;
  // Fading from 400 to 1000 over 300 ms moves 200 per 100 ms tick: 600, 800, 1000, and then it
  // holds.
  for (int i = 0; i < 4; ++i) {
    Tick();
    seen.push_back(M().FindGroup(2)->volume);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{600, 800, 1000, 1000}));
}

TEST_F(SoundCommandsTest, SilentSetToFadeFadesDownThenUp) {
  ASSERT_TRUE(run.RunText(
      "SoundGroupSet(1, 0, 9)\n"
      "SoundGroupVolumeSet(1, 800)\n"
      "SoundPlayLoop(3, \"long.wav\")\n"
      "SoundGroupSilentSetToFade(1, 1, 500)\n"));
  std::vector<int32_t> volumes, attenuations;
  for (int i = 0; i < 7; ++i) {
    Tick();
    volumes.push_back(M().FindGroup(1)->volume);
    attenuations.push_back(Attenuation(3));
  }
  // Down to 0, then silent with the volume put back.
  EXPECT_EQ(volumes, (std::vector<int32_t>{640, 480, 320, 160, 0, 800, 800}));
  EXPECT_EQ(attenuations.back(), -10000);
  EXPECT_EQ(M().FindGroup(1)->silent, 1);

  // The silent flag clears at once, before the fade up has run.
  ASSERT_TRUE(run.RunText("SoundGroupSilentSetToFade(1, 0, 400)\nFlag[1] = SoundGroupSilentGet(1)\n"));
  EXPECT_EQ(run.Flag(1), 0);
  volumes.clear();
  for (int i = 0; i < 5; ++i) {
    Tick();
    volumes.push_back(M().FindGroup(1)->volume);
  }
  // 0 up to 800 over 400 ms is 200 per tick. A group at 800 reaches the device as -2000.
  EXPECT_EQ(volumes, (std::vector<int32_t>{200, 400, 600, 800, 800}));
  EXPECT_EQ(Attenuation(3), -2000);
  // A group at volume 0 goes silent at once; a missing group does nothing.
  ASSERT_TRUE(run.RunText("SoundGroupVolumeSet(1, 0)\nSoundGroupSilentSetToFade(1, 1)\n"
                          "SoundGroupSilentSetToFade(6, 1)\n"));
  EXPECT_EQ(M().FindGroup(1)->silent, 1);
  EXPECT_EQ(M().FindGroup(6), nullptr);
}

TEST_F(SoundCommandsTest, VoicesAndClickWaits) {
  // Group 1 holds the voices (key-in stop), and is the history's voice group.
  SoundHistoryVoiceGroupsSet({1});
  ASSERT_TRUE(run.RunText(
      "SoundGroupSet(1, 10, 19)\n"
      "SoundGroupAutomodeSkipSet(1, 4)\n"
      "SoundPlay(10, \"voice.wav\")\n"
      "SoundPlay(20, \"voice.wav\")\n"));
  EXPECT_TRUE(ClickWaitVoicePlaying());
  // Only the voice's file is recorded; slot 20's sound is not.
  EXPECT_EQ(MessageOutput.pending_voice, "voice.wav");
  EXPECT_EQ(M().voice_group_ids, (std::vector<int32_t>{1}));

  // After a click the next voice fades out the one still playing.
  ClickWait.voice_fade = 1;
  ASSERT_TRUE(run.RunText("SoundPlay(11, \"long.wav\")\n"));
  EXPECT_EQ(ClickWait.voice_fade, 0);
  EXPECT_EQ(M().FindSlot(10)->stop_at_fade_end, 1);
  EXPECT_EQ(M().FindSlot(11)->stop_at_fade_end, 0);
  // Voice file names are joined with a tab.
  EXPECT_EQ(MessageOutput.pending_voice, "voice.wav\tlong.wav");
  // The click wait's fade reaches every voice, not the other sounds.
  ClickWaitFadeOutVoices(100);
  EXPECT_EQ(M().FindSlot(11)->stop_at_fade_end, 1);
  EXPECT_EQ(M().FindSlot(20)->stop_at_fade_end, 0);
  // Two ticks cover the 100 ms fade, so no voice is still playing afterwards while slot 20 plays
  // on.
  Tick();
  Tick();
  EXPECT_FALSE(ClickWaitVoicePlaying());
  EXPECT_EQ(M().FindSlot(20)->GetPlayState(), 1);
}

// Group 2 covers slots 0 to 9, so slot 5 is not started while the frame is skipping. Slot 30 lies
// outside the group and plays. With skip_no_draw set, only a slot set to loop is started; it then
// reports 2.
TEST_F(SoundCommandsTest, SkipSilentSoundsAreNotStartedWhileSkipping) {
  theAppState.skip_mode.store(true);
  ASSERT_TRUE(run.RunText(
      "ScriptSkipMode(1)\n"
      "SoundGroupSet(2, 0, 9)\n"
      "SoundGroupAutomodeSkipSet(2, 2)\n"
      "SoundPlay(5, \"voice.wav\")\n"
      "Flag[1] = SoundPlayCheck(5)\n"
      "SoundPlay(30, \"voice.wav\")\n"
      "Flag[2] = SoundPlayCheck(30)\n"));
  theAppState.skip_mode.store(false);
  EXPECT_EQ(run.Flag(1), 0);
  EXPECT_EQ(run.Flag(2), 1);
  // Skipping without drawing starts only looping sounds.
  theAppState.skip_no_draw = true;
  ASSERT_TRUE(run.RunText("SoundPlay(31, \"voice.wav\")\nFlag[1] = SoundPlayCheck(31)\n"
                          "SoundLoopSet(31, 1)\nSoundPlay(31)\nFlag[2] = SoundPlayCheck(31)\n"));
  theAppState.skip_no_draw = false;
  EXPECT_EQ(run.Flag(1), 0);
  EXPECT_EQ(run.Flag(2), 2);
}

TEST_F(SoundCommandsTest, StopAllFadesEverySlot) {
  ASSERT_TRUE(run.RunText("SoundPlayLoop(1, \"long.wav\")\nSoundPlay(2, \"long.wav\")\nSoundVolume(2, 500)\n"
                          "SoundVolumeToFade(1, 200, 400)\nSoundStopALL()\n"));
  // 700 ms outlasts the default and the 400 ms fades, so both slots have stopped. A stopped slot
  // keeps the volume it was given (500).
  for (int i = 0; i < 7; ++i) Tick();
  EXPECT_EQ(M().FindSlot(1)->GetPlayState(), 0);
  EXPECT_EQ(M().FindSlot(2)->GetPlayState(), 0);
  EXPECT_EQ(M().FindSlot(2)->volume, 500);
  // The slot answers 0 as soon as the fade-out delete begins. After 400 ms it has left the list,
  // so only slots 1 and 2 remain.
  ASSERT_TRUE(run.RunText("SoundPlay(3, \"voice.wav\")\nSoundDeleteToFade(3, 200)\nFlag[1] = SoundPlayCheck(3)\n"));
  EXPECT_EQ(run.Flag(1), 0);
  for (int i = 0; i < 4; ++i) Tick();
  EXPECT_EQ(M().slots.size(), 2u);
}

// What the device rendered from the script's sounds: each case runs its
// set-up, then its heard part with the mixdown on, ticking 100 ms after
// each line; the first frame of the heard part shows where the sound began.
TEST_F(SoundCommandsTest, TheDeviceRendersWhatTheScriptPlays) {
  // Common tools put chunks before the format chunk.
  run.AddFile("tagged.wav", Riff("WAVE", {Chunk("LIST", {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 1, 0, 0, 0, 'x', 0}),
                                          Chunk("bext", std::vector<uint8_t>(602, 0)), Chunk("JUNK", {0, 0, 0}),
                                          Chunk("fmt ", FmtData(1, 2, 44100, 16)),
                                          Chunk("data", ConstantPcm16(44100, 2, 700))}));
  run.AddFile("intro.wav", ConstantWave(44100, 100));  // 1 s
  run.AddFile("body.wav", ConstantWave(44100, 200));   // 1 s
  struct Case {
    const char* what;
    const char* setup;  // its time passes unheard
    uint32_t setup_ms;
    const char* heard;
    int16_t first;       // the first sample heard
    int16_t after_1_5s;  // 1.5 s into the heard part (0: silence)
  } cases[] = {
      {"a WAVE with LIST, bext and JUNK before its format", "", 0, "SoundPlay(1, \"tagged.wav\")", 700, 0},
      {"a looping intro and body", "", 0, "SoundLoadStream(1, \"intro.wav\tbody.wav\", 1)\nSoundPlayLoop(1)", 100,
       200},
      {"a looping stream stopped during its intro plays the intro again",
       "SoundLoadStream(1, \"intro.wav\tbody.wav\", 1)\nSoundPlayLoop(1)", 500, "SoundStop(1, 0)\nSoundPlay(1)", 100,
       200},
      {"a one-shot stream that ended plays again", "SoundLoadStream(1, \"intro.wav\")\nSoundPlay(1)", 1500,
       "SoundPlay(1)", 100, 0},
      {"a static sound that ended plays again", "SoundPlay(1, \"intro.wav\")", 1500, "SoundPlay(1)", 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The set-up and its ticks run before the mixdown is switched on, so none of that audio is
    // captured.
    ASSERT_TRUE(run.RunText(std::string(c.setup) + "\n"));
    for (uint32_t ms = 0; ms < c.setup_ms; ms += 100) Tick();
    AudioHeadlessSetMixdown(true);
    // Throws away anything already captured, so that heard[0] is the first frame of the heard
    // part.
    AudioHeadlessTakeMixdown();
    ASSERT_TRUE(run.RunText(std::string(c.heard) + "\n"));
    for (int i = 0; i < 20; ++i) Tick();
    const std::vector<int16_t> heard = AudioHeadlessTakeMixdown();
    AudioHeadlessSetMixdown(false);
    // Twenty 100 ms ticks make 2 s. At two samples per frame, index 44100 * 3 is frame 66150,
    // which is 1.5 s in.
    ASSERT_GE(heard.size(), 44100u * 4);
    EXPECT_EQ(heard[0], c.first);
    EXPECT_EQ(heard[1], c.first);
    EXPECT_EQ(heard[44100 * 3], c.after_1_5s);
    M().Clear();
  }
}

TEST_F(SoundCommandsTest, TextDefaults) {
  struct Case {
    const char* script;
    int32_t style;
    uint32_t shadow;
    uint32_t border;
  } cases[] = {
      {"DefaultFontEffect(2)\nDefaultTextShadowColor(1193046)\nDefaultTextBorderColor(0)\n", 3, 0x123456, 0},
      {"DefaultFontEffect(-1)\nDefaultTextShadowColor(-5)\nDefaultTextBorderColor(16777216)\n", 0, 0xFFFFFFFF,
       0xFFFFFFFF},
      {"DefaultFontEffect(2147483647)\nDefaultTextShadowColor(16777215)\n", INT32_MIN, 0xFFFFFF, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(run.RunText(c.script));
    EXPECT_EQ(theAppState.default_text_style, c.style) << c.script;
    EXPECT_EQ(theAppState.default_shadow_color, c.shadow) << c.script;
    EXPECT_EQ(theAppState.default_border_color, c.border) << c.script;
  }
  // The app state is global, so the defaults changed by the cases are put back for later tests.
  theAppState.default_text_style = 2;
  theAppState.default_shadow_color = 0;
  theAppState.default_border_color = 0;
}

}  // namespace
