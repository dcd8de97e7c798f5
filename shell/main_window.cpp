#include "shell/main_window.h"

#include <algorithm>

#include "base/app_state.h"
#include "base/texts.h"
#include "game/file_dialog.h"
#include "game/mode_commands.h"
#include "graphics/frame_sync.h"
#include "platform/msgbox.h"
#include "platform/termination.h"
#include "platform/window.h"
#include "script/app_link.h"
#include "script/engine.h"
#include "script/flow.h"
#include "shell/cursors.h"
#include "shell/game_thread.h"
#include "shell/main_window_commands.h"
#include "shell/menu.h"
#include "shell/slot_watcher.h"
#include "shell/startup_texts.h"

namespace {

// The timer that hides the cursor after the delay of CursorAutoHide.
constexpr uintptr_t kCursorHideTimer = 0;

void SendReturnToTitle(int32_t confirm_switch) {
  HostSendMessage(win::WM_COMMAND, IDM_RETURN_TO_TITLE, confirm_switch);
}

// Whether a client point lies inside the game's visible text window (its
// text rectangle at the layer's position).
bool InTextWindow(classMainWindow& window, intptr_t lParam) {
  classScriptEngine* engine = window.engine.load();
  if (!engine) return false;
  int32_t x = LParamX(lParam), y = LParamY(lParam);
  WindowToGamePoint(window, &x, &y);
  CriticalSectionGuard lock(LayerLock);
  const classGraphicLayer* l =
      window.layer_manager ? LayerFind(*window.layer_manager, engine->text_window_layer_number) : nullptr;
  if (!l || !l->visible) return false;
  const double gx = x - l->x, gy = y - l->y;
  const SurfaceRect& r = l->textRect;
  return gx >= r.left && gx < r.right && gy >= r.top && gy < r.bottom;
}

// The pointer was used (moved or clicked): a hidden cursor shows again, and
// hides once the pointer has rested for the delay of CursorAutoHide.
void PointerUsed() {
  HostPostMessage(MSG_CURSOR_SHOW, 0, 0);
  const int32_t delay = theAppState.cursor_hide_delay;
  if (delay != 0) HostSetTimer(kCursorHideTimer, static_cast<uint32_t>(delay));
}

// Keeps the client point where the player asked for a menu, for the menus a
// script opens without naming a point.
void KeepMenuPoint(int x, int y) { ScriptMenuPoint = MenuPointParam(x, y); }

bool SkipKeyHeld() {
  if (!HostWindowIsVisible()) return false;
  return KeyListIsDown(theAppState.skip_held_keys, [](uint32_t code) { return HostKeyIsDown(code); });
}

// The application's procedure of the main window (MainWindowProcedure).
intptr_t MainWindowProc(classMainWindow& window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  AppState& app = theAppState;
  switch (message) {
    case win::WM_CREATE:
      // A window made again watches its own menus: the old watcher stops
      // before the menus it renames are replaced.
      SaveSlotWatcher.Stop(1000);
      MainMenusCreate(theMainMenus);
      window.context_menu = true;
      SaveSlotWatcher.StartWith(SaveSlotWatcherProc);
      break;
    case win::WM_RBUTTONDOWN:
      // A right click opens the pop-up menu at the click; the hooks do not
      // see the click. While the menu is taken away the click goes on to
      // the waits (a game's own menu script, the window erase, the history).
      // Either way a script's own menu opens here later.
      PointerUsed();
      KeepMenuPoint(LParamX(lParam), LParamY(lParam));
      if (window.context_menu) {
        // The press counts as the right button's (which switches the modes
        // off) unless it served to switch a mode from the menu.
        const uint32_t id = MainWindowTrackMenu(window, theMainMenus.popup, LParamX(lParam), LParamY(lParam));
        if (!MenuIdSwitchesMode(id)) window.right_button.count.fetch_add(1);
        return 0;
      }
      break;
    case win::WM_CONTEXTMENU:
      // Asked for from the keyboard: the menu opens at the pointer. From the
      // mouse the right button has already opened it.
      if (window.context_menu) {
        if (lParam == kContextMenuFromKeyboard) {
          int px = 0, py = 0;
          HostGetCursorPos(&px, &py);
          KeepMenuPoint(px, py);
          MainWindowTrackMenu(window, theMainMenus.popup, px, py);
        }
        return 0;
      }
      break;
    case win::WM_MBUTTONDOWN:
      PointerUsed();
      break;
    case win::WM_LBUTTONDOWN:
      // With AutoModeCancelLKey, a click on the text window ends automatic
      // play, wherever the game is, and does nothing else. Without it the
      // click goes on to the waits (it chooses a case, turns a page).
      PointerUsed();
      if (app.AutoModeCancelLKey && app.auto_mode.load() && InTextWindow(window, lParam)) {
        app.auto_mode = false;
        return 0;
      }
      break;
    case MSG_SAVE_MENU:
    case MSG_LOAD_MENU:
    case MSG_FONT_MENU: {
      const PopupMenuPtr& menu = message == MSG_SAVE_MENU   ? theMainMenus.save
                                 : message == MSG_LOAD_MENU ? theMainMenus.load
                                                            : theMainMenus.font;
      MainWindowTrackMenu(window, menu, LParamX(lParam), LParamY(lParam));
      return 0;
    }
    case win::WM_DESTROY:
      SaveSlotWatcher.Stop(1000);
      window.context_menu = false;
      if (!window.destroyed) {
        app.quit_request = true;
        HostPostQuitMessage(0);
      }
      break;
    case MSG_SAVE_FILE_DIALOG:
      if (!wParam) return 0;
      return SaveFileDialogRun(window, *reinterpret_cast<SaveFileDialogRequest*>(wParam));
    case MSG_SHOW_MAIN_WINDOW:
      ShowMainWindow(window, wParam != 0);
      return 0;
    case win::WM_CLOSE:
      // A termination request from outside closes as if OK had been answered.
      if (wParam == kCloseWithoutAsking)
        app.quit_request = true;
      else if (!MainWindowConfirmExit())
        return 0;
      break;
    case win::WM_SIZE: {
      int w = LParamX(lParam) & 0xFFFF, h = LParamY(lParam) & 0xFFFF;
      if (wParam != win::SIZE_MINIMIZED && w > 0 && h > 0) {
        window.client_width = w;
        window.client_height = h;
      }
      break;
    }
    case win::WM_SIZING:
      // The player drags the sizing frame: the game's picture keeps its
      // shape. The rectangle is the client area, taken to the screen so
      // that a top edge stops at the screen's top.
      if (lParam) {
        PresentRect& r = *reinterpret_cast<PresentRect*>(lParam);
        PresentRect on_screen{r.left + window.x, r.top + window.y, r.right + window.x, r.bottom + window.y};
        MainWindowKeepAspect(on_screen, static_cast<uint32_t>(wParam), window.present_surface.width, window.present_surface.height);
        r = {on_screen.left - window.x, on_screen.top - window.y, on_screen.right - window.x, on_screen.bottom - window.y};
        window.client_width = r.right - r.left;
        window.client_height = r.bottom - r.top;
      }
      return 1;
    case win::WM_KEYDOWN:
      if (wParam == win::VK_ESCAPE) HostPostMessage(win::WM_CLOSE, 0, 0);
      break;
    case win::WM_MOUSEMOVE:
      // (The WM_SETCURSOR that CursorLoad sends is no use of the pointer: a
      // cursor the game hid stays hidden.)
      PointerUsed();
      break;
    case win::WM_TIMER:
      if (wParam != kCursorHideTimer) break;
      HostKillTimer(kCursorHideTimer);
      HostPostMessage(MSG_CURSOR_HIDE, 0, 0);
      return 0;
    case win::WM_SYSKEYDOWN:
      if (wParam == win::VK_RETURN) {
        if (!WindowHasHookKind(window, kHookKindMovie)) SetFullScreen(window, !app.full_screen.load());
        return 0;
      }
      break;
    case win::WM_COMMAND:
      switch (static_cast<uint32_t>(wParam & 0xFFFF)) {
        case IDM_FULL_SCREEN:
        case IDM_WINDOW_MODE: {
          // Switched at once, so that the state is settled when the sender
          // (the game thread at its start and end) goes on.
          bool on = (wParam & 0xFFFF) == IDM_FULL_SCREEN;
          if (app.full_screen != on && !WindowHasHookKind(window, kHookKindMovie)) {
            SetFullScreen(window, on);
            WindowPresenterPass(window);
          }
          return 0;
        }
        case IDM_EXIT:
          HostPostMessage(win::WM_CLOSE, 0, 0);
          return 0;
        case IDM_RETURN_TO_TITLE:
          if (lParam == 0 && ShowMessageBox(kConfirmCaption, kReturnToTitleText, win::MB_OKCANCEL) != win::IDOK)
            return 0;
          app.reset_request = true;
          WindowNotifyHooks(window, win::WM_DESTROY, 0, 0);
          return 0;
        default:
          if (MainWindowCommand(window, static_cast<uint32_t>(wParam & 0xFFFF), lParam)) return 0;
          break;
      }
      break;
    default: break;
  }
  return window.classWindow::WindowProc(message, wParam, lParam);
}

}  // namespace

void MainWindowKeepAspect(PresentRect& r, uint32_t edge, int32_t game_width, int32_t game_height) {
  if (game_width <= 0 || game_height <= 0) return;
  auto height_for = [&](int32_t w) { return static_cast<int32_t>(int64_t{w} * game_height / game_width); };
  auto width_for = [&](int32_t h) { return static_cast<int32_t>(int64_t{h} * game_width / game_height); };
  switch (edge) {
    case win::WMSZ_TOP:
    case win::WMSZ_BOTTOM: r.right = r.left + width_for(r.bottom - r.top); return;
    case win::WMSZ_TOPLEFT:
    case win::WMSZ_TOPRIGHT: {
      r.top = std::max(0, r.bottom - height_for(r.right - r.left));
      const int32_t w = width_for(r.bottom - r.top);
      if (edge == win::WMSZ_TOPLEFT)
        r.left = r.right - w;
      else
        r.right = r.left + w;
      return;
    }
    default: r.bottom = r.top + height_for(r.right - r.left); return;
  }
}

bool MainWindowConfirmExit() {
  int answer = ShowMessageBox(kConfirmCaption, kExitQuestionText, win::MB_OKCANCEL | win::MB_ICONEXCLAMATION);
  if (answer != win::IDOK) return false;
  theAppState.quit_request = true;
  return true;
}

void MainWindowInstall() {
  MainWindowProcedure = MainWindowProc;
  HostSetWindowProc([](uint32_t m, uintptr_t w, intptr_t l) { return theMainWindow.WindowProc(m, w, l); });
  ScriptApp().skip_key_held = SkipKeyHeld;
  ScriptSendReturnToTitle = SendReturnToTitle;
  CursorsInstall();
}
