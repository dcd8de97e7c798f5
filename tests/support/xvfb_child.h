// Tests that need a real SDL window run their test program again under
// xvfb-run (a virtual X display) with only themselves selected:
//
//   TEST(Sdl, Something) {
//     if (!InXvfbChild()) return RunUnderXvfb("Sdl.Something");
//     XvfbChildStarted();
//     ...  // the body, with the SDL backend
//   }
//
// The parent skips where xvfb-run is missing or no display can start, and
// expects the child's run to pass otherwise.
#pragma once
#include <string>

// Whether this process is the one started under the virtual display.
bool InXvfbChild();

// In the child: tells the parent that the display started.
void XvfbChildStarted();

// Runs this test program again under xvfb-run with only `test` selected, in
// a scratch folder, and expects that run to pass. `server_args` are added to
// the virtual display's own; `env` (NAME=value words) to the child's
// environment.
void RunUnderXvfb(const std::string& test, const std::string& server_args = "", const std::string& env = "");
