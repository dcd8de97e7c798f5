/*
 * Asks the player for a save path. SaveFileDialogRun tries the host's file chooser first, and only
 * when the host reports it unavailable does it fall back to classSaveDialogWindow, a panel drawn
 * into the game picture. RunDrawnDialog makes that panel the main window's child and keeps the
 * window's message pump and frame tick running. It waits until ChildInput, or a quit or close,
 * sets the answer, then restores the previous child. Paths are Shift-JIS on the script's side and
 * UTF-8 host paths on the host's side, and are converted at each crossing.
 */
#include "game/file_dialog.h"

#include <algorithm>

#include "game/text_box.h"
#include "graphics/frame_sync.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/sjis.h"
#include "platform/window.h"

namespace {

// The panel's layout unit: its gap from the screen's left and right edges, the padding inside it,
// and the space between rows and between the buttons.
constexpr int32_t kMargin = 12;
constexpr int32_t kRowHeight = 20;
constexpr int32_t kButtonWidth = 96;       // the narrowest button
constexpr int32_t kLabelPadding = kMargin / 2;  // between a button's label and its edges
constexpr uint32_t kPanelPixel = 0x303030;
constexpr uint32_t kEdgePixel = 0xC0C0C0;
constexpr uint32_t kFieldPixel = 0x101010;
constexpr uint32_t kTextPixel = 0xFFFFFF;
constexpr uint32_t kTextColourRef = 0xFFFFFF;
// "キャンセル" (Cancel)
constexpr char kCancelText[] = "\x83\x4C\x83\x83\x83\x93\x83\x5A\x83\x8B";
constexpr char kOkText[] = "OK";

enum class Answer { kNone, kOk, kCancel };

// The dialog drawn in the game window: a panel over the picture with the
// title, the path field and two buttons; a child window of the main window
// while it is open.
class classSaveDialogWindow : public classWindow {
 public:
  classSaveDialogWindow(int32_t game_width, int32_t game_height, const std::string& title, const std::string& path) {
    title_ = title;
    // The three rows are the title, the field and the buttons, with margins above, between and
    // below: 24 + 60 + 24 = 108 pixels. On a 480-pixel screen the panel runs from y 186 to y 294.
    const int32_t height = 2 * kMargin + 3 * kRowHeight + 2 * kMargin;
    panel_ = {kMargin, (game_height - height) / 2, game_width - kMargin, (game_height + height) / 2};
    const int32_t field_top = panel_.top + kMargin + kRowHeight + kMargin / 2;
    // The field must be set up before the buttons are sized, because ButtonWidth measures the
    // labels with the field's font.
    EditWindowSetupDetached(field_, panel_.left + kMargin, field_top, panel_.right - panel_.left - 2 * kMargin);
    field_.title = path;
    field_.caret = field_.anchor = path.size();
    const int32_t buttons_top = field_top + kRowHeight + kMargin;
    const int32_t cancel_width = ButtonWidth(kCancelText);
    // Cancel sits at the panel's right margin and OK sits to its left, one margin apart, both on
    // the row below the field.
    cancel_ = {panel_.right - kMargin - cancel_width, buttons_top, panel_.right - kMargin, buttons_top + kRowHeight};
    ok_ = {cancel_.left - kMargin - ButtonWidth(kOkText), buttons_top, cancel_.left - kMargin, buttons_top + kRowHeight};
  }

  SurfaceRect ChildRect() const override { return panel_; }
  const std::string& Path() const { return field_.title; }
  Answer answer = Answer::kNone;

  bool ChildInput(classWindow& parent, uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    // Return and Escape answer at once and are not passed on to the field.
    if (message == win::WM_KEYDOWN && (wParam == win::VK_RETURN || wParam == win::VK_ESCAPE)) {
      answer = wParam == win::VK_RETURN ? Answer::kOk : Answer::kCancel;
      return true;
    }
    if (message == win::WM_LBUTTONDOWN) {
      int32_t x = LParamX(lParam), y = LParamY(lParam);
      // The click is converted with WindowToGamePoint before the hit test, because the button
      // rectangles are laid out in game-screen pixels.
      WindowToGamePoint(parent, &x, &y);
      if (Inside(ok_, x, y)) answer = Answer::kOk;
      if (Inside(cancel_, x, y)) answer = Answer::kCancel;
    }
    // Every other message, clicks included, also reaches the field. The whole panel is then
    // invalidated so the next render repaints it.
    field_.ChildInput(parent, message, wParam, lParam);
    if (parent.layer_manager) LayerManagerInvalidate(*parent.layer_manager, panel_.left, panel_.top, panel_.right, panel_.bottom);
    return true;  // nothing reaches the game while the dialog is open
  }

  void ChildPaint(classSurface& target, const SurfaceRect& clip) override {
    // The edge colour fills the whole panel, and the inner fill inset by one pixel leaves a
    // one-pixel border.
    SurfaceFillRectClipped(target, panel_, clip, kEdgePixel);
    SurfaceFillRectClipped(target, {panel_.left + 1, panel_.top + 1, panel_.right - 1, panel_.bottom - 1}, clip,
                           kPanelPixel);
    EditWindowDrawText(field_, target, clip, panel_.left + kMargin, panel_.top + kMargin, title_, kTextPixel);
    SurfaceFillRectClipped(target, field_.ChildRect(), clip, kFieldPixel);
    field_.ChildPaint(target, clip);
    Button(target, clip, ok_, kOkText);
    Button(target, clip, cancel_, kCancelText);
  }

 private:
  static bool Inside(const SurfaceRect& r, int32_t x, int32_t y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
  }
  static void EditWindowSetupDetached(classEditWindow& field, int32_t x, int32_t y, int32_t width) {
    field.x = x;
    field.y = y;
    field.client_width = width;
    field.client_height = kRowHeight;
    field.text_colour = kTextColourRef;
    field.font_description.height = kRowHeight;
    field.font_description.faceName = FontSlots[0].description.faceName;
  }
  // A button is wide enough for its label with room at either side.
  int32_t ButtonWidth(const char* label) const {
    // A button is never narrower than 96 pixels; a 100-pixel label gets 100 + 2 × 6 = 112.
    return std::max(kButtonWidth, EditWindowTextWidth(field_, label) + 2 * kLabelPadding);
  }
  void Button(classSurface& target, const SurfaceRect& clip, const SurfaceRect& r, const char* text) {
    SurfaceFillRectClipped(target, r, clip, kEdgePixel);
    const SurfaceRect inside{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    SurfaceFillRectClipped(target, inside, clip, kFieldPixel);
    // This centres the label. A label wider than the button gets a left edge before r.left, and
    // clipping to the inside rectangle keeps its drawing within the border.
    const int32_t label_left = r.left + (r.right - r.left - EditWindowTextWidth(field_, text)) / 2;
    EditWindowDrawText(field_, target, ClipTo(clip, inside), label_left, r.top, text, kTextPixel);
  }
  static SurfaceRect ClipTo(const SurfaceRect& a, const SurfaceRect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  }

  std::string title_;
  classEditWindow field_;
  SurfaceRect panel_, ok_, cancel_;
};

// Runs the drawn dialog until the player answers: the window's own loop
// goes on (sends, timers, the frame tick) while the dialog takes its input.
Answer RunDrawnDialog(classWindow& window, classSaveDialogWindow& dialog) {
  classWindow* previous = nullptr;
  {
    CriticalSectionGuard lock(LayerLock);
    previous = window.child;
  }
  WindowSetChild(window, &dialog);
  WindowUpdateTextInput(window);
  uint32_t last = TickMs();
  while (dialog.answer == Answer::kNone) {
    HostMessage m;
    if (HostPeekMessage(&m)) {
      if (m.message == win::WM_QUIT || m.message == win::WM_CLOSE) {
        // The dialog is cancelled; the window's own loop takes the message.
        if (m.message == win::WM_QUIT) {
          HostPostQuitMessage(static_cast<int>(m.wParam));
        } else {
          HostPostMessage(m.message, m.wParam, m.lParam);
        }
        dialog.answer = Answer::kCancel;
        break;
      }
      HostDispatchMessage(m);
      continue;
    }
    // No answer has been set here, so returning leaves kNone, which SaveFileDialogRun treats like
    // a cancel.
    if (HostMessageLoopEnded()) break;
    // When idle, the loop sleeps one frame interval and then advances the window's frame tick by
    // the measured milliseconds. The uint32_t subtraction stays correct across a TickMs wrap.
    SleepMs(FrameSync.interval.load());
    const uint32_t now = TickMs();
    WindowFrameTick(window, now - last);
    last = now;
  }
  // The saved child and the text input are restored on every way out of the loop, including a quit
  // or an ended message loop.
  WindowSetChild(window, previous);
  WindowUpdateTextInput(window);
  return dialog.answer;
}

}  // namespace

std::unique_ptr<classWindow> SaveDialogWindowCreate(int32_t game_width, int32_t game_height, const std::string& title,
                                                    const std::string& path) {
  return std::make_unique<classSaveDialogWindow>(game_width, game_height, title, path);
}

namespace {

// The proposed path as a host path the chooser can show (UTF-8, absolute).
std::string HostProposal(const std::string& sjis) {
  std::string host = HostPathFor(sjis);
  // A relative host path is made absolute under the working folder; an empty path stays empty.
  if (!host.empty() && host[0] != '/') host = WorkingFolder() + "/" + host;
  return host;
}

}  // namespace

intptr_t SaveFileDialogRun(classWindow& window, SaveFileDialogRequest& request) {
  std::string chosen;
  // Only kUnavailable goes on to the drawn dialog; a choice or a cancel in the host chooser
  // answers at once.
  switch (HostSaveFileDialog(SjisToUtf8(request.title), HostProposal(request.path), &chosen)) {
    case SaveDialogResult::kChosen: request.path = Utf8ToSjis(chosen); return 1;
    case SaveDialogResult::kCancelled: return 0;
    case SaveDialogResult::kUnavailable: break;
  }
  classSaveDialogWindow dialog(window.present_surface.width, window.present_surface.height, request.title,
                               Utf8ToSjis(HostProposal(request.path)));
  // An empty path counts as a cancel, so request.path is only ever replaced by a non-empty entry.
  if (RunDrawnDialog(window, dialog) != Answer::kOk || dialog.Path().empty()) return 0;
  request.path = dialog.Path();
  return 1;
}
