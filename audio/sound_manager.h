// The sound manager: numbered slots that play lists of sound files, groups
// of slot numbers with volumes, silence and skip flags, fades, and the
// lowering of chosen groups while a voice plays (restraint).
//
// Volumes run from 0 to 1000. A slot's effective volume is the product of
// every group that holds its number (ascending id), the master volume and
// its own, each step trunc(a * b / 1000.0); any silent group gives 0. The
// update thread ticks the manager every 100 ms; SoundLock keeps the tick and
// the game thread apart (it is re-entrant).
#pragma once
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "audio/sound_buffer.h"
#include "audio/sound_source.h"
#include "platform/sync.h"

class classSoundManager;
class ByteWriter;

// The one lock over all slots, groups and buffers.
CriticalSection& SoundLock();

// Automode-skip flags of a group.
inline constexpr uint32_t kSoundSkipBoth = 1;      // both behaviours
inline constexpr uint32_t kSoundSkipNoStart = 2;   // not started while skipping
inline constexpr uint32_t kSoundSkipKeyinStop = 4; // fades out at the next click

// A record with public fields (declared as a struct where only named).
struct classSoundSlot {
  classSoundSlot(int32_t number, classSoundManager* manager);
  ~classSoundSlot();
  classSoundSlot(const classSoundSlot&) = delete;
  classSoundSlot& operator=(const classSoundSlot&) = delete;

  // Stops, drops the buffer and the parts, clears loop, streaming and the
  // loop-back part, then one part per TAB-separated name.
  void Load(const std::string& file_list);
  // Plays the parts from their beginnings: a static buffer of all their
  // PCM, or the streaming ring (its parts rewound). False without
  // parts. A slot that does not stream decodes its parts with SoundLock
  // left (even when the caller holds it), so fades and refills of other
  // slots go on meanwhile: the caller must keep the slot alive across the
  // call, and must not be walking the slot list.
  bool Play();
  void Stop();
  // 0 stopped, 1 playing once, 2 playing looped.
  int GetPlayState() const;
  void VolumeToFade(int32_t target, int32_t ms);
  void StopToFade(int32_t ms);
  void DeleteToFade(int32_t ms);
  // ms 0 stops at once; otherwise a stop fade, then the calling thread
  // sleeps ms (not for negative ms), in steps that pass the pause point and
  // end early on a load, title or quit request (FramePausingSleepMs). No
  // lock may be held.
  void StopWait(int32_t ms);
  // Refills a streaming slot, then advances its fade; true when the volume
  // may have changed.
  bool Tick(uint32_t elapsed_ms);
  // Hands the effective volume to the buffer.
  void ApplyVolume();
  // The parts' names joined by TAB.
  std::string GetFileList() const;
  // Tops up the streaming ring (at most kSoundRefillMax bytes); false
  // without a buffer.
  bool Refill();
  // Up to n bytes of PCM across the parts from the current part on,
  // following the loop.
  uint32_t ReadParts(uint8_t* destination, uint32_t n);
  // Decodes every part whole with SoundLock left (the update thread does
  // not touch the parts of a slot that does not stream); the sum of their
  // PCM sizes.
  uint64_t DecodeParts();

  int32_t number = 0;
  classSoundManager* manager = nullptr;
  uint8_t playing = 0;
  uint8_t loop = 0;
  int32_t volume = 1000;
  uint32_t loop_back_part = 0;
  uint32_t current_part = 0;
  double fade_step = 0.0;
  int32_t fade_target = 0;
  uint8_t stop_at_fade_end = 0;
  int32_t restore_volume = 0;
  uint8_t delete_at_fade_end = 0;
  uint8_t streaming = 0;
  std::vector<classSoundSource> parts;
  std::unique_ptr<classSoundBuffer> buffer;
};

class classSoundGroup {
 public:
  int32_t GetVolume() const { return volume; }
  uint8_t GetSilent() const { return silent; }
  uint32_t GetAutomodeSkip() const { return automode_skip; }
  // A running fade completes first; the value is stored and the group is
  // marked changed.
  int32_t SetVolume(int32_t v);
  uint8_t SetSilent(uint8_t flag);
  uint32_t SetAutomodeSkip(uint32_t flags) { return automode_skip = flags; }
  // A silent group takes the volume at once (unmarked).
  void VolumeToFade(int32_t target, int32_t ms);
  // Advances the fade (it may pass the target by one tick's worth before
  // it ends); true when the volume or flags changed.
  bool Tick(uint32_t elapsed_ms);

  int32_t first = 0;
  int32_t last = 0;
  int32_t volume = 1000;
  uint8_t silent = 0;
  uint32_t automode_skip = 0;
  double fade_step = 0.0;
  int32_t fade_target = 0;
  uint8_t restore_at_end = 0;
  int32_t restore_volume = 0;
  uint8_t silent_at_end = 0;
  uint8_t changed = 0;

 private:
  void CompleteFade();
};

// Multiplied into every effective volume; it has no setter and stays 1000.
extern classSoundGroup SoundMasterVolume;
// Set while the line executor keeps group 3 silent during skipping.
extern uint8_t SoundSkipSilentLatch;

class classSoundManager {
 public:
  classSoundManager();
  ~classSoundManager();
  classSoundManager(const classSoundManager&) = delete;
  classSoundManager& operator=(const classSoundManager&) = delete;

  // The first slot with that number not marked delete-at-fade-end.
  classSoundSlot* FindSlot(int32_t number);
  // FindSlot, else a new slot at the front.
  classSoundSlot* GetSlot(int32_t number);
  void DeleteSlot(int32_t number);
  void Clear();
  // A copy at the back that plays the slot's files at once and is removed
  // once it has stopped; FindSlot does not see it.
  classSoundSlot* CloneSlot(const classSoundSlot& slot);
  // Plays the TAB-separated files at once in a new slot numbered `number`
  // at the back of the list, removed once it has stopped; FindSlot does not
  // see it, so no slot of the game's is touched. Answers the slot (its Play
  // failed when it is not playing).
  classSoundSlot* PlayUnseen(int32_t number, const std::string& file_list);
  // The number under which the manager plays a voice of its own choosing:
  // the first number of the first voice group that exists, so that the
  // voice groups' volumes and the ducking apply to it; 0 without one.
  int32_t VoiceSlotNumber();
  // A new group (volume 1000, true), or an existing one takes the range
  // only (false).
  bool GroupSet(int32_t id, int32_t first, int32_t last);
  classSoundGroup* FindGroup(int32_t id);
  bool GroupContains(int32_t id, int32_t number);
  void SetVoiceGroups(const int32_t* ids, int32_t count);
  // The groups lowered while a voice plays, and the volume they go to (1000:
  // off).
  void SetRestrainTargets(const int32_t* ids, int32_t count);
  void SetRestrainVolume(int32_t v);
  bool IsKeyinStopSlot(int32_t number);
  bool IsSkipSilentSlot(int32_t number);
  void FadeOutKeyinStop(int32_t ms);
  bool IsKeyinStopPlaying();
  // The effective volume of a slot number at its own volume.
  int32_t EffectiveVolume(int32_t number, int32_t slot_volume);
  bool Tick(uint32_t elapsed_ms);
  // The slots' section of a save file and its restore (audio/sound_save.h).
  bool Save(ByteWriter& file, uint32_t* start, uint32_t* count);
  bool Load(std::span<const uint8_t> image, uint32_t first, uint32_t count);

  std::list<std::unique_ptr<classSoundSlot>> slots;
  std::map<int32_t, classSoundGroup> groups;
  std::vector<int32_t> voice_group_ids;
  std::vector<int32_t> restrain_target_ids;
  int32_t restrain_volume = 1000;
};

// Silences group 3 while the game skips and gives its sound back after
// (skip_silent_option: SoundGroupNumberToSkipSilent; below 0 does nothing).
void SoundSkipSilentUpdate(classSoundManager& manager, int32_t skip_silent_option, bool skipping);
