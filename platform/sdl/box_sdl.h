// The engine's own message box on an SDL window (platform/drawn_box.h).
#pragma once
#include <cstdint>
#include <string>

struct SDL_Window;

// UI thread: shows the box over the window's picture (null: in a small
// window of its own) and waits for the player's answer (win::ID*); 0 when
// no box can be shown at all.
int SdlDrawnMessageBox(SDL_Window* window, const std::string& caption_utf8, const std::string& text_utf8,
                       uint32_t type);
