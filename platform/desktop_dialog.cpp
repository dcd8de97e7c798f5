/*
 * Asks the desktop for a save path by running an external chooser and reading its standard output.
 * DesktopSaveDialog tries each chooser in kChoosers in turn: one missing from PATH, or one that
 * cannot be started, passes to the next. The first that runs decides the answer from its exit
 * status and what it printed, with trailing line ends trimmed.
 */
#include "platform/desktop_dialog.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

constexpr const char* kChoosers[] = {"zenity", "kdialog"};
// zenity and kdialog end with 1 when the player cancels.
constexpr int kExitCancelled = 1;
constexpr size_t kMaxAnswerBytes = 64 * 1024;

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string dirs(path);
  size_t start = 0;
  // Using <= also visits the empty piece after a trailing colon; empty pieces are skipped, not
  // taken as the current directory.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Runs the program with its output into a pipe; the exit status (-1 when
// it could not be started) and what it printed.
int RunForOutput(const std::vector<std::string>& args, std::string* out) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int fds[2];
  // O_CLOEXEC keeps the pipe out of other children; in this child dup2 makes a copy without that
  // flag as stdout, so the chooser still writes into it.
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return -1;
  }
  if (child == 0) {
    dup2(fds[1], STDOUT_FILENO);
    execvp(argv[0], argv.data());
    // 127 is the status DesktopSaveDialog treats as could-not-start.
    _exit(127);
  }
  close(fds[1]);
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Reading goes on past the cap so the child never blocks on a full pipe; only about the first
    // 64 KiB are kept, and one whole chunk may overshoot it.
    if (out->size() < kMaxAnswerBytes) out->append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::vector<std::string> DesktopSaveDialogArguments(const std::string& program, const std::string& title,
                                                    const std::string& proposed) {
  if (program == "zenity")
    return {program, "--file-selection", "--save", "--confirm-overwrite", "--title=" + title, "--filename=" + proposed};
  if (program == "kdialog") return {program, "--title", title, "--getsavefilename", proposed};
  return {};
}

SaveDialogResult DesktopSaveDialog(const std::string& title, const std::string& proposed, std::string* chosen) {
  for (const char* program : kChoosers) {
    if (!OnPath(program)) continue;
    std::string out;
    const int status = RunForOutput(DesktopSaveDialogArguments(program, title, proposed), &out);
    if (status == 127 || status < 0) continue;  // could not start: try the next one
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    if (status == kExitCancelled || status != 0 || out.empty()) return SaveDialogResult::kCancelled;
    *chosen = out;
    return SaveDialogResult::kChosen;
  }
  return SaveDialogResult::kUnavailable;
}
