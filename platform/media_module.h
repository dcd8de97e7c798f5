// The movie decoder and the MIDI synthesiser live in modules of their own
// (zuvo_movie.so, zuvo_midi.so), so that starting the program does not load
// the large libraries they are built on; platform/media_modules.cpp loads a
// module at the first call that needs it and answers through these tables
// (platform/movie_decoder.h and platform/midi_synth.h keep their calls).
// Program and modules are built together: a table whose version differs is
// not used.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/movie_decoder.h"

constexpr uint32_t kMediaModuleVersion = 2;

struct MovieModuleApi {
  uint32_t version;
  bool (*available)();
  // Null when the file cannot be opened; the stream is given back by close.
  MovieStream* (*open)(std::unique_ptr<MovieSource> source, const std::string& name, int32_t width, int32_t height);
  void (*close)(MovieStream* stream);
  bool (*next)(MovieStream& stream, MovieFrame* frame, std::vector<int16_t>* audio);
  bool (*write_solid)(const std::string& host_path, int32_t width, int32_t height, int32_t frames, int32_t fps,
                      uint32_t colour, bool tone);
};

struct MidiModuleApi {
  uint32_t version;
  bool (*available)();
  bool (*start)(const std::string& host_path);
  void (*stop)();
  uint32_t (*render)(int16_t* out, uint32_t frames);
  void (*shutdown)();
};

// The exported entry of each module.
#define ZUVO_MOVIE_MODULE_ENTRY "ZuvoMovieModuleApi"
#define ZUVO_MIDI_MODULE_ENTRY "ZuvoMidiModuleApi"
using MovieModuleEntry = const MovieModuleApi* (*)();
using MidiModuleEntry = const MidiModuleApi* (*)();
