// The sound update thread: every 100 ms it measures the elapsed
// milliseconds and ticks each registered sound manager (fades, ducking,
// stream refills, the end of streamed sounds).
#pragma once
#include <cstdint>

class classSoundManager;

inline constexpr uint32_t kSoundThreadIntervalMs = 100;
inline constexpr int kSoundThreadTableSize = 10;

// Enters a manager in the table (a manager already there keeps its entry;
// with all 10 entries used nothing happens). Only entries enabled with
// exactly 1 are ticked.
bool SoundThreadRegister(classSoundManager* manager, uint32_t enabled);
bool SoundThreadUnregister(classSoundManager* manager);
// Starts the thread; false when it could not start or already runs.
bool SoundThreadStart();
// Asks the thread to stop and waits up to 1000 ms for it.
void SoundThreadStop();
bool SoundThreadRunning();
// Ticks run so far (for tests and diagnostics).
uint64_t SoundThreadRounds();
