// Movies: a movie file plays over the game's picture in the main window,
// its sound in the sound device, while the game thread waits in
// classMovie::Play until it ends, is skipped (a key or a click when the
// frame allows it), or a load, a return to the title or a quit is asked for.
//
// While it plays the player is a hook of kind kHookKindMovie on the window
// (which refuses the full-screen switch meanwhile), the layers are not
// rendered (the window's transition flag holds the screen) and each due
// frame is drawn into the present surface and presented.
//
// The decoder state (the "graph") is created by MovieInit and released by
// MovieRelease. Each graph has its own generation number, and a release
// names the generation it is for, so the late release of one movie never
// releases the next one's graph. The decoder needs no particular thread:
// Play creates the graph itself when the window has not (MSG_MOVIE_CREATE
// is sent first) and releases it when it ends (MSG_MOVIE_RELEASE is posted
// with the generation).
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "graphics/window.h"
#include "platform/present.h"

class classMovie : public classWindowMessageHook {
 public:
  classMovie() : classWindowMessageHook(kHookKindMovie) {}

  std::atomic<int32_t> volume{1000};  // 0 to 1000 (MovieVolumeSet)
  uint8_t cursor_was_hidden = 0;
  std::atomic<uint8_t> skippable{0};
  // Set by the hook when something ends the movie, from the moment the hook
  // is registered: an end asked for while the file is still being opened
  // ends the movie as soon as it starts.
  std::atomic<uint8_t> end_asked{0};

  // Plays `file` (Shift-JIS, from the working folder) over the window's
  // game area. Answers Run's result.
  bool Play(classWindow& window, const std::string& file, bool skippable);
  // Plays into rect (the whole present surface when null). True when the
  // file could be opened (and when there is no graph: nothing plays).
  bool Run(classWindow& window, const std::string& file, bool skippable, const PresentRect* rect);
  // UI thread: WM_DESTROY and MSG_HOOK_REMOVED end the movie, as does a
  // display change in full screen; a key or a left click when skippable.
  void HandleMessage(classWindow& window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;

 private:
  void EndPlaying();
};

extern classMovie Movie;
// 1 while a movie plays; the hook clears it to end the movie.
extern std::atomic<uint8_t> MoviePlaying;

// Creates a graph when there is none (nothing without a decoder); answers
// the current graph's generation (0 when none).
uintptr_t MovieInit();
// Releases the graph of that generation (nothing when it is not the
// current one).
void MovieRelease(uintptr_t generation);
// The current graph's generation, 0 when none.
uintptr_t MovieGraphGeneration();

// Lets the window make and release the graph on the UI thread
// (WindowMovieCreate, WindowMovieRelease); called by ProgramHooksInstall
// while the program starts, before any movie is asked for.
void MovieHooksInstall();

// The attenuation for a movie volume: 0 (or less) gives -10000; with the
// log curve trunc(log10(v) / 3 * 10000 - 10000), else v * 10 - 10000; kept
// within -10000 to 0.
int32_t MovieVolumeAttenuation(int32_t volume, bool log_curve);

// Tests: called on the game thread after each frame has been presented
// (frame numbers from 0).
extern void (*MovieFrameHook)(classWindow& window, uint32_t frame);
