// The SDL backend: a real window, its events in Windows' numbers, the
// frame shown through one streaming texture, and the engine's message
// boxes in windows of their own.
#include <SDL.h>
#include <SDL_shape.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "platform/desktop_dialog.h"
#include "platform/menu_backend.h"
#include "platform/msgbox.h"
#include "platform/sdl/box_sdl.h"
#include "platform/sdl/display_loss.h"
#include "platform/sdl/sdl_input.h"
#include "platform/sdl/x_desktop.h"
#include "platform/sjis.h"
#include "platform/termination.h"
#include "platform/window_backend.h"

namespace {

// A shape's pixels: opaque inside the window, clear outside.
constexpr uint32_t kShapeInside = 0xFFFFFFFFu;
constexpr Uint8 kShapeAlphaCutoff = 128;

class SdlBackend;
// The backend, for the boxes: UI thread only.
SdlBackend* g_box_backend = nullptr;
std::thread::id g_sdl_thread;

int SdlMessageBox(const std::string& caption, const std::string& text, uint32_t type);

// Whether the video driver SDL chose shows a window on a display: the
// drivers that draw into memory only count when SDL_VIDEODRIVER asks for
// them by name.
bool ShowsAWindow(const char* driver) {
  if (!driver) return false;
  if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0 &&
      std::strcmp(driver, "evdev") != 0)
    return true;
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  return asked && std::strstr(asked, driver) != nullptr;
}

class SdlBackend final : public VideoBackend {
 public:
  bool Start() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // A click that gives the window the keyboard is the player's click as
    // well. SDL drops a click that comes within 10 ms of the window's gaining
    // the keyboard, as its events are read: the game window gets it back
    // after each pop-up menu and box, and a click read with that (the UI
    // thread was busy meanwhile, writing a save say) would be lost.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    // A composition comes whole, however long, with its caret: without this
    // SDL cuts a long one into pieces of 31 bytes.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    DisplayLossHandlersPrepare();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      DisplayLossHandlersRemove();
      return false;
    }
    // When no display answers, SDL falls back to drivers that draw into
    // memory: the game would run with no window the player can see. Those
    // are taken only when SDL_VIDEODRIVER names them.
    if (!ShowsAWindow(SDL_GetCurrentVideoDriver())) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      DisplayLossHandlersRemove();
      return false;
    }
    DisplayLossHandlersInstall();
    g_sdl_thread = std::this_thread::get_id();
    g_box_backend = this;
    MessageBoxSetBackend(SdlMessageBox);
    return true;
  }

  ~SdlBackend() override {
    MessageBoxSetBackend(nullptr);
    g_box_backend = nullptr;
    SDL_SetCursor(SDL_GetDefaultCursor());
    while (!cursors_.empty()) ForgetCursor(cursors_.begin()->first);
    PresenterStop();
    DestroyWindow();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    DisplayLossHandlersRemove();
  }

  const char* Name() const override { return "sdl"; }

  bool CreateWindow(const HostWindowDesc& desc, const std::string& caption_utf8) override {
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
    window_ = SDL_CreateWindow(caption_utf8.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, desc.client_width,
                               desc.client_height, flags);
    window_gone_ = false;
    shaped_ = false;
    resizable_ = desc.resizable;
    last_width_ = desc.client_width;
    last_height_ = desc.client_height;
    return window_ != nullptr;
  }

  void DestroyWindow() override {
    if (!window_) return;
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    window_gone_ = true;
  }

  void ShowWindow(bool show) override {
    if (!window_) return;
    if (show) {
      SDL_ShowWindow(window_);
      SDL_RaiseWindow(window_);
    } else {
      SDL_HideWindow(window_);
    }
  }

  void SetCaption(const std::string& caption_utf8) override {
    if (window_) SDL_SetWindowTitle(window_, caption_utf8.c_str());
  }
  void SetIcon(const HostCursorImage& icon) override {
    icon_ = icon;
    if (!window_) return;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(icon.argb.data()), icon.width,
                                                        icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return;
    SDL_SetWindowIcon(window_, s);
    SDL_FreeSurface(s);
  }
  void ShowCursor(bool show) override { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }
  void SetShape(const HostWindowShape& shape) override {
    shape_ = shape;
    if (!window_) return;
    const bool want = !shape_.Empty();
    if (want != shaped_ && !(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN)) Remake(want);
    if (shaped_) ApplyShape();
  }
  void SetResizable(bool resizable) override {
    resizable_ = resizable;
    if (window_) SDL_SetWindowResizable(window_, resizable ? SDL_TRUE : SDL_FALSE);
  }
  bool SetFullScreen(bool on) override {
    if (!window_) return false;
    SDL_Rect windowed{0, 0, 0, 0};
    SDL_GetWindowPosition(window_, &windowed.x, &windowed.y);
    SDL_GetWindowSize(window_, &windowed.w, &windowed.h);
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return false;
    // Where no window manager runs, nobody carries the switch out and the
    // window would keep its size while SDL reports the screen's: the window
    // is placed here as a manager would place it (back in a window, where it
    // was). Where that cannot be done the switch is refused and the window
    // stays as it was.
    if (!X11WithoutWindowManager(window_)) return true;
    if (on) {
      SDL_Rect screen{0, 0, 0, 0};
      if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &screen) == 0 &&
          X11MoveResize(window_, screen.x, screen.y, screen.w, screen.h)) {
        windowed_ = windowed;
        return true;
      }
      SDL_SetWindowFullscreen(window_, 0);
      windowed_ = windowed;
    }
    if (windowed_.w > 0 && windowed_.h > 0) {
      X11MoveResize(window_, windowed_.x, windowed_.y, windowed_.w, windowed_.h);
      SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    }
    return !on;
  }
  void SetClientSize(int width, int height) override {
    if (!window_) return;
    asked_width_ = width;
    asked_height_ = height;
    SDL_SetWindowSize(window_, width, height);
  }
  void GetClientSize(int* width, int* height) override {
    *width = *height = 0;
    if (!window_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED)) return;
    SDL_GetWindowSize(window_, width, height);
  }
  void Center() override {
    if (window_) SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  }
  void WarpCursor(int x, int y) override {
    if (window_) SDL_WarpMouseInWindow(window_, x, y);
  }

  SaveDialogResult SaveFileDialog(const std::string& title, const std::string& proposed,
                                  std::string* chosen) override {
    if (TerminationRequested()) return SaveDialogResult::kCancelled;
    DialogChildWatch watch;
    const SaveDialogResult result = DesktopSaveDialog(title, proposed, chosen);
    return watch.Ended() ? SaveDialogResult::kCancelled : result;
  }
  void SetCursor(const HostCursor* cursor, uint32_t image) override {
    if (!cursor) {
      SDL_SetCursor(SDL_GetDefaultCursor());
      return;
    }
    std::vector<SDL_Cursor*>& made = cursors_[cursor];
    made.resize(cursor->images.size(), nullptr);
    if (image >= made.size()) return;
    if (!made[image]) made[image] = MakeCursor(cursor->images[image]);
    // A picture SDL cannot show leaves the cursor as it was.
    if (made[image]) SDL_SetCursor(made[image]);
  }
  void ForgetCursor(const HostCursor* cursor) override {
    auto it = cursors_.find(cursor);
    if (it == cursors_.end()) return;
    for (SDL_Cursor* c : it->second)
      if (c) SDL_FreeCursor(c);
    cursors_.erase(it);
  }

  void TextInput(bool on, const PresentRect& r) override {
    if (!on) {
      SDL_StopTextInput();
      composition_.clear();
      return;
    }
    SdlSetTextInputRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    // Started again, the input method would drop a composition in progress.
    if (!SDL_IsTextInputActive()) SDL_StartTextInput();
  }
  std::string ImeComposition() override { return composition_; }
  void ImeCompositionTaken() override {
    composition_.clear();
    if (!SDL_IsTextInputActive()) return;
    // Stopping text input resets the input method: its composition goes.
    SDL_StopTextInput();
    SDL_StartTextInput();
  }
  size_t ImeCaret() override { return caret_; }
  size_t ImeClauseLength() override { return clause_; }
  std::string ClipboardText() override {
    if (!SDL_HasClipboardText()) return {};
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
  }
  void SetClipboardText(const std::string& utf8) override { SDL_SetClipboardText(utf8.c_str()); }

  void PumpEvents(std::vector<HostMessage>& out) override {
    SDL_Event e;
    bool closed = false;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT:
          if (!closed) out.push_back({win::WM_CLOSE, 0, 0});
          closed = true;
          break;
        case SDL_WINDOWEVENT: WindowEvent(e.window, out, &closed); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
          uint32_t vk = VkFromSdlKeycode(e.key.keysym.sym);
          if (vk == 0) break;
          bool release = e.type == SDL_KEYUP;
          bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
          out.push_back(
              {KeyMessageFor(vk, release, alt), vk, KeyMessageLParam(0, e.key.repeat != 0, release, alt)});
          break;
        }
        case SDL_MOUSEMOTION:
          if (OthersWindow(e.motion.windowID)) break;
          mouse_x_ = e.motion.x;
          mouse_y_ = e.motion.y;
          out.push_back({win::WM_MOUSEMOVE, MouseKeyFlagsFromSdl(buttons_, SDL_GetModState()),
                         MakeLParam(mouse_x_, mouse_y_)});
          break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
          MouseButton button;
          if (OthersWindow(e.button.windowID) || !MouseButtonFromSdl(e.button.button, &button)) break;
          bool release = e.type == SDL_MOUSEBUTTONUP;
          if (release)
            buttons_ &= ~SDL_BUTTON(e.button.button);
          else
            buttons_ |= SDL_BUTTON(e.button.button);
          mouse_x_ = e.button.x;
          mouse_y_ = e.button.y;
          out.push_back({MouseButtonMessage(button, release), MouseKeyFlagsFromSdl(buttons_, SDL_GetModState()),
                         MakeLParam(mouse_x_, mouse_y_)});
          break;
        }
        case SDL_MOUSEWHEEL: {
          if (OthersWindow(e.wheel.windowID)) break;
          int delta = WheelDeltaFromSdl(e.wheel.y, e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED);
          if (delta == 0) break;
          out.push_back({win::WM_MOUSEWHEEL, WheelWParam(delta, MouseKeyFlagsFromSdl(buttons_, SDL_GetModState())),
                         MakeLParam(mouse_x_, mouse_y_)});
          break;
        }
        case SDL_TEXTINPUT: Typed(e.text.text, out); break;
        case SDL_TEXTEDITING: Composing(e.edit.text, e.edit.start, e.edit.length, out); break;
        case SDL_TEXTEDITING_EXT:
          Composing(e.editExt.text ? e.editExt.text : "", e.editExt.start, e.editExt.length, out);
          SDL_free(e.editExt.text);
          break;
        case SDL_RENDER_TARGETS_RESET: texture_fresh_ = true; break;
        case SDL_RENDER_DEVICE_RESET: MakeTexture(); break;
        default: break;
      }
    }
  }

  std::vector<DisplayMode> DisplayModes() override {
    std::vector<DisplayMode> modes;
    int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; ++i) {
      SDL_DisplayMode m;
      if (SDL_GetDisplayMode(0, i, &m) == 0)
        modes.push_back({m.w, m.h, static_cast<int>(SDL_BITSPERPIXEL(m.format)), m.refresh_rate});
    }
    return modes;
  }
  DisplayMode DesktopMode() override {
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(0, &m) != 0) return {};
    return {m.w, m.h, static_cast<int>(SDL_BITSPERPIXEL(m.format)), m.refresh_rate};
  }
  void UsableDesktopSize(int* width, int* height) override {
    SDL_Rect r{};
    if (SDL_GetDisplayUsableBounds(0, &r) != 0) {
      DisplayMode m = DesktopMode();
      r.w = m.width;
      r.h = m.height;
    }
    *width = r.w;
    *height = r.h;
  }

  bool PresenterStart(int frame_width, int frame_height) override {
    PresenterStop();
    if (!window_) return false;
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) return false;
    frame_width_ = frame_width;
    frame_height_ = frame_height;
    if (!MakeTexture()) {
      PresenterStop();
      return false;
    }
    return true;
  }

  void PresenterStop() override {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = nullptr;
    if (renderer_) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
  }

  bool PresentFrame(std::span<const uint32_t> frame, int frame_width, int frame_height, const PresentRect& dirty,
                    const PictureArea& area) override {
    if (!renderer_ || !texture_ || frame_width != frame_width_ || frame_height != frame_height_) return false;
    PresentRect r = texture_fresh_ ? PresentRect{0, 0, frame_width, frame_height} : dirty;
    if (keep_shown_ && texture_fresh_) uploaded_.assign(frame.size(), 0);
    if (!r.Empty() && !Upload(frame, r)) return false;
    texture_fresh_ = false;
    area_ = area;
    return Draw();
  }

  // UI thread: the message box in a window of its own, over the game
  // window while the player can see it. A box asked from another thread
  // once the window has gone is not shown: it answers as closing it does
  // (-1).
  int ShowBox(const std::string& caption, const std::string& text, uint32_t type, bool asked_on_ui_thread) {
    if (!asked_on_ui_thread && window_gone_) return -1;
    const bool seen = window_ && !(SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED));
    return SdlBoxWindow(seen ? window_ : nullptr, [this] { Draw(); }, caption, text, type);
  }

  void KeepShownFrame(bool on) override {
    keep_shown_ = on;
    uploaded_.clear();
    shown_.clear();
    texture_fresh_ = true;  // the next present uploads the whole frame, which the copy then holds
  }

  bool ShownFrame(std::vector<uint32_t>* out) override {
    if (!keep_shown_ || shown_.empty()) return false;
    *out = shown_;
    return true;
  }

  uint32_t TrackPopupMenu(const PopupMenuPtr& menu, int x, int y) override { return SdlTrackPopupMenu(menu, x, y); }

  void InputWait(bool) override {}

 private:
  // The program's other windows (a box's, a menu's) are not the game's:
  // what is left of their events once their own loop has ended is theirs.
  bool OthersWindow(Uint32 id) const { return id != 0 && window_ && id != SDL_GetWindowID(window_); }

  // Shows the texture's picture in the area of the window (window points;
  // the renderer draws in its own pixels). False when nothing is shown.
  bool Draw() {
    if (!renderer_ || !texture_ || texture_fresh_) return false;
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    if (SDL_GetRendererOutputSize(renderer_, &ow, &oh) != 0 || ww <= 0 || wh <= 0 || ow <= 0 || oh <= 0) return false;
    SDL_Rect dst{static_cast<int>(static_cast<int64_t>(area_.x) * ow / ww),
                 static_cast<int>(static_cast<int64_t>(area_.y) * oh / wh),
                 static_cast<int>(static_cast<int64_t>(area_.width) * ow / ww),
                 static_cast<int>(static_cast<int64_t>(area_.height) * oh / wh)};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    if (keep_shown_) KeepShown(dst);
    SDL_RenderPresent(renderer_);
    return true;
  }

  static SDL_Cursor* MakeCursor(const HostCursorImage& image) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(image.argb.data()), image.width,
                                                        image.height, 32, image.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return nullptr;
    SDL_Cursor* c = SDL_CreateColorCursor(s, image.hot_x, image.hot_y);
    SDL_FreeSurface(s);
    return c;
  }

  void Typed(const char* utf8, std::vector<HostMessage>& out) {
    if (!composition_.empty()) {
      composition_.clear();
      out.push_back({win::WM_IME_ENDCOMPOSITION, 0, 0});
    }
    const std::string_view text(utf8);
    size_t pos = 0;
    while (pos < text.size()) {
      const uint32_t cp = Utf8NextCodePoint(text, &pos);
      if (cp != kNoCodePoint) out.push_back({win::WM_UNICHAR, cp, 0});
    }
  }

  // The whole composition so far, with the caret `start` characters in;
  // the `length` characters from there are the clause being converted.
  void Composing(const char* utf8, Sint32 start, Sint32 length, std::vector<HostMessage>& out) {
    const bool was = !composition_.empty();
    composition_ = utf8;
    caret_ = start >= 0 ? static_cast<size_t>(start) : SIZE_MAX;
    clause_ = start >= 0 && length > 0 ? static_cast<size_t>(length) : 0;
    if (composition_.empty()) {
      if (was) out.push_back({win::WM_IME_ENDCOMPOSITION, 0, 0});
      return;
    }
    if (!was) out.push_back({win::WM_IME_STARTCOMPOSITION, 0, 0});
    out.push_back({win::WM_IME_COMPOSITION, 0, 0});
  }

  void WindowEvent(const SDL_WindowEvent& w, std::vector<HostMessage>& out, bool* closed) {
    if (OthersWindow(w.windowID)) return;
    switch (w.event) {
      case SDL_WINDOWEVENT_EXPOSED: out.push_back({win::WM_PAINT, 0, 0}); break;
      case SDL_WINDOWEVENT_MOVED: out.push_back({win::WM_MOVE, 0, MakeLParam(w.data1, w.data2)}); break;
      case SDL_WINDOWEVENT_SIZE_CHANGED: {
        const Uint32 flags = SDL_GetWindowFlags(window_);
        const bool maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
        if (PlayersDrag(w.data1, w.data2, flags))
          out.push_back({win::WM_SIZING, SizingEdgeFor(last_width_, last_height_, w.data1, w.data2),
                         MakeLParam(w.data1, w.data2)});
        last_width_ = w.data1;
        last_height_ = w.data2;
        if (shaped_) ApplyShape();
        out.push_back({win::WM_SIZE, maximized ? win::SIZE_MAXIMIZED : win::SIZE_RESTORED, MakeLParam(w.data1, w.data2)});
        break;
      }
      case SDL_WINDOWEVENT_MINIMIZED: out.push_back({win::WM_SIZE, win::SIZE_MINIMIZED, 0}); break;
      case SDL_WINDOWEVENT_RESTORED: {
        int cw = 0, ch = 0;
        GetClientSize(&cw, &ch);
        out.push_back({win::WM_SIZE, win::SIZE_RESTORED, MakeLParam(cw, ch)});
        texture_fresh_ = true;
        break;
      }
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        out.push_back({win::WM_ACTIVATEAPP, 1, 0});
        out.push_back({win::WM_ACTIVATE, win::WA_ACTIVE, 0});
        out.push_back({win::WM_SETFOCUS, 0, 0});
        break;
      case SDL_WINDOWEVENT_FOCUS_LOST:
        buttons_ = 0;
        out.push_back({win::WM_ACTIVATE, win::WA_INACTIVE, 0});
        out.push_back({win::WM_ACTIVATEAPP, 0, 0});
        out.push_back({win::WM_KILLFOCUS, 0, 0});
        break;
      case SDL_WINDOWEVENT_CLOSE:
        if (!*closed) out.push_back({win::WM_CLOSE, 0, 0});
        *closed = true;
        break;
      default: break;
    }
  }

  // Makes the window again, shaped or plain, where it was and as it was
  // (caption, size, icon, shown, the presenter); a window that cannot be
  // made leaves the old one in place. A shaped window has no frame.
  void Remake(bool shaped) {
    const std::string title = SDL_GetWindowTitle(window_);
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_GetWindowSize(window_, &w, &h);
    const Uint32 old_flags = SDL_GetWindowFlags(window_);
    // The renderer's kind of window too: a renderer that had to make the
    // window again for its drawing would lose the shape.
    const Uint32 shown = (old_flags & SDL_WINDOW_SHOWN ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN) |
                         (old_flags & (SDL_WINDOW_OPENGL | SDL_WINDOW_VULKAN | SDL_WINDOW_METAL));
    SDL_Window* made = nullptr;
    if (shaped)
      made = SDL_CreateShapedWindow(title.c_str(), static_cast<unsigned>(std::max(x, 0)),
                                    static_cast<unsigned>(std::max(y, 0)), static_cast<unsigned>(w),
                                    static_cast<unsigned>(h), shown);
    else
      made = SDL_CreateWindow(title.c_str(), x, y, w, h, shown | (resizable_ ? SDL_WINDOW_RESIZABLE : 0));
    if (!made) return;  // the driver shapes no windows: the rectangle stays
    const bool had_presenter = renderer_ != nullptr;
    PresenterStop();
    SDL_DestroyWindow(window_);
    window_ = made;
    shaped_ = shaped;
    if (!icon_.argb.empty()) SetIcon(icon_);
    if (shaped_) ApplyShape();  // a new shaped window takes its place with its first shape
    if (had_presenter) PresenterStart(frame_width_, frame_height_);
  }

  // The shape stretched over the client area, as the picture is.
  void ApplyShape() {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    const HostWindowShape scaled = ScaleWindowShape(shape_, w, h);
    if (scaled.Empty()) return;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return;
    for (int row = 0; row < h; ++row) {
      auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(row) * s->pitch);
      for (int col = 0; col < w; ++col)
        out[col] = scaled.inside[static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(col)]
                       ? kShapeInside
                       : 0;
    }
    SDL_WindowShapeMode mode{};
    mode.mode = ShapeModeBinarizeAlpha;
    mode.parameters.binarizationCutoff = kShapeAlphaCutoff;
    SDL_SetWindowShape(window_, s, &mode);
    SDL_FreeSurface(s);
  }

  // Whether a new size is the player's drag of the sizing frame rather than
  // the size the program asked for, full screen or maximising.
  bool PlayersDrag(int width, int height, Uint32 flags) {
    if (width == asked_width_ && height == asked_height_) {
      asked_width_ = asked_height_ = 0;
      return false;
    }
    const Uint32 not_dragged = SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MAXIMIZED;
    return resizable_ && (flags & not_dragged) == 0;
  }

  bool MakeTexture() {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = nullptr;
    if (!renderer_) return false;
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, frame_width_,
                                 frame_height_);
    texture_fresh_ = true;
    return texture_ != nullptr;
  }

  // The rectangle from the bottom-up frame into the top-down texture.
  bool Upload(std::span<const uint32_t> frame, const PresentRect& r) {
    SDL_Rect rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, &rect, &pixels, &pitch) != 0) return false;
    size_t w = static_cast<size_t>(frame_width_);
    for (int y = r.top; y < r.bottom; ++y) {
      const uint32_t* src = frame.data() + static_cast<size_t>(frame_height_ - 1 - y) * w + static_cast<size_t>(r.left);
      auto* dst = static_cast<uint8_t*>(pixels) + static_cast<size_t>(y - r.top) * static_cast<size_t>(pitch);
      std::memcpy(dst, src, static_cast<size_t>(rect.w) * 4);
      if (keep_shown_ && uploaded_.size() == frame.size())
        std::memcpy(uploaded_.data() + (src - frame.data()), src, static_cast<size_t>(rect.w) * 4);
    }
    SDL_UnlockTexture(texture_);
    return true;
  }

  // Keeps the picture just drawn, before it is presented (the renderer's
  // buffer is undefined after): read back from the renderer where the
  // picture is drawn at the frame's own size; scaled, the texture as
  // uploaded, which the renderer stretches.
  void KeepShown(const SDL_Rect& dst) {
    const size_t w = static_cast<size_t>(frame_width_), count = w * static_cast<size_t>(frame_height_);
    if (uploaded_.size() != count) {
      shown_.clear();
      return;
    }
    if (dst.w != frame_width_ || dst.h != frame_height_) {
      shown_ = uploaded_;
      return;
    }
    std::vector<uint32_t> top_down(count);
    if (SDL_RenderReadPixels(renderer_, &dst, SDL_PIXELFORMAT_RGB888, top_down.data(), frame_width_ * 4) != 0) {
      shown_.clear();
      return;
    }
    shown_.resize(count);
    for (int y = 0; y < frame_height_; ++y)
      std::memcpy(shown_.data() + static_cast<size_t>(frame_height_ - 1 - y) * w,
                  top_down.data() + static_cast<size_t>(y) * w, w * 4);
  }

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool texture_fresh_ = true;  // the texture holds no picture yet: the next upload is whole
  PictureArea area_;           // where the latest picture was shown
  bool window_gone_ = false;   // the window was destroyed and no other made since
  bool keep_shown_ = false;          // keep the picture shown (the frame check)
  std::vector<uint32_t> uploaded_;   // while kept: the texture's pixels as uploaded, bottom-up
  std::vector<uint32_t> shown_;      // while kept: the picture of the last present, bottom-up
  int frame_width_ = 0;
  int frame_height_ = 0;
  std::map<const HostCursor*, std::vector<SDL_Cursor*>> cursors_;  // made on first showing
  std::string composition_;  // the input method's text in progress (UTF-8)
  SDL_Rect windowed_{0, 0, 0, 0};  // where the window was before it covered the screen without a window manager
  size_t caret_ = SIZE_MAX;  // its caret, in characters; SIZE_MAX: at its end
  size_t clause_ = 0;        // the clause being converted, in characters from the caret
  uint32_t buttons_ = 0;
  bool resizable_ = false;
  bool shaped_ = false;      // the window is a shaped one
  HostWindowShape shape_;    // at the game picture's size
  HostCursorImage icon_;     // set again on a window made again
  int last_width_ = 0;  // the client size before the latest change
  int last_height_ = 0;
  int asked_width_ = 0;  // the size SetClientSize asked for, until it arrives
  int asked_height_ = 0;
  int mouse_x_ = 0;
  int mouse_y_ = 0;
};

// Any thread: every box is shown by the UI thread, which takes the call up
// even while the asking thread holds LayerLock. Once the program is to end
// nobody is asked: the box closes as closing it does (the last button).
int SdlMessageBox(const std::string& caption, const std::string& text, uint32_t type) {
  const int closed = MessageBoxButtonsFor(type).back().answer;
  if (TerminationRequested()) return closed;
  const bool on_ui_thread = std::this_thread::get_id() == g_sdl_thread;
  int answer = -1;
  const bool ran = HostRunOnUiThread([&] {
    if (g_box_backend) answer = g_box_backend->ShowBox(caption, text, type, on_ui_thread);
  });
  // The window's loop has ended, or the window has gone: as closed.
  if (!ran || answer < 0) return closed;
  // Only when no window can show anything is the box answered unasked (its
  // line on standard error stays).
  return answer != 0 ? answer : MessageBoxDefaultAnswer(type);
}

}  // namespace

std::unique_ptr<VideoBackend> MakeSdlBackend() {
  auto backend = std::make_unique<SdlBackend>();
  if (!backend->Start()) return nullptr;
  return backend;
}
