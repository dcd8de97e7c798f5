// Message output speed, each beside composing the whole screen once in the
// same iterations:
//   BM_FullPageSpeed0   a full page (3 lines of 24 characters) typed at text
//                       speed 0, from the first StrOut call to the page
//                       composed and shown;
//   BM_TypedCharacter   the CPU of one typed character at text speed 30
//                       (the character, the render of its rectangle; the
//                       sleep itself runs on the virtual clock).
// Counters: us_per_page / us_per_char, us_compose_screen, ratio (text time /
// compose time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "base/app_state.h"
#include "game/message.h"
#include "graphics/compose.h"
#include "graphics/font.h"
#include "graphics/layer.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "script/command_table.h"
#include "script/engine.h"
#include "shell/main_window.h"
#include "shell/program_hooks.h"

namespace {

using Clock = std::chrono::steady_clock;

// The main window on the headless window layer, a background and the text window.
struct Scene {
  Scene() {
    theAppState.SetDefaults(nullptr);
    theAppState.game_width = 640;
    theAppState.game_height = 480;
    VideoInit(VideoBackendKind::kHeadless);
    ProgramHooksInstall();
    theMainWindow.Create();
    GameTextCommandsRegister();
    classGraphicLayerManager& m = *theMainWindow.layer_manager;
    classGraphicLayer* bg = LayerCreate(m, 0);
    bg->image.Create(640, 480, 32);
    SurfaceFill(&bg->image, 0x203040);
    bg->image.kind = kSurfaceOpaque;
    bg->visible = 1;
    window = LayerCreate(m, 10);
    LayerSetPosition(*window, 24, 382);
    window->textRect = SurfaceRect{10, 5, 586, 78};
    window->visible = 1;
    MainScriptEngine.text_window_layer_number = 10;
    frame = MainScriptEngine.PushFrame();
    frame->skip_mode = 0;
  }
  ~Scene() {
    MainScriptEngine.PopAllFrames();
    LayerManagerDeleteAll(*theMainWindow.layer_manager);
    VideoQuit();
  }

  // Runs one StrOut statement the way the interpreter does: again until its text is out.
  void StrOut(const std::string& text) {
    ScriptArg arg;
    arg.kind = ScriptArg::kText;
    arg.type = OperandStringLiteral;
    arg.text = text.c_str();
    CommandHandler h = CommandTable()[CommandFind("StrOut")].handler;
    do h(MainScriptEngine, 1, &arg);
    while (size_t(frame->strout_progress[0]) < text.size());
    std::fill(std::begin(frame->strout_progress), std::end(frame->strout_progress), 0);
  }

  double ComposeScreenUs() {
    auto t0 = Clock::now();
    LayerManagerComposeAllLocked(*theMainWindow.layer_manager, theMainWindow.compose_surface,
                                 SurfaceRect{0, 0, 640, 480});
    benchmark::DoNotOptimize(theMainWindow.compose_surface.colourBits);
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  }

  classGraphicLayer* window = nullptr;
  classScriptFrame* frame = nullptr;
};

// 24 double-byte characters ("あ") a line, three lines.
std::string PageText() {
  std::string line;
  for (int i = 0; i < 23; ++i) line += "\x82\xA0";
  return line + line + line;
}

void BM_FullPageSpeed0(benchmark::State& state) {
  VirtualClock clock;
  Scene scene;
  theAppState.text_speed = 0;
  const std::string text = PageText();
  double text_us = 0, compose_us = 0;
  for (auto _ : state) {
    LayerClearPage(*scene.window);
    auto t0 = Clock::now();
    scene.StrOut(text);
    WindowRenderLocked(theMainWindow);  // the page on screen
    text_us += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    compose_us += scene.ComposeScreenUs();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["us_per_page"] = text_us / n;
  state.counters["us_compose_screen"] = compose_us / n;
  state.counters["ratio"] = text_us / compose_us;
}
BENCHMARK(BM_FullPageSpeed0)->Unit(benchmark::kMicrosecond);

void BM_TypedCharacter(benchmark::State& state) {
  VirtualClock clock;
  Scene scene;
  theAppState.text_speed = 30;
  const std::string text = PageText();
  double text_us = 0, compose_us = 0;
  int64_t chars = 0;
  for (auto _ : state) {
    LayerClearPage(*scene.window);
    WindowRenderLocked(theMainWindow);
    auto t0 = Clock::now();
    scene.StrOut(text);
    text_us += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    chars += static_cast<int64_t>(text.size() / 2);
    compose_us += scene.ComposeScreenUs();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["us_per_char"] = text_us / static_cast<double>(chars);
  state.counters["us_compose_screen"] = compose_us / n;
  state.counters["ratio"] = (text_us / static_cast<double>(chars)) / (compose_us / n);
}
BENCHMARK(BM_TypedCharacter)->Unit(benchmark::kMicrosecond);

}  // namespace
