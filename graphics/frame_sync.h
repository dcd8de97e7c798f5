// The frame lock and the frame sync of drawing commands.
//
// LayerLock keeps the UI thread's frame tick (layer animation and
// composition) and the game thread's changes to layers apart. FrameSyncWait
// lets a drawing command fall into step with the frame: it waits one whole
// frame period, then takes LayerLock once (which it can only get between two
// frame ticks) and leaves it at once.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/sync.h"

class classFrameSync {
 public:
  CriticalSection layerLock;
  std::atomic<uint32_t> frameCount{0};  // frames ticked by the UI thread
  std::atomic<uint32_t> interval{16};   // the frame period in milliseconds
};

extern classFrameSync FrameSync;
// A re-entrant critical section: the owning thread may take it again.
extern CriticalSection& LayerLock;

void FrameSyncWait();

// A point in a long loop of the game thread (a timed wait, an effect, a
// transition) where it may be held while the UI thread writes a save or
// changes the fonts for the player, so that those happen within one step of
// the loop. Call it with no lock taken. The hook is installed by the game
// thread (the interpreter's PauseGate; null: nothing holds the loop).
extern void (*FramePausePointHook)();
void FramePausePoint();
// Sleeps ms in steps of at most 100 ms, each followed by a pause point: the
// sleep of one step of a slow effect or transition, of a sound's fade the
// script waits for, of slow typing. It ends after the step in which a load,
// a return to the title or a quit became pending (or at once when one is),
// so that no such wait outlasts the request. False when it ended early.
bool FramePausingSleepMs(uint32_t ms);
