/*
 * The single-line text box, kept in TextBoxWindow: script commands on the game thread create,
 * fill, read and delete it, while the main window passes UI-thread messages to ChildInput and asks
 * ChildPaint to draw it. Editing works on byte offsets into the Shift-JIS `title` (caret and
 * anchor, kept on character boundaries); typing, pasting and committing a composition all insert
 * through EditWindowType, which enforces kTextBoxMaxBytes. Each handled change ends in Changed,
 * which scrolls the caret into view and invalidates the box's rectangle. Text is measured and
 * rasterised from a spec built from the box's font description and height. TextBoxSaved and
 * TextBoxRestore are linked into ScriptStateLink so that saves carry the box.
 */
#include "game/text_box.h"

#include <algorithm>
#include <vector>

#include "graphics/frame_sync.h"
#include "graphics/main_window.h"
#include "platform/glyph.h"
#include "platform/sjis.h"
#include "platform/window.h"
#include "script/command_table.h"
#include "script/state_save.h"

// Resetting or replacing it destroys the old box, whose destructor takes it off the main window
// before it goes.
std::unique_ptr<classEditWindow> TextBoxWindow;

namespace {

constexpr uint32_t kEditStyle = 0x50000000u;  // WS_CHILD | WS_VISIBLE
constexpr uint32_t kExTransparent = 0x20u;    // WS_EX_TRANSPARENT
// Written into the font description's charSet by EditWindowSetup.
constexpr uint8_t kShiftJisCharSet = 128;
constexpr int32_t kTextMargin = 2;           // pixels between the box's left edge and the text
constexpr int32_t kCaretWidth = 2;
constexpr int32_t kUnderlineRise = 2;  // the composition's underline: this many rows above the box's bottom
constexpr uint32_t kSelectionPixel = 0x3399FF;  // the selection's background
constexpr uint32_t kSelectedTextPixel = 0xFFFFFF;
// Code points below this (tab and line breaks among them) and kDeleteChar are dropped from typing
// and pasting.
constexpr uint32_t kFirstPrintable = 0x20;
constexpr uint32_t kDeleteChar = 0x7F;
constexpr uint32_t kBlank = ' ';

// ---- Text positions ----

size_t PreviousBoundary(std::string_view text, size_t pos) {
  // Walks forward from the start, since a Shift-JIS trail byte can also be a lead byte and so one
  // cannot step back; `last` ends as the start of the last character that begins before pos.
  // Example: "a" then a two-byte character, pos 3: i goes 0, 1, 3 and the answer is 1; pos 0 gives
  // 0.
  size_t i = 0, last = 0;
  while (i < pos && i < text.size()) {
    last = i;
    i += SjisCharLength(text, i);
  }
  return last;
}

// Clamped to the text's size, so a lead byte cut off at the end does not step past the text.
size_t NextBoundary(std::string_view text, size_t pos) { return std::min(text.size(), pos + SjisCharLength(text, pos)); }

GlyphFontSpec SpecOf(const classEditWindow& box) {
  GlyphFontSpec spec;
  spec.face = box.font_description.faceName;
  // The client height, at least 1, so that even a zero-height box can be measured.
  spec.height = std::max(1, box.client_height);
  spec.width = box.font_description.width;
  spec.weight = box.font_description.weight;
  return spec;
}

int32_t TextWidth(const classEditWindow& box, std::string_view sjis) {
  // Empty text or a failed measure counts as zero width, which puts the caret and selection at the
  // text's left edge.
  if (sjis.empty()) return 0;
  int32_t cx = 0, cy = 0;
  if (!GlyphRasteriserGet().Measure(SpecOf(box), sjis, cx, cy)) return 0;
  return cx;
}

// The anchor may lie on either side of the caret; these give the selection as an ordered range.
size_t SelectionStart(const classEditWindow& b) { return std::min(b.caret, b.anchor); }
size_t SelectionEnd(const classEditWindow& b) { return std::max(b.caret, b.anchor); }

// The caret's x from the text's left edge (within any composition, where
// the input method puts its caret).
int32_t CaretOffset(const classEditWindow& box) {
  return TextWidth(box, std::string_view(box.title).substr(0, box.caret)) +
         TextWidth(box, std::string_view(box.composition).substr(0, box.composition_caret));
}

void KeepCaretVisible(classEditWindow& box) {
  // Room left for the caret after the margin on both sides and the caret's own width. Example:
  // width 100 gives room 94; a caret offset of 120 with scroll 0 sets scroll to 26, so the caret
  // starts at x + 2 - 26 + 120 = x + 96 and ends inside the box.
  const int32_t room = std::max(0, box.client_width - 2 * kTextMargin - kCaretWidth);
  const int32_t at = CaretOffset(box);
  if (at - box.scroll > room) box.scroll = at - room;
  if (at < box.scroll) box.scroll = at;
  // The text's start never moves right of the margin.
  box.scroll = std::max(0, box.scroll);
}

// The character boundary nearest to a game x.
size_t BoundaryAt(const classEditWindow& box, int32_t x) {
  // The click's x turned into a pixel offset within the unscrolled text.
  const int32_t want = x - box.x - kTextMargin + box.scroll;
  size_t best = 0;
  int32_t best_gap = INT32_MAX;
  // Measures each prefix in turn, the whole text included, so a click right of the text lands at
  // its end; on equal gaps the earlier boundary wins, as the test is strict.
  for (size_t i = 0;; i = NextBoundary(box.title, i)) {
    const int32_t gap = std::abs(TextWidth(box, std::string_view(box.title).substr(0, i)) - want);
    if (gap < best_gap) {
      best_gap = gap;
      best = i;
    }
    if (i >= box.title.size()) break;
  }
  return best;
}

void Changed(classEditWindow& box, classWindow& parent) {
  // Scroll is updated before invalidating so the repaint uses it; without a layer manager only the
  // scroll changes.
  KeepCaretVisible(box);
  if (!parent.layer_manager) return;
  const SurfaceRect r = box.ChildRect();
  LayerManagerInvalidate(*parent.layer_manager, r.left, r.top, r.right, r.bottom);
}

void MoveCaret(classEditWindow& box, size_t to, bool extend) {
  // Clamped to the text's length; with extend the anchor stays, so Shift+movement grows or shrinks
  // the selection.
  box.caret = std::min(to, box.title.size());
  if (!extend) box.anchor = box.caret;
}

bool DeleteSelection(classEditWindow& box) {
  const size_t a = SelectionStart(box), b = SelectionEnd(box);
  // False on an empty selection, so Backspace and DeleteForward go on to remove one character
  // instead.
  if (a == b) return false;
  box.title.erase(a, b - a);
  box.caret = box.anchor = a;
  return true;
}

// ---- The clipboard ----

std::string SelectedText(const classEditWindow& box) {
  return box.title.substr(SelectionStart(box), SelectionEnd(box) - SelectionStart(box));
}

void Copy(const classEditWindow& box) {
  // Only a non-empty selection is copied, converted to UTF-8 for the host clipboard.
  if (box.caret != box.anchor) HostClipboardSetText(SjisToUtf8(SelectedText(box)));
}

// The clipboard's text as Shift-JIS: line breaks and other control
// characters become nothing (the box holds one line), characters without a
// Shift-JIS form are left out.
std::string PastedText() {
  const std::string utf8 = HostClipboardText();
  std::string out;
  size_t pos = 0;
  while (pos < utf8.size()) {
    const uint32_t cp = Utf8NextCodePoint(utf8, &pos);
    // Undecodable sequences (kNoCodePoint) are skipped as well as control characters.
    if (cp == kNoCodePoint || cp < kFirstPrintable || cp == kDeleteChar) continue;
    out += SjisFromCodePoint(cp);
  }
  return out;
}

// ---- Keys ----

// Keys the box leaves to the game: confirming, cancelling, moving between
// choices and the function keys.
bool KeyLeftToGame(uint32_t vk) {
  // ChildInput returns false for these on both key down and key up, so the game's waits see them.
  switch (vk) {
    case win::VK_RETURN:
    case win::VK_ESCAPE:
    case win::VK_TAB:
    case win::VK_UP:
    case win::VK_DOWN:
    case win::VK_PRIOR:
    case win::VK_NEXT: return true;
    default: return vk >= win::VK_F1 && vk <= win::VK_F24;
  }
}

void Backspace(classEditWindow& box) {
  // A selection is removed in place of the character; at the text's start nothing happens.
  // Example: caret 3 after "a" and a two-byte character removes bytes 1 and 2, leaving caret 1.
  if (DeleteSelection(box) || box.caret == 0) return;
  const size_t from = PreviousBoundary(box.title, box.caret);
  box.title.erase(from, box.caret - from);
  box.caret = box.anchor = from;
}

void DeleteForward(classEditWindow& box) {
  if (DeleteSelection(box) || box.caret >= box.title.size()) return;
  // The caret stays where it is; the whole character after it goes, both bytes of a double-byte
  // one.
  box.title.erase(box.caret, NextBoundary(box.title, box.caret) - box.caret);
}

// Ctrl with a letter; true when the letter is one of the box's.
bool ControlKey(classEditWindow& box, uint32_t vk) {
  // True stops KeyDown from also treating vk as a plain key; other Ctrl combinations fall through,
  // so Ctrl+Left moves like Left.
  switch (vk) {
    case 'A':
      box.anchor = 0;
      // The caret goes to the end so KeepCaretVisible shows the end of the text.
      box.caret = box.title.size();
      return true;
    case 'C': Copy(box); return true;
    case 'X':
      Copy(box);
      DeleteSelection(box);
      return true;
    // Pasted text replaces the selection and is cut to what fits.
    case 'V': EditWindowType(box, PastedText()); return true;
    default: return false;
  }
}

void KeyDown(classEditWindow& box, uint32_t vk) {
  // Shift is read from the host's key state when the message is handled.
  const bool shift = HostKeyIsDown(win::VK_SHIFT);
  if (HostKeyIsDown(win::VK_CONTROL) && ControlKey(box, vk)) return;
  switch (vk) {
    case win::VK_LEFT: MoveCaret(box, PreviousBoundary(box.title, box.caret), shift); break;
    case win::VK_RIGHT: MoveCaret(box, NextBoundary(box.title, box.caret), shift); break;
    case win::VK_HOME: MoveCaret(box, 0, shift); break;
    case win::VK_END: MoveCaret(box, box.title.size(), shift); break;
    case win::VK_BACK: Backspace(box); break;
    case win::VK_DELETE:
      // Shift+Delete cuts; Insert without Shift does nothing.
      if (shift) {
        Copy(box);
        DeleteSelection(box);
      } else {
        DeleteForward(box);
      }
      break;
    case win::VK_INSERT:
      if (shift) EditWindowType(box, PastedText());
      break;
    default: break;
  }
}

void Typed(classEditWindow& box, uint32_t code_point) {
  // Control characters arrive here too, but editing keys such as Backspace are handled on key
  // down, so they are dropped.
  if (code_point < kFirstPrintable || code_point == kDeleteChar) return;
  EditWindowType(box, SjisFromCodePoint(code_point));
}

// The input method's text so far, as Shift-JIS (characters without a form
// are not shown).
// A composition typed over a selection replaces it, as typing does.
void Composed(classEditWindow& box) {
  const std::string utf8 = HostImeComposition();
  const size_t caret = HostImeCaret();
  // Clause end in characters; SIZE_MAX when the input method reports no caret.
  const size_t clause_end = caret == SIZE_MAX ? SIZE_MAX : caret + HostImeClauseLength();
  box.composition.clear();
  box.composition_caret = SIZE_MAX;
  size_t pos = 0, characters = 0, clause_end_byte = SIZE_MAX;
  while (pos < utf8.size()) {
    // Tested before the character is converted, so composition_caret is the byte offset where
    // character number `caret` starts. Example: three two-byte characters, caret 1 and clause
    // length 1 give composition_caret 2, clause end byte 4 and composition_clause 2.
    if (characters == caret) box.composition_caret = box.composition.size();
    if (characters++ == clause_end) clause_end_byte = box.composition.size();
    const uint32_t cp = Utf8NextCodePoint(utf8, &pos);
    if (cp != kNoCodePoint) box.composition += SjisFromCodePoint(cp);
  }
  // A caret at or past the end (or none) becomes the end of the composition.
  box.composition_caret = std::min(box.composition_caret, box.composition.size());
  // A clause reaching the end is never met in the loop and is clamped to the composition's size;
  // with the caret at the end the clause is 0.
  box.composition_clause = std::min(clause_end_byte, box.composition.size()) - box.composition_caret;
  // Only once there is composed text is the selection removed, so starting the input method alone
  // keeps it.
  if (!box.composition.empty()) DeleteSelection(box);
}

bool Inside(const classEditWindow& box, int32_t x, int32_t y) {
  const SurfaceRect r = box.ChildRect();
  // Half-open: the right and bottom edges are outside.
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// ---- Drawing ----

uint32_t Blend(uint32_t dst, uint32_t src, uint32_t alpha) {
  // For blue, green and red only: d + (s - d) * alpha / 255, so alpha 255 gives s and 0 gives d;
  // the fourth byte comes out 0. Example: d 0, s 255, alpha 128 give 128.
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int32_t d = static_cast<int32_t>((dst >> shift) & 0xFF), s = static_cast<int32_t>((src >> shift) & 0xFF);
    out |= static_cast<uint32_t>(d + (s - d) * static_cast<int32_t>(alpha) / 255) << shift;
  }
  return out;
}

// A rectangle of the game screen cut to another.
SurfaceRect Intersect(const SurfaceRect& a, const SurfaceRect& b) {
  // The result may be empty or inverted; callers test it, or their loops do not run.
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

uint32_t* PixelAt(classSurface& s, int32_t x, int32_t y) {
  // Rows are stored bottom-up, so y is flipped; there is no bounds check, callers clip to the
  // surface.
  return s.colourBits + static_cast<size_t>(s.height - 1 - y) * static_cast<size_t>(s.width) + static_cast<size_t>(x);
}

void FillRect(classSurface& target, const SurfaceRect& r, uint32_t pixel) {
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) *PixelAt(target, x, y) = pixel;
}

// Text with its box's top-left at (x, y) of the game screen, blended in
// the pixel colour within the clip.
void DrawText(const classEditWindow& box, classSurface& target, const SurfaceRect& clip, int32_t x, int32_t y,
              std::string_view sjis, uint32_t pixel) {
  // The coverage plane has only the clip's size, and the text's origin is moved into its
  // coordinates, so only the visible part is blended; a failed rasterisation draws nothing.
  if (sjis.empty() || clip.right <= clip.left || clip.bottom <= clip.top) return;
  const int32_t w = clip.right - clip.left, h = clip.bottom - clip.top;
  std::vector<uint8_t> coverage(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  GlyphCoverage cov{coverage.data(), w, h, w};
  if (!GlyphRasteriserGet().Draw(SpecOf(box), sjis, false, x - clip.left, y - clip.top, cov)) return;
  for (int32_t row = 0; row < h; ++row)
    for (int32_t col = 0; col < w; ++col)
      if (const uint8_t a = coverage[static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(col)])
        *PixelAt(target, clip.left + col, clip.top + row) = Blend(*PixelAt(target, clip.left + col, clip.top + row), pixel, a);
}

}  // namespace

// ---- The box ----

classEditWindow::classEditWindow() {
  // Child and visible; EditWindowSetup later adds the transparent extended style.
  style = kEditStyle;
  ex_style = 0;
}

classEditWindow::~classEditWindow() {
  bool was_child = false;
  {
    // Whether this box is still the main window's child is read under LayerLock; the detach
    // message is sent only after the lock's scope ends.
    CriticalSectionGuard lock(LayerLock);
    was_child = theMainWindow.child == this;
  }
  // A box that is no longer the child (another took its place) is destroyed without touching the
  // main window.
  if (!was_child) return;
  WindowSetChild(theMainWindow, nullptr);
  HostSendMessage(MSG_WINDOW_DETACH, 0, reinterpret_cast<intptr_t>(this));
}

SurfaceRect classEditWindow::ChildRect() const { return {x, y, x + client_width, y + client_height}; }

SurfaceRect classEditWindow::ChildCaretRect() const {
  // Kept within the box, so the input method's candidates open over it even with the caret
  // scrolled; the max keeps clamp's upper bound not below its lower one when the box is narrower
  // than the caret.
  const int32_t at = std::clamp(x + kTextMargin - scroll + CaretOffset(*this), x,
                                std::max(x, x + client_width - kCaretWidth));
  return {at, y, at + kCaretWidth, y + client_height};
}

// True: the box used the message; false: it goes on to the game.
bool classEditWindow::ChildInput(classWindow& parent, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  int32_t px = LParamX(lParam), py = LParamY(lParam);
  switch (message) {
    case win::WM_KEYDOWN:
      if (KeyLeftToGame(static_cast<uint32_t>(wParam))) return false;
      KeyDown(*this, static_cast<uint32_t>(wParam));
      break;
    // Key up is swallowed for the keys the box uses, so the game never sees half of such a press.
    case win::WM_KEYUP: return !KeyLeftToGame(static_cast<uint32_t>(wParam));
    case win::WM_UNICHAR: Typed(*this, static_cast<uint32_t>(wParam)); break;
    case win::WM_IME_STARTCOMPOSITION:
    case win::WM_IME_COMPOSITION: Composed(*this); break;
    // Only the shown composition is dropped; the text and caret are not changed here.
    case win::WM_IME_ENDCOMPOSITION: composition.clear(); break;
    case win::WM_LBUTTONDOWN:
      WindowToGamePoint(parent, &px, &py);
      // Clicks outside the box go to the game and start no drag.
      if (!Inside(*this, px, py)) return false;
      // A composition in progress is committed where it was typed, as a
      // desktop field does, and the input method starts afresh; then the
      // click moves the caret.
      if (!composition.empty()) {
        const std::string typed = composition;
        composition.clear();
        HostImeCompositionTaken();
        EditWindowType(*this, typed);
      }
      // Shift-click extends the selection from the anchor.
      MoveCaret(*this, BoundaryAt(*this, px), HostKeyIsDown(win::VK_SHIFT));
      dragging = true;
      break;
    case win::WM_MOUSEMOVE:
      // Mouse moves without a press in the box go to the game.
      if (!dragging) return false;
      WindowToGamePoint(parent, &px, &py);
      MoveCaret(*this, BoundaryAt(*this, px), true);
      break;
    case win::WM_LBUTTONUP:
      if (!dragging) return false;
      dragging = false;
      // Returns before Changed: releasing the button moves nothing.
      return true;
    default: return false;
  }
  Changed(*this, parent);
  // The input method is told where the caret now is.
  if (HostTextInputActive()) WindowUpdateTextInput(parent);
  return true;
}

void classEditWindow::ChildPaint(classSurface& target, const SurfaceRect& clip) {
  // A surface without pixels draws nothing.
  if (!target.colourBits) return;
  const SurfaceRect screen{0, 0, target.width, target.height};
  // The drawing area is the box cut to the paint clip and to the surface.
  const SurfaceRect area = Intersect(Intersect(ChildRect(), clip), screen);
  if (area.right <= area.left || area.bottom <= area.top) return;
  const uint32_t pixel = ColourRefToPixel(FontResolveColour(text_colour));
  // The text's origin after scrolling; text left of the box is rasterised but cut by `area`.
  const int32_t left = x + kTextMargin - scroll;
  const std::string_view text(title);
  const std::string_view before = text.substr(0, caret), after = text.substr(caret);
  if (composition.empty()) {
    DrawText(*this, target, area, left, y, text, pixel);
    const size_t a = SelectionStart(*this), b = SelectionEnd(*this);
    if (a != b) {
      const int32_t sx = left + TextWidth(*this, text.substr(0, a));
      // The selection is overpainted: its background filled, then its text drawn again in white,
      // clipped to the filled rectangle.
      const SurfaceRect sel = Intersect(area, {sx, y, sx + TextWidth(*this, text.substr(a, b - a)), y + client_height});
      FillRect(target, sel, kSelectionPixel);
      DrawText(*this, target, sel, sx, y, text.substr(a, b - a), kSelectedTextPixel);
    }
  } else {
    // The composition is shown where it is typed, underlined; the clause
    // being converted has the thicker line, as desktop text fields show it.
    const int32_t cx = left + TextWidth(*this, before), cw = TextWidth(*this, composition);
    DrawText(*this, target, area, left, y, before, pixel);
    DrawText(*this, target, area, cx, y, composition, pixel);
    DrawText(*this, target, area, cx + cw, y, after, pixel);
    // The composition's underline is one row high; the converted clause gets a second row just
    // above it.
    const int32_t line = y + client_height - kUnderlineRise;
    FillRect(target, Intersect(area, {cx, line, cx + cw, line + 1}), pixel);
    const std::string_view composed(composition);
    const int32_t clause_x = cx + TextWidth(*this, composed.substr(0, composition_caret));
    const int32_t clause_w = TextWidth(*this, composed.substr(composition_caret, composition_clause));
    FillRect(target, Intersect(area, {clause_x, line - 1, clause_x + clause_w, line + 1}), pixel);
  }
  // The caret is drawn in both cases, in the text colour, where the input method's caret is during
  // a composition.
  const int32_t caret_x = left + CaretOffset(*this);
  FillRect(target, Intersect(area, {caret_x, y, caret_x + kCaretWidth, y + client_height}), pixel);
}

void EditWindowType(classEditWindow& box, std::string_view sjis) {
  DeleteSelection(box);
  size_t fit = 0;
  // No room once the text is at or over the limit (TextBoxStringSet may put more). Example: 254
  // bytes and a typed two-byte character give room 1, the character does not fit and nothing is
  // inserted.
  const size_t room = box.title.size() < kTextBoxMaxBytes ? kTextBoxMaxBytes - box.title.size() : 0;
  while (fit < sjis.size() && fit + SjisCharLength(sjis, fit) <= room) fit += SjisCharLength(sjis, fit);
  box.title.insert(box.caret, sjis.substr(0, fit));
  box.caret += fit;
  box.anchor = box.caret;
}

void EditWindowSetup(classEditWindow& box, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour) {
  box.ex_style |= kExTransparent;
  box.x = x;
  box.y = y;
  box.client_width = width;
  box.client_height = height;
  box.text_colour = colour;
  box.font_description = FontDescription{};
  box.font_description.height = height;
  box.font_description.width = 0;
  box.font_description.weight = 0;
  box.font_description.faceName = FontSlots[0].description.faceName;
  box.font_description.charSet = kShiftJisCharSet;
  // The box becomes the child before the attach message goes to the UI thread.
  WindowSetChild(theMainWindow, &box);
  HostSendMessage(MSG_WINDOW_ATTACH, 0, reinterpret_cast<intptr_t>(&box));
}

// ---- Saves ----

namespace {

// The character boundary at or before pos.
size_t BoundaryAtOrBefore(std::string_view text, size_t pos) {
  // A saved offset inside a double-byte character or past the end falls back to a character start.
  // Example: "a" then a two-byte character: pos 2 gives 1, pos 10 gives 3.
  size_t i = 0;
  while (i < text.size() && i + SjisCharLength(text, i) <= pos) i += SjisCharLength(text, i);
  return i;
}

bool TextBoxSaved(SavedTextBox* out) {
  // Under LayerLock, since the UI thread edits the same fields; false (no box) lets the save
  // record none.
  CriticalSectionGuard lock(LayerLock);
  if (!TextBoxWindow) return false;
  const classEditWindow& b = *TextBoxWindow;
  out->x = b.x;
  out->y = b.y;
  out->width = b.client_width;
  out->height = b.client_height;
  out->colour = b.text_colour;
  out->text = b.title;
  out->caret = static_cast<uint32_t>(b.caret);
  out->anchor = static_cast<uint32_t>(b.anchor);
  return true;
}

// The box of a loaded game, as TextBoxSet opens it, with its text, caret
// and selection (kept on whole characters); or none.
void TextBoxRestore(const SavedTextBox* saved) {
  // The old box goes first, detaching it, before the new one attaches; EditWindowSetup runs
  // without the lock.
  TextBoxWindow.reset();
  if (!saved) return;
  auto box = std::make_unique<classEditWindow>();
  EditWindowSetup(*box, saved->x, saved->y, saved->width, saved->height, saved->colour);
  {
    CriticalSectionGuard lock(LayerLock);
    box->title = saved->text;
    box->caret = BoundaryAtOrBefore(box->title, saved->caret);
    box->anchor = BoundaryAtOrBefore(box->title, saved->anchor);
    // Scrolls the restored caret into view and asks for a repaint, with the main window as parent.
    Changed(*box, theMainWindow);
  }
  TextBoxWindow = std::move(box);
}

}  // namespace

// ---- Commands ----

namespace {

std::optional<ScriptValue> CommandTextBoxSet(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  // Fewer than four arguments change nothing; otherwise the old box is destroyed before the new
  // one is made, with colour 0 when no fifth argument is given.
  if (argc < 4) return std::nullopt;
  TextBoxWindow.reset();
  auto box = std::make_unique<classEditWindow>();
  const uint32_t colour = argc >= 5 ? static_cast<uint32_t>(argv[4].Int()) : 0;
  EditWindowSetup(*box, argv[0].Int(), argv[1].Int(), argv[2].Int(), argv[3].Int(), colour);
  TextBoxWindow = std::move(box);
  return std::nullopt;
}

std::optional<ScriptValue> CommandTextBoxDelete(classScriptEngine&, int32_t, const ScriptArg*) {
  TextBoxWindow.reset();
  return std::nullopt;
}

std::optional<ScriptValue> CommandTextBoxStringGet(classScriptEngine&, int32_t, const ScriptArg*) {
  CriticalSectionGuard lock(LayerLock);
  // An empty string when no box is open.
  return ScriptValue::String(TextBoxWindow ? TextBoxWindow->title : std::string());
}

std::optional<ScriptValue> CommandTextBoxStringSet(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  // Without a box the text is dropped.
  if (argc < 1 || !TextBoxWindow) return std::nullopt;
  CriticalSectionGuard lock(LayerLock);
  classEditWindow& box = *TextBoxWindow;
  // Taken as given, past kTextBoxMaxBytes too; the caret goes to the end with no selection.
  box.title = argv[0].Text();
  box.composition.clear();
  box.caret = box.anchor = box.title.size();
  Changed(box, theMainWindow);
  return std::nullopt;
}

}  // namespace

void EditWindowDrawText(const classEditWindow& box, classSurface& target, const SurfaceRect& clip, int32_t x,
                        int32_t y, std::string_view sjis, uint32_t pixel) {
  const SurfaceRect screen{0, 0, target.width, target.height};
  // Cut to the surface as ChildPaint cuts its area, since DrawText itself does not.
  if (target.colourBits) DrawText(box, target, Intersect(clip, screen), x, y, sjis, pixel);
}

int32_t EditWindowTextWidth(const classEditWindow& box, std::string_view sjis) { return TextWidth(box, sjis); }

void SurfaceFillRectClipped(classSurface& target, const SurfaceRect& r, const SurfaceRect& clip, uint32_t pixel) {
  const SurfaceRect screen{0, 0, target.width, target.height};
  if (target.colourBits) FillRect(target, Intersect(Intersect(r, clip), screen), pixel);
}

void TextBoxCommandsRegister() {
  // The save links are set with the commands, so a load after registration can restore the box.
  ScriptStateLink.text_box_get = TextBoxSaved;
  ScriptStateLink.text_box_set = TextBoxRestore;
  CommandTableSetHandler("TextBoxSet", CommandTextBoxSet);
  CommandTableSetHandler("TextBoxDelete", CommandTextBoxDelete);
  CommandTableSetHandler("TextBoxStringGet", CommandTextBoxStringGet);
  CommandTableSetHandler("TextBoxStringSet", CommandTextBoxStringSet);
}
