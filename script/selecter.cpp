/*
 * Keeps a list of choosable items, ordered by id: pointer areas, mouse buttons, keys, key
 * sequences, window messages, and hover buttons that only show. Wait runs on the game thread until
 * an item is chosen, the time runs out or the wait is broken off. While Wait polls its event, the
 * selecter is hooked into its owner window. HandleMessage then moves the focus on the UI thread
 * and calls Choose, which records the message and sets the event. Both threads take lock_ for the
 * list and the focus; sprites change under LayerLock, and sounds play only after that lock is
 * released. A hover choice, shared by the whole module and guarded by its own mutex, stops an item
 * chosen by the pointer resting on it from being chosen again until the pointer has left it.
 */
#include "script/selecter.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "audio/sound_manager.h"
#include "graphics/frame_check.h"
#include "graphics/frame_sync.h"
#include "graphics/layer.h"
#include "graphics/main_window.h"
#include "graphics/sprite.h"
#include "platform/clock.h"
#include "platform/win_codes.h"
#include "platform/window.h"
#include "script/engine.h"

// ---- Items ----------------------------------------------------------------

void classSelecterItem::SetMouseArea(int32_t l, int32_t t, int32_t r, int32_t b) {
  kind = kItemMouseArea;
  left = l;
  top = t;
  right = r;
  bottom = b;
}

void classSelecterItem::SetMouseButton(int32_t b) {
  kind = kItemMouseButton;
  button = b;
}

void classSelecterItem::SetKey(uint32_t code) { SetKeyRepeat(code, 0); }

void classSelecterItem::SetKeyRepeat(uint32_t code, uint8_t repeat_flag) {
  kind = kItemKey;
  // The list is emptied first, so that it holds this one code only. A nonzero repeat_flag lets
  // KeyFor match the key's auto-repeated presses too.
  keys = KeyList{};
  KeyListSet1(keys, code);
  repeat = repeat_flag;
}

void classSelecterItem::SetKeyList(const KeyList& list) {
  kind = kItemKey;
  keys = list;
  // A count out of range is pulled into [0, kKeyListSize], so the count stays within the list's
  // size.
  keys.count = std::clamp(keys.count, 0, kKeyListSize);
  repeat = 0;
}

void classSelecterItem::SetKeySequence(const KeyList& list) {
  kind = kItemKeySequence;
  // The sequence is stored newest key first, to line up with key_history, whose [0] is the last
  // key pressed; the zeros after the last listed code are dropped. Example: codes {A, B, C, 0,
  // ...} give sequence {C, B, A, 0, ...}, which matches once A, B and C have been pressed in that
  // order.
  uint32_t reversed[16];
  for (int i = 0; i < 16; ++i) reversed[i] = list.codes[15 - i];
  int lead = 0;
  while (lead < 16 && reversed[lead] == 0) ++lead;
  std::memset(sequence, 0, sizeof sequence);
  for (int i = lead; i < 16; ++i) sequence[i - lead] = reversed[i];
}

void classSelecterItem::SetMessage(uint32_t msg) {
  kind = kItemMessage;
  message = msg;
}

// ---- Sprites and sounds ---------------------------------------------------

namespace {

// Shows or hides an item sprite; answers whether it changed.
bool ShowSprite(classSprite* s, bool show) {
  // A null sprite, or one already in the asked state, needs no redraw: false.
  if (!s || (s->visible != 0) == show) return false;
  s->visible = show ? 1 : 0;
  if (show) s->StartAnimation();
  SpriteInvalidate(*s);
  return true;
}

void PlayClone(classSoundSlot* slot) {
  if (slot) SelecterPlayClone(slot);
}

// An item's looping hover sound plays in its own slot, looped, while the
// item has the focus, and stops when it loses it. Only a sound the focus
// started is stopped, and the slot gets its own loop byte back.
void LoopHoverSound(classSelecterItem& item, bool on) {
  classSoundSlot* slot = item.hover_sound;
  if (!slot) return;
  CriticalSectionGuard g(SoundLock());
  // The loop starts only when the slot reports play state 0, and only then is hover_loop_playing
  // set, so a sound that was already playing is never stopped here.
  if (on && slot->GetPlayState() == 0) {
    item.hover_slot_loop = slot->loop;
    item.hover_loop_playing = 1;
    slot->loop = 1;
    slot->Play();
  } else if (!on && item.hover_loop_playing) {
    item.hover_loop_playing = 0;
    slot->Stop();
    slot->loop = item.hover_slot_loop;
  }
}

bool ButtonHeld(classWindow& w, int32_t button) {
  switch (button) {
    case kButtonLeft: return w.left_button.held.load();
    case kButtonRight: return w.right_button.held.load();
    case kButtonMiddle: return w.middle_button.held.load();
    default: return false;
  }
}

bool RequestToLeave() { return theAppState.LeaveRequested(); }

// The game is leaving, or the window the wait belongs to is gone (its
// destruction notified the hooks before it was marked).
bool WaitCannotGoOn(const classWindow* owner) { return RequestToLeave() || (owner && owner->destroyed.load()); }

// The rectangle of the item that the pointer chose by resting on it last.
// An item there is not chosen by the pointer again until the pointer has
// been outside it: a menu script that a hover started returns while the
// pointer still rests there, and the wait that runs again (a selecter of its
// own) would choose it at once, for ever. Game thread (Wait) and UI thread
// (HandleMessage), under its own lock.
struct HoverChoice {
  std::mutex lock;
  bool held = false;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
} g_hover_choice;

// Forgets the hover choice once the pointer is outside its rectangle.
void HoverChoicePointerAt(int32_t x, int32_t y) {
  std::lock_guard<std::mutex> g(g_hover_choice.lock);
  HoverChoice& h = g_hover_choice;
  // The edges are inclusive: a pointer on the rectangle's border keeps the choice held.
  if (h.held && !(x >= h.left && x <= h.right && y >= h.top && y <= h.bottom)) h.held = false;
}

// Whether the pointer may choose this item by resting on it; when it may,
// the item becomes the hover choice.
bool HoverChooses(const classSelecterItem& item) {
  if (!item.choose_on_hover) return false;
  std::lock_guard<std::mutex> g(g_hover_choice.lock);
  HoverChoice& h = g_hover_choice;
  // The rectangle of the held choice: the pointer has not left it since that choice, so it is not
  // chosen again.
  if (h.held && h.left == item.left && h.top == item.top && h.right == item.right && h.bottom == item.bottom)
    return false;
  h.held = true;
  h.left = item.left;
  h.top = item.top;
  h.right = item.right;
  h.bottom = item.bottom;
  return true;
}

}  // namespace

void SelecterForgetHoverChoice() {
  std::lock_guard<std::mutex> g(g_hover_choice.lock);
  g_hover_choice.held = false;
}

// A window made anew has had no pointer resting on an item.
void SelecterHooksInstall() { WindowCreatedHook = SelecterForgetHoverChoice; }

void SelecterPlayClone(classSoundSlot* slot) {
  if (!slot) return;
  CriticalSectionGuard g(SoundLock());
  MainScriptEngine.sound_manager.CloneSlot(*slot);
}

// ---- classSelecter ----------------------------------------------------------

classSelecter::classSelecter(classWindow* owner_window)
    : classWindowMessageHook(kHookKindSelecter), owner(owner_window ? owner_window : &theMainWindow) {
  // The default navigation keys are the arrows and the numeric keypad: 8 and 4 for up, 2 and 6 for
  // down (VK_NUMPAD0 + n is the keypad's digit n).
  up_keys.codes = {win::VK_UP, win::VK_LEFT, win::VK_NUMPAD0 + 8, win::VK_NUMPAD0 + 4};
  up_keys.count = 4;
  down_keys.codes = {win::VK_DOWN, win::VK_RIGHT, win::VK_NUMPAD0 + 2, win::VK_NUMPAD0 + 6};
  down_keys.count = 4;
}

classSelecter::~classSelecter() { Clear(); }

classSelecterItem* classSelecter::AddItem(int32_t id) {
  CriticalSectionGuard g(lock_);
  auto owned = std::make_unique<classSelecterItem>();
  classSelecterItem* item = owned.release();  // owned by the list until RemoveItem or Clear
  item->id = id;
  // Items stay sorted by id, and a new item goes after every item with an equal or lower id.
  // Example: ids 1, 3, 3 plus a new 3 give 1, 3, 3, 3, with the new item last.
  classSelecterItem* after = first;
  while (after && after->id <= id) after = after->next;
  // Link before `after` (at the end when none).
  item->next = after;
  item->previous = after ? after->previous : last;
  if (item->previous) item->previous->next = item;
  else first = item;
  if (after) after->previous = item;
  else last = item;
  return item;
}

classSelecterItem* classSelecter::FindItem(int32_t id) {
  for (classSelecterItem* i = first; i; i = i->next)
    if (i->id == id) return i;
  return nullptr;
}

bool classSelecter::RemoveItem(int32_t id) {
  CriticalSectionGuard g(lock_);
  classSelecterItem* item = FindItem(id);
  // An id that is not in the list counts as removed: true.
  if (!item) return true;
  if (item->previous) item->previous->next = item->next;
  else first = item->next;
  if (item->next) item->next->previous = item->previous;
  else last = item->previous;
  // Once the item is freed, no navigation link, focus, choice or saved focus may still point at
  // it.
  for (classSelecterItem* i = first; i; i = i->next) {
    if (i->up == item) i->up = nullptr;
    if (i->down == item) i->down = nullptr;
    if (i->left_item == item) i->left_item = nullptr;
    if (i->right_item == item) i->right_item = nullptr;
  }
  if (focused == item) focused = nullptr;
  if (chosen == item) chosen = nullptr;
  if (focus_before_choice_ == item) focus_before_choice_ = nullptr;
  // A looping hover sound that the item started stops with it; the item itself is freed when owned
  // goes out of scope.
  LoopHoverSound(*item, false);
  std::unique_ptr<classSelecterItem> owned(item);
  return true;
}

void classSelecter::Clear() {
  CriticalSectionGuard g(lock_);
  have_event_ = false;
  classSelecterItem* i = first;
  while (i) {
    // owned frees the item only at the end of this pass, after its next pointer has been read.
    std::unique_ptr<classSelecterItem> owned(i);
    LoopHoverSound(*i, false);  // its focus ends with the wait
    i = i->next;
  }
  first = last = focused = chosen = focus_before_choice_ = nullptr;
}

// ---- Lookups ----

classSelecterItem* classSelecter::AreaAt(int32_t x, int32_t y) {
  // Areas are scanned in id order. The first choose-on-hover area under the point wins at once;
  // otherwise the last plain area found (the highest id) is returned.
  classSelecterItem* found = nullptr;
  for (classSelecterItem* i = first; i; i = i->next) {
    if (i->kind != kItemMouseArea || i->disabled || !i->Holds(x, y)) continue;
    if (i->choose_on_hover) return i;
    found = i;
  }
  return found;
}

classSelecterItem* classSelecter::ButtonFor(uint32_t message, uintptr_t wParam, int32_t x, int32_t y) {
  for (classSelecterItem* i = first; i; i = i->next) {
    if (i->kind != kItemMouseButton || i->disabled) continue;
    // A button item whose rectangle is all zero answers anywhere in the window.
    bool zero = i->left == 0 && i->top == 0 && i->right == 0 && i->bottom == 0;
    if (!zero && !i->Holds(x, y)) continue;
    bool match = false;
    switch (i->button) {
      case kButtonLeft:
      case kButtonRight:
      case kButtonMiddle: {
        // The table is indexed by the button's value less one. A repeat item ignores the message
        // and answers while its button is held.
        static const uint32_t down[] = {win::WM_LBUTTONDOWN, win::WM_RBUTTONDOWN, win::WM_MBUTTONDOWN};
        if (i->repeat) match = ButtonHeld(*owner, i->button);
        else match = message == down[i->button - 1];
        break;
      }
      case kButtonWheelUp:
        match = message == win::WM_MOUSEWHEEL && WheelDelta(wParam) > 0;
        break;
      case kButtonWheelDown:
        match = message == win::WM_MOUSEWHEEL && WheelDelta(wParam) < 0;
        break;
      default:
        break;
    }
    if (match) return i;
  }
  return nullptr;
}

classSelecterItem* classSelecter::KeyFor(uint32_t code, bool first_press) {
  // Code 0 matches nothing, so a zeroed entry in a list is not taken as a key.
  if (code == 0) return nullptr;
  for (classSelecterItem* i = first; i; i = i->next) {
    if (i->kind != kItemKey || i->disabled) continue;
    // An auto-repeated press reaches only the items that asked for repeat.
    if (!first_press && !i->repeat) continue;
    if (KeyListContains(i->keys, code)) return i;
  }
  return nullptr;
}

classSelecterItem* classSelecter::SequenceMatch() {
  for (classSelecterItem* i = first; i; i = i->next) {
    if (i->kind != kItemKeySequence || i->disabled || i->sequence[0] == 0) continue;
    bool equal = true;
    // Only the codes up to the sequence's first zero are compared, each against the newest keys in
    // key_history.
    for (int k = 0; k < 16 && i->sequence[k] != 0; ++k)
      if (i->sequence[k] != key_history[k]) {
        equal = false;
        break;
      }
    if (equal) return i;
  }
  return nullptr;
}

classSelecterItem* classSelecter::MessageFor(uint32_t message) {
  classSelecterItem* found = nullptr;
  for (classSelecterItem* i = first; i; i = i->next)
    if (i->kind == kItemMessage && !i->disabled && i->message == message) found = i;
  return found;
}

bool classSelecter::Focusable(const classSelecterItem* item) const {
  return item && item->kind == kItemMouseArea && !item->disabled && !item->not_focusable;
}

void classSelecter::SetFocus(classSelecterItem* item) {
  if (focused == item) return;
  // A key, button or message item takes the focus only as it is chosen.
  if (item && item->kind != kItemMouseArea && (!focused || focused->kind == kItemMouseArea))
    focus_before_choice_ = focused;
  focused = item;
  UpdateButtons();
}

void classSelecter::FocusBackAfterChoice() {
  CriticalSectionGuard g(lock_);
  // A chosen item that is not an area hands the focus back to the item that had it before; an area
  // keeps the focus.
  if (focused && focused->kind != kItemMouseArea) focused = focus_before_choice_;
}

// ---- Showing ----

void classSelecter::UpdateButtons() {
  std::vector<classSoundSlot*> sounds;
  std::vector<classSelecterItem*> loops_off;
  // While Wait sets up its first focus with mute_on_entry set, no hover sound plays and no hover
  // loop starts.
  const bool muted = setting_up.load() && mute_on_entry;
  {
    CriticalSectionGuard layers(LayerLock);
    for (classSelecterItem* i = first; i; i = i->next) {
      if (i->kind == kItemHoverButton) continue;
      // A sub-item shows as focused when the item just before it in the list has the focus.
      bool focus = i == focused || (i->kind == kItemSubItem && focused && i->previous == focused);
      if (focus) {
        // A hover sound plays only when an item newly gets the focus, at most ten are gathered per
        // update, and all of them play after LayerLock is released.
        if (i->state != kItemStateFocused && !i->loop_hover_sound && !muted && i->hover_sound && sounds.size() < 10)
          sounds.push_back(i->hover_sound);
        i->state = kItemStateFocused;
        ShowSprite(i->normal_sprite, false);
        ShowSprite(i->disabled_sprite, false);
        ShowSprite(i->hover_sprite, true);
      } else if (i->disabled && i->kind != kItemSubItem) {
        // (A sub-item is disabled only so that it is never found or chosen:
        // it shows its normal look below.)
        if (i->loop_hover_sound) loops_off.push_back(i);
        i->state = kItemStateDisabled;
        ShowSprite(i->normal_sprite, false);
        ShowSprite(i->hover_sprite, false);
        ShowSprite(i->disabled_sprite, true);
      } else {
        if (i->loop_hover_sound) loops_off.push_back(i);
        i->state = kItemStatePlain;
        ShowSprite(i->hover_sprite, false);
        ShowSprite(i->disabled_sprite, false);
        ShowSprite(i->normal_sprite, true);
      }
    }
    WindowRenderLocked(*owner);
  }
  // Loops stop for every item outside the focus before the focused item starts its own, and all of
  // this happens outside LayerLock.
  for (classSelecterItem* i : loops_off) LoopHoverSound(*i, false);
  if (focused && focused->loop_hover_sound && !muted) LoopHoverSound(*focused, true);
  for (classSoundSlot* s : sounds) PlayClone(s);
}

bool classSelecter::HoverButtonsUpdate(int32_t x, int32_t y) {
  // With the center indicator on, and the pointer off a focused item whose id is not negative, the
  // item's center is used instead. Example: left 100 and right 201 give x = 150. The sum is taken
  // in 64 bits so that large edges do not overflow.
  if (theAppState.SelectIsCenterIndicateOn && focused && focused->id >= 0 && !focused->Holds(x, y)) {
    x = static_cast<int32_t>((int64_t(focused->left) + focused->right) / 2);
    y = static_cast<int32_t>((int64_t(focused->top) + focused->bottom) / 2);
  }
  bool changed = false;
  std::vector<classSoundSlot*> sounds;
  {
    CriticalSectionGuard layers(LayerLock);
    for (classSelecterItem* i = first; i; i = i->next) {
      if (i->kind != kItemHoverButton) continue;
      if (i->Holds(x, y)) {
        // The hover sound plays only when this call turned the hover sprite visible, not at every
        // move over the item.
        if (ShowSprite(i->hover_sprite, true)) {
          changed = true;
          if (i->hover_sound) sounds.push_back(i->hover_sound);
        }
        changed |= ShowSprite(i->normal_sprite, false);
        changed |= ShowSprite(i->disabled_sprite, false);
      } else {
        // Away from the pointer a display-only item shows its normal look
        // (its disabled flag only keeps it from being chosen).
        changed |= ShowSprite(i->hover_sprite, false);
        changed |= ShowSprite(i->normal_sprite, true);
        changed |= ShowSprite(i->disabled_sprite, i->disabled != 0);
      }
    }
    if (changed) WindowRenderLocked(*owner);
  }
  for (classSoundSlot* s : sounds) PlayClone(s);
  return changed;
}

// ---- Waiting ----------------------------------------------------------------

int32_t classSelecter::Wait(uint32_t timeout_ms) {
  {
    CriticalSectionGuard g(lock_);
    // The choice state of the previous wait is cleared under the lock, before the UI thread can
    // see the new wait.
    chosen = nullptr;
    aborted.store(0);
    interrupted_ = false;
    choice_message = 0;
    choice_wparam = 0;
    choice_lparam = 0;
    if (first) {
      setting_up.store(1);
      have_event_ = true;
      // With no focus yet, the area under the pointer takes it. A choose-on-hover item there that
      // HoverChooses admits ends the wait at once, with wait_result 0.
      if (!focused) {
        int32_t x = INT_MAX, y = INT_MAX;
        WindowGetCursorPos(*owner, &x, &y);
        HoverChoicePointerAt(x, y);
        classSelecterItem* area = AreaAt(x, y);
        if (area) focused = area;
        HoverButtonsUpdate(x, y);
        UpdateButtons();
        if (focused && HoverChooses(*focused)) {
          setting_up.store(0);
          wait_result = 0;
          return focused->id;
        }
      }
      setting_up.store(0);
      int32_t x = INT_MAX, y = INT_MAX;
      WindowGetCursorPos(*owner, &x, &y);
      // A repeat mouse button that is already held over its item (or anywhere, for an all-zero
      // rectangle) is chosen at once, so each Wait returns immediately while the button stays
      // down.
      for (classSelecterItem* i = first; i; i = i->next) {
        if (i->kind != kItemMouseButton || i->disabled || !i->repeat) continue;
        if (i->button < kButtonLeft || i->button > kButtonMiddle) continue;
        bool zero = i->left == 0 && i->top == 0 && i->right == 0 && i->bottom == 0;
        if ((zero || i->Holds(x, y)) && ButtonHeld(*owner, i->button)) {
          wait_result = 0;
          chosen = i;
          return i->id;
        }
      }
      // The same holds for a held left button over a repeat area that is not pass-through.
      if (ButtonHeld(*owner, kButtonLeft)) {
        classSelecterItem* area = AreaAt(x, y);
        if (area && area->repeat && !area->pass_through) {
          wait_result = 0;
          chosen = area;
          return area->id;
        }
      }
      if (focused) {
        CriticalSectionGuard layers(LayerLock);
        // The hover sprite is shown directly here, which restarts its animation even when
        // UpdateButtons has already shown it.
        if (focused->hover_sprite) {
          focused->hover_sprite->visible = 1;
          focused->hover_sprite->StartAnimation();
          SpriteInvalidate(*focused->hover_sprite);
        }
      }
      wait_result = 0;
      // The event is reset last, so any Set from HandleMessage after this point ends the loop
      // below.
      event_.Reset();
    }
  }

  if (have_event_ && first) {
    // Poll the event so that the platform's input waits are served and a
    // time-out on the (possibly virtual) clock is seen.
    const uint32_t start = TickMs();
    bool hooked = WindowAddHook(*owner, this);
    FrameCheckCompareLocked(*owner, "wait");
    HostInputWaitStart();
    for (;;) {
      if (!hooked) hooked = WindowAddHook(*owner, this);  // every slot taken: try again
      // The event is waited on for one millisecond; it is set by Choose, by an interruption or by
      // an abort on the UI thread.
      if (event_.Wait(1)) break;
      if (WaitCannotGoOn(owner)) {
        CriticalSectionGuard g(lock_);
        aborted.store(1);
        chosen = focused = nullptr;
        break;
      }
      // The unsigned difference of the tick counts stays right across a wrap of the clock.
      uint32_t elapsed = TickMs() - start;
      if (timeout_ms != kWaitInfinite && elapsed >= timeout_ms) {
        wait_result = 1;
        break;
      }
      // An input line that the window has handled but this loop has not
      // woken to yet answers the wait: the next line is the next wait's.
      HostInputWaitPoll([this] { return event_.IsSet(); });
      uint32_t step = 9;
      // The sleep is 9 ms at most and never runs past the time-out: with 5 ms left it sleeps 5.
      // elapsed is below timeout_ms here, so the difference does not wrap.
      if (timeout_ms != kWaitInfinite) step = std::min(step, timeout_ms - elapsed);
      SleepMs(step);
    }
    if (hooked) WindowRemoveHook(*owner, this);
  }

  CriticalSectionGuard g(lock_);
  // An interruption gives -1 even when an item has the focus. Otherwise the chosen item decides
  // the id, then the focused one; after a time-out that is the focus.
  if (interrupted_) return -1;
  if (chosen) return chosen->id;
  if (focused) return focused->id;
  return -1;
}

// ---- Messages (UI thread) ---------------------------------------------------

void classSelecter::NavigateKey(uint32_t code, bool& mark) {
  // Mode 2 follows each item's own left, up, right and down links; any other mode walks the list
  // order with up_keys and down_keys.
  if (navigation_mode == 2) {
    classSelecterItem* from = focused;
    // With no focus, the walk starts from the first focusable item in the list.
    if (!from)
      for (classSelecterItem* i = first; i && !from; i = i->next)
        if (Focusable(i)) from = i;
    if (!from) return;
    int dir = -1;
    if (code == win::VK_LEFT || code == win::VK_NUMPAD0 + 4) dir = 0;
    else if (code == win::VK_UP || code == win::VK_NUMPAD0 + 8) dir = 1;
    else if (code == win::VK_RIGHT || code == win::VK_NUMPAD0 + 6) dir = 2;
    else if (code == win::VK_DOWN || code == win::VK_NUMPAD0 + 2) dir = 3;
    if (dir < 0) return;
    auto link = [dir](classSelecterItem* i) {
      return dir == 0 ? i->left_item : dir == 1 ? i->up : dir == 2 ? i->right_item : i->down;
    };
    classSelecterItem* i = link(from);
    // Items on the way that cannot take the focus are skipped. The walk gives up when it comes
    // back to its start or after 100000 steps, so a loop of links cannot hold the UI thread.
    for (int guard = 0; i && !Focusable(i) && guard < 100000; ++guard) {
      i = link(i);
      if (i == from) i = nullptr;
    }
    if (Focusable(i)) SetFocus(i);
    return;
  }
  bool up = KeyListContains(up_keys, code), down = KeyListContains(down_keys, code);
  if (up) {
    // With no focus, up starts at the last item and down at the first. Arriving at an item marked
    // top_edge (going up) or bottom_edge (going down) also chooses it.
    classSelecterItem* i = focused ? focused->previous : last;
    while (i && !Focusable(i)) i = i->previous;
    if (i) {
      SetFocus(i);
      if (i->top_edge) mark = true;
    }
  } else if (down) {
    classSelecterItem* i = focused ? focused->next : first;
    while (i && !Focusable(i)) i = i->next;
    if (i) {
      SetFocus(i);
      if (i->bottom_edge) mark = true;
    }
  }
}

void classSelecter::Choose(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (owner) WindowSetCursor(*owner, theAppState.normal_cursor);
  if (focused) PlayClone(focused->decide_sound);
  choice_message = message;
  choice_wparam = wParam;
  choice_lparam = lParam;
  // chosen takes whatever holds the focus, which may be null; Wait then answers with that item's
  // id.
  chosen = focused;
  event_.Set();
}

void classSelecter::HandleMessage(classWindow&, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  CriticalSectionGuard g(lock_);
  // When the game is leaving or the window is gone, the wait ends with nothing chosen and no
  // focus.
  if (WaitCannotGoOn(owner)) {
    aborted.store(1);
    chosen = focused = nullptr;
    event_.Set();
    return;
  }
  if (message == win::WM_DESTROY) {
    // The hooks' notification: a mode changed (a skip key, the pop-up
    // menu). The wait ends without a choice, so that a click wait lets the
    // mode act at once; the focus stays for a wait that goes on.
    interrupted_ = true;
    chosen = nullptr;
    event_.Set();
    return;
  }
  bool mark = false;
  // A message item takes the focus and is chosen, unless it is pass-through.
  if (classSelecterItem* m = MessageFor(message); m && !m->pass_through) {
    SetFocus(m);
    mark = true;
  }
  int32_t px = LParamX(lParam), py = LParamY(lParam);
  bool mouse = message == win::WM_LBUTTONDOWN || message == win::WM_RBUTTONDOWN || message == win::WM_MBUTTONDOWN ||
               message == win::WM_MOUSEWHEEL || message == win::WM_MOUSEMOVE;
  // Every mouse point (the wheel's too) is a client point: into game coordinates.
  if (mouse) WindowToGamePoint(*owner, &px, &py);

  switch (message) {
    case win::WM_LBUTTONDOWN: {
      if (classSelecterItem* b = ButtonFor(message, wParam, px, py); b && !b->pass_through) {
        SetFocus(b);
        mark = true;
      }
      classSelecterItem* any = nullptr;  // the area under the point, disabled ones included
      for (classSelecterItem* i = first; i; i = i->next)
        if (i->kind == kItemMouseArea && i->Holds(px, py)) any = i;
      classSelecterItem* area = AreaAt(px, py);
      // A click that lands only on disabled areas plays the disabled sound of the last of them and
      // chooses nothing.
      if (!area && any && any->disabled) {
        PlayClone(any->disabled_sound);
      } else if (area && !area->pass_through) {
        SetFocus(area);
        mark = true;
      }
      break;
    }
    case win::WM_RBUTTONDOWN:
    case win::WM_MBUTTONDOWN:
    case win::WM_MOUSEWHEEL:
      if (classSelecterItem* b = ButtonFor(message, wParam, px, py)) {
        SetFocus(b);
        mark = true;
      }
      break;
    case win::WM_MOUSEMOVE: {
      classSelecterItem* area = nullptr;
      // A move to the same point as before leaves the focus alone and only refreshes the cursor.
      if (px != last_x || py != last_y) {
        HoverChoicePointerAt(px, py);
        area = AreaAt(px, py);
        if (area && area != focused) SetFocus(area);
        // Resting on the focused area chooses it when it is choose-on-hover and HoverChooses
        // admits it.
        if (area && area == focused && HoverChooses(*area)) mark = true;
        // With drop_focus set, a pointer outside every area clears the focus.
        if (!area && drop_focus) SetFocus(nullptr);
        last_x = px;
        last_y = py;
      } else {
        area = AreaAt(px, py);
      }
      // Over an item that asks for it, the select cursor.
      if (const CursorHandle select = theAppState.select_cursor)
        if (owner) WindowSetCursor(*owner, area && area->select_cursor ? select : theAppState.normal_cursor);
      break;
    }
    case win::WM_KEYDOWN: {
      const uint32_t code = static_cast<uint32_t>(wParam);
      // Bit 30 of a key-down's lParam is set for an auto-repeat, so it is clear on a first press.
      const bool first_press = (static_cast<uint32_t>(lParam) & 0x40000000u) == 0;
      if (first_press) {
        // key_history moves one place older and the new code goes to [0]. Auto-repeats are not
        // recorded, so holding a key down cannot complete a sequence.
        std::memmove(key_history + 1, key_history, sizeof key_history - sizeof key_history[0]);
        key_history[0] = code;
      }
      // A completed key sequence takes precedence over a single-key item.
      classSelecterItem* k = first_press ? SequenceMatch() : nullptr;
      if (!k) k = KeyFor(code, first_press);
      if (k) {
        if (!k->pass_through) {
          SetFocus(k);
          mark = true;
        }
      } else if (code == win::VK_TAB && tab_moves_focus) {
        // Tab finds the next top_edge item after the focus, wrapping to the start of the list. It
        // then moves to the first focusable item after it that is not top_edge, unless that item
        // is a bottom_edge.
        classSelecterItem* head = nullptr;
        for (classSelecterItem* i = focused ? focused->next : first; i && !head; i = i->next)
          if (Focusable(i) && i->top_edge) head = i;
        for (classSelecterItem* i = first; i && !head; i = i->next)
          if (Focusable(i) && i->top_edge) head = i;
        classSelecterItem* target = nullptr;
        for (classSelecterItem* i = head; i && !target; i = i->next)
          if (Focusable(i) && !i->top_edge) target = i;
        if (target && !target->bottom_edge) SetFocus(target);
      } else {
        NavigateKey(code, mark);
        // The selecter's own decide keys are used when it has any, else the game's.
        const KeyList& decide = decide_keys.count > 0 ? decide_keys : theAppState.decide_keys;
        if (first_press && KeyListContains(decide, code) && focused && !focused->pass_through) mark = true;
      }
      break;
    }
    default:
      break;
  }

  if (message == win::WM_KEYDOWN || message == win::WM_MOUSEMOVE || message == win::WM_LBUTTONDOWN) {
    int32_t cx = px, cy = py;
    // For a key message, wParam and lParam hold no point, so the pointer's actual position is
    // read.
    if (message == win::WM_KEYDOWN) WindowGetCursorPos(*owner, &cx, &cy);
    HoverButtonsUpdate(cx, cy);
  }
  // Choose runs last, after the hover buttons have been redrawn for this message.
  if (mark) Choose(message, wParam, lParam);
}

