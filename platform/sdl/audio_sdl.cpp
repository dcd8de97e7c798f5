// SDL's audio output: the callback mixes the device's buffers.
#include <SDL.h>

#include <cstdint>

#include "platform/audio_backend.h"
#include "platform/audio_device.h"

namespace {

SDL_AudioDeviceID g_device = 0;

void AudioCallback(void*, Uint8* stream, int len) {
  // Each frame holds two 16-bit samples (one per channel), so 4 bytes; a 4096-byte request asks
  // for 1024 frames.
  uint32_t frames = static_cast<uint32_t>(len) / 4;
  // Mixing runs under the device lock that the rest of the program also takes through
  // AudioDeviceLock.
  std::lock_guard<std::mutex> guard(AudioDeviceLock());
  AudioDeviceMixLocked(reinterpret_cast<int16_t*>(stream), frames);
}

}  // namespace

bool AudioSdlOpen() {
  // A second open while the device is open succeeds without doing anything.
  if (g_device != 0) return true;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(kAudioOutputRate);
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = 1024;
  want.callback = AudioCallback;
  SDL_AudioSpec have{};
  g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (g_device == 0) {
    // Balances the subsystem init when no device opens.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  // The device starts paused; the callback runs only after this.
  SDL_PauseAudioDevice(g_device, 0);
  return true;
}

void AudioSdlClose() {
  if (g_device == 0) return;
  SDL_CloseAudioDevice(g_device);  // waits for a running callback
  // Cleared so a later AudioSdlOpen opens the device again.
  g_device = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
