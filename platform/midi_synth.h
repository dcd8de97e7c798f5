// The MIDI synthesiser: one Standard MIDI File at a time rendered to 16-bit
// stereo PCM at 44,100 Hz with a General MIDI SoundFont. The song advances
// only as it is rendered, so its time is the caller's.
//
// The SoundFont is the file named by ZUVORUN_SOUNDFONT, else the first of
// /usr/share/sounds/sf2/default-GM.sf2 and FluidR3_GM.sf2 that exists; it is
// loaded once, at the first start. Without a synthesiser library or a
// SoundFont nothing starts.
//
// Not thread-safe: the caller serialises every call.
#pragma once
#include <cstdint>
#include <string>

// Whether songs can be played (the library is built in and a SoundFont
// exists).
bool MidiSynthAvailable();
// Starts the file (a host path) from its beginning, ending the song before;
// false when the file is not a MIDI file or cannot be started.
bool MidiSynthStart(const std::string& host_path);
// Ends the song; the notes still sounding are cut.
void MidiSynthStop();
// Renders frames of interleaved stereo into out and answers how many of
// them belong to the song: fewer than asked once the song has played to
// its end, which is the time of its last event (its end-of-track mark, so
// a rest written before the mark belongs to the song). Frames after the
// end are left as they were; 0 without a song.
uint32_t MidiSynthRender(int16_t* out, uint32_t frames);
// Frees the synthesiser and the SoundFont (at exit).
void MidiSynthShutdown();
