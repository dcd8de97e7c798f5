// Known text settings for a test: font slot 0 at its default description
// with 24 x 24 cells, soft text (style 2) with black shadows and borders 2
// pixels thick, and a 640 x 480 game. Everything it sets comes back as it
// was when the object ends, so tests of one program do not see each other's
// settings. Held by a fixture on the test's thread; nothing draws text on
// another thread meanwhile.
#pragma once
#include <cstdint>

#include "base/app_state.h"
#include "graphics/font.h"

class FontSlotScope {
 public:
  FontSlotScope() : saved_(Take()) {
    classFont& slot = FontSlots[0];
    slot.description = FontDescription{};
    slot.cellWidth = 24;
    slot.cellHeight = 24;
    slot.context = false;  // the glyph buffer is made again for this description
    AppState& app = theAppState;
    app.default_text_style = 2;
    app.default_shadow_color = 0;
    app.default_border_color = 0;
    app.FontShadowThickSize = 2;
    app.FontBorderThickSize = 2;
    app.game_width = 640;
    app.game_height = 480;
  }
  ~FontSlotScope() { Put(saved_); }
  FontSlotScope(const FontSlotScope&) = delete;
  FontSlotScope& operator=(const FontSlotScope&) = delete;

 private:
  struct Saved {
    FontDescription description;
    int32_t factor, cellWidth, cellHeight;
    int32_t textStyle;
    uint32_t shadowColour, borderColour;
    int32_t shadowThick, borderThick;
    int32_t gameWidth, gameHeight;
  };
  static Saved Take() {
    const classFont& slot = FontSlots[0];
    const AppState& app = theAppState;
    return Saved{slot.description,         slot.factor,           slot.cellWidth,
                 slot.cellHeight,          app.default_text_style, app.default_shadow_color,
                 app.default_border_color, app.FontShadowThickSize, app.FontBorderThickSize,
                 app.game_width,           app.game_height};
  }
  static void Put(const Saved& s) {
    classFont& slot = FontSlots[0];
    slot.description = s.description;
    slot.factor = s.factor;
    slot.cellWidth = s.cellWidth;
    slot.cellHeight = s.cellHeight;
    slot.context = false;  // the buffer may have been made for a test's description
    AppState& app = theAppState;
    app.default_text_style = s.textStyle;
    app.default_shadow_color = s.shadowColour;
    app.default_border_color = s.borderColour;
    app.FontShadowThickSize = s.shadowThick;
    app.FontBorderThickSize = s.borderThick;
    app.game_width = s.gameWidth;
    app.game_height = s.gameHeight;
  }

  Saved saved_;
};
