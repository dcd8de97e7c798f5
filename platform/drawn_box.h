// A message box that the engine draws itself over the game window, for
// where the system cannot show one (no dialog helper, no fonts for the
// system's box): the caption, the text and the buttons of a box type laid
// out in the middle of the picture, with a system box's keys and clicks.
//
// The model (layout, keys, clicks) and the painting into a picture are
// plain code, so that every backend behaves alike and a test sees the
// box's pixels; the SDL backend shows the box and runs its loop on the UI
// thread (platform/sdl/box_sdl.cpp). Texts are Shift-JIS, drawn with the
// glyph rasteriser in use (platform/glyph.h).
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
  MenuRect frame;                  // the whole box
  MenuRect title_bar;              // the caption's bar at the top of the frame
  int text_x = 0;                  // the first line's top-left
  int text_y = 0;
  int line_height = 0;
  std::vector<DrawnBoxButton> buttons;  // left to right
  int focus = 0;     // the button Return and Space choose
  int pressed = -1;  // the button the left button went down on; -1 none
};

// Lays the box out in the middle of a picture of that size: lines split at
// the text's newlines and wrapped (never inside a double-byte character)
// to fit the picture; lines that do not fit in its height are left out
// and the last one shown becomes "...". The buttons are those of the type
// (win::MB_*), the first focused.
DrawnBox DrawnBoxLayout(const std::string& caption, const std::string& text, uint32_t type, int picture_width,
                        int picture_height);
// A key (VK_*): Left and Right, Tab and Shift+Tab move the focus; Return
// and Space choose the focused button; Escape chooses the last button (as
// closing the box does). Answers the answer chosen, else 0.
int DrawnBoxKey(DrawnBox& box, uint32_t vk, bool shift);
// The left button goes down at a picture point: a button there is pressed
// and focused.
void DrawnBoxPress(DrawnBox& box, int x, int y);
// The left button comes up at a point: the pressed button is chosen when
// the point is still on it. Answers the answer chosen, else 0.
int DrawnBoxRelease(DrawnBox& box, int x, int y);
// The answer of closing the box (its last button).
int DrawnBoxCloseAnswer(const DrawnBox& box);
// Paints the box over a picture (top-down rows of 0x00RRGGBB, or ARGB with
// the alpha left as it is) of width x height; nothing when the picture is
// smaller than that.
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
