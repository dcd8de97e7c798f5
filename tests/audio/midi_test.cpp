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
  EXPECT_GT(mix.size(), 44100u * 2);  // more than a second went by
  EXPECT_GT(Peak(mix), 1000);

  // After the stop nothing plays and nothing starts again.
  const uint32_t stopped = MidiSequencerReplayCount();
  clock.Advance(3000);
  EXPECT_EQ(Peak(AudioHeadlessTakeMixdown()), 0);
  EXPECT_EQ(MidiSequencerReplayCount(), stopped);
  EXPECT_EQ(MidiSequencerGetState().device_id, kMidiDeviceNone);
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
