// MIDI music: a file from the working folder is synthesised into the sound
// device, starts again when it ends, and stops for good on a stop.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "audio/midi.h"
#include "midi_fixtures.h"
#include "platform/audio_device.h"
#include "platform/clock.h"
#include "platform/midi_synth.h"
#include "scratch_dir.h"

namespace {

int32_t Peak(const std::vector<int16_t>& samples) {
  int32_t peak = 0;
  for (int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int32_t>(s)));
  return peak;
}

// Waits (real time, bounded) until the condition holds.
template <typename F>
bool Eventually(F f) {
  for (int i = 0; i < 3000; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return f();
}

class Midi : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AudioDeviceOpen(AudioDeviceKind::kHeadless));
    AudioHeadlessTakeMixdown();
    dir.Write("song.mid", TinyMidiFile());
    dir.Write("Not.mid", std::string("RIFF this is not a song"));
  }
  void TearDown() override {
    MidiSequencerStop();
    AudioHeadlessSetMixdown(false);
    AudioHeadlessTakeMixdown();
    AudioDeviceClose();
  }
  VirtualClock clock{1000};
  ScratchDir dir;
};

TEST_F(Midi, FilesThatCannotPlayLeaveNothingOpen) {
  for (const char* name : {"missing.mid", "not.mid", ""}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(MidiSequencerPlay(name));
    EXPECT_EQ(MidiSequencerGetState().device_id, kMidiDeviceNone);
    EXPECT_EQ(MidiSequencerGetState().file_name, "");
  }
  EXPECT_TRUE(AudioHeadlessCallLog().empty() || AudioHeadlessCallLog().back().find("create") == std::string::npos);
}

TEST_F(Midi, PlaysAudiblyRestartsAtItsEndAndStops) {
  if (!MidiSynthAvailable()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  AudioHeadlessSetMixdown(true);
  const uint32_t replays = MidiSequencerReplayCount();
  ASSERT_TRUE(MidiSequencerPlay("SONG.MID"));  // the name matches in any case
  const MidiSequencerState first = MidiSequencerGetState();
  EXPECT_NE(first.device_id, kMidiDeviceNone);
  EXPECT_EQ(first.file_name, "SONG.MID");

  // The half-second note ends; the song is opened again under a new id.
  ASSERT_TRUE(Eventually([&] { return MidiSequencerReplayCount() >= replays + 2; }));
  const MidiSequencerState again = MidiSequencerGetState();
  EXPECT_NE(again.device_id, first.device_id);
  EXPECT_EQ(again.file_name, "SONG.MID");

  MidiSequencerStop();
  EXPECT_EQ(MidiSequencerGetState().device_id, kMidiDeviceNone);
  const std::vector<int16_t> mix = AudioHeadlessTakeMixdown();
  EXPECT_GT(mix.size(), 44100u);  // more than the half-second note went by
  EXPECT_GT(Peak(mix), 1000);

  // After the stop nothing plays and nothing starts again.
  const uint32_t stopped = MidiSequencerReplayCount();
  clock.Advance(3000);
  EXPECT_EQ(Peak(AudioHeadlessTakeMixdown()), 0);
  EXPECT_EQ(MidiSequencerReplayCount(), stopped);
  EXPECT_EQ(MidiSequencerGetState().device_id, kMidiDeviceNone);
}

// What the device played, looked at in windows of kWindowMs: where sound
// starts after silence, and the longest silence between two sounds. A sound
// starts only after kSilenceMs of silence: a fading note whose last peaks
// dip under the threshold and back for a window or two goes on sounding.
// (Where a tail crosses the threshold moves by a few milliseconds with what
// the synthesiser played before in the same process; counting each crossing
// as a start made the result depend on the tests run before this one.)
struct Loudness {
  static constexpr uint32_t kWindowMs = 5;
  static constexpr int32_t kSilent = 64;  // a peak below this is silence
  static constexpr uint32_t kSilenceMs = 20;
  std::vector<uint32_t> onsets_ms;
  uint32_t longest_gap_ms = 0;
};

Loudness Measure(const std::vector<int16_t>& mix) {
  constexpr size_t kWindowSamples = size_t{kAudioOutputRate} * Loudness::kWindowMs / 1000 * 2;
  Loudness out;
  uint32_t silent_run = Loudness::kSilenceMs;  // the recording starts in silence
  for (size_t at = 0; at + kWindowSamples <= mix.size(); at += kWindowSamples) {
    const uint32_t ms = static_cast<uint32_t>(at / 2 * 1000 / kAudioOutputRate);
    const bool loud =
        Peak(std::vector<int16_t>(mix.begin() + at, mix.begin() + at + kWindowSamples)) >= Loudness::kSilent;
    if (loud && silent_run >= Loudness::kSilenceMs) {
      if (!out.onsets_ms.empty()) out.longest_gap_ms = std::max(out.longest_gap_ms, silent_run);
      out.onsets_ms.push_back(ms);
    }
    silent_run = loud ? 0 : silent_run + Loudness::kWindowMs;
  }
  return out;
}

// A song of a half-second note and a half-second rest is heard again each
// second: the silence at its loop point is its own rest and no more.
TEST_F(Midi, LoopingSongStartsAgainRightAfterItsLastEvent) {
  if (!MidiSynthAvailable()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  constexpr uint32_t kSongMs = 1000, kRestMs = 500, kSlackMs = 50, kRecordMs = 6000;
  dir.Write("rest.mid", TinyMidiFile(1, 1));
  AudioHeadlessSetMixdown(true);
  ASSERT_TRUE(MidiSequencerPlay("rest.mid"));
  std::vector<int16_t> mix;
  ASSERT_TRUE(Eventually([&] {
    const std::vector<int16_t> more = AudioHeadlessTakeMixdown();
    mix.insert(mix.end(), more.begin(), more.end());
    return mix.size() >= size_t{kAudioOutputRate} * 2 * kRecordMs / 1000;
  }));
  MidiSequencerStop();

  const Loudness heard = Measure(mix);
  ASSERT_GE(heard.onsets_ms.size(), 5u);
  EXPECT_LT(heard.longest_gap_ms, kRestMs + kSlackMs);
  for (size_t i = 1; i < heard.onsets_ms.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(heard.onsets_ms[i] - heard.onsets_ms[i - 1], kSongMs, kSlackMs);
  }
}

TEST_F(Midi, PlayingAnotherFileReplacesTheFirst) {
  if (!MidiSynthAvailable()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  dir.Write("long.mid", TinyMidiFile(8));
  ASSERT_TRUE(MidiSequencerPlay("song.mid"));
  const uint32_t id = MidiSequencerGetState().device_id;
  ASSERT_TRUE(MidiSequencerPlay("long.mid"));
  EXPECT_NE(MidiSequencerGetState().device_id, id);
  EXPECT_EQ(MidiSequencerGetState().file_name, "long.mid");
  // A replay asks for the kept file again.
  MidiSequencerReplay();
  EXPECT_EQ(MidiSequencerGetState().file_name, "long.mid");
  MidiSequencerStop();
  MidiSequencerReplay();  // nothing kept: nothing opens
  EXPECT_EQ(MidiSequencerGetState().device_id, kMidiDeviceNone);
}

}  // namespace
