// Windows' packing of message parameters, and SDL's keys and buttons in
// Windows' numbers.
#include <gtest/gtest.h>

#include "platform/window.h"

#if ZUVO_HAVE_SDL2
#include <SDL.h>

#include "platform/msgbox.h"
#include "platform/sdl/sdl_input.h"
#endif

namespace {

// Each coordinate is kept as a 16-bit two's-complement word: 640 is 0x0280 low and 480 is 0x01E0
// high, giving 0x01E00280, while -1 becomes 0xFFFF. LParamX and LParamY sign-extend the words
// back, so the round trip holds over -32768..32767.
TEST(WindowMessages, PointsPackAsLowAndHighWords) {
  struct Case {
    int x, y;
    uint32_t packed;
  };
  const Case cases[] = {
      {0, 0, 0x00000000u},   {640, 480, 0x01E00280u}, {1, 2, 0x00020001u},
      {-1, 5, 0x0005FFFFu},  {7, -2, 0xFFFE0007u},    {32767, -32768, 0x80007FFFu},
  };
  for (const auto& c : cases) {
    intptr_t l = MakeLParam(c.x, c.y);
    EXPECT_EQ(static_cast<uint32_t>(l), c.packed) << c.x << "," << c.y;
    EXPECT_EQ(LParamX(l), c.x);
    EXPECT_EQ(LParamY(l), c.y);
  }
}

// Alt turns a key message into its SYS form. F10 and the Alt key itself give SYS messages even
// without Alt.
TEST(WindowMessages, KeyMessagesAndTheirFlags) {
  struct Case {
    uint32_t vk;
    bool repeat, release, alt;
    uint32_t message;
    uint32_t lparam;
  };
  const Case cases[] = {
      {win::VK_RETURN, false, false, false, win::WM_KEYDOWN, 0x00000001u},
      {win::VK_RETURN, true, false, false, win::WM_KEYDOWN, 0x40000001u},  // repeat: bit 30
      {win::VK_RETURN, false, true, false, win::WM_KEYUP, 0xC0000001u},    // release: bits 30 and 31
      {win::VK_RETURN, false, false, true, win::WM_SYSKEYDOWN, 0x20000001u},  // Alt+Enter
      {win::VK_RETURN, false, true, true, win::WM_SYSKEYUP, 0xE0000001u},
      {win::VK_F10, false, false, false, win::WM_SYSKEYDOWN, 0x00000001u},
      {win::VK_MENU, false, false, false, win::WM_SYSKEYDOWN, 0x00000001u},
      {'A', false, false, false, win::WM_KEYDOWN, 0x00000001u},
      {win::VK_ESCAPE, false, true, false, win::WM_KEYUP, 0xC0000001u},
  };
  // In lParam, bit 0 is a repeat count of 1 and bit 29 (0x20000000) marks Alt. Bit 30 is set on a
  // repeat or a release, and bit 31 only on a release. So Alt plus Enter released is 0x20000000 |
  // 0xC0000000 | 1 = 0xE0000001.
  for (const auto& c : cases) {
    EXPECT_EQ(KeyMessageFor(c.vk, c.release, c.alt), c.message) << c.vk;
    EXPECT_EQ(static_cast<uint32_t>(KeyMessageLParam(0, c.repeat, c.release, c.alt)), c.lparam) << c.vk;
  }
  // The scan code sits in bits 16-23.
  EXPECT_EQ(static_cast<uint32_t>(KeyMessageLParam(0x1C, false, false, false)), 0x001C0001u);
}

TEST(WindowMessages, ButtonsAndWheel) {
  struct Case {
    MouseButton button;
    bool release;
    uint32_t message;
  };
  const Case cases[] = {
      {MouseButton::kLeft, false, win::WM_LBUTTONDOWN},   {MouseButton::kLeft, true, win::WM_LBUTTONUP},
      {MouseButton::kRight, false, win::WM_RBUTTONDOWN},  {MouseButton::kRight, true, win::WM_RBUTTONUP},
      {MouseButton::kMiddle, false, win::WM_MBUTTONDOWN}, {MouseButton::kMiddle, true, win::WM_MBUTTONUP},
  };
  for (const auto& c : cases) EXPECT_EQ(MouseButtonMessage(c.button, c.release), c.message);

  struct Wheel {
    int delta;
    uint32_t mk;
    uint32_t wparam;
    int read_back;
  };
  // Wheel wParam holds the delta in its high word and the MK_ flags in its low word: -240 is
  // 0xFF10 and MK_LBUTTON is 1, giving 0xFF100001. A delta past 16 bits is clamped, so 100000
  // reads back as 32767 (0x7FFF).
  const Wheel wheels[] = {
      {120, 0, 0x00780000u, 120},
      {-120, 0, 0xFF880000u, -120},
      {-240, win::MK_LBUTTON, 0xFF100001u, -240},
      {100000, 0, 0x7FFF0000u, 32767},  // clamped to 16 bits
  };
  for (const auto& w : wheels) {
    uintptr_t wp = WheelWParam(w.delta, w.mk);
    EXPECT_EQ(static_cast<uint32_t>(wp), w.wparam) << w.delta;
    EXPECT_EQ(WheelDelta(wp), w.read_back);
  }
}

#if ZUVO_HAVE_SDL2
// Both Enter keys map to VK_RETURN, and left and right Ctrl, Shift and Alt map to their generic
// keys. Keys with no counterpart, such as mute, give 0.
TEST(WindowSdlInput, KeycodesBecomeVirtualKeys) {
  struct Case {
    SDL_Keycode key;
    uint32_t vk;
  };
  const Case cases[] = {
      {SDLK_a, 'A'},
      {SDLK_z, 'Z'},
      {SDLK_0, '0'},
      {SDLK_9, '9'},
      {SDLK_RETURN, win::VK_RETURN},
      {SDLK_KP_ENTER, win::VK_RETURN},
      {SDLK_ESCAPE, win::VK_ESCAPE},
      {SDLK_SPACE, win::VK_SPACE},
      {SDLK_BACKSPACE, win::VK_BACK},
      {SDLK_TAB, win::VK_TAB},
      {SDLK_LCTRL, win::VK_CONTROL},
      {SDLK_RCTRL, win::VK_CONTROL},
      {SDLK_LSHIFT, win::VK_SHIFT},
      {SDLK_RALT, win::VK_MENU},
      {SDLK_UP, win::VK_UP},
      {SDLK_DOWN, win::VK_DOWN},
      {SDLK_LEFT, win::VK_LEFT},
      {SDLK_RIGHT, win::VK_RIGHT},
      {SDLK_PAGEUP, win::VK_PRIOR},
      {SDLK_PAGEDOWN, win::VK_NEXT},
      {SDLK_HOME, win::VK_HOME},
      {SDLK_END, win::VK_END},
      {SDLK_DELETE, win::VK_DELETE},
      {SDLK_F1, win::VK_F1},
      {SDLK_F10, win::VK_F10},
      {SDLK_F12, win::VK_F12},
      {SDLK_KP_0, win::VK_NUMPAD0},
      {SDLK_KP_7, win::VK_NUMPAD0 + 7},
      {SDLK_SEMICOLON, win::VK_OEM_1},
      {SDLK_COMMA, win::VK_OEM_COMMA},
      {SDLK_UNKNOWN, 0},
      {SDLK_MUTE, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(VkFromSdlKeycode(c.key), c.vk) << SDL_GetKeyName(c.key);
}

// Only the left, right and middle buttons are mapped; an extra button such as X1 gives false.
TEST(WindowSdlInput, ButtonsWheelAndModifiers) {
  MouseButton b = MouseButton::kMiddle;
  EXPECT_TRUE(MouseButtonFromSdl(SDL_BUTTON_LEFT, &b));
  EXPECT_EQ(b, MouseButton::kLeft);
  EXPECT_TRUE(MouseButtonFromSdl(SDL_BUTTON_RIGHT, &b));
  EXPECT_EQ(b, MouseButton::kRight);
  EXPECT_TRUE(MouseButtonFromSdl(SDL_BUTTON_MIDDLE, &b));
  EXPECT_EQ(b, MouseButton::kMiddle);
  EXPECT_FALSE(MouseButtonFromSdl(SDL_BUTTON_X1, &b));

  struct Wheel {
    int32_t steps;
    bool flipped;
    int delta;
  };
  // One SDL wheel step is 120 and a flipped wheel negates it. 1000 steps clamp to 32767, as in
  // WheelWParam.
  const Wheel wheels[] = {{1, false, 120}, {-2, false, -240}, {1, true, -120}, {-1, true, 120}, {1000, false, 32767}};
  for (const auto& w : wheels) EXPECT_EQ(WheelDeltaFromSdl(w.steps, w.flipped), w.delta) << w.steps;

  // Held SDL buttons and left or right Shift and Ctrl both become MK_ flags, and nothing held
  // gives 0.
  EXPECT_EQ(MouseKeyFlagsFromSdl(SDL_BUTTON(SDL_BUTTON_LEFT) | SDL_BUTTON(SDL_BUTTON_MIDDLE), KMOD_LSHIFT),
            win::MK_LBUTTON | win::MK_MBUTTON | win::MK_SHIFT);
  EXPECT_EQ(MouseKeyFlagsFromSdl(SDL_BUTTON(SDL_BUTTON_RIGHT), KMOD_RCTRL), win::MK_RBUTTON | win::MK_CONTROL);
  EXPECT_EQ(MouseKeyFlagsFromSdl(0, KMOD_NONE), 0u);
}

// The button set depends on the type's button bits alone, so the icon bits added here change
// nothing. Buttons come in the listed order, and each label must equal MessageBoxAnswerName of its
// answer.
TEST(WindowSdlInput, MessageBoxButtons) {
  struct Case {
    uint32_t type;
    std::vector<int> answers;
  };
  const Case cases[] = {
      {win::MB_OK, {win::IDOK}},
      {win::MB_OKCANCEL | win::MB_ICONEXCLAMATION, {win::IDOK, win::IDCANCEL}},
      {win::MB_ABORTRETRYIGNORE | win::MB_ICONERROR, {win::IDABORT, win::IDRETRY, win::IDIGNORE}},
      {win::MB_YESNOCANCEL | win::MB_ICONQUESTION, {win::IDYES, win::IDNO, win::IDCANCEL}},
      {win::MB_YESNO | win::MB_ICONINFORMATION, {win::IDYES, win::IDNO}},
      {win::MB_RETRYCANCEL | win::MB_ICONHAND, {win::IDRETRY, win::IDCANCEL}},
  };
  for (const auto& c : cases) {
    std::vector<int> answers;
    for (const auto& b : MessageBoxButtonsFor(c.type)) {
      answers.push_back(b.answer);
      EXPECT_STREQ(b.text, MessageBoxAnswerName(b.answer));
    }
    EXPECT_EQ(answers, c.answers) << c.type;
  }
}
#endif

}  // namespace
