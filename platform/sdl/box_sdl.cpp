// The drawn message box in an SDL window of its own: sized to the box,
// centred on the game window, modal for it. The box's own event loop runs
// until the player answers; meanwhile the game window's input goes nowhere,
// its other events wait for the window's loop, and its picture is shown
// again whenever the display asks.
#include "platform/sdl/box_sdl.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

#include "platform/drawn_box.h"
#include "platform/sdl/sdl_input.h"
#include "platform/sjis.h"
#include "platform/termination.h"
#include "platform/win_codes.h"

namespace {

// Between the box and the edge of the screen.
constexpr int kScreenMargin = 16;

struct Owned {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  ~Owned() { Close(); }
  void Close() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
  }
};

// The part of the screen the box may cover: the usable bounds of the game
// window's display (the first display without one).
SDL_Rect Screen(SDL_Window* game) {
  const int display = game ? std::max(0, SDL_GetWindowDisplayIndex(game)) : 0;
  SDL_Rect r{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(display, &r) == 0 && r.w > 0 && r.h > 0) return r;
  if (SDL_GetDisplayBounds(display, &r) == 0 && r.w > 0 && r.h > 0) return r;
  return {0, 0, kDrawnBoxMaxWidth, kDrawnBoxMaxWidth};
}

// The top-left of a box of w x h: centred on the game window (or on the
// screen without one), kept on the screen where it fits.
void Place(SDL_Window* game, const SDL_Rect& screen, int w, int h, int* x, int* y) {
  int cx = screen.x, cy = screen.y, cw = screen.w, ch = screen.h;
  if (game) {
    SDL_GetWindowPosition(game, &cx, &cy);
    SDL_GetWindowSize(game, &cw, &ch);
  }
  *x = cx + (cw - w) / 2;
  *y = cy + (ch - h) / 2;
  if (w <= screen.w) *x = std::clamp(*x, screen.x, screen.x + screen.w - w);
  if (h <= screen.h) *y = std::clamp(*y, screen.y, screen.y + screen.h - h);
}

void Show(const Owned& own, const DrawnBox& box) {
  std::vector<uint32_t> picture(static_cast<size_t>(box.frame.w) * static_cast<size_t>(box.frame.h));
  DrawnBoxPaint(box, picture, box.frame.w, box.frame.h);
  SDL_UpdateTexture(own.texture, nullptr, picture.data(), box.frame.w * 4);
  SDL_RenderCopy(own.renderer, own.texture, nullptr, nullptr);
  SDL_RenderPresent(own.renderer);
}

// The player's input (keys, text, the pointer): the box's, or nobody's.
bool IsInput(Uint32 type) {
  switch (type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTEDITING:
    case SDL_TEXTEDITING_EXT:
    case SDL_TEXTINPUT:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL: return true;
    default: return false;
  }
}

struct Loop {
  DrawnBox box;
  Uint32 box_id = 0;
  Uint32 game_id = 0;
  const std::function<void()>* repaint_game = nullptr;
  std::vector<SDL_Event> later;  // the events of the game window's loop, in order
  bool changed = false;          // the box must be painted again

  // One event: the answer it gives, else 0.
  int Take(SDL_Event& e) {
    if (e.type == SDL_QUIT) {
      later.push_back(e);
      return DrawnBoxCloseAnswer(box);
    }
    if (e.type == SDL_WINDOWEVENT) return WindowEvent(e);
    if (!IsInput(e.type)) {
      later.push_back(e);
      return 0;
    }
    switch (e.type) {
      case SDL_KEYDOWN: {
        // A key held down before the box opened does not answer it.
        if (e.key.repeat) return 0;
        changed = true;
        return DrawnBoxKey(box, VkFromSdlKeycode(e.key.keysym.sym), (e.key.keysym.mod & KMOD_SHIFT) != 0);
      }
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.windowID != box_id || e.button.button != SDL_BUTTON_LEFT) return 0;
        changed = true;
        DrawnBoxPress(box, e.button.x, e.button.y);
        return 0;
      case SDL_MOUSEBUTTONUP:
        if (e.button.windowID != box_id || e.button.button != SDL_BUTTON_LEFT) return 0;
        changed = true;
        return DrawnBoxRelease(box, e.button.x, e.button.y);
      case SDL_TEXTEDITING_EXT: SDL_free(e.editExt.text); return 0;
      default: return 0;
    }
  }

  int WindowEvent(const SDL_Event& e) {
    if (e.window.windowID == box_id) {
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) return DrawnBoxCloseAnswer(box);
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED) changed = true;
      return 0;
    }
    if (e.window.windowID == game_id && e.window.event == SDL_WINDOWEVENT_EXPOSED) {
      if (*repaint_game) (*repaint_game)();
      return 0;
    }
    later.push_back(e);
    // Closing the game window answers as closing the box does; the
    // window's own loop sees the close afterwards.
    return e.window.event == SDL_WINDOWEVENT_CLOSE ? DrawnBoxCloseAnswer(box) : 0;
  }
};

}  // namespace

int SdlBoxWindow(SDL_Window* game, const std::function<void()>& repaint_game, const std::string& caption_utf8,
                 const std::string& text_utf8, uint32_t type) {
  const SDL_Rect screen = Screen(game);
  Loop loop;
  loop.box = DrawnBoxLayout(Utf8ToSjis(caption_utf8), Utf8ToSjis(text_utf8), type, screen.w - 2 * kScreenMargin,
                            screen.h - 2 * kScreenMargin);
  loop.repaint_game = &repaint_game;
  const int w = loop.box.frame.w, h = loop.box.frame.h;
  int x = 0, y = 0;
  Place(game, screen, w, h, &x, &y);
  Owned own;
  own.window = SDL_CreateWindow(caption_utf8.c_str(), x, y, w, h, SDL_WINDOW_HIDDEN);
  if (!own.window) return 0;
  own.renderer = SDL_CreateRenderer(own.window, -1, SDL_RENDERER_SOFTWARE);
  if (!own.renderer) return 0;
  // A window manager keeps the box above the game window and the game
  // window's input away while it is open (where the video driver can say
  // so). Set once the renderer is made: SDL may make the window again for
  // it.
  if (game) SDL_SetWindowModalFor(own.window, game);
  own.texture = SDL_CreateTexture(own.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
  if (!own.texture) return 0;
  loop.box_id = SDL_GetWindowID(own.window);
  loop.game_id = game ? SDL_GetWindowID(game) : 0;
  SDL_ShowWindow(own.window);
  Show(own, loop.box);
  // The pointer shows over the box even where the game hides it.
  const int cursor_shown = SDL_ShowCursor(SDL_QUERY);
  SDL_ShowCursor(SDL_ENABLE);
  int answer = 0;
  {
    DrawnBoxOpenScope open;
    // The box takes the keyboard, as a desktop's box does: Return and
    // Escape answer it wherever the focus was.
    SDL_RaiseWindow(own.window);
    SDL_SetWindowInputFocus(own.window);
    while (answer == 0) {
      if (TerminationRequested()) {
        answer = DrawnBoxCloseAnswer(loop.box);
        break;
      }
      if (loop.changed) {
        Show(own, loop.box);
        loop.changed = false;
      }
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, static_cast<int>(kTerminationPollMs))) answer = loop.Take(e);
    }
  }
  own.Close();
  SDL_ShowCursor(cursor_shown);
  for (SDL_Event& e : loop.later) SDL_PushEvent(&e);
  // The keyboard goes back to the game window (without a window manager
  // nobody else gives it back).
  if (game) {
    SDL_RaiseWindow(game);
    SDL_SetWindowInputFocus(game);
  }
  return answer;
}
