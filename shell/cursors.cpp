#include "shell/cursors.h"

#include <vector>

#include "base/archive.h"
#include "base/error_log.h"
#include "game/system_commands.h"
#include "graphics/cursor_file.h"
#include "platform/cursor.h"
#include "platform/window.h"
#include "script/state_save.h"
#include "shell/main_window.h"

namespace {

// The file named in the game's data when one is set, else the configured
// one.
const std::string& FileFor(const std::string& named, const std::string& configured) {
  return named.empty() ? configured : named;
}

void Reload(CursorHandle& handle, const std::string& file) {
  if (file.empty()) return;
  CursorHandle loaded = CursorFileLoad(file);
  if (!loaded) return;  // the previous cursor stays
  HostCursorRelease(static_cast<HostCursor*>(handle));
  handle = loaded;
}

// A save names its cursors: they are loaded, and the window shows the
// normal one from the next mouse movement on.
void RestoreFromSave(const std::string&, bool select) {
  CursorFilesLoad();
  if (!select) {
    theMainWindow.cursor = theAppState.normal_cursor;
    HostPostMessage(win::WM_SETCURSOR, 0, win::HTCLIENT);
  }
}

}  // namespace

CursorHandle CursorFileLoad(const std::string& name) {
  std::vector<uint8_t> data;
  if (name.empty() || !ReadGameFile(name, data)) return nullptr;
  std::optional<CursorFileImage> image = CursorFileRead(data);
  if (!image) {
    ErrorLogWriteHere("Cursor Format Error[" + name + "]");
    return nullptr;
  }
  return HostCursorCreate(std::move(image->pictures), std::move(image->steps));
}

void CursorFilesLoad() {
  AppState& app = theAppState;
  Reload(app.normal_cursor, FileFor(app.normal_cursor_file, app.configured_normal_cursor_file));
  Reload(app.select_cursor, FileFor(app.select_cursor_file, app.configured_select_cursor_file));
}

void CursorsInstall() {
  SystemCursorFilesLoad = CursorFilesLoad;
  ScriptStateLink.cursor_restore = RestoreFromSave;
}
