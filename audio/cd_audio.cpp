/*
 * Keeps the CD player's requested track, play mode and mute state under the player's lock.
 * SetSilent replays or stops from that state, and the elapsed time reads the shared start-time
 * table.
 */
#include "audio/cd_audio.h"

#include "platform/clock.h"

classCdAudio CdAudio;
uint32_t CdAudioPlayMode = 0;
uint32_t CdAudioStartTime[2] = {0, 0};
std::string CdAudioDriveRoot;

void classCdAudio::Play(int32_t track, uint32_t mode) {
  CriticalSectionGuard guard(lock);
  // The return comes before the mode is stored, so a repeated request for the current track leaves
  // the old mode in place.
  if (track == current_track) return;
  current_track = track;
  CdAudioPlayMode = mode;
  // The worker would be signalled and waited for here; there is none.
}

void classCdAudio::Stop() {
  CriticalSectionGuard guard(lock);
  current_track = 0;
}

void classCdAudio::Reset() {
  {
    CriticalSectionGuard guard(lock);
    request = 0;
  }
  Stop();
}

void classCdAudio::SetPlayMode(uint32_t mode) { CdAudioPlayMode = mode; }

void classCdAudio::SetSilent(bool flag) {
  silent = flag ? 1 : 0;
  if (flag) return;
  // Only a track of 1 or more in mode 1 is asked for again; track 0 or any other mode goes to
  // Stop.
  if (current_track >= 1 && CdAudioPlayMode == 1) {
    Play(current_track, CdAudioPlayMode);
  } else {
    Stop();
  }
}

uint32_t classCdAudio::GetElapsedTime(int32_t kind) const {
  if (kind != 1 && kind != 2) return 0;
  const uint32_t start = CdAudioStartTime[kind - 1];
  return start == 0 ? 0 : TickMs() - start;
}

bool CdAudioFindDrive(const std::string&) { return false; }
bool CdAudioSetDrive(const std::string&) { return false; }
