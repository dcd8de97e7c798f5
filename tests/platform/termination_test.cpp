// What the program's signal set-up does to a process, seen from outside it:
// a child process installs it and then does what the running program may
// do, and the test reads how the child ended.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/termination.h"

namespace {

// The child's exit statuses.
constexpr int kWriteFailedWithEpipe = 0;
constexpr int kWriteDidSomethingElse = 2;

// A write to a pipe whose reader has gone stands for a write to the X
// server's socket after the server has ended: it must come back as an
// error for the display loss handler to see, not end the process before
// the player's data is written.
TEST(TerminationSignals, AWriteToAClosedConnectionFailsInsteadOfEndingTheProcess) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TerminationSignalsInstall();
    const ssize_t written = write(fds[1], "x", 1);
    _exit(written < 0 && errno == EPIPE ? kWriteFailedWithEpipe : kWriteDidSomethingElse);
  }
  close(fds[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), kWriteFailedWithEpipe);
}

// A program started from the engine (a desktop file chooser, a dialog
// helper) gets the default back: the broken-pipe signal still ends it.
TEST(TerminationSignals, AProgramStartedAfterwardsKeepsTheDefaultForAClosedConnection) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TerminationSignalsInstall();
    execl("/bin/sh", "sh", "-c", "kill -PIPE $$; exit 3", static_cast<char*>(nullptr));
    _exit(kWriteDidSomethingElse);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGPIPE);
}

}  // namespace
