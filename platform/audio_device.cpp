/*
 * A software mixer for the game's sounds: PCM buffers live in one static Device, keyed by handles,
 * and are played, looped, stopped and mixed to a stereo 16-bit output. The buffer calls take the
 * device's lock, and on the headless backend most of them first call CatchUp, which mixes forward
 * by the clock time since the last call so that play positions move as if sound had been heard. On
 * SDL the backend's callback runs AudioDeviceMixLocked. A buffer at another rate is pulled through
 * a soxr resampler by FeedResampler. The streams keep a looping buffer as a ring, tracking the
 * write position and the bytes queued ahead of the play cursor.
 */
#include "platform/audio_device.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>

#include <soxr.h>

#include "platform/audio_backend.h"
#include "platform/clock.h"
#include "platform/window.h"

namespace {

// Lets unique_ptr own a soxr handle, so erasing a buffer from the map also deletes its resampler.
struct ResamplerDeleter {
  void operator()(soxr_t r) const { soxr_delete(r); }
};
using Resampler = std::unique_ptr<soxr, ResamplerDeleter>;

struct Buffer {
  PcmFormat format;
  std::vector<uint8_t> data;
  uint32_t frame_bytes = 0;
  uint32_t position = 0;  // byte offset of the next frame to play (or to resample)
  // Hundredths of a decibel, from kAudioSilence up to 0; gain is derived from it.
  int32_t attenuation = 0;
  // 65536 is unity gain; 32768 halves every sample.
  int32_t gain = 65536;   // Q16
  bool playing = false;
  bool looping = false;
  // A buffer at another rate than the output's is converted by a
  // band-limited resampler, which reads ahead of what has been heard by its
  // filter's length; null at the output rate (samples are copied).
  Resampler resampler;
};

// kNone is the closed device: buffers cannot be created on it.
enum class Backend { kNone, kHeadless, kSdl };

struct Device {
  std::mutex lock;
  Backend backend = Backend::kNone;
  std::map<AudioBufferHandle, Buffer> buffers;
  // Starts at 1 and skips 0 when it wraps, so 0 stays the failure value of AudioBufferCreate.
  AudioBufferHandle next_handle = 1;
  // Headless: the clock time up to which the buffers were advanced, and
  // the thousandths of a frame left over.
  uint32_t last_tick = 0;
  // Example with an output rate of 44,100: 7 ms gives 308,700 thousandths, so 308 frames are mixed
  // and 700 carry over to the next catch-up.
  uint64_t frame_remainder = 0;
  std::vector<std::string> log;
  // While set, headless catch-up appends the mixed stereo samples to mixdown_samples instead of
  // discarding them.
  bool mixdown = false;
  std::vector<int16_t> mixdown_samples;
};

Device& TheDevice() {
  static Device device;
  return device;
}

// The highest sample rate a buffer may have.
constexpr uint32_t kAudioMaxRate = 192000;

// Longest stretch the headless device catches up in one go.
constexpr uint32_t kMaxCatchUpMs = 60000;

// The log keeps the latest lines only, so a long headless run stays small.
constexpr size_t kMaxLogLines = 100000;

// Only the headless backend logs. At kMaxLogLines the oldest half is dropped in one erase, so
// trimming is rare.
void Log(Device& d, AudioBufferHandle h, const std::string& line) {
  if (d.backend != Backend::kHeadless) return;
  if (d.log.size() >= kMaxLogLines) d.log.erase(d.log.begin(), d.log.begin() + kMaxLogLines / 2);
  d.log.push_back(std::to_string(h) + " " + line);
}

// attenuation / 2000 is the decibel value over 20, so this is an amplitude ratio. Example: -600
// gives 10^-0.3, about 0.501, which is a gain of about 32,845. At or below kAudioSilence the gain
// is 0, and the mixers then skip adding the buffer.
int32_t GainFor(int32_t attenuation) {
  if (attenuation <= kAudioSilence) return 0;
  return static_cast<int32_t>(std::pow(10.0, attenuation / 2000.0) * 65536.0);
}

// Brings the headless buffers up to the clock.
void CatchUp(Device& d) {
  if (d.backend != Backend::kHeadless) return;
  uint32_t now = TickMs();
  // The unsigned subtraction still gives the right span when the millisecond tick wraps round.
  uint32_t ms = now - d.last_tick;
  d.last_tick = now;
  // Capping at a minute keeps a long pause from mixing a huge stretch in one call.
  if (ms > kMaxCatchUpMs) ms = kMaxCatchUpMs;
  uint64_t total = static_cast<uint64_t>(ms) * kAudioOutputRate + d.frame_remainder;
  uint32_t frames = static_cast<uint32_t>(total / 1000);
  d.frame_remainder = total % 1000;
  if (frames == 0) return;
  // Without mixdown the buffers are only advanced (a null output), which still moves positions and
  // ends buffers that do not loop.
  if (d.mixdown) {
    size_t at = d.mixdown_samples.size();
    d.mixdown_samples.resize(at + static_cast<size_t>(frames) * 2);
    AudioDeviceMixLocked(d.mixdown_samples.data() + at, frames);
  } else {
    AudioDeviceMixLocked(nullptr, frames);
  }
}

Buffer* Find(Device& d, AudioBufferHandle h) {
  auto it = d.buffers.find(h);
  return it == d.buffers.end() ? nullptr : &it->second;
}


// 8-bit samples are unsigned around 0x80 and are moved to the 16-bit scale: 0x80 gives 0 and 0xFF
// gives 32,512. 16-bit samples are little-endian.
int32_t Sample(const Buffer& b, uint32_t at) {
  if (b.format.bits_per_sample == 8) return (static_cast<int32_t>(b.data[at]) - 128) << 8;
  return static_cast<int16_t>(static_cast<uint16_t>(b.data[at] | (b.data[at + 1] << 8)));
}

// Adds one frame at the buffer's gain; mono goes to both channels.
void AddFrame(const Buffer& b, int32_t l, int32_t r, int32_t* acc) {
  // Example: a sample of 1000 at gain 32768 adds 500. The product is taken in 64 bits so that it
  // cannot overflow.
  acc[0] += static_cast<int32_t>((static_cast<int64_t>(l) * b.gain) >> 16);
  acc[1] += static_cast<int32_t>((static_cast<int64_t>(r) * b.gain) >> 16);
}

// Played to its end without looping: stopped, back at the start.
void EndPlayback(Buffer& b) {
  b.playing = false;
  b.position = 0;
  // Clears the resampler's filter history and read-ahead, so the next play starts cleanly from the
  // start.
  if (b.resampler) soxr_clear(b.resampler.get());
}

// A buffer at the output rate: one frame of it per output frame.
void MixCopied(Buffer& b, int32_t* acc, uint32_t frames) {
  const uint32_t size = static_cast<uint32_t>(b.data.size());
  // Byte offset of the right channel within a frame; 0 for mono, so the same sample feeds both
  // channels.
  const uint32_t second = b.format.channels == 2 ? b.format.bits_per_sample / 8 : 0;
  for (uint32_t i = 0; i < frames && b.playing; ++i) {
    if (acc && b.gain != 0) AddFrame(b, Sample(b, b.position), Sample(b, b.position + second), acc + i * 2);
    b.position += b.frame_bytes;
    // Example: 10 bytes with 4-byte frames plays the frames at 0 and 4; at 8, 8 + 4 > 10, so the
    // loop goes back to 0 or playback ends.
    if (b.position + b.frame_bytes > size) {  // a partial frame at the end is not played
      if (b.looping) {
        b.position = 0;
      } else {
        EndPlayback(b);
      }
    }
  }
}

// Output frames the resampler makes in one call (its scratch stays small).
constexpr uint32_t kResampleChunkFrames = 1024;

// The resampler's input: whole frames of 16-bit samples from the play
// position, going round when looping; 0 frames (with data set) is the end
// of the input, after which the resampler gives out what it still holds.
size_t FeedResampler(void* state, soxr_in_t* data, size_t requested) {
  // thread_local keeps the widened samples alive after the return, while soxr reads them through
  // the pointer handed back.
  thread_local std::vector<int16_t> widened;
  Buffer& b = *static_cast<Buffer*>(state);
  const uint32_t frames = static_cast<uint32_t>(b.data.size()) / b.frame_bytes;
  uint32_t at = b.position / b.frame_bytes;
  *data = b.data.data();
  // At the end a buffer that does not loop gives 0 frames, and the resampler is told its input has
  // ended; a looping one starts again at frame 0.
  if (at >= frames) {
    if (!b.looping) return 0;
    at = 0;
  }
  // Never more than the frames left before the end, so one call never crosses the loop point.
  const uint32_t n = static_cast<uint32_t>(std::min<size_t>(requested, frames - at));
  b.position = at * b.frame_bytes;
  if (b.format.bits_per_sample == 16) {
    *data = b.data.data() + b.position;
  } else {
    const uint32_t samples = n * b.format.channels;
    widened.resize(samples);
    // For 8-bit data each sample is one byte, so position + i walks the samples in order.
    for (uint32_t i = 0; i < samples; ++i) widened[i] = static_cast<int16_t>(Sample(b, b.position + i));
    *data = widened.data();
  }
  // The position moves by what the resampler took, which runs ahead of what has been heard.
  b.position += n * b.frame_bytes;
  return n;
}

// The resampler gives floats of full scale 1.0.
int32_t FromResampled(float v) {
  // A high-quality filter can overshoot full scale, so the value is clamped before the conversion
  // to an integer.
  return static_cast<int32_t>(std::clamp(v * 32768.0f, -32768.0f, 32767.0f));
}

void MixResampled(Buffer& b, int32_t* acc, uint32_t frames) {
  thread_local std::vector<float> out;
  const uint32_t channels = b.format.channels;
  out.resize(static_cast<size_t>(kResampleChunkFrames) * channels);
  // Works in chunks of up to kResampleChunkFrames output frames, so the scratch vector stays one
  // chunk long.
  for (uint32_t done = 0; done < frames && b.playing;) {
    const uint32_t want = std::min(kResampleChunkFrames, frames - done);
    // Set before each call: a clear of the resampler forgets it.
    soxr_set_input_fn(b.resampler.get(), FeedResampler, &b, kResampleChunkFrames);
    const uint32_t got = static_cast<uint32_t>(soxr_output(b.resampler.get(), out.data(), want));
    if (acc && b.gain != 0) {
      for (uint32_t i = 0; i < got; ++i) {
        const float* f = out.data() + static_cast<size_t>(i) * channels;
        // f[channels - 1] is the right sample in stereo and the only sample in mono.
        AddFrame(b, FromResampled(f[0]), FromResampled(f[channels - 1]), acc + (done + i) * 2);
      }
    }
    done += got;
    if (got < want) EndPlayback(b);  // the input ended and what the resampler held is out
  }
}

// A resampler from the buffer's rate to the output's, for its channels.
Resampler MakeResampler(const PcmFormat& f) {
  // Interleaved int16 in and interleaved float out. On an error the handle is deleted and null is
  // returned, so AudioBufferCreate fails.
  const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  soxr_error_t error = nullptr;
  soxr_t r = soxr_create(f.samples_per_sec, kAudioOutputRate, f.channels, &error, &io, &quality, nullptr);
  if (error) {
    soxr_delete(r);
    return nullptr;
  }
  return Resampler(r);
}

}  // namespace

std::mutex& AudioDeviceLock() { return TheDevice().lock; }

// Only plain PCM (tag 1), mono or stereo, 8 or 16 bits, 1 to kAudioMaxRate Hz, and block_align
// exactly one frame: 16-bit stereo needs 4.
bool AudioFormatPlayable(const PcmFormat& f) {
  if (f.format_tag != 1 || f.channels < 1 || f.channels > 2) return false;
  if (f.bits_per_sample != 8 && f.bits_per_sample != 16) return false;
  if (f.samples_per_sec < 1 || f.samples_per_sec > kAudioMaxRate) return false;
  return f.block_align == f.channels * f.bits_per_sample / 8;
}

// out, when given, takes frames × 2 interleaved samples. Buffers are mixed in handle order into
// 32-bit sums, then clamped, so loud overlaps saturate instead of wrapping round. With out null
// the buffers only advance.
void AudioDeviceMixLocked(int16_t* out, uint32_t frames) {
  Device& d = TheDevice();
  thread_local std::vector<int32_t> acc;
  if (out) acc.assign(static_cast<size_t>(frames) * 2, 0);
  for (auto& [handle, b] : d.buffers) {
    if (!b.playing) continue;
    if (b.resampler) {
      MixResampled(b, out ? acc.data() : nullptr, frames);
    } else {
      MixCopied(b, out ? acc.data() : nullptr, frames);
    }
  }
  if (!out) return;
  for (size_t i = 0; i < static_cast<size_t>(frames) * 2; ++i) out[i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
}

void AudioDeviceMix(int16_t* out, uint32_t frames) {
  std::lock_guard<std::mutex> guard(AudioDeviceLock());
  AudioDeviceMixLocked(out, frames);
}

// An unset or unknown value of ZUVORUN_AUDIO gives kAuto.
AudioDeviceKind AudioDeviceKindFromEnv() {
  const char* v = std::getenv("ZUVORUN_AUDIO");
  if (!v) return AudioDeviceKind::kAuto;
  std::string_view s(v);
  if (s == "headless") return AudioDeviceKind::kHeadless;
  if (s == "sdl") return AudioDeviceKind::kSdl;
  if (s == "none") return AudioDeviceKind::kNone;
  return AudioDeviceKind::kAuto;
}

// Closes first, so every earlier buffer is dropped. Auto resolves to the environment's choice,
// else SDL when the video backend is SDL, else headless. kNone, or SDL in a build without it,
// returns false.
bool AudioDeviceOpen(AudioDeviceKind kind) {
  AudioDeviceClose();
  if (kind == AudioDeviceKind::kAuto) {
    kind = AudioDeviceKindFromEnv();
    if (kind == AudioDeviceKind::kAuto)
      kind = std::string_view(VideoBackendName()) == "sdl" ? AudioDeviceKind::kSdl : AudioDeviceKind::kHeadless;
  }
  Device& d = TheDevice();
  if (kind == AudioDeviceKind::kHeadless) {
    std::lock_guard<std::mutex> guard(d.lock);
    d.backend = Backend::kHeadless;
    d.last_tick = TickMs();
    d.frame_remainder = 0;
    return true;
  }
#if ZUVO_HAVE_SDL2
  if (kind == AudioDeviceKind::kSdl) {
    {
      std::lock_guard<std::mutex> guard(d.lock);
      d.backend = Backend::kSdl;
    }
    if (AudioSdlOpen()) return true;
    // If SDL cannot open, the device goes back to closed.
    std::lock_guard<std::mutex> guard(d.lock);
    d.backend = Backend::kNone;
  }
#endif
  return false;
}

void AudioDeviceClose() {
  Device& d = TheDevice();
  Backend backend;
  {
    std::lock_guard<std::mutex> guard(d.lock);
    backend = d.backend;
  }
#if ZUVO_HAVE_SDL2
  // Closing waits for a running callback, which takes the device's lock.
  if (backend == Backend::kSdl) AudioSdlClose();
#endif
  (void)backend;
  // Clearing the buffers makes every handle that was given out unknown.
  std::lock_guard<std::mutex> guard(d.lock);
  d.buffers.clear();
  d.backend = Backend::kNone;
}

bool AudioDeviceIsOpen() {
  std::lock_guard<std::mutex> guard(AudioDeviceLock());
  return TheDevice().backend != Backend::kNone;
}

const char* AudioDeviceName() {
  std::lock_guard<std::mutex> guard(AudioDeviceLock());
  switch (TheDevice().backend) {
    case Backend::kHeadless: return "headless";
    case Backend::kSdl: return "sdl";
    default: return "";
  }
}

// Returns 0 when closed, for an unplayable format, when the size is below one frame, or when no
// resampler can be made. Catching up first keeps the new buffer out of the time that has already
// passed.
AudioBufferHandle AudioBufferCreate(const PcmFormat& format, uint32_t size) {
  Device& d = TheDevice();
  std::lock_guard<std::mutex> guard(d.lock);
  if (d.backend == Backend::kNone || !AudioFormatPlayable(format) || size < format.block_align) return 0;
  Resampler resampler;
  if (format.samples_per_sec != kAudioOutputRate) {
    resampler = MakeResampler(format);
    if (!resampler) return 0;
  }
  CatchUp(d);
  AudioBufferHandle h = d.next_handle++;
  if (d.next_handle == 0) d.next_handle = 1;
  Buffer& b = d.buffers[h];
  b.format = format;
  b.resampler = std::move(resampler);
  b.frame_bytes = format.block_align;
  // Filled with silence: 0x80 is the 8-bit midpoint.
  b.data.assign(size, format.bits_per_sample == 8 ? 0x80 : 0);
  Log(d, h,
      "create " + std::to_string(format.samples_per_sec) + " " + std::to_string(format.channels) + " " +
          std::to_string(format.bits_per_sample) + " " + std::to_string(size));
  return h;
}

void AudioBufferRelease(AudioBufferHandle h) {
  Device& d = TheDevice();
  std::lock_guard<std::mutex> guard(d.lock);
  CatchUp(d);
  if (d.buffers.erase(h)) Log(d, h, "release");
}

// Writes round the buffer as a ring. Example: with size 100, offset 190 becomes 90, and 20 bytes
// go 10 at 90 and 10 at 0. A write larger than the buffer returns 0 and writes nothing.
uint32_t AudioBufferWrite(AudioBufferHandle h, uint32_t offset, const uint8_t* data, uint32_t n) {
  Device& d = TheDevice();
  std::lock_guard<std::mutex> guard(d.lock);
  CatchUp(d);
  Buffer* b = Find(d, h);
  if (!b || !data || n == 0 || n > b->data.size()) return 0;
  const uint32_t size = static_cast<uint32_t>(b->data.size());
  offset %= size;
  uint32_t first = std::min(n, size - offset);
  std::memcpy(b->data.data() + offset, data, first);
  if (n > first) std::memcpy(b->data.data(), data + first, n - first);
  Log(d, h, "write " + std::to_string(offset) + " " + std::to_string(n));
  return n;
}

bool AudioBufferPlay(AudioBufferHandle h, bool looping) {
  Device& d = TheDevice();
  std::lock_guard<std::mutex> guard(d.lock);
  CatchUp(d);
  Buffer* b = Find(d, h);
  if (!b) return false;
  // Play does not rewind: a stopped buffer resumes at its position, since stop leaves the position
  // as it is.
  b->playing = true;
  b->looping = looping;
  Log(d, h, looping ? "play loop" : "play");
  return true;
}

bool AudioBufferStop(AudioBufferHandle h) {
  Device& d = TheDevice();
  std::lock_guard<std::mutex> guard(d.lock);
  CatchUp(d);
  Buffer* b = Find(d, h);
  if (!b) return false;
  b->playing = false;
  Log(d, h, "stop");
  return true;
}

bool AudioBufferSetVolume(AudioBufferHandle h, int32_t attenuation) {
  Device& d = TheDevice();
  std::lock_guard<std::mutex> guard(d.lock);
  CatchUp(d);
  Buffer* b = Find(d, h);
  if (!b) return false;
  // Outside kAudioSilence..0 the call is rejected and the volume stays unchanged.
  if (attenuation < kAudioSilence || attenuation > 0) {
    Log(d, h, "volume " + std::to_string(attenuation) + " rejected");
    return false;
  }
  b->attenuation = attenuation;
  b->gain = GainFor(attenuation);
  Log(d, h, "volume " + std::to_string(attenuation));
  return true;
}

bool AudioBufferGetVolume(AudioBufferHandle h, int32_t* attenuation) {
  Device& d = TheDevice();
  std::lock_guard<std::mutex> guard(d.lock);
  // No catch-up: the volume does not change with time.
  Buffer* b = Find(d, h);
  if (!b) return false;
  if (attenuation) *attenuation = b->attenuation;
  return true;
}

bool AudioBufferGetStatus(AudioBufferHandle h, bool* playing, bool* looping) {
  Device& d = TheDevice();
  std::lock_guard<std::mutex> guard(d.lock);
  CatchUp(d);
  Buffer* b = Find(d, h);
  if (!b) return false;
  if (playing) *playing = b->playing;
  // Looping is reported only while the buffer plays.
  if (looping) *looping = b->playing && b->looping;
  return true;
}

bool AudioBufferGetCurrentPosition(AudioBufferHandle h, uint32_t* play_cursor, uint32_t* write_cursor) {
  Device& d = TheDevice();
  std::lock_guard<std::mutex> guard(d.lock);
  CatchUp(d);
  Buffer* b = Find(d, h);
  if (!b) return false;
  const uint32_t size = static_cast<uint32_t>(b->data.size());
  uint32_t write = b->position;
  if (b->playing) {
    // The write cursor leads the play cursor by 10 ms of frames. Example: 22,050 Hz 16-bit stereo
    // gives 220 frames, 880 bytes. No lead when that would fill the buffer, and none while
    // stopped.
    uint32_t lead = b->format.samples_per_sec / 100 * b->frame_bytes;
    if (lead >= size) lead = 0;
    write = static_cast<uint32_t>((static_cast<uint64_t>(b->position) + lead) % size);
  }
  if (play_cursor) *play_cursor = b->position;
  if (write_cursor) *write_cursor = write;
  return true;
}

std::vector<std::string> AudioHeadlessCallLog() {
  std::lock_guard<std::mutex> guard(AudioDeviceLock());
  return TheDevice().log;
}

void AudioHeadlessClearCallLog() {
  std::lock_guard<std::mutex> guard(AudioDeviceLock());
  TheDevice().log.clear();
}

void AudioHeadlessSetMixdown(bool on) {
  Device& d = TheDevice();
  std::lock_guard<std::mutex> guard(d.lock);
  // Catching up first mixes the time before the switch under the old setting.
  CatchUp(d);
  d.mixdown = on;
}

std::vector<int16_t> AudioHeadlessTakeMixdown() {
  Device& d = TheDevice();
  std::lock_guard<std::mutex> guard(d.lock);
  CatchUp(d);
  std::vector<int16_t> out;
  // The swap hands over what has been collected and empties the store.
  out.swap(d.mixdown_samples);
  return out;
}

// ---- Streams ---------------------------------------------------------------

bool AudioStreamOpen(AudioStream& stream, uint32_t ring_ms) {
  // Reopening an open stream first stops and releases its old buffer.
  AudioStreamClose(stream);
  PcmFormat f;
  f.format_tag = 1;
  f.channels = 2;
  f.samples_per_sec = kAudioOutputRate;
  f.bits_per_sample = 16;
  f.block_align = 4;
  f.avg_bytes_per_sec = kAudioOutputRate * 4;
  // ring_ms of 16-bit stereo at the output rate, in whole frames. Example at 44,100: 500 ms gives
  // 22,050 frames, 88,200 bytes.
  const uint32_t size = static_cast<uint32_t>(static_cast<uint64_t>(kAudioOutputRate) * ring_ms / 1000) * 4;
  stream.buffer = AudioBufferCreate(f, size);
  if (!stream.buffer) return false;
  stream.size = size;
  std::vector<uint8_t> silence(size, 0);
  AudioBufferWrite(stream.buffer, 0, silence.data(), size);
  return true;
}

// Returns how many frames to feed to keep lead_ms queued ahead of the play cursor. Example: queued
// 1,000 bytes against a lead of 4,000 gives 750 frames.
uint32_t AudioStreamWanted(AudioStream& stream, uint32_t lead_ms) {
  if (!stream.buffer) return 0;
  if (stream.started) {
    uint32_t play = 0, write = 0;
    AudioBufferGetCurrentPosition(stream.buffer, &play, &write);
    // Bytes played since the last call, taken modulo the ring, so a wrap past the end still counts
    // forward.
    const uint32_t played = (play + stream.size - stream.last_play) % stream.size;
    stream.last_play = play;
    // An underrun: writing resumes at the write cursor, and the gap to the play cursor, which is
    // silence, counts as queued.
    if (played >= stream.queued) {
      // Ran dry: go on from just past the cursor.
      stream.queued = 0;
      stream.write_pos = write % stream.size;
      const uint32_t gap = (stream.write_pos + stream.size - play) % stream.size;
      stream.queued = gap;
    } else {
      stream.queued -= played;
    }
  }
  uint64_t lead = static_cast<uint64_t>(kAudioOutputRate) * lead_ms / 1000 * 4;
  // The lead is capped one frame below the ring, so queued data never overtakes the play cursor.
  if (lead > stream.size - 4) lead = stream.size - 4;
  return stream.queued >= lead ? 0 : static_cast<uint32_t>((lead - stream.queued) / 4);
}

void AudioStreamFeed(AudioStream& stream, const int16_t* samples, uint32_t frames) {
  if (!stream.buffer || frames == 0) return;
  uint32_t bytes = frames * 4;
  // A feed larger than the ring is cut to the ring's size.
  if (bytes > stream.size) bytes = stream.size;
  AudioBufferWrite(stream.buffer, stream.write_pos, reinterpret_cast<const uint8_t*>(samples), bytes);
  stream.write_pos = (stream.write_pos + bytes) % stream.size;
  stream.queued += bytes;
  if (stream.queued > stream.size) stream.queued = stream.size;
  // Silence after the new bytes, so that a late refill never replays old ones.
  const uint32_t tail = std::min<uint32_t>(stream.size - stream.queued, kAudioOutputRate / 10 * 4);
  if (tail) {
    std::vector<uint8_t> silence(tail, 0);
    AudioBufferWrite(stream.buffer, stream.write_pos, silence.data(), tail);
  }
  // The first feed starts looping playback and records the play cursor as the base for the bytes
  // counted as played.
  if (!stream.started) {
    uint32_t play = 0, write = 0;
    AudioBufferGetCurrentPosition(stream.buffer, &play, &write);
    stream.last_play = play;
    stream.started = AudioBufferPlay(stream.buffer, true);
  }
}

void AudioStreamClose(AudioStream& stream) {
  if (stream.buffer) {
    AudioBufferStop(stream.buffer);
    AudioBufferRelease(stream.buffer);
  }
  // Reset to the defaults: buffer 0 marks a closed stream, and the other calls then do nothing.
  stream = AudioStream{};
}
