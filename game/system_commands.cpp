/*
 * Provides script commands for host and system services: message boxes, the cursor and mouse, the
 * window's title, icon and size, file extraction and existence checks, date and play time,
 * launching programs, and ending the script. Most commands reach the host through Send, passing
 * pointers to local strings that live for the whole call. FileExtractTo and ExecuteTarget are
 * exported helpers used by the extract and Execute commands. ExecuteLauncher, which defaults to
 * OpenUrl, opens what ExecuteTarget resolves. SystemCommandsRegister installs each handler under
 * its script name.
 */
#include "game/system_commands.h"

#include <cctype>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/archive.h"
#include "base/file_access.h"
#include "base/icons.h"
#include "base/texts.h"
#include "graphics/main_window.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/open_url.h"
#include "platform/sjis.h"
#include "platform/window.h"
#include "script/command_table.h"
#include "script/engine.h"

// Only read here, by NowScriptStateGet.
int32_t NowScriptState = 0;
// Optional hook run after CursorLoad stores a cursor file name; when null, the stored name is not
// loaded here.
void (*SystemCursorFilesLoad)() = nullptr;
// Receives the resolved target and an absolute folder; when null, Execute returns 0.
bool (*ExecuteLauncher)(std::string_view target, std::string_view folder) = OpenUrl;

namespace {

// "ファイル出力先の選択" (choose where to write the file)
constexpr char kExtractDialogTitle[] = "\x83\x74\x83\x40\x83\x43\x83\x8B\x8F\x6F\x97\xCD\x90\xE6\x82\xCC\x91\x49\x91\xF0";
// Caption of the box shown when an archive member cannot be read.
constexpr char kComponentErrorCaption[] = "ComponentFile Access Error";


// Both message parameters default to 0 for messages that carry none.
intptr_t Send(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) {
  return HostSendMessage(message, wParam, lParam);
}

std::optional<ScriptValue> Integer(int32_t v) { return ScriptValue::Integer(v); }

// ---- Boxes and the cursor ----

std::optional<ScriptValue> CommandConfirmation(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  // One argument is the text, with the default caption and kind 0. Two or more give caption, text
  // and an optional kind.
  if (argc < 1) return Integer(0);
  std::string caption = kConfirmCaption, text;
  int32_t kind = 0;
  if (argc == 1) {
    text = argv[0].Text();
  } else {
    caption = argv[0].Text();
    text = argv[1].Text();
    if (ScriptArgGiven(argc, argv, 2)) kind = argv[2].Int();
  }
  static constexpr uint32_t kMessages[] = {MSG_CONFIRM, MSG_NOTICE, MSG_ASK};
  // A kind outside 0..2 returns 0 without showing a box.
  if (kind < 0 || kind > 2) return Integer(0);
  const intptr_t answer =
      Send(kMessages[kind], reinterpret_cast<uintptr_t>(caption.c_str()), reinterpret_cast<intptr_t>(text.c_str()));
  // Only a host answer of 1 gives 1; every other answer gives 0.
  return Integer(answer == 1 ? 1 : 0);
}

std::optional<ScriptValue> CommandCursorShow(classScriptEngine&, int32_t, const ScriptArg*) {
  Send(MSG_CURSOR_SHOW);
  return std::nullopt;
}

std::optional<ScriptValue> CommandCursorHide(classScriptEngine&, int32_t, const ScriptArg*) {
  Send(MSG_CURSOR_HIDE);
  return std::nullopt;
}

std::optional<ScriptValue> CommandCursorLoad(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return std::nullopt;
  const int32_t kind = argv[0].Int();
  // Kind 0 sets the normal cursor file and kind 1 the select cursor file; any other kind is
  // ignored.
  if (kind != 0 && kind != 1) return std::nullopt;
  std::string file = argc >= 2 ? argv[1].Text() : "";
  // The name is cut to kMaxPathLength - 1 characters.
  if (file.size() >= kMaxPathLength) file.resize(kMaxPathLength - 1);
  AppState& app = theAppState;
  (kind == 0 ? app.normal_cursor_file : app.select_cursor_file) = file;
  if (SystemCursorFilesLoad) SystemCursorFilesLoad();
  // Only the normal cursor is applied at once, by sending WM_SETCURSOR with HTCLIENT.
  if (kind == 0) {
    theMainWindow.cursor = app.normal_cursor;
    Send(win::WM_SETCURSOR, 0, win::HTCLIENT);
  }
  return std::nullopt;
}

std::optional<ScriptValue> CommandCursorAutoHide(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  // With an argument the delay is set; the current delay is always returned.
  if (argc >= 1) theAppState.cursor_hide_delay = argv[0].Int();
  return Integer(theAppState.cursor_hide_delay);
}

std::optional<ScriptValue> CommandNowScriptStateGet(classScriptEngine&, int32_t, const ScriptArg*) {
  return Integer(NowScriptState);
}

std::optional<ScriptValue> CommandSystemDataWrite(classScriptEngine&, int32_t, const ScriptArg*) {
  // Returns the host's result for the write request.
  return Integer(static_cast<int32_t>(Send(MSG_SYSTEM_DATA_WRITE)));
}

std::optional<ScriptValue> CommandAlreadyDataWrite(classScriptEngine&, int32_t, const ScriptArg*) {
  return Integer(static_cast<int32_t>(Send(MSG_ALREADY_DATA_WRITE)));
}

std::optional<ScriptValue> CommandMouseXPointGet(classScriptEngine&, int32_t, const ScriptArg*) {
  int32_t x = 0, y = 0;
  // Both mouse getters read the pair and return one coordinate, in the same units that
  // MousePointSet takes.
  WindowGetCursorPos(theMainWindow, &x, &y);
  return Integer(x);
}

std::optional<ScriptValue> CommandMouseYPointGet(classScriptEngine&, int32_t, const ScriptArg*) {
  int32_t x = 0, y = 0;
  WindowGetCursorPos(theMainWindow, &x, &y);
  return Integer(y);
}

std::optional<ScriptValue> CommandMousePointSet(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc < 2) return std::nullopt;
  // Only a window in front may take the pointer. The point is the game's,
  // as MouseXPointGet and MouseYPointGet give it.
  if (HostWindowIsVisible()) WindowSetCursorPos(theMainWindow, argv[0].Int(), argv[1].Int());
  return std::nullopt;
}

std::optional<ScriptValue> CommandIndex(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  // A given argument sets IndexText; without one it is cleared.
  if (ScriptArgGiven(argc, argv, 0))
    e.IndexText = std::string(argv[0].Text());
  else
    e.IndexText.reset();
  return std::nullopt;
}

// ---- Files ----

std::optional<ScriptValue> ExtractCommand(int32_t argc, const ScriptArg* argv, bool dialog) {
  if (argc < 1) return Integer(0);
  const char* name = argv[0].Text();
  // With no target given, the file is written under its member name.
  const char* target = ScriptArgGiven(argc, argv, 1) ? argv[1].Text() : name;
  return Integer(FileExtractTo(name, target, dialog) ? 1 : 0);
}

std::optional<ScriptValue> CommandFileExtract(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  return ExtractCommand(argc, argv, false);
}

std::optional<ScriptValue> CommandFileExtractDialog(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  return ExtractCommand(argc, argv, true);
}

std::optional<ScriptValue> CommandFileExistCheck(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return Integer(0);
  return Integer(FileExists(argv[0].Text()) ? 1 : 0);
}

std::optional<ScriptValue> CommandFileExistCheckFromZVC(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return Integer(0);
  // Checks the archive only; loose files are checked by FileExistCheck.
  return Integer(ArchiveReadFile(argv[0].Text(), nullptr, nullptr) ? 1 : 0);
}

// ---- The window ----

std::optional<ScriptValue> CommandWindowNameSet(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return std::nullopt;
  const std::string text = argv[0].Text();
  // The text is copied into a local string, so its pointer stays valid through the Send.
  Send(win::WM_SETTEXT, 0, reinterpret_cast<intptr_t>(text.c_str()));
  return std::nullopt;
}

std::optional<ScriptValue> CommandWindowIconChange(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return std::nullopt;
  // Only the low 16 bits pick the icon: 0x10065 picks 0x65.
  const HostCursorImage* icon = IconResource(static_cast<uint32_t>(argv[0].Int()) & 0xFFFF);
  if (!icon) return std::nullopt;  // a number the program does not carry changes nothing
  // The same icon is set as both the big and the small window icon.
  Send(win::WM_SETICON, win::ICON_BIG, reinterpret_cast<intptr_t>(icon));
  Send(win::WM_SETICON, win::ICON_SMALL, reinterpret_cast<intptr_t>(icon));
  return std::nullopt;
}

std::optional<ScriptValue> CommandWindowAutoRegionMode(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc >= 1) WindowSetAutoRegionMode(theMainWindow, argv[0].Int() != 0);
  return std::nullopt;
}

std::optional<ScriptValue> CommandWindowSizeXGet(classScriptEngine&, int32_t, const ScriptArg*) {
  return Integer(theAppState.window_width);
}

std::optional<ScriptValue> CommandWindowSizeYGet(classScriptEngine&, int32_t, const ScriptArg*) {
  return Integer(theAppState.window_height);
}

std::optional<ScriptValue> CommandWindowSizeSet(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc < 2) return std::nullopt;
  // Width and height are packed into one value with MakeLParam.
  Send(MSG_WINDOW_SIZE_SET, 0, MakeLParam(argv[0].Int(), argv[1].Int()));
  return std::nullopt;
}

// Always reports that debug mode is off.
std::optional<ScriptValue> CommandDebugModeCheck(classScriptEngine&, int32_t, const ScriptArg*) { return Integer(0); }

// ---- Date and play time ----

template <int LocalTime::*Field>
std::optional<ScriptValue> CommandDatePart(classScriptEngine&, int32_t, const ScriptArg*) {
  LocalTime now;
  if (!GetLocalDateTime(now)) return Integer(0);
  return Integer(now.*Field);
}

std::optional<ScriptValue> CommandPlayTime(classScriptEngine&, int32_t, const ScriptArg*) {
  const AppState& app = theAppState;
  // Stored seconds plus whole seconds since play_time_start; unsigned subtraction survives tick
  // wrap-around. Example: play_time 3600, start 10000, now 25500 gives 15, so the result is 3615.
  const uint32_t running = (TickMs() - app.play_time_start) / 1000;
  return Integer(static_cast<int32_t>(static_cast<uint32_t>(app.play_time) + running));
}

std::optional<ScriptValue> CommandPlayTimeReset(classScriptEngine&, int32_t, const ScriptArg*) {
  theAppState.play_time = 0;
  // Restarts counting from now with nothing carried over.
  theAppState.play_time_start = TickMs();
  return std::nullopt;
}

std::optional<ScriptValue> CommandNumberToString(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return std::nullopt;
  // Gives the number as decimal text, such as -12 becoming "-12".
  return ScriptValue::String(std::to_string(argv[0].Int()));
}

// ---- Other programs and the end ----

std::optional<ScriptValue> CommandExecute(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return Integer(0);
  const std::string_view folder = argc >= 2 ? argv[1].Text() : "";
  // Yields nothing for an empty name, an unknown file or a missing launcher, and the command then
  // returns 0.
  const std::optional<std::string> target = ExecuteTarget(argv[0].Text(), folder);
  if (!target || !ExecuteLauncher) return Integer(0);
  std::string host_folder = folder.empty() ? std::string() : HostPathFor(folder);
  // A relative host folder is made absolute against the working folder.
  if (!host_folder.empty() && host_folder[0] != '/') host_folder = WorkingFolder() + "/" + host_folder;
  return Integer(ExecuteLauncher(*target, host_folder) ? 1 : 0);
}

std::optional<ScriptValue> CommandScriptExit(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  // A nonzero argument sets the quit flag, writes system and already-read data, and moves every
  // frame from bottom to top past its last line. Otherwise the window is asked to close.
  if (argc >= 1 && argv[0].Int() != 0) {
    theAppState.quit_request = true;
    Send(MSG_SYSTEM_DATA_WRITE);
    Send(MSG_ALREADY_DATA_WRITE);
    for (classScriptFrame* f = e.bottom; f; f = f->above) f->next_line = f->CodeCount();
  } else {
    Send(win::WM_CLOSE);
  }
  return std::nullopt;
}

bool IsAddress(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon < 2) return false;
  if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  for (size_t i = 1; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace

bool FileExtractTo(std::string_view name, std::string_view target, bool dialog) {
  std::vector<uint8_t> data;
  const std::string member(name);
  // Reads the whole archive member into memory. On failure a box names the member and the result
  // is false.
  if (!ArchiveReadFileToVector(member.c_str(), data)) {
    ShowMessageBox(kComponentErrorCaption, "filename:" + member + "\n", win::MB_OK | win::MB_ICONWARNING);
    return false;
  }
  // A target longer than kExtractPathMax is refused before any dialog.
  if (target.size() > kExtractPathMax) return false;
  std::string path(target);
  if (dialog) {
    // The save dialog opens at the target path.
    SaveFileDialogRequest request{path, kExtractDialogTitle};
    // A host result of 0 means the dialog was cancelled.
    if (Send(MSG_SAVE_FILE_DIALOG, reinterpret_cast<uintptr_t>(&request)) == 0) return false;
    if (request.path.empty() || request.path.size() > kExtractPathMax) return false;
    path = request.path;
  }
  // Writes the data over any existing file at the chosen path.
  return WriteFileReplacing(path, data);
}

std::optional<std::string> ExecuteTarget(std::string_view file, std::string_view folder) {
  if (file.empty()) return std::nullopt;
  // Addresses are converted from Shift JIS to UTF-8 and returned without any file lookup.
  if (IsAddress(file)) return SjisToUtf8(file);
  std::string name(file);
  // A leading '/' or '\' counts as absolute, so the folder is not prefixed.
  const bool absolute = file[0] == '/' || file[0] == '\\';
  if (!folder.empty() && !absolute) {
    name = std::string(folder);
    // A backslash separator is added when missing: "tools" and "a.exe" give "tools\a.exe".
    if (name.back() != '\\' && name.back() != '/') name += '\\';
    name += file;
  }
  std::optional<std::string> path = FindLooseFile(name);
  if (!path) return std::nullopt;
  // A relative path found by FindLooseFile is made absolute against the working folder.
  if (!path->empty() && (*path)[0] != '/') *path = WorkingFolder() + "/" + *path;
  return path;
}

void SystemCommandsRegister() {
  CommandTableSetHandler("Confirmation", CommandConfirmation);
  CommandTableSetHandler("CursorShow", CommandCursorShow);
  CommandTableSetHandler("CursorHide", CommandCursorHide);
  CommandTableSetHandler("CursorLoad", CommandCursorLoad);
  CommandTableSetHandler("CursorAutoHide", CommandCursorAutoHide);
  CommandTableSetHandler("NowScriptStateGet", CommandNowScriptStateGet);
  CommandTableSetHandler("SystemDataWrite", CommandSystemDataWrite);
  CommandTableSetHandler("AlreadyDataWrite", CommandAlreadyDataWrite);
  CommandTableSetHandler("MouseXPointGet", CommandMouseXPointGet);
  CommandTableSetHandler("MouseYPointGet", CommandMouseYPointGet);
  CommandTableSetHandler("MousePointSet", CommandMousePointSet);
  CommandTableSetHandler("Index", CommandIndex);
  CommandTableSetHandler("FileExtract", CommandFileExtract);
  CommandTableSetHandler("FileExtractDialog", CommandFileExtractDialog);
  CommandTableSetHandler("FileExistCheck", CommandFileExistCheck);
  CommandTableSetHandler("FileExistCheckFromZVC", CommandFileExistCheckFromZVC);
  CommandTableSetHandler("WindowNameSet", CommandWindowNameSet);
  CommandTableSetHandler("WindowIconChange", CommandWindowIconChange);
  CommandTableSetHandler("WindowAutoRegionMode", CommandWindowAutoRegionMode);
  CommandTableSetHandler("WindowSizeXGet", CommandWindowSizeXGet);
  CommandTableSetHandler("WindowSizeYGet", CommandWindowSizeYGet);
  CommandTableSetHandler("WindowSizeSet", CommandWindowSizeSet);
  CommandTableSetHandler("DebugModeCheck", CommandDebugModeCheck);
  // The date commands share one template, each reading its own LocalTime field.
  CommandTableSetHandler("Year", CommandDatePart<&LocalTime::year>);
  CommandTableSetHandler("Month", CommandDatePart<&LocalTime::month>);
  CommandTableSetHandler("Day", CommandDatePart<&LocalTime::day>);
  CommandTableSetHandler("Hour", CommandDatePart<&LocalTime::hour>);
  CommandTableSetHandler("Minute", CommandDatePart<&LocalTime::minute>);
  CommandTableSetHandler("Second", CommandDatePart<&LocalTime::second>);
  CommandTableSetHandler("Millisecond", CommandDatePart<&LocalTime::millisecond>);
  CommandTableSetHandler("Week", CommandDatePart<&LocalTime::weekday>);
  CommandTableSetHandler("PlayTime", CommandPlayTime);
  CommandTableSetHandler("PlayTimeReset", CommandPlayTimeReset);
  CommandTableSetHandler("NumberToString", CommandNumberToString);
  CommandTableSetHandler("Execute", CommandExecute);
  CommandTableSetHandler("ScriptExit", CommandScriptExit);
}
