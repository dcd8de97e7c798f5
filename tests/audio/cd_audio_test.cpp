// The CD audio player keeps what it is asked for; no disc audio plays.
#include <gtest/gtest.h>

#include "audio/cd_audio.h"
#include "platform/clock.h"

namespace {

class CdAudioTest : public ::testing::Test {
 protected:
  // TearDown puts the shared CdAudio globals back to stopped, unmuted, no request, play mode 0 and
  // no recorded start times, because each test changes them and the next test would otherwise
  // start from that state.
  void TearDown() override {
    CdAudio.Stop();
    CdAudio.silent = 0;
    CdAudio.request = 0;
    CdAudioPlayMode = 0;
    CdAudioStartTime[0] = CdAudioStartTime[1] = 0;
  }
  // Built at 10000; the elapsed-time test records a start time of its Now() minus 1500.
  VirtualClock clock{10000};
};

TEST_F(CdAudioTest, PlayKeepsTheTrackAndModeOnce) {
  CdAudio.Play(4, 1);
  EXPECT_EQ(CdAudio.current_track, 4);
  EXPECT_EQ(CdAudioPlayMode, 1u);
  CdAudio.Play(4, 0);  // the same track: nothing changes
  EXPECT_EQ(CdAudioPlayMode, 1u);
  CdAudio.request = 7;
  CdAudio.Reset();
  EXPECT_EQ(CdAudio.request, 0u);
  EXPECT_EQ(CdAudio.current_track, 0);
}

TEST_F(CdAudioTest, UnmutingAsksAgainOnlyForARepeatingTrack) {
  struct Case {
    int32_t track;
    uint32_t mode;
    int32_t after;
  };
  // Each case is a track, a play mode and the track expected after unmuting: track 3 in mode 1
  // comes back as 3, while track 3 in mode 0 and no track in mode 1 both come back as 0.
  for (const Case c : {Case{3, 1, 3}, Case{3, 0, 0}, Case{0, 1, 0}}) {
    SCOPED_TRACE(testing::Message() << c.track << " " << c.mode);
    CdAudio.Stop();
    if (c.track) CdAudio.Play(c.track, c.mode);
    CdAudio.SetPlayMode(c.mode);
    CdAudio.SetSilent(true);
    EXPECT_EQ(CdAudio.silent, 1);
    EXPECT_EQ(CdAudio.current_track, c.track);  // muting changes no track
    CdAudio.SetSilent(false);
    EXPECT_EQ(CdAudio.silent, 0);
    EXPECT_EQ(CdAudio.current_track, c.after);
  }
}

TEST_F(CdAudioTest, ElapsedTimeCountsFromARecordedStartOnly) {
  CdAudio.Play(2, 1);
  for (int32_t kind : {0, 1, 2, 3}) EXPECT_EQ(CdAudio.GetElapsedTime(kind), 0u);
  CdAudioStartTime[1] = clock.Now() - 1500;
  EXPECT_EQ(CdAudio.GetElapsedTime(2), 1500u);
  EXPECT_EQ(CdAudio.GetElapsedTime(1), 0u);
  EXPECT_EQ(CdAudio.GetElapsedTime(3), 0u);
  EXPECT_FALSE(CdAudioFindDrive("DISC"));
  EXPECT_FALSE(CdAudioSetDrive("D:\\"));
  EXPECT_EQ(CdAudioDriveRoot, "");
}

}  // namespace
