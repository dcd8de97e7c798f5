// Opening a document, folder or address with the desktop's opener
// (xdg-open), the way a user double-clicks it. The target is passed as one
// argument to the opener, started directly (fork and exec, no shell), so no
// character of it is ever interpreted as a command.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// The opener's argument vector for a target (UTF-8): the opener's name and
// the target. A target starting with '-' is made "./-..." so that the opener
// cannot take it for an option. Empty for an empty target or one holding a
// zero byte.
std::vector<std::string> OpenUrlArguments(std::string_view target);

// Starts the opener for the target (UTF-8) in the folder (a host path;
// empty: the working folder) without waiting for it. True when the opener
// was started.
bool OpenUrl(std::string_view target, std::string_view folder);
