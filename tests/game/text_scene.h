// A headless scene for the text tests: the script runner, a message window
// (layer 10, font slot 0 with the fake rasteriser), the virtual clock, and a
// UI thread that runs the headless window and plays an input file, passing
// every message to the waits' hooks (StartUi, StopUi).
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/app_state.h"
#include "game/click_wait.h"
#include "game/game_commands.h"
#include "game/message.h"
#include "graphics/font.h"
#include "graphics/layer.h"
#include "platform/clock.h"
#include "platform/glyph.h"
#include "platform/window.h"
#include "script/app_link.h"
#include "script/selecter.h"
#include "script/services.h"
#include "script_runner.h"
#include "shell/main_window.h"
#include "ui_thread_scene.h"

// "。" "」" "、" "　" in Shift-JIS.
#define SJ_MARU "\x81\x42"
#define SJ_KAGI "\x81\x76"
#define SJ_TEN "\x81\x41"
#define SJ_SPACE "\x81\x40"
// "あ" in Shift-JIS.
#define SJ_A "\x82\xA0"

inline std::string TextRepeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

class TextScene : public UiThreadScene {
 protected:
  GlyphRasteriserScope fake{GlyphRasteriserCreateFake()};
  VirtualClock clock{1000};
  classGraphicLayer* window = nullptr;  // layer 10

  void SetUp() override {
    theAppState.SetDefaults(nullptr);
    theAppState.AutoModeCancelLKey = theAppState.AlreadySkipModeCancelLKey = theAppState.SkipModeCancelLKey = false;
    theAppState.game_width = 640;
    theAppState.game_height = 480;
    theAppState.text_window_group_count = 1;
    theAppState.text_window_group = {10};
    FontSlots[0].description = FontDescription{};
    FontSlots[0].cellWidth = 24;
    FontSlots[0].cellHeight = 24;
    theAppState.ruby_font = 1;
    FontSlots[1].description = FontDescription{};
    FontSlots[1].description.height = 12;
    FontSlots[1].cellWidth = 12;
    FontSlots[1].cellHeight = 12;
    MessageOutput = MessageOutputState{};
    ClickWait = ClickWaitState{};
    ModeIconReset();
    GameCommandsRegister();
    MainWindowInstall();
    classGraphicLayerManager& m = Layers();
    LayerManagerDeleteAll(m);
    window = LayerCreate(m, 10);
    window->visible = 1;
    // Room for 9 double-byte characters a line (a character that would touch
    // the right edge goes to the next line) and 3 lines.
    window->textRect = SurfaceRect{0, 0, 240, 96};
    LayerTextHome(*window);
    run.engine().text_window_layer_number = 10;
    theMainWindow.wheel_notches = 0;
    theMainWindow.drawing_held = false;
  }

  void TearDown() override {
    StopUi();
    LayerManagerDeleteAll(Layers());
    UiThreadScene::TearDown();
  }

  static classGraphicLayerManager& Layers() { return *theMainWindow.layer_manager; }

  // The characters of the layer's text sprites in order, with their positions.
  struct Glyph {
    std::string text;
    int32_t x, y;
  };
  std::vector<Glyph> Glyphs(int32_t layer = 10) {
    std::vector<Glyph> out;
    classGraphicLayer* l = LayerFind(Layers(), layer);
    if (!l) return out;
    for (const auto& s : l->sprites)
      if (s && s->kind == kSpriteText) {
        std::string t(1, char(s->character[0]));
        if (s->character[1]) t += char(s->character[1]);
        out.push_back({t, s->x, s->y});
      }
    return out;
  }
  std::string Text(int32_t layer = 10) {
    std::string t;
    for (const Glyph& g : Glyphs(layer)) t += g.text;
    return t;
  }
};
