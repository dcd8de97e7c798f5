// The script compiler: script text (Shift-JIS) into a script image. Errors
// are reported in message boxes captioned "Zuvo Compiler Error".
#pragma once
#include <cstddef>
#include <string_view>

#include "script/image.h"

// Compiles size bytes of text (need not be zero-terminated) into out.
// Answers true on success; on failure out holds whatever was built. On
// success, *quiet (when given) tells whether the compile showed no box.
// One compile shows at most 20 fault boxes; past that the faults are only
// counted and one last box tells how many were not shown. The cap changes
// no answer: only a failed source check refuses the script.
// With a script name, each fault shown also leaves a line in error.log
// (base/error_log.h) naming the fault, the script and the line of its text
// counted from 1, such as "LABEL not found[ending] at start.zvs:12".
bool ScriptCompile(const char* text, size_t size, ScriptImage& out, bool* quiet = nullptr,
                   std::string_view script_name = {});
