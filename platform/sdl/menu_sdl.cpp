// The pop-up menu on SDL: each open level is a borderless pop-up window of
// its own on the screen, laid out on the display's usable bounds, so that a
// level may extend past the game window and one taller than the screen
// scrolls (arrows, the wheel, the keys). The levels are drawn with the
// renderer's rectangles and the glyph rasteriser's captions, and the menu's
// own event loop runs until an item is chosen or the menu is closed.
#include <SDL.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/glyph.h"
#include "platform/menu_backend.h"
#include "platform/sdl/sdl_input.h"
#include "platform/sdl/x_desktop.h"
#include "platform/termination.h"
#include "platform/win_codes.h"

namespace {

constexpr int kCaptionHeight = 14;
// A rasteriser without the font: the width of a byte.
constexpr int kCaptionFallbackByteWidth = 7;
// How often the loop looks at the pointer resting on a scroll arrow, and
// how often such an arrow scrolls by a row.
constexpr Uint32 kLoopWaitMs = 20;
constexpr Uint32 kArrowRepeatMs = 60;
// How often an idle menu is drawn again: the save-slot watcher may have
// renamed its items.
constexpr Uint32 kIdleRedrawMs = 100;
constexpr Uint32 kPopupFlags =
    SDL_WINDOW_POPUP_MENU | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR;

constexpr SDL_Color kBodyColour{240, 240, 240, 255};
constexpr SDL_Color kBorderColour{128, 128, 128, 255};
constexpr SDL_Color kSeparatorColour{180, 180, 180, 255};
constexpr SDL_Color kHotColour{0, 96, 200, 255};
constexpr SDL_Color kTextColour{0, 0, 0, 255};
constexpr SDL_Color kHotTextColour{255, 255, 255, 255};
constexpr SDL_Color kGreyColour{150, 150, 150, 255};

int CaptionWidth(const std::string& text) { return GlyphLineWidth(kCaptionHeight, text, kCaptionFallbackByteWidth); }

SDL_Window* FindWindow() {
  if (SDL_Window* w = SDL_GetKeyboardFocus()) return w;
  if (SDL_Window* w = SDL_GetMouseFocus()) return w;
  for (Uint32 id = 1; id < 16; ++id)
    if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
  return nullptr;
}

void SetColour(SDL_Renderer* r, SDL_Color c) { SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a); }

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

// A scroll arrow: a small triangle in the middle of its band, grey when
// the rows cannot move that way.
void DrawArrow(SDL_Renderer* r, const MenuRect& band, bool up, bool live) {
  SetColour(r, live ? kTextColour : kGreyColour);
  const int cx = band.w / 2, cy = band.y + band.h / 2;
  for (int k = 0; k < 4; ++k) {
    const int y = up ? cy - 2 + k : cy + 1 - k;
    SDL_RenderDrawLine(r, cx - k, y, cx + k, y);
  }
}

void DrawItem(SDL_Renderer* r, const MenuNav& nav, const MenuItem& item, MenuRect ir, bool hot) {
  if (item.separator) {
    SetColour(r, kSeparatorColour);
    SDL_RenderDrawLine(r, ir.x + 4, ir.y + ir.h / 2, ir.x + ir.w - 5, ir.y + ir.h / 2);
    return;
  }
  if (hot) {
    SDL_Rect h{ir.x + 2, ir.y + 1, ir.w - 4, ir.h - 2};
    SetColour(r, kHotColour);
    SDL_RenderFillRect(r, &h);
  }
  const SDL_Color c = item.grayed ? kGreyColour : hot ? kHotTextColour : kTextColour;
  SetColour(r, c);
  const int mid = ir.y + ir.h / 2;
  if (item.checked) {  // a tick
    SDL_RenderDrawLine(r, ir.x + 7, mid, ir.x + 10, mid + 3);
    SDL_RenderDrawLine(r, ir.x + 10, mid + 3, ir.x + 16, mid - 3);
  }
  if (item.sub) {  // an arrow
    const int ax = ir.x + ir.w - 14;
    for (int k = 0; k < 4; ++k) SDL_RenderDrawLine(r, ax + k, mid - 3 + k, ax + k, mid + 3 - k);
  }
  DrawCaption(r, item.text, ir.x + nav.metrics.text_margin, ir.y + (ir.h - kCaptionHeight) / 2, c);
}

// Draws a level in its window, whose top-left is the level's.
void DrawLevel(SDL_Renderer* r, const MenuNav& nav, int lv) {
  const MenuLevel& l = nav.levels[lv];
  SetColour(r, kBodyColour);
  SDL_RenderClear(r);
  for (int i = l.first; i < static_cast<int>(l.menu->items.size()); ++i) {
    MenuRect ir = MenuItemRect(nav, lv, i);
    if (ir.h == 0) break;
    ir.x -= l.x;
    ir.y -= l.y;
    DrawItem(r, nav, l.menu->items[i], ir, i == l.hot);
  }
  for (const bool up : {true, false}) {
    MenuRect band = MenuArrowRect(nav, lv, up);
    if (band.h == 0) continue;
    band.y -= l.y;
    DrawArrow(r, band, up, MenuLevelCanScroll(nav, lv, up));
  }
  SetColour(r, kBorderColour);
  SDL_Rect outer{0, 0, l.width, l.height};
  SDL_RenderDrawRect(r, &outer);
  SDL_RenderPresent(r);
}

// The pop-up windows of the open levels, one a level, made again when a
// level's menu or box changes. UI thread.
class LevelWindows {
 public:
  LevelWindows() = default;
  LevelWindows(const LevelWindows&) = delete;
  LevelWindows& operator=(const LevelWindows&) = delete;
  ~LevelWindows() { Close(); }

  void Close() {
    while (!windows_.empty()) Drop(false);
  }

  // Makes the windows match the levels and draws them; false when a
  // window cannot be made.
  bool Show(const MenuNav& nav) {
    const size_t n = nav.levels.size();
    while (windows_.size() > n) Drop(true);
    for (size_t i = 0; i < n; ++i) {
      const MenuRect box = MenuLevelRect(nav, static_cast<int>(i));
      if (i < windows_.size() && (windows_[i].menu != nav.levels[i].menu || !Same(windows_[i].box, box)))
        while (windows_.size() > i) Drop(true);
      if (i == windows_.size() && !Make(nav.levels[i].menu, box)) return false;
      DrawLevel(windows_[i].renderer, nav, static_cast<int>(i));
    }
    return true;
  }

  // Whether a point of one of these windows lies on its edge.
  bool OnEdge(Uint32 window_id, int x, int y) const {
    for (const Level& l : windows_)
      if (SDL_GetWindowID(l.window) == window_id)
        return x <= 0 || y <= 0 || x >= l.box.w - 1 || y >= l.box.h - 1;
    return false;
  }

  // Whether the window is one of these.
  bool Holds(SDL_Window* window) const {
    for (const Level& l : windows_)
      if (l.window == window) return true;
    return false;
  }

  // A point of one of these windows as a screen point; false for another
  // window.
  bool ToScreen(Uint32 window_id, int x, int y, int* sx, int* sy) const {
    for (const Level& l : windows_)
      if (SDL_GetWindowID(l.window) == window_id) {
        *sx = l.box.x + x;
        *sy = l.box.y + y;
        return true;
      }
    return false;
  }

 private:
  struct Level {
    PopupMenu* menu = nullptr;
    MenuRect box;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
  };

  static bool Same(const MenuRect& a, const MenuRect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

  bool Make(PopupMenu* menu, const MenuRect& box) {
    Level l;
    l.menu = menu;
    l.box = box;
    // Made hidden and shown once its renderer is made: making the renderer
    // may make the window's X window again (for the drawing it is backed
    // by), and a window already shown would be shown twice, the keyboard
    // given to the first and lost with it, the player's first keys too.
    l.window =
        SDL_CreateWindow("", box.x, box.y, std::max(box.w, 1), std::max(box.h, 1), kPopupFlags | SDL_WINDOW_HIDDEN);
    if (!l.window) return false;
    l.renderer = SDL_CreateRenderer(l.window, -1, SDL_RENDERER_SOFTWARE);
    if (!l.renderer) {
      SDL_DestroyWindow(l.window);
      return false;
    }
    SDL_ShowWindow(l.window);
    windows_.push_back(l);
    return true;
  }

  // Closes the top level's window. Where no window manager runs, the
  // window had the keyboard (SDL gives it to each window it shows) and
  // leaves it to nobody as it goes: with `keep_keyboard` the level below
  // takes it first, and the keys already sent to the going window are
  // read before it goes.
  void Drop(bool keep_keyboard) {
    SDL_Window* going = windows_.back().window;
    if (keep_keyboard && windows_.size() > 1 && X11WithoutWindowManager(going)) {
      SDL_Window* below = windows_[windows_.size() - 2].window;
      SDL_SetWindowInputFocus(below);
      X11Sync(below);
      SDL_PumpEvents();
    }
    SDL_DestroyRenderer(windows_.back().renderer);
    SDL_DestroyWindow(windows_.back().window);
    windows_.pop_back();
  }

  std::vector<Level> windows_;
};

// The game window's picture as it was when the menu opened, shown again
// when a closing level uncovers part of it.
class KeptPicture {
 public:
  explicit KeptPicture(SDL_Window* window) : renderer_(SDL_GetRenderer(window)) {
    int w = 0, h = 0;
    if (!renderer_ || SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) return;
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4) != 0) return;
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (texture_) SDL_UpdateTexture(texture_, nullptr, pixels.data(), w * 4);
  }
  ~KeptPicture() {
    if (texture_) SDL_DestroyTexture(texture_);
  }
  KeptPicture(const KeptPicture&) = delete;
  KeptPicture& operator=(const KeptPicture&) = delete;

  void Repaint() {
    if (!texture_) return;
    SDL_RenderSetScale(renderer_, 1.0f, 1.0f);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  }

 private:
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
};

// The part of the screen the menus may use: the usable bounds of the
// game window's display.
MenuMetrics ScreenMetrics(SDL_Window* window) {
  MenuMetrics m;
  SDL_Rect bounds{0, 0, 0, 0};
  const int display = std::max(0, SDL_GetWindowDisplayIndex(window));
  if (SDL_GetDisplayUsableBounds(display, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0)
    SDL_GetDisplayBounds(display, &bounds);
  m.screen_x = bounds.x;
  m.screen_y = bounds.y;
  m.screen_width = std::max(bounds.w, m.item_height);
  m.screen_height = std::max(bounds.h, m.item_height);
  return m;
}

// The state of one open menu: its levels and windows, where the pointer
// is on the screen and whether the opening button has been let go.
struct Tracking {
  SDL_Window* game = nullptr;
  MenuNav nav;
  LevelWindows windows;
  int pointer_x = 0, pointer_y = 0;
  // Where the pointer was on the screen when the menu opened. Until it has
  // moved from there nothing is highlighted: the window system reports the
  // pointer once as the menu appears under it.
  int opened_x = 0, opened_y = 0;
  bool moved = false;
  bool armed = false;  // the release of the button that opened the menu chooses nothing
  Uint32 last_arrow_scroll = 0;

  // An event's window point as a screen point.
  void ToScreen(Uint32 window_id, int x, int y, int* sx, int* sy) const {
    if (windows.ToScreen(window_id, x, y, sx, sy)) return;
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(game, &wx, &wy);
    *sx = wx + x;
    *sy = wy + y;
  }
  bool InsideALevel(int x, int y) const {
    for (int lv = 0; lv < static_cast<int>(nav.levels.size()); ++lv)
      if (MenuLevelRect(nav, lv).Contains(x, y)) return true;
    return false;
  }
};

MenuNavResult OnWindowEvent(Tracking& t, const SDL_Event& e, KeptPicture& picture) {
  if (e.window.windowID != SDL_GetWindowID(t.game)) return MenuNavResult::kNone;
  switch (e.window.event) {
    case SDL_WINDOWEVENT_EXPOSED: picture.Repaint(); return MenuNavResult::kNone;
    case SDL_WINDOWEVENT_CLOSE: {
      SDL_Event again = e;
      SDL_PushEvent(&again);  // the window's loop sees it after the menu
      return MenuNavResult::kClosed;
    }
    // The game window losing the keyboard is not taken as the end of the
    // menu: the pop-up windows themselves move the focus on some desktops.
    case SDL_WINDOWEVENT_HIDDEN:
    case SDL_WINDOWEVENT_MINIMIZED: return MenuNavResult::kClosed;
    default: return MenuNavResult::kNone;
  }
}

MenuNavResult OnEvent(Tracking& t, const SDL_Event& e, KeptPicture& picture) {
  switch (e.type) {
    case SDL_QUIT: {
      SDL_Event again = e;
      SDL_PushEvent(&again);
      return MenuNavResult::kClosed;
    }
    case SDL_WINDOWEVENT: return OnWindowEvent(t, e, picture);
    case SDL_MOUSEMOTION:
      t.ToScreen(e.motion.windowID, e.motion.x, e.motion.y, &t.pointer_x, &t.pointer_y);
      // As the pointer leaves a level, SDL reports a motion in that level
      // held to its edge. A pointer that jumps from a row into the sub-menu
      // it opened would be taken to have crossed the rows on that edge, and
      // another row would close the sub-menu under it: on a level's edge
      // the pointer's place is asked of the screen.
      if (t.windows.OnEdge(e.motion.windowID, e.motion.x, e.motion.y))
        SDL_GetGlobalMouseState(&t.pointer_x, &t.pointer_y);
      if (!t.moved && t.pointer_x == t.opened_x && t.pointer_y == t.opened_y) return MenuNavResult::kNone;
      t.moved = t.armed = true;
      MenuNavMove(t.nav, t.pointer_x, t.pointer_y);
      return MenuNavResult::kNone;
    case SDL_MOUSEBUTTONDOWN:
      t.armed = true;
      t.ToScreen(e.button.windowID, e.button.x, e.button.y, &t.pointer_x, &t.pointer_y);
      return t.InsideALevel(t.pointer_x, t.pointer_y) ? MenuNavResult::kNone : MenuNavResult::kClosed;
    case SDL_MOUSEBUTTONUP:
      if (!t.armed) return MenuNavResult::kNone;
      t.ToScreen(e.button.windowID, e.button.x, e.button.y, &t.pointer_x, &t.pointer_y);
      return MenuNavClick(t.nav, t.pointer_x, t.pointer_y);
    case SDL_MOUSEWHEEL: {
      t.ToScreen(e.wheel.windowID, e.wheel.mouseX, e.wheel.mouseY, &t.pointer_x, &t.pointer_y);
      const int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      MenuNavWheel(t.nav, t.pointer_x, t.pointer_y, notches);
      return MenuNavResult::kNone;
    }
    case SDL_KEYDOWN: return MenuNavKey(t.nav, VkFromSdlKeycode(e.key.keysym.sym));
    default: return MenuNavResult::kNone;
  }
}

// A pointer resting on a scroll arrow scrolls its level now and then;
// answers whether it did.
bool ScrollByRestingPointer(Tracking& t) {
  const Uint32 now = SDL_GetTicks();
  if (now - t.last_arrow_scroll < kArrowRepeatMs) return false;
  if (!MenuNavArrowScroll(t.nav, t.pointer_x, t.pointer_y)) return false;
  t.last_arrow_scroll = now;
  return true;
}

}  // namespace

uint32_t SdlTrackPopupMenu(const PopupMenuPtr& menu, int x, int y) {
  Tracking t;
  t.game = FindWindow();
  if (!t.game) return 0;
  KeptPicture picture(t.game);
  const bool game_had_keyboard = SDL_GetKeyboardFocus() == t.game;
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(t.game, &wx, &wy);
  t.pointer_x = wx + x;
  t.pointer_y = wy + y;
  SDL_GetGlobalMouseState(&t.opened_x, &t.opened_y);
  t.nav.text_width = CaptionWidth;
  std::unique_lock guard(menu->lock);
  MenuNavOpen(t.nav, *menu, t.pointer_x, t.pointer_y, ScreenMetrics(t.game));
  MenuNavResult result = MenuNavResult::kNone;
  bool changed = true;
  Uint32 drawn_at = 0;
  while (result == MenuNavResult::kNone && !TerminationRequested()) {
    if (changed || SDL_GetTicks() - drawn_at >= kIdleRedrawMs) {
      if (!t.windows.Show(t.nav)) {
        result = MenuNavResult::kClosed;
        break;
      }
      drawn_at = SDL_GetTicks();
    }
    guard.unlock();  // the watcher may rename items meanwhile
    SDL_Event e;
    const bool got = SDL_WaitEventTimeout(&e, kLoopWaitMs) != 0;
    guard.lock();
    if (got)
      result = OnEvent(t, e, picture);
    changed = got || ScrollByRestingPointer(t);
  }
  // Where no window manager runs, SDL gives each level window the
  // keyboard as it is shown, and once the level is closed the keyboard
  // goes nowhere: the player's keys would be lost until the game window
  // got it back, which without a window manager nothing does. So the game
  // window takes back the keyboard it had when the menu opened (the events
  // that moved it may not have been read yet: SDL's own view may still
  // name the game window, or nobody). A window of the game's other than
  // these (a box) keeps it.
  SDL_Window* keyboard = SDL_GetKeyboardFocus();
  const bool give_back_keyboard =
      game_had_keyboard && (keyboard == nullptr || keyboard == t.game || t.windows.Holds(keyboard));
  // The closed levels uncover the game window: its picture is put back at
  // once, before the chosen command runs (a question it asks holds this
  // thread, and the window's own loop with it).
  t.windows.Close();
  if (give_back_keyboard) SDL_SetWindowInputFocus(t.game);
  picture.Repaint();
  return result == MenuNavResult::kChosen ? t.nav.chosen : 0;
}
