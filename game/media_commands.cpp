/*
 * Provides the script commands for MIDI, CD audio and movies, and installs them in the command
 * table. CD and CDPlayMode keep the track and play mode in the engine's cd_resume fields before
 * driving the CD player. CDWait and MoviePlay block the game thread, and each brackets its wait
 * with PauseGate.EnterIdle and LeaveIdle. MoviePlay also sets MovieCommandPlaying for the length
 * of the movie and redraws every layer afterwards.
 */
#include "game/media_commands.h"

#include <string>

#include "audio/cd_audio.h"
#include "audio/midi.h"
#include "audio/movie.h"
#include "base/app_state.h"
#include "graphics/frame_sync.h"
#include "graphics/layer.h"
#include "graphics/main_window.h"
#include "script/command_table.h"
#include "script/engine.h"
#include "script/selecter.h"

// True only between the start and the end of Movie.Play inside CommandMoviePlay.
std::atomic<bool> MovieCommandPlaying{false};

namespace {

// Set on the first CDNameSet that has an argument, whether or not a drive search follows.
bool g_cd_name_used = false;  // CDNameSet acts once a run

}  // namespace

std::optional<ScriptValue> CommandMIDIPlay(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc >= 1) MidiSequencerPlay(argv[0].Text());
  return std::nullopt;
}

std::optional<ScriptValue> CommandMIDIStop(classScriptEngine&, int32_t, const ScriptArg*) {
  MidiSequencerStop();
  return std::nullopt;
}

std::optional<ScriptValue> CommandCD(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  // One argument gives a track, and an optional second argument gives a mode. Any other count does
  // nothing.
  if (argc != 1 && argc != 2) return std::nullopt;
  const int32_t track = argv[0].Int();
  // Stored even when the track is 0 and before anything plays.
  e.cd_resume_track = static_cast<uint32_t>(track);
  // Any mode other than 1 is stored as 0.
  if (argc == 2) e.cd_resume_mode = argv[1].Int() == 1 ? 1 : 0;
  const bool skipping = SkipCheck(e);
  // A nonzero track plays, after a reset when skipping. Track 0 resets the player when skipping
  // and stops it otherwise.
  if (track != 0) {
    if (skipping) CdAudio.Reset();
    CdAudio.Play(track, e.cd_resume_mode);
  } else if (skipping) {
    CdAudio.Reset();
  } else {
    CdAudio.Stop();
  }
  return std::nullopt;
}

std::optional<ScriptValue> CommandCDPlayMode(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return std::nullopt;
  e.cd_resume_mode = argv[0].Int() == 1 ? 1 : 0;
  CdAudio.SetPlayMode(e.cd_resume_mode);
  return std::nullopt;
}

std::optional<ScriptValue> CommandCDNameSet(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc < 1 || g_cd_name_used) return std::nullopt;
  g_cd_name_used = true;
  // The drive is searched for only when no root is known yet.
  if (CdAudioDriveRoot.empty()) CdAudioFindDrive(argv[0].Text());
  return std::nullopt;
}

std::optional<ScriptValue> CommandCDWait(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return std::nullopt;
  const int32_t ms = argv[0].Int();
  if (ms < 1) return std::nullopt;
  // For ms = 5000 and 3200 already elapsed, the wait below lasts 1800 ms. At 5000 or more elapsed,
  // the command returns at once.
  const uint32_t elapsed = CdAudio.GetElapsedTime(2);
  if (elapsed >= static_cast<uint32_t>(ms)) return std::nullopt;
  // A modal wait: one item over the whole window, so a click ends it early.
  classSelecter wait(&theMainWindow);
  // The item covers the game area from (0,0) to (game_width-1, game_height-1).
  classSelecterItem* item = wait.AddItem(0);
  if (item) {
    item->left = 0;
    item->top = 0;
    item->right = theAppState.game_width - 1;
    item->bottom = theAppState.game_height - 1;
  }
  // A save chosen in the menu meanwhile is written while this waits.
  e.PauseGate.EnterIdle();
  wait.Wait(static_cast<uint32_t>(ms) - elapsed);
  e.PauseGate.LeaveIdle();
  return std::nullopt;
}

std::optional<ScriptValue> CommandCDPlayTime(classScriptEngine&, int32_t, const ScriptArg*) { return std::nullopt; }

std::optional<ScriptValue> CommandCDSilentSet(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc >= 1) CdAudio.SetSilent(argv[0].Int() != 0);
  return std::nullopt;
}

std::optional<ScriptValue> CommandCDSilentGet(classScriptEngine&, int32_t, const ScriptArg*) {
  return ScriptValue::Integer(CdAudio.silent ? 1 : 0);
}

std::optional<ScriptValue> CommandMoviePlay(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return std::nullopt;
  // The movie can be skipped only when a top frame exists and its skip_mode is nonzero.
  const bool skippable = e.top && e.top->skip_mode != 0;
  MovieCommandPlaying = true;
  // A save chosen in the menu meanwhile is written while the movie plays:
  // the movie draws nothing the save reads.
  e.PauseGate.EnterIdle();
  Movie.Play(theMainWindow, argv[0].Text(), skippable);
  e.PauseGate.LeaveIdle();
  MovieCommandPlaying = false;
  // Under LayerLock, every layer is invalidated and the window is rendered again over the movie.
  CriticalSectionGuard lock(LayerLock);
  if (theMainWindow.layer_manager) LayerManagerInvalidateAll(*theMainWindow.layer_manager);
  WindowRender(theMainWindow);
  return std::nullopt;
}

std::optional<ScriptValue> CommandMovieVolume(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  // Only exactly one argument sets the volume. The current volume is returned every time, so a
  // call without arguments reads it.
  if (argc == 1) Movie.volume = argv[0].Int();
  return ScriptValue::Integer(Movie.volume.load());
}

void MediaCommandsRegister() {
  CommandTableSetHandler("MIDIPlay", CommandMIDIPlay);
  CommandTableSetHandler("MIDIStop", CommandMIDIStop);
  CommandTableSetHandler("CD", CommandCD);
  CommandTableSetHandler("CDPlayMode", CommandCDPlayMode);
  CommandTableSetHandler("CDNameSet", CommandCDNameSet);
  CommandTableSetHandler("CDWait", CommandCDWait);
  CommandTableSetHandler("CDPlayTime", CommandCDPlayTime);
  CommandTableSetHandler("CDSilentSet", CommandCDSilentSet);
  CommandTableSetHandler("CDSilentGet", CommandCDSilentGet);
  CommandTableSetHandler("MoviePlay", CommandMoviePlay);
  // This one handler serves both reading and setting the volume.
  CommandTableSetHandler("MovieVolumeSet", CommandMovieVolume);
}
