// The window layer on the headless backend: the message loop, sends from
// another thread, timers, key state, the input file and the frame files.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/menu.h"
#include "platform/present.h"
#include "platform/window.h"
#include "scratch_dir.h"

namespace {

constexpr uint32_t kMsgDouble = win::WM_APP + 1;

// The engine's side: a window procedure that records what it sees.
class HeadlessWindowTest : public ::testing::Test {
 protected:
  void Start(int width = 640, int height = 480) {
    ASSERT_TRUE(VideoInit(VideoBackendKind::kHeadless));
    EXPECT_STREQ(VideoBackendName(), "headless");
    HostSetWindowProc([this](uint32_t message, uintptr_t wParam, intptr_t lParam) -> intptr_t {
      seen.push_back({message, wParam, lParam});
      proc_thread = std::this_thread::get_id();
      if (message == kMsgDouble) return static_cast<intptr_t>(wParam * 2);
      return 0;
    });
    HostWindowDesc d;
    d.client_width = width;
    d.client_height = height;
    d.caption = "\x83\x51\x81\x5B\x83\x80";  // ゲーム
    ASSERT_TRUE(HostWindowCreate(d));
    ASSERT_TRUE(PresenterCreate(width, height));
  }
  void TearDown() override {
    VideoQuit();
    unsetenv("ZUVORUN_INPUT");
    unsetenv("ZUVORUN_FRAMES");
  }
  void PumpAll() {
    HostMessage m;
    while (HostPeekMessage(&m)) HostDispatchMessage(m);
  }
  // The messages seen since the last call, without the ones named.
  std::vector<HostMessage> Take(std::initializer_list<uint32_t> ignore = {win::WM_SIZE, win::WM_CREATE}) {
    std::vector<HostMessage> out;
    for (const auto& m : seen)
      if (std::find(ignore.begin(), ignore.end(), m.message) == ignore.end()) out.push_back(m);
    seen.clear();
    return out;
  }
  static std::vector<uint32_t> Messages(const std::vector<HostMessage>& ms) {
    std::vector<uint32_t> out;
    for (const auto& m : ms) out.push_back(m.message);
    return out;
  }

  std::vector<HostMessage> seen;
  std::thread::id proc_thread;
};

TEST_F(HeadlessWindowTest, CreateAndDestroyGoThroughTheWindowProcedure) {
  Start();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].message, win::WM_CREATE);
  EXPECT_EQ(HostWindowCaption(), "\x83\x51\x81\x5B\x83\x80");
  PumpAll();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].message, win::WM_SIZE);
  EXPECT_EQ(LParamX(seen[1].lParam), 640);
  EXPECT_EQ(LParamY(seen[1].lParam), 480);
  seen.clear();

  HostWindowShow(true);
  PumpAll();
  EXPECT_EQ(Messages(Take()),
            (std::vector<uint32_t>{win::WM_ACTIVATEAPP, win::WM_ACTIVATE, win::WM_SETFOCUS, win::WM_PAINT}));
  EXPECT_TRUE(HostWindowIsVisible());
  HostWindowShowCursor(false);
  EXPECT_FALSE(HostWindowCursorShown());
  HostWindowSetCaption("\x83\x5E\x83\x43\x83\x67\x83\x8B");  // タイトル
  EXPECT_EQ(HostWindowCaption(), "\x83\x5E\x83\x43\x83\x67\x83\x8B");
  HostWindowSetClientSize(800, 600);
  int w = 0, h = 0;
  HostWindowGetClientSize(&w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);

  HostWindowDestroy();
  EXPECT_FALSE(HostWindowExists());
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().message, win::WM_DESTROY);
}

TEST_F(HeadlessWindowTest, PostedMessagesComeInOrderAndQuitEndsTheLoop) {
  Start();
  PumpAll();
  seen.clear();
  EXPECT_TRUE(HostPostMessage(win::WM_APP + 5, 1, 2));
  EXPECT_TRUE(HostPostMessage(win::WM_APP + 6, 3, 4));
  HostPostQuitMessage(7);
  EXPECT_TRUE(HostPostMessage(win::WM_APP + 7, 0, 0));  // still before WM_QUIT
  std::vector<uint32_t> got;
  HostMessage m;
  while (HostPeekMessage(&m)) got.push_back(m.message);
  EXPECT_EQ(got, (std::vector<uint32_t>{win::WM_APP + 5, win::WM_APP + 6, win::WM_APP + 7, win::WM_QUIT}));
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_TRUE(HostMessageLoopEnded());
  EXPECT_FALSE(HostPostMessage(win::WM_APP + 8, 0, 0));
}

TEST_F(HeadlessWindowTest, BlockingSendIsAnsweredByTheLoop) {
  Start();
  std::atomic<bool> done{false};
  intptr_t answer = 0;
  std::thread game([&] {
    answer = HostSendMessage(kMsgDouble, 21, 0);
    done = true;
  });
  while (!done) {
    PumpAll();
    std::this_thread::yield();
  }
  game.join();
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(proc_thread, std::this_thread::get_id());  // answered on the UI thread
  // On the UI thread a send calls the procedure at once.
  EXPECT_EQ(HostSendMessage(kMsgDouble, 5, 0), 10);
}

TEST_F(HeadlessWindowTest, SendAfterTheLoopEndedAnswersZeroAtOnce) {
  Start();
  HostPostQuitMessage(0);
  HostMessage m;
  while (HostPeekMessage(&m)) {
  }
  ASSERT_TRUE(HostMessageLoopEnded());
  seen.clear();
  intptr_t answer = -1;
  std::thread game([&] { answer = HostSendMessage(kMsgDouble, 21, 0); });
  game.join();
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(HostSendMessage(kMsgDouble, 5, 0), 0);
  EXPECT_TRUE(seen.empty());
}

TEST_F(HeadlessWindowTest, SendWaitingWhenTheLoopEndsAnswersZero) {
  Start();
  std::atomic<bool> sending{false};
  intptr_t answer = -1;
  std::thread game([&] {
    sending = true;
    answer = HostSendMessage(kMsgDouble, 21, 0);
  });
  while (!sending) std::this_thread::yield();
  VideoQuit();  // whether the send is queued yet or not, it must come back
  game.join();
  EXPECT_EQ(answer, 0);
  for (const auto& m : seen) EXPECT_NE(m.message, kMsgDouble);
}

TEST_F(HeadlessWindowTest, TimersFireOnceAPeriodWithoutPilingUp) {
  VirtualClock clock(1000);
  Start();
  PumpAll();
  seen.clear();
  HostSetTimer(3, 100);
  PumpAll();
  clock.Advance(99);
  PumpAll();
  EXPECT_TRUE(Take().empty());
  clock.Advance(1);
  PumpAll();
  auto got = Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, win::WM_TIMER);
  EXPECT_EQ(got[0].wParam, 3u);
  clock.Advance(1000);
  PumpAll();
  EXPECT_EQ(Take().size(), 1u);
  HostKillTimer(3);
  clock.Advance(1000);
  PumpAll();
  EXPECT_TRUE(Take().empty());
}

// A press released before the next read is still seen once; a held key
// answers on every read; a key that went down and up was seen by then.
TEST_F(HeadlessWindowTest, AsyncKeyStateSeesAPressReleasedBetweenReads) {
  Start();
  auto press = [](uint32_t vk, bool down) {
    HostPostMessage(down ? win::WM_KEYDOWN : win::WM_KEYUP, vk, KeyMessageLParam(0, false, !down, false));
  };
  EXPECT_FALSE(HostAsyncKeyState('X'));
  press('X', true);
  press('X', false);
  PumpAll();
  EXPECT_FALSE(HostKeyIsDown('X'));
  EXPECT_TRUE(HostAsyncKeyState('X'));
  EXPECT_FALSE(HostAsyncKeyState('X'));
  press('Z', true);
  PumpAll();
  EXPECT_TRUE(HostAsyncKeyState('Z'));
  EXPECT_TRUE(HostAsyncKeyState('Z'));
  EXPECT_FALSE(HostAsyncKeyState('X'));
  press('Z', false);
  PumpAll();
  EXPECT_FALSE(HostAsyncKeyState('Z'));
  EXPECT_FALSE(HostAsyncKeyState(0x1FF));
}

TEST_F(HeadlessWindowTest, KeyStateAndPointerFollowTheTakenMessages) {
  Start();
  HostPostMessage(win::WM_KEYDOWN, win::VK_SHIFT, KeyMessageLParam(0, false, false, false));
  HostPostMessage(win::WM_LBUTTONDOWN, win::MK_LBUTTON, MakeLParam(12, 34));
  PumpAll();
  EXPECT_TRUE(HostKeyIsDown(win::VK_SHIFT));
  EXPECT_TRUE(HostKeyIsDown(win::VK_LSHIFT));
  EXPECT_TRUE(HostKeyIsDown(win::VK_LBUTTON));
  EXPECT_FALSE(HostKeyIsDown(win::VK_CONTROL));
  EXPECT_EQ(MouseKeyFlags(), win::MK_LBUTTON | win::MK_SHIFT);
  int x = 0, y = 0;
  HostGetCursorPos(&x, &y);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 34);
  HostPostMessage(win::WM_KEYUP, win::VK_SHIFT, KeyMessageLParam(0, false, true, false));
  HostPostMessage(win::WM_LBUTTONUP, 0, MakeLParam(12, 34));
  PumpAll();
  EXPECT_FALSE(HostKeyIsDown(win::VK_SHIFT));
  EXPECT_FALSE(HostKeyIsDown(win::VK_LBUTTON));
}

TEST_F(HeadlessWindowTest, InputFileIsPlayedOneEventPerWait) {
  ScratchDir dir;
  dir.Write("input.txt",
            "# test run\n"
            "move 5 6\n"
            "click 10 20\n"
            "wait 500\n"
            "key RETURN\n"
            "nonsense here\n"
            "wheel -1\n"
            "menu 40010\n"
            "close\n");
  setenv("ZUVORUN_INPUT", (dir.path() / "input.txt").c_str(), 1);
  VirtualClock clock(0);
  Start();
  PumpAll();
  seen.clear();

  HostInputWaitStart();  // the move comes with the click
  HostInputWaitPoll();   // nothing more while the click is still queued
  PumpAll();
  auto got = Take();
  EXPECT_EQ(Messages(got), (std::vector<uint32_t>{win::WM_MOUSEMOVE, win::WM_MOUSEMOVE, win::WM_LBUTTONDOWN,
                                                  win::WM_LBUTTONUP}));
  EXPECT_EQ(got[0].lParam, MakeLParam(5, 6));
  EXPECT_EQ(got[2].lParam, MakeLParam(10, 20));

  // A wait that ignored the click gets the next event: the key, once 500 ms
  // have passed. Until then nothing comes, and a new wait keeps the pause.
  HostInputWaitPoll();
  clock.Advance(300);
  HostInputWaitStart();
  HostInputWaitPoll();
  clock.Advance(199);
  HostInputWaitPoll();
  PumpAll();
  EXPECT_TRUE(Take().empty());
  clock.Advance(1);
  HostInputWaitPoll();
  PumpAll();
  got = Take();
  ASSERT_EQ(Messages(got), (std::vector<uint32_t>{win::WM_KEYDOWN, win::WM_KEYUP}));
  EXPECT_EQ(got[0].wParam, win::VK_RETURN);
  EXPECT_EQ(static_cast<uint32_t>(got[0].lParam) & 0x40000000u, 0u);

  HostInputWaitStart();
  PumpAll();
  got = Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, win::WM_MOUSEWHEEL);
  EXPECT_EQ(WheelDelta(got[0].wParam), -120);
  EXPECT_EQ(got[0].lParam, MakeLParam(320, 240));

  HostInputWaitStart();
  PumpAll();
  got = Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, win::WM_COMMAND);
  EXPECT_EQ(got[0].wParam, 40010u);

  // The file's close, then closing again at every wait: the file is used up.
  for (int i = 0; i < 3; ++i) {
    HostInputWaitStart();
    PumpAll();
    EXPECT_EQ(Messages(Take()), std::vector<uint32_t>{win::WM_CLOSE});
  }
}

// The window handles an event before the waiting game thread wakes to it.
// A wait that the event answered, polled in between, gets nothing more: the
// next line is the next wait's. One the event did not answer gets the next.
TEST_F(HeadlessWindowTest, AnAnsweredWaitIsNotGivenTheNextEventByItsPoll) {
  ScratchDir dir;
  dir.Write("input.txt", "click 10 20\nkey RETURN\nwheel 1\n");
  setenv("ZUVORUN_INPUT", (dir.path() / "input.txt").c_str(), 1);
  Start();
  PumpAll();
  seen.clear();

  HostInputWaitStart();
  PumpAll();  // the click is taken and handled: it answers the wait
  EXPECT_EQ(Messages(Take()), (std::vector<uint32_t>{win::WM_MOUSEMOVE, win::WM_LBUTTONDOWN, win::WM_LBUTTONUP}));
  HostInputWaitPoll([] { return true; });
  PumpAll();
  EXPECT_TRUE(Take().empty());

  HostInputWaitStart();  // the next wait: the key, which it ignores
  PumpAll();
  EXPECT_EQ(Messages(Take()), (std::vector<uint32_t>{win::WM_KEYDOWN, win::WM_KEYUP}));
  HostInputWaitPoll([] { return false; });
  PumpAll();
  EXPECT_EQ(Messages(Take()), (std::vector<uint32_t>{win::WM_MOUSEWHEEL}));
}

TEST_F(HeadlessWindowTest, UnreadableInputFileClosesAtTheFirstWait) {
  setenv("ZUVORUN_INPUT", "/nonexistent/zuvorun-input.txt", 1);
  Start();
  PumpAll();
  seen.clear();
  HostInputWaitStart();
  PumpAll();
  EXPECT_EQ(Messages(Take()), std::vector<uint32_t>{win::WM_CLOSE});
}

TEST_F(HeadlessWindowTest, WithoutAnInputFileAThousandCentreClicksThenClose) {
  Start(800, 600);
  PumpAll();
  seen.clear();
  int clicks = 0;
  for (int i = 0; i < 1000; ++i) {
    HostInputWaitStart();
    PumpAll();
    for (const auto& m : Take()) {
      if (m.message != win::WM_LBUTTONDOWN) continue;
      ++clicks;
      EXPECT_EQ(m.lParam, MakeLParam(400, 300));
    }
  }
  EXPECT_EQ(clicks, 1000);
  HostInputWaitStart();
  PumpAll();
  EXPECT_EQ(Messages(Take()), std::vector<uint32_t>{win::WM_CLOSE});
}

TEST_F(HeadlessWindowTest, DisplayModesDesktopAndProcessor) {
  Start();
  std::vector<DisplayMode> modes = HostDisplayModes();
  ASSERT_FALSE(modes.empty());
  for (size_t i = 1; i < modes.size(); ++i) {
    bool ascending = modes[i - 1].width < modes[i].width ||
                     (modes[i - 1].width == modes[i].width && modes[i - 1].height < modes[i].height);
    EXPECT_TRUE(ascending) << i;
  }
  DisplayMode desktop = HostDesktopMode();
  EXPECT_EQ(desktop.width, 1920);
  EXPECT_EQ(desktop.height, 1080);
  EXPECT_EQ(desktop.bits_per_pixel, 32);
  int w = 0, h = 0;
  HostUsableDesktopSize(&w, &h);
  EXPECT_EQ(w, 1920);
  EXPECT_LT(h, 1080);
#if defined(__x86_64__)
  EXPECT_TRUE(HostCpuHasMmx());
#endif
}

// Reads a PNG as top-down 0x00RRGGBB pixels.
std::vector<uint32_t> ReadPng(const std::string& path, int* width, int* height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  std::vector<uint32_t> out(rgb.size() / 3);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = (uint32_t{rgb[3 * i]} << 16) | (uint32_t{rgb[3 * i + 1]} << 8) | rgb[3 * i + 2];
  return out;
}

TEST_F(HeadlessWindowTest, FramesAreWrittenAtEveryWaitAndAtExit) {
  ScratchDir dir;
  setenv("ZUVORUN_FRAMES", (dir.path() / "frames").c_str(), 1);
  Start(3, 2);
  // Game screen, top-down: red green blue / white black grey.
  const uint32_t top[3] = {0xFF0000, 0x00FF00, 0x0000FF};
  const uint32_t bottom[3] = {0xFFFFFF, 0x000000, 0x808080};
  std::vector<uint32_t> frame(6);  // stored bottom-up
  for (int x = 0; x < 3; ++x) {
    frame[static_cast<size_t>(x)] = bottom[x];
    frame[static_cast<size_t>(3 + x)] = top[x];
  }
  PresenterUploadRect(frame, {0, 0, 3, 2});
  HostInputWaitStart();

  int w = 0, h = 0;
  std::vector<uint32_t> png = ReadPng((dir.path() / "frames" / "frame_00001.png").string(), &w, &h);
  ASSERT_EQ(w, 3);
  ASSERT_EQ(h, 2);
  EXPECT_EQ(png, (std::vector<uint32_t>{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080}));

  frame[3] = 0x123456;  // top-left
  PresenterUploadRect(frame, {0, 0, 1, 1});
  VideoQuit();  // the exit frame
  png = ReadPng((dir.path() / "frames" / "frame_00002.png").string(), &w, &h);
  ASSERT_EQ(png.size(), 6u);
  EXPECT_EQ(png[0], 0x123456u);
  EXPECT_FALSE(dir.Exists("frames/frame_00003.png"));
}

}  // namespace

namespace {

// A pop-up level of 60 items (ids 101-160): 1,200 pixels of rows, taller
// than the headless desktop's 1,040 usable ones.
PopupMenuPtr TallMenu() {
  PopupMenuPtr menu = MenuCreate();
  for (uint32_t i = 1; i <= 60; ++i) MenuAppend(*menu, 100 + i, "face " + std::to_string(i));
  return menu;
}

std::string Repeat(const std::string& line, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += line;
  return out;
}

}  // namespace

// The headless menu is laid out on the desktop as the SDL one: a level
// taller than the screen shows the rows that fit, and its last item is
// reached by the keys and the wheel a player would use.
TEST_F(HeadlessWindowTest, TheLastItemOfALevelTallerThanTheScreenIsReachedByKeysAndWheel) {
  struct Case {
    const char* what;
    std::string input;
    uint32_t chosen;
  } cases[] = {
      {"scrolled out of view, it cannot be clicked", "menu 160\n", 0},
      {"Down to it, then Return", Repeat("key DOWN\n", 60) + "key RETURN\n", 160},
      {"Up wraps to it, then Return", "key UP\nkey RETURN\n", 160},
      {"the wheel over the menu brings it into view", "wheel -4 20 20\nmenu 160\n", 160},
      {"the wheel away from the menu scrolls it too", "wheel -4\nmenu 160\n", 160},
      {"the wheel back up hides it again", "wheel -4\nwheel 4\nmenu 160\n", 0},
      {"Escape closes the menu", "key ESCAPE\nmenu 101\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.Write("input.txt", c.input);
    setenv("ZUVORUN_INPUT", (dir.path() / "input.txt").c_str(), 1);
    Start();
    PumpAll();
    EXPECT_EQ(HostTrackPopupMenu(TallMenu(), 10, 10), c.chosen);
    VideoQuit();
  }
}
