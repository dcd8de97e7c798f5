// The backends' parts of the pop-up menus (platform/menu.h).
#pragma once
#include <cstdint>

#include "platform/menu.h"

#if ZUVO_HAVE_SDL2
// SDL: draws the menu over the window and runs its own event loop.
uint32_t SdlTrackPopupMenu(const PopupMenuPtr& menu, int x, int y);
#endif
