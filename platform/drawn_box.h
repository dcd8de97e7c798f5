// The engine's own message box: the caption, the text and the buttons of a
// box type, with a desktop box's keys and clicks, in a window of its own.
//
// The model (layout, keys, clicks) and the painting into a picture are
// plain code, so that every backend behaves alike and a test sees the
// box's pixels; the SDL backend shows the box in its window and runs its
// loop on the UI thread (platform/sdl/box_sdl.cpp). Texts are Shift-JIS,
// drawn with the glyph rasteriser in use (platform/glyph.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/menu.h"

struct DrawnBoxButton {
  int answer = 0;  // win::ID*
  std::string text;
  MenuRect rect;
};

struct DrawnBox {
  std::string caption;
  std::vector<std::string> lines;  // the text, wrapped to the box
  uint32_t icon = 0;               // the type's icon (win::MB_ICON*); 0 none
  MenuRect icon_rect;              // left of the text, at its top; empty without an icon
  MenuRect frame;                  // the whole box
  MenuRect title_bar;              // the caption's bar at the top of the frame
  int text_x = 0;                  // the first line's top-left
  int text_y = 0;
  int line_height = 0;
  std::vector<DrawnBoxButton> buttons;  // left to right
  int focus = 0;     // the button Return and Space choose
  int pressed = -1;  // the button the left button went down on; -1 none
};

// The height of the box's text (caption, lines, buttons), in pixels.
constexpr int kDrawnBoxFontHeight = 16;
// The box's width, as its contents need it, lies between these (the text
// wraps to fit the widest; a longer caption may widen the box further, up
// to the room it has).
constexpr int kDrawnBoxMinWidth = 240;
constexpr int kDrawnBoxMaxWidth = 560;
// The side of the icon's square.
constexpr int kDrawnBoxIconSize = 32;

// Lays the box out for a window of its own, the frame at (0, 0): as wide
// as its caption, its widest line and its buttons need, within the widths
// above and within `room_width` (the part of the screen it may cover); its
// lines split at the text's newlines and wrapped (never inside a
// double-byte character) to the widest text; as tall as its lines. Lines
// that do not fit in `room_height` are left out and the last one shown
// becomes "...". The buttons are those of the type (win::MB_*), the first
// focused. A type with an icon (win::MB_ICONERROR, MB_ICONQUESTION,
// MB_ICONWARNING, MB_ICONINFORMATION) has it left of the text, at the
// text's top, the text moved right of it and the box widened by as much.
DrawnBox DrawnBoxLayout(const std::string& caption, const std::string& text, uint32_t type, int room_width,
                        int room_height);
// A key (VK_*): Left and Right, Tab and Shift+Tab move the focus; Return
// and Space choose the focused button; Escape chooses the last button (as
// closing the box does). Answers the answer chosen, else 0.
int DrawnBoxKey(DrawnBox& box, uint32_t vk, bool shift);
// The left button goes down at a point of the box's window: a button there is pressed
// and focused.
void DrawnBoxPress(DrawnBox& box, int x, int y);
// The left button comes up at a point: the pressed button is chosen when
// the point is still on it. Answers the answer chosen, else 0.
int DrawnBoxRelease(DrawnBox& box, int x, int y);
// The answer of closing the box (its last button).
int DrawnBoxCloseAnswer(const DrawnBox& box);
// Paints the box into a picture (top-down rows of 0x00RRGGBB, or ARGB with
// the alpha left as it is) of width x height, at the box's place in it;
// nothing when the picture is smaller than that. The icon is drawn as
// shapes: a red disc with a white X (error), a yellow triangle with a dark
// "!" (warning), a blue disc with a white "i" (information) or "?" (question).
void DrawnBoxPaint(const DrawnBox& box, std::vector<uint32_t>& picture, int width, int height);

// Whether a drawn box waits for the player now (any thread).
bool DrawnBoxIsOpen();
// Marks a drawn box as open for the life of the object.
class DrawnBoxOpenScope {
 public:
  DrawnBoxOpenScope();
  ~DrawnBoxOpenScope();
  DrawnBoxOpenScope(const DrawnBoxOpenScope&) = delete;
  DrawnBoxOpenScope& operator=(const DrawnBoxOpenScope&) = delete;
};
