#include "platform/midi_synth.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/audio_device.h"

#if ZUVO_HAVE_FLUIDSYNTH
#include <fluidsynth.h>

namespace {

// The frames the synthesiser renders between two steps of the player.
constexpr uint32_t kSynthBlockFrames = 64;

struct Synth {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  fluid_player_t* player = nullptr;
  bool tried = false;
  bool ready = false;
};
Synth g;

std::string SoundFontPath() {
  if (const char* env = std::getenv("ZUVORUN_SOUNDFONT"); env && *env) return env;
  std::error_code ec;
  for (const char* p : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2"})
    if (std::filesystem::is_regular_file(p, ec)) return p;
  return {};
}

void Quiet(int, const char*, void*) {}

bool Load() {
  if (g.tried) return g.ready;
  g.tried = true;
  const std::string font = SoundFontPath();
  std::error_code ec;
  if (font.empty() || !std::filesystem::is_regular_file(font, ec)) return false;
  for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) fluid_set_log_function(level, Quiet, nullptr);
  g.settings = new_fluid_settings();
  if (!g.settings) return false;
  fluid_settings_setnum(g.settings, "synth.sample-rate", kAudioOutputRate);
  // The song's time follows the samples rendered, not the system clock.
  fluid_settings_setstr(g.settings, "player.timing-source", "sample");
  fluid_settings_setint(g.settings, "synth.threadsafe-api", 0);
  fluid_settings_setint(g.settings, "synth.cpu-cores", 1);
  g.synth = new_fluid_synth(g.settings);
  if (!g.synth || fluid_synth_sfload(g.synth, font.c_str(), 1) == FLUID_FAILED) {
    if (g.synth) delete_fluid_synth(g.synth);
    delete_fluid_settings(g.settings);
    g.synth = nullptr;
    g.settings = nullptr;
    return false;
  }
  g.ready = true;
  return true;
}

}  // namespace

bool MidiSynthAvailable() { return Load(); }

bool MidiSynthStart(const std::string& host_path) {
  MidiSynthStop();
  if (!Load() || !fluid_is_midifile(host_path.c_str())) return false;
  g.player = new_fluid_player(g.synth);
  if (!g.player) return false;
  if (fluid_player_add(g.player, host_path.c_str()) != FLUID_OK || fluid_player_play(g.player) != FLUID_OK) {
    MidiSynthStop();
    return false;
  }
  return true;
}

void MidiSynthStop() {
  if (g.player) {
    fluid_player_stop(g.player);
    delete_fluid_player(g.player);
    g.player = nullptr;
  }
  if (g.synth) fluid_synth_system_reset(g.synth);
}

// Whether the song has played to its end: the player has passed its last
// event. (The player's own "done" comes only once the last notes have died
// away, seconds later.) A song whose events are not read yet has no length.
bool SongEnded() {
  if (fluid_player_get_status(g.player) == FLUID_PLAYER_DONE) return true;
  const int total = fluid_player_get_total_ticks(g.player);
  return total > 0 && fluid_player_get_current_tick(g.player) >= total;
}

uint32_t MidiSynthRender(int16_t* out, uint32_t frames) {
  if (!g.synth || !g.player) return 0;
  // The player moves on once per block of the synthesiser, so the end is
  // found to within a block.
  uint32_t done = 0;
  while (done < frames && !SongEnded()) {
    const uint32_t n = std::min(frames - done, kSynthBlockFrames);
    int16_t* at = out + static_cast<size_t>(done) * 2;
    fluid_synth_write_s16(g.synth, static_cast<int>(n), at, 0, 2, at, 1, 2);
    done += n;
  }
  return done;
}

void MidiSynthShutdown() {
  MidiSynthStop();
  if (g.synth) delete_fluid_synth(g.synth);
  if (g.settings) delete_fluid_settings(g.settings);
  g = Synth{};
}

#else

bool MidiSynthAvailable() { return false; }
bool MidiSynthStart(const std::string&) { return false; }
void MidiSynthStop() {}
uint32_t MidiSynthRender(int16_t*, uint32_t) { return 0; }
void MidiSynthShutdown() {}

#endif
