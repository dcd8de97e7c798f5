#include "shell/startup.h"


#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio/midi.h"
#include "audio/sound_buffer.h"
#include "base/already.h"
#include "base/app_state.h"
#include "base/texts.h"
#include "game/save.h"
#include "graphics/display.h"
#include "graphics/font.h"
#include "graphics/frame_check.h"
#include "graphics/frame_sync.h"
#include "graphics/presenter.h"
#include "platform/audio_device.h"
#include "platform/files.h"
#include "platform/instance_lock.h"
#include "platform/menu.h"
#include "platform/msgbox.h"
#include "platform/run_options.h"
#include "platform/sjis.h"
#include "platform/termination.h"
#include "platform/window.h"
#include "script/compiler.h"
#include "shell/cursors.h"
#include "shell/game_thread.h"
#include "shell/main_window.h"
#include "shell/program_hooks.h"
#include "shell/screen_dialog.h"
#include "shell/startup_texts.h"

SystemFontSlots SystemFonts;

const char* const kZuvorunVersion = ZUVO_VERSION;

namespace {

constexpr char kInstancePrefix[] = "ZuvoSystemRunning-";
constexpr size_t kInstanceNameMax = 260;
// The window frame around the client area (dialog frame and caption).
constexpr int32_t kFrameWidth = 3;
constexpr int32_t kFrameHeight = 3 + 19;
// How long the exit waits for the game thread before writing the player's
// data; a thread that is still running then is left alone, and what it
// uses is not torn down.
constexpr uint32_t kGameThreadExitWaitMs = 5000;
// The exit status of a program that could not start the game after it told
// the player why in a box (as FatalStartup's, which tells it on standard
// error), so that a script running the game can tell.
constexpr int kExitCannotStart = 1;

// Undoes what start-up has done so far when ZuvoMain leaves before the game
// runs: the single-instance lock (when held), then the video backend. Once
// the window exists, RunAndShutDown takes both over and the guard is
// dismissed.
class StartupUndo {
 public:
  explicit StartupUndo(InstanceLock& lock) : lock_(lock) {}
  StartupUndo(const StartupUndo&) = delete;
  StartupUndo& operator=(const StartupUndo&) = delete;
  ~StartupUndo() {
    if (!armed_) return;
    lock_.Release();
    theAppState.mutex = nullptr;
    VideoQuit();
  }
  void Dismiss() { armed_ = false; }

 private:
  InstanceLock& lock_;
  bool armed_ = true;
};

constexpr char kUsageText[] =
    "usage: zuvorun [-windowconfig]\n"
    "       zuvorun --help | --version\n"
    "\n"
    "Runs the game in the working folder: the archives data01.zvc to data05.zvc\n"
    "and loose files, starting with start.zvs and the settings of default.ini.\n"
    "The player's data (System.dat, Already.dat, savedata.NNN) is written\n"
    "into the save folder that default.ini names, by default the working folder.\n"
    "\n"
    "options:\n"
    "  -windowconfig  choose the screen size and drawing mode, keep them, and exit\n"
    "  --help, -h     print this text and exit\n"
    "  --version      print the version and exit\n"
    "\n"
    "How to make a game: docs/guide.md, with the command reference in\n"
    "docs/commands/ (in the source tree).\n";

// Width of the name column of the usage text's lists.
constexpr int kUsageNameWidth = 19;

// The usage text: kUsageText, then the environment variables and the input
// lines from their lists (platform/run_options.h).
std::string UsageText() {
  std::string text = kUsageText;
  auto add = [&text](std::string_view name, std::string_view meaning) {
    text += "  ";
    text += name;
    text.append(name.size() < kUsageNameWidth ? kUsageNameWidth - name.size() : 0, ' ');
    text += "  ";
    text += meaning;
    text += '\n';
  };
  text += "\nenvironment:\n";
  for (const EnvironmentVariable& v : kEnvironmentVariables) add(v.name, v.meaning);
  text += "\ninput lines (ZUVORUN_INPUT, headless):\n";
  for (const InputLine& l : kInputLines) add(l.form, l.meaning);
  return text;
}

// Stops the game thread: before the player's data is written and before
// anything it uses is torn down. Answers whether it has ended.
bool StopGameThread() {
  theGameThread.RequestStop();
  theAppState.quit_request = true;
  WindowNotifyHooks(theMainWindow, win::WM_DESTROY, 0, 0);
  const bool ended = theGameThread.Stop(kGameThreadExitWaitMs) != kThreadWaitTimeout;
  if (!ended) std::fprintf(stderr, "zuvorun: the game thread did not end; leaving it running\n");
  return ended;
}

// Writes the player's data, removes the temporary saves and lets another
// copy of the game start in the folder.
void WritePlayerData(InstanceLock& lock) {
  if (!TerminationDataWriting()) {
    // A second request's writer (or the exit path) is writing them: it ends
    // the process once they are written.
    TerminationDataWaitWritten();
    return;
  }
  SystemDataSaveWithRetryBox();
  AlreadyStoreSave(AlreadyStore);
  SaveSlotFileDelete(0);
  RemoveFile(TemporarySaveFileName());
  lock.Release();
  theAppState.mutex = nullptr;
  TerminationDataWritten();
}

// The single-instance lock, held from start-up to the exit.
InstanceLock g_instance_lock;

// A second termination request while the program is held somewhere: the
// game thread is asked to stop, and the player's data is written beside it
// (the process ends after the writes).
void WritePlayerDataAtOnce() {
  theGameThread.RequestStop();
  theAppState.quit_request = true;
  WritePlayerData(g_instance_lock);
}

// The window system is gone: nothing more can be shown, so the exit keeps
// only the steps that keep the player's data (the process ends after them).
void ExitAfterDisplayLoss() {
  StopGameThread();
  WritePlayerData(g_instance_lock);
}

// Runs the UI thread's part once the window exists: the game thread, the
// loop, then the exit in order. Answers WM_QUIT's wParam.
int RunAndShutDown(InstanceLock& lock) {
  theGameThread.Start();
  int code = WindowMessageLoop(theMainWindow);
  const bool thread_ended = StopGameThread();
  if (code == 0 && thread_ended) code = GameThreadExitStatus();
  WritePlayerData(lock);
  HostSetDisplayLostExit(nullptr);  // written: a display lost from here on only ends the process
  if (!thread_ended && theGameThread.Stop(1000) == kThreadWaitTimeout) {
    // The player's data is written; what the running thread uses must not
    // be torn down under it, so the process ends here without destructors.
    std::fflush(nullptr);
    std::_Exit(code);
  }
  // The synthesiser feeds the sound device: it stops first.
  MidiSequencerShutdown();
  SoundSystemStop();
  GraphicsShutdown();
  VideoQuit();
  return code;
}

}  // namespace

std::string InstanceLockName(std::string_view working_folder) {
  std::string folder;
  folder.reserve(working_folder.size());
  for (size_t i = 0; i < working_folder.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(working_folder[i]);
    if (SjisIsLeadByte(c) && i + 1 < working_folder.size()) {
      folder += working_folder[i];
      folder += working_folder[++i];
      continue;
    }
    folder += (c == '/' || c == '\\') ? '_' : static_cast<char>(c);
  }
  std::string name = kInstancePrefix;
  size_t room = kInstanceNameMax - name.size();
  if (name.size() + folder.size() >= kInstanceNameMax && folder.size() > room)
    folder = folder.substr(folder.size() - room);
  return name + folder;
}

bool GetCommandLineToken(std::string_view line, int n, std::string* out, int* count) {
  int index = 0;
  bool found = false;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    ++index;
    std::string token;
    bool quoted = false;
    while (i < line.size()) {
      char c = line[i];
      if (!quoted && (c == ' ' || c == '\t')) break;
      if (c == '"') {
        quoted = !quoted;
        ++i;
        continue;
      }
      if (SjisIsLeadByte(static_cast<unsigned char>(c)) && i + 1 < line.size()) {
        token += c;
        token += line[i + 1];
        i += 2;
        continue;
      }
      token += c;
      ++i;
    }
    if (index == n) {
      if (out) *out = token;
      found = true;
    }
  }
  if (count) *count = index;
  return found;
}

bool CommandLineHasOption(const std::vector<std::string>& args, std::string_view option) {
  return std::any_of(args.begin(), args.end(), [&](const std::string& a) { return SjisEqualNoCase(a, option); });
}

void FitWindowToDesktop(int32_t usable_width, int32_t usable_height, int32_t frame_width, int32_t frame_height,
                        int32_t* width, int32_t* height) {
  if (*width <= 0 || *height <= 0) {
    *width = theAppState.game_width > 0 ? theAppState.game_width : 640;
    *height = theAppState.game_height > 0 ? theAppState.game_height : 480;
  }
  if (usable_width <= 0 || usable_height <= 0) return;
  double a = static_cast<double>(usable_width) / (static_cast<double>(frame_width) + *width);
  double b = static_cast<double>(usable_height) / (static_cast<double>(frame_height) + *height);
  float scale = static_cast<float>(std::min(a, b));
  if (scale < 1.0f) {
    *width = std::max<int32_t>(1, static_cast<int32_t>(static_cast<float>(*width) * scale));
    *height = std::max<int32_t>(1, static_cast<int32_t>(static_cast<float>(*height) * scale));
  }
}

bool SystemDataSaveWithRetryBox() {
  AppState& app = theAppState;
  SystemFontsFromSlots(SystemFonts);
  for (;;) {
    if (SystemDataSave(app, SystemFonts)) return true;
    if (app.FileWriteFalseContinue) return false;
    if (ShowMessageBox(kFileAccessErrorCaption, kSystemDatWriteRetryText, win::MB_RETRYCANCEL | win::MB_ICONEXCLAMATION) !=
        win::IDRETRY)
      return false;
  }
}

bool PrintProgramInfo(const std::vector<std::string>& args, std::FILE* out) {
  if (CommandLineHasOption(args, "--help") || CommandLineHasOption(args, "-h")) {
    std::fputs(UsageText().c_str(), out);
    return true;
  }
  if (CommandLineHasOption(args, "--version")) {
    std::fprintf(out, "zuvorun %s\n", kZuvorunVersion);
    return true;
  }
  return false;
}

std::string SystemFileWriteErrorText(const std::string& file_name, uint32_t error) {
  switch (error) {
    case win::ERROR_ACCESS_DENIED:
    case win::ERROR_FILE_NOT_FOUND:
    case win::ERROR_PATH_NOT_FOUND:
    case win::ERROR_WRITE_PROTECT:
      return kSystemFileWriteText;
  }
  char code[16];
  std::snprintf(code, sizeof code, "%x", static_cast<unsigned>(error));
  return "filename:" + file_name + "\nerrorcode:" + code + "\n\nerrorcomment:" + SystemErrorText(error);
}

int ZuvoMain(const std::vector<std::string>& args) {
  // Asking for help or the version must not start a game in the folder.
  if (PrintProgramInfo(args, stdout)) return 0;
  AppState& app = theAppState;
  app.SetDefaults(nullptr);
  if (!VideoInit()) {
    const char* kind = std::getenv("ZUVORUN_VIDEO");
    return FatalStartup(std::string("the video backend \"") + (kind ? kind : "") + "\" cannot start");
  }
  // Without the handlers a termination request ends the program at once,
  // as it did before: nothing more is lost by going on.
  if (!TerminationSignalsInstall()) std::fprintf(stderr, "zuvorun: termination requests cannot be handled\n");

  // One copy of the game per folder.
  InstanceLock& lock = g_instance_lock;
  StartupUndo undo(lock);
  bool held_elsewhere = false;
  if (!lock.Acquire(InstanceLockName(WorkingFolder()), &held_elsewhere) && held_elsewhere) {
    ShowMessageBox(kAlreadyRunningCaption, kAlreadyRunningText, win::MB_OK | win::MB_ICONEXCLAMATION);
    return kExitCannotStart;
  }
  app.mutex = &lock;
  // The font menu of the main window lists the system's Japanese faces.
  HostJapaneseFontFacesPrefetch();

  ConfigLoad(app, CursorFileLoad);
  // What a write cut short by a crash left beside the player's files.
  static constexpr std::string_view kKeptFiles[] = {"System.dat", "Already.dat", "savedata."};
  RemoveReplacingLeftovers(app.SaveDataDirectory, kKeptFiles);
  // A slot the file does not name keeps what it has.
  SystemFontsFromSlots(SystemFonts);
  SystemDataLoad(app, SystemFonts);
  SystemFontsToSlots(SystemFonts);
  AlreadyStore.save_directory = app.SaveDataDirectory;
  AlreadyStore.silent = app.FileWriteFalseContinue;
  AlreadyStoreLoad(AlreadyStore);
  app.draw_mode = app.chosen_draw_mode;

  // The test write: the program cannot keep the player's data otherwise.
  SystemFontsFromSlots(SystemFonts);
  if (!SystemDataSave(app, SystemFonts) && !app.FileWriteFalseContinue) {
    const uint32_t error = GetLastFileError();
    lock.Release();
    ShowMessageBox("SystemFile Write Error", SystemFileWriteErrorText(SystemDataFileName(app), error),
                   win::MB_OK | win::MB_ICONERROR);
    return kExitCannotStart;
  }
  TerminationLastWritesSet(WritePlayerDataAtOnce);

  if (app.chosen_screen_width == 0 && app.chosen_screen_height == 0) {
    int32_t w = 0, h = 0;
    if (FindFullScreenMode(app.game_width, app.game_height, &w, &h)) {
      app.chosen_screen_width = w;
      app.chosen_screen_height = h;
    }
  }

  if (CommandLineHasOption(args, "-windowconfig")) {
    DisplayModeDialogRun(app);  // OK copies the choice into app
    SystemDataSaveWithRetryBox();
    return 0;
  }

  switch (app.size_mode) {
    case 1: {
      DisplayMode d = HostDesktopMode();
      app.full_screen_width = d.width;
      app.full_screen_height = d.height;
      break;
    }
    case 2:
      app.full_screen_width = app.chosen_screen_width;
      app.full_screen_height = app.chosen_screen_height;
      break;
    default:
      if (!FindFullScreenMode(app.game_width, app.game_height, &app.full_screen_width, &app.full_screen_height)) {
        app.full_screen_width = app.game_width;
        app.full_screen_height = app.game_height;
      }
      break;
  }

  int32_t usable_w = 0, usable_h = 0;
  HostUsableDesktopSize(&usable_w, &usable_h);
  FitWindowToDesktop(usable_w, usable_h, kFrameWidth, kFrameHeight, &app.window_width, &app.window_height);
  theMainWindow.client_width = app.window_width;
  theMainWindow.client_height = app.window_height;
  theMainWindow.resizable = app.WindowSizeVariable;

  ProgramHooksInstall();
  HostSetDisplayLostExit(ExitAfterDisplayLoss);
  if (!theMainWindow.Create()) return FatalStartup("the main window cannot be created");
  app.main_window = &theMainWindow;
  undo.Dismiss();

  // Sound switched off by the player (ZUVORUN_AUDIO=none) is no failure.
  if (!SoundSystemStart() && AudioDeviceKindFromEnv() != AudioDeviceKind::kNone)
    ShowMessageBox(kConfirmCaption, kSoundOffText, win::MB_OK | win::MB_ICONEXCLAMATION);

  bool graphics = GraphicsStartup(app.draw_mode);
  // The presenter's frame starts black; until the game draws, the window
  // shows its own white picture.
  WindowPresent(theMainWindow, nullptr);
  if (const char* check = std::getenv("ZUVORUN_FRAME_CHECK")) FrameCheckStart(check);
  if (!graphics) {
    ShowMessageBox("DirectDrawCreate Error", kDirectDrawFailedText, win::MB_OK | win::MB_ICONEXCLAMATION);
  } else if (app.draw_mode == 1 && !Direct3DIsActive()) {
    ShowMessageBox("Direct3DCreate Error", kDirect3DFailedText, win::MB_OK | win::MB_ICONEXCLAMATION);
  }

  DisplayMode desktop = HostDesktopMode();
  app.display_depth = desktop.bits_per_pixel;
  app.display_height = desktop.height;
  app.display_width = desktop.width;

  return RunAndShutDown(lock);
}
