// The headless backend: a window that exists only as numbers, and input
// that comes from the file named by ZUVORUN_INPUT (or a click at the centre
// for every wait).
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string_view>

#include "platform/clock.h"
#include "platform/termination.h"
#include "platform/window_backend.h"

namespace {

constexpr int kDesktopWidth = 1920;
constexpr int kDesktopHeight = 1080;
constexpr int kTaskbarHeight = 40;
constexpr uint32_t kUnattendedClicks = 1000;
constexpr size_t kMaxInputFileBytes = 16u << 20;

// An input line that closes an open pop-up menu and is used up by it: a
// click (beside the menu: the headless menu has no place) or Esc. Every
// kind is named, so that a new kind of line is decided here (the build
// fails on a kind left out).
bool ClosesMenu(const InputEvent& e) {
  switch (e.kind) {
    case InputEvent::Kind::kClick:
    case InputEvent::Kind::kRightClick: return true;
    case InputEvent::Kind::kKey: return e.value == win::VK_ESCAPE;
    // The menu takes these itself, or they wait for it to close.
    case InputEvent::Kind::kMove:
    case InputEvent::Kind::kWheel:
    case InputEvent::Kind::kMenu:
    case InputEvent::Kind::kWait:
    case InputEvent::Kind::kClose:
    case InputEvent::Kind::kText:
    case InputEvent::Kind::kFile:
    case InputEvent::Kind::kSize:
    case InputEvent::Kind::kCompose:
    case InputEvent::Kind::kCommit: return false;
  }
  return false;
}

class HeadlessBackend final : public VideoBackend {
 public:
  HeadlessBackend() { LoadInput(); }

  const char* Name() const override { return "headless"; }

  bool CreateWindow(const HostWindowDesc& desc, const std::string&) override {
    width_ = desc.client_width;
    height_ = desc.client_height;
    return true;
  }
  void DestroyWindow() override {}
  void ShowWindow(bool show) override {
    if (show == shown_) return;
    shown_ = show;
    if (show) {
      Queue(win::WM_ACTIVATEAPP, 1, 0);
      Queue(win::WM_ACTIVATE, win::WA_ACTIVE, 0);
      Queue(win::WM_SETFOCUS, 0, 0);
      Queue(win::WM_PAINT, 0, 0);
    } else {
      Queue(win::WM_ACTIVATE, win::WA_INACTIVE, 0);
      Queue(win::WM_ACTIVATEAPP, 0, 0);
      Queue(win::WM_KILLFOCUS, 0, 0);
    }
  }
  void SetCaption(const std::string&) override {}
  void ShowCursor(bool) override {}
  void SetIcon(const HostCursorImage&) override {}
  void SetResizable(bool) override {}
  // The window layer keeps the shape for the tests to see.
  void SetShape(const HostWindowShape&) override {}
  bool SetFullScreen(bool on) override {
    if (on) {
      windowed_width_ = width_;
      windowed_height_ = height_;
      Resize(kDesktopWidth, kDesktopHeight);
    } else {
      Resize(windowed_width_, windowed_height_);
    }
    return true;
  }
  void SetClientSize(int width, int height) override { Resize(width, height); }
  void GetClientSize(int* width, int* height) override {
    *width = width_;
    *height = height_;
  }
  void Center() override {}
  void WarpCursor(int x, int y) override { Queue(win::WM_MOUSEMOVE, MouseKeyFlags(), MakeLParam(x, y)); }

  // The answer is the next input line when it is `file PATH`; that line is
  // used up. Anything else cancels and stays for the next wait.
  SaveDialogResult SaveFileDialog(const std::string&, const std::string&, std::string* chosen) override {
    std::lock_guard<std::mutex> g(input_mutex_);
    if (next_ >= script_.events.size() || script_.events[next_].kind != InputEvent::Kind::kFile)
      return SaveDialogResult::kCancelled;
    Trace(script_.events[next_], "a file dialog");
    *chosen = script_.events[next_++].text;
    return SaveDialogResult::kChosen;
  }
  void SetCursor(const HostCursor*, uint32_t) override {}
  void ForgetCursor(const HostCursor*) override {}
  void TextInput(bool on, const PresentRect&) override {
    if (!on) ScriptedCompositionClear();
  }
  // The input method here is the input file's compose and commit lines.
  std::string ImeComposition() override { return ScriptedComposition(); }
  void ImeCompositionTaken() override { ScriptedCompositionClear(); }
  std::string ClipboardText() override { return clipboard_; }
  void SetClipboardText(const std::string& utf8) override { clipboard_ = utf8; }

  void PumpEvents(std::vector<HostMessage>& out) override {
    out.insert(out.end(), events_.begin(), events_.end());
    events_.clear();
  }

  std::vector<DisplayMode> DisplayModes() override {
    return {{640, 480, 32, 60},   {800, 600, 32, 60},   {1024, 768, 32, 60},
            {1280, 720, 32, 60},  {1280, 1024, 32, 60}, {kDesktopWidth, kDesktopHeight, 32, 60}};
  }
  DisplayMode DesktopMode() override { return {kDesktopWidth, kDesktopHeight, 32, 60}; }
  void UsableDesktopSize(int* width, int* height) override {
    *width = kDesktopWidth;
    *height = kDesktopHeight - kTaskbarHeight;
  }

  bool PresenterStart(int, int) override { return true; }
  void PresenterStop() override {}
  // Shows nothing; the picture shown is modelled as the SDL window's
  // texture: the changed rectangles copied in at each present.
  bool PresentFrame(std::span<const uint32_t> frame, int frame_width, int frame_height, const PresentRect& dirty,
                    const PictureArea&) override {
    if (!keep_picture_) return true;
    const size_t w = static_cast<size_t>(frame_width), count = w * static_cast<size_t>(frame_height);
    if (frame.size() < count) return true;
    if (picture_.size() != count) {
      picture_.assign(frame.begin(), frame.begin() + static_cast<ptrdiff_t>(count));
      return true;
    }
    const PresentRect r = ClipRect(dirty, frame_width, frame_height);
    for (int y = r.top; y < r.bottom; ++y) {
      const size_t row = static_cast<size_t>(frame_height - 1 - y) * w;
      std::copy(frame.begin() + static_cast<ptrdiff_t>(row + static_cast<size_t>(r.left)),
                frame.begin() + static_cast<ptrdiff_t>(row + static_cast<size_t>(r.right)),
                picture_.begin() + static_cast<ptrdiff_t>(row + static_cast<size_t>(r.left)));
    }
    return true;
  }
  void KeepShownFrame(bool on) override {
    keep_picture_ = on;
    picture_.clear();
  }
  bool ShownFrame(std::vector<uint32_t>* out) override {
    if (!keep_picture_ || picture_.empty()) return false;
    *out = picture_;
    return true;
  }

  // Nobody sits at the window: the input file answers, on a model of the
  // menu laid out on the desktop as the SDL backend lays it out. "wait"
  // lines pass with the menu open (a termination request closes it
  // unchosen); `key` lines of the keys a menu takes move in it and choose
  // (Esc closes a sub-menu, or the menu), and `wheel` lines scroll the
  // level under their point, as in a real menu; a `menu ID` line naming an
  // item the player could click now (choosable, and scrolled into view on a
  // level taller than the screen) chooses it, and one naming another item
  // is passed over, as a click on a grey item leaves the menu open. A click
  // with either button closes the menu unchosen and is used up, as a click
  // beside the menu of a real window is; any other line, or the end of the
  // file, closes the menu unchosen and is played afterwards as usual.
  // Without an input file the menu closes at once.
  uint32_t TrackPopupMenu(const PopupMenuPtr& menu, int x, int y) override {
    std::lock_guard<std::mutex> g(input_mutex_);
    if (!scripted_) return 0;
    int origin_x = 0, origin_y = 0;
    WindowOrigin(&origin_x, &origin_y);
    MenuNav nav;
    {
      std::lock_guard tree(menu->lock);
      MenuNavOpen(nav, *menu, origin_x + x, origin_y + y, DesktopMenuMetrics());
    }
    while (next_ < script_.events.size()) {
      const InputEvent& e = script_.events[next_];
      if (e.kind == InputEvent::Kind::kWait) {
        Trace(e, "the pop-up menu");
        ++next_;
        if (!PauseUnlessTerminated(static_cast<uint32_t>(e.value))) return 0;
        continue;
      }
      const uint32_t vk = static_cast<uint32_t>(e.value);
      const bool menu_key = e.kind == InputEvent::Kind::kKey && MenuNavTakesKey(vk);
      if (ClosesMenu(e) && !menu_key) {
        Trace(e, "the pop-up menu");
        ++next_;
        return 0;
      }
      if (e.kind != InputEvent::Kind::kMenu && e.kind != InputEvent::Kind::kWheel && !menu_key) return 0;
      Trace(e, "the pop-up menu");
      ++next_;
      std::lock_guard tree(menu->lock);
      if (e.kind == InputEvent::Kind::kWheel) {
        const PictureArea area = PresenterPictureArea();
        const int gw = PresenterFrameWidth() > 0 ? PresenterFrameWidth() : area.width;
        const int gh = PresenterFrameHeight() > 0 ? PresenterFrameHeight() : area.height;
        const std::vector<HostMessage> m = InputEventMessages(e, area, gw, gh);
        if (!m.empty())
          MenuNavWheel(nav, origin_x + LParamX(m[0].lParam), origin_y + LParamY(m[0].lParam), static_cast<int>(e.value));
      } else if (menu_key) {
        const MenuNavResult r = MenuNavKey(nav, vk);
        if (r != MenuNavResult::kNone) return r == MenuNavResult::kChosen ? nav.chosen : 0;
      } else if (MenuNavFindShown(nav, vk)) {
        return vk;
      }
    }
    return 0;
  }

  void InputWait(bool start) override {
    std::lock_guard<std::mutex> g(input_mutex_);
    // An answer for a file dialog waits for its dialog while the wait that
    // came before it is still running.
    if (!start && scripted_ && next_ < script_.events.size() &&
        script_.events[next_].kind == InputEvent::Kind::kFile)
      return;
    int gw = PresenterFrameWidth(), gh = PresenterFrameHeight();
    PictureArea area = PresenterPictureArea();
    if (gw <= 0 || gh <= 0) {
      gw = area.width;
      gh = area.height;
    }
    std::vector<HostMessage> messages;
    if (!scripted_) {
      if (clicks_ < kUnattendedClicks) {
        ++clicks_;
        InputEvent click;
        click.x = gw / 2;
        click.y = gh / 2;
        messages = InputEventMessages(click, area, gw, gh);
      } else {
        messages = {{win::WM_CLOSE, 0, 0}};
      }
    } else {
      // Any "move" lines, then one event. A "wait" line starts a pause in
      // which nothing comes: a wait with a shorter time-out ends by it, and
      // the rest of the pause holds for the waits after it.
      if (Pausing()) return;
      while (next_ < script_.events.size()) {
        const InputEvent& e = script_.events[next_++];
        Trace(e, start ? "a wait" : "a wait still running");
        if (e.kind == InputEvent::Kind::kWait) {
          StartPause(e.value);
          if (Pausing()) break;
          continue;
        }
        if (e.kind == InputEvent::Kind::kFile) {
          std::fprintf(stderr, "zuvorun: input line %d: no file dialog is open, skipped\n", e.line);
          continue;
        }
        std::vector<HostMessage> m = InputEventMessages(e, area, gw, gh);
        messages.insert(messages.end(), m.begin(), m.end());
        if (e.kind != InputEvent::Kind::kMove) break;
      }
      if (Pausing()) {
        if (messages.empty()) return;
      } else if (messages.empty()) {
        messages = {{win::WM_CLOSE, 0, 0}};
      }
    }
    WindowQueueScriptedMessages(messages);
  }

  // Pending "key" lines are presses on the keyboard: they come once any
  // pause before them is over. The first other line stops them.
  bool InputKeysPoll() override {
    std::lock_guard<std::mutex> g(input_mutex_);
    if (!scripted_) return false;
    std::vector<HostMessage> messages;
    while (!Pausing() && next_ < script_.events.size()) {
      const InputEvent& e = script_.events[next_];
      if (e.kind == InputEvent::Kind::kWait) {
        ++next_;
        StartPause(e.value);
        continue;
      }
      if (e.kind != InputEvent::Kind::kKey) break;
      Trace(e, "the keyboard");
      ++next_;
      std::vector<HostMessage> m = InputEventMessages(e, PresenterPictureArea(), 0, 0);
      messages.insert(messages.end(), m.begin(), m.end());
    }
    if (messages.empty()) return false;
    WindowQueueScriptedMessages(messages);
    return true;
  }

 private:
  void Queue(uint32_t message, uintptr_t wParam, intptr_t lParam) { events_.push_back({message, wParam, lParam}); }

  // Lets ms pass while the UI thread is held (a menu is open); false, as
  // soon as one comes, when a termination request ends the pause.
  static bool PauseUnlessTerminated(uint32_t ms) {
    const uint32_t start = TickMs();
    for (;;) {
      if (TerminationRequested()) return false;
      const uint32_t passed = TickMs() - start;
      if (passed >= ms) return true;
      SleepMs(std::min(ms - passed, kTerminationPollMs));
    }
  }

  // Whether a "wait" line's pause is still running; it ends once its time
  // has passed on the clock.
  void StartPause(int64_t ms) {
    pause_end_ = TickMs() + static_cast<uint32_t>(ms);
    pausing_ = true;
  }
  bool Pausing() {
    if (pausing_ && static_cast<int32_t>(TickMs() - pause_end_) >= 0) pausing_ = false;
    return pausing_;
  }

  // The desktop's usable part, where the menus lie.
  static MenuMetrics DesktopMenuMetrics() {
    MenuMetrics m;
    m.screen_width = kDesktopWidth;
    m.screen_height = kDesktopHeight - kTaskbarHeight;
    return m;
  }

  // The client area's top-left on the desktop: centred in a window, the
  // desktop's corner in full screen.
  void WindowOrigin(int* x, int* y) const {
    const MenuMetrics m = DesktopMenuMetrics();
    *x = std::max(0, (m.screen_width - width_.load()) / 2);
    *y = std::max(0, (m.screen_height - height_.load()) / 2);
  }

  void Resize(int width, int height) {
    if (width <= 0 || height <= 0 || (width == width_ && height == height_)) return;
    width_ = width;
    height_ = height;
    Queue(win::WM_SIZE, win::SIZE_RESTORED, MakeLParam(width, height));
  }

  // With ZUVORUN_INPUT_TRACE=1, each input line as it is played goes to
  // stderr with the clock and who took it (a wait, the pop-up menu, the
  // keyboard outside a wait, a file dialog): a run that fell out of step
  // with its input file shows where.
  void Trace(const InputEvent& e, const char* taker) const {
    if (trace_) std::fprintf(stderr, "zuvorun: %u ms: input line %d to %s\n", TickMs(), e.line, taker);
  }

  void LoadInput() {
    const char* trace = std::getenv("ZUVORUN_INPUT_TRACE");
    trace_ = trace && std::string_view(trace) == "1";
    const char* path = std::getenv("ZUVORUN_INPUT");
    if (!path || !*path) return;
    scripted_ = true;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size < 0 || static_cast<uint64_t>(size) > kMaxInputFileBytes) {
      std::fprintf(stderr, "zuvorun: cannot use the input file %s; closing at the first wait\n", path);
      return;
    }
    std::string text(static_cast<size_t>(size), '\0');
    in.seekg(0);
    if (!in.read(text.data(), size)) {
      std::fprintf(stderr, "zuvorun: cannot read the input file %s; closing at the first wait\n", path);
      return;
    }
    script_ = ParseInputScript(text);
    for (int line : script_.bad_lines)
      std::fprintf(stderr, "zuvorun: %s:%d: input line not understood, skipped\n", path, line);
  }

  // Read by the game thread's input waits.
  std::atomic<int> width_{0};
  std::atomic<int> height_{0};
  int windowed_width_ = 0;
  int windowed_height_ = 0;
  bool shown_ = false;
  std::vector<HostMessage> events_;
  std::string clipboard_;

  std::mutex input_mutex_;
  bool scripted_ = false;
  bool trace_ = false;
  InputScript script_;
  size_t next_ = 0;
  uint32_t clicks_ = 0;
  bool pausing_ = false;
  uint32_t pause_end_ = 0;
  bool keep_picture_ = false;
  std::vector<uint32_t> picture_;  // the picture shown, while kept
};

}  // namespace

std::unique_ptr<VideoBackend> MakeHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }
