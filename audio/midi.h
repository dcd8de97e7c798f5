// MIDI music: one file at a time from the working folder (never from the
// archives), rendered by the synthesiser into the sound device and started
// again from its beginning each time it plays to its end, until
// MidiSequencerStop. The end is the time of the song's last event, so the
// next round starts at once, after no more than the rest the file itself
// writes before its end (the notes still sounding are cut).
//
// A worker thread keeps the device's stream filled while a song is open;
// when the song ends it reopens the same file for the device that ended,
// under the sequencer's lock, so a stop or a newer play always wins over
// the replay.
#pragma once
#include <cstdint>
#include <span>
#include <string>

constexpr uint32_t kMidiDeviceNone = 0xFFFFFFFFu;

// The sequencer's state (read it through the functions below).
struct MidiSequencerState {
  uint32_t device_id = kMidiDeviceNone;  // the open song; a new id at each open
  std::string file_name;                 // the file being played
};

// Stops the song playing, then opens and plays `file` (Shift-JIS, looked up
// in the working folder). False, with nothing open, when the file is
// missing, is not a MIDI file or no synthesiser is available. A file that
// is there but is no whole MIDI file (MidiFileWhole) leaves a line in
// error.log, with the script's place when a script plays it.
bool MidiSequencerPlay(const std::string& file);
// Stops and closes the song (nothing when none is open).
void MidiSequencerStop();
// The stop done at exit; the synthesiser is freed too.
void MidiSequencerShutdown();
// Plays the kept file again from its beginning (what the end of a song
// does); nothing when no file is kept.
void MidiSequencerReplay();

// Whether the bytes are a whole standard MIDI file: an "MThd" header of at
// least 6 bytes, then chunks each of which lies wholly in the file, among
// them at least as many "MTrk" tracks as the header names. Pure; any
// thread.
bool MidiFileWhole(std::span<const uint8_t> bytes);

// A copy of the state.
MidiSequencerState MidiSequencerGetState();
// How many times a song has been started again after playing to its end
// since the process began.
uint32_t MidiSequencerReplayCount();
