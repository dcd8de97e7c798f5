// One input file through both backends: in the history view the right
// click opens the pop-up menu, the click beside the menu closes it and does
// nothing else, the wheel scrolls and a click leaves. The headless window
// plays the file; a real SDL window (under a virtual display) gets the same
// lines as SDL events at the moments the headless window would give them.
// The frames the view shows are the same.
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "graphics/pixels.h"
#include "history_scene.h"
#include "platform/present.h"
#include "platform/window.h"
#include "xvfb_child.h"

#if ZUVO_HAVE_SDL2
#include <SDL.h>
#endif

namespace {

// Each line, and when the SDL window gets it: once the view has shown that
// many frames and waits for input, or once the pop-up menu is open.
struct Line {
  const char* text;
  int frames;
  bool menu_open;
};
const Line kLines[] = {
    {"rclick 200 150", 1, false},
    {"click 5 5", 1, true},  // beside the menu
    {"wheel 1", 1, false},
    {"click 5 5", 2, false},
};
constexpr uint32_t kBackground = 0x102030;
constexpr const char* kFramesVariable = "ZUVO_PARITY_FRAMES";

using Frame = std::vector<uint32_t>;
std::vector<Frame> g_frames;
std::atomic<int> g_frame_count{0};

// The frame the window shows after each drawing of the view.
void KeepFrame(classScriptEngine&, int32_t) {
  CriticalSectionGuard lock(LayerLock);
  g_frames.push_back(Pixels(theMainWindow.present_surface));
  g_frame_count = int(g_frames.size());
}

void WriteFrames(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  for (const Frame& f : g_frames) out.write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size() * 4));
}

std::vector<Frame> ReadFrames(const std::string& path, size_t frame_size) {
  std::ifstream in(path, std::ios::binary);
  std::vector<Frame> frames;
  Frame f(frame_size);
  while (in.read(reinterpret_cast<char*>(f.data()), std::streamsize(frame_size * 4))) frames.push_back(f);
  return frames;
}

class HistoryParity : public HistoryScene {
 protected:
  void SetUp() override {
    HistoryScene::SetUp();
    g_frames.clear();
    g_frame_count = 0;
    HistoryViewShown = KeepFrame;
    classGraphicLayer* background = LayerCreate(Layers(), 1);
    background->image.Create(640, 480, 32);
    SetPixels(background->image, std::vector<uint32_t>(640 * 480, kBackground));
    LayerSetVisible(*background, 1);
    Page("A");
    Page("BCD");  // (the test rasteriser draws every character alike)
  }
  static std::string Input() {
    std::string input;
    for (const Line& l : kLines) input += std::string(l.text) + "\n";
    return input;
  }
  void RunView() {
    ASSERT_TRUE(run.RunText("HistoryMode()\n"));
    StopUi();
    EXPECT_FALSE(theAppState.quit_request.load());  // the view was left by the last click
  }
#if ZUVO_HAVE_SDL2
  // Gives the SDL window each line as SDL events, when the line is due.
  static void Feed(const std::atomic<bool>& done) {
    for (const Line& l : kLines) {
      while (!done.load() && !Due(l)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (done.load()) return;
      const InputScript script = ParseInputScript(l.text);
      const PictureArea area = PresenterPictureArea();
      for (const HostMessage& m : InputEventMessages(script.events.at(0), area, 640, 480)) Push(m);
    }
  }
  static bool Due(const Line& l) {
    if (g_frame_count.load() < l.frames) return false;
    if (l.menu_open) return theMainWindow.in_menu.load();
    return !theMainWindow.in_menu.load() && WindowHasHookKind(theMainWindow, kHookKindSelecter);
  }
  static void Push(const HostMessage& m) {
    SDL_Event e{};
    const int x = LParamX(m.lParam), y = LParamY(m.lParam);
    switch (m.message) {
      case win::WM_MOUSEMOVE:
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        break;
      case win::WM_LBUTTONDOWN:
      case win::WM_LBUTTONUP:
      case win::WM_RBUTTONDOWN:
      case win::WM_RBUTTONUP: {
        const bool down = m.message == win::WM_LBUTTONDOWN || m.message == win::WM_RBUTTONDOWN;
        const bool left = m.message == win::WM_LBUTTONDOWN || m.message == win::WM_LBUTTONUP;
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = left ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        break;
      }
      case win::WM_MOUSEWHEEL:
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = WheelDelta(m.wParam) / win::WHEEL_DELTA;
        break;
      default:
        ADD_FAILURE() << "no SDL event for message " << m.message;
        return;
    }
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
#endif
};

TEST_F(HistoryParity, TheSameInputGivesTheSameFramesInBothBackends) {
  if (InXvfbChild()) {
#if ZUVO_HAVE_SDL2
    XvfbChildStarted();
    video_backend = VideoBackendKind::kSdl;
    StartUi();
    std::atomic<bool> done{false};
    std::thread feeder([&] { Feed(done); });
    RunView();
    done = true;
    feeder.join();
    WriteFrames(std::getenv(kFramesVariable));
#endif
    return;
  }
  StartUi(Input());
  RunView();
  // Page BCD, then page A after the wheel: the click that closed the menu did
  // not leave the view.
  ASSERT_EQ(g_frames.size(), 2u);
  EXPECT_NE(g_frames[0], g_frames[1]);
  const std::vector<Frame> headless = g_frames;

  const std::string path = (run.dir().path() / "sdl-frames.raw").string();
  RunUnderXvfb("HistoryParity.TheSameInputGivesTheSameFramesInBothBackends", "",
               std::string(kFramesVariable) + "='" + path + "'");
  if (IsSkipped() || HasFailure()) return;
  const std::vector<Frame> sdl = ReadFrames(path, headless[0].size());
  ASSERT_EQ(sdl.size(), headless.size());
  for (size_t i = 0; i < sdl.size(); ++i) EXPECT_TRUE(sdl[i] == headless[i]) << "frame " << i;
}

}  // namespace
