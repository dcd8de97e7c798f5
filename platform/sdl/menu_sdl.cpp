// The pop-up menu on an SDL window: the window's picture is kept as it was
// when the menu opened, the open levels are drawn over it with the
// renderer's rectangles and the glyph rasteriser's captions, and the menu's
// own event loop runs until an item is chosen or the menu is closed.
#include <SDL.h>

#include <algorithm>
#include <vector>

#include "platform/glyph.h"
#include "platform/menu_backend.h"
#include "platform/sdl/sdl_input.h"
#include "platform/termination.h"
#include "platform/win_codes.h"

namespace {

constexpr int kCaptionHeight = 14;

// A rasteriser without the font: the width of a byte.
constexpr int kCaptionFallbackByteWidth = 7;

int CaptionWidth(const std::string& text) { return GlyphLineWidth(kCaptionHeight, text, kCaptionFallbackByteWidth); }

SDL_Window* FindWindow() {
  if (SDL_Window* w = SDL_GetKeyboardFocus()) return w;
  if (SDL_Window* w = SDL_GetMouseFocus()) return w;
  for (Uint32 id = 1; id < 16; ++id)
    if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
  return nullptr;
}

void DrawCaption(SDL_Renderer* r, const std::string& text, int x, int y, SDL_Color color) {
  GlyphLine line;
  if (!GlyphLineDraw(kCaptionHeight, text, line)) return;
  const int32_t cx = line.width, cy = line.height;
  std::vector<uint32_t> argb(line.cover.size());
  for (size_t i = 0; i < line.cover.size(); ++i)
    argb[i] = (uint32_t(line.cover[i]) << 24) | (uint32_t(color.r) << 16) | (uint32_t(color.g) << 8) | color.b;
  SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, cx, cy);
  if (!t) return;
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_UpdateTexture(t, nullptr, argb.data(), cx * 4);
  SDL_Rect dst{x, y, cx, cy};
  SDL_RenderCopy(r, t, nullptr, &dst);
  SDL_DestroyTexture(t);
}

void DrawMenu(SDL_Renderer* r, SDL_Texture* picture, const MenuNav& nav) {
  SDL_RenderSetScale(r, 1.0f, 1.0f);
  SDL_RenderCopy(r, picture, nullptr, nullptr);
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(r, &ow, &oh);
  float sx = nav.metrics.screen_width > 0 ? float(ow) / float(nav.metrics.screen_width) : 1.0f;
  float sy = nav.metrics.screen_height > 0 ? float(oh) / float(nav.metrics.screen_height) : 1.0f;
  SDL_RenderSetScale(r, sx, sy);
  for (int lv = 0; lv < static_cast<int>(nav.levels.size()); ++lv) {
    const MenuLevel& l = nav.levels[lv];
    MenuRect box = MenuLevelRect(nav, lv);
    SDL_Rect outer{box.x, box.y, box.w, box.h};
    SDL_SetRenderDrawColor(r, 240, 240, 240, 255);
    SDL_RenderFillRect(r, &outer);
    SDL_SetRenderDrawColor(r, 128, 128, 128, 255);
    SDL_RenderDrawRect(r, &outer);
    for (int i = 0; i < static_cast<int>(l.menu->items.size()); ++i) {
      const MenuItem& item = l.menu->items[i];
      MenuRect ir = MenuItemRect(nav, lv, i);
      if (item.separator) {
        SDL_SetRenderDrawColor(r, 180, 180, 180, 255);
        SDL_RenderDrawLine(r, ir.x + 4, ir.y + ir.h / 2, ir.x + ir.w - 5, ir.y + ir.h / 2);
        continue;
      }
      bool hot = i == l.hot;
      if (hot) {
        SDL_Rect h{ir.x + 2, ir.y + 1, ir.w - 4, ir.h - 2};
        SDL_SetRenderDrawColor(r, 0, 96, 200, 255);
        SDL_RenderFillRect(r, &h);
      }
      SDL_Color c = item.grayed ? SDL_Color{150, 150, 150, 255} : hot ? SDL_Color{255, 255, 255, 255} : SDL_Color{0, 0, 0, 255};
      SDL_SetRenderDrawColor(r, c.r, c.g, c.b, 255);
      int mid = ir.y + ir.h / 2;
      if (item.checked) {  // a tick
        SDL_RenderDrawLine(r, ir.x + 7, mid, ir.x + 10, mid + 3);
        SDL_RenderDrawLine(r, ir.x + 10, mid + 3, ir.x + 16, mid - 3);
      }
      if (item.sub) {  // an arrow
        int ax = ir.x + ir.w - 14;
        for (int k = 0; k < 4; ++k) SDL_RenderDrawLine(r, ax + k, mid - 3 + k, ax + k, mid + 3 - k);
      }
      DrawCaption(r, item.text, ir.x + nav.metrics.text_margin, ir.y + (ir.h - kCaptionHeight) / 2, c);
    }
  }
  SDL_RenderPresent(r);
  SDL_RenderSetScale(r, 1.0f, 1.0f);
}

}  // namespace

uint32_t SdlTrackPopupMenu(const PopupMenuPtr& menu, int x, int y) {
  SDL_Window* window = FindWindow();
  if (!window) return 0;
  // The presenter's renderer; a window without one (a dialog before the
  // game's picture exists) gets one for the menu's time.
  SDL_Renderer* r = SDL_GetRenderer(window);
  SDL_Renderer* own = nullptr;
  if (!r) r = own = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!r) return 0;
  struct RendererOwner {
    SDL_Renderer* r;
    ~RendererOwner() {
      if (r) SDL_DestroyRenderer(r);
    }
  } owner{own};
  int ow = 0, oh = 0, ww = 0, wh = 0;
  SDL_GetRendererOutputSize(r, &ow, &oh);
  SDL_GetWindowSize(window, &ww, &wh);
  if (ow <= 0 || oh <= 0 || ww <= 0 || wh <= 0) return 0;
  // The picture as shown now, kept under the menu.
  std::vector<uint32_t> pixels(static_cast<size_t>(ow) * oh);
  SDL_Texture* picture = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, ow, oh);
  if (!picture) return 0;
  if (SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), ow * 4) == 0)
    SDL_UpdateTexture(picture, nullptr, pixels.data(), ow * 4);

  MenuMetrics metrics;
  metrics.screen_width = ww;
  metrics.screen_height = wh;
  MenuNav nav;
  nav.text_width = CaptionWidth;
  std::unique_lock<std::recursive_mutex> guard(menu->lock);
  MenuNavOpen(nav, *menu, x, y, metrics);
  bool armed = false;  // the release of the button that opened the menu chooses nothing
  MenuNavResult result = MenuNavResult::kNone;
  while (result == MenuNavResult::kNone && !TerminationRequested()) {
    DrawMenu(r, picture, nav);
    guard.unlock();  // the watcher may rename items meanwhile
    SDL_Event e;
    bool got = SDL_WaitEventTimeout(&e, 100) != 0;
    guard.lock();
    if (!got) continue;
    switch (e.type) {
      case SDL_QUIT:
        SDL_PushEvent(&e);  // the window's loop sees it after the menu
        result = MenuNavResult::kClosed;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_CLOSE) {
          if (e.window.event == SDL_WINDOWEVENT_CLOSE) SDL_PushEvent(&e);
          result = MenuNavResult::kClosed;
        }
        break;
      case SDL_MOUSEMOTION:
        armed = true;
        MenuNavMove(nav, e.motion.x, e.motion.y);
        break;
      case SDL_MOUSEBUTTONDOWN: {
        bool inside = false;
        for (int lv = 0; lv < static_cast<int>(nav.levels.size()); ++lv)
          inside = inside || MenuLevelRect(nav, lv).Contains(e.button.x, e.button.y);
        if (!inside) result = MenuNavResult::kClosed;
        armed = true;
        break;
      }
      case SDL_MOUSEBUTTONUP:
        if (armed) result = MenuNavClick(nav, e.button.x, e.button.y);
        break;
      case SDL_KEYDOWN: result = MenuNavKey(nav, VkFromSdlKeycode(e.key.keysym.sym)); break;
      default: break;
    }
  }
  SDL_DestroyTexture(picture);
  return result == MenuNavResult::kChosen ? nav.chosen : 0;
}
