// The text scene with the history commands installed, and helpers that put
// pages into the ring.
#pragma once
#include <string>

#include "game/area.h"
#include "game/history.h"
#include "graphics/frame_sync.h"
#include "text_scene.h"

class HistoryScene : public TextScene {
 protected:
  void SetUp() override {
    TextScene::SetUp();
    AreaReset();
    HistoryViewShown = nullptr;
    HistoryVoicePlayer = nullptr;
    Ring().view = HistoryViewSettings{};
    theAppState.HistoryExitToNext = false;
    theAppState.HistoryRowsMargin = 30;
    theAppState.HistoryLineMargin = 0;
  }
  void TearDown() override {
    HistoryViewShown = nullptr;
    HistoryVoicePlayer = nullptr;
    ClearHistory(run.engine());
    TextScene::TearDown();
  }

  // Ends the UI thread of the last run and starts one with a new input file.
  void RestartUi(const std::string& input) { StartUi(input); }

  HistoryRing& Ring() { return EngineHistory(run.engine()); }

  // Clears layer 10, types the single-byte text into it in the colour, and
  // records the page ('\n' breaks the line).
  void Page(const std::string& text, uint32_t colour = 0xFFFFFF) {
    {
      CriticalSectionGuard lock(LayerLock);
      LayerClearPage(*window);
      window->textColour = colour;
      for (char c : text) {
        if (c == '\n') {
          LayerNewLine(*window);
          continue;
        }
        const char s[2] = {c, 0};
        LayerPutCharStyled(*window, s);
      }
    }
    RecordHistoryTextWindows(run.engine());
  }

  // The characters of a page's character records.
  static std::string PageText(const HistoryEntry& e) {
    std::string t;
    for (const HistoryTextRecord& r : e.records)
      if (r.kind == kSpriteText) {
        t += char(r.character[0]);
        if (r.character[1]) t += char(r.character[1]);
      }
    return t;
  }
};
