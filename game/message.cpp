/*
 * Writes script text into graphic layers and provides the text-window, colour and font commands.
 * StrOutRun writes at most one character or escape of each unfinished target per call, keeping the
 * byte progress of each target in the top frame's strout_progress between calls. StrOutWrite does
 * the per-piece work: it handles a full page through PageBreak, hangs line-head characters, and
 * handles the @r, @m, @gf and @of escapes. MessageOutput carries state across the calls of one
 * statement, and the window's drawing_held flag is taken for text written all at once. Every
 * change to a layer happens under LayerLock.
 */
#include "game/message.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/app_state.h"
#include "game/click_wait.h"
#include "graphics/font.h"
#include "graphics/frame_sync.h"
#include "graphics/image.h"
#include "graphics/main_window.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/sjis.h"
#include "platform/win_codes.h"
#include "script/app_link.h"
#include "script/command_table.h"
#include "script/selecter.h"
#include "script/services.h"

MessageOutputState MessageOutput;

namespace {

constexpr size_t kEscapeArgumentMax = 255;

// Returns 0 at the terminator. A lead byte counts 2 only when a nonzero byte follows, so callers
// never step past the end.
size_t CharLen(const char* p) {
  if (!p[0]) return 0;
  return SjisIsLeadByte(static_cast<uint8_t>(p[0])) && p[1] ? 2 : 1;
}

// A slot outside 0..kFontSlotCount-1 gives null, and callers then skip measuring or drawing.
classFont* FontOf(int32_t slot) { return slot >= 0 && slot < kFontSlotCount ? &FontSlots[slot] : nullptr; }

void RenderLocked() { WindowRenderLocked(theMainWindow); }

// Shared hold flag: StrOutRun takes it for text written all at once, and PageBreak, WindowErase
// and ReleaseDroppedText also set or clear it.
std::atomic<bool>& DrawingHeld() { return theMainWindow.drawing_held; }

// Length of an escape: up to and including the first ")", or up to a CR or
// LF, or the end of the text (double-byte aware).
size_t EscapeLength(const char* text) {
  size_t i = 0;
  while (text[i]) {
    // For "@r(2,ab)cd", the ")" is at index 7, so the escape is 8 bytes long.
    if (text[i] == ')') return i + 1;
    // A CR or LF ends the escape without being part of it, so the line break is written as
    // ordinary text.
    if (text[i] == '\r' || text[i] == '\n') return i;
    i += CharLen(text + i);
  }
  return i;
}

// The text inside the parentheses of an escape that starts with `head`
// followed by "(", bounded to 255 bytes; consumed gets the escape's length.
std::string EscapeArgument(const char* text, size_t head, size_t consumed) {
  // head is the index of "(", so the argument starts one byte later.
  size_t start = head + 1;
  size_t end = consumed;
  // For "@r(2,ab)" with consumed 8, end drops the ")" and the argument is "2,ab". An escape cut
  // off by a line break or the end of the text keeps its last byte.
  if (end > start && text[end - 1] == ')') --end;
  if (end < start) end = start;
  return std::string(text + start, std::min(end - start, kEscapeArgumentMax));
}

// Leading blanks are skipped. Base 0 reads "0x10" as 16 and "010" as 8, and text that isn't a
// number gives 0. The result is clamped to 32 bits.
int32_t CNumber(const std::string& s) {
  const char* p = s.c_str();
  while (*p == ' ' || *p == '\t') ++p;
  long long v = std::strtoll(p, nullptr, 0);
  return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// For "@r(count,ruby)", draws the ruby text in the ruby font, centred above the count characters
// just before the cursor. It then restores the cursor, the last end and pageFull, so the base text
// goes on as if nothing had been drawn.
size_t RubyEscape(classGraphicLayer& l, const char* text) {
  if (std::strncmp(text, "@r(", 3) != 0) return 0;
  const size_t consumed = EscapeLength(text);
  std::string arg = EscapeArgument(text, 2, consumed);
  size_t comma = std::string::npos;
  for (size_t i = 0; i < arg.size(); i += CharLen(arg.c_str() + i))
    if (arg[i] == ',') {
      comma = i;
      break;
    }
  // The escape is consumed even when nothing is drawn.
  if (comma == std::string::npos) return consumed;  // no ruby text
  const int32_t count = CNumber(arg.substr(0, comma));
  const std::string ruby = arg.substr(comma + 1);
  classFont* font = FontOf(l.fontSlot);
  const int32_t ruby_slot = theAppState.ruby_font;
  classFont* ruby_font = FontOf(ruby_slot);
  if (!font || !ruby_font || ruby.empty()) return consumed;
  // Width of one base character: the cell width, or the cell height when the width is 0.
  const int32_t e = font->cellWidth != 0 ? font->cellWidth : font->cellHeight;
  int32_t W = 0, H = 0;
  ruby_font->TextExtent(ruby, W, H);
  const int32_t cx = l.cursorX, cy = l.cursorY, ex = l.lastEndX, ey = l.lastEndY;
  const uint8_t full = l.pageFull;
  l.cursorY = LayerSaturate(int64_t(l.cursorY) - H);
  // Centre of the base characters minus half the ruby width. For count = 2, e = 24 and W = 20, the
  // ruby starts 24 + 10 = 34 pixels left of the cursor. The sum is done in 64 bits before
  // saturating.
  l.cursorX = LayerSaturate(int64_t(l.cursorX) - int64_t(count) * e / 2 - W / 2);
  for (size_t i = 0; i < ruby.size();) {
    size_t n = CharLen(ruby.c_str() + i);
    char ch[3] = {ruby[i], n == 2 ? ruby[i + 1] : '\0', '\0'};
    LayerPutCharFont(l, ch, ruby_slot);
    i += n;
  }
  l.cursorX = cx;
  l.cursorY = cy;
  l.lastEndX = ex;
  l.lastEndY = ey;
  l.pageFull = full;
  return consumed;
}

size_t LineFitEscape(classGraphicLayer& l, const char* text) {
  if (std::strncmp(text, "@m(", 3) != 0) return 0;
  const size_t consumed = EscapeLength(text);
  // For "@m(count)", looks at the count characters that follow the escape.
  const int32_t count = CNumber(EscapeArgument(text, 2, consumed));
  const char* p = text + consumed;
  size_t bytes = 0;
  // Counts characters, not bytes, and stops at the end of the text or at 255 bytes.
  for (int32_t i = 0; i < count && p[bytes] && bytes < kEscapeArgumentMax; ++i) bytes += CharLen(p + bytes);
  // The word is measured by the rule that wraps the line as its characters
  // are put, so that a word the line takes is never split. A word wider
  // than the line is split wherever it starts: at the line's start a new
  // line would only leave an empty one.
  if (bytes > 0 && l.cursorX != l.textRect.left && LayerTextSplitsAtEdge(l, std::string_view(p, bytes)))
    LayerNewLine(l);
  // Only the escape is consumed; the measured characters are written by later calls.
  return consumed;
}

size_t GlyphEscape(classGraphicLayer& l, const char* text, bool graphic) {
  if (std::strncmp(text, graphic ? "@gf(" : "@of(", 4) != 0) return 0;
  const size_t consumed = EscapeLength(text);
  // A bare "@gf(" or "@of(" with nothing after it is consumed without drawing.
  if (consumed < 5) return consumed;
  const int32_t n = CNumber(EscapeArgument(text, 3, consumed));
  // A negative glyph number draws nothing.
  if (n < 0) return consumed;
  if (graphic) LayerPutGraphicFontGlyph(l, n);
  else LayerPutOriginalFontGlyph(l, n);
  return consumed;
}

// The page is full: wait for a click, clear the window, go on at the top.
void PageBreak(classScriptEngine& engine, int32_t layer_number) {
  RenderLocked();
  // The hold is released so the full page shows during the wait. It is taken again at the end only
  // if it had been held.
  const bool was_running = DrawingHeld().exchange(false);
  FrameSyncWait();
  // The pending voice is saved here and put back after the wait and the clearing.
  const std::string voice = MessageOutput.pending_voice;
  KeyWaitLoop(engine, false);
  // Record the page (when the history exists) and clear the current text window.
  const int32_t pf = CommandFind("PF");
  // Calls the PF handler directly, with the current text window number as a one-argument integer
  // literal. Without such a handler, the text window's page is cleared directly.
  if (pf < kCommandCount && CommandHasHandler(pf)) {
    int32_t number = engine.text_window_layer_number;
    ScriptArg arg;
    arg.kind = ScriptArg::kInt;
    arg.type = OperandIntLiteral;
    arg.cell = &number;
    CommandTable()[pf].handler(engine, 1, &arg);
  } else if (classGraphicLayer* tw = ScriptTextWindow(engine)) {
    LayerClearPage(*tw);
  }
  // The written layer may differ from the text window. Its cursor goes home and pageFull is
  // cleared so writing goes on at the top.
  if (classGraphicLayer* l = ScriptFindLayer(engine, layer_number)) {
    CriticalSectionGuard lock(LayerLock);
    LayerTextHome(*l);
    l->pageFull = 0;
  }
  MessageOutput.pending_voice = voice;
  RenderLocked();
  if (was_running) DrawingHeld().store(true);
}

}  // namespace

bool LineHeadForbidden(const char* text) {
  // Single-byte characters are never forbidden, and neither is a lead byte at the end of the text.
  if (!text || !SjisIsLeadByte(static_cast<uint8_t>(text[0])) || !text[1]) return false;
  const std::string& list = theAppState.line_head_characters;
  // The list is walked a character at a time, so a match is always a whole pair from it.
  for (size_t i = 0; i + 1 < list.size(); i += CharLen(list.c_str() + i))
    if (list[i] == text[0] && list[i + 1] == text[1]) return true;
  return false;
}

// Returns the number of bytes of text used by this piece. A missing layer uses the whole text,
// which ends its output.
size_t StrOutWrite(classScriptEngine& engine, int32_t layer_number, const char* text) {
  classGraphicLayer* l = ScriptFindLayer(engine, layer_number);
  if (!text) return 0;
  if (!l) return std::strlen(text);
  if (!text[0]) return 0;

  bool hung = false;
  // The cursor differs from the previous character's end after a wrap. A forbidden character whose
  // successor is allowed is then put back at that end on the old line, and pageFull is cleared
  // because it still fits on the old page.
  if (l->cursorX != l->lastEndX && LineHeadForbidden(text) && !LineHeadForbidden(text + 2)) {
    l->cursorX = l->lastEndX;
    l->cursorY = l->lastEndY;
    l->pageFull = 0;
    hung = true;
  }
  // A full page waits for a click before anything is written. The layer is looked up again
  // afterwards.
  if (l->pageFull) {
    PageBreak(engine, layer_number);
    l = ScriptFindLayer(engine, layer_number);  // the wait may have let the layer go
    if (!l) return std::strlen(text);
  }

  CriticalSectionGuard lock(LayerLock);
  size_t consumed = 0;
  // The escapes are tried in order, and the first one that recognises its prefix wins. An
  // unrecognised "@" is written as a plain character.
  if (text[0] == '@') {
    consumed = RubyEscape(*l, text);
    if (!consumed) consumed = LineFitEscape(*l, text);
    if (!consumed) consumed = GlyphEscape(*l, text, true);
    if (!consumed) consumed = GlyphEscape(*l, text, false);
  }
  if (!consumed) {
    consumed = CharLen(text);
    char ch[3] = {text[0], consumed == 2 ? text[1] : '\0', '\0'};
    LayerPutCharStyled(*l, ch);
  }
  if (hung)
    while (static_cast<uint8_t>(text[consumed]) == 0x81 && static_cast<uint8_t>(text[consumed + 1]) == 0x40)
      consumed += 2;  // ideographic spaces after a hung character
  return consumed;
}

// ---- StrOut and its relatives ----

namespace {

// Both NoWait kinds write with text speed 0 for the call. kNoWaitCentre also centres on the first
// slice.
enum class StrOutKind { kNormal, kNoWait, kNoWaitCentre };

struct Target {
  int32_t layer = 0;
  const char* text = "";
};

// The targets of a statement: one text to the current text window, or
// (layer, text) pairs. Texts beyond the progress array are not written.
int32_t Targets(classScriptEngine& engine, int32_t argc, const ScriptArg* argv, Target* out) {
  if (argc == 1) {
    out[0] = {engine.text_window_layer_number, argv[0].Text()};
    return 1;
  }
  // Any pairs beyond kStrOutTexts are dropped.
  int32_t n = std::min(argc / 2, int32_t(kStrOutTexts));
  for (int32_t i = 0; i < n; ++i) out[i] = {argv[2 * i].Int(), argv[2 * i + 1].Text()};
  return n;
}

// Centres the text between the cursor and textRect.right. For cursorX 10, right 410 and width 200,
// x = 10 + (410 - 10 - 200) / 2 = 110.
void CentreCursors(classScriptEngine& engine, int32_t count, const Target* targets) {
  for (int32_t i = 0; i < count; ++i) {
    classGraphicLayer* l = ScriptFindLayer(engine, targets[i].layer);
    if (!l) {
      // NameOut also comes here, but its warning names StrOutNWC.
      std::string text = "String Output Graphic Layer Not Found\n\nCommand   :StrOutNWC()\nOutputText:";
      text += targets[i].text;
      ShowMessageBox("No Graphic Layer", text, win::MB_OK | win::MB_ICONWARNING);
      continue;
    }
    classFont* font = FontOf(l->fontSlot);
    int32_t w = 0, h = 0;
    if (font) font->TextExtent(targets[i].text, w, h);
    int64_t x = int64_t(l->cursorX) + (int64_t(l->textRect.right) - l->cursorX - w) / 2;
    l->cursorX = l->lastEndX = LayerSaturate(x);
  }
}

// Each call writes one piece of each unfinished target. After the last piece it releases the
// all-at-once hold, and otherwise it may render and sleep for the text speed. The caller's text
// speed is restored at the end.
void StrOutRun(classScriptEngine& engine, int32_t argc, const ScriptArg* argv, StrOutKind kind) {
  classScriptFrame* f = engine.top;
  if (!f || argc <= 0) return;
  Target targets[kStrOutTexts];
  const int32_t count = Targets(engine, argc, argv, targets);
  if (count == 0) return;
  int32_t* progress = f->strout_progress;
  // The first slice: nothing of any text written yet.
  bool first = true;
  // Progress is all zero only before the statement's first piece, so the setup below runs once per
  // statement.
  for (int32_t i = 0; i < count; ++i)
    if (progress[i] != 0) first = false;

  AppState& app = theAppState;
  const int32_t saved_speed = app.text_speed.load();
  if (kind != StrOutKind::kNormal) app.text_speed.store(0);
  if (first && kind == StrOutKind::kNoWaitCentre) CentreCursors(engine, count, targets);

  classGraphicLayer* tw = argc == 1 ? ScriptTextWindow(engine) : nullptr;
  const bool one_no_wait = tw && LayerTextNoWait(*tw);
  if (first) {
    MessageOutput.all_at_once = 0;
    // Text goes out at once when skipping, at speed 0, on an already-read line with
    // already_no_wait set, or when a single-text window is in no-wait mode.
    bool fast = SkipCheck(engine) || app.text_speed.load() == 0 ||
                (engine.line_already_read && MessageOutput.already_no_wait) || one_no_wait;
    // The hold is taken only when nobody else holds it, so all_at_once marks a hold this statement
    // owns and may release.
    if (fast && !DrawingHeld().load()) {
      DrawingHeld().store(true);
      MessageOutput.all_at_once = 1;
    }
    // Wheel movement after this snapshot counts as a decide.
    MessageOutput.wheel_snapshot = theMainWindow.wheel_notches.load();
    // -1 means no already-read colour.
    MessageOutput.use_already_colour = engine.line_already_read && app.already_text_color != -1;
  }

  bool finished = true;
  for (int32_t i = 0; i < count; ++i) {
    const size_t length = std::strlen(targets[i].text);
    // Negative or finished progress skips the target.
    if (progress[i] < 0 || size_t(progress[i]) >= length) continue;
    classGraphicLayer* l = ScriptFindLayer(engine, targets[i].layer);
    if (!l) {
      // A missing layer marks its text as done.
      progress[i] = static_cast<int32_t>(std::min<size_t>(length, INT32_MAX));
      continue;
    }
    // The colour is swapped only for this write. It is restored on a fresh lookup, because
    // StrOutWrite may wait and the layer may be gone.
    uint32_t old_colour = l->textColour;
    if (MessageOutput.use_already_colour) l->textColour = static_cast<uint32_t>(app.already_text_color);
    size_t used = StrOutWrite(engine, targets[i].layer, targets[i].text + progress[i]);
    if (MessageOutput.use_already_colour)
      if (classGraphicLayer* again = ScriptFindLayer(engine, targets[i].layer)) again->textColour = old_colour;
    progress[i] = static_cast<int32_t>(std::min<size_t>(progress[i] + used, length));
    if (size_t(progress[i]) < length) finished = false;
  }

  // After the last piece, the hold is released and one frame is awaited, so the whole text appears
  // together.
  if (finished && MessageOutput.all_at_once) {
    DrawingHeld().store(false);
    FrameSyncWait();
  }
  if (!SkipCheck(engine) && app.text_speed.load() != 0 && !MessageOutput.all_at_once && !one_no_wait) {
    RenderLocked();
    FramePausingSleepMs(static_cast<uint32_t>(app.text_speed.load()));
    // Moving the wheel during a slice acts as one decide press.
    if (theMainWindow.wheel_notches.load() != MessageOutput.wheel_snapshot) theMainWindow.decide.count.fetch_add(1);
  }
  // Added as unsigned, so the total wraps instead of overflowing.
  app.chars_since_wait = static_cast<int32_t>(uint32_t(app.chars_since_wait) + uint32_t(app.auto_char_wait));
  if (kind != StrOutKind::kNormal) app.text_speed.store(saved_speed);
}

std::optional<ScriptValue> CommandStrOut(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  StrOutRun(e, argc, argv, StrOutKind::kNormal);
  return std::nullopt;
}
std::optional<ScriptValue> CommandStrOutNW(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  StrOutRun(e, argc, argv, StrOutKind::kNoWait);
  return std::nullopt;
}
std::optional<ScriptValue> CommandStrOutNWC(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  StrOutRun(e, argc, argv, StrOutKind::kNoWaitCentre);
  return std::nullopt;
}
std::optional<ScriptValue> CommandNameOut(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return std::nullopt;
  // Builds the pair (name window, text) and writes it centred without a wait.
  int32_t number = e.name_window_layer_number;
  ScriptArg pair[2];
  pair[0].kind = ScriptArg::kInt;
  pair[0].type = OperandIntLiteral;
  pair[0].cell = &number;
  pair[1] = argv[0];
  StrOutRun(e, 2, pair, StrOutKind::kNoWaitCentre);
  return std::nullopt;
}

std::optional<ScriptValue> CommandLF(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  // Writes a new line in the layer named by the argument, or in the text window when there is
  // none.
  classGraphicLayer* l = ScriptArgGiven(argc, argv, 0) ? ScriptFindLayer(e, argv[0].Int()) : ScriptTextWindow(e);
  if (l) {
    CriticalSectionGuard lock(LayerLock);
    LayerNewLine(*l);
  }
  return std::nullopt;
}

// Rebuilds a layer's text from its sprites. Text sprites add their string or one or two bytes, and
// font glyph sprites add "@o(n)" or "@g(n)". With no arguments the result is an empty value.
std::optional<ScriptValue> CommandStrIn(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return ScriptValue{};
  std::string text;
  CriticalSectionGuard lock(LayerLock);
  classGraphicLayer* l = ScriptFindLayer(e, argv[0].Int());
  if (l)
    for (const auto& s : l->sprites) {
      if (!s) continue;
      char buffer[32];
      switch (s->kind) {
        case kSpriteText:
          if (s->string) {
            text += *s->string;
          } else if (s->character[0]) {
            text += static_cast<char>(s->character[0]);
            if (s->character[1]) text += static_cast<char>(s->character[1]);
          }
          break;
        case kSpriteOriginalFont:
          std::snprintf(buffer, sizeof buffer, "@o(%d)", int(s->fontSlot));
          text += buffer;
          break;
        case kSpriteGraphicFont:
          std::snprintf(buffer, sizeof buffer, "@g(%d)", int(s->fontSlot));
          text += buffer;
          break;
        default:
          break;
      }
    }
  return ScriptValue::String(std::move(text));
}

std::optional<ScriptValue> WindowSet(classScriptEngine& e, int32_t argc, const ScriptArg* argv, bool name) {
  if (argc < 1) return std::nullopt;
  const int32_t n = argv[0].Int();
  if (name) SetNameWindow(e, n);
  else SelectTextWindow(e, n);
  // With five arguments, the window's text rectangle is also replaced, from arguments 1 to 4, and
  // its cursor goes home.
  if (argc >= 5)
    if (classGraphicLayer* l = ScriptFindLayer(e, n)) {
      CriticalSectionGuard lock(LayerLock);
      l->textRect = SurfaceRect{argv[1].Int(), argv[2].Int(), argv[3].Int(), argv[4].Int()};
      LayerTextHome(*l);
    }
  return std::nullopt;
}
std::optional<ScriptValue> CommandTextWindowSet(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  return WindowSet(e, argc, argv, false);
}
std::optional<ScriptValue> CommandNameWindowSet(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  return WindowSet(e, argc, argv, true);
}

std::optional<ScriptValue> CommandDefaultTextWindowGroup(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  AppState& s = theAppState;
  s.text_window_group_count = 0;
  s.text_window_group = {};
  // The group is cleared first, and arguments beyond its size are dropped.
  for (int32_t i = 0; i < argc && i < int32_t(s.text_window_group.size()); ++i)
    s.text_window_group[s.text_window_group_count++] = argv[i].Int();
  return std::nullopt;
}

// A colour that names a GlobalFlag (above 0xFFFFFF) must name one in the table.
bool ColourAcceptable(uint32_t colour) {
  return colour <= 0xFFFFFFu || (colour & 0xFFFFFFu) < uint32_t(kGlobalFlagCount);
}

enum class ColourField { kText, kShadow, kBorder };

std::optional<ScriptValue> SetColour(classScriptEngine& e, int32_t argc, const ScriptArg* argv, ColourField field) {
  if (argc < 1) return std::nullopt;
  // With one argument, the text window gets argument 0. With two or more, layer argument 0 gets
  // argument 1.
  classGraphicLayer* l = argc >= 2 ? ScriptFindLayer(e, argv[0].Int()) : ScriptTextWindow(e);
  if (!l) return std::nullopt;
  uint32_t v = static_cast<uint32_t>(argv[argc >= 2 ? 1 : 0].Int());
  // Any value above 0xFFFFFF is stored as 0xFFFFFFFF, so flag colours come only from
  // TextColorFromGlobalFlag.
  if (v > 0xFFFFFFu) v = 0xFFFFFFFFu;
  CriticalSectionGuard lock(LayerLock);
  (field == ColourField::kText ? l->textColour : field == ColourField::kShadow ? l->shadowColour : l->borderColour) = v;
  return std::nullopt;
}
std::optional<ScriptValue> CommandTextColor(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  return SetColour(e, argc, argv, ColourField::kText);
}
std::optional<ScriptValue> CommandTextShadowColor(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  return SetColour(e, argc, argv, ColourField::kShadow);
}
std::optional<ScriptValue> CommandTextBorderColor(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  return SetColour(e, argc, argv, ColourField::kBorder);
}

std::optional<ScriptValue> CommandTextColorFromGlobalFlag(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return std::nullopt;
  classGraphicLayer* l = argc >= 2 ? ScriptFindLayer(e, argv[0].Int()) : ScriptTextWindow(e);
  if (!l) return std::nullopt;
  // With two arguments, flag 7 becomes 0xFF000007 and the index must lie in 0..kGlobalFlagCount-1.
  // One argument is taken as given and checked by ColourAcceptable.
  uint32_t v = argc >= 2 ? (0xFF000000u | static_cast<uint32_t>(argv[1].Int()))
                         : static_cast<uint32_t>(argv[0].Int());
  if (argc >= 2 && (argv[1].Int() < 0 || argv[1].Int() >= kGlobalFlagCount)) return std::nullopt;
  if (!ColourAcceptable(v)) return std::nullopt;
  CriticalSectionGuard lock(LayerLock);
  l->textColour = v;
  return std::nullopt;
}

std::optional<ScriptValue> CommandTextAlreadyColor(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  // Without an argument this is -1, which StrOutRun treats as no already-read colour.
  theAppState.already_text_color = ScriptArgInt(argc, argv, 0, -1);
  return std::nullopt;
}

std::optional<ScriptValue> CommandRGB(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc >= 3) {
    uint32_t r = uint32_t(argv[0].Int()), g = uint32_t(argv[1].Int()), b = uint32_t(argv[2].Int());
    // (255, 128, 0) gives 0x0080FF, which is 33023.
    return ScriptValue::Integer(static_cast<int32_t>(r + g * 256u + b * 65536u));
  }
  if (argc >= 1) {
    uint32_t v = static_cast<uint32_t>(argv[0].Int());
    // Swaps the lowest and the third bytes: 0x112233 becomes 0x332211.
    uint32_t swapped = (v & 0xFF00FF00u) | ((v & 0xFF) << 16) | ((v >> 16) & 0xFF);
    return ScriptValue::Integer(static_cast<int32_t>(swapped));
  }
  return std::nullopt;
}

std::optional<ScriptValue> CommandRubyFontSet(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (ScriptArgGiven(argc, argv, 0)) theAppState.ruby_font = argv[0].Int();  // a slot outside 0..15 draws nothing
  return ScriptValue::Integer(theAppState.ruby_font);
}

std::optional<ScriptValue> CommandGraphicFontSet(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc >= 1) GraphicFontLoad(argv[0].Text());
  return std::nullopt;
}
std::optional<ScriptValue> CommandOriginalFontSet(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc >= 1) OriginalFontLoad(argv[0].Text());
  return std::nullopt;
}
std::optional<ScriptValue> CommandGraphicFont(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc >= 1)
    if (classGraphicLayer* l = ScriptTextWindow(e)) {
      CriticalSectionGuard lock(LayerLock);
      LayerPutGraphicFontGlyph(*l, argv[0].Int());
    }
  return std::nullopt;
}
std::optional<ScriptValue> CommandOriginalFont(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc >= 1)
    if (classGraphicLayer* l = ScriptTextWindow(e)) {
      CriticalSectionGuard lock(LayerLock);
      LayerPutOriginalFontGlyph(*l, argv[0].Int());
    }
  return std::nullopt;
}

std::optional<ScriptValue> CommandTextWindowInvisible(classScriptEngine& e, int32_t, const ScriptArg*) {
  WindowErase(e);
  return std::nullopt;
}

}  // namespace

// ---- Window erase ----

void WindowErase(classScriptEngine& engine) {
  AppState& app = theAppState;
  // Saving is disallowed for the whole erase, and the old setting is put back on both return
  // paths.
  const bool save_allowed = app.save_allowed.exchange(false);
  const int32_t count = std::clamp(app.text_window_group_count, 0, int32_t(app.text_window_group.size()));
  std::vector<int32_t> hidden;
  {
    CriticalSectionGuard lock(LayerLock);
    for (int32_t i = 0; i < count; ++i) {
      classGraphicLayer* l = ScriptFindLayer(engine, app.text_window_group[i]);
      // Only visible layers are collected, each number once, however often the group lists it.
      if (l && l->visible && std::find(hidden.begin(), hidden.end(), l->number) == hidden.end())
        hidden.push_back(l->number);
    }
  }
  if (hidden.empty()) {
    app.save_allowed.store(save_allowed);
    return;
  }
  ++ClickWait.erases;
  const MainWindowMenuDetach menu_off(app.PopmenuDisableViewMode);
  // The layers are hidden under the hold. The hold is then released and one frame is awaited, so
  // they vanish in one frame.
  DrawingHeld().store(true);
  {
    CriticalSectionGuard lock(LayerLock);
    for (int32_t n : hidden)
      if (classGraphicLayer* l = ScriptFindLayer(engine, n)) LayerSetVisible(*l, 0);
    if (classGraphicLayerManager* m = ScriptLayerManager(engine)) LayerManagerInvalidateAll(*m);
  }
  DrawingHeld().store(false);
  FrameSyncWait();
  {
    classSelecter selecter(&theMainWindow);
    // The wait ends on a click anywhere, on any key in window_erase_keys, or on the right button,
    // and has no timeout.
    selecter.AddItem(0)->SetMouseArea(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    selecter.AddItem(1)->SetKeyList(app.window_erase_keys);
    selecter.AddItem(2)->SetMouseButton(kButtonRight);
    selecter.WaitNoTimeout();
    selecter.Clear();
  }
  {
    CriticalSectionGuard lock(LayerLock);
    // Layers that are still present are shown and invalidated again, then rendered.
    for (int32_t n : hidden)
      if (classGraphicLayer* l = ScriptFindLayer(engine, n)) {
        LayerSetVisible(*l, 1);
        LayerInvalidate(*l);
      }
  }
  RenderLocked();
  app.save_allowed.store(save_allowed);
}

// A text written all at once holds the frame tick until its last piece; a
// load or a return to the title that drops it lets the tick go on.
static void ReleaseDroppedText(classScriptEngine&) {
  // Does nothing unless this statement took the hold.
  if (!MessageOutput.all_at_once) return;
  MessageOutput.all_at_once = 0;
  DrawingHeld().store(false);
}

void GameTextCommandsRegister() {
  // Installed so that a dropped StrOut statement gives up its hold.
  ScriptStatementDropped = ReleaseDroppedText;
  CommandTableSetHandler("StrOut", CommandStrOut);
  CommandTableSetHandler("StrOutNW", CommandStrOutNW);
  CommandTableSetHandler("StrOutNWC", CommandStrOutNWC);
  CommandTableSetHandler("NameOut", CommandNameOut);
  CommandTableSetHandler("LF", CommandLF);
  CommandTableSetHandler("StrIn", CommandStrIn);
  CommandTableSetHandler("TextWindowSet", CommandTextWindowSet);
  CommandTableSetHandler("NameWindowSet", CommandNameWindowSet);
  CommandTableSetHandler("DefaultTextWindowGroup", CommandDefaultTextWindowGroup);
  CommandTableSetHandler("TextColor", CommandTextColor);
  CommandTableSetHandler("TextColorFromGlobalFlag", CommandTextColorFromGlobalFlag);
  CommandTableSetHandler("TextShadowColor", CommandTextShadowColor);
  CommandTableSetHandler("TextBorderColor", CommandTextBorderColor);
  CommandTableSetHandler("TextAlreadyColor", CommandTextAlreadyColor);
  CommandTableSetHandler("RGB", CommandRGB);
  CommandTableSetHandler("RubyFontSet", CommandRubyFontSet);
  CommandTableSetHandler("GraphicFontSet", CommandGraphicFontSet);
  CommandTableSetHandler("GraphicFont", CommandGraphicFont);
  CommandTableSetHandler("OriginalFontSet", CommandOriginalFontSet);
  CommandTableSetHandler("OriginalFont", CommandOriginalFont);
  CommandTableSetHandler("TextWindowInvisible", CommandTextWindowInvisible);
}
