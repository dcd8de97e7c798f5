// The interface every window backend implements (SDL, headless). The
// window layer (window.cpp, present.cpp) owns the message queue, the
// threads and the presenter's frame; a backend only talks to its system.
// All calls come from the UI thread, except InputWait (the game thread).
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/cursor.h"
#include "platform/menu.h"
#include "platform/present.h"
#include "platform/window.h"

class VideoBackend {
 public:
  virtual ~VideoBackend() = default;
  virtual const char* Name() const = 0;

  virtual bool CreateWindow(const HostWindowDesc& desc, const std::string& caption_utf8) = 0;
  virtual void DestroyWindow() = 0;
  virtual void ShowWindow(bool show) = 0;
  virtual void SetCaption(const std::string& caption_utf8) = 0;
  virtual void ShowCursor(bool show) = 0;
  virtual void SetIcon(const HostCursorImage& icon) = 0;
  virtual void SetResizable(bool resizable) = 0;
  // The window's shape (window.h); empty: a plain rectangle.
  virtual void SetShape(const HostWindowShape& shape) = 0;
  virtual bool SetFullScreen(bool on) = 0;
  virtual void SetClientSize(int width, int height) = 0;
  virtual void GetClientSize(int* width, int* height) = 0;
  virtual void Center() = 0;
  virtual void WarpCursor(int x, int y) = 0;

  // Text entry (window.h): typed text, the input method's composition in
  // progress (UTF-8) and the clipboard.
  virtual void TextInput(bool on, const PresentRect& client_rect) = 0;
  virtual std::string ImeComposition() = 0;
  // The caret in the composition, in characters; SIZE_MAX: at its end.
  virtual size_t ImeCaret() { return SIZE_MAX; }
  // The clause being converted: this many characters from the caret (0:
  // none is marked).
  virtual size_t ImeClauseLength() { return 0; }
  // The composition's text has been taken as typed: the input method
  // starts afresh.
  virtual void ImeCompositionTaken() {}
  virtual std::string ClipboardText() = 0;
  virtual void SetClipboardText(const std::string& utf8) = 0;

  // Shows picture `image` of the cursor over the window (null: the system
  // arrow); Forget frees what the backend made for a cursor.
  virtual void SetCursor(const HostCursor* cursor, uint32_t image) = 0;
  virtual void ForgetCursor(const HostCursor* cursor) = 0;

  // The save dialog (window.h).
  virtual SaveDialogResult SaveFileDialog(const std::string& title, const std::string& proposed,
                                          std::string* chosen) = 0;

  // Appends the system's pending events, translated, to out. A drag of the
  // window's edge by the player is {WM_SIZING, edge, the client size
  // dragged to (LOWORD width, HIWORD height)} before its WM_SIZE; the
  // window layer turns it into the window procedure's WM_SIZING (window.h)
  // and applies the answer through SetClientSize.
  virtual void PumpEvents(std::vector<HostMessage>& out) = 0;

  virtual std::vector<DisplayMode> DisplayModes() = 0;
  virtual DisplayMode DesktopMode() = 0;
  virtual void UsableDesktopSize(int* width, int* height) = 0;

  // The presenter's part: make what frames are shown with, and show one.
  // dirty is the part of frame that changed since the last call (may be
  // empty); area is where the frame goes in the client area.
  virtual bool PresenterStart(int frame_width, int frame_height) = 0;
  virtual void PresenterStop() = 0;
  virtual bool PresentFrame(std::span<const uint32_t> frame, int frame_width, int frame_height,
                            const PresentRect& dirty, const PictureArea& area) = 0;
  // The picture shown (present.h, PresenterKeepShownFrame): while kept,
  // each PresentFrame keeps what it put on the screen, and ShownFrame gives
  // it at the frame's size, bottom-up; false when none is kept.
  virtual void KeepShownFrame(bool on) = 0;
  virtual bool ShownFrame(std::vector<uint32_t>* out) = 0;

  // A pop-up menu at a client point, modal: the chosen id, or 0 when the
  // menu is closed unchosen (platform/menu.h).
  virtual uint32_t TrackPopupMenu(const PopupMenuPtr& menu, int x, int y) = 0;

  // The game thread waits for input (start: a new wait; else a poll with
  // nothing released still queued).
  virtual void InputWait(bool start) = 0;
  // The game thread reads the keyboard outside an input wait: true when key
  // presses were released into the queue for it (only the headless window
  // has presses to release; the SDL window's keys come by themselves).
  virtual bool InputKeysPoll() { return false; }
};

std::unique_ptr<VideoBackend> MakeHeadlessBackend();
#if ZUVO_HAVE_SDL2
// Null when SDL's video cannot start.
std::unique_ptr<VideoBackend> MakeSdlBackend();
#endif

// Used by the backends: the display is gone (any thread). Ends the loop,
// counts as a termination request, writes `what` to standard error, runs
// the shell's DisplayLostExit (window.h) and ends the process with status 1. A loss
// found again while those steps run ends the process at once on the thread
// that runs them, and holds any other thread until the process ends.
[[noreturn]] void WindowDisplayLost(const char* what);

// Used by the backends: queue messages from the game thread (the headless
// input events), marked so that HostInputWaitPoll knows when they are taken.
void WindowQueueScriptedMessages(const std::vector<HostMessage>& messages);
// Whether scripted messages are still waiting in the queue.
bool WindowScriptedMessagesPending();
// The backend in use (null before VideoInit); UI thread.
VideoBackend* WindowBackend();
// Writes the presenter's frame as the next file of the ZUVORUN_FRAMES
// folder (nothing when unset or without a presenter).
void PresenterDumpFrame();
