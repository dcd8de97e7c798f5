#include "shell/main_window_commands.h"

#include "base/app_state.h"
#include "base/texts.h"
#include "graphics/font.h"
#include "platform/msgbox.h"
#include "platform/sjis.h"
#include "platform/window.h"
#include "script/engine.h"
#include "shell/main_window.h"
#include "shell/menu.h"
#include "shell/menu_texts.h"


namespace {

// Captions of the boxes shown when the game thread could not be held for a
// save or a font change chosen in the menu (texts in shell/menu_texts.h).
constexpr char kSaveDataErrorCaption[] = "Save Data Error";
constexpr char kFontChangeErrorCaption[] = "Font Error";

// The window caption a menu save takes as its comment: at most this many
// bytes, ending on a whole character.
constexpr size_t kCaptionCommentMaxBytes = 255;

classScriptEngine& EngineOf(classMainWindow& window) {
  classScriptEngine* e = window.engine.load();
  return e ? *e : MainScriptEngine;
}

// Toggles a mode and ends the wait in progress so that the game thread
// notices at once.
void ToggleMode(classMainWindow& window, std::atomic<bool>& mode) {
  mode = !mode.load();
  WindowNotifyHooks(window, win::WM_DESTROY, 0, 0);
}

bool InRange(uint32_t id, uint32_t first) { return id >= first && id < first + 1000; }

// Set while the command chosen in a shown menu runs (UI thread). A command
// that arrives otherwise, as a posted WM_COMMAND (a headless `menu` line),
// passes the checks that the menu makes by greying what the player may not
// choose.
bool g_chosen_in_shown_menu = false;

class ChosenInShownMenu {
 public:
  ChosenInShownMenu() { g_chosen_in_shown_menu = true; }
  ~ChosenInShownMenu() { g_chosen_in_shown_menu = false; }
  ChosenInShownMenu(const ChosenInShownMenu&) = delete;
  ChosenInShownMenu& operator=(const ChosenInShownMenu&) = delete;
};

// Holds the game thread at the gate for the life of the object.
class GateHold {
 public:
  explicit GateHold(classScriptEngine& engine) : gate_(engine.PauseGate) { held_ = gate_.Close(kSaveGateTimeoutMs); }
  ~GateHold() { gate_.Open(); }
  GateHold(const GateHold&) = delete;
  GateHold& operator=(const GateHold&) = delete;
  bool Held() const { return held_; }

 private:
  classPauseGate& gate_;
  bool held_ = false;
};

void ChooseFont(classMainWindow& window, uint32_t id) {
  std::string face;
  if (!theMainMenus.font) return;
  {
    std::lock_guard guard(theMainMenus.font->lock);
    MenuItem* item = MenuFindItem(*theMainMenus.font, id);
    if (!item) return;
    face = item->text;
  }
  // The game thread draws with the slots: change them while it is held.
  GateHold hold(EngineOf(window));
  if (!hold.Held()) {
    ShowMessageBox(kFontChangeErrorCaption, kGameBusyFontText, win::MB_OK | win::MB_ICONEXCLAMATION);
    return;
  }
  for (classFont& f : FontSlots) {
    f.description.faceName = face;
    f.Rebuild();
  }
}

}  // namespace

bool MainWindowSaveSlot(classMainWindow& window, int32_t slot) {
  if (!theAppState.save_allowed) return false;
  classScriptEngine& engine = EngineOf(window);
  GateHold hold(engine);
  if (!hold.Held()) {
    ShowMessageBox(kSaveDataErrorCaption, kGameBusySaveText, win::MB_OK | win::MB_ICONEXCLAMATION);
    return false;
  }
  if (ShowMessageBox(kConfirmCaption, kSaveQuestionText, win::MB_OKCANCEL) != win::IDOK) return false;
  const std::string comment = SjisCut(HostWindowCaption(), kCaptionCommentMaxBytes);
  // A menu script saves the game as it was when the menu opened, as
  // SaveDataSave inside one does; inside a selection the selection point.
  if (engine.top && engine.top->system_script)
    return SaveSlots.copy_menu_point && SaveSlots.copy_menu_point(slot, comment);
  if (engine.select_state == 1 || engine.select_state == 2)
    return SaveSlots.copy_with_comment && SaveSlots.copy_with_comment(0, slot, comment);
  return SaveSlots.write && SaveSlots.write(engine, slot, comment);
}

bool MainWindowCommand(classMainWindow& window, uint32_t id, intptr_t lParam) {
  (void)lParam;
  AppState& app = theAppState;
  switch (id) {
    case IDM_TEXT_SPEED_SLOW: app.text_speed = 60; return true;
    case IDM_TEXT_SPEED_NORMAL: app.text_speed = 30; return true;
    case IDM_TEXT_SPEED_FAST: app.text_speed = 1; return true;
    case IDM_TEXT_SPEED_NO_WAIT: app.text_speed = 0; return true;
    case IDM_EFFECT_SPEED: app.TransitionModeSetting = 0; return true;
    case IDM_EFFECT_NORMAL: app.TransitionModeSetting = 1; return true;
    case IDM_EFFECT_QUALITY: app.TransitionModeSetting = 2; return true;
    case IDM_HIDE_TEXT_WINDOW: HostPostMessage(MSG_HIDE_TEXT_WINDOW, 0, 0); return true;
    case IDM_SKIP: ToggleMode(window, app.skip_mode); return true;
    case IDM_ALREADY_SKIP: ToggleMode(window, app.already_skip_mode); return true;
    case IDM_AUTO_PLAY: ToggleMode(window, app.auto_mode); return true;
    default: break;
  }
  if (InRange(id, IDM_SAVE_FIRST)) {
    MainWindowSaveSlot(window, static_cast<int32_t>(id - IDM_SAVE_FIRST));
    return true;
  }
  if (InRange(id, IDM_LOAD_FIRST)) {
    const int32_t slot = static_cast<int32_t>(id - IDM_LOAD_FIRST);
    // The pop-up menu greys its load item while loading is not allowed; the
    // load pop-up that a script shows has no such item and offers its slots.
    if (!g_chosen_in_shown_menu && !app.load_allowed) return true;
    // An empty or damaged slot is refused before the question, while the
    // running game can go on.
    if (SaveSlots.loadable && !SaveSlots.loadable(slot)) return true;
    if (ShowMessageBox(kConfirmCaption, kLoadQuestionText, win::MB_OKCANCEL) != win::IDOK) return true;
    app.load_slot = slot;  // before the request
    app.load_request = true;
    WindowNotifyHooks(window, win::WM_DESTROY, 0, 0);
    return true;
  }
  if (InRange(id, IDM_FONT_FIRST)) {
    ChooseFont(window, id);
    return true;
  }
  return false;
}

uint32_t MainWindowTrackMenu(classMainWindow& window, const PopupMenuPtr& menu, int x, int y) {
  if (!menu) return 0;
  AppState& app = theAppState;
  if (menu == theMainMenus.popup) {
    MenuStateInputs in;
    in.full_screen = app.full_screen;
    in.movie_playing = WindowHasHookKind(window, kHookKindMovie);
    in.display_depth = app.display_depth;
    in.text_speed = app.text_speed;
    in.effect_mode = app.TransitionModeSetting;
    in.save_allowed = app.save_allowed;
    in.load_allowed = app.load_allowed;
    in.skip_mode = app.skip_mode;
    in.already_skip_mode = app.already_skip_mode;
    in.auto_mode = app.auto_mode;
    in.skip_forbidden = EngineOf(window).frame_skip_forbidden.load(std::memory_order_relaxed);
    MainMenuRefresh(*menu, in);
  }
  window.in_menu = true;
  uint32_t id = HostTrackPopupMenu(menu, x, y);
  window.in_menu = false;
  window.right_button.held = false;  // the menu took the release
  window.left_button.held = false;
  WindowPresent(window, nullptr);
  if (id != 0) {
    ChosenInShownMenu chosen;
    window.WindowProc(win::WM_COMMAND, id, 0);
  }
  return id;
}
