// The text box: a single-line text-entry box over the game window that a
// script opens (TextBoxSet), fills and reads (TextBoxStringSet,
// TextBoxStringGet) and closes (TextBoxDelete). At most one exists; the
// main window keeps it as its child window (classWindow::child) and the
// box's owner is TextBoxWindow.
//
// The box is drawn by the engine over the game picture at its place and
// size (the text in the box's colour on the picture, the selection
// highlighted, a caret, and an input method's composition underlined where
// it is typed, the clause it converts underlined thicker) and edited by the player: typed characters, Backspace and
// Delete, the arrows, Home and End (with Shift to select), Ctrl+A, Ctrl+C,
// Ctrl+X, Ctrl+V and Shift+Insert, and the mouse to place the caret or
// select. While the box is open it has the keyboard: keys reach the game's
// waits only when the box does not use them (Return, Escape, Tab, the
// vertical arrows, Page Up and Down, the function keys).
//
// Threads: the commands run on the game thread, editing and drawing on the
// UI thread; the box's text and editing state change under LayerLock.
//
// A save keeps the open box (its place, size, colour, text, caret and
// selection) and a load opens it again, or closes the box when the loaded
// game had none.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "graphics/font.h"
#include "graphics/window.h"

// Longest text the player can type, in Shift-JIS bytes (a double-byte
// character that does not fit whole is not typed). TextBoxStringSet puts
// any text in the box, as the game gives it.
constexpr size_t kTextBoxMaxBytes = 255;

class classEditWindow : public classWindow {
 public:
  static constexpr const char* kClassName = "EDIT";

  classEditWindow();
  // Takes the box off the main window (MSG_WINDOW_DETACH).
  ~classEditWindow() override;

  bool ChildInput(classWindow& parent, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  void ChildPaint(classSurface& target, const SurfaceRect& clip) override;
  SurfaceRect ChildRect() const override;
  // The caret, within any composition: the input method's candidates open
  // at the text being composed.
  SurfaceRect ChildCaretRect() const override;

  FontDescription font_description;  // the box's height, font slot 0's face
  uint32_t text_colour = 0;          // COLORREF

  // Editing state (the text is `title`, Shift-JIS), under LayerLock.
  size_t caret = 0;          // byte offset at a character boundary
  size_t anchor = 0;         // the selection's other end; == caret: none
  std::string composition;   // Shift-JIS; the input method's text in progress
  size_t composition_caret = 0;  // bytes into composition: the input method's caret
  size_t composition_clause = 0; // bytes from composition_caret: the clause being converted
  int32_t scroll = 0;        // pixels of text scrolled out at the left
  bool dragging = false;     // the left button selects
};

// The box in use (null: none).
extern std::unique_ptr<classEditWindow> TextBoxWindow;

// Places the box over the main window: transparent extended style, the
// place and size, the text colour and a font description of the box's
// height with font slot 0's face; then lays it over the main window and
// sends MSG_WINDOW_ATTACH. Game thread, without LayerLock.
void EditWindowSetup(classEditWindow& box, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour);

// Under LayerLock: the text typed at the caret in place of the selection
// (Shift-JIS), cut to what fits within kTextBoxMaxBytes.
void EditWindowType(classEditWindow& box, std::string_view sjis);

// Drawing helpers of the box, for windows built on it (the save dialog):
// text in the box's font with its box's top-left at (x, y), blended in
// `pixel` (0x00RRGGBB) within the clip; and a filled rectangle.
void EditWindowDrawText(const classEditWindow& box, classSurface& target, const SurfaceRect& clip, int32_t x,
                        int32_t y, std::string_view sjis, uint32_t pixel);
void SurfaceFillRectClipped(classSurface& target, const SurfaceRect& r, const SurfaceRect& clip, uint32_t pixel);
// The width of text in the box's font, in pixels (0 when it cannot be measured).
int32_t EditWindowTextWidth(const classEditWindow& box, std::string_view sjis);

// Installs the commands, and the links through which saves keep the box.
void TextBoxCommandsRegister();
