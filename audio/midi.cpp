#include "audio/midi.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/error_log.h"
#include "platform/audio_device.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/midi_synth.h"

namespace {

constexpr uint32_t kRingMs = 1000;
constexpr uint32_t kLeadMs = 200;
constexpr uint32_t kPumpMs = 10;
// The frames rendered in one go.
constexpr uint32_t kRenderFrames = 1024;

std::recursive_mutex g_lock;  // the state, the synthesiser and the stream
MidiSequencerState g_state;
uint32_t g_next_id = 1;
AudioStream g_stream;
std::atomic<bool> g_pump_stop{false};
// The worker; joined at exit should nobody have stopped the music.
struct PumpThread {
  std::thread thread;
  ~PumpThread() {
    if (thread.joinable()) {
      g_pump_stop = true;
      thread.join();
    }
  }
};
PumpThread g_pump;
std::atomic<uint32_t> g_replays{0};

// Opens and starts the file under the lock; the stream is kept.
bool OpenLocked(const std::string& file) {
  const std::optional<std::string> path = FindLooseFile(file);
  if (!path || !MidiSynthStart(*path)) {
    g_state.device_id = kMidiDeviceNone;
    return false;
  }
  g_state.device_id = g_next_id++;
  if (g_next_id == kMidiDeviceNone) g_next_id = 1;
  g_state.file_name = file;
  return true;
}

void CloseLocked() {
  MidiSynthStop();
  AudioStreamClose(g_stream);
  g_state.device_id = kMidiDeviceNone;
  g_state.file_name.clear();
}

// Renders n frames into out; a song that ends among them starts again at
// once from its beginning (only the song that ended) and fills the rest.
// False when it could not be opened again: the music has stopped.
bool RenderLooping(int16_t* out, uint32_t n) {
  uint32_t done = MidiSynthRender(out, n);
  bool reopened = false;
  while (done < n) {
    // A song with nothing in it ends as soon as it starts: it waits for the
    // next pass rather than being opened again and again here.
    if (reopened && done == 0) return true;
    const std::string file = g_state.file_name;
    if (!OpenLocked(file)) return false;
    g_replays.fetch_add(1);
    reopened = true;
    done += MidiSynthRender(out + static_cast<size_t>(done) * 2, n - done);
  }
  return true;
}

// One pass of the worker: keep the stream filled.
void PumpOnce() {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  if (g_state.device_id == kMidiDeviceNone || !g_stream.buffer) return;
  uint32_t frames = AudioStreamWanted(g_stream, kLeadMs);
  std::vector<int16_t> pcm;
  while (frames > 0) {
    const uint32_t n = std::min(frames, kRenderFrames);
    pcm.assign(static_cast<size_t>(n) * 2, 0);
    const bool playing = RenderLooping(pcm.data(), n);
    AudioStreamFeed(g_stream, pcm.data(), n);
    if (!playing) {
      CloseLocked();
      return;
    }
    frames -= n;
  }
}

void StopPump() {
  if (!g_pump.thread.joinable()) return;
  g_pump_stop = true;
  g_pump.thread.join();
}

}  // namespace

bool MidiFileWhole(std::span<const uint8_t> bytes) {
  constexpr size_t kChunkHeader = 8, kMinHeaderData = 6;
  auto u32 = [&](size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
  };
  auto id_is = [&](size_t at, const char* id) { return std::equal(id, id + 4, bytes.begin() + ptrdiff_t(at)); };
  if (bytes.size() < kChunkHeader + kMinHeaderData || !id_is(0, "MThd") || u32(4) < kMinHeaderData) return false;
  const uint32_t tracks_named = uint32_t(bytes[10]) << 8 | bytes[11];
  uint32_t tracks = 0;
  for (uint64_t at = 0; at < bytes.size();) {
    if (bytes.size() - at < kChunkHeader) return false;  // a chunk cut inside its header
    const uint64_t length = u32(size_t(at) + 4);
    if (length > bytes.size() - at - kChunkHeader) return false;  // it runs past the file
    tracks += id_is(size_t(at), "MTrk") ? 1 : 0;
    at += kChunkHeader + length;
  }
  return tracks >= tracks_named;
}

bool MidiSequencerPlay(const std::string& file) {
  // A damaged file is named in error.log; whether anything of it plays is
  // the synthesiser's to say.
  std::vector<uint8_t> bytes;
  if (const std::optional<std::string> path = FindLooseFile(file);
      path && ReadWholeFile(*path, bytes) && !MidiFileWhole(bytes))
    ErrorLogWriteHere("MIDI Format Error[" + file + "]");
  MidiSequencerStop();
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  if (!OpenLocked(file)) return false;
  if (AudioDeviceIsOpen() && AudioStreamOpen(g_stream, kRingMs)) {
    PumpOnce();
    g_pump_stop = false;
    g_pump.thread = std::thread([] {
      while (!g_pump_stop.load()) {
        PumpOnce();
        SleepMs(kPumpMs);
      }
    });
  }
  return true;
}

void MidiSequencerStop() {
  StopPump();
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  CloseLocked();
}

void MidiSequencerShutdown() {
  MidiSequencerStop();
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  MidiSynthShutdown();
}

void MidiSequencerReplay() {
  std::string copy;
  {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    copy = g_state.file_name;
  }
  if (!copy.empty()) MidiSequencerPlay(copy);
}

MidiSequencerState MidiSequencerGetState() {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  return g_state;
}

uint32_t MidiSequencerReplayCount() { return g_replays.load(); }
