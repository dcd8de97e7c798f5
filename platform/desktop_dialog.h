// The desktop's own file chooser, run as a separate program (zenity or
// kdialog, whichever is installed) while the caller waits for its answer.
#pragma once
#include <string>
#include <vector>

#include "platform/window.h"

// The program and arguments that ask for a save path with the desktop's
// chooser `program` ("zenity" or "kdialog"); empty for another program.
std::vector<std::string> DesktopSaveDialogArguments(const std::string& program, const std::string& title,
                                                    const std::string& proposed);
// Runs the first chooser found on PATH and waits for it (UTF-8 paths).
// kUnavailable when none is installed or it cannot be started.
SaveDialogResult DesktopSaveDialog(const std::string& title, const std::string& proposed, std::string* chosen);
