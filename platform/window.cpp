// The window layer's own part: the message queue, sends from other threads,
// timers, key state and the window calls that go to the backend.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/sjis.h"
#include "platform/sync.h"
#include "platform/termination.h"
#include "platform/window.h"
#include "platform/window_backend.h"

namespace {

struct PendingSend {
  HostMessage msg;
  intptr_t result = 0;
  bool done = false;
};

// A call another thread asked the UI thread to run: taken up once, and
// the asking thread waits until it has run.
struct PendingCall {
  std::function<void()> call;
  bool started = false;
  bool done = false;
};

struct QueuedMessage {
  HostMessage msg;
  bool scripted = false;
};

struct Timer {
  uintptr_t id = 0;
  uint32_t period = 0;
  uint32_t last = 0;
};

std::mutex g_mutex;  // queue, sends, timers, quit
std::condition_variable g_cv;
std::condition_variable g_ui_wake;  // the UI thread's HostWaitMessage: a message came
std::deque<QueuedMessage> g_queue;
std::deque<std::shared_ptr<PendingSend>> g_sends;
std::deque<std::shared_ptr<PendingCall>> g_calls;
// Scripted input messages not yet handled: a message counts until the loop
// asks for the next one after dispatching it, so a wait that polls while
// its hook is still handling the message does not release the next event.
size_t g_scripted_pending = 0;
bool g_scripted_in_hand = false;
std::vector<Timer> g_timers;
bool g_quit_posted = false;
int g_quit_code = 0;
std::atomic<bool> g_loop_ended{true};
std::thread::id g_ui_thread;

// The backend's one owner. The UI thread makes and drops it (after the game
// thread has stopped); the game thread reaches it only through InputWait
// and InputKeysPoll, each call made under g_backend_mutex, so the backend
// is never dropped during one.
std::unique_ptr<VideoBackend> g_backend;
std::mutex g_backend_mutex;
HostWindowProc g_proc;

std::array<std::atomic<uint8_t>, 256> g_keys{};
// Keys that went down since HostAsyncKeyState last asked about them.
std::array<std::atomic<uint8_t>, 256> g_keys_went_down{};
std::atomic<int> g_cursor_x{0};
std::atomic<int> g_cursor_y{0};
std::atomic<bool> g_warp_pending{false};
std::atomic<int> g_warp_x{0};
std::atomic<int> g_warp_y{0};

// Window state kept for the engine's questions (set by the UI thread; the
// game thread's input waits and its skip-key check read them).
std::atomic<bool> g_window_exists{false};
std::atomic<bool> g_full_screen{false};
std::atomic<bool> g_visible{false};
// The client size as the UI thread last read it, which other threads are
// answered: they never reach into the window while the UI thread changes
// or destroys it.
std::atomic<int> g_client_width{0};
std::atomic<int> g_client_height{0};
std::atomic<bool> g_cursor_shown{true};  // asked from any thread
bool g_text_input = false;
bool g_resizable = false;
HostCursorImage g_icon;
// The window's shape: given by any thread, applied by the UI thread.
std::mutex g_shape_mutex;
HostWindowShape g_shape;
bool g_shape_pending = false;
std::string g_caption;

bool OnUiThread() { return std::this_thread::get_id() == g_ui_thread; }

// UI thread: takes the client size from the backend (0 x 0 without a window).
void ReadClientSize() {
  int w = 0, h = 0;
  if (g_window_exists) g_backend->GetClientSize(&w, &h);
  g_client_width = w;
  g_client_height = h;
}

void EndLoop() {
  std::lock_guard<std::mutex> g(g_mutex);
  g_loop_ended = true;
  g_sends.clear();
  g_calls.clear();  // a call already started is still waited for
  g_cv.notify_all();
  g_ui_wake.notify_all();
}

void ClearState() {
  std::lock_guard<std::mutex> g(g_mutex);
  g_queue.clear();
  g_sends.clear();
  g_calls.clear();
  g_scripted_pending = 0;
  g_scripted_in_hand = false;
  g_timers.clear();
  g_quit_posted = false;
  g_quit_code = 0;
  for (auto& k : g_keys) k = 0;
  for (auto& k : g_keys_went_down) k = 0;
  g_cursor_x = 0;
  g_cursor_y = 0;
  g_warp_pending = false;
  g_window_exists = false;
  g_visible = false;
  g_client_width = 0;
  g_client_height = 0;
  g_cursor_shown = true;
  g_text_input = false;
  g_resizable = false;
  g_icon = HostCursorImage{};
  g_full_screen = false;
  g_caption.clear();
  std::lock_guard<std::mutex> shape(g_shape_mutex);
  g_shape = HostWindowShape{};
  g_shape_pending = false;
}

// UI thread: hands a shape given since the last pass to the backend.
void ApplyPendingShape() {
  HostWindowShape shape;
  {
    std::lock_guard<std::mutex> g(g_shape_mutex);
    if (!g_shape_pending || !g_window_exists) return;
    g_shape_pending = false;
    shape = g_shape;
  }
  g_backend->SetShape(shape);
}

// What the taken message says about keys, buttons and the pointer.
void NoteInput(const HostMessage& m) {
  switch (m.message) {
    case win::WM_KEYDOWN:
    case win::WM_SYSKEYDOWN:
      g_keys[m.wParam & 0xFF] = 1;
      g_keys_went_down[m.wParam & 0xFF] = 1;
      return;
    case win::WM_KEYUP:
    case win::WM_SYSKEYUP: g_keys[m.wParam & 0xFF] = 0; return;
    case win::WM_ACTIVATEAPP:
      if (m.wParam == 0)
        for (auto& k : g_keys) k = 0;
      return;
    case win::WM_LBUTTONDOWN: g_keys[win::VK_LBUTTON] = 1; break;
    case win::WM_LBUTTONUP: g_keys[win::VK_LBUTTON] = 0; break;
    case win::WM_RBUTTONDOWN: g_keys[win::VK_RBUTTON] = 1; break;
    case win::WM_RBUTTONUP: g_keys[win::VK_RBUTTON] = 0; break;
    case win::WM_MBUTTONDOWN: g_keys[win::VK_MBUTTON] = 1; break;
    case win::WM_MBUTTONUP: g_keys[win::VK_MBUTTON] = 0; break;
    case win::WM_MOUSEMOVE:
    case win::WM_MOUSEWHEEL: break;
    default: return;
  }
  g_cursor_x = LParamX(m.lParam);
  g_cursor_y = LParamY(m.lParam);
}

void AnswerSends() {
  for (;;) {
    std::shared_ptr<PendingSend> p;
    {
      std::lock_guard<std::mutex> g(g_mutex);
      if (g_sends.empty()) return;
      p = g_sends.front();
      g_sends.pop_front();
    }
    intptr_t r = HostDispatchMessage(p->msg);
    {
      std::lock_guard<std::mutex> g(g_mutex);
      p->result = r;
      p->done = true;
    }
    g_cv.notify_all();
  }
}

// The player dragged the window's edge (the backend's WM_SIZING, the size
// packed in lParam): the window procedure may change the rectangle, and
// the window takes its size. A window without a sizing frame, or in full
// screen, has no edge to drag.
void PlayerSizing(const HostMessage& m) {
  if (!g_window_exists || !g_resizable || g_full_screen) return;
  PresentRect r{0, 0, LParamX(m.lParam), LParamY(m.lParam)};
  if (r.Empty()) return;
  HostDispatchMessage({win::WM_SIZING, m.wParam, reinterpret_cast<intptr_t>(&r)});
  if (!r.Empty()) g_backend->SetClientSize(r.right - r.left, r.bottom - r.top);
}

// Runs the calls other threads asked for. Also run while the UI thread
// waits for a critical section, so a call must not start again inside
// itself.
void ServeUiCalls() {
  static thread_local bool serving = false;
  if (serving) return;
  serving = true;
  for (;;) {
    std::shared_ptr<PendingCall> p;
    {
      std::lock_guard<std::mutex> g(g_mutex);
      if (g_calls.empty()) break;
      p = g_calls.front();
      g_calls.pop_front();
      p->started = true;
    }
    p->call();
    {
      std::lock_guard<std::mutex> g(g_mutex);
      p->done = true;
    }
    g_cv.notify_all();
  }
  serving = false;
}

bool TimerQueued(uintptr_t id) {
  for (const auto& q : g_queue)
    if (q.msg.message == win::WM_TIMER && q.msg.wParam == id) return true;
  return false;
}

}  // namespace

// ---- Backend ---------------------------------------------------------------

VideoBackendKind VideoBackendFromEnv() {
  const char* v = std::getenv("ZUVORUN_VIDEO");
  if (!v) return VideoBackendKind::kAuto;
  if (std::strcmp(v, "headless") == 0) return VideoBackendKind::kHeadless;
  if (std::strcmp(v, "sdl") == 0) return VideoBackendKind::kSdl;
  return VideoBackendKind::kAuto;
}

bool VideoInit(VideoBackendKind kind) {
  if (g_backend) VideoQuit();
  ClearState();
  if (kind == VideoBackendKind::kAuto) kind = VideoBackendFromEnv();
  std::unique_ptr<VideoBackend> backend;
#if ZUVO_HAVE_SDL2
  if (kind == VideoBackendKind::kSdl) {
    backend = MakeSdlBackend();
    if (!backend) return false;
  } else if (kind == VideoBackendKind::kAuto) {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((x11 && *x11) || (wayland && *wayland)) backend = MakeSdlBackend();
  }
#else
  if (kind == VideoBackendKind::kSdl) return false;
#endif
  if (!backend) backend = MakeHeadlessBackend();
  {
    std::lock_guard<std::mutex> g(g_backend_mutex);
    g_backend = std::move(backend);
  }
  g_ui_thread = std::this_thread::get_id();
  g_loop_ended = false;
  CriticalSectionServeWhileWaiting(ServeUiCalls);
  return true;
}

void VideoQuit() {
  EndLoop();
  if (OnUiThread()) CriticalSectionServeWhileWaiting(nullptr);
  if (!g_backend) return;
  PresenterRelease();
  HostWindowSetCursor(nullptr);
  HostCursorPass();
  if (g_window_exists) g_backend->DestroyWindow();
  g_window_exists = false;
  std::unique_ptr<VideoBackend> old;
  {
    std::lock_guard<std::mutex> g(g_backend_mutex);
    old = std::move(g_backend);
  }
  old.reset();
  ClearState();
  g_proc = nullptr;
}

const char* VideoBackendName() { return g_backend ? g_backend->Name() : ""; }

VideoBackend* WindowBackend() { return g_backend.get(); }

// ---- Messages --------------------------------------------------------------

intptr_t KeyMessageLParam(uint32_t scan_code, bool repeat, bool release, bool alt) {
  uint32_t v = 1u | ((scan_code & 0xFF) << 16);
  if (alt) v |= 1u << 29;
  if (repeat || release) v |= 1u << 30;
  if (release) v |= 1u << 31;
  return static_cast<intptr_t>(static_cast<int32_t>(v));
}

uint32_t KeyMessageFor(uint32_t vk, bool release, bool alt) {
  bool sys = alt || vk == win::VK_F10 || vk == win::VK_MENU;
  if (sys) return release ? win::WM_SYSKEYUP : win::WM_SYSKEYDOWN;
  return release ? win::WM_KEYUP : win::WM_KEYDOWN;
}

uint32_t SizingEdgeFor(int old_width, int old_height, int new_width, int new_height) {
  if (new_width != old_width && new_height == old_height) return win::WMSZ_RIGHT;
  if (new_height != old_height && new_width == old_width) return win::WMSZ_BOTTOM;
  return win::WMSZ_BOTTOMRIGHT;
}

uint32_t MouseButtonMessage(MouseButton button, bool release) {
  switch (button) {
    case MouseButton::kLeft: return release ? win::WM_LBUTTONUP : win::WM_LBUTTONDOWN;
    case MouseButton::kRight: return release ? win::WM_RBUTTONUP : win::WM_RBUTTONDOWN;
    case MouseButton::kMiddle: return release ? win::WM_MBUTTONUP : win::WM_MBUTTONDOWN;
  }
  return win::WM_NULL;
}

uint32_t MouseKeyFlags() {
  uint32_t f = 0;
  if (g_keys[win::VK_LBUTTON]) f |= win::MK_LBUTTON;
  if (g_keys[win::VK_RBUTTON]) f |= win::MK_RBUTTON;
  if (g_keys[win::VK_MBUTTON]) f |= win::MK_MBUTTON;
  if (g_keys[win::VK_SHIFT]) f |= win::MK_SHIFT;
  if (g_keys[win::VK_CONTROL]) f |= win::MK_CONTROL;
  return f;
}

uintptr_t WheelWParam(int delta, uint32_t mk_flags) {
  delta = std::clamp(delta, -32768, 32767);
  return MakeWParam(static_cast<int>(mk_flags & 0xFFFF), delta);
}

void HostSetWindowProc(HostWindowProc proc) { g_proc = std::move(proc); }

intptr_t HostDispatchMessage(const HostMessage& msg) {
  if (!g_proc) return 0;
  HostWindowProc proc = g_proc;
  return proc(msg.message, msg.wParam, msg.lParam);
}

bool HostPeekMessage(HostMessage* msg) {
  if (g_loop_ended || !g_backend) return false;
  AnswerSends();
  ServeUiCalls();
  if (g_warp_pending.exchange(false) && g_window_exists) g_backend->WarpCursor(g_warp_x, g_warp_y);
  ApplyPendingShape();
  HostCursorPass();
  std::vector<HostMessage> events;
  g_backend->PumpEvents(events);
  ReadClientSize();
  QueuedMessage taken;
  bool have = false;
  {
    std::lock_guard<std::mutex> g(g_mutex);
    if (g_scripted_in_hand) {
      g_scripted_in_hand = false;
      if (g_scripted_pending > 0) --g_scripted_pending;
    }
    for (const auto& e : events) g_queue.push_back({e, false});
    if (TerminationRequestTake()) g_queue.push_back({{win::WM_CLOSE, kCloseWithoutAsking, 0}, false});
    uint32_t now = TickMs();
    for (auto& t : g_timers) {
      if (now - t.last >= t.period && !TimerQueued(t.id)) {
        t.last = now;
        g_queue.push_back({{win::WM_TIMER, t.id, 0}, false});
      }
    }
    if (!g_queue.empty()) {
      taken = g_queue.front();
      g_queue.pop_front();
      g_scripted_in_hand = taken.scripted;
      have = true;
    } else if (g_quit_posted) {
      g_quit_posted = false;
      taken.msg = {win::WM_QUIT, static_cast<uintptr_t>(g_quit_code), 0};
      have = true;
    }
  }
  if (!have) return false;
  if (taken.msg.message == win::WM_SIZING) {
    PlayerSizing(taken.msg);
    return HostPeekMessage(msg);
  }
  if (taken.msg.message == win::WM_QUIT) EndLoop();
  NoteInput(taken.msg);
  *msg = taken.msg;
  return true;
}

void HostPostQuitMessage(int exit_code) {
  std::lock_guard<std::mutex> g(g_mutex);
  g_quit_posted = true;
  g_quit_code = exit_code;
  g_ui_wake.notify_all();
}

bool HostMessageLoopEnded() { return g_loop_ended; }

bool HostPostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  std::lock_guard<std::mutex> g(g_mutex);
  if (g_loop_ended) return false;
  g_queue.push_back({{message, wParam, lParam}, false});
  g_ui_wake.notify_all();
  return true;
}

bool HostWaitMessage(uint32_t ms) {
  if (ClockIsVirtual()) {
    SleepMs(ms);
    return false;
  }
  std::unique_lock<std::mutex> g(g_mutex);
  return g_ui_wake.wait_for(g, std::chrono::milliseconds(ms), [] {
    return !g_queue.empty() || !g_sends.empty() || !g_calls.empty() || g_quit_posted || g_loop_ended.load();
  });
}

intptr_t HostSendMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (g_loop_ended) return 0;
  if (OnUiThread()) return HostDispatchMessage({message, wParam, lParam});
  auto p = std::make_shared<PendingSend>();
  p->msg = {message, wParam, lParam};
  std::unique_lock<std::mutex> g(g_mutex);
  if (g_loop_ended) return 0;
  g_sends.push_back(p);
  g_ui_wake.notify_all();
  g_cv.wait(g, [&] { return p->done || g_loop_ended.load(); });
  return p->done ? p->result : 0;
}

bool HostRunOnUiThread(std::function<void()> call) {
  if (OnUiThread()) {
    call();
    return true;
  }
  auto p = std::make_shared<PendingCall>();
  p->call = std::move(call);
  std::unique_lock<std::mutex> g(g_mutex);
  if (g_loop_ended) return false;
  g_calls.push_back(p);
  g_ui_wake.notify_all();
  g_cv.wait(g, [&] { return p->done || (g_loop_ended.load() && !p->started); });
  return p->done;
}

void WindowQueueScriptedMessages(const std::vector<HostMessage>& messages) {
  std::lock_guard<std::mutex> g(g_mutex);
  if (g_loop_ended) return;
  for (const auto& m : messages) g_queue.push_back({m, true});
  g_scripted_pending += messages.size();
  g_ui_wake.notify_all();
}

bool WindowScriptedMessagesPending() {
  std::lock_guard<std::mutex> g(g_mutex);
  return g_scripted_pending > 0;
}

void HostSetTimer(uintptr_t id, uint32_t period_ms) {
  std::lock_guard<std::mutex> g(g_mutex);
  for (auto& t : g_timers) {
    if (t.id == id) {
      t.period = period_ms;
      t.last = TickMs();
      return;
    }
  }
  g_timers.push_back({id, period_ms, TickMs()});
}

void HostKillTimer(uintptr_t id) {
  std::lock_guard<std::mutex> g(g_mutex);
  std::erase_if(g_timers, [&](const Timer& t) { return t.id == id; });
  std::erase_if(g_queue, [&](const QueuedMessage& q) { return q.msg.message == win::WM_TIMER && q.msg.wParam == id; });
}

bool HostKeyIsDown(uint32_t vk) {
  switch (vk) {
    case win::VK_LSHIFT:
    case win::VK_RSHIFT: vk = win::VK_SHIFT; break;
    case win::VK_LCONTROL:
    case win::VK_RCONTROL: vk = win::VK_CONTROL; break;
    case win::VK_LMENU:
    case win::VK_RMENU: vk = win::VK_MENU; break;
    default: break;
  }
  return vk < g_keys.size() && g_keys[vk] != 0;
}

bool HostAsyncKeyState(uint32_t vk) {
  const bool went_down = vk < g_keys_went_down.size() && g_keys_went_down[vk].exchange(0) != 0;
  return HostKeyIsDown(vk) || went_down;
}

void HostGetCursorPos(int* x, int* y) {
  if (x) *x = g_cursor_x;
  if (y) *y = g_cursor_y;
}

void HostSetCursorPos(int x, int y) {
  g_cursor_x = x;
  g_cursor_y = y;
  if (OnUiThread() && g_backend && g_window_exists) {
    g_backend->WarpCursor(x, y);
    return;
  }
  g_warp_x = x;
  g_warp_y = y;
  g_warp_pending = true;
}

// ---- The window ------------------------------------------------------------

namespace {

constexpr const char* kProgramName = "zuvorun";

// The name the desktop shows for the window (title bar, task bar): the
// game's title or, while the game has set none, the name of the game's
// folder, since a window without a name is listed by no task bar.
std::string ShownCaption(std::string_view caption_sjis) {
  if (!caption_sjis.empty()) return SjisToUtf8(caption_sjis);
  std::error_code error;
  const std::string folder = std::filesystem::current_path(error).filename().string();
  return folder.empty() ? kProgramName : folder;
}

}  // namespace

bool HostWindowCreate(const HostWindowDesc& desc) {
  if (!g_backend || g_window_exists) return false;
  if (desc.client_width <= 0 || desc.client_height <= 0) return false;
  if (!g_backend->CreateWindow(desc, ShownCaption(desc.caption))) return false;
  g_window_exists = true;
  g_caption = desc.caption;
  g_visible = false;
  g_text_input = false;
  g_resizable = desc.resizable;
  g_backend->TextInput(false, {});
  g_full_screen = false;
  ReadClientSize();
  HostDispatchMessage({win::WM_CREATE, 0, 0});
  HostPostMessage(win::WM_SIZE, win::SIZE_RESTORED, MakeLParam(desc.client_width, desc.client_height));
  return true;
}

void HostWindowDestroy() {
  if (!g_backend || !g_window_exists) return;
  HostDispatchMessage({win::WM_DESTROY, 0, 0});
  g_backend->PresenterStop();
  g_backend->DestroyWindow();
  g_window_exists = false;
  g_visible = false;
  ReadClientSize();
}

bool HostWindowExists() { return g_window_exists; }

void HostWindowShow(bool show) {
  if (!g_window_exists) return;
  g_backend->ShowWindow(show);
  g_visible = show;
}

bool HostWindowIsVisible() { return g_window_exists && g_visible; }

void HostWindowSetCaption(std::string_view caption_sjis) {
  g_caption = std::string(caption_sjis);
  if (g_window_exists) g_backend->SetCaption(ShownCaption(caption_sjis));
}

std::string HostWindowCaption() { return g_caption; }

void HostWindowShowCursor(bool show) {
  g_cursor_shown = show;
  if (g_window_exists) g_backend->ShowCursor(show);
}

bool HostWindowCursorShown() { return g_cursor_shown; }

void HostWindowSetIcon(const HostCursorImage& icon) {
  if (!g_window_exists) return;
  g_icon = icon;
  g_backend->SetIcon(icon);
}

HostCursorImage HostWindowIcon() { return g_icon; }

void HostWindowSetResizable(bool resizable) {
  if (!g_window_exists) return;
  g_resizable = resizable;
  g_backend->SetResizable(resizable);
}

bool HostWindowSetFullScreen(bool on) {
  if (!g_window_exists) return false;
  if (on == g_full_screen.load()) return true;
  if (!g_backend->SetFullScreen(on)) return false;
  g_full_screen = on;
  ReadClientSize();
  return true;
}

bool HostWindowIsFullScreen() { return g_window_exists && g_full_screen; }

void HostWindowSetClientSize(int width, int height) {
  if (!g_window_exists || width <= 0 || height <= 0) return;
  g_backend->SetClientSize(width, height);
  ReadClientSize();
}

void HostWindowGetClientSize(int* width, int* height) {
  if (OnUiThread()) ReadClientSize();
  if (width) *width = g_client_width;
  if (height) *height = g_client_height;
}

void HostWindowCenter() {
  if (g_window_exists) g_backend->Center();
}

// ---- The window's shape -------------------------------------------------------

void HostWindowSetShape(HostWindowShape shape) {
  const size_t pixels = static_cast<size_t>(std::max(shape.width, 0)) * static_cast<size_t>(std::max(shape.height, 0));
  if (shape.inside.size() != pixels || pixels == 0) shape = HostWindowShape{};
  std::lock_guard<std::mutex> g(g_shape_mutex);
  if (shape == g_shape) return;
  g_shape = std::move(shape);
  g_shape_pending = true;
}

HostWindowShape HostWindowCurrentShape() {
  std::lock_guard<std::mutex> g(g_shape_mutex);
  return g_shape;
}

HostWindowShape ScaleWindowShape(const HostWindowShape& shape, int width, int height) {
  if (shape.Empty() || width <= 0 || height <= 0) return {};
  HostWindowShape out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * static_cast<size_t>(height))};
  for (int y = 0; y < height; ++y) {
    const size_t from_row = static_cast<size_t>(int64_t{y} * shape.height / height) * static_cast<size_t>(shape.width);
    for (int x = 0; x < width; ++x)
      out.inside[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          shape.inside[from_row + static_cast<size_t>(int64_t{x} * shape.width / width)];
  }
  return out;
}

// ---- Text entry -------------------------------------------------------------

void HostTextInputStart(const PresentRect& client_rect) {
  if (!g_window_exists) return;
  g_text_input = true;
  g_backend->TextInput(true, client_rect);
}

void HostTextInputStop() {
  if (!g_window_exists) return;
  g_text_input = false;
  g_backend->TextInput(false, {});
}

bool HostTextInputActive() { return g_window_exists && g_text_input; }

std::string HostImeComposition() { return g_window_exists ? g_backend->ImeComposition() : std::string(); }
size_t HostImeCaret() { return g_window_exists ? g_backend->ImeCaret() : SIZE_MAX; }
size_t HostImeClauseLength() { return g_window_exists ? g_backend->ImeClauseLength() : 0; }

void HostImeCompositionTaken() {
  if (g_window_exists && g_text_input) g_backend->ImeCompositionTaken();
}

std::string HostClipboardText() { return g_backend ? g_backend->ClipboardText() : std::string(); }

void HostClipboardSetText(const std::string& utf8) {
  if (g_backend) g_backend->SetClipboardText(utf8);
}

// ---- The save dialog --------------------------------------------------------

SaveDialogResult HostSaveFileDialog(const std::string& title, const std::string& proposed, std::string* chosen) {
  if (!g_backend || !chosen) return SaveDialogResult::kUnavailable;
  return g_backend->SaveFileDialog(title, proposed, chosen);
}

// ---- Displays and the processor -------------------------------------------

std::vector<DisplayMode> HostDisplayModes() {
  if (!g_backend) return {};
  std::vector<DisplayMode> modes = g_backend->DisplayModes();
  auto key = [](const DisplayMode& m) { return std::tuple(m.width, m.height, m.bits_per_pixel, m.refresh_rate); };
  std::sort(modes.begin(), modes.end(), [&](const DisplayMode& a, const DisplayMode& b) { return key(a) < key(b); });
  modes.erase(std::unique(modes.begin(), modes.end(),
                          [&](const DisplayMode& a, const DisplayMode& b) { return key(a) == key(b); }),
              modes.end());
  return modes;
}

DisplayMode HostDesktopMode() { return g_backend ? g_backend->DesktopMode() : DisplayMode{}; }

void HostUsableDesktopSize(int* width, int* height) {
  int w = 0, h = 0;
  if (g_backend) g_backend->UsableDesktopSize(&w, &h);
  if (width) *width = w;
  if (height) *height = h;
}

bool HostCpuHasMmx() {
#if defined(__x86_64__)
  return true;
#elif defined(__i386__)
  return __builtin_cpu_supports("mmx");
#else
  return false;
#endif
}

// ---- Input waits -----------------------------------------------------------

namespace {

void InputWait(bool start, const std::function<bool()>& answered = {}) {
  std::lock_guard<std::mutex> g(g_backend_mutex);
  if (!g_backend || g_loop_ended) return;
  if (!start && WindowScriptedMessagesPending()) return;
  // Every event released so far has been handled; asked only now, the wait
  // sees an answer that one of them gave even though it has not woken yet.
  if (!start && answered && answered()) return;
  g_backend->InputWait(start);
}

// Whether the backend released key presses for the game thread.
bool InputKeysReleased() {
  std::lock_guard<std::mutex> g(g_backend_mutex);
  if (!g_backend || g_loop_ended || WindowScriptedMessagesPending()) return false;
  return g_backend->InputKeysPoll();
}

}  // namespace

namespace {
std::atomic<void (*)()> g_input_wait_observer{nullptr};
}  // namespace

void HostSetInputWaitObserver(void (*observer)()) { g_input_wait_observer = observer; }

void HostInputWaitStart() {
  if (void (*observer)() = g_input_wait_observer.load()) observer();
  PresenterDumpFrame();
  InputWait(true);
}

void HostInputWaitPoll(const std::function<bool()>& answered) { InputWait(false, answered); }

void HostInputKeysPoll() {
  // The window takes a released press at once, but a loaded machine may
  // run its thread late, and a press taken after the game has moved on
  // lands at the wrong time; the bound only keeps a stalled window from
  // holding the game for ever.
  constexpr auto kHandOverLimit = std::chrono::milliseconds(5000);
  constexpr auto kHandOverStep = std::chrono::microseconds(100);
  if (!InputKeysReleased()) return;
  const auto until = std::chrono::steady_clock::now() + kHandOverLimit;
  while (WindowScriptedMessagesPending() && !g_loop_ended && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(kHandOverStep);
}

// ---- Losing the display -----------------------------------------------------

namespace {

std::atomic<DisplayLostExit> g_display_lost_exit{nullptr};  // set by the UI thread, run by any
std::atomic<bool> g_display_lost{false};
std::atomic<std::thread::id> g_display_lost_thread{};

}  // namespace

void HostSetDisplayLostExit(DisplayLostExit steps) { g_display_lost_exit = steps; }

void WindowDisplayLost(const char* what) {
  if (g_display_lost.exchange(true)) {
    // Found again: by the steps themselves, which cannot go on, or by
    // another thread while they run.
    if (g_display_lost_thread.load() == std::this_thread::get_id()) std::_Exit(1);
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  g_display_lost_thread = std::this_thread::get_id();
  EndLoop();
  TerminationRequestRecord();
  std::fprintf(stderr, "zuvorun: %s; the program ends\n", what);
  if (const DisplayLostExit steps = g_display_lost_exit.load()) steps();
  std::fflush(nullptr);
  std::_Exit(1);
}
