#include "platform/menu_backend.h"

// Nobody sits at a headless window: the menu closes unchosen. Scripted
// input chooses commands with `menu ID` lines, which arrive as WM_COMMAND.
uint32_t HeadlessTrackPopupMenu(const PopupMenuPtr& menu, int x, int y) {
  (void)menu;
  (void)x;
  (void)y;
  return 0;
}
