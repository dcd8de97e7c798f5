// The CD audio player: the track, play mode and mute state the scripts ask
// for. No worker runs and no drive is ever opened, so requests are kept and
// answered but no disc audio plays and no play start time is recorded.
#pragma once
#include <cstdint>
#include <string>

#include "platform/sync.h"

class classCdAudio {
 public:
  classCdAudio() = default;
  ~classCdAudio() { StopThread(); }
  classCdAudio(const classCdAudio&) = delete;
  classCdAudio& operator=(const classCdAudio&) = delete;

  // Requests a track (nothing when it is the current one) with a play mode
  // (1 = repeat the track).
  void Play(int32_t track, uint32_t mode);
  // Current track = 0.
  void Stop();
  // Drops a pending request, then Stop.
  void Reset();
  void SetPlayMode(uint32_t mode);
  // Mutes or unmutes; unmuting asks for the current track again when there
  // is one and the mode repeats, else stops.
  void SetSilent(bool flag);
  // Milliseconds since the play start of kind 1 or 2; 0 when none is
  // recorded or for another kind.
  uint32_t GetElapsedTime(int32_t kind) const;
  // Ends the worker (there is none).
  void StopThread() {}

  CriticalSection lock;  // the thread record's critical section
  uint32_t request = 0;  // the pending request word
  int32_t current_track = 0;
  uint8_t silent = 0;
};

extern classCdAudio CdAudio;
extern uint32_t CdAudioPlayMode;
extern uint32_t CdAudioStartTime[2];  // kinds 1 and 2; 0 = none
extern std::string CdAudioDriveRoot;  // empty by default

// Chooses the CD drive whose display name starts with `name` (case
// insensitive). There are no CD drives here: false.
bool CdAudioFindDrive(const std::string& name);
// Chooses `root` when it is a CD drive (never here): false.
bool CdAudioSetDrive(const std::string& root);
