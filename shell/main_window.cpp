#include "shell/main_window.h"

#include "platform/msgbox.h"
#include "platform/termination.h"
#include "platform/window.h"
#include "script/app_link.h"
#include "script/flow.h"
#include "shell/app_state.h"
#include "shell/cursors.h"
#include "shell/game_thread.h"
#include "shell/main_window_commands.h"
#include "shell/menu.h"
#include "shell/shell_texts.h"
#include "shell/slot_watcher.h"
#include "shell/startup_texts.h"

classMainWindow theMainWindow;

namespace {

// The timer that hides the cursor after the delay of CursorAutoHide.
constexpr uintptr_t kCursorHideTimer = 0;

void SendReturnToTitle(int32_t confirm_switch) {
  HostSendMessage(win::WM_COMMAND, IDM_RETURN_TO_TITLE, confirm_switch);
}

bool SkipKeyHeld() {
  if (!HostWindowIsVisible()) return false;
  return KeyListIsDown(theAppState.skip_held_keys, [](uint32_t code) { return HostKeyIsDown(code); });
}

}  // namespace

classMainWindow::classMainWindow() {
  style = 0x00CA0000u;    // caption, system menu, minimise box
  ex_style = 0x00040000u;  // WS_EX_APPWINDOW
}

bool MainWindowConfirmExit() {
  int answer = ShowMessageBox(kConfirmCaption, kExitQuestionText, win::MB_OKCANCEL | win::MB_ICONEXCLAMATION);
  if (answer != win::IDOK) return false;
  theAppState.quit_request = true;
  return true;
}

intptr_t classMainWindow::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  AppState& app = theAppState;
  switch (message) {
    case win::WM_CREATE:
      MainMenusCreate(theMainMenus);
      context_menu = true;
      SaveSlotWatcher.Stop(1000);  // a window made again watches its own menus
      SaveSlotWatcher.StartWith(SaveSlotWatcherProc);
      break;
    case win::WM_RBUTTONDOWN:
      // A right click opens the pop-up menu where somebody can choose from
      // it; the hooks do not see the click. Headless, the click goes on.
      if (context_menu && HostMenusInteractive()) {
        right_button.count.fetch_add(1);
        MainWindowTrackMenu(*this, theMainMenus.popup, LParamX(lParam), LParamY(lParam));
        return 0;
      }
      break;
    case MSG_SAVE_MENU:
    case MSG_LOAD_MENU:
    case MSG_FONT_MENU: {
      const PopupMenuPtr& menu = message == MSG_SAVE_MENU   ? theMainMenus.save
                                 : message == MSG_LOAD_MENU ? theMainMenus.load
                                                            : theMainMenus.font;
      MainWindowTrackMenu(*this, menu, LParamX(lParam), LParamY(lParam));
      return 0;
    }
    case win::WM_DESTROY:
      SaveSlotWatcher.Stop(1000);
      context_menu = false;
      if (!destroyed) {
        app.quit_request = true;
        HostPostQuitMessage(0);
      }
      break;
    case MSG_SHOW_MAIN_WINDOW:
      ShowMainWindow(*this, wParam != 0);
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
        client_width = w;
        client_height = h;
      }
      break;
    }
    case win::WM_KEYDOWN:
      if (wParam == win::VK_ESCAPE) HostPostMessage(win::WM_CLOSE, 0, 0);
      break;
    case win::WM_MOUSEMOVE:
      // The pointer moved: a hidden cursor shows again, and hides once it
      // has rested for the delay. (The WM_SETCURSOR that CursorLoad sends
      // is no movement: a cursor the game hid stays hidden.)
      HostPostMessage(MSG_CURSOR_SHOW, 0, 0);
      if (app.cursor_hide_delay != 0) HostSetTimer(kCursorHideTimer, static_cast<uint32_t>(app.cursor_hide_delay));
      break;
    case win::WM_TIMER:
      if (wParam != kCursorHideTimer) break;
      HostKillTimer(kCursorHideTimer);
      HostPostMessage(MSG_CURSOR_HIDE, 0, 0);
      return 0;
    case win::WM_SYSKEYDOWN:
      if (wParam == win::VK_RETURN) {
        if (!WindowHasHookKind(*this, kHookKindMovie)) SetFullScreen(*this, !app.full_screen.load());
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
          if (app.full_screen != on && !WindowHasHookKind(*this, kHookKindMovie)) {
            SetFullScreen(*this, on);
            WindowPresenterPass(*this);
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
          WindowNotifyHooks(*this, win::WM_DESTROY, 0, 0);
          return 0;
        default:
          if (MainWindowCommand(*this, static_cast<uint32_t>(wParam & 0xFFFF), lParam)) return 0;
          break;
      }
      break;
    default: break;
  }
  return classWindow::WindowProc(message, wParam, lParam);
}

void MainWindowInstall() {
  HostSetWindowProc([](uint32_t m, uintptr_t w, intptr_t l) { return theMainWindow.WindowProc(m, w, l); });
  ScriptAppLink& link = ScriptApp();
  link.decide_key_count = &theMainWindow.decide.count;
  link.decide_key_seen = &theMainWindow.decide.taken;
  link.left_button_count = &theMainWindow.left_button.count;
  link.left_button_seen = &theMainWindow.left_button.taken;
  link.right_button_count = &theMainWindow.right_button.count;
  link.right_button_seen = &theMainWindow.right_button.taken;
  link.skip_key_held = SkipKeyHeld;
  ScriptSendReturnToTitle = SendReturnToTitle;
  CursorsInstall();
}
