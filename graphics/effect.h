// Screen effects: shakes of the picture on the screen. The present surface
// is copied, then drawn at a sequence of offsets over black and presented
// step by step, then put back in place. Runs on the game thread to its end;
// takes no notice of the screen-effect mode, skip requests or the quit
// request.
#pragma once
#include <cstdint>

class classWindow;

// Runs shake type 1..6 (1 vertical, 2 horizontal, 3 and 4 diagonal, 5 and 6
// quakes). A negative step time takes the default (100 ms for 1-4, 50 ms
// for 5, 6); under TransitionWaitType 1 the time is the total instead. The
// layers are composed before and after, and the whole screen is marked
// dirty. True when a shake ran; false for another type, without a layer
// manager, or under the transition-skip setting.
bool WindowEffect(classWindow& window, int32_t type, int32_t stepTime, int32_t amplitude);

// The offset (dx, dy) of step k of a shake type with amplitude a; false
// when the type has no step k (types 1-4 have 4 steps, 5 and 6 have 12).
bool EffectOffset(int32_t type, int32_t step, int32_t amplitude, int32_t& dx, int32_t& dy);
