// The entry of the MIDI module (built with platform/midi_synth.cpp).
#include "platform/media_module.h"
#include "platform/midi_synth.h"

namespace {

const MidiModuleApi kApi{kMediaModuleVersion, MidiSynthAvailable, MidiSynthStart, MidiSynthStop, MidiSynthRender,
                         MidiSynthShutdown};

}  // namespace

extern "C" __attribute__((visibility("default"))) const MidiModuleApi* ZuvoMidiModuleApi() { return &kApi; }
