/*
 * Implements sound slots, volume groups and their manager, all sharing one critical section from
 * SoundLock. A slot holds parts read from a tab-separated name list. Play either decodes every
 * part into one static buffer or, when streaming, rewinds the parts and primes a ring that each
 * Tick refills. Fades are per-millisecond steps: slot and group Ticks move the volume by
 * elapsed*step until the target, then settle. The manager, registered with the sound thread when
 * built, runs voice restraint on target groups, ticks master, groups and slots, then reapplies
 * volumes and drops finished slots marked for deletion.
 */
#include "audio/sound_manager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/sound_thread.h"
#include "graphics/frame_sync.h"
#include "platform/clock.h"

classSoundGroup SoundMasterVolume;
uint8_t SoundSkipSilentLatch = 0;

CriticalSection& SoundLock() {
  static CriticalSection lock;
  return lock;
}

namespace {

// trunc(a * b / 1000.0) with the product taken exactly; volumes far past
// the range saturate instead of wrapping.
int32_t ScaleVolume(int64_t a, int64_t b) {
  // The product is taken in 64 bits, so 1000*1000 cannot overflow: 500 and 800 give 400.
  double v = static_cast<double>(a * b) / 1000.0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// trunc(elapsed * step + volume), kept inside 32 bits.
int32_t FadeStepVolume(uint32_t elapsed, double step, int32_t volume) {
  // elapsed 16 with step -0.5 from volume 1000 gives 992.
  double v = static_cast<double>(elapsed) * step + volume;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

double FadeStep(int32_t from, int32_t to, int32_t ms) {
  double diff = static_cast<double>(to) - from;
  // A zero or negative time makes the whole change a single step, so the first Tick with elapsed
  // of at least 1 reaches the target.
  return ms > 0 ? diff / ms : diff;
}

// The step of a fade to 0 that stops the slot: from volume 0 the step is
// made non-zero so that the fade still ends (and the stop happens).
double StopFadeStep(int32_t volume, int32_t ms) {
  // Volume 1000 over 500 ms gives -2 per ms.
  double step = ms >= 1 ? -static_cast<double>(volume) / ms : -static_cast<double>(volume);
  return step == 0.0 ? -1.0 : step;
}

}  // namespace

// ---- classSoundSlot --------------------------------------------------------

classSoundSlot::classSoundSlot(int32_t n, classSoundManager* m) : number(n), manager(m) {}

classSoundSlot::~classSoundSlot() {
  // The buffer and parts are released under the same lock that Tick and Refill take.
  CriticalSectionGuard guard(SoundLock());
  buffer.reset();
  parts.clear();
}

void classSoundSlot::Load(const std::string& file_list) {
  CriticalSectionGuard guard(SoundLock());
  // Stop clears any fade and silences the old buffer before it is freed.
  Stop();
  SoundBufferDelete(buffer);
  parts.clear();
  loop = 0;
  streaming = 0;
  loop_back_part = 0;
  if (file_list.empty()) return;
  size_t start = 0;
  for (;;) {
    size_t tab = file_list.find('\t', start);
    // "a\tb" gives parts a and b; a trailing tab or two tabs in a row give a part with an empty
    // name.
    parts.emplace_back(file_list.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
}

void classSoundSlot::Stop() {
  CriticalSectionGuard guard(SoundLock());
  // A pending stop fade is cancelled here, so it cannot fire later; the slot's volume is left as
  // it is.
  fade_step = 0.0;
  playing = 0;
  fade_target = 0;
  stop_at_fade_end = 0;
  if (buffer) {
    buffer->SetVolume(0.0);
    buffer->Stop();
  }
}

int classSoundSlot::GetPlayState() const {
  // 0 means stopped, 1 playing once, 2 looping. Both the flag and the device buffer must report
  // playing, so a slot without a device buffer answers 0.
  if (!playing || !buffer || !buffer->IsPlaying()) return 0;
  return loop ? 2 : 1;
}

void classSoundSlot::VolumeToFade(int32_t target, int32_t ms) {
  CriticalSectionGuard guard(SoundLock());
  fade_target = target;
  fade_step = FadeStep(volume, target, ms);
}

void classSoundSlot::StopToFade(int32_t ms) {
  CriticalSectionGuard guard(SoundLock());
  // The volume from before the fade is put back once the fade has stopped the slot, so the next
  // Play starts at it.
  restore_volume = volume;
  stop_at_fade_end = 1;
  fade_target = 0;
  fade_step = StopFadeStep(volume, ms);
}

void classSoundSlot::DeleteToFade(int32_t ms) {
  CriticalSectionGuard guard(SoundLock());
  // The slot is hidden from FindSlot at once, and the manager's Tick removes it once it has
  // stopped playing.
  stop_at_fade_end = 1;
  delete_at_fade_end = 1;
  fade_target = 0;
  fade_step = StopFadeStep(volume, ms);
}

void classSoundSlot::StopWait(int32_t ms) {
  if (ms == 0) {
    Stop();
    return;
  }
  StopToFade(ms);
  // The update thread fades meanwhile; the wait gives way to a save from the
  // menu and ends on a load, a return to the title or a quit.
  if (ms > 0) FramePausingSleepMs(static_cast<uint32_t>(ms));
}

bool classSoundSlot::Tick(uint32_t elapsed) {
  CriticalSectionGuard guard(SoundLock());
  // Streaming slots are refilled on every tick, whether or not a fade runs.
  if (streaming) Refill();
  if (fade_step == 0.0) return false;
  int32_t next = FadeStepVolume(elapsed, fade_step, volume);
  // While moving toward the target, the volume is clamped at it and not applied here; the manager
  // applies volumes when any tick reports a change.
  if (fade_step > 0.0 && fade_target > volume) {
    volume = std::min(next, fade_target);
    return true;
  }
  if (fade_step < 0.0 && fade_target < volume) {
    volume = std::max(next, fade_target);
    return true;
  }
  // Reached or passed: the target is set exactly and applied. A stop fade then stops the slot and
  // restores the earlier volume.
  volume = fade_target;
  ApplyVolume();
  fade_step = 0.0;
  if (stop_at_fade_end) {
    stop_at_fade_end = 0;
    Stop();
    volume = restore_volume;
  }
  return true;
}

void classSoundSlot::ApplyVolume() {
  if (!buffer) return;
  // With no manager, the slot's own volume is used without groups or master.
  int32_t v = manager ? manager->EffectiveVolume(number, volume) : volume;
  // The 0 to 1000 scale becomes the buffer's 0.0 to 1.0 level.
  buffer->SetVolume(v / 1000.0);
}

std::string classSoundSlot::GetFileList() const {
  std::string list;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) list += '\t';
    list += parts[i].name;
  }
  return list;
}

uint32_t classSoundSlot::ReadParts(uint8_t* destination, uint32_t n) {
  if (n == 0 || !destination || parts.empty()) return 0;
  const uint32_t count_parts = static_cast<uint32_t>(parts.size());
  uint32_t count = 0;
  // A loop round that gives no byte at all ends the reading (the loop
  // would otherwise spin for ever).
  bool bytes_this_round = true;
  for (;;) {
    // Past the last part, the bytes gathered so far are returned.
    if (current_part >= count_parts) return count;
    uint32_t r = parts[current_part].Read(destination + count, n - count);
    if (r > 0) {
      bytes_this_round = true;
      count += r;
      if (count >= n) return count;
      continue;
    }
    if (current_part + 1 < count_parts) {
      ++current_part;
      // Parts after the first are rewound as they are reached only when the slot loops.
      if (loop) parts[current_part].Rewind();
      continue;
    }
    // A slot that does not loop ends at its last part; a looping round that gave no bytes ends the
    // read too.
    if (!loop || !bytes_this_round) return count;
    bytes_this_round = false;
    // A loop-back part past the list loops the last part.
    current_part = std::min(loop_back_part, count_parts - 1);
    parts[current_part].Rewind();
  }
}

bool classSoundSlot::Refill() {
  CriticalSectionGuard guard(SoundLock());
  if (!buffer) return false;
  // At most half a second (88200 bytes) per call, which is the size of the block on the stack.
  uint32_t room = std::min(buffer->GetFreeSpace(), kSoundRefillMax);
  if (room == 0) return true;
  uint8_t block[kSoundRefillMax];
  uint32_t got = ReadParts(block, room);
  // With the parts used up, the end is marked at the bytes written so far, and the room is filled
  // with silence (0x80 for 8-bit samples, else 0) until GetFreeSpace stops the ring.
  if (got == 0) {
    buffer->MarkEnd();
    std::fill(block, block + room, buffer->format.bits_per_sample == 8 ? 0x80 : 0);
    got = room;
  }
  buffer->Write(block, got);
  return true;
}

uint64_t classSoundSlot::DecodeParts() {
  // The shared lock is released while the parts decode, so other SoundLock users are not held up
  // by a long decode.
  CriticalSectionRelease unlocked(SoundLock());
  uint64_t size = 0;
  for (classSoundSource& part : parts) {
    uint32_t n = 0;
    part.DecodeAll(nullptr, &n);
    // The sizes are summed in 64 bits, so many large parts cannot overflow the total.
    size += n;
  }
  return size;
}

bool classSoundSlot::Play() {
  CriticalSectionGuard guard(SoundLock());
  if (parts.empty()) return false;
  uint64_t size = kSoundStreamBufferSize;
  if (streaming) {
    // A replay starts from the beginning, wherever the last one stopped or
    // ended. Rewinding prepares the part too: the update thread reads them.
    for (classSoundSource& part : parts) part.Rewind();
  } else {
    size = DecodeParts();
  }
  current_part = 0;
  playing = 1;
  // Nothing to play, or more than one buffer can hold.
  if (!streaming && (size == 0 || size > 0x7FFFFFFFu)) return true;
  PcmFormat format;
  parts[0].GetFormat(&format);
  SoundBufferDelete(buffer);
  // An unknown format (tag 0) leaves the slot without a buffer.
  if (format.format_tag == 0) return true;
  buffer = SoundBufferCreate(format, static_cast<uint32_t>(size));
  if (streaming) {
    // Eight refills prime the ring with up to 8*88200 = 705600 bytes, which is the full stream
    // ring.
    for (int i = 0; i < 8; ++i) Refill();
  } else {
    for (classSoundSource& part : parts) {
      const uint8_t* data = nullptr;
      uint32_t n = 0;
      if (part.DecodeAll(&data, &n)) buffer->Write(data, n);
    }
  }
  ApplyVolume();
  // Streaming rings always loop on the device; static buffers loop only when the slot loops.
  buffer->Play(streaming || loop);
  return true;
}

// ---- classSoundGroup -------------------------------------------------------

void classSoundGroup::CompleteFade() {
  if (fade_step == 0.0) return;
  // Jumps a running fade to its end state, so a volume or silence set during a fade is not
  // overwritten by the fade later.
  volume = restore_at_end ? restore_volume : fade_target;
  if (silent_at_end) silent = 1;
  fade_step = 0.0;
  fade_target = 0;
  restore_at_end = 0;
  silent_at_end = 0;
}

int32_t classSoundGroup::SetVolume(int32_t v) {
  CriticalSectionGuard guard(SoundLock());
  CompleteFade();
  volume = v;
  changed = 1;
  return v;
}

uint8_t classSoundGroup::SetSilent(uint8_t flag) {
  CriticalSectionGuard guard(SoundLock());
  CompleteFade();
  silent = flag;
  changed = 1;
  return flag;
}

void classSoundGroup::VolumeToFade(int32_t target, int32_t ms) {
  CriticalSectionGuard guard(SoundLock());
  // While silent, the volume is set at once with no fade.
  if (silent) {
    volume = target;
    return;
  }
  fade_target = target;
  restore_volume = target;
  restore_at_end = 0;
  silent_at_end = 0;
  fade_step = FadeStep(volume, target, ms);
}

bool classSoundGroup::Tick(uint32_t elapsed) {
  // A change from SetVolume or SetSilent is reported once, then cleared.
  bool was_changed = changed != 0;
  changed = 0;
  if (fade_step == 0.0) return was_changed;
  int32_t next = FadeStepVolume(elapsed, fade_step, volume);
  // There is no clamp here: one tick may pass the target, and the next Tick then settles on it.
  if ((fade_step > 0.0 && fade_target > volume) || (fade_step < 0.0 && fade_target < volume)) {
    volume = next;
    return true;
  }
  fade_step = 0.0;
  volume = restore_at_end ? restore_volume : fade_target;
  restore_at_end = 0;
  if (silent_at_end) {
    silent = 1;
    silent_at_end = 0;
  }
  return true;
}

// ---- classSoundManager -----------------------------------------------------

classSoundManager::classSoundManager() { SoundThreadRegister(this, 1); }

classSoundManager::~classSoundManager() {
  CriticalSectionGuard guard(SoundLock());
  Clear();
  SoundThreadUnregister(this);
}

classSoundSlot* classSoundManager::FindSlot(int32_t number) {
  CriticalSectionGuard guard(SoundLock());
  for (auto& slot : slots)
    if (slot->number == number && !slot->delete_at_fade_end) return slot.get();
  return nullptr;
}

classSoundSlot* classSoundManager::GetSlot(int32_t number) {
  CriticalSectionGuard guard(SoundLock());
  if (classSoundSlot* slot = FindSlot(number)) return slot;
  slots.push_front(std::make_unique<classSoundSlot>(number, this));
  return slots.front().get();
}

void classSoundManager::DeleteSlot(int32_t number) {
  CriticalSectionGuard guard(SoundLock());
  // Every slot with that number goes, including slots still fading out.
  slots.remove_if([number](const std::unique_ptr<classSoundSlot>& s) { return s->number == number; });
}

void classSoundManager::Clear() {
  CriticalSectionGuard guard(SoundLock());
  slots.clear();
}

classSoundSlot* classSoundManager::CloneSlot(const classSoundSlot& slot) {
  CriticalSectionGuard guard(SoundLock());
  return PlayUnseen(slot.number, slot.GetFileList());
}

classSoundSlot* classSoundManager::PlayUnseen(int32_t number, const std::string& file_list) {
  CriticalSectionGuard guard(SoundLock());
  // Played before it joins the list: its decode runs outside the lock, and
  // until it is linked nothing else can reach (or delete) it.
  auto slot = std::make_unique<classSoundSlot>(number, this);
  slot->Load(file_list);
  slot->Play();
  // Flagged so FindSlot never returns it and Tick drops it once it stops playing.
  slot->delete_at_fade_end = 1;
  slots.push_back(std::move(slot));
  return slots.back().get();
}

int32_t classSoundManager::VoiceSlotNumber() {
  for (int32_t id : voice_group_ids)
    if (const classSoundGroup* g = FindGroup(id)) return g->first;
  return 0;
}

bool classSoundManager::GroupSet(int32_t id, int32_t first, int32_t last) {
  CriticalSectionGuard guard(SoundLock());
  auto it = groups.find(id);
  if (it != groups.end()) {
    it->second.first = first;
    it->second.last = last;
    // false when an existing group's range was updated; true when a new group was made with
    // default state.
    return false;
  }
  classSoundGroup& g = groups[id];
  g.first = first;
  g.last = last;
  return true;
}

classSoundGroup* classSoundManager::FindGroup(int32_t id) {
  auto it = groups.find(id);
  return it == groups.end() ? nullptr : &it->second;
}

bool classSoundManager::GroupContains(int32_t id, int32_t number) {
  classSoundGroup* g = FindGroup(id);
  return g && g->first <= number && number <= g->last;
}

void classSoundManager::SetVoiceGroups(const int32_t* ids, int32_t count) {
  if (!ids || count < 1) return;
  CriticalSectionGuard guard(SoundLock());
  // Appends, so repeated calls add up their ids.
  voice_group_ids.insert(voice_group_ids.end(), ids, ids + count);
}

void classSoundManager::SetRestrainTargets(const int32_t* ids, int32_t count) {
  CriticalSectionGuard guard(SoundLock());
  restrain_target_ids.clear();
  if (ids && count > 0) restrain_target_ids.assign(ids, ids + count);
}

void classSoundManager::SetRestrainVolume(int32_t v) {
  CriticalSectionGuard guard(SoundLock());
  restrain_volume = v;
}

bool classSoundManager::IsKeyinStopSlot(int32_t number) {
  for (auto& [id, g] : groups)
    if (g.first <= number && number <= g.last && (g.automode_skip == kSoundSkipBoth || (g.automode_skip & kSoundSkipKeyinStop)))
      return true;
  return false;
}

bool classSoundManager::IsSkipSilentSlot(int32_t number) {
  for (auto& [id, g] : groups)
    if (g.first <= number && number <= g.last && (g.automode_skip == kSoundSkipBoth || (g.automode_skip & kSoundSkipNoStart)))
      return true;
  return false;
}

void classSoundManager::FadeOutKeyinStop(int32_t ms) {
  CriticalSectionGuard guard(SoundLock());
  for (auto& slot : slots)
    if (slot->GetPlayState() == 1 && IsKeyinStopSlot(slot->number)) slot->StopToFade(ms);
}

bool classSoundManager::IsKeyinStopPlaying() {
  CriticalSectionGuard guard(SoundLock());
  for (auto& slot : slots) {
    if (slot->GetPlayState() != 1) continue;
    bool in_silent = false;
    for (auto& [id, g] : groups)
      if (g.silent && g.first <= slot->number && slot->number <= g.last) in_silent = true;
    // A slot inside any silent group is not counted.
    if (!in_silent && IsKeyinStopSlot(slot->number)) return true;
  }
  return false;
}

int32_t classSoundManager::EffectiveVolume(int32_t number, int32_t slot_volume) {
  int32_t g = 1000;
  bool silent = false;
  for (auto& [id, group] : groups) {
    if (group.first > number || number > group.last) continue;
    // A slot in groups of 500 and 800 gives 500, then 400; with master and slot at 1000 the result
    // stays 400.
    g = ScaleVolume(group.volume, g);
    if (group.silent) silent = true;
  }
  int32_t m = ScaleVolume(g, SoundMasterVolume.volume);
  int32_t v = ScaleVolume(m, slot_volume);
  return silent ? 0 : v;
}

bool classSoundManager::Tick(uint32_t elapsed) {
  CriticalSectionGuard guard(SoundLock());
  // At 1000 the restraint is off and group volumes are left alone.
  if (restrain_volume != 1000) {
    bool voice = false;
    for (auto& slot : slots) {
      if (slot->GetPlayState() != 1) continue;
      for (int32_t id : voice_group_ids)
        if (GroupContains(id, slot->number)) voice = true;
      if (voice) break;
    }
    for (int32_t id : restrain_target_ids) {
      classSoundGroup* g = FindGroup(id);
      // Groups already fading are skipped, so a restraint fade is not restarted every tick.
      if (!g || g->fade_step != 0.0) continue;
      if (voice) {
        // Target groups fade down over 200 ms while a voice slot plays once, and back to 1000 over
        // 500 ms when none does.
        if (g->volume != restrain_volume) g->VolumeToFade(restrain_volume, 200);
      } else if (g->volume != 1000) {
        g->VolumeToFade(1000, 500);
      }
    }
  }
  bool changed = SoundMasterVolume.Tick(elapsed);
  // The group is ticked before the ||, so every group ticks even after a change has been found.
  for (auto& [id, g] : groups) changed = g.Tick(elapsed) || changed;
  for (auto& slot : slots) changed = slot->Tick(elapsed) || changed;
  if (changed) {
    for (auto it = slots.begin(); it != slots.end();) {
      classSoundSlot& slot = **it;
      // Volumes are reapplied only to playing slots; stopped slots flagged for deletion are erased
      // here.
      if (slot.GetPlayState() != 0) {
        slot.ApplyVolume();
      } else if (slot.delete_at_fade_end) {
        it = slots.erase(it);
        continue;
      }
      ++it;
    }
  }
  return true;
}

void SoundSkipSilentUpdate(classSoundManager& manager, int32_t skip_silent_option, bool skipping) {
  // A negative option turns this off; the group with id 3 is the one silenced while skipping.
  if (skip_silent_option < 0) return;
  classSoundGroup* g = manager.FindGroup(3);
  if (!g) return;
  if (skipping) {
    // The latch records that this function silenced the group, so a group already silent before
    // skipping is not unsilenced afterwards.
    if (!SoundSkipSilentLatch && !g->silent) {
      g->SetSilent(1);
      SoundSkipSilentLatch = 1;
    }
  } else if (SoundSkipSilentLatch) {
    SoundSkipSilentLatch = 0;
    g->SetSilent(0);
  }
}
