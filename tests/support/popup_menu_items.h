// The items of the main window's pop-up menu that a player can choose in a
// given state of the game, as the menu shows them when it opens: for the
// checks that choose each of them at every kind of wait.
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/menu.h"
#include "shell/menu.h"

// Every item that is not grey and opens no sub-menu, in menu order; of the
// ten save and ten load slots only `save_slot_item` and `load_slot_item`
// (the slots stand for one another).
inline std::vector<uint32_t> PopupMenuChoosableItems(const MenuStateInputs& in, uint32_t save_slot_item,
                                                     uint32_t load_slot_item) {
  MainWindowMenus menus;
  MainMenusCreate(menus);
  MainMenuRefresh(*menus.popup, in);
  std::vector<uint32_t> ids;
  const auto is_slot = [](uint32_t id) {
    return (id >= IDM_SAVE_FIRST && id < IDM_SAVE_FIRST + 1000) || (id >= IDM_LOAD_FIRST && id < IDM_LOAD_FIRST + 1000);
  };
  std::function<void(const PopupMenu&)> walk = [&](const PopupMenu& m) {
    for (const MenuItem& item : m.items) {
      if (item.separator || item.grayed || (item.id == 0 && !item.sub)) continue;
      if (item.sub) walk(*item.sub);
      else if (!is_slot(item.id) || item.id == save_slot_item || item.id == load_slot_item) ids.push_back(item.id);
    }
  };
  {
    std::lock_guard guard(menus.popup->lock);
    walk(*menus.popup);
  }
  MainMenusDestroy(menus);
  return ids;
}
