// Message output: typing the game's text into message windows.
//
// A message window is a graphic layer with a text rectangle, a text cursor
// and text attributes. StrOut and its relatives write one piece of each of
// their texts per call (a character or an inline escape); the interpreter
// runs the statement again until every text is out, and between pieces the
// command sleeps for the text speed so the frame tick shows the characters
// appearing. A page that is full waits for a click first, then the window
// is cleared. At text speed 0, while skipping, on a line already read in
// already-read no-wait mode, or into a layer marked no-wait, the pieces are
// written without sleeping and the frame tick is held until the last one.
//
// Inline escapes (the text of a slice always starts on a character, so an
// '@' there is never the trail byte of a double-byte character):
//   @r(count,ruby)  ruby text centred over the last `count` characters
//   @m(count)       break the line first when the next `count` characters do not fit
//   @gf(n) @of(n)   glyph n of the graphic font or of the original font
// An escape without its "(" is written as plain characters.
//
// Everything here runs on the game thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "graphics/layer.h"
#include "script/engine.h"

// The state of the text output that is not a layer's.
struct MessageOutputState {
  uint8_t all_at_once = 0;        // this text appears without delay (decided at its first slice)
  uint8_t use_already_colour = 0; // this text is drawn in the already-read colour
  int32_t wheel_snapshot = 0;     // wheel notches at the first slice
  uint8_t already_no_wait = 0;    // AlreadyNoWaitModeSet: lines already read appear without delay
  std::string pending_voice;      // voices played since the last page, for the history
};
extern MessageOutputState MessageOutput;

// Per-layer text settings kept in the layer's spare fields (carried through
// save files with the layer): the no-wait mark set by GraphicTextNoWait and
// the placement of the click-wait icon (mode, x, y).
inline uint8_t& LayerTextNoWait(classGraphicLayer& l) { return l.reserved2Byte; }
inline int32_t& LayerWaitIconMode(classGraphicLayer& l) { return l.reserved2[0]; }
inline int32_t& LayerWaitIconX(classGraphicLayer& l) { return l.reserved2[1]; }
inline int32_t& LayerWaitIconY(classGraphicLayer& l) { return l.reserved2[2]; }

// Writes one slice of text into layer number `layer_number` (looked up in
// the engine's layer manager, again after a page-break wait) and answers the
// bytes consumed: the whole text when the layer does not exist, 0 for an
// empty text.
size_t StrOutWrite(classScriptEngine& engine, int32_t layer_number, const char* text);

// Whether the double-byte character at text is one of the characters that
// may not begin a line.
bool LineHeadForbidden(const char* text);

// Hides the visible message windows (TextWindowLayers) until a click, the
// window-erase keys or the right button.
void WindowErase(classScriptEngine& engine);

// Installs the handlers of the message-output commands (one entry of the
// list in game/game_commands.cpp).
void GameTextCommandsRegister();
