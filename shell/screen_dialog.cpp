/*
 * Runs the screen-size dialog as a plain state record. DisplayModeDialogInit filters the host's
 * display modes into a size list and sets the radio buttons from stored values.
 * DisplayModeDialogPress applies one control press and reports whether the dialog goes on, ended
 * with OK or ended with Cancel. DisplayModeDialogRun drives those presses either from a pop-up
 * menu rebuilt each round or, headless, from the input file's `menu` lines, and copies the result
 * into AppState only on OK.
 */
#include "shell/screen_dialog.h"

#include <cstdio>
#include <cstdlib>

#include "base/app_state.h"
#include "platform/files.h"
#include "platform/menu.h"

void DisplayModeDialogInit(DisplayModeDialog& dialog, const std::vector<DisplayMode>& modes,
                           const DisplayModeDialogValues& values) {
  // Resetting first keeps no entries or selection from an earlier use of the record.
  dialog = DisplayModeDialog{};
  dialog.initial = values;
  // size_mode 1 maps to keep, 2 to choose, any other value to AUTO; the OK branch maps back the
  // same way.
  dialog.size_radio = values.size_mode == 1 ? IDC_SIZE_KEEP : values.size_mode == 2 ? IDC_SIZE_CHOOSE : IDC_SIZE_AUTO;
  dialog.draw_radio = values.draw_mode == 1 ? IDC_DRAW_DIRECT3D : IDC_DRAW_DIB;
  for (const DisplayMode& m : modes) {
    // Only a size equal to the entry just before it is dropped: 640x480 at 16 then 32 bits lists
    // once, while the same size appearing again after another size is listed twice.
    if (m.bits_per_pixel != 16 && m.bits_per_pixel != 24 && m.bits_per_pixel != 32) continue;
    if (!dialog.entries.empty() && dialog.entries.back().width == m.width && dialog.entries.back().height == m.height)
      continue;
    dialog.entries.push_back(m);
  }
  // The first matching entry wins; without a match selected stays -1.
  for (size_t i = 0; i < dialog.entries.size(); ++i)
    if (dialog.entries[i].width == values.screen_width && dialog.entries[i].height == values.screen_height) {
      dialog.selected = static_cast<int>(i);
      break;
    }
}

std::vector<std::string> DisplayModeDialogEntries(const DisplayModeDialog& dialog) {
  std::vector<std::string> out;
  for (const DisplayMode& m : dialog.entries) {
    char text[64];
    std::snprintf(text, sizeof text, kDialog220SizeFormat, m.width, m.height);
    out.push_back(text);
  }
  return out;
}

int DisplayModeDialogPress(DisplayModeDialog& dialog, uint32_t control, DisplayModeDialogValues* out) {
  switch (control) {
    case IDC_SIZE_AUTO:
    case IDC_SIZE_KEEP:
    case IDC_SIZE_CHOOSE: dialog.size_radio = control; return 0;
    case IDC_DRAW_DIRECT3D:
    case IDC_DRAW_DIB: dialog.draw_radio = control; return 0;
    case IDCANCEL_BUTTON: return 2;
    case IDOK_BUTTON: {
      // Starting from the initial values keeps the stored screen size when no entry is selected.
      DisplayModeDialogValues v = dialog.initial;
      v.size_mode = dialog.size_radio == IDC_SIZE_KEEP ? 1 : dialog.size_radio == IDC_SIZE_CHOOSE ? 2 : 0;
      v.draw_mode = dialog.draw_radio == IDC_DRAW_DIRECT3D ? 1 : 0;
      if (dialog.selected >= 0 && dialog.selected < static_cast<int>(dialog.entries.size())) {
        v.screen_width = dialog.entries[dialog.selected].width;
        v.screen_height = dialog.entries[dialog.selected].height;
      }  // nothing selected: the chosen size stays
      // A null out still ends the dialog with OK.
      if (out) *out = v;
      return 1;
    }
    default:
      // The >= test comes first so the unsigned subtraction cannot wrap: with three entries 20002
      // selects entry 2 and 20003 is ignored. Any other unknown id returns 0.
      if (control >= IDC_SIZE_LIST_FIRST && control - IDC_SIZE_LIST_FIRST < dialog.entries.size())
        dialog.selected = static_cast<int>(control - IDC_SIZE_LIST_FIRST);
      return 0;
  }
}

namespace {

// The presses of the input file's `menu ID` lines.
std::vector<uint32_t> ScriptedPresses() {
  std::vector<uint32_t> presses;
  const char* path = std::getenv("ZUVORUN_INPUT");
  std::vector<uint8_t> bytes;
  // No variable, an empty path or an unreadable file gives no presses.
  if (!path || !*path || !ReadWholeFile(path, bytes)) return presses;
  InputScript script = ParseInputScript(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  for (const InputEvent& e : script.events)
    if (e.kind == InputEvent::Kind::kMenu && e.value > 0 && e.value <= 0xFFFFFFFF)
      presses.push_back(static_cast<uint32_t>(e.value));
  return presses;
}

// The dialog as a menu of its controls: the group captions grey, the
// radio buttons and the selected size checked, OK and Cancel at the end.
PopupMenuPtr DialogMenu(const DisplayModeDialog& d) {
  // Rebuilt on every round so the checks show the current radios and selection.
  PopupMenuPtr m = MenuCreate();
  auto add = [&](uint32_t id, const char* text, bool checked) {
    MenuAppend(*m, id, text);
    m->items.back().checked = checked;
  };
  MenuAppend(*m, 0, kDialog220SizeGroup);
  m->items.back().grayed = true;
  add(IDC_SIZE_AUTO, kDialog220Auto, d.size_radio == IDC_SIZE_AUTO);
  add(IDC_SIZE_KEEP, kDialog220Keep, d.size_radio == IDC_SIZE_KEEP);
  PopupMenuPtr sizes = MenuCreate();
  std::vector<std::string> texts = DisplayModeDialogEntries(d);
  for (size_t i = 0; i < texts.size(); ++i) {
    MenuAppend(*sizes, IDC_SIZE_LIST_FIRST + static_cast<uint32_t>(i), texts[i]);
    sizes->items.back().checked = static_cast<int>(i) == d.selected;
  }
  MenuAppend(*m, IDC_SIZE_CHOOSE, kDialog220Choose);
  m->items.back().checked = d.size_radio == IDC_SIZE_CHOOSE;
  // Its items carry IDC_SIZE_LIST_FIRST + k, which the default case of DisplayModeDialogPress
  // turns into a selection.
  MenuAppendSub(*m, IDC_SIZE_LIST, "  ...", sizes);
  MenuAppendSeparator(*m);
  MenuAppend(*m, 0, kDialog220DrawGroup);
  m->items.back().grayed = true;
  add(IDC_DRAW_DIRECT3D, kDialog220Direct3D, d.draw_radio == IDC_DRAW_DIRECT3D);
  add(IDC_DRAW_DIB, kDialog220Dib, d.draw_radio == IDC_DRAW_DIB);
  MenuAppendSeparator(*m);
  add(IDOK_BUTTON, kDialog220Ok, false);
  add(IDCANCEL_BUTTON, kDialog220Cancel, false);
  return m;
}

}  // namespace

int DisplayModeDialogRun(AppState& app) {
  DisplayModeDialog dialog;
  DisplayModeDialogValues values{app.size_mode, app.chosen_draw_mode, app.chosen_screen_width,
                                 app.chosen_screen_height};
  DisplayModeDialogInit(dialog, HostDisplayModes(), values);
  int result = 0;
  if (HostMenusInteractive()) {
    HostWindowDesc desc;
    desc.client_width = 360;
    desc.client_height = 320;
    desc.caption = kDialog220Title;
    // A window is created and later destroyed only when none exists yet.
    bool own_window = !HostWindowExists() && HostWindowCreate(desc);
    if (own_window) HostWindowShow(true);
    while (result == 0) {
      HostMessage m;
      // Pending messages are drained before each showing; WM_CLOSE ends the dialog as Cancel.
      while (HostPeekMessage(&m)) {
        if (m.message == win::WM_CLOSE) result = 2;
      }
      if (result) break;
      // Escape, a click beside the menu or closing the window: Cancel.
      uint32_t id = HostTrackPopupMenu(DialogMenu(dialog), 8, 8);
      result = id == 0 ? 2 : DisplayModeDialogPress(dialog, id, &values);
    }
    if (own_window) HostWindowDestroy();
  } else {
    // Presses run in file order and stop at the first that ends the dialog: 20001 then 2 selects
    // entry 1 and then cancels.
    for (uint32_t press : ScriptedPresses()) {
      result = DisplayModeDialogPress(dialog, press, &values);
      if (result) break;
    }
    // Running out of presses counts as OK.
    if (result == 0) result = DisplayModeDialogPress(dialog, IDOK_BUTTON, &values);
  }
  // Only OK writes back; Cancel leaves the state untouched.
  if (result == 1) {
    app.size_mode = values.size_mode;
    app.chosen_draw_mode = values.draw_mode;
    app.chosen_screen_width = values.screen_width;
    app.chosen_screen_height = values.screen_height;
  }
  return result;
}
