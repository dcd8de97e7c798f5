// Requests from outside the program to end it: SIGTERM (a logout, a
// shutdown, kill), SIGINT (Ctrl+C) and SIGHUP (the terminal closed). Once
// installed, each one becomes a close of the main window that needs no
// confirmation, so the program ends the way closing the window with OK
// ends it: the game thread stops, the player's data is written and the
// temporary files are removed.
//
// The first request is enough wherever the program waits: the UI thread's
// message loop takes it (HostPeekMessage queues WM_CLOSE with
// kCloseWithoutAsking), and every wait that holds the loop or the game
// thread for the player (a pop-up menu, a message box, the headless input
// file's pauses) asks TerminationRequested and gives up as the player's
// Cancel would. A second request ends the process at once wherever it is
// held, after the player's data is written: by the exit path when it has
// begun, else by the writes set with TerminationLastWritesSet, each given
// a few seconds at most; before any are set (start-up has not read the
// player's data yet) there is nothing to write.
//
// The signal handler only records the request.
#pragma once
#include <cstdint>

// WM_CLOSE's wParam for a close that must not ask the player (a
// termination request); the window's own close asks first.
constexpr uintptr_t kCloseWithoutAsking = 1;

// How often a wait that cannot be woken otherwise looks at
// TerminationRequested, so that the program ends well within a second.
constexpr uint32_t kTerminationPollMs = 50;

// Installs the handlers (and makes a write past the file size limit, or to
// a connection its peer has closed, fail with an error instead of ending
// the process). UI thread, at start-up.
// False when the system refuses a handler.
bool TerminationSignalsInstall();

// Records a request as a signal would (any thread; the program's own
// reason to end, such as a display that is gone).
void TerminationRequestRecord();

// True once for each request that arrived since the last call (any thread).
bool TerminationRequestTake();

// Whether a request has arrived since the process began (any thread; it
// stays true): a menu or box open for the player closes unchosen, and one
// opened afterwards closes at once.
bool TerminationRequested();

// The writes a second request makes when the exit path has not begun its
// own: the player's data that start-up has read. Any thread; null: none.
// They run on a thread of their own while the program's threads go on.
void TerminationLastWritesSet(void (*writes)());

// The exit path begins to write the player's data: a second request from
// now on waits for TerminationDataWritten instead of writing it again.
void TerminationDataWriting();

// The exit path has written the player's data: a request from now on ends
// the process at once, and one that came while the data was written ends
// it now (with the status a shell gives a process ended by that signal).
void TerminationDataWritten();
