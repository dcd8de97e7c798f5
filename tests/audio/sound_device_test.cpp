/*
 * Drives the audio device layer through its headless kind, where a VirtualClock moves the buffer
 * cursors and a call log and an optional mixdown record what the device was asked to do. The
 * fixture opens the headless device and clears the log before each test. Afterwards it switches
 * mixdown off and drains it before closing, so no mixed samples or log lines reach the next test.
 * The tests cover cursor motion, write wrapping and volume limits, the summing mixer, resampling
 * quality, the device kind that opens nothing, and the SDL backend on its dummy driver.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/audio_device.h"
#include "platform/clock.h"
#include "tests/audio/sound_fixtures.h"

namespace {

// Builds a PCM format (tag 1) from channels, rate and bit depth and derives the rest: stereo
// 16-bit gives a block_align of 4 bytes and 44100 * 4 = 176400 bytes per second.
PcmFormat Format(uint16_t channels, uint32_t rate, uint16_t bits) {
  PcmFormat f;
  f.format_tag = 1;
  f.channels = channels;
  f.samples_per_sec = rate;
  f.block_align = uint16_t(channels * bits / 8);
  f.avg_bytes_per_sec = rate * f.block_align;
  f.bits_per_sample = bits;
  return f;
}

// Count is in samples, not frames; each sample goes out low byte first, so 100 becomes 0x64, 0x00.
std::vector<uint8_t> Samples16(size_t count, int16_t value) {
  std::vector<uint8_t> b;
  for (size_t i = 0; i < count; ++i) {
    b.push_back(uint8_t(value));
    b.push_back(uint8_t(uint16_t(value) >> 8));
  }
  return b;
}

class HeadlessDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AudioDeviceOpen(AudioDeviceKind::kHeadless));
    AudioHeadlessClearCallLog();
  }
  void TearDown() override {
    AudioHeadlessSetMixdown(false);
    AudioHeadlessTakeMixdown();
    AudioDeviceClose();
  }
  VirtualClock clock{5000};
};

TEST_F(HeadlessDeviceTest, CursorsFollowTheClock) {
  AudioBufferHandle h = AudioBufferCreate(Format(2, 44100, 16), 4410 * 4);  // 0.1 s
  ASSERT_NE(h, 0u);
  // 4410 stereo frames, 17640 bytes, fill the buffer exactly.
  std::vector<uint8_t> data = Samples16(4410 * 2, 100);
  EXPECT_EQ(AudioBufferWrite(h, 0, data.data(), uint32_t(data.size())), data.size());
  uint32_t play = 1, write = 1;
  ASSERT_TRUE(AudioBufferGetCurrentPosition(h, &play, &write));
  EXPECT_EQ(play, 0u);
  EXPECT_EQ(write, 0u);  // stopped: the write cursor is the play cursor
  ASSERT_TRUE(AudioBufferPlay(h, false));
  clock.Advance(50);
  ASSERT_TRUE(AudioBufferGetCurrentPosition(h, &play, &write));
  // 50 ms at 44,100 Hz is 2205 frames of 4 bytes.
  EXPECT_EQ(play, 2205u * 4);
  EXPECT_EQ(write, (2205u + 441) * 4);  // 10 ms ahead
  bool playing = false;
  ASSERT_TRUE(AudioBufferGetStatus(h, &playing, nullptr));
  EXPECT_TRUE(playing);
  // A stop keeps the position; the next play goes on from there.
  ASSERT_TRUE(AudioBufferStop(h));
  // While stopped, these 30 ms pass without moving the play cursor.
  clock.Advance(30);
  ASSERT_TRUE(AudioBufferGetCurrentPosition(h, &play, &write));
  EXPECT_EQ(play, 2205u * 4);
  AudioBufferPlay(h, false);
  clock.Advance(60);  // past the end: a buffer that does not loop stops
  ASSERT_TRUE(AudioBufferGetStatus(h, &playing, nullptr));
  EXPECT_FALSE(playing);
  ASSERT_TRUE(AudioBufferGetCurrentPosition(h, &play, &write));
  // Resumed at frame 2205, 60 ms adds 2646 frames and passes 4410, so the buffer stops and its
  // position goes back to 0.
  EXPECT_EQ(play, 0u);
  // Looping goes round; a 22,050 Hz buffer moves at half the pace.
  AudioBufferHandle slow = AudioBufferCreate(Format(1, 22050, 16), 2205 * 2);
  AudioBufferPlay(h, true);
  AudioBufferPlay(slow, true);
  clock.Advance(150);
  AudioBufferGetCurrentPosition(h, &play, nullptr);
  // Restarted from 0, 150 ms is 6615 frames, which is 2205 past one round of 4410.
  EXPECT_EQ(play, 2205u * 4);
  // 3307 whole frames heard: 1102 past one round of 2205, and the resampler
  // holds a little more.
  AudioBufferGetCurrentPosition(slow, &play, nullptr);
  EXPECT_GE(play, 1102u * 2);
  EXPECT_LE(play, (1102u + 22050 * kAudioResampleLeadMs / 1000) * 2);
  AudioBufferRelease(h);
  AudioBufferRelease(slow);
  // A released handle no longer answers a status query.
  EXPECT_FALSE(AudioBufferGetStatus(h, &playing, nullptr));
}

TEST_F(HeadlessDeviceTest, WritesWrapAndVolumesOutsideTheRangeAreRejected) {
  AudioBufferHandle h = AudioBufferCreate(Format(2, 44100, 16), 16);
  ASSERT_NE(h, 0u);
  uint8_t bytes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_EQ(AudioBufferWrite(h, 28, bytes, 12), 12u);  // at 12, wrapping after 4 bytes
  // A write longer than the 16-byte buffer is refused whole and leaves no line in the log, unlike
  // the rejected volumes below.
  EXPECT_EQ(AudioBufferWrite(h, 0, bytes, 17), 0u);
  int32_t att = 1;
  // Volume is an attenuation from 0 down to -10000; values outside that range are refused, and the
  // last accepted value stays.
  EXPECT_TRUE(AudioBufferSetVolume(h, -2500));
  EXPECT_FALSE(AudioBufferSetVolume(h, 1));
  EXPECT_FALSE(AudioBufferSetVolume(h, -10001));
  ASSERT_TRUE(AudioBufferGetVolume(h, &att));
  EXPECT_EQ(att, -2500);
  AudioBufferRelease(h);
  // Each log line is the handle, then the call; a create line gives rate, channels, bits and size.
  const std::vector<std::string> expect = {
      std::to_string(h) + " create 44100 2 16 16", std::to_string(h) + " write 12 12",
      std::to_string(h) + " volume -2500",        std::to_string(h) + " volume 1 rejected",
      std::to_string(h) + " volume -10001 rejected", std::to_string(h) + " release"};
  EXPECT_EQ(AudioHeadlessCallLog(), expect);
  // Formats the mixer cannot play are refused.
  EXPECT_EQ(AudioBufferCreate(Format(3, 44100, 16), 600), 0u);
  EXPECT_EQ(AudioBufferCreate(Format(2, 44100, 24), 600), 0u);
  EXPECT_EQ(AudioBufferCreate(Format(2, 44100, 16), 0), 0u);
  PcmFormat odd = Format(2, 44100, 16);
  odd.block_align = 3;
  // A block_align that does not match channels * bits / 8 (4 here) is refused too.
  EXPECT_EQ(AudioBufferCreate(odd, 600), 0u);
}

TEST_F(HeadlessDeviceTest, MixdownSumsConvertsAndClamps) {
  AudioHeadlessSetMixdown(true);
  AudioBufferHandle stereo = AudioBufferCreate(Format(2, 44100, 16), 441 * 4);
  std::vector<uint8_t> lr;
  for (int i = 0; i < 441; ++i) {
    auto a = Samples16(1, 1000), b = Samples16(1, -1000);
    lr.insert(lr.end(), a.begin(), a.end());
    lr.insert(lr.end(), b.begin(), b.end());
  }
  AudioBufferWrite(stereo, 0, lr.data(), uint32_t(lr.size()));
  AudioBufferHandle mono8 = AudioBufferCreate(Format(1, 44100, 8), 441);
  std::vector<uint8_t> m(441, 128 + 10);  // (138 - 128) << 8 = 2560 on both sides
  AudioBufferWrite(mono8, 0, m.data(), 441);
  AudioBufferSetVolume(mono8, -2000);  // gain 0.1
  AudioBufferHandle loud = AudioBufferCreate(Format(1, 44100, 16), 441 * 2);
  std::vector<uint8_t> l = Samples16(441, 32000);
  AudioBufferWrite(loud, 0, l.data(), uint32_t(l.size()));
  AudioBufferHandle silent = AudioBufferCreate(Format(1, 44100, 16), 441 * 2);
  AudioBufferWrite(silent, 0, l.data(), uint32_t(l.size()));
  // At -10000 this buffer adds nothing to the mix, though it holds samples of 32000.
  AudioBufferSetVolume(silent, -10000);

  // Draining here leaves only the 30 ms after these plays in out.
  AudioHeadlessTakeMixdown();
  AudioBufferPlay(stereo, false);
  AudioBufferPlay(mono8, false);
  AudioBufferPlay(silent, false);
  clock.Advance(10);  // 441 frames
  AudioBufferPlay(loud, false);
  AudioBufferPlay(stereo, false);  // ended: starts over
  clock.Advance(10);
  clock.Advance(10);
  std::vector<int16_t> out = AudioHeadlessTakeMixdown();
  // Three 10 ms blocks of 441 stereo frames.
  ASSERT_EQ(out.size(), 441u * 2 * 3);
  // The stereo ±1000 plus the 8-bit buffer's 256 on each side.
  EXPECT_NEAR(out[0], 1000 + 256, 1);
  EXPECT_NEAR(out[1], -1000 + 256, 1);
  EXPECT_NEAR(out[440 * 2], 1000 + 256, 1);
  EXPECT_EQ(out[441 * 2], 32767);      // 1000 + 32000 clamps
  EXPECT_EQ(out[441 * 2 + 1], 31000);  // -1000 + 32000
  EXPECT_EQ(out[882 * 2], 0);          // everything ended
  EXPECT_EQ(out[882 * 2 + 1], 0);
}

TEST(AudioDeviceTest, NoneOpensNothing) {
  EXPECT_FALSE(AudioDeviceOpen(AudioDeviceKind::kNone));
  EXPECT_FALSE(AudioDeviceIsOpen());
  EXPECT_STREQ(AudioDeviceName(), "");
  // With no device open, creating a buffer answers 0 even for a valid format.
  EXPECT_EQ(AudioBufferCreate(PcmFormat{1, 2, 44100, 176400, 4, 16}, 400), 0u);
}

#if ZUVO_HAVE_SDL2
TEST(AudioDeviceTest, SdlDummyDriverPlays) {
  // SDL's dummy driver runs the audio callback without sound hardware.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_TRUE(AudioDeviceOpen(AudioDeviceKind::kSdl));
  EXPECT_STREQ(AudioDeviceName(), "sdl");
  // One second of 16-bit stereo at 44.1 kHz; the loop below polls up to 500 times, 10 ms apart,
  // for the play cursor to leave 0.
  AudioBufferHandle h = AudioBufferCreate(PcmFormat{1, 2, 44100, 176400, 4, 16}, 176400);
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(AudioBufferPlay(h, true));
  uint32_t play = 0;
  for (int i = 0; i < 500 && play == 0; ++i) {
    SleepMs(10);
    AudioBufferGetCurrentPosition(h, &play, nullptr);
  }
  EXPECT_GT(play, 0u);  // the callback mixes
  AudioDeviceClose();
  EXPECT_FALSE(AudioDeviceIsOpen());
  unsetenv("SDL_AUDIODRIVER");
}
#endif

// A tone at another rate than the output's comes out clean: the mixdown of
// one second of it, away from its start and end, holds the tone and little else.
TEST_F(HeadlessDeviceTest, AToneAtAnotherRateComesOutCleanAtTheOutputRate) {
  struct Case {
    uint32_t rate;
    double hz;
  } cases[] = {{48000, 1000}, {48000, 3000}, {22050, 1000}, {22050, 3000}, {44100, 1000}};
  constexpr double kFloorDb = 80.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz source, " + std::to_string(int(c.hz)) + " Hz tone");
    // An amplitude of 16384 is half of full scale, and c.rate frames make one second at the
    // source's own rate.
    std::vector<int16_t> tone = sound_test::Sine(c.rate, 2, c.hz, 16384, c.rate);  // one second at -6 dB
    const uint32_t bytes = uint32_t(tone.size() * 2);
    AudioBufferHandle h = AudioBufferCreate(Format(2, c.rate, 16), bytes);
    ASSERT_NE(h, 0u);
    AudioBufferWrite(h, 0, reinterpret_cast<const uint8_t*>(tone.data()), bytes);
    AudioHeadlessSetMixdown(true);
    AudioBufferPlay(h, false);
    // Mixdown is on for exactly this second, so out holds kAudioOutputRate frames whatever the
    // source rate.
    clock.Advance(1000);
    AudioHeadlessSetMixdown(false);
    std::vector<int16_t> out = AudioHeadlessTakeMixdown();
    AudioBufferRelease(h);
    ASSERT_EQ(out.size(), size_t(kAudioOutputRate) * 2);
    // The fit covers 0.8 s starting 0.1 s in, clear of the tone's start and end.
    EXPECT_GT(sound_test::ToneSnrDb(out, kAudioOutputRate / 10, kAudioOutputRate * 8 / 10, c.hz, kAudioOutputRate),
              kFloorDb);
  }
}

}  // namespace
