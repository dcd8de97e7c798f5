// A window with an old picture on the screen and a layer holding the new
// one, a virtual clock, and a record of every present a transition or an
// effect makes (its time, its rectangle and a copy of the picture).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/app_state.h"
#include "graphics/layer.h"
#include "graphics/transition.h"
#include "graphics/window.h"
#include "platform/clock.h"

constexpr uint32_t kNewColour = 0x00FF8040;
// The old picture: every pixel tells where it came from.
inline uint32_t OldAt(int32_t x, int32_t y) { return static_cast<uint32_t>(y) << 8 | static_cast<uint32_t>(x); }

struct PresentRecord {
  uint32_t time = 0;
  bool whole = false;  // presented with no rectangle
  std::vector<uint32_t> pixels;  // top-down
};

class TransitionFixture : public ::testing::Test {
 public:
  static inline std::vector<PresentRecord>* records = nullptr;
  static inline uint32_t costPerPresent = 0;  // ms the virtual clock moves at each present
  static inline VirtualClock* clockInUse = nullptr;
  static inline bool recordPixels = true;

  static void Record(classWindow& w, const PresentRect* rect) {
    if (!records) return;
    PresentRecord r;
    r.time = TickMs() - kStart;
    r.whole = rect == nullptr;
    const classSurface& s = w.present_surface;
    for (int32_t y = 0; recordPixels && y < s.height; ++y)
      for (int32_t x = 0; x < s.width; ++x) r.pixels.push_back(s.colourBits[(s.height - 1 - y) * s.width + x]);
    records->push_back(std::move(r));
    if (costPerPresent && clockInUse) clockInUse->Advance(costPerPresent);
  }

  static constexpr uint32_t kStart = 100000;

  void SetUpWindow(int32_t width, int32_t height) {
    AppState& app = theAppState;
    saved_.emplace(Saved{app.TransitionWaitType, app.TransitionModeSetting.load(), app.game_width, app.game_height});
    app.TransitionWaitType = 0;
    app.TransitionModeSetting = 2;
    app.transition_skip = false;
    app.quit_request = false;
    app.skip_mode = false;
    app.game_width = width;
    app.game_height = height;
    W = width;
    H = height;
    window = std::make_unique<classWindow>();
    window->present_surface.Create(width, height, 32);
    window->compose_surface.Create(width, height, 32);
    window->third_surface.Create(width, height, 32);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) Put(window->present_surface, x, y, OldAt(x, y));
    classGraphicLayer* l = LayerCreate(*window->layer_manager, 5);
    l->image.Create(width, height, 32);
    for (int32_t i = 0; i < width * height; ++i) l->image.colourBits[i] = kNewColour;
    l->visible = 1;
    window->layer_manager->dirty = SurfaceRect{};
    clock_ = std::make_unique<VirtualClock>(kStart);
    clockInUse = clock_.get();
    records = &frames;
    costPerPresent = 0;
    recordPixels = true;
    TransitionPresentHook = Record;
  }

  void TearDown() override {
    TransitionPresentHook = nullptr;
    records = nullptr;
    clockInUse = nullptr;
    costPerPresent = 0;
    clock_.reset();
    if (saved_) {
      AppState& app = theAppState;
      app.TransitionWaitType = saved_->waitType;
      app.TransitionModeSetting = saved_->mode;
      app.game_width = saved_->gw;
      app.game_height = saved_->gh;
      app.transition_skip = false;
      app.quit_request = false;
      app.skip_mode = false;
    }
    window.reset();
  }

  static void Put(classSurface& s, int32_t x, int32_t y, uint32_t v) { s.colourBits[(s.height - 1 - y) * s.width + x] = v; }
  uint32_t Now(int32_t x, int32_t y) const {
    const classSurface& s = window->present_surface;
    return s.colourBits[(s.height - 1 - y) * s.width + x];
  }
  // The picture last presented at or before t ms after the start.
  const PresentRecord* At(uint32_t t) const {
    const PresentRecord* found = nullptr;
    for (const PresentRecord& r : frames)
      if (r.time <= t) found = &r;
    return found;
  }
  uint32_t Pixel(const PresentRecord& r, int32_t x, int32_t y) const { return r.pixels[static_cast<size_t>(y * W + x)]; }
  // Presents of steps (with a rectangle), not the final whole-screen one.
  size_t StepPresents() const {
    size_t n = 0;
    for (const PresentRecord& r : frames) n += r.whole ? 0 : 1;
    return n;
  }
  bool DirtyIsWholeScreen() const {
    const SurfaceRect& d = window->layer_manager->dirty;
    return d.left <= 0 && d.top <= 0 && d.right >= W && d.bottom >= H;
  }

  std::unique_ptr<classWindow> window;
  std::vector<PresentRecord> frames;
  int32_t W = 0, H = 0;

 private:
  struct Saved {
    int32_t waitType;
    int32_t mode;
    int32_t gw, gh;
  };
  std::optional<Saved> saved_;
  std::unique_ptr<VirtualClock> clock_;
};
