/*
 * Wraps the audio device and the buffers that play on it. Start and stop record whether the device
 * opened. A buffer made without a device has no handle, and every call on it answers 0 or false.
 * Streaming rings count bytes linearly: GetFreeSpace turns the device's play and write cursors
 * into linear counts by adding a wrap base each time a cursor goes backwards. From those counts it
 * finds the refill room, catches an underrun and stops the ring once the marked end has been
 * played.
 */
#include "audio/sound_buffer.h"

#include <atomic>
#include <cmath>

#include "audio/sound_thread.h"
#include "base/app_state.h"

namespace {

std::atomic<bool> g_device_running{false};

}  // namespace

bool DirectSoundStart() {
  bool ok = AudioDeviceOpen(AudioDeviceKind::kAuto);
  g_device_running = ok;
  return ok;
}

void DirectSoundStop() {
  // exchange closes the device only once, and not at all when it never started.
  if (g_device_running.exchange(false)) AudioDeviceClose();
}

bool DirectSoundIsRunning() { return g_device_running; }

bool SoundSystemStart() {
  bool ok = DirectSoundStart();
  // The update thread starts even when the device failed, so the sound manager still ticks with
  // sound off.
  SoundThreadStart();
  return ok;
}

void SoundSystemStop() {
  SoundThreadStop();
  DirectSoundStop();
}

int32_t SoundAttenuation(double x, bool log_curve) {
  if (!(x > 0.0)) return -10000;  // also NaN
  if (x > 1.0) x = 1.0;
  if (log_curve) {
    // Level 0.5 gives log10(5000)*0.25 ≈ 0.9247, so trunc(9247.4 - 10000) = -752. Level 0.0001
    // gives log10(1) = 0, hence -10000.
    x = std::log10(x * 10000.0) * 0.25;
    if (x < 0.0) x = 0.0;  // below 1/10000 the curve leaves the range
  }
  return static_cast<int32_t>(x * 10000.0 - 10000.0);
}

std::unique_ptr<classSoundBuffer> SoundBufferCreate(const PcmFormat& format, uint32_t size) {
  auto buffer = std::make_unique<classSoundBuffer>();
  buffer->format = format;
  buffer->size = size;
  if (DirectSoundIsRunning()) buffer->handle = AudioBufferCreate(format, size);
  return buffer;
}

void SoundBufferDelete(std::unique_ptr<classSoundBuffer>& buffer) { buffer.reset(); }

classSoundBuffer::~classSoundBuffer() {
  if (handle) AudioBufferRelease(handle);
}

bool classSoundBuffer::Play(bool looping) { return handle && AudioBufferPlay(handle, looping); }

bool classSoundBuffer::Stop() { return handle && AudioBufferStop(handle); }

bool classSoundBuffer::IsPlaying() const {
  bool playing = false;
  return handle && AudioBufferGetStatus(handle, &playing, nullptr) && playing;
}

bool classSoundBuffer::SetVolume(double level) {
  return handle && AudioBufferSetVolume(handle, SoundAttenuation(level, SoundVolumeLogFlag));
}

uint32_t classSoundBuffer::WriteAt(uint32_t offset, const uint8_t* data, uint32_t n) {
  if (!handle || !data || n == 0) return 0;
  return AudioBufferWrite(handle, offset, data, n);
}

uint32_t classSoundBuffer::Write(const uint8_t* data, uint32_t n) {
  if (size == 0) return 0;
  // The ring position follows the linear count: with size 705600, written 800000 writes at 94400.
  uint32_t done = WriteAt(written % size, data, n);
  written += done;
  return done;
}

bool classSoundBuffer::MarkEnd() {
  if (!handle) return false;
  if (!end_marked) {
    end_position = static_cast<int32_t>(written);
    end_marked = 1;
  }
  return true;
}

uint32_t classSoundBuffer::GetFreeSpace() {
  if (!handle || size == 0) return 0;
  uint32_t play = 0, write = 0;
  if (!AudioBufferGetCurrentPosition(handle, &play, &write)) return 0;
  // A cursor lower than last time has wrapped past the ring's end, so its base grows by one ring.
  if (play < last_play_cursor) play_wrap_base += size;
  if (write < last_write_cursor) write_wrap_base += size;
  last_play_cursor = play;
  last_write_cursor = write;
  // Once both cursors and the write count have passed a full ring, all counts drop by size
  // together, which keeps them small and keeps their differences.
  if (play_wrap_base >= size && write_wrap_base >= size && written >= size) {
    play_wrap_base -= size;
    write_wrap_base -= size;
    written -= size;
    if (end_marked) end_position -= static_cast<int32_t>(size);
  }
  uint32_t room = 0;
  const uint64_t played = static_cast<uint64_t>(play_wrap_base) + last_play_cursor;
  // After an underrun the counts are brought back within one ring and the whole ring is offered
  // for refilling.
  if (static_cast<uint64_t>(last_write_cursor) + write_wrap_base > written) {
    // Underrun: the device's write position passed the data.
    play_wrap_base %= size;
    write_wrap_base %= size;
    written %= size;
    room = size;
  } else if (written < size + played) {
    // The room is the ring size less the bytes written but not yet played: size 705600, played
    // 100000 and written 600000 give 205600.
    room = static_cast<uint32_t>(size + played - written);
  }
  // The buffer stops once playing has passed the marked end, or when the end has fallen below zero
  // after rebasing.
  if (end_marked && (end_position < 0 || end_position < static_cast<int64_t>(play_wrap_base) + last_play_cursor))
    Stop();
  return room;
}
