// A tiny Standard MIDI File made by the tests: one track, a program change
// and a single note of `beats` quarter notes at 120 beats a minute (480
// ticks a quarter note), then `rest_beats` quarter notes of rest before the
// end of the track.
#pragma once
#include <cstdint>
#include <vector>

// A variable-length number of a track's delta time.
inline std::vector<uint8_t> MidiDelta(uint32_t ticks) {
  std::vector<uint8_t> delta;
  uint32_t v = ticks;
  delta.insert(delta.begin(), static_cast<uint8_t>(v & 0x7F));
  while (v >>= 7) delta.insert(delta.begin(), static_cast<uint8_t>(0x80 | (v & 0x7F)));
  return delta;
}

inline std::vector<uint8_t> TinyMidiFile(uint32_t beats = 1, uint32_t rest_beats = 0) {
  constexpr uint32_t kTicksPerBeat = 480;
  std::vector<uint8_t> track = {0x00, 0xC0, 0x00,         // program 0 on channel 0
                                0x00, 0x90, 0x3C, 0x64};  // note on C4, velocity 100
  const std::vector<uint8_t> note = MidiDelta(beats * kTicksPerBeat);
  track.insert(track.end(), note.begin(), note.end());
  for (uint8_t b : {0x80, 0x3C, 0x40}) track.push_back(b);  // note off
  const std::vector<uint8_t> rest = MidiDelta(rest_beats * kTicksPerBeat);
  track.insert(track.end(), rest.begin(), rest.end());
  for (uint8_t b : {0xFF, 0x2F, 0x00}) track.push_back(b);  // end of track
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
  const uint32_t n = static_cast<uint32_t>(track.size());
  for (int shift : {24, 16, 8, 0}) file.push_back(static_cast<uint8_t>(n >> shift));
  file.insert(file.end(), track.begin(), track.end());
  return file;
}
