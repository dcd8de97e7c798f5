// The sound device as the sound manager uses it: started once at start-up,
// stopped at exit; one buffer per playing slot, either static (the whole
// sound) or a ring that the update thread tops up (streaming), with linear
// byte counts that tell the free room, catch an underrun and stop the ring
// once the marked end of its data has been played.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/audio_device.h"

// The streaming ring: 4 seconds of 44.1 kHz 16-bit stereo, and the most a
// refill adds (half a second).
inline constexpr uint32_t kSoundStreamBufferSize = 705600;
inline constexpr uint32_t kSoundRefillMax = 88200;

// DirectSoundが使用出来ませんでした。サウンドオフにて起動します (the box shown
// at start-up, with the confirmation caption, when the device cannot start)
inline constexpr char kSoundOffText[] =
    "DirectSound\x82\xAA\x8E\x67\x97\x70\x8F\x6F\x97\x88\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81\x42"
    "\x83\x54\x83\x45\x83\x93\x83\x68\x83\x49\x83\x74\x82\xC9\x82\xC4\x8B\x4E\x93\xAE\x82\xB5\x82\xDC\x82\xB7";

// Starts the sound device (the headless or SDL device, see
// platform/audio_device.h), then the update thread whatever the result.
// Answers whether the device started; without it the game runs with sound
// off: buffers are made without a device and play nothing.
bool SoundSystemStart();
// Stops the update thread, then the device.
void SoundSystemStop();

bool DirectSoundStart();
void DirectSoundStop();
// Whether the device is running.
bool DirectSoundIsRunning();

// Attenuation in hundredths of a dB for a linear level (1.0 = full): 0.0
// gives -10000; with the logarithmic curve the level first becomes
// log10(level * 10000) * 0.25; then trunc(level * 10000 - 10000). Levels
// outside [0, 1] are taken as the nearest end.
int32_t SoundAttenuation(double level, bool log_curve);

class classSoundBuffer {
 public:
  classSoundBuffer() = default;
  ~classSoundBuffer();
  classSoundBuffer(const classSoundBuffer&) = delete;
  classSoundBuffer& operator=(const classSoundBuffer&) = delete;

  bool Play(bool looping);
  bool Stop();
  bool IsPlaying() const;
  // A linear level 0.0-1.0 (the attenuation curve follows the
  // SoundVolumeType option).
  bool SetVolume(double level);
  // Copies n bytes at offset, wrapping; the bytes written (0 without a
  // device buffer, data or n).
  uint32_t WriteAt(uint32_t offset, const uint8_t* data, uint32_t n);
  // WriteAt the linear write count modulo the size; the count grows by the
  // bytes written.
  uint32_t Write(const uint8_t* data, uint32_t n);
  // Marks the end of the data at the bytes written so far (once).
  bool MarkEnd();
  // The room a refill may fill; stops the buffer once the marked end has
  // been played. 0 without a device buffer.
  uint32_t GetFreeSpace();

  PcmFormat format;
  AudioBufferHandle handle = 0;  // 0: none (sound off, or the device refused)
  uint32_t size = 0;
  uint32_t written = 0;
  uint32_t last_write_cursor = 0;
  uint32_t write_wrap_base = 0;
  uint32_t last_play_cursor = 0;
  uint32_t play_wrap_base = 0;
  int32_t end_position = 0;
  uint8_t end_marked = 0;
};

// A buffer of that format and size; without the device (or when the device
// refuses the format) the record has no device buffer and does nothing.
std::unique_ptr<classSoundBuffer> SoundBufferCreate(const PcmFormat& format, uint32_t size);
void SoundBufferDelete(std::unique_ptr<classSoundBuffer>& buffer);
