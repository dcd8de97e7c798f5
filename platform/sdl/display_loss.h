// What ends the SDL window from outside the program, turned into the
// program's ordered exit:
// - the display going away (the X server ends, another client kills the
//   connection or destroys the window): Xlib would end the process at once
//   (status 1, or hang inside exit()); instead WindowDisplayLost runs the
//   shell's steps that keep the player's data;
// - a termination request while a dialog that runs in a child process is
//   open (the desktop's file chooser): the child holds the thread that
//   asked, so the request ends the child, and the dialog closes as closing
//   it would.
#pragma once
#include <memory>

// Before SDL's video starts, on the UI thread: Xlib's error handler is
// ours from then on, until DisplayLossHandlersRemove (where Xlib is
// installed).
void DisplayLossHandlersPrepare();
// After SDL's video has started, on the UI thread: takes over Xlib's error
// handlers where SDL uses X11 (nothing on another video driver).
void DisplayLossHandlersInstall();
// After SDL's video has stopped (or failed to start), on the UI thread:
// gives them back.
void DisplayLossHandlersRemove();

// While an object lives, the calling thread waits for a dialog of its own
// child process: after a termination request, every child that thread has
// made is ended (checked every kTerminationPollMs). A child that thread forks
// meanwhile never outlives the game: it is killed when the game ends, even
// by kill -9, and a termination request sent to it ends it.
class DialogChildWatch {
 public:
  DialogChildWatch();
  ~DialogChildWatch();
  DialogChildWatch(const DialogChildWatch&) = delete;
  DialogChildWatch& operator=(const DialogChildWatch&) = delete;
  // Whether a child was ended by a termination request.
  bool Ended() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};
