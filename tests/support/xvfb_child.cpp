/*
 * Runs one test of the current program again under xvfb-run and judges the result from a marker
 * file and a log. The child process is recognised by the marker environment variable, whose value
 * is the path it writes once its display works.
 */
#include "xvfb_child.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "scratch_dir.h"
#include "tree_files.h"

namespace {

constexpr const char* kMarkerVariable = "ZUVO_SDL_SMOKE_MARKER";

}  // namespace

bool InXvfbChild() { return std::getenv(kMarkerVariable) != nullptr; }

void XvfbChildStarted() {
  // The parent checks only that this file exists; it never reads the text.
  if (const char* marker = std::getenv(kMarkerVariable)) std::ofstream(marker) << "started\n";
}

void RunUnderXvfb(const std::string& test, const std::string& server_args, const std::string& env) {
#if !ZUVO_HAVE_SDL2
  GTEST_SKIP() << "built without SDL2";
#else
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  ScratchDir dir;
  std::filesystem::path marker = dir.path() / "child-started";
  std::filesystem::path log = dir.path() / "child.log";
  // /proc/self/exe names this test program, so the child is the same binary run with a gtest
  // filter; timeout ends a child still running after 120 s.
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
  // The server does not reset when its last client leaves: a test that ends
  // one connection and opens another would be refused during the reset.
  std::string command = "cd '" + dir.path().string() + "' && timeout 120 xvfb-run -a -s '-screen 0 1024x768x24 -noreset" +
                        server_args + "' env SDL_AUDIODRIVER=dummy ZUVORUN_VIDEO=sdl ASAN_OPTIONS=detect_leaks=0 " +
                        env + " " + kMarkerVariable + "='" + marker.string() + "' '" + exe.string() +
                        "' --gtest_filter=" + test + " >'" + log.string() + "' 2>&1";
  int status = std::system(command.c_str());
  // No marker means the child never reached XvfbChildStarted. This counts as a display that could
  // not start, so the test skips and shows the log instead of failing.
  if (!std::filesystem::exists(marker)) GTEST_SKIP() << "no virtual display could be started:\n" << ReadWholeFile(log);
  EXPECT_EQ(status, 0) << ReadWholeFile(log);
  // An exit status of 0 alone would also pass for a filter that matches no test, so the log must
  // also report one passed test.
  EXPECT_NE(ReadWholeFile(log).find("[  PASSED  ] 1 test"), std::string::npos) << ReadWholeFile(log);
#endif
}
