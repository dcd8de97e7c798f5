/*
 * Connects script commands to the sound manager's numbered slots and groups, and sets three
 * text-drawing defaults in the app state. Each handler checks argc, takes SoundLock around its
 * manager access and looks up the slot or group by number. A missing slot or group is ignored, or
 * reads as 0. Reload fills a slot from a tab-separated file list, and SoundPlay then starts it
 * unless skipping holds it back; sounds of history voice groups are also added to the message
 * output's pending voice. Waits sleep with the lock released: the 100 ms pause before a replay,
 * SoundStop and SoundPlayWait. SoundCommandsRegister installs the handlers and the click-wait
 * hooks.
 */
#include "game/sound_commands.h"

#include <algorithm>
#include <string>

#include "audio/sound_manager.h"
#include "base/app_state.h"
#include "base/archive.h"
#include "game/click_wait.h"
#include "game/message.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "script/app_link.h"
#include "script/command_table.h"
#include "script/engine.h"
#include "script/services.h"

namespace {

using Result = std::optional<ScriptValue>;

// Group ids whose sounds are noted for the history page. SoundHistoryVoiceGroupsSet replaces the
// list, and InHistoryVoiceGroup reads it on every SoundPlay that loads a file.
std::vector<int32_t> g_history_voice_groups;

Result Int(int32_t v) { return ScriptValue::Integer(v); }

// Handlers use the manager of the engine running the command, while the two ClickWait hooks at the
// end go to MainScriptEngine's manager.
classSoundManager& Manager(classScriptEngine& e) { return e.sound_manager; }

// Lets SoundPlayWait stop waiting as soon as the application asks to leave.
bool RequestPending() { return theAppState.LeaveRequested(); }

// Sounds of a skip-silent group are not started while the game skips.
bool DontStart(classScriptEngine& e, int32_t n) {
  // Only slots in a skip-silent group can be held back; all other slots start normally.
  if (!Manager(e).IsSkipSilentSlot(n)) return false;
  const classScriptFrame* f = e.top;
  // With no running frame, or a frame whose skip_mode is 0, the sound starts.
  if (!f || f->skip_mode == 0) return false;
  const AppState& s = theAppState;
  // Held while skip mode is on, or in already-read skip mode when the current line has been read
  // before.
  if (s.skip_mode.load()) return true;
  if (s.already_skip_mode.load() && e.line_already_read) return true;
  ScriptAppLink& app = ScriptApp();
  // Otherwise the sound is held only if the skip-key hook is installed and reports the key down.
  return app.skip_key_held && app.skip_key_held();
}

// While skipping without drawing only looping sounds start.
void PlayUnlessHeld(classSoundSlot* slot, bool dont_start) {
  if (dont_start) return;
  // Looping sounds still start here, so background loops keep playing after the skip ends.
  if (theAppState.skip_no_draw && !slot->loop) return;
  slot->Play();
}

// Loads the slot with the tab-separated file list; a file that no archive
// and no folder holds plays as nothing and is noted in error.log.
classSoundSlot* Reload(classScriptEngine& e, classSoundManager& m, int32_t n, const char* list) {
  // The old slot n is deleted before GetSlot, so the list is loaded afresh and not on top of what
  // n held.
  m.DeleteSlot(n);
  classSoundSlot* slot = m.GetSlot(n);
  slot->Load(list);
  // Each non-empty part name is looked up in the archive first, then as a loose file. A miss is
  // only logged, and the slot is returned either way.
  for (const classSoundSource& part : slot->parts)
    if (!part.name.empty() && !ArchiveReadFile(part.name.c_str(), nullptr, nullptr) && !FileExists(part.name))
      ScriptErrorLog(e, "Sound Access Error[" + part.name + "]");
  return slot;
}

// True if any history voice group contains slot n; an empty list gives false.
bool InHistoryVoiceGroup(classSoundManager& m, int32_t n) {
  for (int32_t id : g_history_voice_groups)
    if (m.GroupContains(id, n)) return true;
  return false;
}

// ---- Slots ----

Result CommandSoundLoad(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  // With fewer than two arguments there is no file list, so nothing is loaded.
  if (argc < 2) return std::nullopt;
  CriticalSectionGuard lock(SoundLock());
  Reload(e, Manager(e), argv[0].Int(), argv[1].Text());
  return std::nullopt;
}

Result CommandSoundLoadStream(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc < 2) return std::nullopt;
  CriticalSectionGuard lock(SoundLock());
  classSoundSlot* slot = Reload(e, Manager(e), argv[0].Int(), argv[1].Text());
  // The negative-to-unsigned cast makes a negative part clamp to the last part as well: -1 becomes
  // 0xFFFFFFFF.
  const uint32_t part = static_cast<uint32_t>(ScriptArgInt(argc, argv, 2, 0));
  const uint32_t parts = static_cast<uint32_t>(slot->parts.size());
  // Clamped to the last part. With 3 parts, part 5 gives 2, no argument gives 0, and an empty list
  // gives 0.
  slot->loop_back_part = parts == 0 ? 0 : std::min(part, parts - 1);
  slot->streaming = 1;
  return std::nullopt;
}

Result CommandSoundDelete(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return std::nullopt;
  CriticalSectionGuard lock(SoundLock());
  Manager(e).DeleteSlot(argv[0].Int());
  return std::nullopt;
}

Result CommandSoundDeleteToFade(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return std::nullopt;
  CriticalSectionGuard lock(SoundLock());
  // The fade defaults to 1000 ms; an unknown slot number is ignored.
  if (classSoundSlot* slot = Manager(e).FindSlot(argv[0].Int())) slot->DeleteToFade(ScriptArgInt(argc, argv, 1, 1000));
  return std::nullopt;
}

// With one argument the existing slot n is replayed; with two, slot n is reloaded from the list in
// argv[1] first.
void SoundPlay(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return;
  classSoundManager& m = Manager(e);
  const int32_t n = argv[0].Int();
  if (argc == 1) {
    CriticalSectionGuard lock(SoundLock());
    if (classSoundSlot* slot = m.FindSlot(n)) PlayUnlessHeld(slot, DontStart(e, n));
    return;
  }
  bool wait = false;
  {
    CriticalSectionGuard lock(SoundLock());
    if (m.IsKeyinStopSlot(n)) {
      // The first voice after a click fades out the voices still playing.
      if (ClickWait.voice_fade == 1) m.FadeOutKeyinStop(100);
      // Cleared on every keyin-stop play, faded or not, so later voices before the next click
      // leave the others playing.
      ClickWait.voice_fade = 0;
    }
    classSoundSlot* slot = m.FindSlot(n);
    // Only a slot that exists and reports a nonzero play state causes the pause.
    wait = slot && slot->GetPlayState() != 0;
  }
  // The pause runs outside the lock, so the sound manager can go on while the script waits.
  if (wait) SleepMs(100);
  CriticalSectionGuard lock(SoundLock());
  // Reload deletes the slot, so no pointer taken before this line is used afterwards.
  classSoundSlot* slot = Reload(e, m, n, argv[1].Text());
  PlayUnlessHeld(slot, DontStart(e, n));
  // Only voices from non-system scripts in a history group are noted. Each is tab-joined to what
  // is pending: "a.ogg", then "b.ogg", gives "a.ogg\tb.ogg".
  if (e.top && e.top->system_script != 1 && InHistoryVoiceGroup(m, n)) {
    std::string& voice = MessageOutput.pending_voice;
    if (!voice.empty()) voice += '\t';
    voice += slot->GetFileList();
  }
}

Result CommandSoundPlay(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  SoundPlay(e, argc, argv);
  return std::nullopt;
}

// SoundPlay takes and releases its own locks, so the slot is looked up again under a new lock to
// mark it for deletion when its fade ends.
Result CommandSoundPlayOneOnly(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return std::nullopt;
  SoundPlay(e, argc, argv);
  CriticalSectionGuard lock(SoundLock());
  if (classSoundSlot* slot = Manager(e).FindSlot(argv[0].Int())) slot->delete_at_fade_end = 1;
  return std::nullopt;
}

// Unlike SoundPlay, this starts the slot without DontStart or the skip_no_draw check. One argument
// loops the existing slot, and an unknown slot does nothing.
Result CommandSoundPlayLoop(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return std::nullopt;
  CriticalSectionGuard lock(SoundLock());
  classSoundManager& m = Manager(e);
  classSoundSlot* slot = argc == 1 ? m.FindSlot(argv[0].Int()) : Reload(e, m, argv[0].Int(), argv[1].Text());
  if (!slot) return std::nullopt;
  slot->loop = 1;
  slot->Play();
  return std::nullopt;
}

Result CommandSoundStop(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return std::nullopt;
  classSoundSlot* slot = nullptr;
  {
    CriticalSectionGuard lock(SoundLock());
    slot = Manager(e).FindSlot(argv[0].Int());
  }
  if (!slot) return std::nullopt;
  // While skipping, the time is forced to 0 so the script does not wait.
  const bool skipping = SkipCheck(e);
  // With no time given, the stop fades over 1000 ms.
  int32_t ms = argc == 1 ? 1000 : argv[1].Int();
  if (skipping) ms = 0;
  // The wait runs without the lock (the update thread fades meanwhile); a
  // slot found by number is only removed by this thread.
  slot->StopWait(ms);
  return std::nullopt;
}

Result CommandSoundStopToFade(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return std::nullopt;
  CriticalSectionGuard lock(SoundLock());
  if (classSoundSlot* slot = Manager(e).FindSlot(argv[0].Int())) slot->StopToFade(ScriptArgInt(argc, argv, 1, 1000));
  return std::nullopt;
}

Result CommandSoundLoopSet(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc < 2) return std::nullopt;
  CriticalSectionGuard lock(SoundLock());
  // Any nonzero value turns looping on and stores it as 1.
  if (classSoundSlot* slot = Manager(e).FindSlot(argv[0].Int())) slot->loop = argv[1].Int() != 0 ? 1 : 0;
  return std::nullopt;
}

Result CommandSoundLoopGet(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  // With no slot number, or an unknown slot, the result is 0.
  if (argc < 1) return Int(0);
  CriticalSectionGuard lock(SoundLock());
  classSoundSlot* slot = Manager(e).FindSlot(argv[0].Int());
  return Int(slot && slot->loop ? 1 : 0);
}

Result CommandSoundVolume(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  // Only exactly two arguments set the volume. The result is the value left in slot->volume after
  // ApplyVolume, or 0 when the slot is missing.
  if (argc != 2) return Int(0);
  CriticalSectionGuard lock(SoundLock());
  classSoundSlot* slot = Manager(e).FindSlot(argv[0].Int());
  if (!slot) return Int(0);
  slot->volume = argv[1].Int();
  slot->ApplyVolume();
  return Int(slot->volume);
}

Result CommandSoundVolumeToFade(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc < 2) return std::nullopt;
  CriticalSectionGuard lock(SoundLock());
  if (classSoundSlot* slot = Manager(e).FindSlot(argv[0].Int()))
    slot->VolumeToFade(argv[1].Int(), ScriptArgInt(argc, argv, 2, 1000));
  return std::nullopt;
}

// Arguments are ignored, and every slot fades out over 500 ms.
Result CommandSoundStopALL(classScriptEngine& e, int32_t, const ScriptArg*) {
  CriticalSectionGuard lock(SoundLock());
  for (auto& slot : Manager(e).slots) slot->StopToFade(500);
  return std::nullopt;
}

// Locks only for one read, so the polling in SoundPlayWait never holds the lock across its sleep.
int PlayState(classSoundSlot* slot) {
  CriticalSectionGuard lock(SoundLock());
  return slot->GetPlayState();
}

Result CommandSoundPlayWait(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return std::nullopt;
  classSoundSlot* slot = nullptr;
  {
    CriticalSectionGuard lock(SoundLock());
    slot = Manager(e).FindSlot(argv[0].Int());
  }
  // Waits only when the slot is playing (state 1) at the start; other states return at once.
  if (!slot || PlayState(slot) != 1) return std::nullopt;
  do {
    // A leave request or an active skip ends the wait early.
    if (RequestPending() || SkipCheck(e)) break;
    SleepMs(100);
    e.PauseGate.Pass();  // a save or font change chosen meanwhile happens now
  } while (PlayState(slot) == 1);
  return std::nullopt;
}

Result CommandSoundPlayCheck(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return Int(0);
  CriticalSectionGuard lock(SoundLock());
  classSoundSlot* slot = Manager(e).FindSlot(argv[0].Int());
  return Int(slot ? slot->GetPlayState() : 0);
}

Result CommandSoundSilentSet(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc != 2) return std::nullopt;
  const int32_t n = argv[0].Int();
  if (n < 0) return std::nullopt;  // -n would be a script's group
  CriticalSectionGuard lock(SoundLock());
  classSoundManager& m = Manager(e);
  // The hidden group is created on first use, so SoundSilentGet before any SoundSilentSet finds no
  // group and reads 0.
  if (!m.FindGroup(-n)) m.GroupSet(-n, n, n);
  // Only 1 mutes; any other value, such as 2, unmutes.
  m.FindGroup(-n)->SetSilent(argv[1].Int() == 1 ? 1 : 0);
  return std::nullopt;
}

Result CommandSoundSilentGet(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc < 1 || argv[0].Int() < 0) return Int(0);
  CriticalSectionGuard lock(SoundLock());
  classSoundGroup* g = Manager(e).FindGroup(-argv[0].Int());
  return Int(g && g->silent ? 1 : 0);
}

// ---- Groups ----

classSoundGroup* Group(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  // A missing argument gives null, so the handlers treat it like an unknown group.
  return argc < 1 ? nullptr : Manager(e).FindGroup(argv[0].Int());
}

Result CommandSoundGroupSet(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  // Negative ids are refused because they name the hidden per-slot groups used by SoundSilentSet.
  if (argc != 3 || argv[0].Int() < 0) return std::nullopt;
  CriticalSectionGuard lock(SoundLock());
  Manager(e).GroupSet(argv[0].Int(), argv[1].Int(), argv[2].Int());
  return std::nullopt;
}

Result CommandSoundGroupVolumeSet(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  CriticalSectionGuard lock(SoundLock());
  classSoundGroup* g = Group(e, argc, argv);
  if (!g) return Int(0);
  // One argument reads the volume; two set it and return SetVolume's result. With no argument,
  // Group gives null and the result is 0.
  return Int(argc == 1 ? g->GetVolume() : g->SetVolume(argv[1].Int()));
}

Result CommandSoundGroupVolumeSetToFade(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  // Takes two or three arguments; the fade time defaults to 1000 ms.
  if (argc != 2 && argc != 3) return std::nullopt;
  CriticalSectionGuard lock(SoundLock());
  if (classSoundGroup* g = Group(e, argc, argv)) g->VolumeToFade(argv[1].Int(), ScriptArgInt(argc, argv, 2, 1000));
  return std::nullopt;
}

Result CommandSoundGroupVolumeGet(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc != 1) return Int(0);
  CriticalSectionGuard lock(SoundLock());
  classSoundGroup* g = Group(e, argc, argv);
  return Int(g ? g->GetVolume() : 0);
}

Result CommandSoundGroupSilentSet(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  CriticalSectionGuard lock(SoundLock());
  classSoundGroup* g = Group(e, argc, argv);
  if (!g) return Int(0);
  // One argument reads the flag; with two, only the value 1 mutes.
  if (argc == 1) return Int(g->GetSilent() ? 1 : 0);
  return Int(g->SetSilent(argv[1].Int() == 1 ? 1 : 0));
}

// The volume a group comes to rest at once its running fade is over.
int32_t RestingVolume(const classSoundGroup& g) {
  // A fade_step of 0 means no fade is running, so the current volume is the resting one. Otherwise
  // it is the pending restore volume or the fade target: a mute fade from 80 with restore 80 gives
  // 80.
  if (g.fade_step == 0.0) return g.volume;
  return g.restore_at_end ? g.restore_volume : g.fade_target;
}

Result CommandSoundGroupSilentSetToFade(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc != 2 && argc != 3) return std::nullopt;
  CriticalSectionGuard lock(SoundLock());
  classSoundGroup* g = Group(e, argc, argv);
  if (!g) return std::nullopt;
  const int32_t ms = ScriptArgInt(argc, argv, 2, 1000);
  const int32_t rest = RestingVolume(*g);
  if (argv[1].Int() == 1) {
    // An already silent group is left as it is.
    if (g->silent) return std::nullopt;
    if (g->volume == 0) {  // nothing to fade: silent at once
      g->SetSilent(1);
      // The volume is set to the resting one, so a fade running toward 60 leaves 60 for the later
      // unmute to rise to.
      g->volume = rest;
      return std::nullopt;
    }
    // Down to 0, then silent with the volume put back.
    g->VolumeToFade(0, ms);
    g->restore_at_end = 1;
    // The restore value is the resting volume, not the current one, so muting in the middle of a
    // fade puts back the fade's goal.
    g->restore_volume = rest;
    g->silent_at_end = 1;
  } else {
    // Unmuting does nothing unless the group is silent or has a mute fade pending.
    if (!g->silent && !g->silent_at_end) return std::nullopt;
    // Heard again: from 0 (or where a mute fade stands) up to the volume.
    if (g->silent) {
      g->SetSilent(0);
      // Starting at 0 makes the group rise from silence. During a pending mute fade, the fade
      // instead rises from its current level.
      g->volume = 0;
    }
    g->VolumeToFade(rest, ms);
  }
  return std::nullopt;
}

Result CommandSoundGroupSilentGet(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  CriticalSectionGuard lock(SoundLock());
  classSoundGroup* g = Group(e, argc, argv);
  return Int(g && g->silent ? 1 : 0);
}

Result CommandSoundGroupAutomodeSkipSet(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  CriticalSectionGuard lock(SoundLock());
  classSoundGroup* g = Group(e, argc, argv);
  if (!g) return Int(0);
  // One argument reads the automode-skip value; two set it through an unsigned cast and return the
  // result.
  if (argc == 1) return Int(static_cast<int32_t>(g->GetAutomodeSkip()));
  return Int(static_cast<int32_t>(g->SetAutomodeSkip(static_cast<uint32_t>(argv[1].Int()))));
}

Result CommandSoundGroupAutomodeSkipGet(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc != 1) return Int(0);
  CriticalSectionGuard lock(SoundLock());
  classSoundGroup* g = Group(e, argc, argv);
  return Int(g ? static_cast<int32_t>(g->GetAutomodeSkip()) : 0);
}

// The first argument is the restrain volume. Any further arguments replace the target list, and
// with one argument only the volume changes.
Result CommandSoundGroupRestrainTarget(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return std::nullopt;
  classSoundManager& m = Manager(e);
  m.SetRestrainVolume(argv[0].Int());
  if (argc >= 2) {
    std::vector<int32_t> ids;
    for (int32_t i = 1; i < argc; ++i) ids.push_back(argv[i].Int());
    m.SetRestrainTargets(ids.data(), static_cast<int32_t>(ids.size()));
  }
  return std::nullopt;
}

// ---- Text defaults ----

uint32_t ColourOrNone(int32_t v) {
  // Keeps a 24-bit colour and maps anything else to 0xFFFFFFFF: 0x123456 is kept, while -1 and
  // 0x1000000 both become 0xFFFFFFFF.
  return v >= 0 && v <= 0xFFFFFF ? static_cast<uint32_t>(v) : 0xFFFFFFFFu;
}

Result CommandDefaultFontEffect(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  // Stored plus one with unsigned wrap-around: 0 becomes 1, and -1 becomes 0.
  if (argc >= 1) theAppState.default_text_style = static_cast<int32_t>(static_cast<uint32_t>(argv[0].Int()) + 1u);
  return std::nullopt;
}

Result CommandDefaultTextShadowColor(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc >= 1) theAppState.default_shadow_color = ColourOrNone(argv[0].Int());
  return std::nullopt;
}

Result CommandDefaultTextBorderColor(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc >= 1) theAppState.default_border_color = ColourOrNone(argv[0].Int());
  return std::nullopt;
}

// The ClickWait hooks are installed by SoundCommandsRegister and always use MainScriptEngine's
// manager.
bool VoicePlaying() { return MainScriptEngine.sound_manager.IsKeyinStopPlaying(); }

void FadeOutVoices(uint32_t ms) {
  // The time is clamped to fit int32_t: 0xFFFFFFFF ms becomes 2147483647.
  MainScriptEngine.sound_manager.FadeOutKeyinStop(static_cast<int32_t>(std::min<uint32_t>(ms, INT32_MAX)));
}

}  // namespace

void SoundHistoryVoiceGroupsSet(const std::vector<uint8_t>& groups) {
  // Each byte is widened to an int32_t group id, replacing the previous list.
  g_history_voice_groups.assign(groups.begin(), groups.end());
  // The manager receives the same ids as the list InHistoryVoiceGroup reads.
  MainScriptEngine.sound_manager.SetVoiceGroups(g_history_voice_groups.data(),
                                                static_cast<int32_t>(g_history_voice_groups.size()));
}

void SoundCommandsRegister() {
  CommandTableSetHandler("SoundLoad", CommandSoundLoad);
  CommandTableSetHandler("SoundLoadStream", CommandSoundLoadStream);
  CommandTableSetHandler("SoundDelete", CommandSoundDelete);
  CommandTableSetHandler("SoundDeleteToFade", CommandSoundDeleteToFade);
  CommandTableSetHandler("SoundPlay", CommandSoundPlay);
  CommandTableSetHandler("SoundPlayOneOnly", CommandSoundPlayOneOnly);
  CommandTableSetHandler("SoundPlayLoop", CommandSoundPlayLoop);
  CommandTableSetHandler("SoundStop", CommandSoundStop);
  CommandTableSetHandler("SoundStopToFade", CommandSoundStopToFade);
  CommandTableSetHandler("SoundLoopSet", CommandSoundLoopSet);
  CommandTableSetHandler("SoundLoopGet", CommandSoundLoopGet);
  CommandTableSetHandler("SoundVolume", CommandSoundVolume);
  CommandTableSetHandler("SoundVolumeToFade", CommandSoundVolumeToFade);
  CommandTableSetHandler("SoundStopALL", CommandSoundStopALL);
  CommandTableSetHandler("SoundPlayWait", CommandSoundPlayWait);
  CommandTableSetHandler("SoundPlayCheck", CommandSoundPlayCheck);
  CommandTableSetHandler("SoundSilentSet", CommandSoundSilentSet);
  CommandTableSetHandler("SoundSilentGet", CommandSoundSilentGet);
  CommandTableSetHandler("SoundGroupSet", CommandSoundGroupSet);
  CommandTableSetHandler("SoundGroupVolumeSet", CommandSoundGroupVolumeSet);
  CommandTableSetHandler("SoundGroupVolumeSetToFade", CommandSoundGroupVolumeSetToFade);
  CommandTableSetHandler("SoundGroupVolumeGet", CommandSoundGroupVolumeGet);
  CommandTableSetHandler("SoundGroupSilentSet", CommandSoundGroupSilentSet);
  CommandTableSetHandler("SoundGroupSilentSetToFade", CommandSoundGroupSilentSetToFade);
  CommandTableSetHandler("SoundGroupSilentGet", CommandSoundGroupSilentGet);
  CommandTableSetHandler("SoundGroupAutomodeSkipSet", CommandSoundGroupAutomodeSkipSet);
  CommandTableSetHandler("SoundGroupAutomodeSkipGet", CommandSoundGroupAutomodeSkipGet);
  CommandTableSetHandler("SoundGroupRestrainTarget", CommandSoundGroupRestrainTarget);
  CommandTableSetHandler("DefaultFontEffect", CommandDefaultFontEffect);
  CommandTableSetHandler("DefaultTextShadowColor", CommandDefaultTextShadowColor);
  CommandTableSetHandler("DefaultTextBorderColor", CommandDefaultTextBorderColor);
  // Lets the click waits check and fade the keyin-stop voices without this file's handlers.
  ClickWait.voice_playing = VoicePlaying;
  ClickWait.fade_out_voices = FadeOutVoices;
}
