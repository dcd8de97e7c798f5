// The choice waiter: every wait of the game thread for the player's input.
//
// A classSelecter is filled with items (mouse areas, mouse buttons and the
// wheel, keys, key sequences, window messages, hover buttons, sub-items),
// registered as a message hook of the main window while it waits, and the
// game thread blocks until the UI thread, passing window messages to
// HandleMessage, chooses an item. The answer is the chosen item's id, else
// the focused item's, else -1.
//
// The selecter's owner is a classWindow (the main window when none is
// given); its hook slots, held buttons, cursor and render serve the wait.
//
// A wait polls its event so that the platform's input waits are served
// (HostInputWaitStart / HostInputWaitPoll) and a time-out on the virtual
// clock is seen; it also ends when a load, a return to the title or the quit
// is requested, and a wait that finds all 16 hook slots taken keeps trying to
// register instead of waiting blind.
//
// Locks: HandleMessage runs under the window's hook lock and takes the
// selecter's own lock, then LayerLock to show the items' sprites and render
// (the game thread never asks for the hook lock while holding LayerLock).
#pragma once
#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/app_state.h"
#include "graphics/window.h"
#include "platform/sync.h"

class classSprite;
struct classSoundSlot;  // a sound slot of the sound manager

// Item kinds.
enum SelecterItemKind : uint32_t {
  kItemMouseArea = 0,
  kItemMouseButton = 1,
  kItemKey = 2,
  kItemKeySequence = 3,
  kItemMessage = 4,
  kItemHoverButton = 5,  // shows hover sprites only, never chosen
  kItemSubItem = 6,      // shown focused whenever the item before it is
};

// Mouse buttons of kItemMouseButton.
enum SelecterButton : int32_t {
  kButtonLeft = 1,
  kButtonRight = 2,
  kButtonMiddle = 3,
  kButtonWheelUp = 4,
  kButtonWheelDown = 5,
};

// Item states.
constexpr uint8_t kItemStatePlain = 1;
constexpr uint8_t kItemStateFocused = 2;
constexpr uint8_t kItemStateDisabled = 4;

constexpr uint32_t kWaitInfinite = 0xFFFFFFFFu;

class classSelecterItem {
 public:
  classSelecterItem* previous = nullptr;
  classSelecterItem* next = nullptr;
  uint32_t kind = kItemMouseArea;
  int32_t id = 0;
  int32_t button = 0;
  uint32_t sequence[16] = {};  // most recent key first
  KeyList keys;
  uint8_t repeat = 0;
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // inclusive, game coordinates
  int32_t disabled = 0;
  int32_t not_focusable = 0;
  uint32_t message = 0;
  uint8_t state = 0;
  uint8_t select_cursor = 0;
  uint8_t pass_through = 0;
  // The pointer resting on the item chooses it; once chosen so, an item on
  // the same rectangle is not chosen by the pointer again (in this or a later
  // wait) until the pointer has been outside it.
  uint8_t choose_on_hover = 0;
  uint8_t loop_hover_sound = 0;
  // While the item's looping hover sound plays: it was started by the focus,
  // and the slot's own loop byte to give back when it stops.
  uint8_t hover_loop_playing = 0;
  uint8_t hover_slot_loop = 0;
  uint8_t top_edge = 0;
  uint8_t bottom_edge = 0;
  classSprite* normal_sprite = nullptr;  // sprites belong to their layers
  classSprite* hover_sprite = nullptr;
  classSprite* disabled_sprite = nullptr;
  classSoundSlot* hover_sound = nullptr;
  classSoundSlot* decide_sound = nullptr;
  classSoundSlot* disabled_sound = nullptr;
  classSelecterItem* up = nullptr;
  classSelecterItem* down = nullptr;
  classSelecterItem* left_item = nullptr;
  classSelecterItem* right_item = nullptr;

  void SetMouseArea(int32_t l, int32_t t, int32_t r, int32_t b);
  void SetMouseButton(int32_t b);
  void SetKey(uint32_t code);
  void SetKeyRepeat(uint32_t code, uint8_t repeat_flag);
  void SetKeyList(const KeyList& list);
  void SetKeySequence(const KeyList& list);
  void SetMessage(uint32_t msg);

  bool Holds(int32_t x, int32_t y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

class classSelecter : public classWindowMessageHook {
 public:
  // A null owner means the main window.
  explicit classSelecter(classWindow* owner_window);
  ~classSelecter() override;
  classSelecter(const classSelecter&) = delete;
  classSelecter& operator=(const classSelecter&) = delete;

  classSelecterItem* first = nullptr;
  classSelecterItem* last = nullptr;
  // Written by the UI thread under the selecter's lock, read by the game
  // thread after the wait.
  classSelecterItem* focused = nullptr;
  classSelecterItem* chosen = nullptr;
  int32_t navigation_mode = 0;  // 2: neighbour links; else list order
  uint32_t wait_result = 0;     // 0 chosen, 1 time-out
  // The last wait ended because the game is leaving: a load, a return to
  // the title or quitting was requested, or the owner window is gone. The
  // hooks' notification (WM_DESTROY passed to every hook: a skip key, a mode
  // chosen in the pop-up menu) ends a wait without a choice, answering -1,
  // but is no abort: a selection goes on waiting after it.
  std::atomic<uint8_t> aborted{0};
  uint8_t drop_focus = 0;
  uint8_t mute_on_entry = 0;
  // The message, wParam and lParam that made the last choice (0 when the
  // wait ended otherwise, or chose before it waited).
  uint32_t choice_message = 0;
  uintptr_t choice_wparam = 0;
  intptr_t choice_lparam = 0;
  uint8_t tab_moves_focus = 0;
  classWindow* owner = nullptr;
  std::atomic<uint8_t> setting_up{0};
  uint32_t key_history[16] = {};
  int32_t last_x = INT_MAX, last_y = INT_MAX;
  KeyList decide_keys;  // empty: the decide keys of theAppState
  KeyList up_keys;
  KeyList down_keys;

  classSelecterItem* AddItem(int32_t id);
  classSelecterItem* FindItem(int32_t id);
  bool RemoveItem(int32_t id);
  void SetUpKeys(const KeyList& list) { up_keys = list; }
  void SetDownKeys(const KeyList& list) { down_keys = list; }

  // Game thread. kWaitInfinite waits for ever (or until the game leaves).
  // Answers the chosen item's id, else the focused item's; -1 when the wait
  // was aborted or ended by the hooks' notification, or nothing is focused.
  int32_t Wait(uint32_t timeout_ms);
  int32_t WaitNoTimeout() { return Wait(kWaitInfinite); }
  void Clear();

  // UI thread: the hook operation. Mouse points (the wheel's too) are client
  // points, turned into game points before they are matched.
  void HandleMessage(classWindow& window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  // Game thread, between waits. A key, button or message item that was
  // chosen holds the focus afterwards, and the decide keys would choose it
  // again at the next wait: a caller that goes on waiting after such a
  // choice (the text window erased, the history closed) gives the focus
  // back to the area that had it before.
  void FocusBackAfterChoice();
  void UpdateButtons();

  // Lookups (each ignores disabled items).
  classSelecterItem* AreaAt(int32_t x, int32_t y);
  classSelecterItem* ButtonFor(uint32_t message, uintptr_t wParam, int32_t x, int32_t y);
  classSelecterItem* KeyFor(uint32_t code, bool first_press);
  classSelecterItem* SequenceMatch();
  classSelecterItem* MessageFor(uint32_t message);

 private:
  bool Focusable(const classSelecterItem* item) const;
  void SetFocus(classSelecterItem* item);
  void Choose(uint32_t message, uintptr_t wParam, intptr_t lParam);
  bool HoverButtonsUpdate(int32_t x, int32_t y);
  void NavigateKey(uint32_t code, bool& mark);

  CriticalSection lock_;  // HandleMessage against Wait, Clear and item changes
  ManualEvent event_;
  bool have_event_ = false;
  bool interrupted_ = false;  // the hooks' notification ended the wait in progress
  classSelecterItem* focus_before_choice_ = nullptr;  // the area a chosen key, button or message item took it from
};

// Forgets which item the pointer chose by resting on it: called when the
// window is made, where the pointer has rested on nothing yet.
void SelecterForgetHoverChoice();

// Has every window made from now on forget the resting pointer
// (WindowCreatedHook); called by ProgramHooksInstall.
void SelecterHooksInstall();

// Plays a sound slot as a clone (nothing while there is no sound).
void SelecterPlayClone(classSoundSlot* slot);
