// The cursor files of the game: the normal cursor (shown over the window)
// and the select cursor (shown over choices that ask for it), read from the
// archives or the working folder by our own cursor-file reader.
//
// Threads: CursorFileLoad and CursorFilesLoad may run on any thread (the
// game thread's CursorLoad, start-up, a loaded save); the UI thread shows
// the window's cursor (classWindow::cursor) at WM_SETCURSOR and at every
// mouse movement.
#pragma once
#include <string>

#include "base/app_state.h"

// A cursor from a static or animated cursor file; null when the file is
// missing or is not a cursor the reader accepts (which leaves a line in
// error.log, with the script's place when a script loads it).
CursorHandle CursorFileLoad(const std::string& name);
// Loads the normal cursor from the normal cursor file of AppState when one
// is set, else from the configured one, and the select cursor the same
// way; a cursor that loads takes the place of the old one (which is
// released), one that does not leaves the old one.
void CursorFilesLoad();
// Installs CursorFilesLoad where the CursorLoad command and the save-file
// reader call it.
void CursorsInstall();
