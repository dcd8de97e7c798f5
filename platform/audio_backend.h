// Between the sound device (audio_device.cpp) and its SDL backend.
#pragma once
#include <mutex>

// The device's lock: the mixer runs under it.
std::mutex& AudioDeviceLock();
// The mixer with the device's lock already held.
void AudioDeviceMixLocked(int16_t* out, uint32_t frames);

#if ZUVO_HAVE_SDL2
// Opens SDL's audio output at 44,100 Hz, 16-bit stereo, whose callback
// runs the mixer; false when SDL's audio cannot start.
bool AudioSdlOpen();
void AudioSdlClose();
#endif
