// Windows and message hooks: classWindow (the game's window with its three
// surfaces, its layer manager, the input counters and 16 hook slots), the
// private messages of the main window, render and present, the frame tick
// and the UI thread's message loop.
//
// Threads. The window procedure, the loop and every hook's HandleMessage
// run on the UI thread. The game thread reads the input counters, changes
// the layers under LayerLock, renders (WindowRender under LayerLock) and
// adds and removes hooks; it talks to the window only by HostSendMessage /
// HostPostMessage, never while holding LayerLock.
//
// Hooks. A hook sees every message the window procedure does not answer at
// once, in slot order. Dispatch and removal take the hook lock, so once
// WindowRemoveHook has returned, the hook is not being called and may be
// destroyed. HandleMessage must not send messages; it may take LayerLock
// (a choice waiter shows its hover sprites), so the lock order is hook lock
// before LayerLock: the game thread never adds or removes a hook while it
// holds LayerLock. WM_DESTROY (also
// passed by a skip key, the skip and auto modes and loads) ends the wait in
// progress.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "base/app_state.h"
#include "graphics/blit.h"
#include "graphics/layer.h"
#include "graphics/surface.h"
#include "platform/present.h"
#include "platform/sync.h"
#include "platform/win_codes.h"
#include "platform/window.h"

class classWindow;

// Private messages of the main window.
constexpr uint32_t MSG_WINDOW_ATTACH = 0x8001;
constexpr uint32_t MSG_WINDOW_DETACH = 0x8002;
constexpr uint32_t MSG_SAVE_MENU = 0x8003;
constexpr uint32_t MSG_LOAD_MENU = 0x8004;
constexpr uint32_t MSG_FONT_MENU = 0x8005;
constexpr uint32_t MSG_HOOK_REMOVED = 0x8007;
constexpr uint32_t MSG_MOVIE_CREATE = 0x8008;
constexpr uint32_t MSG_MOVIE_RELEASE = 0x8009;
constexpr uint32_t MSG_CONFIRM = 0x800A;  // wParam caption, lParam text (Shift-JIS, zero-ended); 1 for OK
constexpr uint32_t MSG_CURSOR_SHOW = 0x800B;
constexpr uint32_t MSG_CURSOR_HIDE = 0x800C;
constexpr uint32_t MSG_SYSTEM_DATA_WRITE = 0x800D;
constexpr uint32_t MSG_ALREADY_DATA_WRITE = 0x800E;
constexpr uint32_t MSG_SAVE_FILE_DIALOG = 0x800F;
constexpr uint32_t MSG_NOTICE = 0x8010;  // as MSG_CONFIRM with an OK button
constexpr uint32_t MSG_ASK = 0x8011;     // Yes and No; 1 for Yes
// lParam: the client size wanted (LOWORD width, HIWORD height); ignored in
// full screen.
constexpr uint32_t MSG_WINDOW_SIZE_SET = 0x8013;
constexpr uint32_t MSG_HIDE_TEXT_WINDOW = 0x8064;
constexpr uint32_t MSG_DEVICE_RESET = 0x8066;

// The movie player's decoder state, made at MSG_MOVIE_CREATE and released at
// MSG_MOVIE_RELEASE (wParam: its generation) on the UI thread. The movie
// player installs them (audio/movie.cpp); unset, the messages do nothing.
extern uintptr_t (*WindowMovieCreate)();
extern void (*WindowMovieRelease)(uintptr_t generation);
// Called on the UI thread each time a window is made; the choice waiter
// installs it (script/selecter.cpp) to forget the item the pointer rested on.
extern void (*WindowCreatedHook)();

// Menu commands the shell sends itself.
constexpr uint32_t IDM_FULL_SCREEN = 40005;
constexpr uint32_t IDM_WINDOW_MODE = 40006;
constexpr uint32_t IDM_EXIT = 40010;
constexpr uint32_t IDM_RETURN_TO_TITLE = 40023;

// lParam of WM_CONTEXTMENU asked for from the keyboard.
constexpr intptr_t kContextMenuFromKeyboard = -1;

constexpr int kWindowHookSlots = 16;
constexpr uint32_t kHookKindMovie = 1;
constexpr uint32_t kHookKindSelecter = 2;

class classWindowMessageHook {
 public:
  explicit classWindowMessageHook(uint32_t kind) : kind(kind) {}
  virtual ~classWindowMessageHook() = default;
  uint32_t kind;
  // UI thread, under the hook lock (see above). The result is not used.
  virtual void HandleMessage(classWindow& window, uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
};

// A key or button: held now, presses counted by the UI thread, and the
// count the game thread has already taken (game thread only).
struct InputCounter {
  std::atomic<bool> held{false};
  std::atomic<uint32_t> count{0};
  uint32_t taken = 0;
  // Whether a press has arrived that the game thread has not taken.
  bool Pending() const { return count.load() != taken; }
  // The game thread takes every press so far.
  void Take() { taken = count.load(); }
};

class classWindow {
 public:
  classWindow();
  virtual ~classWindow();
  classWindow(const classWindow&) = delete;
  classWindow& operator=(const classWindow&) = delete;

  // The window procedure: every message of the window goes through it.
  virtual intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam);
  // Creates the window (hidden) at the client size, the three surfaces at
  // the game size (white), and the presenter's frame size. False when the
  // window cannot be made.
  virtual bool Create();
  // Destroys the window (WM_DESTROY goes through the window procedure).
  virtual bool Destroy();

  // A child window's part (the text box laid over the game picture). UI
  // thread, under LayerLock. Takes an input message meant for the child
  // (points in the parent's client area): true when the child used it,
  // and then neither the parent nor its hooks see it.
  virtual bool ChildInput(classWindow& parent, uint32_t message, uintptr_t wParam, intptr_t lParam);
  // Draws the child over the parent's present picture, within clip (game
  // coordinates).
  virtual void ChildPaint(classSurface& target, const SurfaceRect& clip);
  // Where the child lies on the game screen (empty for a window that is
  // no child).
  virtual SurfaceRect ChildRect() const;
  // Where the typing goes on in the child (the input method shows its
  // candidates beside it); the child's whole rectangle unless it says.
  virtual SurfaceRect ChildCaretRect() const;

  bool exists = false;
  uint32_t style = 0x80000000u;  // WS_POPUP
  uint32_t ex_style = 0x00000080u;  // WS_EX_TOOLWINDOW
  int32_t client_width = 640;
  int32_t client_height = 480;
  int32_t x = 0;
  int32_t y = 0;
  std::string title;  // Shift-JIS
  bool resizable = false;
  // Drawing is held: no render shows anything new while set. Set by a
  // transition or an effect while it draws, by DrawStop, while a selection
  // builds its cases, while text is typed at once, and while the history
  // view or a movie owns the screen.
  std::atomic<bool> drawing_held{false};
  // At every render the window takes the shape of the picture's colour key
  // (WindowSetAutoRegionMode).
  std::atomic<bool> auto_region{false};
  std::atomic<bool> in_menu{false};  // a pop-up menu is open (written by the UI thread)
  std::atomic<int32_t> skip_allowed{0};  // effects may be cut short
  std::atomic<bool> cursor_hidden{false};  // set by the UI thread, read by a movie
  // The cursor shown over the window (null: the system arrow); the normal
  // cursor of AppState when the window is made.
  std::atomic<CursorHandle> cursor{nullptr};
  // The window laid over this one (the text box); null when none. Changed
  // by the child's owner under LayerLock, which then sends
  // MSG_WINDOW_ATTACH or MSG_WINDOW_DETACH so that text input follows.
  classWindow* child = nullptr;
  PresentRect present_rect;  // presented since the presenter last drew (LayerLock)
  classSurface present_surface;  // the picture shown
  classSurface compose_surface;  // the layers are composed into it
  classSurface third_surface;    // kept for transitions
  // Replaced by the game thread at every run, under LayerLock.
  std::unique_ptr<classGraphicLayerManager> layer_manager;

  CriticalSection hook_lock;
  std::array<classWindowMessageHook*, kWindowHookSlots> hooks{};
  int32_t hook_count = 0;  // one past the highest slot in use

  InputCounter decide;
  InputCounter window_erase;
  InputCounter left_button;
  InputCounter right_button;
  InputCounter middle_button;
  std::atomic<int32_t> wheel_notches{0};

  std::atomic<bool> paint_off{false};  // a movie plays
  std::atomic<bool> destroyed{false};

 protected:
  // What the system does with a message nobody answered: WM_CLOSE destroys
  // the window; the Menu key (on release) and Shift+F10 ask for the context
  // menu (WM_CONTEXTMENU from the keyboard).
  intptr_t DefaultProc(uint32_t message, uintptr_t wParam, intptr_t lParam);
};

// UI thread: the window's cursor becomes `cursor`, shown at once.
void WindowSetCursor(classWindow& window, CursorHandle cursor);

// Lays a child window over the window or takes it off (null), under
// LayerLock, and marks the child's place for the next render. The caller
// then sends MSG_WINDOW_ATTACH or MSG_WINDOW_DETACH (without holding
// LayerLock).
void WindowSetChild(classWindow& window, classWindow* child);
// UI thread: text input is on while a child lies over the window, at the
// child's place (MSG_WINDOW_ATTACH and MSG_WINDOW_DETACH call it).
void WindowUpdateTextInput(classWindow& window);

// Hooks. Add: false when already in a slot or all 16 are taken. Remove:
// clears the hook's slot (nothing when absent) and posts MSG_HOOK_REMOVED.
bool WindowAddHook(classWindow& window, classWindowMessageHook* hook);
void WindowRemoveHook(classWindow& window, classWindowMessageHook* hook);
// Calls every hook with the message (the hooks' notification: WM_DESTROY
// ends the wait in progress).
void WindowNotifyHooks(classWindow& window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Whether a hook of that kind is registered.
bool WindowHasHookKind(classWindow& window, uint32_t kind);

// Composes every layer of the manager into the window's compose surface
// within the clip, over the white the window's surfaces are made in: where
// no layer draws any more (a page fed, a layer hidden or deleted) the
// screen is white again instead of keeping the old picture. Nothing is
// drawn while skipping without drawing. The caller holds LayerLock. False
// when the clip is empty.
bool WindowComposeLayers(classWindow& window, classGraphicLayerManager& m, const SurfaceRect& clip, uint32_t flags);
bool WindowComposeLayersLocked(classWindow& window, classGraphicLayerManager& m, const SurfaceRect& clip);  // flags 0

// Composes the dirty rectangle into the compose surface, copies it to the
// present surface and presents it. False when destroyed, during a
// transition or with painting off; true at once when already rendering or
// while skipping without drawing (the dirty rectangle is then kept).
bool WindowRender(classWindow& window);
bool WindowRenderLocked(classWindow& window);  // under LayerLock
// Hands a rectangle of the present surface to the presenter (null: the
// whole screen).
void WindowPresent(classWindow& window, const PresentRect* rect);
// The auto-region mode: on, every render gives the window the shape of the
// composed picture's colour key (the whole picture is looked at again at
// the next render); off, the window is a rectangle again. Any thread.
void WindowSetAutoRegionMode(classWindow& window, bool on);
// The shape of the compose surface: every pixel whose colour differs from
// the key, the colour of the bottom-left pixel. Empty when every pixel has
// the key's colour (no shape is built). Under LayerLock.
HostWindowShape MakeColorKeyRegion(const classWindow& window);

// Advances the layers by the elapsed time; true when something changed.
bool TickWindow(classWindow& window, uint32_t elapsed_ms);

// A client point to a game point (full-screen letterbox and scale; a
// minimised window or a zero size never divides by zero).
void WindowToGamePoint(classWindow& window, int32_t* x, int32_t* y);
// The pointer's game point.
void WindowGetCursorPos(classWindow& window, int32_t* x, int32_t* y);
// Moves the pointer to a game point: to the first client point inside that
// game pixel, so that WindowGetCursorPos reads the same point back in a
// scaled window or in full screen. A game pixel that no client point falls
// in (a picture smaller than the game) reads back as the nearest point
// below it.
void WindowSetCursorPos(classWindow& window, int32_t x, int32_t y);
// Whether an effect may end early now: the skip-allowed flag, when a
// skip-held key is down, skip mode is on, or (outside automatic play) a
// decide press or a left click has arrived that the game thread has not
// taken.
bool WindowSkipRequested(classWindow& window);

// Switches between the window and full screen (through the presenter; the
// frame tick applies the window style once the switch is done).
void SetFullScreen(classWindow& window, bool on);
// Lays the window out for full screen or the window mode (client size from
// the application state's window size, centred, letterbox 0).
void ApplyWindowStyle(classWindow& window, bool full_screen);
void ShowMainWindow(classWindow& window, bool show);

// One pass of the frame tick: under LayerLock, count the frame and advance
// and render the window; then the presenter's pass.
void WindowFrameTick(classWindow& window, uint32_t elapsed_ms);
// How long the parts of one frame the tick drew took, in microseconds:
// from the start of the tick to the presented frame, the composition of
// the layers within it, and what follows the composition (the copy to the
// present surface, the upload and the presenter's pass).
struct FrameTiming {
  uint32_t total_us = 0;
  uint32_t compose_us = 0;
  uint32_t upload_us = 0;
};
// Receives the timing of every frame the tick composed, on the UI thread
// (bench/ measures frame times with it); null, the default: nothing is
// measured. Set before the window's loop starts.
extern void (*FrameTimingSink)(const FrameTiming& timing);
// The presenter's part of the pass: draw when due, and lay the window out
// once a full-screen switch has been done.
void WindowPresenterPass(classWindow& window);
// The UI thread's message loop until WM_QUIT; answers its wParam. Between
// messages it sleeps one frame period and runs the frame tick.
int WindowMessageLoop(classWindow& window);
