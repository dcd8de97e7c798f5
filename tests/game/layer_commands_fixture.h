// A scene for the layer and sprite command tests: scripts run headless on a
// virtual clock against a layer manager of the test's own, with pictures
// made by the test (flat PNG colours and a ZVG with sprite patterns), and
// the layers composed into a 64 x 48 white surface to read pixels.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/app_state.h"
#include "game/game_commands.h"
#include "game/layer_commands.h"
#include "graphics/blit.h"
#include "graphics/compose.h"
#include "graphics/frame_sync.h"
#include "graphics/layer.h"
#include "graphics/layer_tick.h"
#include "platform/clock.h"
#include "platform/frame_png.h"
#include "script_runner.h"

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0x0000FF;
constexpr int32_t kScreenW = 64;
constexpr int32_t kScreenH = 48;

// One frame of a sprite pattern table: the source rectangle (x, y, width,
// height), its time in ms, the mode word and two reserved words; a frame
// of zeros ends a pattern.
using ZvgFrame = std::array<int32_t, 8>;

// A ZVG in the folder: the opaque colour picture (width x height pixels)
// and the pattern table of the frames.
inline void WriteSpriteZvg(const ScratchDir& dir, const std::string& name, const std::vector<uint32_t>& colour,
                           int width, int height, const std::vector<ZvgFrame>& frames) {
  const auto put = [](std::string& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4, '\0');
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  const std::vector<uint32_t> mask(colour.size(), 0);
  const std::string c = (dir.path() / "c.tmp").string(), m = (dir.path() / "m.tmp").string();
  ASSERT_TRUE(WriteFramePng(c, colour, width, height));
  ASSERT_TRUE(WriteFramePng(m, mask, width, height));
  const std::string pc = dir.Read("c.tmp"), pm = dir.Read("m.tmp");
  std::string table;
  for (const ZvgFrame& f : frames)
    for (int32_t v : f) put(table, table.size(), static_cast<uint32_t>(v));
  std::string zvg(64, '\0');
  zvg[0] = 'Z';
  zvg[1] = 'V';
  zvg[2] = 'G';
  put(zvg, 8, 64);
  put(zvg, 0x28, 64);
  put(zvg, 0x2C, static_cast<uint32_t>(pc.size()));
  put(zvg, 0x30, static_cast<uint32_t>(64 + pc.size()));
  put(zvg, 0x34, static_cast<uint32_t>(pm.size()));
  put(zvg, 0x38, static_cast<uint32_t>(64 + pc.size() + pm.size()));
  put(zvg, 0x3C, static_cast<uint32_t>(table.size()));
  dir.Write(name, zvg + pc + pm + table);
}

// A ZVG of sprite patterns in the folder: 12 x 4 pixels, red, blue and
// green squares of 4 x 4, opaque. Pattern 0 shows red then blue for 100 ms
// each; pattern 1 is green alone; pattern 2 is pattern 0 played once (its
// first frame sets mode 4).
inline void WriteSpritePatternZvg(const ScratchDir& dir, const std::string& name) {
  std::vector<uint32_t> colour(12 * 4);
  for (int i = 0; i < 12 * 4; ++i) colour[i] = (i % 12) < 4 ? kRed : ((i % 12) < 8 ? kBlue : kGreen);
  WriteSpriteZvg(dir, name, colour, 12, 4,
                 {{0, 0, 4, 4, 100, 0, 0, 0}, {4, 0, 4, 4, 100, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0},
                  {8, 0, 4, 4, 100, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 4, 4, 100, 4, 0, 0},
                  {4, 0, 4, 4, 100, 0, 0, 0}});
}

class LayerScene : public ::testing::Test {
 protected:
  void SetUp() override {
    GameCommandsRegister();
    saved_width_ = theAppState.game_width;
    saved_height_ = theAppState.game_height;
    saved_mode_ = theAppState.TransitionModeSetting.load();
    theAppState.game_width = kScreenW;
    theAppState.game_height = kScreenH;
    theAppState.TransitionModeSetting = 2;
    theAppState.SpriteWithoutGraphicAttribute.clear();
    Flat("red.png", 8, 8, kRed);
    Flat("blue.png", 8, 8, kBlue);
    Flat("white.png", 16, 16, kWhite);
    Flat("mask.png", 8, 8, 0);  // black: opaque everywhere
    Patterns("icons.zvg");
  }
  void TearDown() override {
    theAppState.game_width = saved_width_;
    theAppState.game_height = saved_height_;
    theAppState.TransitionModeSetting = saved_mode_;
    theAppState.SpriteWithoutGraphicAttribute.clear();
  }

  // Runs script text against the scene's manager. With `tick` a thread
  // advances the layers by the virtual time that passes, as the window's
  // frame tick would.
  bool Run(const std::string& text, bool tick = false) {
    MainScriptEngine.layer_manager = manager.get();
    std::atomic<bool> stop{false};
    std::thread ticker;
    if (tick)
      ticker = std::thread([&] {
        uint32_t last = clock.Now();
        while (!stop.load()) {
          const uint32_t now = clock.Now();
          if (now != last) {
            CriticalSectionGuard lock(LayerLock);
            LayerManagerUpdate(*manager, now - last);
            last = now;
          }
          std::this_thread::yield();
        }
      });
    const bool ok = run.RunText(text);
    stop = true;
    if (ticker.joinable()) ticker.join();
    return ok;
  }

  classGraphicLayer* L(int32_t n) { return LayerFind(*manager, n); }

  // Every layer composed over white, row by row from the top.
  std::vector<uint32_t> Screen() {
    classSurface target;
    target.Create(kScreenW, kScreenH, 32);
    SurfaceFill(&target, kWhite);
    LayerManagerComposeAll(*manager, target, SurfaceRect{0, 0, kScreenW, kScreenH});
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < kScreenH; ++y)
      for (int32_t x = 0; x < kScreenW; ++x) out.push_back(target.colourBits[(kScreenH - 1 - y) * kScreenW + x]);
    return out;
  }
  uint32_t Pixel(int32_t x, int32_t y) { return Screen()[static_cast<size_t>(y * kScreenW + x)]; }

  // The layer numbers from the first to the last, checked backwards too.
  std::vector<int32_t> Order() {
    std::vector<int32_t> numbers;
    classGraphicLayer* previous = nullptr;
    for (classGraphicLayer* l = manager->first; l; l = l->next) {
      EXPECT_EQ(l->previous, previous);
      numbers.push_back(l->number);
      previous = l;
    }
    EXPECT_EQ(manager->last, previous);
    return numbers;
  }

  // A picture of one colour.
  void Flat(const std::string& name, int w, int h, uint32_t colour) {
    const std::string path = (run.dir().path() / name).string();
    ASSERT_TRUE(WriteFramePng(path, std::vector<uint32_t>(static_cast<size_t>(w) * h, colour), w, h));
  }

  // icons.zvg: see WriteSpritePatternZvg.
  void Patterns(const std::string& name) { WriteSpritePatternZvg(run.dir(), name); }

  VirtualClock clock;
  ScriptRunner run;
  std::unique_ptr<classGraphicLayerManager> manager = std::make_unique<classGraphicLayerManager>();

 private:
  int32_t saved_width_ = 0;
  int32_t saved_height_ = 0;
  int32_t saved_mode_ = 0;
};
