// Start-up and shut-down of the program: the single instance, the
// configuration and saved settings, the window, graphics, the game thread
// and the UI thread's loop; after the loop everything is written and torn
// down in a fixed order.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/system_data.h"
#include "game/save.h"

// The font slots as System.dat keeps them: filled from FontSlots before
// every write and given back to them after the read at start-up.
extern SystemFontSlots SystemFonts;

// The program: answers the process's exit code. args are the command-line
// arguments after the program's name. The game runs in the working folder.
// The code is 0 when the game ran (or -windowconfig, --help or --version
// did its work); 1 when the program could not start the game (no video
// backend or window, another copy runs in the folder, System.dat cannot be
// written), 2 (kExitFirstScriptFailed) when the game's first script cannot
// run. A display lost while the game runs ends it with 1, Abort in a file
// box with 3.
int ZuvoMain(const std::vector<std::string>& args);

// The program's version, as "--version" prints it.
extern const char* const kZuvorunVersion;

// With "--help" or "-h" among the arguments writes the usage (the game is
// the working folder; the options; the environment variables) to out, with
// "--version" the version; answers whether it wrote anything, in which case
// the program ends without touching the game folder.
bool PrintProgramInfo(const std::vector<std::string>& args, std::FILE* out);

// The single-instance name for a working folder: "ZuvoSystemRunning-" and
// the folder with every separator ('/' or '\', double-byte characters
// stepped over) turned into '_'; when that is 260 characters or more, only
// the end of the folder is kept so that the whole name is 260 characters.
std::string InstanceLockName(std::string_view working_folder);

// Token n (from 1) of a command line: blanks separate tokens, double quotes
// group blanks into a token and are not copied, double-byte characters are
// stepped over whole. *count (when given) receives the number of tokens.
// False when there is no token n.
bool GetCommandLineToken(std::string_view command_line, int n, std::string* out, int* count);
// Whether an argument equals the option (ASCII case ignored).
bool CommandLineHasOption(const std::vector<std::string>& args, std::string_view option);

// The window's client size for a desktop: scale = min(usable width /
// (frame width + w), usable height / (frame height + h)); below 1 the size
// shrinks by it (truncated), else it stays. A size of 0 or below gives the
// game size; a usable area of 0 or below keeps the size.
void FitWindowToDesktop(int32_t usable_width, int32_t usable_height, int32_t frame_width, int32_t frame_height,
                        int32_t* width, int32_t* height);

// Writes System.dat; when that fails and FileWriteFalseContinue is off, the
// Retry/Cancel box "ファイルアクセス Error" and the write again while the
// answer is Retry and the write fails. Answers whether it was written.
bool SystemDataSaveWithRetryBox();

// The text of the box that ends the program when the start-up test write
// of System.dat fails with the system error `error`: the text about a
// missing file or missing rights when that is the cause, else the file's
// name with the system's reason (a full disk is not a missing folder).
std::string SystemFileWriteErrorText(const std::string& file_name, uint32_t error);
