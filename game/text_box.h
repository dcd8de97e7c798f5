// The text box: a single-line text-entry box over the game window that a
// script opens (TextBoxSet), fills and reads (TextBoxStringSet,
// TextBoxStringGet) and closes (TextBoxDelete). At most one exists; the
// main window keeps it as its attached child (TextBoxWindow). The commands
// run on the game thread.
//
// The window layer has no native text-entry control, so the box is the
// window object alone: it keeps its place, size, font description, colour
// and text (the window text, `title`), which the commands set and read,
// and the main window is told of it with MSG_WINDOW_ATTACH. The player
// cannot type into it, and it is not drawn.
#pragma once
#include <cstdint>
#include <memory>

#include "graphics/font.h"
#include "shell/window.h"

class classEditWindow : public classWindow {
 public:
  static constexpr const char* kClassName = "EDIT";

  classEditWindow();

  FontDescription font_description;  // the box's height, font slot 0's face
  uint32_t text_colour = 0;
};

// The box in use (null: none).
extern std::unique_ptr<classEditWindow> TextBoxWindow;

// Places the box over the main window: transparent extended style, the
// place and size, the text colour, MSG_WINDOW_ATTACH to the main window,
// and a font description of the box's height with font slot 0's face.
void EditWindowSetup(classEditWindow& box, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour);

void TextBoxCommandsRegister();
