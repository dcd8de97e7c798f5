#include "game/click_wait.h"

#include <algorithm>
#include <climits>

#include "base/app_state.h"
#include "game/area.h"
#include "game/message.h"
#include "game/select_settings.h"
#include "game/system_commands.h"
#include "graphics/frame_sync.h"
#include "graphics/layer.h"
#include "graphics/main_window.h"
#include "graphics/sprite.h"
#include "platform/clock.h"
#include "platform/win_codes.h"
#include "script/app_link.h"
#include "script/command_table.h"
#include "script/selecter.h"
#include "script/services.h"

ClickWaitState ClickWait;
classSurface SystemGraphicSurface;

bool ClickWaitVoicePlaying() { return ClickWait.voice_playing && ClickWait.voice_playing(); }

void ClickWaitFadeOutVoices(uint32_t ms) {
  if (ClickWait.fade_out_voices) ClickWait.fade_out_voices(ms);
}

namespace {

bool RequestToLeave() { return theAppState.LeaveRequested(); }

void RenderLocked() { WindowRenderLocked(theMainWindow); }

void TakeInput() {
  theMainWindow.decide.Take();
  theMainWindow.left_button.Take();
}

// Ids of the wait's items (0: not built), the items made of the mode areas
// that change with their mode, and the state sprites the areas put into
// their layers.
struct WaitItems {
  int32_t history = 0, erase = 0, skip = 0, auto_mode = 0, already = 0, keyin_skip = 0, sub_menu = 0;
  int32_t first_area = 0;  // id of the first numbered area
  int32_t area_count = 0;  // numbered areas that have ids
  classSelecterItem* auto_item = nullptr;
  classSelecterItem* already_item = nullptr;
  std::vector<classSprite*> sprites;
};

// The automatic-play area in force: the one shown while automatic play runs,
// else the one that starts it.
const AreaDefinition& AutoModeArea() {
  return Areas.fixed[theAppState.auto_mode.load() ? kAreaAutoModeExecute : kAreaAutoMode];
}

bool SubMenuAvailable(classScriptEngine& engine) {
  return ClickWait.sub_menu_script && !ClickWait.sub_menu_script->empty() && engine.top &&
         FrameSubMenuEnabled(*engine.top) == 1;
}

void BuildItems(WaitItems& ids, classSelecter& sel, uint32_t mask, classScriptEngine& engine, bool allow_scripts) {
  AppState& s = theAppState;
  auto area = [&](int index, int32_t id) {
    return SelectAreaBuild(Areas.fixed[index], id, 0, 0, engine, sel, ids.sprites, false);
  };
  classSelecterItem* whole = sel.AddItem(1);
  whole->SetMouseArea(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  sel.AddItem(1)->SetMouseButton(kButtonWheelDown);
  int32_t next = 2;
  if (mask & kWaitHistory) {
    ids.history = next++;
    area(kAreaHistoryMode, ids.history);
    if (mask & kWaitHistoryKeys) sel.AddItem(ids.history)->SetKeyList(s.history_keys);
    if (mask & kWaitWheelUpHistory) sel.AddItem(ids.history)->SetMouseButton(kButtonWheelUp);
  }
  if (mask & kWaitWindowErase) {
    ids.erase = next++;
    area(kAreaWindowErase, ids.erase);
    if (mask & kWaitWindowEraseKeys) sel.AddItem(ids.erase)->SetKeyList(s.window_erase_keys);
    sel.AddItem(ids.erase)->SetMessage(MSG_HIDE_TEXT_WINDOW);
  }
  if (mask & kWaitSkip) {
    ids.skip = next++;
    area(kAreaSkip, ids.skip);
  }
  if (mask & kWaitAutoMode) {
    ids.auto_mode = next++;
    ids.auto_item = SelectAreaBuild(AutoModeArea(), ids.auto_mode, 0, 0, engine, sel, ids.sprites, false);
    sel.AddItem(ids.auto_mode)->SetKeyList(s.auto_mode_keys);
  }
  if (mask & kWaitAlreadySkip) {
    ids.already = next++;
    ids.already_item = area(kAreaAlreadySkip, ids.already);
  }
  ids.keyin_skip = next++;
  classSelecterItem* keyin = sel.AddItem(ids.keyin_skip);
  keyin->SetKeyList(s.skip_held_keys);
  keyin->repeat = 1;
  if ((mask & kWaitSubMenu) && allow_scripts && SubMenuAvailable(engine)) {
    ids.sub_menu = next++;
    sel.AddItem(ids.sub_menu)->SetMouseButton(kButtonRight);
  }
  // The numbered areas and key bindings: one id each in list order; a
  // display-only area keeps its id but makes no item.
  if ((mask & kWaitNumberedAreas) && allow_scripts) {
    ids.first_area = next;
    ids.area_count = int32_t(Areas.numbered.size());
    for (int32_t i = 0; i < ids.area_count; ++i) {
      const AreaDefinition& a = Areas.numbered[size_t(i)];
      const int32_t id = next++;
      if (a.flags & kAreaDisplayOnly) continue;
      classSelecterItem* item = SelectAreaBuild(a, id, 0, 0, engine, sel, ids.sprites, a.script_name.empty());
      if (item && a.on_entry) item->choose_on_hover = 1;
      if (a.keys.count > 0) sel.AddItem(id)->SetKeyList(a.keys);
    }
  }
}

// Starts a menu script from the wait: the wait line runs again when it
// returns, and "savedata.---" holds the game as it was before the menu.
void StartMenuScript(classScriptEngine& engine, const std::string& name) {
  classScriptFrame* below = engine.top;
  below->next_line = below->current_line;
  if (ClickWait.save_before_menu) ClickWait.save_before_menu(engine);
  engine.CallScript(name);
  if (engine.top != below) engine.top->system_script = 1;
  NowScriptState = 0;  // started by a click wait
}

// Places the wait icon into the text window; answers the sprite (owned by the layer).
classSprite* ShowWaitIcon(classScriptEngine& engine) {
  if (!engine.key_wait_icon) return nullptr;
  CriticalSectionGuard lock(LayerLock);
  classGraphicLayer* l = ScriptTextWindow(engine);
  if (!l) return nullptr;
  const SurfaceRect& r = l->textRect;
  const int32_t ix = LayerWaitIconX(*l), iy = LayerWaitIconY(*l);
  int64_t x = 0, y = 0;
  switch (LayerWaitIconMode(*l)) {
    case 1: x = ix; y = iy; break;
    case 2: x = int64_t(r.left) + ix; y = int64_t(r.top) + iy; break;
    case 3: x = int64_t(r.right) + ix; y = int64_t(r.bottom) + iy; break;
    case 4: x = int64_t(l->cursorX) + ix; y = int64_t(l->cursorY) + iy; break;
    default: x = int64_t(r.right) - 30; y = int64_t(r.bottom) - 30; break;  // 0 and undefined modes
  }
  auto sprite = std::make_unique<classSprite>();
  if (!sprite->SetPattern(&SystemGraphicSurface, engine.key_wait_icon_number, LayerSaturate(x), LayerSaturate(y), 2, 1))
    return nullptr;
  classSprite* s = LayerAddSprite(*l, std::move(sprite));
  LayerInvalidate(*l);
  return s;
}

void RemoveWaitIcon(classScriptEngine& engine, classSprite*& icon) {
  if (!icon) return;
  CriticalSectionGuard lock(LayerLock);
  classGraphicLayer* l = ScriptTextWindow(engine);
  if (l && LayerHasSprite(*l, icon)) {
    SpriteInvalidate(*icon);
    LayerRemoveSprite(*l, icon);
  }
  icon = nullptr;
}

// A click that came while skipping ends skipping; the wait then starts with
// every earlier press taken.
void EndSkippingOnPendingInput(classScriptEngine& engine) {
  AppState& s = theAppState;
  if (SkipCheck(engine) &&
      (theMainWindow.decide.Pending() || theMainWindow.left_button.Pending())) {
    s.skip_mode.store(false);
    s.already_skip_mode.store(false);
  }
  TakeInput();
}

// The layers that the wait showed and hid (KeyWaitGraphicShow, KeyWaitGraphicHide).
struct WaitLayers {
  std::vector<int32_t> made_visible, made_hidden;
};

WaitLayers ShowWaitLayers(classScriptEngine& engine) {
  WaitLayers changed;
  CriticalSectionGuard lock(LayerLock);
  for (int32_t n : ClickWait.shown_layers)
    if (classGraphicLayer* l = ScriptFindLayer(engine, n); l && !l->visible) {
      LayerSetVisible(*l, 1);
      LayerInvalidate(*l);
      changed.made_visible.push_back(n);
    }
  for (int32_t n : ClickWait.hidden_layers)
    if (classGraphicLayer* l = ScriptFindLayer(engine, n); l && l->visible) {
      LayerSetVisible(*l, 0);
      LayerInvalidate(*l);
      changed.made_hidden.push_back(n);
    }
  return changed;
}

void RestoreWaitLayers(classScriptEngine& engine, const WaitLayers& changed) {
  CriticalSectionGuard lock(LayerLock);
  for (int32_t n : changed.made_visible)
    if (classGraphicLayer* l = ScriptFindLayer(engine, n)) {
      LayerSetVisible(*l, 0);
      LayerInvalidate(*l);
    }
  for (int32_t n : changed.made_hidden)
    if (classGraphicLayer* l = ScriptFindLayer(engine, n)) {
      LayerSetVisible(*l, 1);
      LayerInvalidate(*l);
    }
}

void SyncModeIcons(classScriptEngine& engine) {
  const AppState& s = theAppState;
  ModeIconSync(engine, s.auto_mode.load(), s.already_skip_mode.load(), s.skip_mode.load());
}

// The wait for the player's choice, one pass of its loop per choice.
class ClickWaitRun {
 public:
  ClickWaitRun(classScriptEngine& engine, bool voice_wait, bool allow_scripts)
      : engine_(engine), voice_wait_(voice_wait), sel_(&theMainWindow) {
    icon_ = ShowWaitIcon(engine);
    BuildItems(ids_, sel_, engine.key_wait_function_mask, engine, allow_scripts);
    const AppState& s = theAppState;
    if (s.auto_mode.load() || voice_wait)
      timeout_ = s.auto_mode.load() ? uint32_t(s.auto_speed) + uint32_t(s.chars_since_wait) : 0;
  }
  ~ClickWaitRun() {
    RemoveWaitIcon(engine_, icon_);
    while (!ids_.sprites.empty()) SelectSpriteListRemove(engine_, ids_.sprites.back(), ids_.sprites);
    sel_.Clear();
  }
  ClickWaitRun(const ClickWaitRun&) = delete;
  ClickWaitRun& operator=(const ClickWaitRun&) = delete;

  // Runs the loop until the wait ends; answers whether it ended normally
  // (false: a menu script that keeps the voices playing was started).
  bool Run();

 private:
  // The next choice; -1 for none (a time-out, an abort). timed_out tells a
  // time-out; repeat asks for another pass at once (a voice still plays).
  int32_t WaitForChoice(bool* timed_out, bool* repeat);
  // The modes that other input ends; true when the choice only ended
  // automatic play.
  bool ApplyCancelKeys(int32_t choice, bool timed_out);
  // Acts on a choice; true when the wait ends.
  bool OnChoice(int32_t choice);
  bool OnWindowErase();
  bool OnHistory();
  bool OnAlreadySkip();
  bool OnSubMenu();
  bool OnNumberedArea(int32_t choice);
  // Switches automatic play off from a choice: the wait stops timing out.
  void EndAutoMode() {
    theAppState.auto_mode.store(false);
    timeout_ = voice_wait_ ? 0 : kWaitInfinite;
  }
  // Runs the history view, or another command that waits for input of its
  // own, with the wait's idle state left for its time.
  template <typename F>
  void OutsideIdle(F&& f) {
    engine_.PauseGate.LeaveIdle();
    f();
    engine_.PauseGate.EnterIdle();
  }
  // The wait icon is hidden while the history view runs.
  void ShowIcon(bool show) {
    if (!icon_) return;
    CriticalSectionGuard lock(LayerLock);
    icon_->visible = show ? 1 : 0;
    SpriteInvalidate(*icon_);
  }
  // The automatic-play area follows the mode after each pass.
  void RefreshAutoModeArea();

  classScriptEngine& engine_;
  const bool voice_wait_;
  classSelecter sel_;
  WaitItems ids_;
  classSprite* icon_ = nullptr;
  uint32_t timeout_ = kWaitInfinite;
  bool normal_end_ = true;
};

bool ClickWaitRun::Run() {
  ++ClickWait.waits;
  engine_.PauseGate.EnterIdle();
  for (;;) {
    bool timed_out = false, repeat = false;
    const int32_t choice = WaitForChoice(&timed_out, &repeat);
    if (repeat) continue;
    if (ApplyCancelKeys(choice, timed_out)) continue;
    if (RequestToLeave()) break;
    // The wheel that closed the history does not also advance the text.
    if (ClickWait.history_mark) {
      if (TickMs() - ClickWait.history_closed_at < 500 && choice == 1 && sel_.choice_message == win::WM_MOUSEWHEEL)
        continue;
      ClickWait.history_mark = false;
    }
    if (OnChoice(choice)) break;
    sel_.FocusBackAfterChoice();  // the decide keys end the wait again, as before the choice
    SyncModeIcons(engine_);
    RefreshAutoModeArea();
  }
  engine_.PauseGate.LeaveIdle();
  return normal_end_;
}

int32_t ClickWaitRun::WaitForChoice(bool* timed_out, bool* repeat) {
  if (!theAppState.auto_mode.load() && !voice_wait_) {
    const int32_t choice = sel_.WaitNoTimeout();
    return sel_.aborted.load() ? -1 : choice;
  }
  // In automatic play and in a voice wait: polled every 100 ms while a
  // key-in-stop voice plays.
  const bool voice = ClickWaitVoicePlaying();
  if (voice) timeout_ = 100;
  const int32_t choice = sel_.Wait(timeout_);
  if (sel_.wait_result == 1) {
    *timed_out = true;
    *repeat = voice;
    return -1;
  }
  return sel_.aborted.load() ? -1 : choice;
}

bool ClickWaitRun::ApplyCancelKeys(int32_t choice, bool timed_out) {
  AppState& s = theAppState;
  if (ids_.sub_menu && choice == ids_.sub_menu) {
    s.skip_mode.store(false);
    s.already_skip_mode.store(false);
    return false;
  }
  if (timed_out || choice == -1) return false;
  if (s.AutoModeCancelLKey && s.auto_mode.load() && choice != ids_.auto_mode) {
    s.auto_mode.store(false);
    timeout_ = kWaitInfinite;
    return true;
  }
  if (s.AlreadySkipModeCancelLKey && choice != ids_.already) s.already_skip_mode.store(false);
  if (s.SkipModeCancelLKey && choice != ids_.skip) s.skip_mode.store(false);
  return false;
}

bool ClickWaitRun::OnChoice(int32_t choice) {
  AppState& s = theAppState;
  if (choice == 1 || choice == -1 || choice == ids_.keyin_skip) return true;
  if (ids_.erase && choice == ids_.erase) return OnWindowErase();
  if (ids_.history && choice == ids_.history) return OnHistory();
  if (ids_.skip && choice == ids_.skip) {
    s.SetMode(s.skip_mode, !s.skip_mode.load());
    return true;
  }
  if (ids_.already && choice == ids_.already) return OnAlreadySkip();
  if (ids_.sub_menu && choice == ids_.sub_menu) return OnSubMenu();
  if (ids_.auto_mode && choice == ids_.auto_mode) {
    s.SetMode(s.auto_mode, !s.auto_mode.load());
    timeout_ = s.auto_mode.load() ? 0 : (voice_wait_ ? 0 : kWaitInfinite);
    return false;
  }
  if (ids_.first_area && choice >= ids_.first_area && choice - ids_.first_area < ids_.area_count)
    return OnNumberedArea(choice);
  return false;
}

bool ClickWaitRun::OnWindowErase() {
  if (theAppState.auto_mode.load()) EndAutoMode();
  else OutsideIdle([this] { WindowErase(engine_); });
  return RequestToLeave();
}

bool ClickWaitRun::OnHistory() {
  // In a menu script the history item ends the wait like a click.
  if (engine_.top && engine_.top->system_script) return true;
  if (!ClickWait.history_view) return false;
  ShowIcon(false);
  ClickWaitFadeOutVoices(100);
  OutsideIdle([this] { ClickWait.history_view(engine_); });
  ClickWait.history_closed_at = TickMs();
  ClickWait.history_mark = true;
  ShowIcon(true);
  return RequestToLeave();
}

bool ClickWaitRun::OnAlreadySkip() {
  AppState& s = theAppState;
  s.SetMode(s.already_skip_mode, !s.already_skip_mode.load());
  // On a line already read, skipping begins at once.
  if (s.already_skip_mode.load() && engine_.line_already_read) return true;
  if (s.AlreadySkipModeCancelLKey) s.already_skip_mode.store(false);
  SyncModeIcons(engine_);
  SelectAreaRefresh(ids_.already_item, Areas.fixed[kAreaAlreadySkip], engine_, ids_.sprites);
  return false;
}

bool ClickWaitRun::OnSubMenu() {
  if (theAppState.auto_mode.load()) {
    EndAutoMode();
    return false;
  }
  if (!SubMenuAvailable(engine_)) return false;
  StartMenuScript(engine_, *ClickWait.sub_menu_script);
  if (ClickWait.sub_menu_flag & 1) normal_end_ = false;
  return true;
}

// A numbered area or key binding: its menu script, when it has one.
bool ClickWaitRun::OnNumberedArea(int32_t choice) {
  const AreaDefinition& a = Areas.numbered[size_t(choice - ids_.first_area)];
  if (a.script_name.empty()) return false;
  const bool keep_sounds = (a.flags & kAreaKeepSounds) != 0;
  const std::string name = a.script_name;
  StartMenuScript(engine_, name);
  if (keep_sounds) normal_end_ = false;
  return true;
}

void ClickWaitRun::RefreshAutoModeArea() {
  if (!ids_.auto_mode) return;
  if (!ids_.auto_item)
    ids_.auto_item = SelectAreaBuild(AutoModeArea(), ids_.auto_mode, 0, 0, engine_, sel_, ids_.sprites, false);
  else
    SelectAreaRefresh(ids_.auto_item, AutoModeArea(), engine_, ids_.sprites);
}

void RunClickWait(classScriptEngine& engine, bool voice_wait, bool allow_scripts) {
  AppState& s = theAppState;
  EndSkippingOnPendingInput(engine);
  ClickWait.voice_fade = 1;
  // Skipping: one render and on, with the counters left as they are.
  if (SkipCheck(engine)) {
    RenderLocked();
    SleepMs(0);
    if (!s.keyin_sound_stop) ClickWaitFadeOutVoices(100);
    return;
  }
  SyncModeIcons(engine);
  if (engine.line_already_read) ModeIconShowAlready(engine);
  else ModeIconHideAlready(engine);
  const WaitLayers changed = ShowWaitLayers(engine);
  bool normal_end = true;
  if (s.skip_mode.load() || (s.already_skip_mode.load() && engine.line_already_read)) {
    CriticalSectionGuard lock(LayerLock);
    if (classGraphicLayer* tw = ScriptTextWindow(engine)) LayerInvalidate(*tw);
  } else {
    ClickWaitRun run(engine, voice_wait, allow_scripts);
    normal_end = run.Run();
  }
  RestoreWaitLayers(engine, changed);
  if (normal_end && !s.keyin_sound_stop) ClickWaitFadeOutVoices(100);
  ModeIconHideAlready(engine);
  TakeInput();
  theMainWindow.right_button.Take();
  s.chars_since_wait = 0;
}

// ---- Commands ----

std::optional<ScriptValue> CommandKeyWait(classScriptEngine& e, int32_t, const ScriptArg*) {
  KeyWaitLoop(e);
  return std::nullopt;
}
std::optional<ScriptValue> CommandKeyVoiceWait(classScriptEngine& e, int32_t, const ScriptArg*) {
  KeyVoiceWaitLoop(e);
  return std::nullopt;
}
std::optional<ScriptValue> CommandKeyWaitNA(classScriptEngine& e, int32_t, const ScriptArg*) {
  if (!e.line_already_read) KeyWaitLoop(e);
  return std::nullopt;
}
std::optional<ScriptValue> CommandKeyWaitTTE(classScriptEngine& e, int32_t, const ScriptArg*) {
  const uint32_t start = TickMs();
  KeyWaitLoop(e);
  SelectTimed.last = TickMs() - start;
  return std::nullopt;
}
std::optional<ScriptValue> CommandKeyWaitTTELoop(classScriptEngine& e, int32_t, const ScriptArg*) {
  const uint32_t start = TickMs();
  KeyWaitLoop(e);
  SelectTimed.last = (TickMs() - start) % 10000u;
  return std::nullopt;
}

void LayerList(std::vector<int32_t>& list, int32_t argc, const ScriptArg* argv) {
  list.clear();
  for (int32_t i = 0; i < argc && i < 16; ++i) list.push_back(argv[i].Int());
}
std::optional<ScriptValue> CommandKeyWaitGraphicShow(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  LayerList(ClickWait.shown_layers, argc, argv);
  return std::nullopt;
}
std::optional<ScriptValue> CommandKeyWaitGraphicHide(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  LayerList(ClickWait.hidden_layers, argc, argv);
  return std::nullopt;
}
std::optional<ScriptValue> CommandKeyWaitIcon(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc >= 1 && (argv[0].Int() == 0 || argv[0].Int() == 1)) e.key_wait_icon = uint8_t(argv[0].Int());
  return std::nullopt;
}
std::optional<ScriptValue> CommandKeyWaitIconPositionSet(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc != 4) return std::nullopt;
  if (classGraphicLayer* l = ScriptFindLayer(e, argv[0].Int())) {
    LayerWaitIconMode(*l) = argv[1].Int();
    LayerWaitIconX(*l) = argv[2].Int();
    LayerWaitIconY(*l) = argv[3].Int();
  }
  return std::nullopt;
}
std::optional<ScriptValue> CommandKeyWaitIconNumber(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc == 1) e.key_wait_icon_number = argv[0].Int();
  return std::nullopt;
}

}  // namespace

void KeyWaitLoop(classScriptEngine& engine, bool allow_scripts) { RunClickWait(engine, false, allow_scripts); }

void KeyVoiceWaitLoop(classScriptEngine& engine) { RunClickWait(engine, true, true); }

void ClickWaitCommandsRegister() {
  CommandTableSetHandler("KeyWait", CommandKeyWait);
  CommandTableSetHandler("KeyVoiceWait", CommandKeyVoiceWait);
  CommandTableSetHandler("KeyWaitNA", CommandKeyWaitNA);
  CommandTableSetHandler("KeyWaitTTE", CommandKeyWaitTTE);
  CommandTableSetHandler("KeyWaitTTELoop", CommandKeyWaitTTELoop);
  CommandTableSetHandler("KeyWaitGraphicShow", CommandKeyWaitGraphicShow);
  CommandTableSetHandler("KeyWaitGraphicHide", CommandKeyWaitGraphicHide);
  CommandTableSetHandler("KeyWaitIcon", CommandKeyWaitIcon);
  CommandTableSetHandler("KeyWaitIconPositionSet", CommandKeyWaitIconPositionSet);
  CommandTableSetHandler("KeyWaitIconNumber", CommandKeyWaitIconNumber);
}
