// The calls of platform/movie_decoder.h and platform/midi_synth.h in the
// program: each loads its module at the first call (once; a module that is
// missing or of another build counts as no library, and nothing plays).
#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/dynlib.h"
#include "platform/media_module.h"
#include "platform/midi_synth.h"
#include "platform/movie_decoder.h"

namespace {

// The build folder, where a program run from its build tree (the tests, the
// benchmarks) finds the modules when they are not beside it.
#ifndef ZUVO_MODULE_DIR
#define ZUVO_MODULE_DIR ""
#endif

template <typename Api, typename Entry>
const Api* LoadModule(DynamicLibrary& lib, const char* file, const char* entry) {
  if (!lib.OpenBesideProgram(file) && !lib.Open(std::string(ZUVO_MODULE_DIR) + file)) return nullptr;
  const auto get = reinterpret_cast<Entry>(lib.Symbol(entry));
  const Api* api = get ? get() : nullptr;
  return api && api->version == kMediaModuleVersion ? api : nullptr;
}

// The libraries stay loaded until the program ends: streams and songs may
// still be running in other threads' hands at exit.
const MovieModuleApi* Movies() {
  static DynamicLibrary* lib = new DynamicLibrary;
  static const MovieModuleApi* api =
      LoadModule<MovieModuleApi, MovieModuleEntry>(*lib, "zuvo_movie.so", ZUVO_MOVIE_MODULE_ENTRY);
  return api;
}

// The MIDI module once it is loaded: the calls that only end a song do not
// load it.
std::atomic<const MidiModuleApi*> midi_loaded{nullptr};

const MidiModuleApi* Midi() {
  static DynamicLibrary* lib = new DynamicLibrary;
  static const MidiModuleApi* api = [] {
    const MidiModuleApi* a = LoadModule<MidiModuleApi, MidiModuleEntry>(*lib, "zuvo_midi.so", ZUVO_MIDI_MODULE_ENTRY);
    midi_loaded = a;
    return a;
  }();
  return api;
}

}  // namespace

void MovieStreamDeleter::operator()(MovieStream* s) const {
  if (s && Movies()) Movies()->close(s);
}

bool MovieDecoderAvailable() { return Movies() && Movies()->available(); }

MovieStreamPtr MovieStreamOpen(std::unique_ptr<MovieSource> source, const std::string& name, int32_t width,
                               int32_t height) {
  return MovieStreamPtr(Movies() ? Movies()->open(std::move(source), name, width, height) : nullptr);
}

bool MovieStreamNext(MovieStream& stream, MovieFrame* frame, std::vector<int16_t>* audio) {
  return Movies() && Movies()->next(stream, frame, audio);
}

bool MovieWriteSolid(const std::string& host_path, int32_t width, int32_t height, int32_t frames, int32_t fps,
                     uint32_t colour, bool tone) {
  return Movies() && Movies()->write_solid(host_path, width, height, frames, fps, colour, tone);
}

bool MidiSynthAvailable() { return Midi() && Midi()->available(); }

bool MidiSynthStart(const std::string& host_path) { return Midi() && Midi()->start(host_path); }

void MidiSynthStop() {
  if (const MidiModuleApi* m = midi_loaded.load()) m->stop();
}

uint32_t MidiSynthRender(int16_t* out, uint32_t frames) {
  if (Midi()) return Midi()->render(out, frames);
  return 0;
}

void MidiSynthShutdown() {
  if (const MidiModuleApi* m = midi_loaded.load()) m->shutdown();
}
