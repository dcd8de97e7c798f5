// The engine's own message box on SDL (platform/drawn_box.h), in a window
// of its own.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

struct SDL_Window;

// UI thread: shows the box in a window of its own, sized to the box and
// titled with its caption, centred on the game window (null: the game has
// no window the player can see; then centred on the screen) and modal for
// it, and waits for the player's answer (win::ID*). While the box is open
// the game window takes no input and shows its picture again through
// `repaint_game` when the display asks for it; closing it, or a
// termination request, answers as closing the box does. 0 when no window
// can be made for the box.
int SdlBoxWindow(SDL_Window* game, const std::function<void()>& repaint_game, const std::string& caption_utf8,
                 const std::string& text_utf8, uint32_t type);
