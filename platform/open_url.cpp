/*
 * Starts the desktop opener on a target as a detached process without a shell. A double fork
 * leaves the opener as a grandchild in its own session, so the caller only waits for the
 * short-lived child. A close-on-exec pipe tells whether the folder change and the exec worked.
 */
#include "platform/open_url.h"

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr const char* kOpener = "xdg-open";

}  // namespace

std::vector<std::string> OpenUrlArguments(std::string_view target) {
  if (target.empty() || target.find('\0') != std::string_view::npos) return {};
  std::string arg(target);
  // "-x" becomes "./-x", which the opener reads as a path.
  if (arg[0] == '-') arg = "./" + arg;
  return {kOpener, std::move(arg)};
}

bool OpenUrl(std::string_view target, std::string_view folder) {
  const std::vector<std::string> args = OpenUrlArguments(target);
  if (args.empty()) return false;
  const std::string dir(folder);
  if (dir.find('\0') != std::string::npos) return false;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // The opener runs as a grandchild, so nothing is left to reap; a pipe that
  // closes on exec tells whether the exec worked.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (child == 0) {
    close(fds[0]);
    const pid_t grandchild = fork();
    // The child exits at once so that the waitpid below returns promptly; exit status 1 marks a
    // second fork that failed.
    if (grandchild != 0) _exit(grandchild < 0 ? 1 : 0);
    setsid();
    int error = 0;
    if (!dir.empty() && chdir(dir.c_str()) != 0) {
      error = errno;
    } else {
      execvp(argv[0], argv.data());
      error = errno;
    }
    // Reached only when chdir or exec failed; a successful exec closes the pipe instead, and the
    // parent then reads end-of-file.
    ssize_t ignored = write(fds[1], &error, sizeof error);
    (void)ignored;
    _exit(127);
  }
  close(fds[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  bool started = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  int error = 0;
  ssize_t n;
  while ((n = read(fds[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(fds[0]);
  // Any bytes read carry the grandchild's errno, so the start failed even though the child exited
  // with 0.
  if (n > 0) started = false;
  return started;
}
