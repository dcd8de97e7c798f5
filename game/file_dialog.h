// The save dialog of FileExtractDialog, on the UI thread: the desktop's
// file chooser where one can be reached, else a dialog drawn by the engine
// in the game window (the title, a path field that is the text box's
// control, OK and Cancel). Return or OK accepts the path, Escape, Cancel
// or closing the window cancels; the drawn dialog holds the window's input
// while it is open, as a modal dialog does.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "game/system_commands.h"
#include "graphics/window.h"

// UI thread: answers 1 with request.path replaced by the chosen path
// (Shift-JIS), 0 when the player cancelled (request.path unchanged).
intptr_t SaveFileDialogRun(classWindow& window, SaveFileDialogRequest& request);

// The drawn dialog for a game screen of that size, with the title and the
// proposed path (Shift-JIS): a child window that the main window shows
// while it is its child (WindowSetChild). UI thread.
std::unique_ptr<classWindow> SaveDialogWindowCreate(int32_t game_width, int32_t game_height, const std::string& title,
                                                    const std::string& path);
