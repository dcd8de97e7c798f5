// The presenter's own part: its copy of the frame, the rectangles still to
// show, the drawing cadence, full-screen requests and the letterbox maths.
// The backend only puts the frame on the screen.
#include "platform/present.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/frame_png.h"
#include "platform/window.h"
#include "platform/window_backend.h"

// ---- Pure maths -----------------------------------------------------------

PictureArea LetterboxForScreen(int frame_width, int frame_height, int screen_width, int screen_height) {
  // Starts as the whole screen with negative sizes clamped to 0, which is also the answer when any
  // size is 0 or less.
  PictureArea a{0, 0, std::max(screen_width, 0), std::max(screen_height, 0)};
  if (frame_width <= 0 || frame_height <= 0 || screen_width <= 0 || screen_height <= 0) return a;
  float fw = static_cast<float>(frame_width), fh = static_cast<float>(frame_height);
  float sw = static_cast<float>(screen_width), sh = static_cast<float>(screen_height);
  // A 640x480 frame on a 1920x1080 screen has 1.333 < 1.778, so bars go left and right: x = (1920
  // - 640 * 2.25) / 2 = 240 and width = 1920 - 480 = 1440.
  if (fw / fh < sw / sh) {
    a.x = std::max(0, static_cast<int>((sw - fw * (sh / fh)) / 2.0f));
    // The width is the screen minus both bars, so an odd leftover pixel goes to the picture rather
    // than to a bar.
    a.width = std::max(0, screen_width - 2 * a.x);
  } else {
    a.y = std::max(0, static_cast<int>((sh - fh * (sw / fw)) / 2.0f));
    a.height = std::max(0, screen_height - 2 * a.y);
  }
  return a;
}

PictureArea PictureAreaFor(int frame_width, int frame_height, int client_width, int client_height,
                           bool full_screen) {
  if (full_screen) return LetterboxForScreen(frame_width, frame_height, client_width, client_height);
  return {0, 0, std::max(client_width, 0), std::max(client_height, 0)};
}

// With area x 240, area width 1440 and frame width 640, client x 600 gives (600 - 240) / 2.25 =
// 160.
void ClientToGamePoint(const PictureArea& area, int frame_width, int frame_height, int* x, int* y) {
  if (x) {
    int px = *x - area.x;
    if (area.width > 0 && frame_width > 0) {
      float scale = static_cast<float>(area.width) / static_cast<float>(frame_width);
      // The float division truncates toward zero, so a point just left of the picture maps to 0
      // rather than -1.
      px = static_cast<int>(static_cast<float>(px) / scale);
    }
    *x = px;
  }
  if (y) {
    int py = *y - area.y;
    if (area.height > 0 && frame_height > 0) {
      float scale = static_cast<float>(area.height) / static_cast<float>(frame_height);
      py = static_cast<int>(static_cast<float>(py) / scale);
    }
    *y = py;
  }
}

namespace {

// v * area / frame rounded up (toward zero below 0), so that the point lies
// inside the game pixel's part of the picture.
int64_t ScaleUp(int64_t v, int area, int frame) {
  // 64-bit so that v * area cannot overflow. Frame 640 and area 1440 give v 160 -> 230400 / 640 =
  // 360 exactly and v 1 -> (1440 + 639) / 640 = 3, the first client pixel inside game pixel 1.
  if (area <= 0 || frame <= 0) return v;
  int64_t p = v * area;
  return p > 0 ? (p + frame - 1) / frame : p / frame;
}

}  // namespace

void GameToClientPoint(const PictureArea& area, int frame_width, int frame_height, int* x, int* y) {
  // Clamped to the int range after the offset is added, since a large point times a large area can
  // leave it.
  if (x) *x = static_cast<int>(std::clamp<int64_t>(ScaleUp(*x, area.width, frame_width) + area.x, INT32_MIN, INT32_MAX));
  if (y) *y = static_cast<int>(std::clamp<int64_t>(ScaleUp(*y, area.height, frame_height) + area.y, INT32_MIN, INT32_MAX));
}

PresentRect UnionRect(const PresentRect& a, const PresentRect& b) {
  // An empty result is always the all-zero rectangle, so comparing it with PresentRect{} works.
  if (a.Empty()) return b.Empty() ? PresentRect{} : b;
  if (b.Empty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

PresentRect ClipRect(const PresentRect& r, int frame_width, int frame_height) {
  // A rectangle entirely outside the frame ends up inverted and collapses to the empty rectangle.
  PresentRect c{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, frame_width),
                std::min(r.bottom, frame_height)};
  return c.Empty() ? PresentRect{} : c;
}

// idle_ counts passes without an upload. Passes with previous 0 to 10 are not due, and the twelfth
// (previous 11) is due and restarts the count; any upload also restarts it.
bool PresentCadence::Due(bool uploaded) {
  if (uploaded) {
    idle_ = 0;
    return true;
  }
  uint32_t previous = idle_++;
  if (previous >= 11) {
    idle_ = 0;
    return true;
  }
  return false;
}

// ---- The presenter --------------------------------------------------------

namespace {

// Bounds the recorded uploads when nobody takes them; the oldest rectangles are dropped first.
constexpr size_t kMaxRecordedRects = 4096;

// The frame, pending, uploads and shown are changed under g_frame_mutex; the request, flags and
// counters are used by the functions below without it.
struct Presenter {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> frame;   // bottom-up, guarded by g_frame_mutex
  PresentRect pending;           // uploaded since the last frame shown
  std::deque<PresentRect> uploads;
  PresentCadence cadence;
  bool backend_ready = false;
  bool redraw = false;           // show the frame again (after a switch)
  std::atomic<bool> full_screen{false};
  int requested = -1;            // -1 none, else the requested full-screen state
  bool renewed = false;
  uint32_t present_count = 0;
  bool keep_shown = false;          // what the backend was told (UI thread)
  std::vector<uint32_t> shown;      // the picture shown, while kept (g_frame_mutex)
};

std::mutex g_frame_mutex;
std::unique_ptr<Presenter> g_presenter;
uint32_t g_frame_file_number = 0;  // guarded by g_frame_mutex
std::string g_frame_folder;
std::atomic<bool> g_keep_shown{false};

}  // namespace

bool PresenterCreate(int frame_width, int frame_height) {
  VideoBackend* backend = WindowBackend();
  // The 16384 limit bounds the frame buffer at 16384 x 16384 pixels.
  if (!backend || frame_width <= 0 || frame_height <= 0 || frame_width > 16384 || frame_height > 16384) return false;
  // Releases any earlier presenter first, which dumps its last frame and stops the backend, before
  // the new one is started.
  PresenterRelease();
  auto p = std::make_unique<Presenter>();
  p->width = frame_width;
  p->height = frame_height;
  p->frame.assign(static_cast<size_t>(frame_width) * static_cast<size_t>(frame_height), 0);
  p->backend_ready = backend->PresenterStart(frame_width, frame_height);
  // The whole frame is pending, so the first due pass shows the black frame.
  p->pending = {0, 0, frame_width, frame_height};
  p->full_screen = HostWindowIsFullScreen();
  bool ready = p->backend_ready;
  // Published under the mutex so that uploading threads see either no presenter or a complete one.
  std::lock_guard<std::mutex> g(g_frame_mutex);
  g_presenter = std::move(p);
  return ready;
}

void PresenterRelease() {
  // Dumps before the backend stops and the frame is freed, and before taking g_frame_mutex, which
  // PresenterDumpFrame takes itself and which is not recursive.
  if (!g_presenter) return;
  PresenterDumpFrame();
  if (VideoBackend* backend = WindowBackend()) backend->PresenterStop();
  std::lock_guard<std::mutex> g(g_frame_mutex);
  g_presenter.reset();
}

bool PresenterIsActive() { return g_presenter && g_presenter->backend_ready; }
int PresenterFrameWidth() { return g_presenter ? g_presenter->width : 0; }
int PresenterFrameHeight() { return g_presenter ? g_presenter->height : 0; }

void PresenterUploadRect(std::span<const uint32_t> frame_bits, const PresentRect& rect) {
  std::lock_guard<std::mutex> g(g_frame_mutex);
  Presenter* p = g_presenter.get();
  if (!p) return;
  // The source must hold a whole frame even when only a small rectangle changed, because rows are
  // indexed by the full frame's layout.
  size_t need = static_cast<size_t>(p->width) * static_cast<size_t>(p->height);
  if (frame_bits.size() < need) return;
  PresentRect r = ClipRect(rect, p->width, p->height);
  if (r.Empty()) return;
  for (int y = r.top; y < r.bottom; ++y) {
    // Rows are stored bottom-up, so game row y is buffer row height - 1 - y; in a 480-row frame,
    // game row 0 is buffer row 479.
    size_t row = static_cast<size_t>(p->height - 1 - y) * static_cast<size_t>(p->width);
    std::copy(frame_bits.begin() + static_cast<ptrdiff_t>(row + static_cast<size_t>(r.left)),
              frame_bits.begin() + static_cast<ptrdiff_t>(row + static_cast<size_t>(r.right)),
              p->frame.begin() + static_cast<ptrdiff_t>(row + static_cast<size_t>(r.left)));
  }
  p->pending = UnionRect(p->pending, r);
  p->uploads.push_back(r);
  if (p->uploads.size() > kMaxRecordedRects) p->uploads.pop_front();
}

bool PresenterTick() {
  Presenter* p = g_presenter.get();
  VideoBackend* backend = WindowBackend();
  if (!p || !backend || !HostWindowExists()) return false;
  // A pending switch is applied even when the backend cannot draw. It reports the device renewed
  // and forces a redraw, which makes the next cadence check due.
  if (p->requested >= 0) {
    bool on = p->requested != 0;
    p->requested = -1;
    HostWindowSetFullScreen(on);
    p->full_screen = HostWindowIsFullScreen();
    p->renewed = true;
    p->redraw = true;
  }
  if (!p->backend_ready) return false;
  int cw = 0, ch = 0;
  HostWindowGetClientSize(&cw, &ch);
  if (cw <= 0 || ch <= 0) return false;  // minimised: keep what is pending
  std::lock_guard<std::mutex> g(g_frame_mutex);
  bool uploaded = !p->pending.Empty();
  // A redraw after a switch counts as an upload, so it is drawn at once and the idle count
  // restarts.
  if (!p->cadence.Due(uploaded || p->redraw)) return false;
  // Keep-shown may be switched on any thread, but it takes effect only on a due pass: the backend
  // is told, and the old kept picture is dropped.
  if (p->keep_shown != g_keep_shown.load()) {
    p->keep_shown = !p->keep_shown;
    backend->KeepShownFrame(p->keep_shown);
    p->shown.clear();
  }
  PresentRect dirty = p->pending;
  p->pending = {};
  p->redraw = false;
  PictureArea area = PictureAreaFor(p->width, p->height, cw, ch, p->full_screen);
  // On failure the dirty rectangle goes back into pending, so the next due pass shows it again.
  if (!backend->PresentFrame(p->frame, p->width, p->height, dirty, area)) {
    p->pending = UnionRect(p->pending, dirty);
    return false;
  }
  // A failed read-back leaves no kept picture, so PresenterShownFrame answers empty rather than
  // with a stale one.
  if (p->keep_shown && !backend->ShownFrame(&p->shown)) p->shown.clear();
  ++p->present_count;
  return true;
}

void PresenterRequestFullScreen(bool on) {
  // Only the last request before a pass counts; PresenterTick applies it.
  if (g_presenter) g_presenter->requested = on ? 1 : 0;
}

bool PresenterIsFullScreen() { return g_presenter && g_presenter->full_screen; }
bool PresenterDeviceRenewed() { return g_presenter && g_presenter->renewed; }

void PresenterSetDeviceRenewed(bool renewed) {
  if (g_presenter) g_presenter->renewed = renewed;
}

PictureArea PresenterPictureArea() {
  int cw = 0, ch = 0;
  HostWindowGetClientSize(&cw, &ch);
  if (!g_presenter) return {0, 0, cw, ch};
  return PictureAreaFor(g_presenter->width, g_presenter->height, cw, ch, g_presenter->full_screen);
}

void PresenterGetLetterbox(int* x, int* y) {
  PictureArea a{};
  // In a window the picture fills the client area, so the offsets stay 0 without asking the
  // window.
  if (g_presenter && g_presenter->full_screen) a = PresenterPictureArea();
  if (x) *x = a.x;
  if (y) *y = a.y;
}

uint32_t PresenterPresentCount() { return g_presenter ? g_presenter->present_count : 0; }

std::vector<uint32_t> PresenterFrameCopy() {
  std::lock_guard<std::mutex> g(g_frame_mutex);
  return g_presenter ? g_presenter->frame : std::vector<uint32_t>{};
}

void PresenterKeepShownFrame(bool on) { g_keep_shown = on; }

std::vector<uint32_t> PresenterShownFrame(PresentRect* unshown) {
  std::lock_guard<std::mutex> g(g_frame_mutex);
  const Presenter* p = g_presenter.get();
  if (unshown) *unshown = p ? p->pending : PresentRect{};
  // A kept picture of the wrong size (cleared, or not yet read back) answers empty, while unshown
  // is still filled.
  if (!p || !p->keep_shown || p->shown.size() != static_cast<size_t>(p->width) * static_cast<size_t>(p->height))
    return {};
  return p->shown;
}

std::vector<PresentRect> PresenterTakeUploadedRects() {
  std::lock_guard<std::mutex> g(g_frame_mutex);
  if (!g_presenter) return {};
  // Hands over the recorded rectangles oldest first and clears them, so each call sees only what
  // came after the last one.
  std::vector<PresentRect> out(g_presenter->uploads.begin(), g_presenter->uploads.end());
  g_presenter->uploads.clear();
  return out;
}

bool PresenterWriteFramePng(const std::string& path) {
  std::lock_guard<std::mutex> g(g_frame_mutex);
  if (!g_presenter) return false;
  return WriteFramePng(path, g_presenter->frame, g_presenter->width, g_presenter->height);
}

void PresenterDumpFrame() {
  const char* env = std::getenv("ZUVORUN_FRAMES");
  if (!env || !*env) return;
  std::string folder = env;
  std::lock_guard<std::mutex> g(g_frame_mutex);
  if (!g_presenter) return;
  // Numbering starts again at 1 for every folder.
  if (folder != g_frame_folder) {
    g_frame_folder = folder;
    g_frame_file_number = 0;
  }
  std::error_code ec;
  // A folder that cannot be created is not reported; the write is still tried.
  std::filesystem::create_directories(folder, ec);
  // Each dump gets the next number in the current folder, starting at 1.
  uint32_t n = ++g_frame_file_number;
  WriteFramePng((std::filesystem::path(folder) / FramePngName(n)).string(), g_presenter->frame, g_presenter->width,
                g_presenter->height);
}
