/*
 * Runs the main window. Create opens the host window and makes the compose, present and third
 * surfaces at the game size. WindowProc turns host messages into input counts and into cursor,
 * caption, size and message-box actions, and passes the messages that leave its switch to the
 * hooks and then to DefaultProc. WindowMessageLoop dispatches waiting messages and, once a frame
 * period has passed, calls WindowFrameTick. There, under LayerLock, the layers are updated; if
 * anything changed, WindowRender composes the dirty rectangle, copies it to present_surface,
 * paints the child over it and adds it to present_rect, which WindowPresenterPass clears after a
 * successful draw. LayerLock guards the layers, the child and present_rect, and hook_lock guards
 * the hook slots.
 */
#include "graphics/window.h"

#include <algorithm>
#include <chrono>

#include "base/app_state.h"
#include "base/icons.h"
#include "graphics/blit.h"
#include "graphics/compose.h"
#include "graphics/display.h"
#include "graphics/frame_check.h"
#include "graphics/frame_sync.h"
#include "graphics/layer_tick.h"
#include "graphics/presenter.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "platform/window.h"

namespace {

// Set while WindowRender draws. A second call that finds it set returns true without drawing and
// leaves the dirty rectangle for later.
std::atomic<bool> g_rendering{false};

constexpr uint32_t kWhite = 0xFFFFFF;

bool KeyDown(uint32_t code) { return HostKeyIsDown(code); }

// Counts only the change from up to down. The first key-down finds held false and adds 1; repeats
// while held add nothing until the key-up clears held.
void Press(InputCounter& c) {
  if (!c.held.exchange(true)) c.count.fetch_add(1);
}

// wParam and lParam carry text pointers here; a zero value gives an empty string.
const char* TextOf(uintptr_t p) { return p ? reinterpret_cast<const char*>(p) : ""; }

// The messages a child window may take before its parent: keys, typed
// text, the input method's and the left mouse button's.
bool IsChildInputMessage(uint32_t message) {
  switch (message) {
    case win::WM_KEYDOWN:
    case win::WM_KEYUP:
    case win::WM_UNICHAR:
    case win::WM_IME_STARTCOMPOSITION:
    case win::WM_IME_COMPOSITION:
    case win::WM_IME_ENDCOMPOSITION:
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONUP:
    case win::WM_MOUSEMOVE: return true;
    default: return false;
  }
}

}  // namespace

classWindow::classWindow() : layer_manager(std::make_unique<classGraphicLayerManager>()) {}

// A window is destroyed when no other thread uses it any more (the static
// main window after the program's end), so no lock is taken here: the lock
// itself may already be gone.
uintptr_t (*WindowMovieCreate)() = nullptr;
// Optional callbacks. While one is null, the matching movie message or window creation does
// nothing extra.
void (*WindowMovieRelease)(uintptr_t generation) = nullptr;
void (*WindowCreatedHook)() = nullptr;

classWindow::~classWindow() = default;

// Returns false only if the host window fails, and then no surface is made. The surfaces use the
// game size where it is set: with game_width 0 and client_width 800 they are 800 wide. Compose and
// present start white; the third surface is not filled.
bool classWindow::Create() {
  HostWindowDesc desc;
  desc.client_width = client_width;
  desc.client_height = client_height;
  desc.caption = title;
  desc.resizable = resizable;
  if (!HostWindowCreate(desc)) return false;
  exists = true;
  destroyed = false;
  if (WindowCreatedHook) WindowCreatedHook();
  cursor = theAppState.normal_cursor;
  if (const HostCursorImage* icon = IconResource(kProgramIcon)) HostWindowSetIcon(*icon);
  int32_t gw = theAppState.game_width > 0 ? theAppState.game_width : client_width;
  int32_t gh = theAppState.game_height > 0 ? theAppState.game_height : client_height;
  for (classSurface* s : {&compose_surface, &present_surface}) {
    s->Create(gw, gh, 32);
    SurfaceFill(s, kWhite);
  }
  third_surface.Create(gw, gh, 32);
  // The presenter is sized to the game picture, not to the client area.
  D3DPresenterCreate(gw, gh, false);
  return true;
}

// A second call returns false, because exists is already cleared.
bool classWindow::Destroy() {
  if (!exists) return false;
  HostWindowDestroy();
  exists = false;
  return true;
}

// The base window consumes no input, paints nothing and has an empty rectangle, so a plain window
// set as child changes nothing.
bool classWindow::ChildInput(classWindow&, uint32_t, uintptr_t, intptr_t) { return false; }

void classWindow::ChildPaint(classSurface&, const SurfaceRect&) {}

SurfaceRect classWindow::ChildRect() const { return {}; }

SurfaceRect classWindow::ChildCaretRect() const { return ChildRect(); }

// Releasing the menu key, or Shift+F10, re-enters WindowProc as a context-menu message marked as
// coming from the keyboard. WM_CLOSE destroys the host window, and every message returns 0.
intptr_t classWindow::DefaultProc(uint32_t message, uintptr_t wParam, intptr_t) {
  const bool menu_key = message == win::WM_KEYUP && wParam == win::VK_APPS;
  const bool shift_f10 = message == win::WM_SYSKEYDOWN && wParam == win::VK_F10 && HostKeyIsDown(win::VK_SHIFT);
  if (menu_key || shift_f10) return WindowProc(win::WM_CONTEXTMENU, 0, kContextMenuFromKeyboard);
  if (message == win::WM_CLOSE) Destroy();
  return 0;
}

intptr_t classWindow::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  AppState& app = theAppState;
  // The child is read under LayerLock because WindowSetChild replaces it under that lock. Input
  // the child consumes returns 0 and never reaches the switch or the hooks.
  if (IsChildInputMessage(message)) {
    CriticalSectionGuard lock(LayerLock);
    if (child && child->ChildInput(*this, message, wParam, lParam)) return 0;
  }
  switch (message) {
    case win::WM_DESTROY: {
      // Every hook sees the end of the window before its slot is cleared,
      // so a wait in progress ends.
      WindowNotifyHooks(*this, message, wParam, lParam);
      CriticalSectionGuard lock(hook_lock);
      // Removing only nulls slots of the fixed array, so the loop still visits every slot.
      for (classWindowMessageHook* h : hooks)
        if (h) WindowRemoveHook(*this, h);
      destroyed = true;
      return DefaultProc(message, wParam, lParam);
    }
    case win::WM_SETCURSOR:
      // Outside the client area the message falls through to the hooks and DefaultProc.
      if ((static_cast<uint32_t>(lParam) & 0xFFFF) != win::HTCLIENT) break;
      HostWindowSetCursor(static_cast<HostCursor*>(cursor.load()));
      return 0;
    case win::WM_MOUSEMOVE:
      // The pointer over the client area shows the window's cursor.
      HostWindowSetCursor(static_cast<HostCursor*>(cursor.load()));
      break;
    case win::WM_MOVE:
      x = LParamX(lParam);
      y = LParamY(lParam);
      break;
    case win::WM_PAINT:
      // The presenter shows the frame again at its next pass.
      return 0;
    case win::WM_SIZE:
      // The picture has moved in the window: the input method's candidates
      // follow the box.
      if (HostTextInputActive()) WindowUpdateTextInput(*this);
      break;
    case win::WM_KEYDOWN:
      // Bit 30 of lParam is set for auto-repeated key-downs, so a held key toggles skip mode only
      // once.
      if ((static_cast<uint32_t>(lParam) & (1u << 30)) == 0) {
        uint32_t vk = static_cast<uint32_t>(wParam);
        if (KeyListContains(app.decide_keys, vk)) Press(decide);
        if (KeyListContains(app.window_erase_keys, vk)) Press(window_erase);
        if (KeyListContains(app.skip_keys, vk)) {
          app.skip_mode = !app.skip_mode.load();
          // The hooks get the same end notice as on window destruction, so a wait in progress ends
          // when skipping is toggled.
          WindowNotifyHooks(*this, win::WM_DESTROY, 0, 0);
        }
      }
      break;
    case win::WM_KEYUP: {
      uint32_t vk = static_cast<uint32_t>(wParam);
      // Clearing held lets the next press of the key count again.
      if (KeyListContains(app.decide_keys, vk)) decide.held = false;
      if (KeyListContains(app.window_erase_keys, vk)) window_erase.held = false;
      break;
    }
    case win::WM_LBUTTONDOWN:
      // Unlike keys, mouse buttons count every down message.
      left_button.count.fetch_add(1);
      left_button.held = true;
      break;
    case win::WM_LBUTTONUP: left_button.held = false; break;
    case win::WM_RBUTTONDOWN:
      right_button.count.fetch_add(1);
      right_button.held = true;
      break;
    case win::WM_RBUTTONUP: right_button.held = false; break;
    case win::WM_MBUTTONDOWN:
      middle_button.count.fetch_add(1);
      middle_button.held = true;
      break;
    case win::WM_MBUTTONUP: middle_button.held = false; break;
    // Integer division drops partial notches: a delta of 240 gives 2 notches, and a delta of 60
    // gives 0.
    case win::WM_MOUSEWHEEL: wheel_notches.fetch_add(WheelDelta(wParam) / win::WHEEL_DELTA); break;
    case MSG_CONFIRM:
    case MSG_NOTICE:
      // Marked up before the modal box, so no button stays held through it.
      left_button.held = false;
      right_button.held = false;
      // Returns 1 only when OK is chosen. MSG_CONFIRM offers OK and Cancel; MSG_NOTICE offers only
      // OK.
      return ShowMessageBox(TextOf(wParam), TextOf(lParam),
                            (message == MSG_CONFIRM ? win::MB_OKCANCEL : win::MB_OK) | win::MB_ICONEXCLAMATION) ==
                             win::IDOK
                 ? 1
                 : 0;
    case MSG_ASK: {
      int a = ShowMessageBox(TextOf(wParam), TextOf(lParam), win::MB_YESNO | win::MB_ICONEXCLAMATION);
      // An OK answer counts as yes too.
      return a == win::IDYES || a == win::IDOK ? 1 : 0;
    }
    case win::WM_SETTEXT:
      title = TextOf(static_cast<uintptr_t>(lParam));
      HostWindowSetCaption(title);
      return 1;
    case MSG_WINDOW_SIZE_SET: {
      const int w = LParamX(lParam), h = LParamY(lParam);
      // The request is ignored in full screen and for any size that is not positive.
      if (!app.full_screen.load() && w > 0 && h > 0) HostWindowSetClientSize(w, h);
      return 0;
    }
    case win::WM_SETICON:
      // lParam: the icon's picture (IconResource); the window has one icon
      // for both sizes.
      if (lParam) HostWindowSetIcon(*reinterpret_cast<const HostCursorImage*>(lParam));
      return 0;
    case MSG_CURSOR_SHOW:
      cursor_hidden = false;
      HostWindowShowCursor(true);
      return 0;
    case MSG_CURSOR_HIDE:
      cursor_hidden = true;
      HostWindowShowCursor(false);
      return 0;
    case MSG_WINDOW_ATTACH:
    case MSG_WINDOW_DETACH:
      WindowUpdateTextInput(*this);
      return 0;
    case MSG_SYSTEM_DATA_WRITE:
    case MSG_ALREADY_DATA_WRITE:
    case MSG_SAVE_FILE_DIALOG:
    case MSG_DEVICE_RESET:
      // These are acknowledged with 0 and reach neither the hooks nor DefaultProc.
      return 0;
    case MSG_MOVIE_CREATE:
      if (WindowMovieCreate) WindowMovieCreate();
      return 0;
    case MSG_MOVIE_RELEASE:
      if (WindowMovieRelease) WindowMovieRelease(wParam);
      return 0;
    default: break;
  }
  // Only messages that leave the switch with break reach here; cases that return skip the hooks.
  WindowNotifyHooks(*this, message, wParam, lParam);
  return DefaultProc(message, wParam, lParam);
}

void WindowSetCursor(classWindow& window, CursorHandle cursor) {
  // Stored so that later WM_SETCURSOR and WM_MOUSEMOVE messages apply this cursor again.
  window.cursor = cursor;
  HostWindowSetCursor(static_cast<HostCursor*>(cursor));
}

// ---- The child window -------------------------------------------------------

void WindowSetChild(classWindow& window, classWindow* child) {
  CriticalSectionGuard lock(LayerLock);
  // The old child's area is redrawn without it and the new child's area with it; null entries are
  // skipped.
  for (classWindow* w : {window.child, child}) {
    if (!w || !window.layer_manager) continue;
    const SurfaceRect r = w->ChildRect();
    LayerManagerInvalidate(*window.layer_manager, r.left, r.top, r.right, r.bottom);
  }
  window.child = child;
}

void WindowUpdateTextInput(classWindow& window) {
  SurfaceRect r;
  {
    CriticalSectionGuard lock(LayerLock);
    // Without a child, text input stops.
    if (!window.child) {
      HostTextInputStop();
      return;
    }
    // The caret rectangle is copied under the lock, so the host calls below run without it.
    r = window.child->ChildCaretRect();
  }
  const int gw = window.present_surface.width, gh = window.present_surface.height;
  const PictureArea area = PresenterPictureArea();
  int x0 = r.left, y0 = r.top, x1 = r.right, y1 = r.bottom;
  // Both corners go from game to client coordinates through the presenter's picture area, so the
  // input method's box sits over the child's caret.
  GameToClientPoint(area, gw, gh, &x0, &y0);
  GameToClientPoint(area, gw, gh, &x1, &y1);
  HostTextInputStart({x0, y0, x1, y1});
}

// ---- Hooks ----------------------------------------------------------------

bool WindowAddHook(classWindow& window, classWindowMessageHook* hook) {
  // A null or an already added hook is refused, and false also means that every slot is taken.
  if (!hook) return false;
  CriticalSectionGuard lock(window.hook_lock);
  for (classWindowMessageHook* h : window.hooks)
    if (h == hook) return false;
  for (int i = 0; i < kWindowHookSlots; ++i) {
    if (!window.hooks[i]) {
      window.hooks[i] = hook;
      // hook_count is one past the highest used slot: slots 0 and 2 in use give 3.
      // WindowNotifyHooks stops there.
      window.hook_count = std::max(window.hook_count, i + 1);
      return true;
    }
  }
  return false;
}

void WindowRemoveHook(classWindow& window, classWindowMessageHook* hook) {
  if (!hook) return;
  CriticalSectionGuard lock(window.hook_lock);
  bool found = false;
  for (auto& h : window.hooks) {
    if (h == hook) {
      h = nullptr;
      found = true;
    }
  }
  // Removing a hook that is not present changes nothing and posts nothing.
  if (!found) return;
  int n = 0;
  for (int i = 0; i < kWindowHookSlots; ++i)
    if (window.hooks[i]) n = i + 1;
  window.hook_count = n;
  HostPostMessage(MSG_HOOK_REMOVED, 0, 0);
}

void WindowNotifyHooks(classWindow& window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  CriticalSectionGuard lock(window.hook_lock);
  // Handlers run while hook_lock is held, and empty slots below hook_count are skipped.
  for (int i = 0; i < window.hook_count && i < kWindowHookSlots; ++i)
    if (classWindowMessageHook* h = window.hooks[i]) h->HandleMessage(window, message, wParam, lParam);
}

bool WindowHasHookKind(classWindow& window, uint32_t kind) {
  CriticalSectionGuard lock(window.hook_lock);
  for (classWindowMessageHook* h : window.hooks)
    if (h && h->kind == kind) return true;
  return false;
}

// ---- Render, present, tick --------------------------------------------------

void (*FrameTimingSink)(const FrameTiming& timing) = nullptr;

namespace {
// The last composition of this thread's WindowRender, for FrameTimingSink.
thread_local std::chrono::steady_clock::time_point t_composed_at;
// -1 means nothing was composed this tick. WindowFrameTick resets it to -1 and reports timing only
// if a render composed.
thread_local std::chrono::steady_clock::duration t_compose_time{-1};

uint32_t Micros(std::chrono::steady_clock::duration d) {
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
}
}  // namespace

bool WindowComposeLayers(classWindow& window, classGraphicLayerManager& m, const SurfaceRect& clip, uint32_t flags) {
  // Under skip_no_draw the area is not cleared to white before composing.
  if (!theAppState.skip_no_draw && clip.right > clip.left && clip.bottom > clip.top)
    SurfaceFillRect(&window.compose_surface, clip, kWhite);
  return LayerManagerCompose(m, window.compose_surface, clip, INT32_MAX, INT32_MIN, flags);
}

bool WindowComposeLayersLocked(classWindow& window, classGraphicLayerManager& m, const SurfaceRect& clip) {
  CriticalSectionGuard lock(LayerLock);
  return WindowComposeLayers(window, m, clip, 0);
}

bool WindowRender(classWindow& window) {
  // Returns false when the window is destroyed, held by a transition or set not to paint.
  if (window.destroyed || window.drawing_held || window.paint_off) return false;
  // Skipping without drawing composes nothing: the dirty rectangle is left
  // to grow, so the first frame after the skip shows all that changed
  // meanwhile (the redraw of a loaded game too) instead of the old picture.
  if (theAppState.skip_no_draw) return true;
  if (g_rendering.exchange(true)) return true;
  classGraphicLayerManager* m = window.layer_manager.get();
  // Without a layer manager the rectangle is empty and nothing is drawn. The dirty rectangle is
  // clamped to the surface: (-5, 0, 900, 600) on an 800 × 600 surface becomes (0, 0, 800, 600).
  SurfaceRect r = m ? LayerManagerTakeDirty(*m) : SurfaceRect{};
  int32_t gw = window.compose_surface.width, gh = window.compose_surface.height;
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, gw);
  r.bottom = std::min(r.bottom, gh);
  if (m && r.right > r.left && r.bottom > r.top) {
    // Clock reads happen only when a timing sink is set.
    const auto compose_start = FrameTimingSink ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    WindowComposeLayers(window, *m, r, LayerWindowComposeFlags());
    if (FrameTimingSink) {
      t_composed_at = std::chrono::steady_clock::now();
      t_compose_time = t_composed_at - compose_start;
    }
    if (window.auto_region) {
      HostWindowShape shape = MakeColorKeyRegion(window);
      // An empty shape leaves the window's previous shape in place.
      if (!shape.Empty()) HostWindowSetShape(std::move(shape));
    }
    // Only the dirty rectangle is copied. The child is painted on present_surface alone, so
    // compose_surface keeps only the layers.
    SurfaceBlt(&window.present_surface, r.left, r.top, &window.compose_surface, r.left, r.top, r.right, r.bottom, 0);
    if (window.child) window.child->ChildPaint(window.present_surface, r);
    if (theAppState.vblank_flag) WaitVerticalBlank();
    PresentRect pr{r.left, r.top, r.right, r.bottom};
    WindowPresent(window, &pr);
    FrameCheckCompare(window, "render");
  }
  // Cleared so that the next WindowRender can draw.
  g_rendering = false;
  return true;
}

bool WindowRenderLocked(classWindow& window) {
  CriticalSectionGuard lock(LayerLock);
  return WindowRender(window);
}

void WindowPresent(classWindow& window, const PresentRect* rect) {
  if (window.destroyed) return;
  // A null rectangle means the whole present surface.
  PresentRect r = rect ? *rect : PresentRect{0, 0, window.present_surface.width, window.present_surface.height};
  if (r.left == r.right && r.top == r.bottom) return;
  if (!Direct3DIsActive()) return;
  CriticalSectionGuard lock(LayerLock);  // the presenter takes the rectangle under it
  // present_rect grows as a union until WindowPresenterPass clears it after a draw.
  window.present_rect = UnionRect(window.present_rect, r);
  D3DPresenterUploadRect(window.present_surface, r);
}

void WindowSetAutoRegionMode(classWindow& window, bool on) {
  window.auto_region = on;
  // Turning the mode off clears the shape at once. Turning it on invalidates everything, so the
  // next render builds a shape from the full picture.
  if (!on) {
    HostWindowSetShape({});
    return;
  }
  CriticalSectionGuard lock(LayerLock);
  if (window.layer_manager) LayerManagerInvalidateAll(*window.layer_manager);
}

HostWindowShape MakeColorKeyRegion(const classWindow& window) {
  const classSurface& s = window.compose_surface;
  // With no pixels or an empty surface the shape is empty.
  if (!s.colourBits || s.width <= 0 || s.height <= 0) return {};
  constexpr uint32_t kRgb = 0xFFFFFF;
  const uint32_t key = s.colourBits[0] & kRgb;  // the first pixel of the bottom-up rows
  HostWindowShape shape{s.width, s.height, std::vector<uint8_t>(static_cast<size_t>(s.width) * s.height)};
  bool any = false;
  for (int32_t y = 0; y < s.height; ++y) {
    // Rows are read bottom-up, so shape row 0 is the picture's top row. Pixels whose colour equals
    // the key are outside the shape; if every pixel matches, the result is empty.
    const uint32_t* row = s.colourBits + static_cast<size_t>(s.height - 1 - y) * s.width;
    uint8_t* out = shape.inside.data() + static_cast<size_t>(y) * s.width;
    for (int32_t x = 0; x < s.width; ++x) {
      out[x] = (row[x] & kRgb) != key;
      any = any || out[x];
    }
  }
  return any ? shape : HostWindowShape{};
}

bool TickWindow(classWindow& window, uint32_t elapsed_ms) {
  if (window.destroyed || !window.layer_manager) return false;
  classGraphicLayerManager& m = *window.layer_manager;
  bool changed = LayerManagerUpdate(m, elapsed_ms);
  // A dirty area that is still left counts as a change, so the tick renders it even when no layer
  // moved.
  return changed || (m.dirty.right > m.dirty.left && m.dirty.bottom > m.dirty.top);
}

// ---- Points and skipping -----------------------------------------------------

void WindowToGamePoint(classWindow& window, int32_t* x, int32_t* y) {
  // A null pointer leaves both values as they are.
  if (!x || !y) return;
  int gw = window.present_surface.width, gh = window.present_surface.height;
  int px = *x, py = *y;
  ClientToGamePoint(PresenterPictureArea(), gw, gh, &px, &py);
  *x = px;
  *y = py;
}

void WindowGetCursorPos(classWindow& window, int32_t* x, int32_t* y) {
  if (!x || !y) return;
  int px = 0, py = 0;
  HostGetCursorPos(&px, &py);
  *x = px;
  *y = py;
  WindowToGamePoint(window, x, y);
}

void WindowSetCursorPos(classWindow& window, int32_t x, int32_t y) {
  const PictureArea area = PresenterPictureArea();
  const int gw = window.present_surface.width, gh = window.present_surface.height;
  int px = x, py = y;
  GameToClientPoint(area, gw, gh, &px, &py);
  // In a picture smaller than the game some game pixels hold no client
  // point: the client point before reads back the nearest game point below
  // and stays inside the picture at its right and bottom edges.
  int bx = px, by = py;
  ClientToGamePoint(area, gw, gh, &bx, &by);
  // For example, if client point px reads back as game column x + 1, px moves one to the left.
  if (bx > x) --px;
  if (by > y) --py;
  HostSetCursorPos(px, py);
}

bool WindowSkipRequested(classWindow& window) {
  AppState& app = theAppState;
  bool skip = KeyListIsDown(app.skip_held_keys, KeyDown) || app.skip_mode.load() ||
              (!app.auto_mode.load() && (window.decide.Pending() || window.left_button.Pending()));
  // Held skip keys, skip mode, or (outside auto mode) a pending decide key or left click ask for a
  // skip. Any of these works only while skip_allowed is nonzero.
  return skip && window.skip_allowed.load() != 0;
}

// ---- Window and full screen ---------------------------------------------------

void SetFullScreen(classWindow& window, bool on) {
  AppState& app = theAppState;
  if (Direct3DIsActive()) {
    // With Direct3D the presenter switches the mode, and the window is not invalidated here.
    D3DPresenterRequestFullScreen(on);
    return;
  }
  if (on) {
    if (DisplayModeFullScreen(app.full_screen_width, app.full_screen_height)) {
      app.full_screen = true;
    } else {
      // If the display mode cannot be set, the call goes back to window mode, so invalidation
      // happens both there and below.
      SetFullScreen(window, false);
    }
  } else if (DisplayModeRestore()) {
    // The window style is applied only if the display mode was restored.
    ApplyWindowStyle(window, false);
  }
  if (window.layer_manager) {
    CriticalSectionGuard lock(LayerLock);
    LayerManagerInvalidateAll(*window.layer_manager);
  }
}

void ApplyWindowStyle(classWindow& window, bool full_screen) {
  AppState& app = theAppState;
  if (full_screen) {
    app.full_screen = true;
    return;
  }
  // The stored window size is applied only when both sides are positive. The window is then
  // centred and shown.
  if (app.window_width > 0 && app.window_height > 0) {
    window.client_width = app.window_width;
    window.client_height = app.window_height;
    HostWindowSetClientSize(app.window_width, app.window_height);
  }
  app.letterbox_x = 0;
  app.letterbox_y = 0;
  HostWindowCenter();
  HostWindowShow(true);
  app.full_screen = false;
}

void ShowMainWindow(classWindow&, bool show) { HostWindowShow(show); }

// ---- The loop ------------------------------------------------------------------

void WindowFrameTick(classWindow& window, uint32_t elapsed_ms) {
  const auto start = FrameTimingSink ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
  // Without this reset, a compose time from an earlier tick would be reported for a tick that drew
  // nothing.
  t_compose_time = std::chrono::steady_clock::duration{-1};
  {
    CriticalSectionGuard lock(LayerLock);
    // The frame count rises on every tick, even when nothing is rendered.
    FrameSync.frameCount.fetch_add(1);
    if (TickWindow(window, elapsed_ms)) WindowRender(window);
  }
  // The pass runs outside the lock and takes it only to clear present_rect.
  WindowPresenterPass(window);
  if (!FrameTimingSink || t_compose_time.count() < 0) return;
  const auto presented = std::chrono::steady_clock::now();
  // Reports three times in microseconds: the whole tick up to presentation, the composition, and
  // the time from the end of composition to presentation.
  FrameTimingSink(FrameTiming{Micros(presented - start), Micros(t_compose_time), Micros(presented - t_composed_at)});
}

void WindowPresenterPass(classWindow& window) {
  if (!Direct3DIsActive() || window.paint_off) return;
  if (D3DPresenterDrawPass()) {
    CriticalSectionGuard lock(LayerLock);  // WindowPresent adds to it under the lock
    // present_rect is cleared only after a successful draw pass; otherwise it keeps growing.
    window.present_rect = PresentRect{};
    FrameCheckComparePicture(window, "presented");
  }
  if (D3DPresenterDeviceRenewed()) {
    D3DPresenterSetDeviceRenewed(false);
    bool fs = D3DPresenterIsFullScreen();
    // The window style is reapplied when the program was in full screen or the renewed presenter
    // is.
    if (theAppState.full_screen || fs) ApplyWindowStyle(window, fs);
    // In or out of full screen the picture has another place.
    if (HostTextInputActive()) WindowUpdateTextInput(window);
  }
}

int WindowMessageLoop(classWindow& window) {
  uint32_t last = TickMs();
  for (;;) {
    HostMessage msg;
    if (HostPeekMessage(&msg)) {
      // The wParam of WM_QUIT becomes the loop's return value.
      if (msg.message == win::WM_QUIT) return static_cast<int>(msg.wParam);
      HostDispatchMessage(msg);
      // Every waiting message is handled before a frame tick.
      continue;
    }
    if (HostMessageLoopEnded()) return 0;
    // The frame period since the last tick, cut short by a message from
    // another thread: a thread that sends waits for no frame to pass.
    uint32_t interval = FrameSync.interval.load();
    uint32_t waited = ClockIsVirtual() ? 0 : TickMs() - last;  // a virtual clock sleeps the whole period
    // A message that arrives during the wait is handled first, without a tick. With interval 16
    // and 10 ms waited, the wait lasts at most 6 ms.
    if (waited < interval && HostWaitMessage(interval - waited)) continue;
    uint32_t now = TickMs();
    // Unsigned subtraction keeps elapsed correct even when TickMs wraps around.
    uint32_t elapsed = now - last;
    last = now;
    WindowFrameTick(window, elapsed);
  }
}
