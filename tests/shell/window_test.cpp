// The main window's procedure, hooks, input counters, render and present,
// driven in-process with the headless window layer.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "base/app_state.h"
#include "base/texts.h"
#include "graphics/blit.h"
#include "graphics/display.h"
#include "graphics/frame_sync.h"
#include "graphics/layer.h"
#include "graphics/presenter.h"
#include "platform/msgbox.h"
#include "platform/sync.h"
#include "platform/window.h"
#include "script/engine.h"
#include "shell/main_window.h"
#include "shell/slot_watcher.h"
#include "shell/startup_texts.h"

namespace {

class RecordingHook : public classWindowMessageHook {
 public:
  explicit RecordingHook(uint32_t kind = kHookKindSelecter) : classWindowMessageHook(kind) {}
  void HandleMessage(classWindow& window, uint32_t message, uintptr_t, intptr_t) override {
    bool slot_held = false;
    for (auto* h : window.hooks) slot_held |= h == this;
    seen.push_back({message, slot_held});
  }
  struct Seen {
    uint32_t message;
    bool slot_held;  // the hook was still in its slot when it saw the message
  };
  std::vector<Seen> seen;
  int Count(uint32_t message) const {
    int n = 0;
    for (const auto& s : seen) n += s.message == message;
    return n;
  }
};

// A window of its own on a fresh headless window layer.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    theAppState.SetDefaults(nullptr);
    KeyListSet1(theAppState.decide_keys, win::VK_RETURN);
    KeyListSet1(theAppState.window_erase_keys, win::VK_SPACE);
    KeyListSet1(theAppState.skip_keys, win::VK_CONTROL);
    ASSERT_TRUE(VideoInit(VideoBackendKind::kHeadless));
    window = std::make_unique<classMainWindow>();
    HostSetWindowProc([w = window.get()](uint32_t m, uintptr_t wp, intptr_t lp) { return w->WindowProc(m, wp, lp); });
    ASSERT_TRUE(window->Create());
  }
  void TearDown() override {
    VideoQuit();
    window.reset();
    SaveSlotWatcher.Stop(1000);  // the window's watcher reads the settings put back here
    theAppState.SetDefaults(nullptr);
  }
  intptr_t Send(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) {
    return window->WindowProc(message, wParam, lParam);
  }
  void Pump() {
    HostMessage m;
    while (HostPeekMessage(&m)) HostDispatchMessage(m);
  }
  std::unique_ptr<classMainWindow> window;
};

TEST_F(WindowTest, SixteenHookSlots) {
  std::vector<std::unique_ptr<RecordingHook>> hooks;
  for (int i = 0; i < 17; ++i) hooks.push_back(std::make_unique<RecordingHook>());
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(WindowAddHook(*window, hooks[i].get())) << i;
  EXPECT_FALSE(WindowAddHook(*window, hooks[16].get()));  // all taken
  EXPECT_FALSE(WindowAddHook(*window, hooks[3].get()));   // already in a slot
  EXPECT_EQ(window->hook_count, 16);

  Pump();
  for (auto& h : hooks) h->seen.clear();
  WindowRemoveHook(*window, hooks[15].get());
  EXPECT_EQ(window->hook_count, 15);
  WindowRemoveHook(*window, hooks[15].get());  // not registered: nothing posted
  Pump();
  EXPECT_EQ(hooks[0]->Count(MSG_HOOK_REMOVED), 1);
  EXPECT_EQ(hooks[15]->Count(MSG_HOOK_REMOVED), 0);
  // The freed slot is the first free one.
  EXPECT_TRUE(WindowAddHook(*window, hooks[16].get()));
  EXPECT_EQ(window->hooks[15], hooks[16].get());
  for (auto& h : hooks) WindowRemoveHook(*window, h.get());
  EXPECT_EQ(window->hook_count, 0);
}

// WM_DESTROY reaches every hook while it is still registered; then the
// slots are cleared.
TEST_F(WindowTest, DestroyReachesTheHooksBeforeTheirSlotsAreCleared) {
  RecordingHook a, b;
  ASSERT_TRUE(WindowAddHook(*window, &a));
  ASSERT_TRUE(WindowAddHook(*window, &b));
  Send(win::WM_DESTROY);
  for (RecordingHook* h : {&a, &b}) {
    ASSERT_EQ(h->Count(win::WM_DESTROY), 1);
    EXPECT_TRUE(h->seen[0].slot_held);
  }
  EXPECT_EQ(window->hook_count, 0);
  EXPECT_TRUE(window->destroyed);
  EXPECT_TRUE(theAppState.quit_request);
  EXPECT_FALSE(WindowRender(*window));
}

// The Menu key (on release) and Shift+F10 ask for the context menu from the
// keyboard; with the pop-up menu taken away the request reaches the hooks,
// with it attached the menu takes it.
TEST_F(WindowTest, TheMenuKeyAndShiftF10AskForTheContextMenu) {
  struct Case {
    const char* name;
    bool shift;
    uint32_t message;
    uint32_t vk;
    bool menu_attached;
    int hooks_see;
  } cases[] = {
      {"the Menu key's release", false, win::WM_KEYUP, win::VK_APPS, false, 1},
      {"the Menu key's press", false, win::WM_KEYDOWN, win::VK_APPS, false, 0},
      {"Shift+F10", true, win::WM_SYSKEYDOWN, win::VK_F10, false, 1},
      {"F10 alone", false, win::WM_SYSKEYDOWN, win::VK_F10, false, 0},
      {"Shift+F10 with the menu attached", true, win::WM_SYSKEYDOWN, win::VK_F10, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingHook hook;
    ASSERT_TRUE(WindowAddHook(*window, &hook));
    window->context_menu = c.menu_attached;
    const intptr_t down = KeyMessageLParam(0, false, false, false);
    if (c.shift) HostPostMessage(win::WM_KEYDOWN, win::VK_SHIFT, down);
    HostPostMessage(c.message, c.vk, KeyMessageLParam(0, false, c.message == win::WM_KEYUP, false));
    if (c.shift) HostPostMessage(win::WM_KEYUP, win::VK_SHIFT, KeyMessageLParam(0, false, true, false));
    Pump();
    EXPECT_EQ(hook.Count(win::WM_CONTEXTMENU), c.hooks_see);
    WindowRemoveHook(*window, &hook);
  }
}

TEST_F(WindowTest, InputCounters) {
  const intptr_t first = KeyMessageLParam(0x1C, false, false, false);
  const intptr_t repeat = KeyMessageLParam(0x1C, true, false, false);
  const intptr_t up = KeyMessageLParam(0x1C, true, true, false);
  struct Step {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
  };
  const Step steps[] = {
      {win::WM_KEYDOWN, win::VK_RETURN, first},  {win::WM_KEYDOWN, win::VK_RETURN, repeat},
      {win::WM_KEYDOWN, win::VK_RETURN, repeat}, {win::WM_KEYUP, win::VK_RETURN, up},
      {win::WM_KEYDOWN, win::VK_RETURN, first},  {win::WM_KEYDOWN, win::VK_SPACE, first},
      {win::WM_LBUTTONDOWN, 0, 0},               {win::WM_LBUTTONUP, 0, 0},
      {win::WM_LBUTTONDOWN, 0, 0},               {win::WM_RBUTTONDOWN, 0, 0},
      {win::WM_MBUTTONDOWN, 0, 0},               {win::WM_MBUTTONUP, 0, 0},
  };
  window->context_menu = false;  // the right click reaches the counters, not the pop-up menu
  for (const Step& s : steps) Send(s.message, s.wParam, s.lParam);
  EXPECT_EQ(window->decide.count, 2u);
  EXPECT_TRUE(window->decide.held);
  EXPECT_EQ(window->window_erase.count, 1u);
  EXPECT_EQ(window->left_button.count, 2u);
  EXPECT_TRUE(window->left_button.held);
  EXPECT_EQ(window->right_button.count, 1u);
  EXPECT_EQ(window->middle_button.count, 1u);
  EXPECT_FALSE(window->middle_button.held);
  EXPECT_TRUE(window->decide.Pending());
  window->decide.Take();
  EXPECT_FALSE(window->decide.Pending());
}

TEST_F(WindowTest, WheelCountsWholeNotches) {
  const struct {
    int delta;
    int notches;
  } cases[] = {{-240, -2}, {-60, 0}, {120, 1}, {360, 3}, {-119, 0}};
  for (const auto& c : cases) {
    window->wheel_notches = 0;
    Send(win::WM_MOUSEWHEEL, WheelWParam(c.delta, 0), 0);
    EXPECT_EQ(window->wheel_notches, c.notches) << c.delta;
  }
}

// A skip key switches skip mode and ends the wait in progress.
TEST_F(WindowTest, SkipKeyTogglesSkipModeAndNotifiesTheHooks) {
  RecordingHook waiter;
  ASSERT_TRUE(WindowAddHook(*window, &waiter));
  Send(win::WM_KEYDOWN, win::VK_CONTROL, KeyMessageLParam(0x1D, false, false, false));
  EXPECT_TRUE(theAppState.skip_mode);
  EXPECT_EQ(waiter.Count(win::WM_DESTROY), 1);
  Send(win::WM_KEYDOWN, win::VK_CONTROL, KeyMessageLParam(0x1D, true, false, false));  // a repeat
  EXPECT_TRUE(theAppState.skip_mode);
  Send(win::WM_KEYDOWN, win::VK_CONTROL, KeyMessageLParam(0x1D, false, false, false));
  EXPECT_FALSE(theAppState.skip_mode);
  WindowRemoveHook(*window, &waiter);
}

TEST_F(WindowTest, SkipRequested) {
  struct Case {
    int32_t allowed;
    bool skip_mode;
    bool auto_mode;
    bool click;
    bool expected;
  } cases[] = {
      {0, true, false, true, false}, {1, true, false, false, true},  {1, false, false, true, true},
      {1, false, true, true, false}, {1, false, false, false, false},
  };
  for (const Case& c : cases) {
    window->skip_allowed = c.allowed;
    theAppState.skip_mode = c.skip_mode;
    theAppState.auto_mode = c.auto_mode;
    window->left_button.Take();
    if (c.click) Send(win::WM_LBUTTONDOWN);
    EXPECT_EQ(WindowSkipRequested(*window), c.expected)
        << c.allowed << c.skip_mode << c.auto_mode << c.click;
  }
}

TEST_F(WindowTest, PrivateMessageBoxes) {
  BoxCapture boxes({win::IDOK, win::IDCANCEL, win::IDNO, win::IDYES});
  const char caption[] = "Caption";
  const char text[] = "\x96\x7B\x95\xB6";  // 本文
  auto c = reinterpret_cast<uintptr_t>(caption);
  auto t = reinterpret_cast<intptr_t>(text);
  Send(win::WM_LBUTTONDOWN);
  EXPECT_EQ(Send(MSG_CONFIRM, c, t), 1);
  EXPECT_FALSE(window->left_button.held);  // the held bytes are cleared
  EXPECT_EQ(Send(MSG_CONFIRM, c, t), 0);
  EXPECT_EQ(Send(MSG_ASK, c, t), 0);
  EXPECT_EQ(Send(MSG_ASK, c, t), 1);
  EXPECT_EQ(Send(MSG_NOTICE, c, t), 1);
  EXPECT_EQ(Send(MSG_SYSTEM_DATA_WRITE, 0, 0), 0);
  EXPECT_EQ(Send(MSG_ALREADY_DATA_WRITE, 0, 0), 0);
  auto b = boxes.Boxes();
  ASSERT_EQ(b.size(), 5u);
  EXPECT_EQ(b[0].caption, caption);
  EXPECT_EQ(b[0].text, text);
  EXPECT_EQ(b[0].type, win::MB_OKCANCEL | win::MB_ICONEXCLAMATION);
  EXPECT_EQ(b[2].type, win::MB_YESNO | win::MB_ICONEXCLAMATION);
  EXPECT_EQ(b[4].type, win::MB_OK | win::MB_ICONEXCLAMATION);
}

// The exit confirmation: Cancel keeps the window, OK closes it.
TEST_F(WindowTest, CloseAsksFirst) {
  BoxCapture boxes({win::IDCANCEL, win::IDOK});
  Send(win::WM_CLOSE);
  EXPECT_FALSE(window->destroyed);
  EXPECT_FALSE(theAppState.quit_request);
  Send(win::WM_CLOSE);
  EXPECT_TRUE(window->destroyed);
  EXPECT_TRUE(theAppState.quit_request);
  auto b = boxes.Boxes();
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].caption, kConfirmCaption);
  EXPECT_EQ(b[0].text, kExitQuestionText);
  EXPECT_EQ(b[0].type, win::MB_OKCANCEL | win::MB_ICONEXCLAMATION);
}

// The return to the title: asked unless the command says it was asked.
TEST_F(WindowTest, ReturnToTitleSetsTheRequestAndEndsTheWait) {
  BoxCapture boxes({win::IDCANCEL});
  RecordingHook waiter;
  ASSERT_TRUE(WindowAddHook(*window, &waiter));
  Send(win::WM_COMMAND, IDM_RETURN_TO_TITLE, 0);
  EXPECT_FALSE(theAppState.reset_request);
  Send(win::WM_COMMAND, IDM_RETURN_TO_TITLE, 1);
  EXPECT_TRUE(theAppState.reset_request);
  EXPECT_EQ(waiter.Count(win::WM_DESTROY), 1);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, kReturnToTitleText);
  WindowRemoveHook(*window, &waiter);
}

// Graphics start-up: the processor test and the presenter, in both drawing
// modes.
TEST_F(WindowTest, GraphicsStartup) {
  for (int32_t mode : {0, 1}) {
    CpuHasMmx = 7;
    EXPECT_TRUE(GraphicsStartup(mode));
    EXPECT_EQ(CpuHasMmx, HostCpuHasMmx() ? 1 : 0);
    EXPECT_TRUE(Direct3DIsActive());
    EXPECT_TRUE(DisplayModesAvailable());
    GraphicsShutdown();
    EXPECT_FALSE(Direct3DIsActive());
  }
  CpuHasMmx = HostCpuHasMmx() ? 1 : 0;
}

// Rendering composes the dirty rectangle into the present surface and hands
// exactly that rectangle to the presenter.
TEST_F(WindowTest, RenderPresentsTheDirtyRectangle) {
  ASSERT_TRUE(Direct3DStart());
  classGraphicLayerManager& m = *window->layer_manager;
  classGraphicLayer* l = LayerCreate(m, 11);
  ASSERT_NE(l, nullptr);
  ASSERT_TRUE(l->image.Create(640, 480, 32));
  for (size_t i = 0; i < 640u * 480u; ++i) l->image.colourBits[i] = 0x112233;
  LayerSetVisible(*l, 1);
  PresenterTakeUploadedRects();
  LayerManagerTakeDirty(m);  // what making the layer marked
  LayerManagerInvalidate(m, 10, 20, 110, 70);
  ASSERT_TRUE(WindowRenderLocked(*window));
  auto rects = PresenterTakeUploadedRects();
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0], (PresentRect{10, 20, 110, 70}));
  const classSurface& p = window->present_surface;
  auto at = [&](int x, int y) { return p.colourBits[static_cast<size_t>(p.height - 1 - y) * 640 + x]; };
  EXPECT_EQ(at(10, 20), 0x112233u);
  EXPECT_EQ(at(109, 69), 0x112233u);
  EXPECT_EQ(at(110, 69), 0xFFFFFFu);  // outside: still the first white
  EXPECT_EQ(at(9, 20), 0xFFFFFFu);
  std::vector<uint32_t> frame = PresenterFrameCopy();
  ASSERT_EQ(frame.size(), 640u * 480u);
  EXPECT_EQ(frame[static_cast<size_t>(479 - 20) * 640 + 10], 0x112233u);

  // Nothing dirty: nothing more is presented; the tick reports no change.
  EXPECT_FALSE(TickWindow(*window, 16));
  window->drawing_held = true;
  EXPECT_FALSE(WindowRender(*window));
  window->drawing_held = false;
}

TEST_F(WindowTest, ClientPointsToGamePoints) {
  ASSERT_TRUE(Direct3DStart());
  struct Case {
    int client_w, client_h, x, y, gx, gy;
  } cases[] = {
      {640, 480, 100, 50, 100, 50},
      {1280, 960, 200, 100, 100, 50},
      {320, 240, 319, 239, 638, 478},
  };
  for (const Case& c : cases) {
    HostWindowSetClientSize(c.client_w, c.client_h);
    Pump();
    int32_t x = c.x, y = c.y;
    WindowToGamePoint(*window, &x, &y);
    EXPECT_EQ(x, c.gx) << c.client_w;
    EXPECT_EQ(y, c.gy) << c.client_w;
  }
  // Full screen on the 1920 x 1080 desktop: bars left and right of 240.
  SetFullScreen(*window, true);
  WindowFrameTick(*window, 16);
  Pump();
  EXPECT_TRUE(theAppState.full_screen);
  int32_t x = 240, y = 0;
  WindowToGamePoint(*window, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  x = 1679;
  y = 1079;
  WindowToGamePoint(*window, &x, &y);
  EXPECT_EQ(x, 639);
  EXPECT_EQ(y, 479);
  SetFullScreen(*window, false);
  WindowFrameTick(*window, 16);
  EXPECT_FALSE(theAppState.full_screen);
  // The menu commands switch at once.
  Send(win::WM_COMMAND, IDM_FULL_SCREEN, 0);
  EXPECT_TRUE(theAppState.full_screen);
  EXPECT_TRUE(HostWindowIsFullScreen());
  Send(win::WM_COMMAND, IDM_WINDOW_MODE, 0);
  EXPECT_FALSE(theAppState.full_screen);
  EXPECT_FALSE(HostWindowIsFullScreen());
  WindowToGamePoint(*window, nullptr, nullptr);  // nothing happens
}

// Hooks removed by another thread while the UI thread dispatches: once the
// removal has returned the hook is never called again, so its owner may
// destroy it at once.
TEST_F(WindowTest, HookRemovalIsSafeAgainstDispatch) {
  std::atomic<bool> done{false};
  std::atomic<int> calls_after_removal{0};
  struct CountingHook : classWindowMessageHook {
    std::atomic<bool> removed{false};
    std::atomic<int>* late;
    explicit CountingHook(std::atomic<int>* late) : classWindowMessageHook(kHookKindSelecter), late(late) {}
    void HandleMessage(classWindow&, uint32_t, uintptr_t, intptr_t) override {
      if (removed) late->fetch_add(1);
    }
  };
  std::thread game([&] {
    for (int i = 0; i < 2000; ++i) {
      auto hook = std::make_unique<CountingHook>(&calls_after_removal);
      WindowAddHook(*window, hook.get());
      WindowRemoveHook(*window, hook.get());
      hook->removed = true;
    }
    done = true;
  });
  while (!done) Send(win::WM_MOUSEMOVE, 0, 0);
  game.join();
  EXPECT_EQ(calls_after_removal, 0);
}

// A send from the game thread is answered by the loop; once the loop has
// ended, a send answers 0 at once and shows nothing.
TEST_F(WindowTest, SendAfterTheLoopHasEndedAnswersZero) {
  BoxCapture boxes({win::IDYES, win::IDYES});
  const char caption[] = "C";
  const char text[] = "T";
  std::atomic<intptr_t> before{-1}, after{-1};
  std::thread game([&] {
    before = HostSendMessage(MSG_ASK, reinterpret_cast<uintptr_t>(caption), reinterpret_cast<intptr_t>(text));
    HostPostMessage(win::WM_DESTROY, 0, 0);  // the end of the game
    while (!HostMessageLoopEnded()) std::this_thread::yield();
    after = HostSendMessage(MSG_ASK, reinterpret_cast<uintptr_t>(caption), reinterpret_cast<intptr_t>(text));
  });
  EXPECT_EQ(WindowMessageLoop(*window), 0);
  game.join();
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(boxes.Count(), 1u);
}

// Closing the window while the game thread waits for input ends the wait
// and the loop.
TEST_F(WindowTest, ClosingDuringAWaitEndsIt) {
  BoxCapture boxes;  // the exit confirmation takes OK
  struct Waiter : classWindowMessageHook {
    ManualEvent ended;
    std::atomic<int> quit_at_close{-1};  // the quit request as WM_CLOSE passed
    Waiter() : classWindowMessageHook(kHookKindSelecter) {}
    void HandleMessage(classWindow&, uint32_t message, uintptr_t, intptr_t) override {
      if (message == win::WM_CLOSE) quit_at_close = theAppState.quit_request ? 1 : 0;
      if (message == win::WM_DESTROY) ended.Set();
    }
  } waiter;
  ManualEvent registered;
  std::atomic<bool> wait_ended{false};
  std::thread game([&] {
    WindowAddHook(*window, &waiter);
    registered.Set();
    wait_ended = waiter.ended.Wait(60000);
    WindowRemoveHook(*window, &waiter);
  });
  ASSERT_TRUE(registered.Wait(60000));
  HostPostMessage(win::WM_CLOSE, 0, 0);
  EXPECT_EQ(WindowMessageLoop(*window), 0);
  game.join();
  EXPECT_TRUE(wait_ended);
  EXPECT_EQ(waiter.quit_at_close, 1);  // the request is set before the hooks see WM_CLOSE
  EXPECT_TRUE(theAppState.quit_request);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, kExitQuestionText);
}

}  // namespace

// During automatic play a click on the visible text window ends automatic
// play and goes no further (no count, no hook sees it), wherever the game
// is; any other click is an ordinary click.
TEST_F(WindowTest, AClickOnTheTextWindowEndsAutomaticPlay) {
  ASSERT_TRUE(Direct3DStart());
  classScriptEngine& engine = MainScriptEngine;
  window->engine = &engine;
  engine.text_window_layer_number = 10;
  classGraphicLayer* text = LayerCreate(*window->layer_manager, 10);
  ASSERT_NE(text, nullptr);
  LayerSetPosition(*text, 100.0, 300.0);
  text->textRect = SurfaceRect{10, 10, 400, 150};
  struct Case {
    const char* name;
    bool auto_mode;
    bool visible;
    int x, y;
    bool ends_auto;
  } cases[] = {
      {"inside the text window", true, true, 120, 320, true},
      {"at its last pixel", true, true, 499, 449, true},
      {"beside it", true, true, 50, 320, false},
      {"below it", true, true, 120, 450, false},
      {"on a hidden text window", true, false, 120, 320, false},
      {"outside automatic play", false, true, 120, 320, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingHook hook;
    ASSERT_TRUE(WindowAddHook(*window, &hook));
    theAppState.auto_mode = c.auto_mode;
    text->visible = c.visible ? 1 : 0;
    const uint32_t before = window->left_button.count.load();
    Send(win::WM_LBUTTONDOWN, win::MK_LBUTTON, MakeLParam(c.x, c.y));
    EXPECT_EQ(theAppState.auto_mode.load(), c.auto_mode && !c.ends_auto);
    EXPECT_EQ(window->left_button.count.load() - before, c.ends_auto ? 0u : 1u);
    EXPECT_EQ(hook.Count(win::WM_LBUTTONDOWN), c.ends_auto ? 0 : 1);
    WindowRemoveHook(*window, &hook);
  }
  Send(win::WM_LBUTTONUP, 0, 0);
  window->engine = nullptr;
  engine.text_window_layer_number = 0;
}
