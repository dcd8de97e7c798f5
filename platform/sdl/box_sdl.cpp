// The drawn message box on an SDL window: the window's picture is kept as
// it was when the box opened, the box is painted over it, and the box's own
// event loop runs until the player answers. Without a game window the
// player can see (a box before the window is shown) the box gets a small
// window of its own.
#include <SDL.h>

#include <vector>

#include "platform/drawn_box.h"
#include "platform/sdl/sdl_input.h"
#include "platform/sdl/box_sdl.h"
#include "platform/sjis.h"
#include "platform/termination.h"
#include "platform/win_codes.h"

namespace {

constexpr int kOwnWindowWidth = 560;
constexpr int kOwnWindowHeight = 320;
constexpr uint32_t kEmptyPicture = 0x00606060;
constexpr Uint32 kEventWaitMs = 100;

struct Owned {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  ~Owned() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
  }
};

// The picture shown now, at the renderer's output size (grey when it
// cannot be read).
std::vector<uint32_t> ShownPicture(SDL_Renderer* r, int w, int h) {
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h), kEmptyPicture);
  if (SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4) != 0)
    std::fill(pixels.begin(), pixels.end(), kEmptyPicture);
  return pixels;
}

void Show(SDL_Renderer* r, SDL_Texture* t, const std::vector<uint32_t>& picture, const DrawnBox& box, int w, int h) {
  std::vector<uint32_t> frame = picture;
  DrawnBoxPaint(box, frame, w, h);
  SDL_UpdateTexture(t, nullptr, frame.data(), w * 4);
  SDL_RenderSetScale(r, 1.0f, 1.0f);
  SDL_RenderCopy(r, t, nullptr, nullptr);
  SDL_RenderPresent(r);
}

// One event for the box: the answer it gives, else 0. A window point is
// scaled to the renderer's pixels.
int OnEvent(const SDL_Event& e, DrawnBox& box, float sx, float sy) {
  switch (e.type) {
    case SDL_KEYDOWN:
      return DrawnBoxKey(box, VkFromSdlKeycode(e.key.keysym.sym), (e.key.keysym.mod & KMOD_SHIFT) != 0);
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button == SDL_BUTTON_LEFT)
        DrawnBoxPress(box, static_cast<int>(static_cast<float>(e.button.x) * sx),
                      static_cast<int>(static_cast<float>(e.button.y) * sy));
      return 0;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button != SDL_BUTTON_LEFT) return 0;
      return DrawnBoxRelease(box, static_cast<int>(static_cast<float>(e.button.x) * sx),
                             static_cast<int>(static_cast<float>(e.button.y) * sy));
    default: return 0;
  }
}

// The top-left of a box window centred over a game window.
void OverWindow(SDL_Window* game, int* x, int* y) {
  int gx = 0, gy = 0, gw = 0, gh = 0;
  SDL_GetWindowPosition(game, &gx, &gy);
  SDL_GetWindowSize(game, &gw, &gh);
  if (gw <= 0 || gh <= 0) return;
  *x = gx + (gw - kOwnWindowWidth) / 2;
  *y = gy + (gh - kOwnWindowHeight) / 2;
}

bool IsClose(const SDL_Event& e) {
  return e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE);
}

}  // namespace

int SdlDrawnMessageBox(SDL_Window* window, const std::string& caption_utf8, const std::string& text_utf8,
                       uint32_t type) {
  Owned own;
  // A window the player cannot see (not shown yet, minimised) cannot carry
  // the box: it gets a window of its own over the game window's place.
  if (window && (SDL_GetWindowFlags(window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED))) {
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    OverWindow(window, &x, &y);
    window = own.window = SDL_CreateWindow(caption_utf8.c_str(), x, y, kOwnWindowWidth, kOwnWindowHeight, 0);
  } else if (!window) {
    window = own.window = SDL_CreateWindow(caption_utf8.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                           kOwnWindowWidth, kOwnWindowHeight, 0);
  }
  if (!window) return 0;
  SDL_Renderer* r = SDL_GetRenderer(window);
  if (!r) r = own.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  int w = 0, h = 0, ww = 0, wh = 0;
  if (!r || SDL_GetRendererOutputSize(r, &w, &h) != 0 || w <= 0 || h <= 0) return 0;
  SDL_GetWindowSize(window, &ww, &wh);
  const float sx = ww > 0 ? static_cast<float>(w) / static_cast<float>(ww) : 1.0f;
  const float sy = wh > 0 ? static_cast<float>(h) / static_cast<float>(wh) : 1.0f;
  own.texture = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
  if (!own.texture) return 0;
  const std::vector<uint32_t> picture = own.window ? std::vector<uint32_t>(static_cast<size_t>(w) * h, kEmptyPicture)
                                                   : ShownPicture(r, w, h);
  DrawnBox box = DrawnBoxLayout(Utf8ToSjis(caption_utf8), Utf8ToSjis(text_utf8), type, w, h);
  DrawnBoxOpenScope open;
  // The box takes the keyboard, as a system box does: Return and Escape
  // answer it wherever the focus was.
  SDL_RaiseWindow(window);
  SDL_SetWindowInputFocus(window);
  for (;;) {
    if (TerminationRequested()) return DrawnBoxCloseAnswer(box);
    Show(r, own.texture, picture, box, w, h);
    SDL_Event e;
    if (!SDL_WaitEventTimeout(&e, kEventWaitMs)) continue;
    if (IsClose(e)) {
      // Closing the game window answers as closing the box does; the
      // window's own loop sees the close afterwards.
      if (!own.window) SDL_PushEvent(&e);
      return DrawnBoxCloseAnswer(box);
    }
    if (const int answer = OnEvent(e, box, sx, sy)) return answer;
  }
}
