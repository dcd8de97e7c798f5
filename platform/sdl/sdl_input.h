// SDL's keys and buttons in Windows' numbers.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/window.h"

// The virtual-key code of an SDL key code (SDL_Keycode); 0 for keys that
// have none. Both Shift keys give VK_SHIFT, both Ctrl keys VK_CONTROL and
// both Alt keys VK_MENU, as in key messages.
uint32_t VkFromSdlKeycode(int32_t sdl_keycode);
// An SDL button number (SDL_BUTTON_LEFT ...); false for the extra buttons.
bool MouseButtonFromSdl(uint8_t sdl_button, MouseButton* button);
// The wheel delta of SDL's wheel steps: +-120 a notch, positive away from
// the user whatever the system's scrolling direction.
int WheelDeltaFromSdl(int32_t steps_y, bool flipped);
// MK_* flags from SDL's button mask (SDL_BUTTON(n) bits) and key modifiers
// (SDL_Keymod).
uint32_t MouseKeyFlagsFromSdl(uint32_t button_mask, uint32_t key_mods);

// Where the backend tells the input method the rectangle that text is typed
// in (client points, width and height): SDL_SetTextInputRect, or a test's
// recorder. UI thread.
extern void (*SdlSetTextInputRect)(int x, int y, int width, int height);
