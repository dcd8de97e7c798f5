// Script commands of the sound manager: sound slots (SoundLoad ...
// SoundSilentGet), sound groups (SoundGroupSet ... SoundGroupRestrainTarget)
// and three defaults of text drawing (DefaultFontEffect,
// DefaultTextShadowColor, DefaultTextBorderColor). They run on the game
// thread and take SoundLock around the manager; the waits (SoundStop with a
// time, SoundPlayWait) sleep with the lock released so that the update
// thread goes on fading.
//
// Settled here:
// - SoundStop n ms with a negative ms fades out within one tick and does not
//   hold the script.
// - SoundSilentSet / SoundSilentGet mute slot n (n >= 0) through the hidden
//   group -n (0 for slot 0, the same id as a script's group 0). A negative
//   n would name a script's group, so it changes nothing (and reads 0).
// - SoundLoadStream's loop-back part past the file list is the last part.
// - SoundGroupSilentSetToFade g 1 ms fades the group down to 0 over ms, then
//   makes it silent and puts its volume back; g 0 ms makes a silent group
//   heard again rising from 0 to its volume over ms.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "script/value.h"

class classScriptEngine;

// The voice groups of the history (HistorySoundGroupSet): a voice played in
// them is noted for the next history page. Each call replaces the list and
// hands the ids to the sound manager's voice groups (which only grow).
void SoundHistoryVoiceGroupsSet(const std::vector<uint8_t>& groups);

// Installs the handlers above, and the click waits' links to the voices
// (ClickWait.voice_playing, ClickWait.fade_out_voices).
void SoundCommandsRegister();
