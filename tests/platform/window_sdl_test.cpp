// A smoke test of the SDL backend on a virtual X display. The test program
// runs itself again under xvfb-run with only the child test selected; it is
// skipped where xvfb-run is missing or cannot start a display.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "game/file_dialog.h"
#include "game/text_box.h"
#include "graphics/cursor_files.h"
#include "graphics/frame_sync.h"
#include "graphics/presenter.h"
#include "platform/cursor.h"
#include "platform/drawn_box.h"
#include "platform/files.h"
#include "platform/glyph.h"
#include "platform/menu.h"
#include "platform/msgbox.h"
#include "platform/present.h"
#include "platform/termination.h"
#include "platform/window.h"
#include "scratch_dir.h"
#include "shell/cursors.h"
#include "shell/main_window.h"
#include "x_screen.h"
#include "xvfb_child.h"

#if ZUVO_HAVE_SDL2
#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/sdl/sdl_input.h"
#if ZUVO_HAVE_XLIB
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif
#endif

namespace {

#if ZUVO_HAVE_SDL2
struct Seen {
  std::vector<HostMessage> messages;
  bool Has(uint32_t message) const {
    for (const auto& m : messages)
      if (m.message == message) return true;
    return false;
  }
  const HostMessage* Find(uint32_t message) const {
    for (const auto& m : messages)
      if (m.message == message) return &m;
    return nullptr;
  }
};

void PumpAll() {
  HostMessage m;
  while (HostPeekMessage(&m)) HostDispatchMessage(m);
}

void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

void PushKey(SDL_Keycode key) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = key;
  SDL_PushEvent(&e);
}

// The window made last (a window made again gets a new id).
SDL_Window* TheSdlWindow() {
  for (Uint32 id = 64; id > 0; --id)
    if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
  return nullptr;
}

// What a test's host window has besides its size.
struct HostWindowSetup {
  std::string caption;  // Shift-JIS
  bool resizable = false;
  // Installed before the window is made, so that it sees WM_CREATE.
  HostWindowProc proc;
  VideoBackendKind backend = VideoBackendKind::kSdl;  // kAuto must choose SDL too
};

// Starts the SDL backend and makes a hidden host window of width x height;
// CloseHostWindow ends both.
void CreateHostWindow(int width, int height, const HostWindowSetup& setup = {}) {
  ASSERT_TRUE(VideoInit(setup.backend));
  ASSERT_STREQ(VideoBackendName(), "sdl");
  HostSetWindowProc(setup.proc);
  HostWindowDesc d;
  d.client_width = width;
  d.client_height = height;
  d.caption = setup.caption;
  d.resizable = setup.resizable;
  ASSERT_TRUE(HostWindowCreate(d));
}

// As CreateHostWindow, then shown with a presenter of its size, and the
// messages that brings taken.
void OpenHostWindow(int width, int height, const HostWindowSetup& setup = {}) {
  ASSERT_NO_FATAL_FAILURE(CreateHostWindow(width, height, setup));
  HostWindowShow(true);
  ASSERT_TRUE(PresenterCreate(width, height));
  PumpAll();
}

void CloseHostWindow() {
  HostWindowDestroy();
  VideoQuit();
}

// The main window of a 320 x 240 game on the SDL backend, made and shown;
// CloseGameWindow ends it and the backend.
void OpenGameWindow() {
  theAppState.SetDefaults(nullptr);
  theAppState.game_width = 320;
  theAppState.game_height = 240;
  ASSERT_TRUE(VideoInit(VideoBackendKind::kSdl));
  MainWindowInstall();
  theMainWindow.client_width = 320;
  theMainWindow.client_height = 240;
  ASSERT_TRUE(theMainWindow.Create());
}
void CloseGameWindow() {
  theMainWindow.Destroy();
  VideoQuit();
  theMainWindow.destroyed = false;
}
#endif

TEST(WindowSdlSmoke, RunsUnderXvfb) {
  if (!InXvfbChild()) return RunUnderXvfb("WindowSdlSmoke.RunsUnderXvfb");
#if ZUVO_HAVE_SDL2
  XvfbChildStarted();
  BoxCapture boxes;  // no real box may wait for a user here
  Seen seen;
  HostWindowSetup setup;
  setup.caption = "\x83\x51\x81\x5B\x83\x80";  // ゲーム
  setup.proc = [&](uint32_t message, uintptr_t wParam, intptr_t lParam) -> intptr_t {
    seen.messages.push_back({message, wParam, lParam});
    return message == win::WM_APP + 1 ? 77 : 0;
  };
  setup.backend = VideoBackendKind::kAuto;
  ASSERT_NO_FATAL_FAILURE(CreateHostWindow(320, 240, setup));
  EXPECT_TRUE(seen.Has(win::WM_CREATE));
  HostWindowShow(true);
  PumpAll();
  EXPECT_TRUE(seen.Has(win::WM_SIZE));

  SDL_Window* window = TheSdlWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(window), "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0");  // UTF-8 at the edge
  int w = 0, h = 0;
  HostWindowGetClientSize(&w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);

  // The frame reaches the screen.
  ASSERT_TRUE(PresenterCreate(320, 240));
  std::vector<uint32_t> frame(320 * 240, 0x336699);
  PresenterUploadRect(frame, {0, 0, 320, 240});
  EXPECT_TRUE(PresenterTick());
  EXPECT_EQ(PresenterPresentCount(), 1u);

  // SDL events arrive as window messages.
  seen.messages.clear();
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_RETURN;
  e.key.repeat = 1;
  Push(e);
  e = {};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 10;
  e.button.y = 20;
  Push(e);
  e = {};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = -1;
  Push(e);
  e = {};
  e.type = SDL_QUIT;
  Push(e);
  PumpAll();
  const HostMessage* key = seen.Find(win::WM_KEYDOWN);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->wParam, win::VK_RETURN);
  EXPECT_NE(static_cast<uint32_t>(key->lParam) & 0x40000000u, 0u);  // a repeat
  const HostMessage* click = seen.Find(win::WM_LBUTTONDOWN);
  ASSERT_NE(click, nullptr);
  EXPECT_EQ(click->wParam & win::MK_LBUTTON, win::MK_LBUTTON);
  EXPECT_EQ(click->lParam, MakeLParam(10, 20));
  const HostMessage* wheel = seen.Find(win::WM_MOUSEWHEEL);
  ASSERT_NE(wheel, nullptr);
  EXPECT_EQ(WheelDelta(wheel->wParam), -120);
  EXPECT_EQ(wheel->lParam, MakeLParam(10, 20));
  EXPECT_TRUE(seen.Has(win::WM_CLOSE));

  // A send from another thread is answered by the loop.
  std::atomic<bool> done{false};
  intptr_t answer = 0;
  std::thread game([&] {
    answer = HostSendMessage(win::WM_APP + 1, 0, 0);
    done = true;
  });
  while (!done) PumpAll();
  game.join();
  EXPECT_EQ(answer, 77);

  // Desktop full screen and back.
  PresenterRequestFullScreen(true);
  PresenterTick();
  EXPECT_TRUE(HostWindowIsFullScreen());
  for (int i = 0; i < 20; ++i) {
    PumpAll();
    SDL_Delay(10);
  }
  PictureArea area = PresenterPictureArea();
  EXPECT_GE(area.x, 0);
  EXPECT_GE(area.y, 0);
  PresenterUploadRect(frame, {0, 0, 1, 1});
  EXPECT_TRUE(PresenterTick());
  PresenterRequestFullScreen(false);
  PresenterTick();
  EXPECT_FALSE(HostWindowIsFullScreen());

  EXPECT_FALSE(HostDisplayModes().empty());
  DisplayMode desktop = HostDesktopMode();
  EXPECT_EQ(desktop.width, 1024);
  EXPECT_EQ(desktop.height, 768);

  seen.messages.clear();
  CloseHostWindow();
  EXPECT_TRUE(seen.Has(win::WM_DESTROY));
  EXPECT_EQ(boxes.Count(), 0u);
#endif
}

}  // namespace

// ---- The display ----

namespace {

#if ZUVO_HAVE_SDL2
// A message sent to the window `gone`, which has closed, on the
// connection `d`: the display refuses it, and the refusal waits on the
// connection until it is read.
void SendToAClosedWindow(Display* d) {
  const Window gone = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 8, 8, 0, 0, 0);
  XDestroyWindow(d, gone);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = gone;
  e.xclient.format = 32;
  XSendEvent(d, gone, False, NoEventMask, &e);
  XFlush(d);
}
#endif

}  // namespace

// A thread that posts an event wakes the window's loop with a message to
// one of the game's windows; a window that closes meanwhile (a box
// answered, the game ending) makes the display refuse the message, and the
// refusal is read whenever the connection is next read: while the game
// runs, or as the backend closes its connections. Neither ends the game:
// this child process runs on to its end and passes, where Xlib's own
// handler would end it with status 1.
TEST(WindowSdlSmoke, AMessageToAWindowJustClosedEndsNothing) {
  if (!InXvfbChild()) return RunUnderXvfb("WindowSdlSmoke.AMessageToAWindowJustClosedEndsNothing");
#if ZUVO_HAVE_SDL2
  XvfbChildStarted();
  for (int round = 0; round < 2; ++round) {
    ASSERT_NO_FATAL_FAILURE(OpenHostWindow(64, 48));
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(TheSdlWindow(), &info));
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    Display* d = info.info.x11.display;
    // Read while the game runs.
    SendToAClosedWindow(d);
    XSync(d, False);
    PumpAll();
    // Read as the backend closes.
    HostWindowDestroy();
    SendToAClosedWindow(d);
    VideoQuit();
  }
  // The game can still start its window: nothing of the display was taken
  // to be lost.
  ASSERT_NO_FATAL_FAILURE(OpenHostWindow(64, 48));
  EXPECT_TRUE(HostWindowIsVisible());
  CloseHostWindow();
#endif
}

// ---- Typing and cursors in the real window ----

namespace {

// The player types into the game's text box through SDL's text events (an
// input method's composition first), and the game's cursor file is shown.
TEST(WindowSdlSmoke, TypesIntoTheTextBoxAndShowsTheGamesCursor) {
  if (!InXvfbChild()) return RunUnderXvfb("WindowSdlSmoke.TypesIntoTheTextBoxAndShowsTheGamesCursor");
#if ZUVO_HAVE_SDL2
  XvfbChildStarted();
  BoxCapture boxes;
  ASSERT_NO_FATAL_FAILURE(OpenGameWindow());
  HostWindowShow(true);
  PumpAll();
  EXPECT_FALSE(SDL_IsTextInputActive());  // no box: keys are the game's

  auto box = std::make_unique<classEditWindow>();
  EditWindowSetup(*box, 10, 200, 200, 24, 0);
  EXPECT_TRUE(SDL_IsTextInputActive());
  SDL_Event e{};
  e.type = SDL_TEXTEDITING;
  strcpy(e.edit.text, "\xE3\x81\x8B");  // か, still being composed
  Push(e);
  PumpAll();
  {
    CriticalSectionGuard lock(LayerLock);
    EXPECT_EQ(box->composition, "\x82\xA9");
    EXPECT_EQ(box->title, "");
  }
  // A composition longer than an event's 32 bytes comes whole as the
  // extended event, with the input method's caret: all of it is shown and
  // the caret stands where the input method says.
  std::string long_utf8, long_sjis;
  for (int i = 0; i < 12; ++i) {
    long_utf8 += "\xE3\x81\x8B";  // か
    long_sjis += "\x82\xA9";
  }
  e = {};
  e.type = SDL_TEXTEDITING_EXT;
  e.editExt.text = SDL_strdup(long_utf8.c_str());
  e.editExt.start = 5;
  e.editExt.length = -1;
  Push(e);
  PumpAll();
  {
    CriticalSectionGuard lock(LayerLock);
    EXPECT_EQ(box->composition, long_sjis);
    EXPECT_EQ(box->composition_caret, 10u);
  }
  e = {};
  e.type = SDL_TEXTINPUT;
  strcpy(e.text.text, "\xE5\x90\x8D" "a");  // 名a, committed
  Push(e);
  PumpAll();
  {
    CriticalSectionGuard lock(LayerLock);
    EXPECT_EQ(box->composition, "");
    EXPECT_EQ(box->title, "\x96\xBC" "a");
  }
  // Shift+Left selects the "a"; a composition begun over it takes its place
  // at once, and its commit stands there.
  for (auto [type, sym] : {std::pair{SDL_KEYDOWN, SDLK_LSHIFT}, std::pair{SDL_KEYDOWN, SDLK_LEFT},
                           std::pair{SDL_KEYUP, SDLK_LEFT}, std::pair{SDL_KEYUP, SDLK_LSHIFT}}) {
    e = {};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    Push(e);
  }
  e = {};
  e.type = SDL_TEXTEDITING;
  strcpy(e.edit.text, "\xE3\x81\x8B");  // か
  Push(e);
  PumpAll();
  {
    CriticalSectionGuard lock(LayerLock);
    EXPECT_EQ(box->title, "\x96\xBC");
    EXPECT_EQ(box->composition, "\x82\xA9");
  }
  e = {};
  e.type = SDL_TEXTINPUT;
  strcpy(e.text.text, "\xE3\x81\x8B");
  Push(e);
  PumpAll();
  {
    CriticalSectionGuard lock(LayerLock);
    EXPECT_EQ(box->title, "\x96\xBC\x82\xA9");
  }
  box.reset();
  EXPECT_FALSE(SDL_IsTextInputActive());

  std::ofstream("hand.cur", std::ios::binary) << [] {
    const std::vector<uint8_t> f = cursor_files::Cur(8, 8, 2, 3, cursor_files::Solid(8, 8, 0xFF336699u));
    return std::string(f.begin(), f.end());
  }();
  theAppState.normal_cursor_file = "hand.cur";
  CursorFilesLoad();
  ASSERT_NE(theAppState.normal_cursor, nullptr);
  EXPECT_EQ(SDL_GetCursor(), SDL_GetDefaultCursor());
  // As CursorLoad does it: the window's cursor, then WM_SETCURSOR.
  theMainWindow.cursor = theAppState.normal_cursor;
  theMainWindow.WindowProc(win::WM_SETCURSOR, 0, win::HTCLIENT);
  EXPECT_EQ(HostWindowCursor(), static_cast<HostCursor*>(theAppState.normal_cursor));
  EXPECT_NE(SDL_GetCursor(), SDL_GetDefaultCursor());

  // Without a desktop chooser the save dialog is drawn in the window and
  // answered there: a letter typed onto the proposed path, then Return.
  setenv("PATH", "", 1);
  e = {};
  e.type = SDL_TEXTINPUT;
  strcpy(e.text.text, "x");
  Push(e);
  e = {};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_RETURN;
  Push(e);
  SaveFileDialogRequest request{"wall.png", "title"};
  EXPECT_EQ(SaveFileDialogRun(theMainWindow, request), 1);
  EXPECT_EQ(request.path, WorkingFolder() + "/wall.pngx");
  e = {};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_ESCAPE;
  Push(e);
  SaveFileDialogRequest cancelled{"wall.png", "title"};
  EXPECT_EQ(SaveFileDialogRun(theMainWindow, cancelled), 0);
  EXPECT_EQ(cancelled.path, "wall.png");

  CloseGameWindow();
  EXPECT_EQ(boxes.Count(), 0u);
#endif
}

}  // namespace

// ---- The window's shape and its sizing frame ----

namespace {

// A shape makes the window a shaped one (where the X server can shape
// windows, as Xvfb can) that still shows the frame; an empty shape gives
// the plain window back. A drag of the sizing frame keeps the game's shape.
TEST(WindowSdlSmoke, ShapesTheWindowAndKeepsItsAspectWhileDragged) {
  if (!InXvfbChild()) return RunUnderXvfb("WindowSdlSmoke.ShapesTheWindowAndKeepsItsAspectWhileDragged");
#if ZUVO_HAVE_SDL2
  XvfbChildStarted();
  BoxCapture boxes;
  HostWindowSetup setup;
  setup.resizable = true;
  setup.proc = [](uint32_t message, uintptr_t wParam, intptr_t lParam) -> intptr_t {
    if (message != win::WM_SIZING) return 0;
    PresentRect& r = *reinterpret_cast<PresentRect*>(lParam);
    MainWindowKeepAspect(r, static_cast<uint32_t>(wParam), 320, 240);
    return 1;
  };
  ASSERT_NO_FATAL_FAILURE(OpenHostWindow(320, 240, setup));

  // The player drags the right edge to 400: the height follows.
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  e.window.windowID = SDL_GetWindowID(TheSdlWindow());
  e.window.data1 = 400;
  e.window.data2 = 240;
  Push(e);
  PumpAll();
  int w = 0, h = 0;
  SDL_GetWindowSize(TheSdlWindow(), &w, &h);
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 300);

  HostWindowShape shape{320, 240, std::vector<uint8_t>(320 * 240, 0)};
  for (int y = 40; y < 200; ++y)
    for (int x = 40; x < 280; ++x) shape.inside[static_cast<size_t>(y) * 320 + static_cast<size_t>(x)] = 1;
  HostWindowSetShape(shape);
  PumpAll();
  SDL_Window* shaped = TheSdlWindow();
  ASSERT_NE(shaped, nullptr);
  EXPECT_TRUE(SDL_IsShapedWindow(shaped));
  SDL_GetWindowSize(shaped, &w, &h);
  EXPECT_EQ(w, 400);  // made again at the size it had
  EXPECT_EQ(h, 300);
  std::vector<uint32_t> frame(320 * 240, 0x336699);
  PresenterUploadRect(frame, {0, 0, 320, 240});
  EXPECT_TRUE(PresenterTick());  // the picture still reaches the screen
  EXPECT_EQ(HostWindowCurrentShape(), shape);

  HostWindowSetShape({});
  PumpAll();
  ASSERT_NE(TheSdlWindow(), nullptr);
  EXPECT_FALSE(SDL_IsShapedWindow(TheSdlWindow()));
  EXPECT_EQ(SDL_GetWindowFlags(TheSdlWindow()) & SDL_WINDOW_BORDERLESS, 0u);
  PresenterUploadRect(frame, {0, 0, 1, 1});
  EXPECT_TRUE(PresenterTick());

  CloseHostWindow();
  EXPECT_EQ(boxes.Count(), 0u);
#endif
}

}  // namespace

// ---- The engine's own message box ----

namespace {

// A box asked by a thread that holds LayerLock (the game thread draws
// under it) is shown by the UI thread, which takes the call up while it
// waits for the lock at its frame tick, and the player's keys answer it.
TEST(WindowSdlSmoke, TheBoxOfAThreadHoldingLayerLockIsShownAndAnswered) {
  if (!InXvfbChild()) return RunUnderXvfb("WindowSdlSmoke.TheBoxOfAThreadHoldingLayerLockIsShownAndAnswered");
#if ZUVO_HAVE_SDL2
  XvfbChildStarted();
  ASSERT_NO_FATAL_FAILURE(OpenHostWindow(320, 240));

  std::atomic<int> answer{0};
  std::thread game([&] {
    CriticalSectionGuard held(LayerLock);
    answer = ShowMessageBox("Label Error", "not found", win::MB_YESNO | win::MB_ICONERROR);
  });
  std::thread player([] {
    while (!DrawnBoxIsOpen()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (SDL_Keycode key : {SDLK_RIGHT, SDLK_RETURN}) PushKey(key);
  });
  // The UI thread's loop: messages, then the frame tick's lock.
  while (answer == 0) {
    PumpAll();
    CriticalSectionGuard tick(LayerLock);
  }
  game.join();
  player.join();
  EXPECT_EQ(answer, win::IDNO);  // Right moved to "No", Return chose it
  EXPECT_FALSE(DrawnBoxIsOpen());
  CloseHostWindow();
#endif
}

}  // namespace

// ---- Menus and boxes in the real window ----

namespace {

#if ZUVO_HAVE_SDL2
// The first pop-up menu window on the screen; null while there is none.
SDL_Window* PopupWindow() {
  for (Uint32 id = 1; id < 64; ++id)
    if (SDL_Window* w = SDL_GetWindowFromID(id))
      if (SDL_GetWindowFlags(w) & SDL_WINDOW_POPUP_MENU) return w;
  return nullptr;
}

// A row of a menu: its command and its text.
struct MenuRow {
  uint32_t id;
  const char* text;
};

// A pop-up menu of three rows, the first of which opens a sub-menu of one
// row (49001, "slot 1").
PopupMenuPtr ThreeRowMenu(MenuRow opens_sub, MenuRow second, MenuRow third) {
  PopupMenuPtr sub = MenuCreate();
  MenuAppend(*sub, 49001, "slot 1");
  PopupMenuPtr menu = MenuCreate();
  MenuAppendSub(*menu, opens_sub.id, opens_sub.text, sub);
  MenuAppend(*menu, second.id, second.text);
  MenuAppend(*menu, third.id, third.text);
  return menu;
}
#endif

// A menu level of 45 items (a long font list) on a 320 x 240 game on a
// 1024 x 768 screen: it opens in a pop-up window of its own, taller than
// the game window and no taller than the screen, and the player reaches
// and chooses its last item with the wheel and a click, or with the keys.
TEST(WindowSdlSmoke, EveryItemOfATallMenuLevelCanBeReachedAndChosen) {
  if (!InXvfbChild()) return RunUnderXvfb("WindowSdlSmoke.EveryItemOfATallMenuLevelCanBeReachedAndChosen");
#if ZUVO_HAVE_SDL2
  XvfbChildStarted();
  ASSERT_NO_FATAL_FAILURE(OpenHostWindow(320, 240));
  PopupMenuPtr fonts = MenuCreate();
  for (uint32_t i = 1; i <= 45; ++i) MenuAppend(*fonts, 47000 + i, "face " + std::to_string(i));

  // The wheel over the pop-up window, then a click on its last row.
  int popup_height = 0;
  std::thread player([&] {
    SDL_Window* popup = nullptr;
    for (int i = 0; i < 5000 && !(popup = PopupWindow()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!popup) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(popup, &w, &h);
    popup_height = h;
    for (int i = 0; i < 10; ++i) {
      SDL_Event e{};
      e.type = SDL_MOUSEWHEEL;
      e.wheel.windowID = SDL_GetWindowID(popup);
      e.wheel.y = -1;
      e.wheel.mouseX = w / 2;
      e.wheel.mouseY = h / 2;
      SDL_PushEvent(&e);
    }
    for (Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event e{};
      e.type = type;
      e.button.windowID = SDL_GetWindowID(popup);  // the same place in the motion event
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = w / 2;
      e.button.y = h - 14 - 10;  // above the lower scroll arrow
      SDL_PushEvent(&e);
    }
  });
  EXPECT_EQ(HostTrackPopupMenu(fonts, 20, 20), 47045u);
  player.join();
  EXPECT_GT(popup_height, 240);  // past the game window
  EXPECT_LE(popup_height, 768);
  EXPECT_EQ(PopupWindow(), nullptr);  // gone with the menu

  // The keys: Down to the last item, then Return.
  for (int i = 0; i < 45; ++i) PushKey(SDLK_DOWN);
  PushKey(SDLK_RETURN);
  EXPECT_EQ(HostTrackPopupMenu(fonts, 20, 20), 47045u);
  CloseHostWindow();
#endif
}

// The box takes the keyboard when it opens, wherever the focus was (the
// pointer is away from the window): Escape answers Cancel, or No where the
// box has no Cancel; Return its first button. Once it is answered the game
// window has the keyboard again.
TEST(WindowSdlSmoke, TheDrawnBoxTakesTheKeyboard) {
  if (!InXvfbChild()) return RunUnderXvfb("WindowSdlSmoke.TheDrawnBoxTakesTheKeyboard");
#if ZUVO_HAVE_SDL2
  XvfbChildStarted();
  ASSERT_NO_FATAL_FAILURE(OpenHostWindow(320, 240));
  SDL_WarpMouseGlobal(0, 0);
  PumpAll();
  SDL_Window* window = TheSdlWindow();
  struct Case {
    uint32_t type;
    SDL_Keycode key;
    int answer;
  } cases[] = {
      {win::MB_OKCANCEL, SDLK_ESCAPE, win::IDCANCEL},
      {win::MB_YESNO, SDLK_ESCAPE, win::IDNO},
      {win::MB_YESNO, SDLK_RETURN, win::IDYES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    std::atomic<int> answer{0};
    std::thread game([&] { answer = ShowMessageBox("Confirm", "Go on?", c.type); });
    std::atomic<SDL_Window*> focus{nullptr};
    std::string focus_title;
    std::thread player([&] {
      while (!DrawnBoxIsOpen()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      for (int i = 0; i < 3000 && ((focus = SDL_GetKeyboardFocus()) == nullptr || focus == window); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (focus.load()) focus_title = SDL_GetWindowTitle(focus.load());  // the box is open until the key
      PushKey(c.key);
    });
    while (answer == 0) PumpAll();
    game.join();
    player.join();
    EXPECT_EQ(answer, c.answer);
    ASSERT_NE(focus.load(), nullptr);
    EXPECT_NE(focus.load(), window);  // the box's own window
    EXPECT_EQ(focus_title, "Confirm");
    for (int i = 0; i < 3000 && SDL_GetKeyboardFocus() != window; ++i) {
      PumpAll();
      SDL_Delay(1);
    }
    EXPECT_EQ(SDL_GetKeyboardFocus(), window);
  }
  CloseHostWindow();
#endif
}

// A window the game has not named yet is named after the game's folder,
// so that the desktop can list it; the game's own title replaces it.
TEST(WindowSdlSmoke, TheWindowHasANameFromTheStart) {
  if (!InXvfbChild()) return RunUnderXvfb("WindowSdlSmoke.TheWindowHasANameFromTheStart");
#if ZUVO_HAVE_SDL2
  XvfbChildStarted();
  ASSERT_NO_FATAL_FAILURE(CreateHostWindow(320, 240));
  SDL_Window* window = TheSdlWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(std::string(SDL_GetWindowTitle(window)), std::filesystem::current_path().filename().string());
  HostWindowSetCaption("\x83\x51\x81\x5B\x83\x80");  // ゲーム
  EXPECT_STREQ(SDL_GetWindowTitle(window), "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0");
  EXPECT_EQ(HostWindowCaption(), "\x83\x51\x81\x5B\x83\x80");
  CloseHostWindow();
#endif
}

#if ZUVO_HAVE_SDL2
// The rectangles the backend gave the input method, in order.
std::vector<PresentRect> g_ime_rects;
void RecordImeRect(int x, int y, int width, int height) { g_ime_rects.push_back({x, y, x + width, y + height}); }

// Runs the window's loop until the input method has been told of a place
// other than `old` (or a second has passed).
PresentRect NextImeRect(const PresentRect& old) {
  for (int i = 0; i < 100 && (g_ime_rects.empty() || g_ime_rects.back() == old); ++i) {
    PumpAll();
    WindowFrameTick(theMainWindow, 10);
    SDL_Delay(10);
  }
  return g_ime_rects.empty() ? PresentRect{} : g_ime_rects.back();
}
#endif

// The input method opens its candidates beside the text box: when the
// player makes the window bigger or goes to full screen, it is told where
// the box now is.
TEST(WindowSdlSmoke, TheInputMethodFollowsTheBoxWhenTheWindowChangesSize) {
  if (!InXvfbChild()) return RunUnderXvfb("WindowSdlSmoke.TheInputMethodFollowsTheBoxWhenTheWindowChangesSize");
#if ZUVO_HAVE_SDL2
  XvfbChildStarted();
  BoxCapture boxes;
  ASSERT_NO_FATAL_FAILURE(OpenGameWindow());
  ASSERT_TRUE(Direct3DStart());
  HostWindowShow(true);
  PumpAll();
  void (*const kept)(int, int, int, int) = SdlSetTextInputRect;
  SdlSetTextInputRect = RecordImeRect;
  g_ime_rects.clear();

  auto box = std::make_unique<classEditWindow>();
  EditWindowSetup(*box, 10, 200, 200, 24, 0);
  ASSERT_FALSE(g_ime_rects.empty());
  // At the caret: the text's left edge, two pixels in.
  const PresentRect first{12, 200, 14, 224};
  EXPECT_EQ(g_ime_rects.back(), first);

  // Twice the size: the picture is stretched over the client area.
  SDL_SetWindowSize(TheSdlWindow(), 640, 480);
  const PresentRect bigger{24, 400, 28, 448};
  EXPECT_EQ(NextImeRect(first), bigger);

  // Full screen: the picture is letterboxed into the desktop.
  PresenterRequestFullScreen(true);
  const PresentRect full = NextImeRect(bigger);
  ASSERT_TRUE(HostWindowIsFullScreen());
  int ww = 0, wh = 0;
  SDL_GetWindowSize(TheSdlWindow(), &ww, &wh);
  const PictureArea area = LetterboxForScreen(320, 240, ww, wh);
  const auto scaled = [&](int v, int to, int from) { return static_cast<int>((int64_t{v} * to + from - 1) / from); };
  EXPECT_EQ(full, (PresentRect{area.x + scaled(12, area.width, 320), area.y + scaled(200, area.height, 240),
                               area.x + scaled(14, area.width, 320), area.y + scaled(224, area.height, 240)}));

  box.reset();
  SdlSetTextInputRect = kept;
  CloseGameWindow();
  EXPECT_EQ(boxes.Count(), 0u);
#endif
}

// The input method marks the clause it is converting (start and length of
// the extended composition event): the box underlines the clause thicker
// than the rest of the composition, as desktop text fields do, and tells
// the input method that its caret stands there, where the candidates open.
TEST(WindowSdlSmoke, TheClauseBeingConvertedIsUnderlinedThickerThanTheComposition) {
  if (!InXvfbChild()) return RunUnderXvfb("WindowSdlSmoke.TheClauseBeingConvertedIsUnderlinedThickerThanTheComposition");
#if ZUVO_HAVE_SDL2
  XvfbChildStarted();
  BoxCapture boxes;
  // Double-byte characters 24 pixels wide, ink only in the middle rows.
  GlyphRasteriserScope fake{GlyphRasteriserCreateFake()};
  ASSERT_NO_FATAL_FAILURE(OpenGameWindow());
  HostWindowShow(true);
  PumpAll();
  void (*const kept)(int, int, int, int) = SdlSetTextInputRect;
  SdlSetTextInputRect = RecordImeRect;
  g_ime_rects.clear();
  auto box = std::make_unique<classEditWindow>();
  EditWindowSetup(*box, 10, 200, 200, 24, 255);
  ASSERT_FALSE(g_ime_rects.empty());
  EXPECT_EQ(g_ime_rects.back(), (PresentRect{12, 200, 14, 224}));  // the caret, at the text's left edge

  // Six characters composed; the third to the fifth are being converted.
  SDL_Event e{};
  e.type = SDL_TEXTEDITING_EXT;
  e.editExt.text = SDL_strdup("\xE3\x82\x8F\xE3\x81\x9F\xE3\x81\x97\xE3\x81\xAE\xE5\x90\x8D\xE5\x89\x8D");  // わたしの名前
  e.editExt.start = 2;
  e.editExt.length = 3;
  Push(e);
  PumpAll();
  ASSERT_TRUE(WindowRenderLocked(theMainWindow));
  CriticalSectionGuard lock(LayerLock);
  const classSurface& s = theMainWindow.present_surface;
  auto pixel = [&](int x, int y) { return s.colourBits[(s.height - 1 - y) * s.width + x]; };
  const uint32_t red = 0xFF0000;
  // The composition starts at x 12 (the box's margin); the clause covers
  // x 60 to 131. The line is the row 222, the clause's second row 221.
  for (int x : {14, 40, 70, 100, 128, 150}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(pixel(x, 222), red);
    EXPECT_EQ(pixel(x, 221), x >= 60 && x < 132 ? red : pixel(5, 5));
  }
  EXPECT_EQ(g_ime_rects.back(), (PresentRect{60, 200, 62, 224}));  // the caret, at the clause
  EXPECT_TRUE(SDL_IsTextInputActive());
  box.reset();
  SdlSetTextInputRect = kept;
  CloseGameWindow();
  EXPECT_EQ(boxes.Count(), 0u);
#endif
}

}  // namespace

// ---- A box of the game thread when the window goes ----

namespace {

#if ZUVO_HAVE_SDL2
// The child processes of this process's threads, as their ids, or those
// of them not in `but`.
std::string ChildProcesses(const std::string& but = "") {
  std::string ids;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "children");
    std::string id;
    while (in >> id)
      if (but.find(" " + id + " ") == std::string::npos) ids += " " + id + " ";
  }
  return ids;
}

// Waits (at most 20 s) until a drawn box is open; false when none opened.
bool WaitForTheBox() {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!DrawnBoxIsOpen()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The UI thread's loop until `answer` is set; a box that never comes back
// would hold the process, so the test ends there, failed.
void PumpUntilAnswered(const std::atomic<int>& answer) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (answer == 0) {
    if (std::chrono::steady_clock::now() > limit) {
      ADD_FAILURE() << "the box was never answered";
      std::fflush(nullptr);
      std::_Exit(1);
    }
    PumpAll();
    SDL_Delay(1);
  }
}
#endif

// The player closes the game window, or the program is asked to end,
// while the game thread's box is open: the box closes at once as closing
// it would, before the window's loop takes the close, so it is gone before
// the window goes. No process is started for a box.
TEST(WindowSdlSmoke, ABoxOfTheGameThreadClosesBeforeTheWindowGoes) {
  if (!InXvfbChild()) return RunUnderXvfb("WindowSdlSmoke.ABoxOfTheGameThreadClosesBeforeTheWindowGoes");
#if ZUVO_HAVE_SDL2
  XvfbChildStarted();
  int closes = 0;
  bool box_open_at_close = false;
  HostWindowSetup setup;
  setup.proc = [&](uint32_t message, uintptr_t, intptr_t) -> intptr_t {
    if (message == win::WM_CLOSE) {
      ++closes;
      box_open_at_close = box_open_at_close || DrawnBoxIsOpen();
    }
    return 0;
  };
  ASSERT_NO_FATAL_FAILURE(CreateHostWindow(320, 240, setup));
  HostWindowShow(true);
  PumpAll();
  SDL_Window* window = TheSdlWindow();
  const std::string before = ChildProcesses();

  struct Case {
    const char* what;
    bool termination;  // stays for the rest of the process: the last case
  } cases[] = {{"the game window closed", false}, {"a termination request", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    closes = 0;
    std::atomic<int> answer{0};
    std::thread game([&] { answer = ShowMessageBox("Label Error", "not found", win::MB_OKCANCEL | win::MB_ICONERROR); });
    std::string children = "(the box did not open)";
    std::thread player([&] {
      if (!WaitForTheBox()) return;
      children = ChildProcesses(before);
      if (c.termination) {
        TerminationRequestRecord();
        return;
      }
      SDL_Event e{};
      e.type = SDL_WINDOWEVENT;
      e.window.event = SDL_WINDOWEVENT_CLOSE;
      e.window.windowID = SDL_GetWindowID(window);
      SDL_PushEvent(&e);
    });
    PumpUntilAnswered(answer);
    game.join();
    player.join();
    EXPECT_EQ(answer, win::IDCANCEL);  // as closing it does
    EXPECT_EQ(children, "");
    for (int i = 0; i < 1000 && closes == 0; ++i) {
      PumpAll();
      SDL_Delay(1);
    }
    EXPECT_EQ(closes, 1);  // the window's loop sees the close after the box
    EXPECT_FALSE(box_open_at_close);
  }
  HostWindowDestroy();
  VideoQuit();
#endif
}

}  // namespace

// ---- What a closed menu leaves on the screen ----

namespace {

#if ZUVO_HAVE_SDL2
// The X window of an SDL window; 0 when it has none.
unsigned long XWindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

// A press and release of a button (SDL_BUTTON_*) at a client point of an
// SDL window, as SDL gives them.
void PushClick(SDL_Window* window, Uint8 button, int x, int y) {
  for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = SDL_GetWindowID(window);
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
  }
}
#endif

// The player opens the pop-up menu over the game's picture and chooses
// "return to the title", which asks a question. While the question waits,
// the display shows the game's picture where the menu was: the closed
// menu left nothing behind.
TEST(WindowSdlSmoke, TheQuestionOfAMenuItemFindsTheMenuGoneFromTheScreen) {
  if (!InXvfbChild()) return RunUnderXvfb("WindowSdlSmoke.TheQuestionOfAMenuItemFindsTheMenuGoneFromTheScreen");
#if ZUVO_HAVE_SDL2 && ZUVO_HAVE_XLIB
  XvfbChildStarted();
  ASSERT_NO_FATAL_FAILURE(OpenGameWindow());
  ASSERT_TRUE(Direct3DStart());
  HostWindowShow(true);
  PumpAll();
  SDL_WarpMouseGlobal(0, 0);  // the pointer away from where the menu opens
  constexpr uint32_t kPicture = 0x336699;
  std::vector<uint32_t> frame(320 * 240, kPicture);
  PresenterUploadRect(frame, {0, 0, 320, 240});
  ASSERT_TRUE(PresenterTick());
  SDL_Window* window = TheSdlWindow();
  int wx = 0, wy = 0;
  ASSERT_TRUE(XWindowScreenOrigin(XWindowOf(window), &wx, &wy));
  uint32_t before = 0;
  ASSERT_TRUE(XScreenColour(wx + 60, wy + 60, &before));
  ASSERT_EQ(before, kPicture);

  // Points of the game window that the menu's first level covers: it
  // opens at the click, as wide as its longest item and taller than the
  // window.
  const int points[][2] = {{30, 30}, {60, 60}, {30, 200}};
  std::vector<uint32_t> at_question;
  int questions = 0;
  MessageBoxSetBackend([&](const std::string&, const std::string&, uint32_t) {
    ++questions;
    for (const auto& p : points) {
      uint32_t c = 0;
      at_question.push_back(XScreenColour(wx + p[0], wy + p[1], &c) ? c : 0xFFFFFFFFu);
    }
    return win::IDCANCEL;
  });
  // The keys come once the menu is open.
  std::thread player([&] {
    while (!PopupWindow()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (SDL_Keycode k : {SDLK_UP, SDLK_UP, SDLK_RETURN}) PushKey(k);  // the last item but one
  });
  PushClick(window, SDL_BUTTON_RIGHT, 20, 20);
  while (questions == 0) PumpAll();
  player.join();
  EXPECT_EQ(questions, 1);
  ASSERT_EQ(at_question.size(), std::size(points));
  for (size_t i = 0; i < at_question.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(at_question[i], kPicture) << std::hex << "the menu's picture " << at_question[i] << " stays on screen";
  }
  EXPECT_FALSE(theAppState.reset_request.load());  // the question was answered Cancel
  CloseGameWindow();
#endif
}

// The pop-up menu opens under the pointer as a desktop menu does: where
// the player clicked on the screen, with nothing highlighted and no
// sub-menu open, though the window system reports the pointer once as the
// menu appears under it. The first Down key goes to the first item, the
// next to the second, and Return chooses it.
TEST(WindowSdlSmoke, ThePopUpMenuOpensAtTheClickWithNothingHighlighted) {
  if (!InXvfbChild()) return RunUnderXvfb("WindowSdlSmoke.ThePopUpMenuOpensAtTheClickWithNothingHighlighted");
#if ZUVO_HAVE_SDL2 && ZUVO_HAVE_XLIB
  XvfbChildStarted();
  ASSERT_NO_FATAL_FAILURE(OpenHostWindow(320, 240));
  constexpr uint32_t kPicture = 0x336699;
  std::vector<uint32_t> frame(320 * 240, kPicture);
  PresenterUploadRect(frame, {0, 0, 320, 240});
  ASSERT_TRUE(PresenterTick());
  SDL_Window* window = TheSdlWindow();
  int wx = 0, wy = 0;
  ASSERT_TRUE(XWindowScreenOrigin(XWindowOf(window), &wx, &wy));
  SDL_WarpMouseInWindow(window, 20, 20);  // the player's pointer, where the menu opens
  PumpAll();

  PopupMenuPtr menu = ThreeRowMenu({40047, "load"}, {40010, "exit"}, {40023, "title"});

  uint32_t at_corner = 0, before_corner = 0;
  bool drawn = false;
  std::thread player([&] {
    SDL_Window* popup = nullptr;
    while (!(popup = PopupWindow())) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The menu on the screen: its border starts at the click.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!drawn && std::chrono::steady_clock::now() < until) {
      drawn = XScreenColour(wx + 22, wy + 22, &at_corner) && at_corner != kPicture;
      if (!drawn) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    XScreenColour(wx + 18, wy + 18, &before_corner);
    // The pointer reported where it rests, over the first item.
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(popup);
    SDL_PushEvent(&e);
    for (SDL_Keycode k : {SDLK_DOWN, SDLK_DOWN, SDLK_RETURN}) PushKey(k);
  });
  const uint32_t chosen = HostTrackPopupMenu(menu, 20, 20);
  player.join();
  EXPECT_TRUE(drawn) << "no menu at the click";
  EXPECT_EQ(before_corner, kPicture);
  EXPECT_EQ(chosen, 40010u);
  CloseHostWindow();
#endif
}

namespace {

#if ZUVO_HAVE_SDL2 && ZUVO_HAVE_XLIB
// Opens a 320 x 240 host window and waits (10 s at the most) until SDL and
// the X server both give it the keyboard.
void OpenHostWindowWithTheKeyboard() {
  ASSERT_NO_FATAL_FAILURE(OpenHostWindow(320, 240));
  SDL_Window* window = TheSdlWindow();
  const unsigned long game = XWindowOf(window);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((SDL_GetKeyboardFocus() != window || XKeyboardFocus() != game) && std::chrono::steady_clock::now() < until)
    PumpAll();
  ASSERT_EQ(XKeyboardFocus(), game) << "the game window has the keyboard once shown";
}
#endif

}  // namespace

// Where no window manager runs, the pop-up menu's window takes the
// keyboard as it is shown. Once the menu has closed the game window has it
// again: the player's keys still reach the game (they went nowhere).
TEST(WindowSdlSmoke, TheGameWindowHasTheKeyboardAgainOnceThePopUpMenuCloses) {
  if (!InXvfbChild()) return RunUnderXvfb("WindowSdlSmoke.TheGameWindowHasTheKeyboardAgainOnceThePopUpMenuCloses");
#if ZUVO_HAVE_SDL2 && ZUVO_HAVE_XLIB
  XvfbChildStarted();
  ASSERT_NO_FATAL_FAILURE(OpenHostWindowWithTheKeyboard());
  SDL_Window* window = TheSdlWindow();
  const unsigned long game = XWindowOf(window);

  PopupMenuPtr menu = MenuCreate();
  MenuAppend(*menu, 40010, "exit");
  bool menu_had_it = false;
  std::thread player([&] {
    // The menu takes the keyboard; then the player closes it with Escape.
    for (int i = 0; i < 10000 && !menu_had_it; ++i) {
      const unsigned long focus = XKeyboardFocus();
      menu_had_it = focus != 0 && focus != game;
      if (!menu_had_it) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    PushKey(SDLK_ESCAPE);
  });
  EXPECT_EQ(HostTrackPopupMenu(menu, 20, 20), 0u);
  player.join();
  EXPECT_TRUE(menu_had_it);
  unsigned long focus = XKeyboardFocus();
  for (int i = 0; i < 5000 && focus != game; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    focus = XKeyboardFocus();
  }
  EXPECT_EQ(focus, game) << "the keyboard is with " << focus;
  CloseHostWindow();
#endif
}

// A player who right-clicks and at once presses Down, Down, Return
// chooses the second item: the keys pressed as soon as the menu's window
// is on the screen reach the menu, each of twenty times. So do the keys
// pressed as soon as a sub-menu opens, and as soon as it has closed again.
// Each level appears once as it opens (it is not shown, taken away and
// shown again).
TEST(WindowSdlSmoke, KeysPressedAsThePopUpMenuAppearsReachIt) {
  if (!InXvfbChild()) return RunUnderXvfb("WindowSdlSmoke.KeysPressedAsThePopUpMenuAppearsReachIt");
#if ZUVO_HAVE_SDL2 && ZUVO_HAVE_XLIB
  XvfbChildStarted();
  const char* name = std::getenv("DISPLAY");
  ASSERT_NE(name, nullptr);
  XPlayer x(name);
  if (!x.Ready()) GTEST_SKIP() << "no XTest";
  // The windows the server maps on the screen, as it maps them.
  Display* watch = XOpenDisplay(name);
  ASSERT_NE(watch, nullptr);
  XSelectInput(watch, DefaultRootWindow(watch), SubstructureNotifyMask);
  XSync(watch, False);
  auto popups_mapped = [&] {
    int mapped = 0;
    XSync(watch, False);
    while (XPending(watch)) {
      XEvent e;
      XNextEvent(watch, &e);
      if (e.type == MapNotify && e.xmap.override_redirect) ++mapped;
    }
    return mapped;
  };

  ASSERT_NO_FATAL_FAILURE(OpenHostWindowWithTheKeyboard());
  x.MovePointer(1000, 700);  // away from the menu
  PumpAll();

  PopupMenuPtr menu = ThreeRowMenu({40010, "first"}, {40020, "second"}, {40030, "third"});
  struct Case {
    const char* what;
    // Each run of keys is pressed as soon as the screen shows that many
    // levels.
    struct Run {
      size_t levels;
      std::vector<const char*> keys;
    };
    std::vector<Run> runs;
    int levels_shown;
  };
  const Case cases[] = {
      {"the second item", {{1, {"Down", "Down", "Return"}}}, 1},
      {"into the sub-menu and out again", {{1, {"Down", "Right"}}, {2, {"Left", "Down", "Return"}}}, 2},
      {"on once the sub-menu has closed", {{1, {"Down", "Right"}}, {2, {"Left"}}, {1, {"Down", "Return"}}}, 2},
  };
  constexpr int kOpens = 20;
  for (const Case& c : cases)
    for (int open = 0; open < kOpens; ++open) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(open);
      popups_mapped();  // what came before
      std::atomic<bool> closed{false};
      bool keys_sent = false;
      std::thread player([&] {
        XPlayer hand(name);
        for (const Case::Run& run : c.runs) {
          const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          for (keys_sent = false; !keys_sent && std::chrono::steady_clock::now() < limit;) {
            size_t levels = 0;
            for (const XShownWindow& w : hand.ShownWindows()) levels += w.override_redirect;
            keys_sent = levels == run.levels;
            if (!keys_sent) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          for (const char* k : run.keys) hand.Key(k);
        }
        // Keys lost leave the menu open: it is closed, choosing nothing.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!closed && std::chrono::steady_clock::now() < give_up)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!closed) PushKey(SDLK_ESCAPE);
      });
      const uint32_t chosen = HostTrackPopupMenu(menu, 20, 20);
      closed = true;
      player.join();
      EXPECT_TRUE(keys_sent) << "no menu on the screen";
      EXPECT_EQ(chosen, 40020u) << "keys lost";
      EXPECT_EQ(popups_mapped(), c.levels_shown) << "a level shown more than once";
      PumpAll();
    }
  XCloseDisplay(watch);
  CloseHostWindow();
#endif
}

// ---- Full screen where no window manager runs ----

#if ZUVO_HAVE_SDL2 && ZUVO_HAVE_XLIB
// Pumps the window's messages until the server gives its X window that
// size (at most 10 s); answers whether it did.
bool PumpUntilXSize(unsigned long xwindow, int width, int height) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    int w = 0, h = 0;
    if (XWindowSize(xwindow, &w, &h) && w == width && h == height) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    PumpAll();
    SDL_Delay(1);
  }
}

// Presents the frame and answers once it has been shown (at most 10 s).
bool ShowFrame(const std::vector<uint32_t>& frame) {
  const uint64_t before = PresenterPresentCount();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  PresenterUploadRect(frame, {0, 0, 320, 240});
  while (PresenterPresentCount() == before) {
    if (std::chrono::steady_clock::now() > until) return false;
    PumpAll();
    PresenterTick();
    SDL_Delay(1);
  }
  return true;
}
#endif

// On a display where no window manager runs, nobody carries out the
// request to cover the screen: the program moves and sizes the window over
// the display itself, and draws the picture for the size the window
// really has, whole. Back in a window, the window has its size again.
TEST(WindowSdlSmoke, FullScreenWithoutAWindowManagerCoversTheScreen) {
  if (!InXvfbChild()) return RunUnderXvfb("WindowSdlSmoke.FullScreenWithoutAWindowManagerCoversTheScreen");
#if ZUVO_HAVE_SDL2 && ZUVO_HAVE_XLIB
  XvfbChildStarted();
  ASSERT_NO_FATAL_FAILURE(OpenHostWindow(320, 240));
  constexpr uint32_t kLeft = 0x336699, kRight = 0xCC6633;
  std::vector<uint32_t> frame(320 * 240);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = i % 320 < 160 ? kLeft : kRight;
  ASSERT_TRUE(ShowFrame(frame));
  const unsigned long xwindow = XWindowOf(TheSdlWindow());

  PresenterRequestFullScreen(true);
  PresenterTick();
  ASSERT_TRUE(HostWindowIsFullScreen());
  ASSERT_TRUE(PumpUntilXSize(xwindow, 1024, 768)) << "the window does not cover the screen";
  ASSERT_TRUE(ShowFrame(frame));
  int x = -1, y = -1;
  ASSERT_TRUE(XWindowScreenOrigin(xwindow, &x, &y));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  const PictureArea area = PresenterPictureArea();
  EXPECT_EQ(area.width, 1024);
  EXPECT_EQ(area.height, 768);
  uint32_t left = 0, right = 0;
  ASSERT_TRUE(XScreenColour(10, 384, &left));
  ASSERT_TRUE(XScreenColour(1013, 384, &right));
  EXPECT_EQ(left, kLeft);
  EXPECT_EQ(right, kRight);  // the picture whole, its right edge at the screen's

  PresenterRequestFullScreen(false);
  PresenterTick();
  EXPECT_FALSE(HostWindowIsFullScreen());
  EXPECT_TRUE(PumpUntilXSize(xwindow, 320, 240)) << "the window keeps the screen's size";
  CloseHostWindow();
#endif
}

// ---- A click in the text box during a composition ----

// The player types "ab", composes "か" after it, then clicks at the box's
// left edge: the composition is committed where it was typed and the
// caret moves to the click; what is composed next is a composition of its
// own, committed at the caret.
TEST(WindowSdlSmoke, AClickDuringACompositionCommitsItThenMovesTheCaret) {
  if (!InXvfbChild()) return RunUnderXvfb("WindowSdlSmoke.AClickDuringACompositionCommitsItThenMovesTheCaret");
#if ZUVO_HAVE_SDL2
  XvfbChildStarted();
  BoxCapture boxes;
  ASSERT_NO_FATAL_FAILURE(OpenGameWindow());
  HostWindowShow(true);
  PumpAll();
  auto box = std::make_unique<classEditWindow>();
  EditWindowSetup(*box, 10, 200, 200, 24, 0);
  const auto text_event = [](Uint32 type, const char* utf8) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_TEXTINPUT)
      strcpy(e.text.text, utf8);
    else
      strcpy(e.edit.text, utf8);
    Push(e);
    PumpAll();
  };
  text_event(SDL_TEXTINPUT, "ab");
  text_event(SDL_TEXTEDITING, "\xE3\x81\x8B");  // か, being composed
  for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = SDL_GetWindowID(TheSdlWindow());
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 11;
    e.button.y = 210;
    Push(e);
  }
  PumpAll();
  {
    CriticalSectionGuard lock(LayerLock);
    EXPECT_EQ(box->title, "ab\x82\xA9");
    EXPECT_EQ(box->composition, "");
    EXPECT_EQ(box->caret, 0u);
  }
  text_event(SDL_TEXTEDITING, "\xE3\x81\x84");  // い
  {
    CriticalSectionGuard lock(LayerLock);
    EXPECT_EQ(box->title, "ab\x82\xA9");
    EXPECT_EQ(box->composition, "\x82\xA2");
  }
  text_event(SDL_TEXTINPUT, "\xE3\x81\x84");
  {
    CriticalSectionGuard lock(LayerLock);
    EXPECT_EQ(box->title, "\x82\xA2" "ab\x82\xA9");
    EXPECT_EQ(box->composition, "");
  }
  box.reset();
  CloseGameWindow();
  EXPECT_EQ(boxes.Count(), 0u);
#endif
}

// The picture the window shows, read back for the frame check: at the
// game's own size from the renderer, stretched to a larger window as the
// texture was uploaded; what is uploaded and not presented yet is not in
// it. Nothing is kept unless asked for.
TEST(WindowSdlSmoke, ThePictureShownIsReadBackAtTheGamesSize) {
  if (!InXvfbChild()) return RunUnderXvfb("WindowSdlSmoke.ThePictureShownIsReadBackAtTheGamesSize");
#if ZUVO_HAVE_SDL2
  XvfbChildStarted();
  BoxCapture boxes;
  constexpr int kW = 64, kH = 48;
  ASSERT_NO_FATAL_FAILURE(OpenHostWindow(kW, kH));
  std::vector<uint32_t> frame(kW * kH);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
  PresenterUploadRect(frame, {0, 0, kW, kH});
  EXPECT_TRUE(PresenterTick());
  EXPECT_TRUE(PresenterShownFrame(nullptr).empty());

  PresenterKeepShownFrame(true);
  PresenterUploadRect(frame, {0, 0, 1, 1});
  EXPECT_TRUE(PresenterTick());
  PresentRect unshown{1, 1, 2, 2};
  EXPECT_EQ(PresenterShownFrame(&unshown), frame);
  EXPECT_TRUE(unshown.Empty());

  // A rectangle uploaded is in the picture once presented.
  std::vector<uint32_t> next = frame;
  for (int y = 5; y < 15; ++y)
    for (int x = 10; x < 20; ++x) next[static_cast<size_t>((kH - 1 - y) * kW + x)] = 0x123456;
  PresenterUploadRect(next, {10, 5, 20, 15});
  EXPECT_EQ(PresenterShownFrame(&unshown), frame);
  EXPECT_EQ(unshown, (PresentRect{10, 5, 20, 15}));
  EXPECT_TRUE(PresenterTick());
  EXPECT_EQ(PresenterShownFrame(&unshown), next);
  EXPECT_TRUE(unshown.Empty());

  // Stretched to twice the size.
  HostWindowSetClientSize(2 * kW, 2 * kH);
  PumpAll();
  int w = 0, h = 0;
  HostWindowGetClientSize(&w, &h);
  EXPECT_EQ(w, 2 * kW);
  next[0] = 0xABCDEF;
  PresenterUploadRect(next, {0, kH - 1, 1, kH});
  EXPECT_TRUE(PresenterTick());
  EXPECT_EQ(PresenterShownFrame(nullptr), next);

  PresenterKeepShownFrame(false);
  PresenterUploadRect(next, {0, 0, 1, 1});
  EXPECT_TRUE(PresenterTick());
  EXPECT_TRUE(PresenterShownFrame(nullptr).empty());
  CloseHostWindow();
  EXPECT_EQ(boxes.Count(), 0u);
#endif
}

}  // namespace

// ---- The box in a window of its own ----

namespace {

#if ZUVO_HAVE_SDL2 && ZUVO_HAVE_XLIB
// A row of the screen as the server shows it (0xRRGGBB), `width` pixels
// from a point; empty when it cannot be read.
std::vector<uint32_t> XScreenRow(int x, int y, int width) {
  std::vector<uint32_t> row;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return row;
  if (XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width), 1, AllPlanes, ZPixmap)) {
    for (int i = 0; i < width; ++i) row.push_back(static_cast<uint32_t>(XGetPixel(image, i, 0)) & 0xFFFFFFu);
    XDestroyImage(image);
  }
  XCloseDisplay(d);
  return row;
}

// What the server tells the desktop of a top-level window: its name, and
// the window it is a dialog of (0: none).
struct XWindowFacts {
  std::string name;
  unsigned long dialog_of = 0;
};
XWindowFacts XFacts(unsigned long window) {
  XWindowFacts f;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return f;
  char* name = nullptr;
  if (XFetchName(d, window, &name) && name) {
    f.name = name;
    XFree(name);
  }
  Window owner = 0;
  if (XGetTransientForHint(d, window, &owner)) f.dialog_of = owner;
  XCloseDisplay(d);
  return f;
}

// Another program draws over a part of a window; then the server asks the
// window's program to draw that part again (an expose), as when something
// that covered it goes.
void XSpoil(unsigned long window, int x, int y, int w, int h, uint32_t colour) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return;
  GC gc = XCreateGC(d, window, 0, nullptr);
  XSetForeground(d, gc, colour);
  XFillRectangle(d, window, gc, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
  XFreeGC(d, gc);
  XSync(d, False);
  XCloseDisplay(d);
}
void XExpose(unsigned long window, int x, int y, int w, int h) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return;
  XClearArea(d, window, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), True);
  XSync(d, False);
  XCloseDisplay(d);
}

#endif

// The game thread asks for a box over a 640 x 480 game window. The box is
// a window of its own, named with its caption and a dialog of the game
// window, centred on the game window both ways (on the screen while the
// game window is hidden). The screen shows the box as the engine paints
// it, as wide as its caption needs: the caption whole. Meanwhile the game
// window keeps its picture, draws it again when the display asks, and
// takes no click. Return, Escape and a click on a button answer the box.
TEST(WindowSdlSmoke, ABoxIsAWindowOfItsOwnCentredOnTheGameWindow) {
  if (!InXvfbChild()) return RunUnderXvfb("WindowSdlSmoke.ABoxIsAWindowOfItsOwnCentredOnTheGameWindow");
#if ZUVO_HAVE_SDL2 && ZUVO_HAVE_XLIB
  XvfbChildStarted();
  int clicks = 0;
  HostWindowSetup setup;
  setup.proc = [&](uint32_t message, uintptr_t, intptr_t) -> intptr_t {
    if (message == win::WM_LBUTTONDOWN) ++clicks;
    return 0;
  };
  ASSERT_NO_FATAL_FAILURE(OpenHostWindow(640, 480, setup));
  constexpr uint32_t kPicture = 0x336699, kSpoilt = 0xFF00FF;
  PresenterUploadRect(std::vector<uint32_t>(640 * 480, kPicture), {0, 0, 640, 480});
  ASSERT_TRUE(PresenterTick());
  SDL_Window* game = TheSdlWindow();
  const unsigned long game_xwindow = XWindowOf(game);
  // Away from the middle of the screen, where the player put it.
  SDL_SetWindowPosition(game, 60, 40);
  int gx = 0, gy = 0;
  for (int i = 0; i < 5000 && !(XWindowScreenOrigin(game_xwindow, &gx, &gy) && gx == 60 && gy == 40); ++i) {
    PumpAll();
    SDL_Delay(1);
  }
  ASSERT_EQ(gx, 60);
  ASSERT_EQ(gy, 40);

  const std::string caption = "ComponentFile Access Error", text = "filename:data/bg01.png\n";
  constexpr uint32_t kType = win::MB_OKCANCEL | win::MB_ICONWARNING;
  // The box as the engine lays it out and paints it.
  const DrawnBox drawn = DrawnBoxLayout(caption, text, kType, 1024, 768);
  const int w = drawn.frame.w, h = drawn.frame.h;
  std::vector<uint32_t> painted(static_cast<size_t>(w) * static_cast<size_t>(h));
  DrawnBoxPaint(drawn, painted, w, h);
  const int caption_rows[] = {drawn.title_bar.h / 2 - 4, drawn.title_bar.h / 2, drawn.title_bar.h / 2 + 4};
  // A row through the warning icon's triangle, left of the text.
  const int icon_row = drawn.text_y + 22;

  enum class Input { kReturn, kEscape, kClickOnCancel };
  struct Case {
    const char* what;
    bool game_shown;
    Input input;
    int answer;
  } cases[] = {
      {"Return", true, Input::kReturn, win::IDOK},
      {"Escape", true, Input::kEscape, win::IDCANCEL},
      {"a click on Cancel", true, Input::kClickOnCancel, win::IDCANCEL},
      {"Return, the game window hidden", false, Input::kReturn, win::IDOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.game_shown) {
      HostWindowShow(false);
      PumpAll();
    }
    clicks = 0;
    struct Seen {
      bool opened = false;
      int x = 0, y = 0, width = 0, height = 0;
      XWindowFacts facts;
      std::vector<std::vector<uint32_t>> rows;  // the caption's rows
      std::vector<uint32_t> icon_row;           // a row through the icon
      uint32_t beside = 0;                      // the game window's picture beside the box
      bool spoilt = false, drawn_again = false;
    } seen;
    std::atomic<int> answer{0};
    std::thread game_thread([&] { answer = ShowMessageBox(caption, text, kType); });
    std::thread player([&] {
      if (!WaitForTheBox()) return;
      SDL_Window* box = nullptr;
      for (Uint32 id = 1; id < 64 && !box; ++id)
        if (SDL_Window* any = SDL_GetWindowFromID(id); any && any != game) box = any;
      if (!box) return;
      seen.opened = true;
      const unsigned long xbox = XWindowOf(box);
      XWindowScreenOrigin(xbox, &seen.x, &seen.y);
      XWindowSize(xbox, &seen.width, &seen.height);
      seen.facts = XFacts(xbox);
      for (int row : caption_rows) seen.rows.push_back(XScreenRow(seen.x, seen.y + row, seen.width));
      seen.icon_row = XScreenRow(seen.x, seen.y + icon_row, seen.width);
      if (c.game_shown) {
        XScreenColour(gx + 30, gy + 30, &seen.beside);
        uint32_t colour = 0;
        XSpoil(game_xwindow, 20, 20, 40, 40, kSpoilt);
        seen.spoilt = XScreenColour(gx + 30, gy + 30, &colour) && colour == kSpoilt;
        XExpose(game_xwindow, 20, 20, 40, 40);
        for (int i = 0; i < 5000 && !seen.drawn_again; ++i) {
          seen.drawn_again = XScreenColour(gx + 30, gy + 30, &colour) && colour == kPicture;
          if (!seen.drawn_again) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        PushClick(game, SDL_BUTTON_LEFT, 30, 30);
      }
      switch (c.input) {
        case Input::kReturn: PushKey(SDLK_RETURN); break;
        case Input::kEscape: PushKey(SDLK_ESCAPE); break;
        case Input::kClickOnCancel: {
          const MenuRect& cancel = drawn.buttons[1].rect;
          PushClick(box, SDL_BUTTON_LEFT, cancel.x + cancel.w / 2, cancel.y + cancel.h / 2);
          break;
        }
      }
    });
    PumpUntilAnswered(answer);
    game_thread.join();
    player.join();
    ASSERT_TRUE(seen.opened) << "no box window opened";
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(seen.facts.name, caption);
    if (c.game_shown) {
      EXPECT_EQ(seen.facts.dialog_of, game_xwindow);
    } else {
      EXPECT_NE(seen.facts.dialog_of, game_xwindow);
    }
    EXPECT_EQ(seen.width, w);
    EXPECT_EQ(seen.height, h);
    const int centre_x = c.game_shown ? gx + 640 / 2 : 1024 / 2, centre_y = c.game_shown ? gy + 480 / 2 : 768 / 2;
    EXPECT_LE(std::abs(seen.x + seen.width / 2 - centre_x), 1) << seen.x;
    EXPECT_LE(std::abs(seen.y + seen.height / 2 - centre_y), 1) << seen.y;
    // The caption on the screen is the caption painted whole: its ink
    // spans its width, inside the box.
    ASSERT_EQ(seen.rows.size(), std::size(caption_rows));
    int first_ink = w, last_ink = -1;
    for (size_t i = 0; i < seen.rows.size(); ++i) {
      const std::vector<uint32_t> expected(painted.begin() + static_cast<ptrdiff_t>(caption_rows[i]) * w,
                                           painted.begin() + static_cast<ptrdiff_t>(caption_rows[i] + 1) * w);
      EXPECT_EQ(seen.rows[i], expected) << "row " << caption_rows[i];
      for (int x = 1; x + 1 < static_cast<int>(seen.rows[i].size()); ++x)
        if (seen.rows[i][static_cast<size_t>(x)] != seen.rows[i][1]) {
          first_ink = std::min(first_ink, x);
          last_ink = std::max(last_ink, x);
        }
    }
    EXPECT_GE(last_ink - first_ink + 1, GlyphLineWidth(kDrawnBoxFontHeight, caption, 8) * 9 / 10);
    EXPECT_LT(last_ink, w - 8);
    // The warning icon on the screen: yellow in its square, 16 pixels in,
    // as painted.
    EXPECT_EQ(seen.icon_row, std::vector<uint32_t>(painted.begin() + static_cast<ptrdiff_t>(icon_row) * w,
                                                   painted.begin() + static_cast<ptrdiff_t>(icon_row + 1) * w));
    int yellow = 0;
    for (size_t x = 16; x < 16 + 32 && x < seen.icon_row.size(); ++x) {
      const uint32_t p = seen.icon_row[x];
      yellow += ((p >> 16) & 0xFF) >= 200 && ((p >> 8) & 0xFF) >= 140 && (p & 0xFF) <= 80;
    }
    EXPECT_GE(yellow, 12);
    if (c.game_shown) {
      EXPECT_EQ(seen.beside, kPicture);
      EXPECT_TRUE(seen.spoilt);
      EXPECT_TRUE(seen.drawn_again) << "the game window's picture was not drawn again";
    }
    PumpAll();
    EXPECT_EQ(clicks, 0);  // the click on the game window went nowhere
  }
  CloseHostWindow();
#endif
}

}  // namespace
