/*
 * Tests the sound manager's volume arithmetic, its groups and their fades, and its slots played on
 * the headless device. SoundAttenuation turns a level into an attenuation from 0 to -10000.
 * EffectiveVolume multiplies a slot's volume by each group that holds its number. Tick moves fades
 * on and applies their changes to the device. The fixture starts the device with a 3 s and a 1 s
 * WAVE in a scratch directory, and its Tick advances the virtual clock and then the manager by the
 * same ms, so sounds end and fades step in 100 ms units.
 */
#include <gtest/gtest.h>

#include <map>

#include "audio/sound_manager.h"
#include "base/app_state.h"
#include "base/archive.h"
#include "platform/clock.h"
#include "scratch_dir.h"
#include "sound_fixtures.h"

using namespace sound_test;

namespace {

// At these 33 levels the result is one above 10v - 10000: 552 gives -4479, not -4480.
TEST(SoundVolumeTest, LinearAttenuationTable) {
  // Where the double arithmetic differs from 10v - 10000.
  const std::map<int, int> differs = {
      {552, -4479}, {553, -4469}, {554, -4459}, {555, -4449}, {556, -4439}, {557, -4429}, {558, -4419},
      {559, -4409}, {560, -4399}, {561, -4389}, {562, -4379}, {677, -3229}, {678, -3219}, {679, -3209},
      {680, -3199}, {681, -3189}, {682, -3179}, {683, -3169}, {684, -3159}, {685, -3149}, {686, -3139},
      {687, -3129}, {802, -1979}, {803, -1969}, {804, -1959}, {805, -1949}, {806, -1939}, {807, -1929},
      {808, -1919}, {809, -1909}, {810, -1899}, {811, -1889}, {812, -1879}};
  ASSERT_EQ(differs.size(), 33u);
  for (int v = 0; v <= 1000; ++v) {
    auto it = differs.find(v);
    int expect = it != differs.end() ? it->second : 10 * v - 10000;
    EXPECT_EQ(SoundAttenuation(v / 1000.0, false), expect) << v;
  }
}

TEST(SoundVolumeTest, LogAttenuationAndOutOfRangeLevels) {
  struct Case {
    double level;
    bool log;
    int32_t att;
  };
  // The log curve loses 2500 per factor of ten, so 0.25 gives 2500 * log10(0.25) = -1505, while
  // the linear one gives 10000 * 0.25 - 10000 = -7500. Zero, negative and very small levels floor
  // at -10000, and levels above 1 give 0.
  const Case cases[] = {
      {1.0, true, 0},       {0.1, true, -2500},     {0.01, true, -5000},   {0.001, true, -7500},
      {0.25, true, -1505},  {0.25, false, -7500},   {0.5, false, -5000},   {0.001, false, -9990},
      {0.0, true, -10000},  {0.0, false, -10000},   {-0.5, true, -10000},  {-0.5, false, -10000},
      {2.0, true, 0},       {5.0, false, 0},        {0.00001, true, -10000},
  };
  for (const Case& c : cases) EXPECT_EQ(SoundAttenuation(c.level, c.log), c.att) << c.level << " " << c.log;
}

TEST(SoundVolumeTest, GroupsMasterAndSlotMultiply) {
  classSoundManager m;
  // Group 5 holds slots 0 to 10, group 2 only slot 3, and group 9 slots 20 to 30. Slot 3 at 1000
  // gets 1000 * 500 / 1000 * 500 / 1000 = 250, slot 4 only group 5's half, and slot 40 is in no
  // group at all.
  m.GroupSet(5, 0, 10);
  m.GroupSet(2, 3, 3);
  m.GroupSet(9, 20, 30);
  m.FindGroup(5)->SetVolume(500);
  m.FindGroup(2)->SetVolume(500);
  EXPECT_EQ(m.EffectiveVolume(3, 1000), 250);
  EXPECT_EQ(m.EffectiveVolume(4, 1000), 500);
  EXPECT_EQ(m.EffectiveVolume(40, 1000), 1000);
  // Each step truncates: 333 * 333 / 1000 = 110.889 -> 110, then * 999 -> 109.89 -> 109.
  m.FindGroup(5)->SetVolume(333);
  m.FindGroup(2)->SetVolume(333);
  EXPECT_EQ(m.EffectiveVolume(3, 999), 109);
  // Volumes past the range saturate; the level handed on is clamped.
  m.FindGroup(9)->SetVolume(2000000);
  // 2000000 * 2000000 / 1000 is 4e9, past int32, so the product saturates with the sign of the
  // result.
  EXPECT_EQ(m.EffectiveVolume(25, 2000000), INT32_MAX);
  EXPECT_EQ(m.EffectiveVolume(25, -2000000), INT32_MIN);
  EXPECT_EQ(SoundAttenuation(INT32_MIN / 1000.0, true), -10000);
  m.FindGroup(2)->SetSilent(1);
  // Silencing group 2 zeroes only the slots it holds; slot 4 keeps group 5's 333.
  EXPECT_EQ(m.EffectiveVolume(3, 1000), 0);
  EXPECT_EQ(m.EffectiveVolume(4, 1000), 333);
}

TEST(SoundGroupTest, GroupSetKeepsStateAndFadesOvershoot) {
  classSoundManager m;
  EXPECT_TRUE(m.GroupSet(1, 0, 9));
  classSoundGroup* g = m.FindGroup(1);
  g->SetVolume(400);
  g->SetSilent(1);
  g->SetAutomodeSkip(4);
  // Redefining an existing group answers false, moves its range and keeps its volume, silence and
  // skip flags; the range includes its last number.
  EXPECT_FALSE(m.GroupSet(1, 5, 6));
  EXPECT_EQ(g->first, 5);
  EXPECT_EQ(g->last, 6);
  EXPECT_EQ(g->volume, 400);
  EXPECT_EQ(g->silent, 1);
  EXPECT_EQ(g->automode_skip, 4u);
  EXPECT_TRUE(m.GroupContains(1, 6));
  EXPECT_FALSE(m.GroupContains(1, 7));
  EXPECT_FALSE(m.GroupContains(2, 6));

  // A silent group takes a fade's volume at once.
  g->VolumeToFade(700, 1000);
  EXPECT_EQ(g->volume, 700);
  EXPECT_EQ(g->fade_step, 0.0);
  g->SetSilent(0);
  EXPECT_TRUE(g->Tick(100));   // the change is reported once
  EXPECT_FALSE(g->Tick(100));

  // 1000 -> 0 over 300 ms in 100 ms ticks passes the target, then ends on it.
  g->SetVolume(1000);
  g->Tick(0);
  g->VolumeToFade(0, 300);
  std::vector<int32_t> seen;
  while (g->Tick(100)) seen.push_back(g->volume);
  // Each tick subtracts 1000 / 300 * 100 = 333.33 and stores a truncated int: 666, then 332, then
  // -1.33 truncated to -1, and the next tick ends on the target.
  EXPECT_EQ(seen, (std::vector<int32_t>{666, 332, -1, 0}));
  // ms 0 completes on the next tick.
  g->VolumeToFade(600, 0);
  g->Tick(100);
  g->Tick(100);
  EXPECT_EQ(g->volume, 600);
  // Setting the volume completes a running fade first, then stores.
  g->VolumeToFade(100, 1000);
  g->fade_target = 100;
  EXPECT_EQ(g->SetVolume(900), 900);
  EXPECT_EQ(g->fade_step, 0.0);
  EXPECT_EQ(g->volume, 900);
}

class SoundManagerTest : public ::testing::Test {
 protected:
  SoundManagerTest() {
    ArchiveResetForTests();
    DirectSoundStart();
    dir.Write("long.wav", ConstantWave(44100 * 3, 1000));  // 3 s
    dir.Write("voice.wav", ConstantWave(44100, 1000));     // 1 s
  }
  ~SoundManagerTest() override {
    m.Clear();
    DirectSoundStop();
    ArchiveResetForTests();
    SoundVolumeLogFlag = false;
  }
  // Loads and plays slot n and fails the test if Play does; loop selects whether the sound
  // repeats.
  classSoundSlot* Playing(int32_t n, const char* file, bool loop) {
    classSoundSlot* s = m.GetSlot(n);
    s->Load(file);
    s->loop = loop ? 1 : 0;
    EXPECT_TRUE(s->Play());
    return s;
  }
  int32_t Attenuation(classSoundSlot* s) {
    // 1 is not a valid attenuation, so a failed read stands out.
    int32_t att = 1;
    EXPECT_TRUE(s->buffer && AudioBufferGetVolume(s->buffer->handle, &att));
    return att;
  }
  // Advances the clock and ticks as the update thread does.
  void Tick(uint32_t ms = 100) {
    clock.Advance(ms);
    m.Tick(ms);
  }

  VirtualClock clock{1000};
  ScratchDir dir;
  classSoundManager m;
};

TEST_F(SoundManagerTest, SlotsByNumber) {
  classSoundSlot* a = m.GetSlot(4);
  EXPECT_EQ(m.GetSlot(4), a);
  EXPECT_EQ(m.FindSlot(4), a);
  EXPECT_EQ(a->volume, 1000);
  EXPECT_EQ(m.FindSlot(5), nullptr);
  // A tab-separated list makes one part per name, missing files included, and reads back
  // unchanged.
  a->Load("long.wav\tvoice.wav\tmissing.wav");
  EXPECT_EQ(a->parts.size(), 3u);
  EXPECT_EQ(a->GetFileList(), "long.wav\tvoice.wav\tmissing.wav");
  a->Load("");
  EXPECT_TRUE(a->parts.empty());
  EXPECT_FALSE(a->Play());
  // A fading deletion hides the slot at once; a new one goes to the front.
  a = Playing(4, "long.wav", true);
  a->DeleteToFade(300);
  EXPECT_EQ(m.FindSlot(4), nullptr);
  classSoundSlot* b = m.GetSlot(4);
  EXPECT_NE(b, a);
  EXPECT_EQ(m.slots.front().get(), b);
  EXPECT_EQ(m.slots.size(), 2u);
  // Fading from 1000 to 0 over 300 ms reaches 0 on the third 100 ms tick.
  for (int i = 0; i < 3; ++i) Tick();
  EXPECT_EQ(a->volume, 0);
  EXPECT_EQ(m.slots.size(), 2u);  // 0 reached on the third tick, the stop one tick later
  Tick();
  EXPECT_EQ(m.slots.size(), 1u);
  EXPECT_EQ(m.slots.front().get(), b);
  m.DeleteSlot(4);
  EXPECT_TRUE(m.slots.empty());
}

TEST_F(SoundManagerTest, StopFadeRestoresTheVolume) {
  classSoundSlot* s = Playing(1, "long.wav", true);
  s->volume = 800;
  s->ApplyVolume();
  // A looping slot reports play state 2; a sound played once reports 1, and a stopped one 0.
  EXPECT_EQ(s->GetPlayState(), 2);
  s->StopToFade(1000);
  std::vector<int32_t> volumes;
  for (int i = 0; i < 10; ++i) {
    Tick();
    volumes.push_back(s->volume);
  }
  // 800 over 1000 ms falls by 80 per 100 ms tick.
  EXPECT_EQ(volumes, (std::vector<int32_t>{720, 640, 560, 480, 400, 320, 240, 160, 80, 0}));
  EXPECT_EQ(s->GetPlayState(), 2);
  EXPECT_EQ(Attenuation(s), -10000);
  Tick();
  EXPECT_EQ(s->GetPlayState(), 0);
  // The stop after a stop fade gives back the volume the fade started from.
  EXPECT_EQ(s->volume, 800);
  EXPECT_EQ(s->fade_step, 0.0);
}

TEST_F(SoundManagerTest, FadeUpReachesTargetAndAppliesLogCurve) {
  SoundVolumeLogFlag = true;
  classSoundSlot* s = Playing(2, "long.wav", true);
  s->volume = 0;
  s->VolumeToFade(1000, 1000);
  int ticks = 0;
  while (s->volume < 1000 && ticks < 50) {
    Tick();
    ++ticks;
  }
  // Going from 0 to 1000 over 1000 ms takes ten ticks, and the step is cleared one tick after the
  // target is reached.
  EXPECT_EQ(ticks, 10);
  EXPECT_NE(s->fade_step, 0.0);
  Tick();
  EXPECT_EQ(s->fade_step, 0.0);
  m.GroupSet(1, 0, 5);
  m.GroupSet(2, 2, 2);
  m.FindGroup(1)->SetVolume(500);
  m.FindGroup(2)->SetVolume(500);
  Tick();
  // Groups 1 and 2 both hold slot 2, so 1000 * 0.5 * 0.5 gives level 250.
  EXPECT_EQ(Attenuation(s), -1505);  // 250 on the log curve
  SoundVolumeLogFlag = false;
  m.FindGroup(2)->SetVolume(500);
  Tick();
  EXPECT_EQ(Attenuation(s), -7500);
  // A silent group silences the slot; un-silencing gives the volume back.
  m.FindGroup(1)->SetSilent(1);
  Tick();
  EXPECT_EQ(Attenuation(s), -10000);
  m.FindGroup(1)->SetSilent(0);
  Tick();
  EXPECT_EQ(Attenuation(s), -7500);
}

TEST_F(SoundManagerTest, DeleteFadeFromVolumeZeroStillEnds) {
  classSoundSlot* s = Playing(3, "long.wav", true);
  s->volume = 0;
  s->DeleteToFade(500);
  // From volume 0 the fade still runs, and the slot is gone after one tick.
  EXPECT_NE(s->fade_step, 0.0);
  Tick();
  EXPECT_TRUE(m.slots.empty());
  classSoundSlot* t = Playing(3, "long.wav", true);
  t->volume = 0;
  t->StopToFade(0);
  Tick();
  EXPECT_EQ(t->GetPlayState(), 0);
}

TEST_F(SoundManagerTest, StopWaitSleepsOnlyForPositiveTimes) {
  classSoundSlot* s = Playing(1, "long.wav", true);
  uint32_t t0 = clock.Now();
  // A negative time does not wait; it marks the slot to stop at its fade's end, which happens
  // within two ticks.
  s->StopWait(-1);
  EXPECT_EQ(clock.Now(), t0);
  EXPECT_EQ(s->stop_at_fade_end, 1);
  Tick();
  Tick();
  EXPECT_EQ(s->GetPlayState(), 0);
  s->Play();
  t0 = clock.Now();
  s->StopWait(300);
  // A positive time waits on the virtual clock for exactly that many ms.
  EXPECT_EQ(clock.Now() - t0, 300u);
  s->StopWait(0);
  EXPECT_EQ(s->GetPlayState(), 0);
  EXPECT_EQ(s->stop_at_fade_end, 0);
}

TEST_F(SoundManagerTest, VoiceLowersTargetGroups) {
  m.GroupSet(1, 0, 9);    // voices
  m.GroupSet(2, 20, 29);  // music
  m.GroupSet(3, 30, 39);  // effects, already fading
  int32_t voice_ids[] = {1};
  int32_t targets[] = {2, 3, 7};
  m.SetVoiceGroups(voice_ids, 1);
  // Sounds in group 1 played once count as voices, and groups 2, 3 and 7 are lowered while one
  // plays; a restrain volume of 1000 keeps this off.
  m.SetRestrainTargets(targets, 3);
  classSoundSlot* music = Playing(20, "long.wav", true);
  Tick();
  EXPECT_EQ(m.FindGroup(2)->volume, 1000);  // ducking is off at 1000
  m.SetRestrainVolume(300);
  Playing(5, "voice.wav", true);  // a looping sound is no voice
  Tick();
  EXPECT_EQ(m.FindGroup(2)->volume, 1000);
  m.DeleteSlot(5);
  Playing(5, "voice.wav", false);
  m.FindGroup(3)->VolumeToFade(800, 10000);
  std::vector<int32_t> down;
  for (int i = 0; i < 3; ++i) {
    Tick();
    down.push_back(m.FindGroup(2)->volume);
  }
  // Lowering from 1000 to 300 goes 350 per tick; the later rise goes 140 per tick.
  EXPECT_EQ(down, (std::vector<int32_t>{650, 300, 300}));
  // Group 3's fade to 800 over 10 s moves 2 per tick, so three ticks give 994.
  EXPECT_EQ(m.FindGroup(3)->volume, 994);  // its own fade was left alone
  // 300 on the linear curve is -7000.
  EXPECT_EQ(Attenuation(music), 300 * 10 - 10000);
  for (int i = 0; i < 6; ++i) Tick();
  EXPECT_EQ(m.FindSlot(5)->GetPlayState(), 1);
  std::vector<int32_t> up;  // the voice ends after 1 s, on the first of these ticks
  for (int i = 0; i < 6; ++i) {
    Tick();
    up.push_back(m.FindGroup(2)->volume);
  }
  EXPECT_EQ(up, (std::vector<int32_t>{440, 580, 720, 860, 1000, 1000}));
  // Ducking switched off while lowered leaves the groups lowered.
  m.DeleteSlot(5);
  Playing(5, "voice.wav", false);
  Tick();
  Tick();
  m.SetRestrainVolume(1000);
  m.DeleteSlot(5);
  Tick();
  EXPECT_EQ(m.FindGroup(2)->volume, 300);
}

TEST_F(SoundManagerTest, KeyinStopAndSkipFlags) {
  m.GroupSet(1, 0, 9);
  m.GroupSet(2, 10, 19);
  m.GroupSet(4, 20, 29);
  m.FindGroup(1)->SetAutomodeSkip(kSoundSkipBoth);
  m.FindGroup(2)->SetAutomodeSkip(kSoundSkipKeyinStop);
  m.FindGroup(4)->SetAutomodeSkip(kSoundSkipNoStart | 8);
  struct Case {
    int32_t n;
    bool keyin, skip;
  };
  for (Case c : {Case{5, true, true}, Case{15, true, false}, Case{25, false, true}, Case{35, false, false}}) {
    // Slot 5 is in group 1 with both flags, 15 in group 2 with keyin stop only, 25 in group 4,
    // whose flags hold no keyin stop, and 35 in no group.
    EXPECT_EQ(m.IsKeyinStopSlot(c.n), c.keyin) << c.n;
    EXPECT_EQ(m.IsSkipSilentSlot(c.n), c.skip) << c.n;
  }
  EXPECT_FALSE(m.IsKeyinStopPlaying());
  classSoundSlot* voice = Playing(15, "voice.wav", false);
  classSoundSlot* looped = Playing(16, "long.wav", true);
  classSoundSlot* other = Playing(25, "voice.wav", false);
  // Only the sound played once counts: the looping slot 16 in the same group does not, and
  // silencing the group hides both.
  EXPECT_TRUE(m.IsKeyinStopPlaying());
  m.FindGroup(2)->SetSilent(1);
  EXPECT_FALSE(m.IsKeyinStopPlaying());
  m.FindGroup(2)->SetSilent(0);
  m.FadeOutKeyinStop(100);
  // Only the sound played once is marked to stop at its fade's end.
  EXPECT_EQ(voice->stop_at_fade_end, 1);
  EXPECT_EQ(looped->stop_at_fade_end, 0);
  EXPECT_EQ(other->stop_at_fade_end, 0);
  Tick();
  Tick();
  EXPECT_EQ(voice->GetPlayState(), 0);
  EXPECT_FALSE(m.IsKeyinStopPlaying());
}

TEST_F(SoundManagerTest, SkipSilencesGroupThree) {
  struct Case {
    int32_t option;
    bool silenced;
  };
  for (Case c : {Case{0, true}, Case{7, true}, Case{-1, false}}) {
    SCOPED_TRACE(c.option);
    classSoundManager local;
    local.GroupSet(3, 0, 9);
    local.GroupSet(7, 0, 9);
    // Options 0 and 7 silence group 3 while skipping, and -1 does not; group 7 is never touched,
    // and ending the skip clears both the silence and the latch.
    SoundSkipSilentUpdate(local, c.option, true);
    EXPECT_EQ(local.FindGroup(3)->silent, c.silenced ? 1 : 0);
    EXPECT_EQ(local.FindGroup(7)->silent, 0);
    SoundSkipSilentUpdate(local, c.option, false);
    EXPECT_EQ(local.FindGroup(3)->silent, 0);
    EXPECT_EQ(SoundSkipSilentLatch, 0);
  }
  // A group the script silenced itself is left silent after skipping.
  m.GroupSet(3, 0, 9);
  m.FindGroup(3)->SetSilent(1);
  SoundSkipSilentUpdate(m, 0, true);
  SoundSkipSilentUpdate(m, 0, false);
  // Silence the script set before the skip survives the skip's end.
  EXPECT_EQ(m.FindGroup(3)->silent, 1);
}

TEST_F(SoundManagerTest, CloneFadesOutUnseen) {
  classSoundSlot* s = Playing(8, "voice.wav", false);
  s->volume = 200;
  classSoundSlot* c = m.CloneSlot(*s);
  EXPECT_EQ(m.slots.back().get(), c);
  // The clone is appended at the back with volume 1000, not the original's 200, and is playing,
  // while FindSlot still finds the original.
  EXPECT_EQ(c->volume, 1000);
  EXPECT_EQ(c->GetPlayState(), 1);
  EXPECT_EQ(m.FindSlot(8), s);
  for (int i = 0; i < 11; ++i) Tick();  // the clone ends after 1 s
  EXPECT_EQ(m.slots.size(), 2u);        // only removed on a tick with a change
  // A zero-length fade on the original gives the next tick a change, and that tick removes the
  // ended clone.
  s->VolumeToFade(300, 0);
  Tick();
  EXPECT_EQ(m.slots.size(), 1u);
  EXPECT_EQ(m.slots.front().get(), s);
}

}  // namespace
