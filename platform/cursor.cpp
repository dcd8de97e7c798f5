// Cursors: the pictures, the one shown, its animation and the deferred
// freeing of released cursors.
#include "platform/cursor.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/clock.h"
#include "platform/window_backend.h"

namespace {

std::mutex g_released_mutex;
std::vector<HostCursor*> g_released;

// Changed by the UI thread only; the step may be asked from any thread.
HostCursor* g_shown = nullptr;
// Atomic because HostWindowCursorImage reads it from any thread; g_step_start is read and written
// only by the UI-thread paths (Show and HostCursorPass).
std::atomic<size_t> g_step{0};
uint32_t g_step_start = 0;

// A null cursor or a still one (no steps) gives picture 0, the first.
uint32_t ImageOfStep(const HostCursor* c, size_t step) { return c && !c->steps.empty() ? c->steps[step].image : 0; }

void Show(HostCursor* cursor) {
  g_shown = cursor;
  g_step = 0;
  g_step_start = TickMs();
  if (VideoBackend* b = WindowBackend()) b->SetCursor(cursor, ImageOfStep(cursor, 0));
}

bool Valid(const std::vector<HostCursorImage>& images, const std::vector<HostCursorStep>& steps) {
  if (images.empty()) return false;
  for (const HostCursorImage& i : images)
    if (i.width <= 0 || i.height <= 0 || i.argb.size() != size_t(i.width) * size_t(i.height)) return false;
  for (const HostCursorStep& s : steps)
    if (s.image >= images.size()) return false;
  return true;
}

}  // namespace

HostCursor* HostCursorCreate(std::vector<HostCursorImage> images, std::vector<HostCursorStep> steps) {
  if (!Valid(images, steps)) return nullptr;
  auto c = std::make_unique<HostCursor>();
  c->images = std::move(images);
  c->steps = std::move(steps);
  return c.release();
}

void HostCursorRelease(HostCursor* cursor) {
  if (!cursor) return;
  std::lock_guard<std::mutex> g(g_released_mutex);
  // Release only queues the pointer under the lock; deletion happens in HostCursorPass on the UI
  // thread, never here.
  g_released.push_back(cursor);
}

void HostWindowSetCursor(HostCursor* cursor) {
  if (cursor == g_shown) return;
  Show(cursor);
}

HostCursor* HostWindowCursor() { return g_shown; }

uint32_t HostWindowCursorImage() { return ImageOfStep(g_shown, g_step); }

void HostCursorPass() {
  std::vector<HostCursor*> released;
  {
    std::lock_guard<std::mutex> g(g_released_mutex);
    // Swapping the list out keeps the lock short; cursors released while this loop runs wait for
    // the next pass.
    released.swap(g_released);
  }
  for (HostCursor* c : released) {
    // A shown cursor is replaced by the system arrow before the backend forgets it and it is
    // deleted.
    if (c == g_shown) Show(nullptr);
    if (VideoBackend* b = WindowBackend()) b->ForgetCursor(c);
    delete c;
  }
  if (!g_shown || g_shown->steps.size() < 2) return;
  const uint32_t now = TickMs();
  bool stepped = false;
  // Steps that were due while the loop was busy are passed, not queued.
  for (size_t guard = 0; guard < g_shown->steps.size() && now - g_step_start >= g_shown->steps[g_step].duration_ms;
       ++guard) {
    g_step_start += g_shown->steps[g_step].duration_ms;
    g_step = (g_step + 1) % g_shown->steps.size();
    stepped = true;
  }
  // The guard caps catch-up at one round of steps, so zero durations cannot spin forever. Example:
  // steps of 100 and 50 ms, start 0, now 400: two steps leave the start at 150, still 250 behind,
  // so it is reset to now.
  if (now - g_step_start >= g_shown->steps[g_step].duration_ms) g_step_start = now;
  // The backend is told only when the step actually changed.
  if (stepped)
    if (VideoBackend* b = WindowBackend()) b->SetCursor(g_shown, ImageOfStep(g_shown, g_step));
}
