/*
 * Drives a sound manager over a headless audio device and a virtual clock, checking streamed and
 * static playback, tab-separated part lists, looping, the sound thread and a start without a
 * device. The fixture resets the archive index, starts the device and clears its call log before
 * each test, and clears the manager and stops the device after it. Tick advances the clock and the
 * manager by the same milliseconds, so the device's play position and the manager's timing agree.
 * Writes reads back the buffer writes a refill made, and the mixdown, when switched on, captures
 * the samples the device played.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "audio/sound_manager.h"
#include "audio/sound_thread.h"
#include "base/archive.h"
#include "platform/clock.h"
#include "scratch_dir.h"
#include "sound_fixtures.h"

using namespace sound_test;

namespace {

class SoundStreamTest : public ::testing::Test {
 protected:
  SoundStreamTest() {
    ArchiveResetForTests();
    EXPECT_TRUE(DirectSoundStart());
    AudioHeadlessClearCallLog();
  }
  ~SoundStreamTest() override {
    m.Clear();
    AudioHeadlessSetMixdown(false);
    // Switching the mixdown off and taking what it held leaves no captured samples behind for the
    // next test.
    AudioHeadlessTakeMixdown();
    DirectSoundStop();
    ArchiveResetForTests();
  }
  void Tick(uint32_t ms = 100) {
    clock.Advance(ms);
    m.Tick(ms);
  }
  std::vector<std::string> Writes() {
    std::vector<std::string> w;
    for (const std::string& line : AudioHeadlessCallLog())
      if (line.find(" write ") != std::string::npos) w.push_back(line.substr(line.find(" write ") + 1));
    return w;
  }

  VirtualClock clock{1000};
  ScratchDir dir;
  classSoundManager m;
};

TEST_F(SoundStreamTest, RingFillsInEightRefills) {
  dir.Write("ten.wav", ConstantWave(44100 * 10, 500));
  classSoundSlot* s = m.GetSlot(1);
  s->Load("ten.wav");
  s->streaming = 1;
  ASSERT_TRUE(s->Play());
  std::vector<std::string> expect;
  // Each refill writes 88200 bytes, half a second at 176400 bytes a second, so Play's eight
  // refills land at 0, 88200, 176400 and so on, filling a ring of 705600 bytes.
  for (uint32_t i = 0; i < 8; ++i) expect.push_back("write " + std::to_string(i * 88200) + " 88200");
  EXPECT_EQ(Writes(), expect);
  EXPECT_EQ(s->buffer->size, kSoundStreamBufferSize);
  EXPECT_EQ(s->buffer->written, kSoundStreamBufferSize);
  AudioHeadlessClearCallLog();
  EXPECT_TRUE(s->Refill());  // a ninth finds no room
  EXPECT_TRUE(Writes().empty());
  Tick();  // 100 ms played: that much room
  // 100 ms at 176400 bytes a second frees 17640 bytes, and they are written at the ring's start.
  EXPECT_EQ(Writes(), (std::vector<std::string>{"write 0 17640"}));
  EXPECT_EQ(s->GetPlayState(), 1);
  // A late tick refills at most half a second.
  AudioHeadlessClearCallLog();
  // 700 ms would free 123480 bytes, but the write stops at 88200, continuing from offset 17640.
  Tick(700);
  EXPECT_EQ(Writes(), (std::vector<std::string>{"write 17640 88200"}));
  // An underrun (the device passed the data) counts the whole ring as free.
  clock.Advance(2500);
  // Played so far: 100 + 700 + 2500 = 3300 ms, or 582120 bytes; written: 705600 + 17640 + 88200 =
  // 811440; free = 705600 - (811440 - 582120) = 476280.
  EXPECT_EQ(s->buffer->GetFreeSpace(), 476280u);
  clock.Advance(2000);
  // At 5300 ms, 934920 bytes have played, past the 811440 written.
  EXPECT_EQ(s->buffer->GetFreeSpace(), kSoundStreamBufferSize);
  // written is a position within the ring, so 811440 wraps to 105840.
  EXPECT_EQ(s->buffer->written, 811440u - kSoundStreamBufferSize);
}

TEST_F(SoundStreamTest, LoopsGoBackToTheLoopBackPart) {
  dir.Write("p0.wav", ConstantWave(100, 1));
  dir.Write("p1.wav", ConstantWave(100, 2));
  dir.Write("p2.wav", ConstantWave(100, 3));
  struct Case {
    uint8_t loop;
    uint32_t loop_back;
    std::vector<int> blocks;  // the value of each 400-byte block read
  };
  const Case cases[] = {
      {1, 1, {1, 2, 3, 2, 3, 2, 3, 2}},
      {1, 2, {1, 2, 3, 3, 3, 3, 3, 3}},
      {1, 0, {1, 2, 3, 1, 2, 3, 1, 2}},
      {1, 9, {1, 2, 3, 3, 3, 3, 3, 3}},  // past the list: the last part
      {0, 0, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.loop) << " " << c.loop_back);
    classSoundSlot* s = m.GetSlot(1);
    // Each 100-frame part reads as one 400-byte block.
    s->Load("p0.wav\tp1.wav\tp2.wav");
    s->loop = c.loop;
    s->loop_back_part = c.loop_back;
    std::vector<uint8_t> out(400 * 8);
    // Read in odd pieces, as refills do.
    uint32_t got = 0;
    while (got < out.size()) {
      // Pieces of 333 bytes never line up with the 400-byte parts, so reads cross part boundaries
      // and the loop point in mid-piece.
      uint32_t r = s->ReadParts(out.data() + got, std::min<uint32_t>(333, uint32_t(out.size()) - got));
      // A zero read means the list ended without looping; with loop set the buffer fills and the
      // loop ends by size.
      if (r == 0) break;
      got += r;
    }
    ASSERT_EQ(got, c.blocks.size() * 400);
    // Byte 398 lies in the block's last frame and carries the part's constant value, so a part
    // that starts early or late shows up here.
    for (size_t b = 0; b < c.blocks.size(); ++b) EXPECT_EQ(out[b * 400 + 398], c.blocks[b]) << b;
    // Deleting the slot makes the next GetSlot(1) return a fresh slot, so no setting carries over
    // between cases.
    m.DeleteSlot(1);
  }
}

TEST_F(SoundStreamTest, LoopOfEmptyPartsEnds) {
  dir.Write("p0.wav", ConstantWave(100, 1));
  classSoundSlot* s = m.GetSlot(1);
  s->Load("missing.wav\tnone.wav");
  s->loop = 1;
  uint8_t buf[1000];
  // Every part is missing, so even with loop set the read gives 0 instead of circling the list.
  EXPECT_EQ(s->ReadParts(buf, sizeof buf), 0u);
  s->Load("p0.wav\tmissing.wav");
  s->loop = 1;
  s->loop_back_part = 1;
  s->current_part = 0;  // a load keeps the current part; a play resets it
  EXPECT_EQ(s->ReadParts(buf, sizeof buf), 400u);
  // The loop goes back to part 1, which is missing, so this read ends with 0 instead of returning
  // to p0.
  EXPECT_EQ(s->ReadParts(buf, sizeof buf), 0u);
}

TEST_F(SoundStreamTest, StreamStopsAfterItsMarkedEnd) {
  dir.Write("one.wav", ConstantWave(44100, 700));
  classSoundSlot* s = m.GetSlot(1);
  s->Load("one.wav");
  s->streaming = 1;
  AudioHeadlessSetMixdown(true);
  ASSERT_TRUE(s->Play());
  EXPECT_EQ(s->buffer->end_marked, 1);
  // One second of 4-byte frames is 176400 bytes, so the whole file is written and its end marked
  // by Play itself.
  EXPECT_EQ(s->buffer->end_position, 176400);
  for (int i = 0; i < 10; ++i) {
    // Each check comes before its tick, so the last one is at 900 ms, still within the second of
    // sound.
    EXPECT_EQ(s->GetPlayState(), 1) << i;
    Tick();
  }
  Tick();  // the end passed within this tick
  EXPECT_EQ(s->GetPlayState(), 0);
  std::vector<int16_t> out = AudioHeadlessTakeMixdown();
  ASSERT_GE(out.size(), 44100u * 2 + 2);
  // Mixdown samples are stereo pairs: index 44099 * 2 is the left sample of the last frame, and
  // 44100 * 2 the first past the end.
  EXPECT_EQ(out[44099 * 2], 700);
  EXPECT_EQ(out[44100 * 2], 0);  // silence after the end
  EXPECT_EQ(out.back(), 0);
}

TEST_F(SoundStreamTest, StaticPartsPlayOneAfterAnother) {
  dir.Write("a.wav", ConstantWave(441, 100));
  dir.Write("b.wav", ConstantWave(441, 200));
  classSoundSlot* s = m.GetSlot(1);
  s->Load("a.wav\tmissing.wav\tb.wav");
  AudioHeadlessSetMixdown(true);
  ASSERT_TRUE(s->Play());
  // Only the two found parts are packed, each 441 frames of 4 bytes; the missing middle part adds
  // nothing.
  EXPECT_EQ(s->buffer->size, 441u * 4 * 2);
  Tick(30);
  std::vector<int16_t> out = AudioHeadlessTakeMixdown();
  // 30 ms at 44100 frames a second is 1323 stereo frames.
  ASSERT_EQ(out.size(), 1323u * 2);
  EXPECT_EQ(out[0], 100);
  EXPECT_EQ(out[441 * 2], 200);
  // Frame 882 follows both 441-frame parts, so it is silent and the slot has stopped.
  EXPECT_EQ(out[882 * 2], 0);
  EXPECT_EQ(s->GetPlayState(), 0);
  // Only missing files: nothing plays.
  s->Load("missing.wav\tnone.wav");
  EXPECT_TRUE(s->Play());
  // Play still reports success, though no buffer was made.
  EXPECT_EQ(s->buffer, nullptr);
  EXPECT_EQ(s->GetPlayState(), 0);
}

TEST(SoundSystemTest, SoundOffKeepsSlotsSilent) {
  VirtualClock clock(1);
  setenv("ZUVORUN_AUDIO", "none", 1);
  EXPECT_FALSE(SoundSystemStart());
  unsetenv("ZUVORUN_AUDIO");
  EXPECT_TRUE(SoundThreadRunning());  // started whatever the device did
  SoundThreadStop();  // the manager below is ticked by hand
  {
    ScratchDir dir;
    ArchiveResetForTests();
    dir.Write("a.wav", ConstantWave(441, 100));
    classSoundManager m;
    classSoundSlot* s = m.GetSlot(1);
    s->Load("a.wav");
    s->VolumeToFade(500, 1000);
    EXPECT_TRUE(s->Play());
    ASSERT_NE(s->buffer, nullptr);
    // The buffer exists without a device handle, so the play state is 0 while the playing flag
    // stays 1.
    EXPECT_EQ(s->buffer->handle, 0u);
    EXPECT_EQ(s->GetPlayState(), 0);
    EXPECT_EQ(s->playing, 1);
    m.Tick(100);
    // Fading from 1000 toward 500 over 1000 ms, 100 ms takes off 500 * 100 / 1000 = 50.
    EXPECT_EQ(s->volume, 950);
  }
  SoundSystemStop();
  EXPECT_FALSE(SoundThreadRunning());
  EXPECT_FALSE(DirectSoundIsRunning());
  ArchiveResetForTests();
}

TEST(SoundThreadTest, TicksEnabledManagersUntilStopped) {
  classSoundManager ticked;
  classSoundManager disabled;
  SoundThreadUnregister(&disabled);
  SoundThreadRegister(&disabled, 2);
  SoundThreadRegister(&disabled, 1);  // already there: keeps 2
  // The comma expression creates group 1 with GroupSet, then takes a pointer to it.
  classSoundGroup* a = (ticked.GroupSet(1, 0, 0), ticked.FindGroup(1));
  classSoundGroup* b = (disabled.GroupSet(1, 0, 0), disabled.FindGroup(1));
  // A fade this long cannot reach 0 during the test, so any tick only lowers the volume below
  // 1000.
  a->VolumeToFade(0, 1000000);
  b->VolumeToFade(0, 1000000);
  ASSERT_TRUE(SoundThreadStart());
  EXPECT_FALSE(SoundThreadStart());
  uint64_t start = SoundThreadRounds();
  // Waits for up to 1000 sleeps of 10 ms for two more rounds of the thread.
  for (int i = 0; i < 1000 && SoundThreadRounds() < start + 2; ++i) SleepMs(10);
  SoundThreadStop();
  EXPECT_FALSE(SoundThreadRunning());
  EXPECT_GE(SoundThreadRounds(), start + 2);
  // Holds the sound lock while reading volumes the thread may have changed.
  CriticalSectionGuard guard(SoundLock());
  EXPECT_LT(a->volume, 1000);
  // The manager registered with 2 was not ticked, so its fade never started.
  EXPECT_EQ(b->volume, 1000);
}

#if ZUVO_HAVE_VORBISENC
// A static list of Ogg files whose lengths are not whole seconds: each file
// starts on a frame of the one buffer, so the second plays as itself and
// not as noise.
TEST_F(SoundStreamTest, StaticOggListOfOddLengthsStaysWithinTheSourcesPeak) {
  const int16_t amplitude = 8000;
  for (uint32_t frames : {44109u, 44113u, 22051u}) {
    SCOPED_TRACE(frames);
    std::vector<uint8_t> ogg = EncodeOgg(Sine(frames, 2, 440.0, amplitude, 44100), 2, 44100);
    ASSERT_FALSE(ogg.empty());
    dir.Write("a.ogg", ogg);
    dir.Write("b.ogg", ogg);
    classSoundSlot* s = m.GetSlot(1);
    s->Load("a.ogg\tb.ogg");
    AudioHeadlessSetMixdown(true);
    ASSERT_TRUE(s->Play());
    // frames * 2 / 44 approximates the length of both files in ms; for 44109 frames that is 2004,
    // and with 200 added the loop runs 23 ticks, 2300 ms.
    for (uint32_t ms = 0; ms < frames * 2 / 44 + 200; ms += 100) Tick();
    const std::vector<int16_t> mix = AudioHeadlessTakeMixdown();
    AudioHeadlessSetMixdown(false);
    ASSERT_GE(mix.size(), size_t(frames) * 4);
    int32_t first = 0, second = 0;
    // The first frames * 2 samples belong to the first file; everything after, including the
    // trailing silence, is measured as the second.
    for (size_t i = 0; i < size_t(frames) * 2; ++i) first = std::max(first, std::abs(int32_t(mix[i])));
    for (size_t i = size_t(frames) * 2; i < mix.size(); ++i) second = std::max(second, std::abs(int32_t(mix[i])));
    EXPECT_GT(second, amplitude * 3 / 4);  // the second file is heard
    EXPECT_LE(second, amplitude * 5 / 4);  // as a sine, within the source's peak and the codec's ripple
    EXPECT_LE(first, amplitude * 5 / 4);
    // Clearing the manager frees slot 1 for the next pair of files.
    m.Clear();
  }
}
#endif

}  // namespace
