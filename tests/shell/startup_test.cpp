// The pieces of start-up that are plain computations: the single-instance
// name and lock, the command line, the window fitted to the desktop and the
// full-screen mode search; and classThread.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/thread.h"
#include "graphics/display.h"
#include "platform/instance_lock.h"
#include "shell/startup.h"

TEST(Startup, InstanceLockName) {
  EXPECT_EQ(InstanceLockName("/home/player/game"), "ZuvoSystemRunning-_home_player_game");
  EXPECT_EQ(InstanceLockName("C:\\Games\\A"), "ZuvoSystemRunning-C:_Games_A");
  // A separator byte that is the second byte of a double-byte character stays.
  EXPECT_EQ(InstanceLockName("/\x83\x5C/x"), "ZuvoSystemRunning-_\x83\x5C_x");
  // A long folder keeps its end, so that the whole name is 260 characters.
  std::string folder = "/start";
  while (folder.size() < 400) folder += "/abcdefghij";
  folder += "/end";
  std::string name = InstanceLockName(folder);
  EXPECT_EQ(name.size(), 260u);
  EXPECT_EQ(name.rfind("ZuvoSystemRunning-", 0), 0u);
  EXPECT_EQ(name.substr(name.size() - 4), "_end");
  // Different folders, different names.
  EXPECT_NE(InstanceLockName(folder + "1"), InstanceLockName(folder + "2"));
}

TEST(Startup, InstanceLockIsHeldOnce) {
  const std::string name = InstanceLockName("/zuvorun-test/instance-lock");
  InstanceLock first, second;
  bool elsewhere = false;
  ASSERT_TRUE(first.Acquire(name, &elsewhere));
  EXPECT_TRUE(InstanceLock::IsHeld(name));
  EXPECT_FALSE(second.Acquire(name, &elsewhere));
  EXPECT_TRUE(elsewhere);
  InstanceLock other;
  EXPECT_TRUE(other.Acquire(InstanceLockName("/zuvorun-test/other-folder"), nullptr));
  first.Release();
  EXPECT_FALSE(InstanceLock::IsHeld(name));
  EXPECT_TRUE(second.Acquire(name, &elsewhere));
}

// The lock belongs to the process that took it, not to the children it
// forks (the system's message box is such a child): once the holder is
// killed, the lock is free again though its child lives on.
TEST(Startup, InstanceLockGoesWithItsProcessNotItsChildren) {
  const std::string name = InstanceLockName("/zuvorun-test/forked-holder");
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    InstanceLock lock;
    pid_t child = -1;
    if (lock.Acquire(name, nullptr)) {
      child = ::fork();
      if (child == 0)
        for (;;) ::pause();
    }
    (void)!::write(report[1], &child, sizeof child);
    for (;;) ::pause();  // killed while it holds the lock
  }
  ::close(report[1]);
  pid_t child = -1;
  ASSERT_EQ(::read(report[0], &child, sizeof child), ssize_t(sizeof child));
  ::close(report[0]);
  ASSERT_GT(child, 0) << "the forked holder took the lock";
  EXPECT_TRUE(InstanceLock::IsHeld(name));
  InstanceLock mine;
  bool elsewhere = false;
  EXPECT_FALSE(mine.Acquire(name, &elsewhere));
  EXPECT_TRUE(elsewhere);

  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  EXPECT_EQ(::kill(child, 0), 0) << "the holder's child still lives";
  EXPECT_FALSE(InstanceLock::IsHeld(name));
  EXPECT_TRUE(mine.Acquire(name, &elsewhere));
  ::kill(child, SIGKILL);
}

TEST(Startup, CommandLineTokens) {
  struct Case {
    const char* line;
    int n;
    bool found;
    const char* token;
    int count;
  } cases[] = {
      {"game.exe -windowconfig", 2, true, "-windowconfig", 2},
      {"  a   b  ", 1, true, "a", 2},
      {"\"C:\\My Games\\g.exe\" x", 1, true, "C:\\My Games\\g.exe", 2},
      {"a\"b c\"d e", 1, true, "ab cd", 2},
      {"\x83\x22 x", 1, true, "\x83\x22", 2},  // a double-byte character whose second byte is a quote
      {"a b", 3, false, "", 2},
      {"", 1, false, "", 0},
  };
  for (const Case& c : cases) {
    std::string token;
    int count = -1;
    EXPECT_EQ(GetCommandLineToken(c.line, c.n, &token, &count), c.found) << c.line;
    EXPECT_EQ(token, c.token) << c.line;
    EXPECT_EQ(count, c.count) << c.line;
  }
  EXPECT_TRUE(CommandLineHasOption({"x", "-WINDOWCONFIG"}, "-windowconfig"));
  EXPECT_FALSE(CommandLineHasOption({"-windowconfigs"}, "-windowconfig"));
}

TEST(Startup, WindowFittedToTheDesktop) {
  theAppState.SetDefaults(nullptr);
  struct Case {
    int32_t usable_w, usable_h, w, h, out_w, out_h;
  } cases[] = {
      {1920, 1040, 640, 480, 640, 480},  // room enough: unchanged
      {643, 502, 640, 480, 640, 480},    // exactly the window and its frame
      {323, 262, 640, 480, 321, 241},    // both sides shrink by the smaller ratio, 323 / 643
      {1920, 1040, 0, 480, 640, 480},    // WindowSize 0: the game size
      {0, 0, 800, 600, 800, 600},        // no desktop size (minimised): unchanged
  };
  for (const Case& c : cases) {
    int32_t w = c.w, h = c.h;
    FitWindowToDesktop(c.usable_w, c.usable_h, 3, 22, &w, &h);
    EXPECT_EQ(w, c.out_w) << c.usable_w << "x" << c.usable_h;
    EXPECT_EQ(h, c.out_h) << c.usable_w << "x" << c.usable_h;
  }
}

TEST(Startup, FullScreenModeSearch) {
  const std::vector<DisplayMode> modes = {
      {640, 400, 32, 60}, {1024, 768, 8, 60}, {800, 600, 16, 60}, {1280, 720, 32, 60}, {800, 600, 32, 60},
  };
  struct Case {
    int32_t w, h;
    bool found;
    int32_t out_w, out_h;
  } cases[] = {
      {640, 480, true, 800, 600},  // smallest width + height that holds it, at 16 bits
      {800, 600, true, 800, 600},  // exact
      {1024, 700, true, 1280, 720},  // the 8-bit mode does not count
      {1920, 1080, false, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t w = 0, h = 0;
    EXPECT_EQ(FindFullScreenModeIn(modes, c.w, c.h, &w, &h), c.found) << c.w;
    EXPECT_EQ(w, c.out_w) << c.w;
    EXPECT_EQ(h, c.out_h) << c.w;
  }
}

namespace {
std::atomic<int> g_runs{0};
uint32_t CountingRoutine(classThread& t) {
  g_runs.fetch_add(1);
  while (!t.StopRequested()) {
  }
  return 7;
}
}  // namespace

TEST(Startup, ThreadRecord) {
  g_runs = 0;  // counts the runs of this test only
  classThread idle;
  EXPECT_EQ(idle.Stop(10), kThreadWaitAbandoned);  // never started
  EXPECT_FALSE(idle.Start());                     // no routine

  classThread t;
  ASSERT_TRUE(t.StartWith(CountingRoutine));
  EXPECT_FALSE(t.Start());  // already running
  EXPECT_EQ(t.Stop(60000), kThreadWaitDone);
  EXPECT_EQ(t.result, 7u);
  ASSERT_TRUE(t.Start());  // again, after it ended
  EXPECT_EQ(t.Stop(60000), kThreadWaitDone);
  EXPECT_EQ(g_runs, 2);
}
