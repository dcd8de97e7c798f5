/*
 * Maps SDL's keyboard, mouse-button, wheel and modifier values onto the Windows numbers the rest
 * of the program uses, and holds the replaceable hook that passes the text-input rectangle to the
 * input method. Key codes are first matched against contiguous SDL ranges by arithmetic and only
 * then looked up in a table. The functions keep no shared state apart from that hook pointer.
 */
#include "platform/sdl/sdl_input.h"

#include <SDL.h>

#include <algorithm>

namespace {

struct KeyPair {
  SDL_Keycode key;
  uint32_t vk;
};

// Covers the keys outside the ranges that VkFromSdlKeycode computes, scanned in order with the
// first match winning. Several SDL keys share one code: Return and keypad Enter, and each
// left/right Shift, Ctrl and Alt pair.
constexpr KeyPair kKeys[] = {
    {SDLK_RETURN, win::VK_RETURN},
    {SDLK_KP_ENTER, win::VK_RETURN},
    {SDLK_ESCAPE, win::VK_ESCAPE},
    {SDLK_BACKSPACE, win::VK_BACK},
    {SDLK_TAB, win::VK_TAB},
    {SDLK_SPACE, win::VK_SPACE},
    {SDLK_SEMICOLON, win::VK_OEM_1},
    {SDLK_EQUALS, win::VK_OEM_PLUS},
    {SDLK_COMMA, win::VK_OEM_COMMA},
    {SDLK_MINUS, win::VK_OEM_MINUS},
    {SDLK_PERIOD, win::VK_OEM_PERIOD},
    {SDLK_SLASH, win::VK_OEM_2},
    {SDLK_BACKQUOTE, win::VK_OEM_3},
    {SDLK_LEFTBRACKET, win::VK_OEM_4},
    {SDLK_BACKSLASH, win::VK_OEM_5},
    {SDLK_RIGHTBRACKET, win::VK_OEM_6},
    {SDLK_QUOTE, win::VK_OEM_7},
    {SDLK_PAUSE, win::VK_PAUSE},
    {SDLK_CAPSLOCK, win::VK_CAPITAL},
    {SDLK_PRINTSCREEN, win::VK_SNAPSHOT},
    {SDLK_SCROLLLOCK, win::VK_SCROLL},
    {SDLK_NUMLOCKCLEAR, win::VK_NUMLOCK},
    {SDLK_INSERT, win::VK_INSERT},
    {SDLK_DELETE, win::VK_DELETE},
    {SDLK_HOME, win::VK_HOME},
    {SDLK_END, win::VK_END},
    {SDLK_PAGEUP, win::VK_PRIOR},
    {SDLK_PAGEDOWN, win::VK_NEXT},
    {SDLK_LEFT, win::VK_LEFT},
    {SDLK_RIGHT, win::VK_RIGHT},
    {SDLK_UP, win::VK_UP},
    {SDLK_DOWN, win::VK_DOWN},
    {SDLK_LSHIFT, win::VK_SHIFT},
    {SDLK_RSHIFT, win::VK_SHIFT},
    {SDLK_LCTRL, win::VK_CONTROL},
    {SDLK_RCTRL, win::VK_CONTROL},
    {SDLK_LALT, win::VK_MENU},
    {SDLK_RALT, win::VK_MENU},
    {SDLK_LGUI, win::VK_LWIN},
    {SDLK_RGUI, win::VK_RWIN},
    {SDLK_APPLICATION, win::VK_APPS},
    {SDLK_KP_MULTIPLY, win::VK_MULTIPLY},
    {SDLK_KP_PLUS, win::VK_ADD},
    {SDLK_KP_MINUS, win::VK_SUBTRACT},
    {SDLK_KP_PERIOD, win::VK_DECIMAL},
    {SDLK_KP_DIVIDE, win::VK_DIVIDE},
};

}  // namespace

uint32_t VkFromSdlKeycode(int32_t sdl_keycode) {
  // SDL letter codes run through the lowercase letters in order, and the virtual-key code is the
  // capital, so SDLK_a + 2 gives 'A' + 2, which is 'C'.
  if (sdl_keycode >= SDLK_a && sdl_keycode <= SDLK_z) return static_cast<uint32_t>('A' + (sdl_keycode - SDLK_a));
  if (sdl_keycode >= SDLK_0 && sdl_keycode <= SDLK_9) return static_cast<uint32_t>(sdl_keycode);
  if (sdl_keycode >= SDLK_F1 && sdl_keycode <= SDLK_F12) return win::VK_F1 + static_cast<uint32_t>(sdl_keycode - SDLK_F1);
  // F13-F24 form a separate SDL range that continues the virtual-key numbering after F12, so
  // SDLK_F13 gives VK_F1 + 12.
  if (sdl_keycode >= SDLK_F13 && sdl_keycode <= SDLK_F24)
    return win::VK_F1 + 12 + static_cast<uint32_t>(sdl_keycode - SDLK_F13);
  // Keypad 1-9 are consecutive, so SDLK_KP_5 gives VK_NUMPAD0 + 5; keypad 0 lies outside that
  // range and is matched on its own.
  if (sdl_keycode >= SDLK_KP_1 && sdl_keycode <= SDLK_KP_9)
    return win::VK_NUMPAD0 + 1 + static_cast<uint32_t>(sdl_keycode - SDLK_KP_1);
  if (sdl_keycode == SDLK_KP_0) return win::VK_NUMPAD0;
  for (const auto& k : kKeys)
    if (k.key == sdl_keycode) return k.vk;
  return 0;
}

bool MouseButtonFromSdl(uint8_t sdl_button, MouseButton* button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT: *button = MouseButton::kLeft; return true;
    case SDL_BUTTON_RIGHT: *button = MouseButton::kRight; return true;
    case SDL_BUTTON_MIDDLE: *button = MouseButton::kMiddle; return true;
    default: return false;
  }
}

int WheelDeltaFromSdl(int32_t steps_y, bool flipped) {
  // The value is widened to 64 bits so that neither negating INT32_MIN nor multiplying by
  // WHEEL_DELTA can overflow, then clamped to the signed 16-bit range: 3 steps give 360 (-360 when
  // flipped), and 300 steps give 32767.
  int64_t steps = flipped ? -static_cast<int64_t>(steps_y) : steps_y;
  return static_cast<int>(std::clamp<int64_t>(steps * win::WHEEL_DELTA, -32768, 32767));
}

// Only the left, right and middle buttons and Shift and Ctrl are reported; KMOD_SHIFT and
// KMOD_CTRL match either the left or the right key.
uint32_t MouseKeyFlagsFromSdl(uint32_t button_mask, uint32_t key_mods) {
  uint32_t f = 0;
  if (button_mask & SDL_BUTTON(SDL_BUTTON_LEFT)) f |= win::MK_LBUTTON;
  if (button_mask & SDL_BUTTON(SDL_BUTTON_RIGHT)) f |= win::MK_RBUTTON;
  if (button_mask & SDL_BUTTON(SDL_BUTTON_MIDDLE)) f |= win::MK_MBUTTON;
  if (key_mods & KMOD_SHIFT) f |= win::MK_SHIFT;
  if (key_mods & KMOD_CTRL) f |= win::MK_CONTROL;
  return f;
}

namespace {

void SetTextInputRect(int x, int y, int width, int height) {
  SDL_Rect rect{x, y, width, height};
  SDL_SetTextInputRect(&rect);
}

}  // namespace

void (*SdlSetTextInputRect)(int x, int y, int width, int height) = SetTextInputRect;
