/*
 * Defines the single main window and routes its messages to MainWindowProcedure when one is
 * installed, otherwise to classWindow. MainWindowMenuDetach clears context_menu for the length of
 * a scope.
 */
#include "graphics/main_window.h"

classMainWindow theMainWindow;

intptr_t (*MainWindowProcedure)(classMainWindow& window, uint32_t message, uintptr_t wParam, intptr_t lParam) = nullptr;

classMainWindow::classMainWindow() {
  style = 0x00CA0000u;    // caption, system menu, minimise box
  ex_style = 0x00040000u;  // WS_EX_APPWINDOW
}

intptr_t classMainWindow::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (MainWindowProcedure) return MainWindowProcedure(*this, message, wParam, lParam);
  return classWindow::WindowProc(message, wParam, lParam);
}

MainWindowMenuDetach::MainWindowMenuDetach(bool detach) {
  // exchange returns the old flag, so a nested detach finds false and restores nothing.
  if (detach) attached_ = theMainWindow.context_menu.exchange(false);
}

MainWindowMenuDetach::~MainWindowMenuDetach() {
  if (attached_) theMainWindow.context_menu = true;
}
