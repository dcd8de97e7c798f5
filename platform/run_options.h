// The program's controls from outside, listed once: the environment
// variables it reads and the lines of the headless input file
// (ZUVORUN_INPUT). The usage text of --help is made from these lists
// (shell/startup.cpp), the input-file parser knows a line only by its word
// here (platform/window_input.cpp), and a test holds the README's and the
// guide's tables, and every getenv of the engine, against them
// (tests/shell/run_options_doc_test.cpp). Constant data: any thread.
//
// To add an environment variable or an input line, follow its recipe in
// docs/internals.md ("Recipes"): it lists every place, in order, and the
// test that fails while one is missing.
#pragma once
#include <string_view>

#include "platform/window.h"

struct EnvironmentVariable {
  std::string_view name;
  std::string_view meaning;  // one line of the usage text
};

inline constexpr EnvironmentVariable kEnvironmentVariables[] = {
    {"ZUVORUN_VIDEO", "sdl (a window) or headless; default: sdl when a display is there"},
    {"ZUVORUN_AUDIO", "sdl or none (no sound: checks give 0, SoundPlayWait ends at once); default: sdl with the sdl window, a silent device headless"},
    {"ZUVORUN_SOUNDFONT", "General MIDI SoundFont for MIDI music"},
    {"ZUVORUN_INPUT", "headless: file of input events, one a line (below)"},
    {"ZUVORUN_INPUT_TRACE", "headless: 1 writes each input line to stderr as it is played"},
    {"ZUVORUN_FRAMES", "folder that receives the composed frames as PNG"},
    {"ZUVORUN_FRAME_CHECK", "file that receives every shown frame that differs from a full redraw"},
    {"ZUVORUN_BOX_LOG", "headless: file to which every message box is appended"},
    {"ZUVORUN_BOX_ANSWERS", "headless: comma-separated answers for the message boxes"},
};

struct InputLine {
  std::string_view form;     // the word that starts the line, then its values
  std::string_view meaning;  // one line of the usage text
  std::string_view sample;   // a line of this kind that the parser takes
  InputEvent::Kind kind;
};

// The details of each line (value ranges, the pop-up menu's keys, quoting)
// are at "The headless input file" in platform/window.h.
inline constexpr InputLine kInputLines[] = {
    {"click X Y", "a left click at X Y (game points)", "click 10 20", InputEvent::Kind::kClick},
    {"rclick X Y", "a right click at X Y", "rclick 10 20", InputEvent::Kind::kRightClick},
    {"move X Y", "the pointer moves to X Y", "move 10 20", InputEvent::Kind::kMove},
    {"key VK", "a key pressed and released (a number, or a name such as RETURN)", "key RETURN",
     InputEvent::Kind::kKey},
    {"wheel N [X Y]", "N notches of the wheel (+ away from the player), the pointer at X Y", "wheel -2 10 20",
     InputEvent::Kind::kWheel},
    {"menu ID", "chooses item ID of the open pop-up menu, else the menu command ID", "menu 40001",
     InputEvent::Kind::kMenu},
    {"size W H", "the player drags the window's edge until the client area is W x H", "size 800 600",
     InputEvent::Kind::kSize},
    {"wait MS", "lets that much time pass before the next event", "wait 500", InputEvent::Kind::kWait},
    {"close", "the window is closed as by the player", "close", InputEvent::Kind::kClose},
    {"text WORDS", "the words typed into the focused text box", "text \"  two\"", InputEvent::Kind::kText},
    {"compose WORDS", "an input method's composition in progress", "compose abc", InputEvent::Kind::kCompose},
    {"commit", "the input method commits its composition", "commit", InputEvent::Kind::kCommit},
    {"file PATH", "the answer of the next file dialog", "file /tmp/a b.png", InputEvent::Kind::kFile},
};

// The word a line of the kind starts with ("click" of "click X Y").
std::string_view InputLineWord(const InputLine& line);

// The row whose word is `word` (ASCII letters in any case); null when the
// input file has no such line.
const InputLine* InputLineFind(std::string_view word);
