// The game window: one top-level window, its event pump and the messages
// that other threads send to it.
//
// Every event reaches the engine already translated into a window message
// with Windows' numbers (platform/win_codes.h): keys as WM_KEYDOWN/WM_KEYUP
// (WM_SYSKEYDOWN/WM_SYSKEYUP while Alt is held) with virtual-key codes and
// the repeat flag in bit 30 of lParam; mouse buttons and moves with the
// client point packed as LOWORD x, HIWORD y; the wheel as WM_MOUSEWHEEL with
// +-120 a notch in the high word of wParam (lParam: the pointer's client
// point); WM_CLOSE when the user closes the window; WM_ACTIVATEAPP,
// WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS, WM_SIZE, WM_MOVE and WM_PAINT.
//
// When the player drags the edge of a window with a sizing frame (not in
// full screen, not maximised), the window procedure first gets WM_SIZING:
// wParam the edge or corner dragged (win::WMSZ_*), lParam a PresentRect*
// holding the client rectangle the drag asks for (0, 0 at the client
// area's top-left). The procedure may change the rectangle; the window then
// takes the rectangle's size (and WM_SIZE follows).
//
// Threads: the thread that calls VideoInit is the UI thread. It creates the
// window, runs the loop (HostPeekMessage / HostDispatchMessage) and is the
// only one to call the window functions. Any thread may post or send; a send
// is answered by the UI thread's loop, and once the loop has ended (WM_QUIT
// taken, or VideoQuit) a send answers 0 at once.
//
// Backends: "sdl" (a real window) and "headless" (no screen: tests, CI).
// Chosen by ZUVORUN_VIDEO=headless|sdl; without it sdl when a display is
// available, else headless. The headless backend plays the input events of
// the file named by ZUVORUN_INPUT, one each time the game thread waits for
// input (HostInputWaitStart); the file's lines are at the end of this header.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cursor.h"
#include "platform/present.h"
#include "platform/win_codes.h"

// ---- Backend ---------------------------------------------------------------

enum class VideoBackendKind { kAuto, kHeadless, kSdl };

// Starts the window system on the calling thread (the UI thread). kAuto
// follows ZUVORUN_VIDEO and falls back to headless when no display can be
// opened; an explicit kSdl that cannot start answers false.
bool VideoInit(VideoBackendKind kind = VideoBackendKind::kAuto);
// Ends it: the loop counts as ended, waiting senders get 0, the presenter is
// released (writing the last frame, see ZUVORUN_FRAMES) and the window is
// destroyed without further messages.
void VideoQuit();
// "sdl", "headless", or "" before VideoInit.
const char* VideoBackendName();
// The backend ZUVORUN_VIDEO asks for (kAuto when unset or unknown).
VideoBackendKind VideoBackendFromEnv();

// ---- Messages --------------------------------------------------------------

struct HostMessage {
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

// Packing as Windows does it.
inline intptr_t MakeLParam(int low, int high) {
  return static_cast<intptr_t>(static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16) |
                                                    static_cast<uint16_t>(low)));
}
inline uintptr_t MakeWParam(int low, int high) {
  return (static_cast<uintptr_t>(static_cast<uint16_t>(high)) << 16) | static_cast<uint16_t>(low);
}
// Signed halves (client points and wheel deltas may be negative).
inline int LParamX(intptr_t lParam) { return static_cast<int16_t>(static_cast<uint32_t>(lParam) & 0xFFFF); }
inline int LParamY(intptr_t lParam) { return static_cast<int16_t>((static_cast<uint32_t>(lParam) >> 16) & 0xFFFF); }
inline int WheelDelta(uintptr_t wParam) { return static_cast<int16_t>((static_cast<uint32_t>(wParam) >> 16) & 0xFFFF); }

// The edge a drag from one client size to another moved, as far as the
// sizes tell: the right edge when only the width changed, the bottom edge
// when only the height did, else (both, or neither) the bottom-right
// corner.
uint32_t SizingEdgeFor(int old_width, int old_height, int new_width, int new_height);

// lParam of a key message: repeat count 1, the scan code in bits 16-23,
// bit 29 while Alt is held, bit 30 when the key was already down (a
// repeat), bit 31 on release (then bit 30 is set as well).
intptr_t KeyMessageLParam(uint32_t scan_code, bool repeat, bool release, bool alt);
// WM_KEYDOWN/WM_KEYUP, or WM_SYSKEYDOWN/WM_SYSKEYUP for F10, the Alt key
// itself and any key pressed while Alt is held.
uint32_t KeyMessageFor(uint32_t vk, bool release, bool alt);

enum class MouseButton { kLeft, kRight, kMiddle };
// WM_LBUTTONDOWN ... WM_MBUTTONUP.
uint32_t MouseButtonMessage(MouseButton button, bool release);
// The MK_* flags of the buttons held and of Shift and Ctrl.
uint32_t MouseKeyFlags();
// wParam of WM_MOUSEWHEEL: the delta (+-120 a notch, clamped to 16 bits)
// in the high word, the MK_* flags in the low word.
uintptr_t WheelWParam(int delta, uint32_t mk_flags);

// The window procedure: every dispatched and sent message goes through it.
using HostWindowProc = std::function<intptr_t(uint32_t message, uintptr_t wParam, intptr_t lParam)>;
void HostSetWindowProc(HostWindowProc proc);

// UI thread: answers the messages sent by other threads (through the
// window procedure), gathers the backend's events and due timers, and takes
// the next queued message into *msg; false when there is none. WM_QUIT is
// taken when nothing else is queued after HostPostQuitMessage; from then on
// the loop counts as ended.
bool HostPeekMessage(HostMessage* msg);
// Calls the window procedure (0 without one).
intptr_t HostDispatchMessage(const HostMessage& msg);
void HostPostQuitMessage(int exit_code);
// True once WM_QUIT has been taken (or VideoQuit ran).
bool HostMessageLoopEnded();
// UI thread: sleeps up to ms, ending early when another thread posts or
// sends a message or the loop ends; answers whether it ended early. Under a
// virtual clock it sleeps the whole time on that clock and answers false.
bool HostWaitMessage(uint32_t ms);

// Any thread. A post queues the message (false once the loop has ended or
// before the window exists). A send from the UI thread calls the window
// procedure directly; from another thread it waits until the UI thread's
// loop has answered it, or answers 0 when the loop ends first.
bool HostPostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t HostSendMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

// Any thread: runs `call` on the UI thread and waits until it has run. The
// UI thread takes it up between messages, while it waits for a message,
// and while it waits for a critical section another thread holds, so a
// thread that holds LayerLock may ask too. On the UI thread it runs at
// once. False (not run) once the loop has ended.
bool HostRunOnUiThread(std::function<void()> call);

// UI thread: WM_TIMER with wParam = id every period_ms (one pending at a
// time, as Windows does); setting an id again restarts it.
void HostSetTimer(uintptr_t id, uint32_t period_ms);
void HostKillTimer(uintptr_t id);

// Any thread: whether a key or mouse button (VK_*) is down now. VK_SHIFT,
// VK_CONTROL and VK_MENU answer for either side.
bool HostKeyIsDown(uint32_t vk);
// Any thread: whether a key (VK_*) is down now or has gone down since the
// previous call for it, so that a press released before the next call is
// still seen once.
bool HostAsyncKeyState(uint32_t vk);
// Any thread: the pointer's last client point.
void HostGetCursorPos(int* x, int* y);
// Moves the pointer to a client point (done by the UI thread's next pass
// when called from another thread).
void HostSetCursorPos(int x, int y);

// ---- The window ------------------------------------------------------------

struct HostWindowDesc {
  int client_width = 640;
  int client_height = 480;
  std::string caption;     // Shift-JIS
  bool resizable = false;  // a sizing frame
};

// Creates the window hidden and centred on the primary screen, then sends
// WM_CREATE through the window procedure and queues WM_SIZE.
bool HostWindowCreate(const HostWindowDesc& desc);
// Sends WM_DESTROY through the window procedure, then closes the window.
void HostWindowDestroy();
bool HostWindowExists();
// Showing brings the window to the front and gives it the focus.
void HostWindowShow(bool show);
bool HostWindowIsVisible();
void HostWindowSetCaption(std::string_view caption_sjis);
// The caption as given (Shift-JIS).
std::string HostWindowCaption();
void HostWindowShowCursor(bool show);
// The window's icon (a picture of its own; the last one set is kept).
void HostWindowSetIcon(const HostCursorImage& icon);
// The icon set last (empty when none).
HostCursorImage HostWindowIcon();
bool HostWindowCursorShown();
void HostWindowSetResizable(bool resizable);
// Desktop full screen (the display mode stays): the client area becomes the
// whole screen; the picture is letterboxed by the presenter (present.h).
// Leaving it restores the window's previous client size.
bool HostWindowSetFullScreen(bool on);
bool HostWindowIsFullScreen();
// The client size in window mode (queues WM_SIZE).
void HostWindowSetClientSize(int width, int height);
// The current client size; 0 x 0 while minimised.
void HostWindowGetClientSize(int* width, int* height);
void HostWindowCenter();

// ---- The window's shape -------------------------------------------------------

// Which pixels of a picture belong to the window: top-down rows, 1 where
// the window is, 0 where the desktop shows through. Empty: the whole
// rectangle.
struct HostWindowShape {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> inside;
  bool Empty() const { return inside.empty(); }
  bool operator==(const HostWindowShape&) const = default;
};

// Any thread: gives the window the shape (of the game picture; it is
// stretched over the client area as the picture is), applied by the UI
// thread's next pass. SDL makes its window again as a shaped window (which
// has no frame) when a shape first comes, and as a plain one when an empty
// shape takes it away; where the video driver cannot shape windows the
// window stays a rectangle. A shape whose size does not match its pixels
// counts as empty.
void HostWindowSetShape(HostWindowShape shape);
// The shape given last (empty: a rectangle): what the player sees of the
// window where the driver can shape it.
HostWindowShape HostWindowCurrentShape();
// The shape stretched to another size, each pixel taken from the nearest
// one (an empty shape or size gives an empty shape).
HostWindowShape ScaleWindowShape(const HostWindowShape& shape, int width, int height);

// ---- Text entry -------------------------------------------------------------

// UI thread. While text input is on, typed characters arrive as WM_UNICHAR
// (wParam the code point) and an input method's work as
// WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION (the text so far is
// HostImeComposition()) and WM_IME_ENDCOMPOSITION. The rectangle (client
// points) is where the text is typed: the input method shows its
// candidates beside it. Off when the window is made.
void HostTextInputStart(const PresentRect& client_rect);
void HostTextInputStop();
bool HostTextInputActive();
// UI thread: the input method's composition in progress (UTF-8; empty when
// none), and where its caret stands in it, in characters from its start
// (the end of the composition when the input method does not say); the
// clause it is converting is that many characters from the caret (0 when
// it marks none).
std::string HostImeComposition();
size_t HostImeCaret();
size_t HostImeClauseLength();
// UI thread: the input method drops its composition in progress (whose
// text the caller has taken as typed) and starts afresh.
void HostImeCompositionTaken();
// UI thread: the clipboard's text (UTF-8; empty when it holds none), and
// putting text there.
std::string HostClipboardText();
void HostClipboardSetText(const std::string& utf8);

// ---- The save dialog --------------------------------------------------------

enum class SaveDialogResult { kChosen, kCancelled, kUnavailable };
// UI thread: asks the player where to save a file: the desktop's file
// chooser where one can be reached (SDL), the next input line `file PATH`
// (headless; any other line, or none, is Cancel). Paths are UTF-8 host
// paths; *chosen is set only for kChosen. kUnavailable: no chooser can be
// reached here, and the caller offers its own.
SaveDialogResult HostSaveFileDialog(const std::string& title, const std::string& proposed, std::string* chosen);

// ---- Displays and the processor -------------------------------------------

struct DisplayMode {
  int width = 0;
  int height = 0;
  int bits_per_pixel = 0;
  int refresh_rate = 0;
};

// The primary display's modes, smallest first (by width, then height,
// depth and refresh rate), without duplicates.
std::vector<DisplayMode> HostDisplayModes();
// The desktop's mode and the part of it a maximised window may use.
DisplayMode HostDesktopMode();
void HostUsableDesktopSize(int* width, int* height);
// Whether the processor has the MMX instructions (always on x86-64).
bool HostCpuHasMmx();

// ---- Losing the display ------------------------------------------------------

// The steps that keep the player's data when the window system goes away
// under the program (the X server ends, or another client destroys the
// window); installed by the shell at start-up (null: none). They run on the
// thread that found the loss, once the message loop has ended and menus
// and boxes have stopped asking anybody; the process then ends with status
// 1, for the window can no longer be shown nor taken down.
using DisplayLostExit = void (*)();
void HostSetDisplayLostExit(DisplayLostExit steps);

// ---- Input waits (the game thread) ----------------------------------------

// The game thread is about to wait for input (a click wait, a selection, the
// history view). With ZUVORUN_FRAMES set, the shown frame is written as the
// next frame_NNNNN.png there. Headless: the next scripted input event is
// released into the queue (below); the SDL backend has nothing more to do.
void HostInputWaitStart();
// Called on the game thread at the start of every input wait, before the
// frame is written and the next scripted event released (benchmarks record
// the scene on the screen there); null, the default: nothing is called.
void HostSetInputWaitObserver(void (*observer)());
// The game thread is still waiting (call it from the wait's polling):
// headless releases the next event once everything released before has been
// taken from the queue and handled, so a scripted event the wait ignores
// cannot hang it. `answered` (game thread, may be empty) tells whether those
// events have ended the wait: then nothing more is released, for the window
// handles an event before the wait wakes to it, and the next event belongs
// to the next wait.
void HostInputWaitPoll(const std::function<bool()>& answered = {});
// The game thread reads keys through HostAsyncKeyState outside an input wait
// (a timed round): headless releases the next "key" lines once any pause
// before them is over, and returns when the window has taken them; other
// lines stay for the next wait. Nothing to do for the SDL window.
void HostInputKeysPoll();

// ---- The headless input file ----------------------------------------------
//
// One event a line, in game coordinates; blank lines and lines starting
// with '#' are skipped. The lines are listed once, in kInputLines
// (platform/run_options.h); what each does in detail:
//   click X Y    left click          rclick X Y   right click
//   move X Y     pointer movement    key VK       press and release a key
//   wheel N [X Y]  N notches (+ away from the user, - towards) with the
//                pointer at X Y (default: the centre of the game screen)
//   menu ID      WM_COMMAND with that id; while a pop-up menu is open
//                (after a right click, the Menu key or a script's menu),
//                chooses that item from it instead when a player could
//                click it now (a grey or missing item, or one scrolled out
//                of view on a level taller than the screen, is passed
//                over); there `key` lines of the keys a menu takes (Esc
//                closes it) and `wheel` lines act on the menu as in the SDL
//                window, a click closes the open menu and is used up, and
//                any other line closes the menu first
//   size W H     the player drags the window's edge so that the client
//                area becomes W x H (client points; the edge as
//                SizingEdgeFor tells); only a window with a sizing frame
//   wait MS      let that much time pass before the next event
//   close        close the window as the user does
//   text WORDS   the rest of the line (UTF-8) typed into the focused text box;
//                in double quotes ("  two blanks first") the words inside
//                them, blanks at either end included
//   compose WORDS  an input method's composition in progress (UTF-8, quoted
//                as for text), shown where it is typed; a later compose
//                line replaces it
//   commit       the input method commits its composition: typed as text
//   file PATH    the answer of the next file dialog (the rest of the line);
//                a dialog that finds another line answers Cancel; a wait
//                in progress does not pass it, a new wait skips it
// VK is a virtual-key number (decimal or 0x hex: 8 Backspace, 9 Tab, 13
// Enter, 48 to 57 the digit keys) or a name such as RETURN or VK_ESCAPE; a
// single letter names its own key.
//
// Each HostInputWaitStart releases the next event (with any "move" lines
// before it). A "wait" line is a pause: no event comes to any wait until its
// time has passed, so a wait with a shorter time-out ends by the time-out. When the file is used up the window is closed as
// by the user (the exit confirmation takes the message-box default, OK).
// Without ZUVORUN_INPUT every wait gets a left click at the centre of the
// game screen, and after 1,000 of them the window is closed.

struct InputEvent {
  enum class Kind {
    kClick, kRightClick, kMove, kKey, kWheel, kMenu, kWait, kClose, kText, kFile, kSize, kCompose, kCommit
  };
  Kind kind = Kind::kClick;
  int x = 0;  // click, rclick, move; size: the width and height
  int y = 0;
  int64_t value = 0;  // key: VK; wheel: notches; menu: id; wait: ms
  int line = 0;       // 1-based line in the file
  std::string text;   // text: the words typed; file: the path
};

struct InputScript {
  std::vector<InputEvent> events;
  std::vector<int> bad_lines;  // lines that were not understood (skipped)
};

InputScript ParseInputScript(std::string_view text);
// The VK code a name or number stands for; 0 when unknown.
uint32_t VirtualKeyFromName(std::string_view name);

// The messages one event becomes, with game points turned into client
// points through the area (game_width x game_height shown in it). A wait
// and a file answer give none; text gives one WM_UNICHAR a code point
// (malformed UTF-8 is left out); compose keeps its words as the scripted
// composition and gives the input method's composition messages; commit
// ends the composition and types it.
// The composition of the last "compose" line until its "commit" (UTF-8;
// what the headless backend's input method shows); the clear forgets it
// when text input ends.
std::string ScriptedComposition();
void ScriptedCompositionClear();
std::vector<HostMessage> InputEventMessages(const InputEvent& event, const PictureArea& area, int game_width,
                                            int game_height);
