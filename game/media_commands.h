// Script commands for MIDI music, the CD audio player and movies: MIDIPlay,
// MIDIStop, CD, CDPlayMode, CDNameSet, CDWait, CDPlayTime, CDSilentSet,
// CDSilentGet, MoviePlay and MovieVolumeSet / MovieVolumeGet. They run on
// the game thread; CDWait and MoviePlay block it.
#pragma once
#include <atomic>
#include <optional>

#include "script/value.h"

class classScriptEngine;

std::optional<ScriptValue> CommandMIDIPlay(classScriptEngine& e, int32_t argc, const ScriptArg* argv);
std::optional<ScriptValue> CommandMIDIStop(classScriptEngine& e, int32_t argc, const ScriptArg* argv);
std::optional<ScriptValue> CommandCD(classScriptEngine& e, int32_t argc, const ScriptArg* argv);
std::optional<ScriptValue> CommandCDPlayMode(classScriptEngine& e, int32_t argc, const ScriptArg* argv);
std::optional<ScriptValue> CommandCDNameSet(classScriptEngine& e, int32_t argc, const ScriptArg* argv);
std::optional<ScriptValue> CommandCDWait(classScriptEngine& e, int32_t argc, const ScriptArg* argv);
std::optional<ScriptValue> CommandCDPlayTime(classScriptEngine& e, int32_t argc, const ScriptArg* argv);
std::optional<ScriptValue> CommandCDSilentSet(classScriptEngine& e, int32_t argc, const ScriptArg* argv);
std::optional<ScriptValue> CommandCDSilentGet(classScriptEngine& e, int32_t argc, const ScriptArg* argv);
std::optional<ScriptValue> CommandMoviePlay(classScriptEngine& e, int32_t argc, const ScriptArg* argv);
std::optional<ScriptValue> CommandMovieVolume(classScriptEngine& e, int32_t argc, const ScriptArg* argv);

// Set while MoviePlay runs a movie.
extern std::atomic<bool> MovieCommandPlaying;

// Installs the handlers above in the command table.
void MediaCommandsRegister();
