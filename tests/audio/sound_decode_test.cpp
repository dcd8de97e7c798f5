// A sound decoded whole (an Ogg file that does not stream) is decoded with
// the sound lock left, so the update thread's fades and stream refills go
// on while a long file decodes.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "audio/sound_manager.h"
#include "base/archive.h"
#include "platform/clock.h"
#include "scratch_dir.h"
#include "sound_fixtures.h"

using namespace sound_test;

namespace {

#if ZUVO_HAVE_VORBISENC

// What a tick run from another thread while a decode was under way did.
struct TickDuringDecode {
  std::future<void> tick;
  bool done_during_decode = false;
  int32_t fading_attenuation = 0;  // of the fading slot's buffer, after the tick
  size_t ring_writes = 0;          // to the streaming slot's ring, by the tick
};

TickDuringDecode* g_during = nullptr;
classSoundManager* g_manager = nullptr;
AudioBufferHandle g_fading = 0;
AudioBufferHandle g_ring = 0;

size_t WritesTo(AudioBufferHandle h) {
  size_t n = 0;
  const std::string prefix = std::to_string(h) + " write ";
  for (const std::string& line : AudioHeadlessCallLog())
    if (line.compare(0, prefix.size(), prefix) == 0) ++n;
  return n;
}

// At the first block decoded: the update thread's work, run on a thread of
// its own, must get through while the decode goes on. The wait only bounds
// a failure (the tick blocked on the lock); it measures nothing.
void TickOnceFromAnotherThread() {
  if (!g_during || g_during->tick.valid()) return;
  AudioHeadlessClearCallLog();
  g_during->tick = std::async(std::launch::async, [] { g_manager->Tick(100); });
  g_during->done_during_decode = g_during->tick.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!g_during->done_during_decode) return;
  AudioBufferGetVolume(g_fading, &g_during->fading_attenuation);
  g_during->ring_writes = WritesTo(g_ring);
}

class SoundDecodeTest : public ::testing::Test {
 protected:
  SoundDecodeTest() {
    ArchiveResetForTests();
    EXPECT_TRUE(DirectSoundStart());
  }
  ~SoundDecodeTest() override {
    SoundDecodeBlockHook = nullptr;
    g_during = nullptr;
    g_manager = nullptr;
    m.Clear();
    DirectSoundStop();
    ArchiveResetForTests();
  }

  VirtualClock clock{1000};
  ScratchDir dir;
  classSoundManager m;
};

TEST_F(SoundDecodeTest, FadesAndRefillsGoOnWhileAWholeOggDecodes) {
  dir.Write("loop.wav", ConstantWave(4410, 8000));
  dir.Write("long.wav", ConstantWave(44100 * 20, 4000));
  dir.Write("voice.ogg", EncodeOgg(Sine(44100, 2, 440.0, 8000, 44100), 2, 44100));
  classSoundSlot* fading = m.GetSlot(1);
  fading->Load("loop.wav");
  fading->loop = 1;
  ASSERT_TRUE(fading->Play());
  fading->VolumeToFade(0, 1000);
  classSoundSlot* stream = m.GetSlot(2);
  stream->Load("long.wav");
  stream->streaming = 1;
  ASSERT_TRUE(stream->Play());
  clock.Advance(500);  // room in the ring for a refill
  ASSERT_NE(fading->buffer, nullptr);
  ASSERT_NE(stream->buffer, nullptr);
  int32_t before = 1;
  AudioBufferGetVolume(fading->buffer->handle, &before);
  EXPECT_EQ(before, 0);

  TickDuringDecode during;
  g_during = &during;
  g_manager = &m;
  g_fading = fading->buffer->handle;
  g_ring = stream->buffer->handle;
  SoundDecodeBlockHook = TickOnceFromAnotherThread;
  classSoundSlot* voice = m.GetSlot(3);
  {
    // As the script's sound commands do: the lock is held around the play.
    CriticalSectionGuard lock(SoundLock());
    voice->Load("voice.ogg");
    EXPECT_TRUE(voice->Play());
  }
  ASSERT_TRUE(during.tick.valid());  // the hook ran inside the decode
  during.tick.wait();
  EXPECT_TRUE(during.done_during_decode);
  EXPECT_LT(during.fading_attenuation, 0);  // the fade was heard to go down
  EXPECT_GE(during.ring_writes, 1u);        // and the stream was topped up
  EXPECT_EQ(voice->GetPlayState(), 1);      // the decoded voice plays
}

#endif

}  // namespace
