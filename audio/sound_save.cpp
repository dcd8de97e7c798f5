/*
 * Turns the slot list into a chain of records in the save file and back again. Save walks the
 * slots under SoundLock and writes each record followed by its file list, with each record
 * pointing at the position just past its own list. Load reads and checks every record into entries
 * before it touches any slot. Only then does it clear the manager and rebuild each slot through
 * GetSlot and classSoundSlot::Load.
 */
#include "audio/sound_save.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "audio/sound_manager.h"

namespace {

// One record as read back, kept until the whole chain has been checked.
struct SoundSaveEntry {
  int32_t number = 0;
  uint8_t playing = 0;
  uint8_t loop = 0;
  uint8_t streaming = 0;
  int32_t volume = 0;
  uint32_t loop_back_part = 0;
  std::string list;
};

void PutU8(ByteWriter& file, uint8_t v) { file.Bytes(&v, 1); }

// The record at `at`, checked against the file; false when any part of it
// lies outside or its list has no end.
bool ReadEntry(std::span<const uint8_t> image, uint64_t at, SoundSaveEntry* e, uint32_t* next) {
  if (!RangeInside(at, kSoundSaveRecordSize, image.size())) return false;
  const uint8_t* p = image.data() + at;
  *next = LoadU32(p + 4);
  e->number = static_cast<int32_t>(LoadU32(p + 8));
  e->playing = p[12];
  e->loop = p[13];
  e->streaming = p[14];
  const uint32_t list_at = LoadU32(p + 16);
  const uint32_t list_length = LoadU32(p + 20);
  e->volume = static_cast<int32_t>(LoadU32(p + 24));
  e->loop_back_part = LoadU32(p + 28);
  // A saved list always counts its zero byte, so a length of 0 cannot come from Save; memchr keeps
  // the zero out of the string.
  if (list_length == 0 || !RangeInside(list_at, list_length, image.size())) return false;
  const uint8_t* list = image.data() + list_at;
  const void* end = std::memchr(list, 0, list_length);
  if (!end) return false;
  e->list.assign(reinterpret_cast<const char*>(list), static_cast<const uint8_t*>(end) - list);
  return true;
}

}  // namespace

bool classSoundManager::Save(ByteWriter& file, uint32_t* start, uint32_t* count) {
  *start = 0;
  *count = 0;
  CriticalSectionGuard guard(SoundLock());
  if (slots.empty()) return false;
  *start = static_cast<uint32_t>(file.Position());
  for (const auto& owned : slots) {
    const classSoundSlot& slot = *owned;
    // Skipped slots are not counted, so count matches the records written.
    if (slot.delete_at_fade_end) continue;
    const std::string list = slot.GetFileList();
    const uint32_t at = static_cast<uint32_t>(file.Position());
    // For a record at 100 with list "a\tb", the list starts at 132 with length 4, and the next
    // record starts at 136.
    const uint32_t list_at = at + kSoundSaveRecordSize;
    const uint32_t list_length = static_cast<uint32_t>(list.size() + 1);
    uint8_t playing = slot.GetPlayState() != 0 ? 1 : 0;
    int32_t volume = slot.volume;
    if (slot.fade_step != 0.0) {
      if (slot.stop_at_fade_end) {
        // Once the fade ends the slot is stopped and has its old volume back.
        playing = 0;
        volume = slot.restore_volume;
      } else {
        volume = slot.fade_target;
      }
    }
    file.U32(kSoundSaveRecordSize);
    // The last record also points past its list, but Load follows only count records, so that
    // pointer is never read.
    file.U32(list_at + list_length);
    file.I32(slot.number);
    PutU8(file, playing);
    PutU8(file, slot.loop);
    PutU8(file, slot.streaming);
    PutU8(file, 0);
    file.U32(list_at);
    file.U32(list_length);
    file.I32(volume);
    file.U32(slot.loop_back_part);
    file.Text(list);
    file.Zeros(1);
    ++*count;
  }
  return true;
}

bool classSoundManager::Load(std::span<const uint8_t> image, uint32_t first, uint32_t count) {
  // Every record with its list takes 33 bytes at least, so a count beyond
  // that cannot be honest (and a chain that points back on itself stays
  // bounded).
  if (count > image.size() / (kSoundSaveRecordSize + 1)) return false;
  std::vector<SoundSaveEntry> entries(count);
  uint64_t at = first;
  for (SoundSaveEntry& e : entries) {
    uint32_t next = 0;
    if (!ReadEntry(image, at, &e, &next)) return false;
    at = next;
  }
  Clear();
  for (const SoundSaveEntry& e : entries) {
    classSoundSlot* slot = GetSlot(e.number);
    slot->Load(e.list);
    {
      CriticalSectionGuard guard(SoundLock());
      // These are set after Load because Load resets loop, streaming and the loop-back part.
      slot->streaming = e.streaming ? 1 : 0;
      const uint32_t parts = static_cast<uint32_t>(slot->parts.size());
      // With 3 parts, a saved loop-back part of 5 becomes 2; with no parts it becomes 0.
      slot->loop_back_part = parts == 0 ? 0 : std::min(e.loop_back_part, parts - 1);
      slot->loop = e.loop ? 1 : 0;
      slot->volume = e.volume;
      slot->ApplyVolume();
    }
    // A slot that played only once comes back stopped.
    if (e.playing && e.loop) slot->Play();
  }
  return true;
}
