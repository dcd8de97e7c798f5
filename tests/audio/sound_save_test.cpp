// The sound slots' section of a save file: exact bytes, restore, and
// damaged sections.
#include <gtest/gtest.h>

#include <algorithm>

#include "audio/sound_manager.h"
#include "audio/sound_save.h"
#include "base/archive.h"
#include "base/byte_io.h"
#include "platform/clock.h"
#include "scratch_dir.h"
#include "sound_fixtures.h"

using namespace sound_test;

namespace {

// Each test starts with a reset archive, a running device and long.wav in the scratch directory; m
// is saved and restored is loaded, so the two managers never share slots.
class SoundSaveTest : public ::testing::Test {
 protected:
  SoundSaveTest() {
    ArchiveResetForTests();
    DirectSoundStart();
    dir.Write("long.wav", ConstantWave(44100 * 3, 1000));
  }
  ~SoundSaveTest() override {
    // Both managers are emptied while the device still runs, before DirectSoundStop.
    m.Clear();
    restored.Clear();
    DirectSoundStop();
    ArchiveResetForTests();
  }
  // Writes lead zero bytes and then m's section into one buffer, so the start that Save reports is
  // an offset from the buffer's beginning.
  std::vector<uint8_t> Write(size_t lead, uint32_t* start, uint32_t* count, bool* result) {
    ByteWriter file;
    file.Zeros(lead);
    *result = m.Save(file, start, count);
    return file.Data();
  }

  VirtualClock clock{1000};
  ScratchDir dir;
  classSoundManager m;
  classSoundManager restored;
};

void Put32(std::vector<uint8_t>& b, uint32_t v) { PutU32(b, v); }

// Builds one record as the tests expect it: a 32-byte header (the value 32, next record offset,
// slot number, the playing, loop and streaming flags and a pad byte, list offset, list length with
// its zero, volume, loop-back part), then the list and its zero. Offsets are absolute in the file.
std::vector<uint8_t> Record(uint32_t next, int32_t number, uint8_t playing, uint8_t loop, uint8_t streaming,
                            uint32_t list_at, const std::string& list, int32_t volume, uint32_t loop_back) {
  std::vector<uint8_t> b;
  Put32(b, 32);
  Put32(b, next);
  Put32(b, uint32_t(number));
  b.insert(b.end(), {playing, loop, streaming, 0});
  Put32(b, list_at);
  Put32(b, uint32_t(list.size() + 1));
  Put32(b, uint32_t(volume));
  Put32(b, loop_back);
  b.insert(b.end(), list.begin(), list.end());
  b.push_back(0);
  return b;
}

TEST_F(SoundSaveTest, RecordsFieldByFieldAndBack) {
  classSoundSlot* music = m.GetSlot(3);
  music->Load("long.wav");
  music->loop = 1;
  music->volume = 800;
  ASSERT_TRUE(music->Play());
  classSoundSlot* names = m.GetSlot(5);
  names->Load("abcde\tfghij");
  names->streaming = 1;
  names->loop_back_part = 1;
  classSoundSlot* going = m.GetSlot(9);  // fading out for deletion: not saved
  going->Load("long.wav");
  going->DeleteToFade(500);

  // Both start at 99 so the test sees Save overwrite them.
  uint32_t start = 99, count = 99;
  bool ok = false;
  std::vector<uint8_t> file = Write(10, &start, &count, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(start, 10u);
  EXPECT_EQ(count, 2u);
  // List order is front to back: 9 (skipped), 5, 3.
  std::vector<uint8_t> expect(10, 0);
  // After the 10 lead bytes, record 5's list starts at 10+32=42 and takes 11 characters plus a
  // zero, so record 3 is at 54; its list starts at 86 and ends at 95.
  auto a = Record(54, 5, 0, 0, 1, 42, "abcde\tfghij", 1000, 1);  // list length 12
  auto b = Record(95, 3, 1, 1, 0, 86, "long.wav", 800, 0);
  expect.insert(expect.end(), a.begin(), a.end());
  expect.insert(expect.end(), b.begin(), b.end());
  EXPECT_EQ(file, expect);

  // The log is cleared so that the search for a looping play below sees only calls made by Load.
  AudioHeadlessClearCallLog();
  ASSERT_TRUE(restored.Load(file, start, count));
  classSoundSlot* r3 = restored.FindSlot(3);
  classSoundSlot* r5 = restored.FindSlot(5);
  ASSERT_TRUE(r3 && r5);
  EXPECT_EQ(r3->GetPlayState(), 2);  // looping music starts again
  EXPECT_EQ(r3->volume, 800);
  EXPECT_EQ(r3->GetFileList(), "long.wav");
  EXPECT_EQ(r5->parts.size(), 2u);
  EXPECT_EQ(r5->GetPlayState(), 0);
  EXPECT_EQ(r5->streaming, 1);
  EXPECT_EQ(r5->loop_back_part, 1u);
  EXPECT_EQ(restored.FindSlot(9), nullptr);
  int32_t att = 1;
  ASSERT_TRUE(AudioBufferGetVolume(r3->buffer->handle, &att));
  EXPECT_EQ(att, -2000);
  const auto log = AudioHeadlessCallLog();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.ends_with(" play loop"); }));
}

// With no slots at all Save returns false and zeroes start and count; with only a slot deleted to
// fade it returns true, start is the lead and count is 0. Neither writes past the lead.
TEST_F(SoundSaveTest, EmptyManagerAndOnlyDeletedSlots) {
  uint32_t start = 7, count = 7;
  bool ok = true;
  EXPECT_EQ(Write(4, &start, &count, &ok).size(), 4u);
  EXPECT_FALSE(ok);
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(count, 0u);

  m.GetSlot(1)->DeleteToFade(500);
  EXPECT_EQ(Write(4, &start, &count, &ok).size(), 4u);
  EXPECT_TRUE(ok);
  EXPECT_EQ(start, 4u);
  EXPECT_EQ(count, 0u);
}

TEST_F(SoundSaveTest, FadingSlotsComeBackAtTheirEnd) {
  // A stop fade comes back stopped at the volume it had (the volume the slot
  // would have got back once stopped), not at 0; any other fade at its target.
  classSoundSlot* stopping = m.GetSlot(1);
  stopping->Load("long.wav");
  stopping->loop = 1;
  stopping->volume = 600;
  ASSERT_TRUE(stopping->Play());
  stopping->StopToFade(1000);
  classSoundSlot* fading = m.GetSlot(2);
  fading->Load("long.wav");
  fading->loop = 1;
  ASSERT_TRUE(fading->Play());
  fading->VolumeToFade(300, 1000);
  // After 100 of 1000 ms, the stop fade has taken a tenth off 600, giving 540, and the volume fade
  // has moved 1000 a tenth of the way to 300, giving 930.
  clock.Advance(100);
  m.Tick(100);
  ASSERT_EQ(stopping->volume, 540);
  ASSERT_EQ(fading->volume, 930);

  uint32_t start = 0, count = 0;
  bool ok = false;
  std::vector<uint8_t> file = Write(0, &start, &count, &ok);
  ASSERT_EQ(count, 2u);
  // Slot 2 is first in the list.
  EXPECT_EQ(file[12], 1);                           // playing
  EXPECT_EQ(LoadU32(file.data() + 24), 300u);       // the fade's target
  const uint32_t second = LoadU32(file.data() + 4);
  EXPECT_EQ(file[second + 12], 0);                  // stopped
  EXPECT_EQ(LoadU32(file.data() + second + 24), 600u);

  ASSERT_TRUE(restored.Load(file, start, count));
  EXPECT_EQ(restored.FindSlot(1)->GetPlayState(), 0);
  EXPECT_EQ(restored.FindSlot(1)->volume, 600);
  EXPECT_EQ(restored.FindSlot(2)->GetPlayState(), 2);
  EXPECT_EQ(restored.FindSlot(2)->volume, 300);
}

// With two parts, any saved value past 1 comes back as 1; a list with one part or none gives 0.
TEST_F(SoundSaveTest, LoopBackPartStaysInsideTheList) {
  struct Case {
    std::string list;
    uint32_t saved;
    uint32_t restored;
  } cases[] = {{"a\tb", 1, 1}, {"a\tb", 7, 1}, {"a\tb", 0xFFFFFFFF, 1}, {"", 3, 0}, {"a", 0, 0}};
  for (const Case& c : cases) {
    std::vector<uint8_t> file = Record(32 + uint32_t(c.list.size()) + 1, 4, 0, 1, 1, 32, c.list, 1000, c.saved);
    ASSERT_TRUE(restored.Load(file, 0, 1)) << c.saved;
    EXPECT_EQ(restored.FindSlot(4)->loop_back_part, c.restored) << c.list << " " << c.saved;
  }
}

TEST_F(SoundSaveTest, DamagedSectionsAreRefusedWithoutChange) {
  // A good section of two records, then one thing broken per case.
  std::vector<uint8_t> good = Record(38, 1, 0, 0, 0, 32, "x.wav", 1000, 0);
  auto second = Record(76, 2, 0, 0, 0, 70, "y.wav", 500, 0);
  good.insert(good.end(), second.begin(), second.end());
  ASSERT_TRUE(restored.Load(good, 0, 2));
  ASSERT_NE(restored.FindSlot(2), nullptr);

  // Record 1 fills bytes 0-37 with its list "x.wav" at 32-37, and record 2 fills 38-75; the
  // overwritten words are record 1's. Keeping 60 bytes cuts record 2's header, keeping 75 drops
  // its final zero, and a list length of 5 ends on the 'v' of "x.wav".
  struct Case {
    const char* what;
    size_t at;        // word to overwrite (SIZE_MAX: none)
    uint32_t value;
    size_t cut;       // bytes kept (0: all)
    uint32_t first;
    uint32_t count;
  } cases[] = {
      {"count past what the file can hold", SIZE_MAX, 0, 0, 0, 3},
      {"count of four billion", SIZE_MAX, 0, 0, 0, 0xFFFFFFFF},
      {"first record past the end", SIZE_MAX, 0, 0, 80, 1},
      {"first record at the top of the range", SIZE_MAX, 0, 0, 0xFFFFFFF0, 1},
      {"header cut short", SIZE_MAX, 0, 60, 0, 2},
      {"next record outside", 4, 0xFFFFFFFF, 0, 0, 2},
      {"next record overlapping the end", 4, 60, 0, 0, 2},
      {"list position outside", 16, 200, 0, 0, 1},
      {"list position wraps", 16, 0xFFFFFFFE, 0, 0, 1},
      {"list length 0", 20, 0, 0, 0, 1},
      {"list length past the end", 20, 1000, 0, 0, 1},
      {"list length of four billion", 20, 0xFFFFFFFF, 0, 0, 1},
      {"list without its zero", 20, 5, 0, 0, 1},
      {"list cut off", SIZE_MAX, 0, 75, 0, 2},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = good;
    if (c.at != SIZE_MAX)
      for (int i = 0; i < 4; ++i) file[c.at + i] = uint8_t(c.value >> (8 * i));
    if (c.cut) file.resize(c.cut);
    // Each refused Load must leave restored as the good section left it, which the test checks
    // through slot 2 and its volume of 500.
    EXPECT_FALSE(restored.Load(file, c.first, c.count)) << c.what;
    // The slots are as before.
    ASSERT_NE(restored.FindSlot(2), nullptr) << c.what;
    EXPECT_EQ(restored.FindSlot(2)->volume, 500) << c.what;
  }
  // A count of 0 restores an empty section.
  EXPECT_TRUE(restored.Load(good, 0, 0));
  EXPECT_EQ(restored.FindSlot(1), nullptr);
}

}  // namespace
