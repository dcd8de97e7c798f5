// The sound device: one output at 44,100 Hz, 16-bit stereo, and secondary
// buffers that the engine writes PCM into and plays, once or looping.
//
// A buffer keeps its own format (PCM, 1 or 2 channels, 8 or 16 bits, any
// rate); the device's mixer converts while it plays: 8-bit samples as
// (s - 128) << 8, mono to both channels, and another rate than the output's
// through a band-limited resampler (libsoxr, high quality), whose play
// cursor runs ahead of what has been heard by what the resampler holds (at
// most kAudioResampleLeadMs). A buffer's volume is an attenuation in hundredths of a dB,
// -10000 (silence) to 0 (full level): the gain is 10^(att / 2000). Buffers
// are summed in 32 bits and clamped.
//
// Each buffer has a play cursor (the next byte the mixer takes) and a write
// cursor (the first byte that is safe to write: 10 ms past the play cursor
// while it plays, the play cursor itself when stopped). A buffer played
// without looping stops at its end and its cursors go back to 0; a stop
// keeps the position, so the next play goes on from there.
//
// Backends: "headless" (the cursors advance with TickMs(), so tests drive
// them with a VirtualClock; a call log and an optional mixdown in memory)
// and "sdl" (SDL's audio device; its callback runs the mixer). kAuto takes
// ZUVORUN_AUDIO=headless|sdl|none when set; else "sdl" when the video
// backend is SDL, else "headless". "none" opens nothing (sound off).
//
// Every function may be called from any thread; the device has its own
// lock, which the mixer takes too.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PcmFormat {
  uint16_t format_tag = 0;  // 1 = PCM
  uint16_t channels = 0;
  uint32_t samples_per_sec = 0;
  uint32_t avg_bytes_per_sec = 0;
  uint16_t block_align = 0;
  uint16_t bits_per_sample = 0;
};

inline constexpr uint32_t kAudioOutputRate = 44100;
inline constexpr int32_t kAudioSilence = -10000;
// The most a resampled buffer's play cursor runs ahead of what was heard.
inline constexpr uint32_t kAudioResampleLeadMs = 50;

enum class AudioDeviceKind { kAuto, kHeadless, kSdl, kNone };

// Opens the device (closing an open one first); false when it cannot open
// (then there is no device).
bool AudioDeviceOpen(AudioDeviceKind kind = AudioDeviceKind::kAuto);
// Closes it; every buffer is released.
void AudioDeviceClose();
bool AudioDeviceIsOpen();
// "headless", "sdl", or "" without a device.
const char* AudioDeviceName();
// The kind ZUVORUN_AUDIO asks for (kAuto when unset or unknown).
AudioDeviceKind AudioDeviceKindFromEnv();

// Whether the mixer plays PCM of this format: tag 1, 1-2 channels, 8 or
// 16 bits, 1 to 192,000 samples a second, block align = channels * bits / 8.
bool AudioFormatPlayable(const PcmFormat& format);

// A buffer's handle; 0 is none.
using AudioBufferHandle = uint32_t;

// 0 without a device, for a format the mixer cannot play
// (AudioFormatPlayable), or for a size below one frame (a partial frame at
// the end is not played).
AudioBufferHandle AudioBufferCreate(const PcmFormat& format, uint32_t size);
void AudioBufferRelease(AudioBufferHandle buffer);
// Copies n bytes at offset (modulo the size), wrapping past the end; n
// larger than the size, or no such buffer, writes nothing. Answers the
// bytes written.
uint32_t AudioBufferWrite(AudioBufferHandle buffer, uint32_t offset, const uint8_t* data, uint32_t n);
bool AudioBufferPlay(AudioBufferHandle buffer, bool looping);
bool AudioBufferStop(AudioBufferHandle buffer);
// False (and the volume unchanged) outside [-10000, 0].
bool AudioBufferSetVolume(AudioBufferHandle buffer, int32_t attenuation);
bool AudioBufferGetVolume(AudioBufferHandle buffer, int32_t* attenuation);
bool AudioBufferGetStatus(AudioBufferHandle buffer, bool* playing, bool* looping);
bool AudioBufferGetCurrentPosition(AudioBufferHandle buffer, uint32_t* play_cursor, uint32_t* write_cursor);

// The mixer: frames of 16-bit stereo output into out (interleaved; may be
// null to advance the buffers without output), every playing buffer mixed
// in and advanced. The backends call it; benchmarks may too.
void AudioDeviceMix(int16_t* out, uint32_t frames);

// ---- Headless device (tests) -----------------------------------------------

// One line for each buffer call: "create <rate> <channels> <bits> <size>",
// "release", "write <offset> <n>", "play" / "play loop", "stop",
// "volume <att>" (also the rejected ones, with " rejected"), each prefixed
// by the handle and a space (the latest 100,000 lines at most).
std::vector<std::string> AudioHeadlessCallLog();
void AudioHeadlessClearCallLog();
// While on, everything the headless device plays is kept as interleaved
// stereo samples.
void AudioHeadlessSetMixdown(bool on);
std::vector<int16_t> AudioHeadlessTakeMixdown();

// ---- Streams ---------------------------------------------------------------
//
// PCM made while it plays (synthesised music, a movie's sound): a looping
// buffer of 16-bit stereo at the output rate used as a ring, which the
// owner keeps filled a little ahead of the play cursor. Not thread-safe:
// one owner calls these.
struct AudioStream {
  AudioBufferHandle buffer = 0;
  uint32_t size = 0;       // bytes in the ring
  uint32_t write_pos = 0;  // where the next bytes go
  uint32_t queued = 0;     // bytes written and not yet played
  uint32_t last_play = 0;  // the play cursor when last looked at
  bool started = false;
};
// A ring of ring_ms (stopped, silent); false without a device.
bool AudioStreamOpen(AudioStream& stream, uint32_t ring_ms);
// The frames to add so that lead_ms are queued (less than the ring); an
// underrun drops what was missed.
uint32_t AudioStreamWanted(AudioStream& stream, uint32_t lead_ms);
// Appends frames of interleaved stereo and starts the ring playing.
void AudioStreamFeed(AudioStream& stream, const int16_t* samples, uint32_t frames);
void AudioStreamClose(AudioStream& stream);
