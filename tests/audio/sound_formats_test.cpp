// Sound files in formats the device does not play as they are: deeper or
// floating-point samples, more than two channels. They are heard at their
// own level through a slot; what cannot be played is never handed to the
// device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio/sound_manager.h"
#include "base/archive.h"
#include "platform/clock.h"
#include "scratch_dir.h"
#include "sound_fixtures.h"

using namespace sound_test;

namespace {

// A centre, side or back speaker is heard on its side(s) at this level
// before each side is brought back to full scale.
constexpr double kOffFront = 0.70710678118654752;

void PutU24(std::vector<uint8_t>& b, int32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v >> 16));
}

std::vector<uint8_t> FloatFrames(uint32_t frames, float left, float right) {
  std::vector<uint8_t> b;
  uint32_t l, r;
  std::memcpy(&l, &left, 4);
  std::memcpy(&r, &right, 4);
  for (uint32_t i = 0; i < frames; ++i) {
    PutU32(b, l);
    PutU32(b, r);
  }
  return b;
}

// Frames of one value per channel.
std::vector<uint8_t> Frames(uint32_t frames, const std::vector<int32_t>& values,
                            void (*put)(std::vector<uint8_t>&, int32_t)) {
  std::vector<uint8_t> b;
  for (uint32_t i = 0; i < frames; ++i)
    for (int32_t v : values) put(b, v);
  return b;
}

void Put16(std::vector<uint8_t>& b, int32_t v) { PutU16(b, uint16_t(v)); }

class SoundFormatsTest : public ::testing::Test {
 protected:
  SoundFormatsTest() {
    ArchiveResetForTests();
    EXPECT_TRUE(DirectSoundStart());
    AudioHeadlessClearCallLog();
  }
  ~SoundFormatsTest() override {
    m.Clear();
    AudioHeadlessSetMixdown(false);
    AudioHeadlessTakeMixdown();
    DirectSoundStop();
    ArchiveResetForTests();
  }
  // Plays the file once in slot 1 for ms and answers the mixdown.
  std::vector<int16_t> PlayFor(const std::vector<uint8_t>& file, const char* name, uint32_t ms) {
    dir.Write(name, file);
    classSoundSlot* s = m.GetSlot(1);
    s->Load(name);
    AudioHeadlessSetMixdown(true);
    EXPECT_TRUE(s->Play());
    for (uint32_t t = 0; t < ms; t += 100) {
      clock.Advance(100);
      m.Tick(100);
    }
    std::vector<int16_t> out = AudioHeadlessTakeMixdown();
    AudioHeadlessSetMixdown(false);
    return out;
  }
  static int32_t Peak(const std::vector<int16_t>& stereo, int side) {
    int32_t peak = 0;
    for (size_t i = side; i < stereo.size(); i += 2) peak = std::max(peak, std::abs(int32_t(stereo[i])));
    return peak;
  }

  VirtualClock clock{1000};
  ScratchDir dir;
  classSoundManager m;
};

// A WAVE of 0.1 s at 44.1 kHz in another sample format than 8- or 16-bit
// stereo comes out of the device at the level its samples stand for.
TEST_F(SoundFormatsTest, DeeperFloatAndSurroundWavesPlayAtTheirLevel) {
  constexpr uint32_t kFrames = 4410;
  struct Case {
    const char* what;
    std::vector<uint8_t> fmt;
    std::vector<uint8_t> data;
    int16_t left, right;
  };
  const int32_t every_speaker = 10000;
  const Case cases[] = {
      {"24-bit stereo", FmtData(1, 2, 44100, 24), Frames(kFrames, {0x200000, -0x400000}, PutU24), 8192, -16384},
      {"extensible 24-bit stereo", ExtensibleFmtData(1, 2, 44100, 24, 3),
       Frames(kFrames, {0x200000, -0x400000}, PutU24), 8192, -16384},
      {"32-bit float stereo", FmtData(3, 2, 44100, 32), FloatFrames(kFrames, 0.25f, -0.5f), 8192, -16384},
      {"5.1 with one value on every speaker", FmtData(1, 6, 44100, 16),
       Frames(kFrames, {every_speaker, every_speaker, every_speaker, every_speaker, every_speaker, every_speaker}, Put16),
       10000, 10000},
      {"5.1 with the front left speaker only", FmtData(1, 6, 44100, 16),
       Frames(kFrames, {every_speaker, 0, 0, 0, 0, 0}, Put16), int16_t(every_speaker / (1 + 2 * kOffFront)), 0},
      {"quad by its channel mask, back right only", ExtensibleFmtData(1, 4, 44100, 16, 0x33),
       Frames(kFrames, {0, 0, 0, every_speaker}, Put16), 0, int16_t(every_speaker * kOffFront / (1 + kOffFront))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int16_t> out = PlayFor(Riff("WAVE", {Chunk("fmt ", c.fmt), Chunk("data", c.data)}), "a.wav", 200);
    ASSERT_GE(out.size(), size_t(kFrames) * 2);
    EXPECT_NEAR(out[kFrames], c.left, 1);  // a frame from the middle
    EXPECT_NEAR(out[kFrames + 1], c.right, 1);
    EXPECT_EQ(out[kFrames * 2 + 2], 0);  // and the sound ended with its samples
    m.Clear();
  }
}

// What the device cannot play is not handed to it: the slot plays nothing
// and says so, and the device is never asked for a buffer.
TEST_F(SoundFormatsTest, AnUnplayableFileMakesNoBufferAndDoesNotPlay) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"ADPCM", Riff("WAVE", {Chunk("fmt ", FmtData(2, 2, 44100, 4)), Chunk("data", ConstantPcm16(100, 2, 5))})},
      {"nine channels", Riff("WAVE", {Chunk("fmt ", FmtData(1, 9, 44100, 16)), Chunk("data", ConstantPcm16(100, 9, 5))})},
      {"a rate above the device's", Riff("WAVE", {Chunk("fmt ", FmtData(1, 2, 400000, 16)), Chunk("data", ConstantPcm16(100, 2, 5))})},
      {"12-bit samples", Riff("WAVE", {Chunk("fmt ", FmtData(1, 1, 44100, 12)), Chunk("data", ConstantPcm16(100, 1, 5))})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AudioHeadlessClearCallLog();
    std::vector<int16_t> out = PlayFor(c.file, "bad.wav", 100);
    classSoundSlot* s = m.FindSlot(1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetPlayState(), 0);
    EXPECT_EQ(s->buffer, nullptr);
    EXPECT_TRUE(AudioHeadlessCallLog().empty());
    EXPECT_EQ(Peak(out, 0), 0);
    m.Clear();
  }
}

#if ZUVO_HAVE_VORBISENC
// An Ogg of eight channels (front left, centre, front right, side left,
// side right, back left, back right, low frequency) is heard as stereo: a
// tone on every speaker at the tone's level on both sides, a tone on the
// front left on the left only.
TEST_F(SoundFormatsTest, ASurroundOggIsMixedDownToStereo) {
  constexpr uint32_t kFrames = 22050;
  constexpr int16_t kAmplitude = 10000;
  const std::vector<int16_t> tone = Sine(kFrames, 1, 440.0, kAmplitude, 44100);
  struct Case {
    const char* what;
    bool every_speaker;
  } cases[] = {{"every speaker", true}, {"front left only", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    constexpr uint32_t kChannels = 8, kLowFrequency = 7;
    std::vector<int16_t> eight(size_t(kFrames) * kChannels, 0);
    for (uint32_t i = 0; i < kFrames; ++i)
      for (uint32_t ch = 0; ch < kChannels; ++ch)
        if (c.every_speaker ? ch != kLowFrequency : ch == 0) eight[i * kChannels + ch] = tone[i];
    std::vector<uint8_t> ogg = EncodeOgg(eight, kChannels, 44100);
    ASSERT_FALSE(ogg.empty());
    std::vector<int16_t> out = PlayFor(ogg, "eight.ogg", 700);
    ASSERT_GE(out.size(), size_t(kFrames) * 2);
    ASSERT_NE(m.FindSlot(1)->buffer, nullptr);
    EXPECT_EQ(m.FindSlot(1)->buffer->format.channels, 2);
    const int32_t left = Peak(out, 0), right = Peak(out, 1);
    if (c.every_speaker) {
      EXPECT_NEAR(left, kAmplitude, kAmplitude / 10);
      EXPECT_NEAR(right, kAmplitude, kAmplitude / 10);
    } else {
      EXPECT_NEAR(left, kAmplitude / (1 + 3 * kOffFront), kAmplitude / 20);  // beside centre, side and back
      EXPECT_LT(right, left / 20);  // what the codec lets through
    }
    m.Clear();
  }
}
#endif

}  // namespace
