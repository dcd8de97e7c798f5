// System commands: confirmation boxes, the mouse cursor and pointer, the
// window's caption, size and region mode, the date and the play time,
// numbers as text, the index text, files in the archives, opening documents
// with the desktop, and ending the game. They run on the game thread and
// reach the UI thread only by sends to the main window (never while
// holding LayerLock).
//
// SystemCommandsRegister installs these (one entry of the list in
// game/game_commands.cpp).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "script/value.h"

void SystemCommandsRegister();

// 0 when the running menu script was started by a click wait, 1 by a
// selection (set by those waits; read by NowScriptStateGet).
extern int32_t NowScriptState;


// Loads the normal and the select cursor again from their files (the
// cursor code of the main window installs it; null: the names are kept and
// nothing is loaded).
extern void (*SystemCursorFilesLoad)();

// Longest target path FileExtract and FileExtractDialog accept, in bytes
// (the path buffer holds 2049 characters with the terminating zero).
constexpr size_t kExtractPathMax = 2048;

// What the main window gets with MSG_SAVE_FILE_DIALOG (wParam points to
// it): the proposed path (Shift-JIS), which the dialog replaces with the
// chosen one (at most kExtractPathMax bytes), and the title. The answer is
// 1 when a path was chosen, 0 on Cancel; a window without such a dialog
// answers 0, so nothing is written.
struct SaveFileDialogRequest {
  std::string path;
  std::string title;
};

// FileExtract / FileExtractDialog: the archive member `name` written to
// `target`. A missing member shows the "ComponentFile Access Error" box;
// a target longer than kExtractPathMax, a dialog answered with Cancel or a
// file that cannot be written gives false.
bool FileExtractTo(std::string_view name, std::string_view target, bool dialog);

// What Execute hands to the desktop's opener for a file (Shift-JIS) and a
// folder (Shift-JIS, may be empty): an address ("scheme:..." with a scheme
// of two or more letters) converted to UTF-8 as it stands; otherwise the
// host path of the existing file or folder (looked up in the folder, or in
// the working folder when it is empty). Nothing when the file does not
// exist or the text is empty.
std::optional<std::string> ExecuteTarget(std::string_view file, std::string_view folder);

// Starts the opener (target, host folder); true when started. OpenUrl by
// default; tests put a recorder here.
extern bool (*ExecuteLauncher)(std::string_view target, std::string_view folder);
