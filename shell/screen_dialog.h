// The screen-size dialog of "-windowconfig": the full-screen size mode
// (AUTO, keep the desktop's resolution, or a chosen display mode), the
// chosen mode from the display's list, and the drawing mode. The dialog is
// a small state record driven by control presses; OK copies the state
// back, Cancel and closing leave everything as it was.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"
#include "resources/screen_dialog.h"

class AppState;

constexpr uint32_t IDOK_BUTTON = 1;
constexpr uint32_t IDCANCEL_BUTTON = 2;
// Presses IDC_SIZE_LIST_FIRST + k select entry k of the size list.
constexpr uint32_t IDC_SIZE_LIST_FIRST = 20000;

struct DisplayModeDialogValues {
  int32_t size_mode = 0;  // 0 AUTO, 1 keep the desktop, 2 chosen
  int32_t draw_mode = 1;  // 1 Direct3D, 0 DIB
  int32_t screen_width = 0;
  int32_t screen_height = 0;
};

struct DisplayModeDialog {
  std::vector<DisplayMode> entries;  // the listed modes
  int selected = -1;                 // entry of the list; -1 none
  uint32_t size_radio = IDC_SIZE_AUTO;
  uint32_t draw_radio = IDC_DRAW_DIRECT3D;
  DisplayModeDialogValues initial;
};

// WM_INITDIALOG: the radio buttons from the values; the list holds each
// mode of 16, 24 or 32 bits whose size differs from the previous listed
// one; the entry of the chosen size is selected (none when absent).
void DisplayModeDialogInit(DisplayModeDialog& dialog, const std::vector<DisplayMode>& modes,
                           const DisplayModeDialogValues& values);
// The list's texts, "%d×%d" (Shift-JIS).
std::vector<std::string> DisplayModeDialogEntries(const DisplayModeDialog& dialog);
// A control pressed: 0 the dialog goes on, 1 ended with OK (*out set),
// 2 ended with Cancel. OK with no entry selected keeps the chosen size.
int DisplayModeDialogPress(DisplayModeDialog& dialog, uint32_t control, DisplayModeDialogValues* out);

// Runs the dialog over the application state: headless the presses come
// from the `menu ID` lines of the input file (ZUVORUN_INPUT) and the
// dialog ends with OK when they are used up; with a screen it is shown as
// a menu of its controls (closing it cancels). On OK the size mode, drawing
// mode and chosen size are copied into the state. Answers 1 (OK) or 2
// (Cancel).
int DisplayModeDialogRun(AppState& app);
