// Requests from outside the program to end it: SIGTERM (a logout, a
// shutdown, kill), SIGINT (Ctrl+C) and SIGHUP (the terminal closed). Once
// installed, each one becomes a close of the main window that needs no
// confirmation, so the program ends the way closing the window with OK
// ends it: the game thread stops, the player's data is written and the
// temporary files are removed. A second request while the first is still
// being served ends the process at once (what was written stays whole).
//
// The signal handler only records the request; the UI thread's message loop
// picks it up (HostPeekMessage queues WM_CLOSE with kCloseWithoutAsking).
#pragma once
#include <cstdint>

// WM_CLOSE's wParam for a close that must not ask the player (a
// termination request); the window's own close asks first.
constexpr uintptr_t kCloseWithoutAsking = 1;

// Installs the handlers (and makes a write past the file size limit fail
// with an error instead of ending the process). UI thread, at start-up.
// False when the system refuses a handler.
bool TerminationSignalsInstall();

// True once for each request that arrived since the last call (any thread).
bool TerminationRequestTake();
