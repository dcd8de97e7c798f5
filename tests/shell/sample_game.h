// The sample game in demo/ as a player plays it: zuvorun run headless in a
// game folder made as scripts/demo makes it (the scripts, default.ini, and
// every picture and sound that zuvo_demo_assets makes), driven by input
// lines; the fixture reads back the System.dat it writes and the frames it
// shows at its waits.
#pragma once
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/system_data.h"
#include "graphics/pixels.h"
#include "graphics/surface.h"
#include "platform/frame_png.h"
#include "scratch_dir.h"
#include "tree_files.h"
#include "x_screen.h"

extern char** environ;

namespace sample_game {

namespace fs = std::filesystem;

// The places of the game's buttons and choices on its 1280 x 720 screen.
inline constexpr const char* kStart = "click 640 430\n";
inline constexpr const char* kTitleLoad = "click 640 510\n";
inline constexpr const char* kExit = "click 640 590\n";
inline constexpr const char* kPage = "click 200 300\n";  // a click away from every button: the next page
inline constexpr const char* kStageChoice = "click 400 620\n";
inline constexpr const char* kHillChoice = "click 400 660\n";
inline constexpr const char* kMenu = "rclick 200 300\n";
inline constexpr const char* kMenuSave = "click 640 190\n";
inline constexpr const char* kMenuBack = "click 640 590\n";
inline constexpr const char* kCardOne = "click 360 225\n";
inline constexpr const char* kSkipKey = "key 83\n";

// Where the game's pictures put things (demo/tools/story_assets.cpp).
constexpr uint32_t kHeading = 0xE9D7A8;      // the headings of the menu, log, save and load screens
constexpr uint32_t kSkipBadge = 0xC04040;    // the SKIP badge in the top right corner
constexpr uint32_t kCardPaper = 0xF4F0E4;    // a slot card where no save is shown
constexpr int32_t kRoundHits = 103;          // GlobalFlag: the hits of the last rhythm round
constexpr int32_t kEndingSeen = 110;         // GlobalFlag: 1 the stage ending, 2 the hilltop
constexpr int32_t kStageEndingSeen = 111;    // GlobalFlag: 1 once the stage ending has been seen
constexpr int32_t kHillEndingSeen = 112;     // GlobalFlag: 1 once the hilltop ending has been seen

// Colours of pictures drawn through their masks may be a step off in each
// channel.
inline bool Near(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) return false;
  return true;
}

inline std::string ReadDemoFile(const std::string& name) { return ReadSourceFile(fs::path("demo") / name); }

// How long one run may take before it counts as hung.
constexpr int kPlayGuardSeconds = 480;

class SampleGame : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(MakeDemoGameFolder(dir_.path()), "");
    // The player has chosen text at once and no screen effects, and has
    // played a round before, so that a round that runs shows in its count.
    AppState state;
    state.SetDefaults(nullptr);
    state.text_speed = 0;
    state.TransitionModeSetting = -1;
    state.GlobalFlag[kRoundHits] = 99;
    dir_.Write("System.dat", SystemDataSerialize(state, SystemFontSlots{}));
  }

  // Plays the game with the input lines; false when it did not end with 0.
  // A run that hangs is ended by the guard (a sanitizer build on a loaded
  // machine takes two minutes for the whole tour). Every frame shown is
  // compared with a full redraw of the layers: FrameChecks() gives the
  // frames that differed.
  bool Play(const std::string& input) {
    fs::remove_all(dir_.path() / "frames");
    fs::create_directories(dir_.path() / "frames");
    fs::remove(dir_.path() / "frame_check.log");
    dir_.Write("input.txt", input);
    const fs::path& d = dir_.path();
    const std::string command = "cd '" + d.string() + "' && env ZUVORUN_VIDEO=headless ZUVORUN_BOX_LOG='" +
                                (d / "boxes.log").string() + "' ZUVORUN_FRAMES='" + (d / "frames").string() +
                                "' ZUVORUN_FRAME_CHECK='" + (d / "frame_check.log").string() +
                                "' ZUVORUN_INPUT='" + (d / "input.txt").string() + "' timeout " +
                                std::to_string(kPlayGuardSeconds) + " '" + (BuildFolder() / "zuvorun").string() +
                                "' >'" + (d / "out.log").string() + "' 2>&1";
    return std::system(command.c_str()) == 0;
  }

  // The game's window on a display and the player at it: what it shows
  // and the player's pointer, in the game's own coordinates.
  class WindowPlayer {
   public:
    explicit WindowPlayer(XPlayer& x) : x_(x) {}
    // Waits until `shown` holds, looking at the screen every few
    // milliseconds; false (and Failed() says what was awaited) when it did
    // not come within `limit` (generous by default) or the game ended
    // first.
    bool Until(const std::string& what, const std::function<bool()>& shown,
               std::chrono::seconds limit = std::chrono::seconds(60)) {
      const auto until = std::chrono::steady_clock::now() + limit;
      while (!shown()) {
        if (std::chrono::steady_clock::now() > until || (ended_ && ended_())) {
          failed_ = "not seen: " + what + "; the windows:";
          for (const XShownWindow& w : x_.ShownWindows())
            failed_ += " " + std::to_string(w.width) + "x" + std::to_string(w.height) + "+" + std::to_string(w.x) + "+" +
                       std::to_string(w.y) + (w.override_redirect ? " (pop-up)" : "") + ";";
          return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      return true;
    }
    // The game's window (1280 x 720).
    bool FindWindow() {
      return Until("the game's window", [&] {
        for (const XShownWindow& w : x_.ShownWindows())
          if (!w.override_redirect && w.width == 1280 && w.height == 720) {
            window_ = w;
            return true;
          }
        return false;
      });
    }
    uint32_t Colour(int x, int y) {
      uint32_t c = 0xFFFFFFFFu;
      x_.Colour(window_.x + x, window_.y + y, &c);
      return c;
    }
    std::vector<uint32_t> Picture(int x, int y, int w, int h) { return x_.Picture(window_.x + x, window_.y + y, w, h); }
    // A click of a button (1 left, 3 right, 4 and 5 the wheel) at a point.
    void Click(int x, int y, int button) { x_.Click(window_.x + x, window_.y + y, button); }
    const std::string& Failed() const { return failed_; }
    void WhenEnded(std::function<bool()> ended) { ended_ = std::move(ended); }
    // Whether the game has ended.
    bool Ended() const { return ended_ && ended_(); }

   private:
    XPlayer& x_;
    XShownWindow window_;
    std::string failed_;
    std::function<bool()> ended_;
  };

  // Plays the game in an SDL window on a virtual display of its own, the
  // player's input sent by `play` through the display's own pointer and
  // buttons (false from it: a step it awaited did not come, and the game is
  // ended). false when it did not end with 0; *failed says why when the
  // player could not play it through. Every frame and the window's own
  // picture are compared with a full redraw.
  bool PlayInWindowWith(const std::function<bool(WindowPlayer&)>& play, std::string* failed) {
    fs::remove_all(dir_.path() / "frames");
    fs::create_directories(dir_.path() / "frames");
    fs::remove(dir_.path() / "frame_check.log");
    VirtualDisplay display(1600, 900);
    if (display.Name().empty()) {
      *failed = "no virtual display could be started";
      return false;
    }
    const std::string command = "cd '" + dir_.path().string() + "' && exec timeout " +
                                std::to_string(kPlayGuardSeconds) + " env DISPLAY=" + display.Name() + " " +
                                WindowEnvironment() + " >'" + (dir_.path() / "out.log").string() + "' 2>&1";
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      *failed = "zuvorun could not be started";
      return false;
    }
    int status = -1;
    bool ended = false;
    XPlayer x(display.Name());
    WindowPlayer player(x);
    player.WhenEnded([&] { return ended || (ended = ::waitpid(pid, &status, WNOHANG) == pid); });
    if (!x.Ready()) {
      *failed = "no connection to the display, or no XTest there";
    } else if (!player.FindWindow() || !play(player)) {
      *failed = player.Failed();
    }
    if (!failed->empty() && !ended) ::kill(pid, SIGTERM);  // the guard ends the game with itself
    while (!ended && ::waitpid(pid, &status, 0) != pid) {
    }
    return failed->empty() && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // Plays the game in an SDL window on a virtual display, with no input:
  // the game must end by itself. false when it did not end with 0. Every
  // frame and the window's own picture are compared with a full redraw.
  bool PlayInWindow() {
    fs::remove_all(dir_.path() / "frames");
    fs::create_directories(dir_.path() / "frames");
    fs::remove(dir_.path() / "frame_check.log");
    const fs::path& d = dir_.path();
    const std::string command = "cd '" + d.string() + "' && timeout " + std::to_string(kPlayGuardSeconds) +
                                " xvfb-run -a -s '-screen 0 1600x900x24' env " + WindowEnvironment() + " >'" +
                                (d / "out.log").string() + "' 2>&1";
    return std::system(command.c_str()) == 0;
  }

  // The environment and the program of a run in an SDL window, with every
  // frame and the window's picture checked.
  std::string WindowEnvironment() const {
    const fs::path& d = dir_.path();
    return "ZUVORUN_VIDEO=sdl SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 ZUVORUN_BOX_LOG='" +
           (d / "boxes.log").string() + "' ZUVORUN_FRAMES='" + (d / "frames").string() + "' ZUVORUN_FRAME_CHECK='" +
           (d / "frame_check.log").string() + "' '" + (BuildFolder() / "zuvorun").string() + "'";
  }

  // The frames of the last run that differed from a full redraw, one a
  // line; empty when every frame was right.
  std::string FrameChecks() const { return dir_.Exists("frame_check.log") ? dir_.Read("frame_check.log") : ""; }

  std::unique_ptr<AppState> Saved() {
    auto state = std::make_unique<AppState>();
    state->SetDefaults(nullptr);
    SystemFontSlots fonts;
    const std::string bytes = dir_.Read("System.dat");
    EXPECT_TRUE(SystemDataParse(std::vector<uint8_t>(bytes.begin(), bytes.end()), *state, fonts));
    return state;
  }

  int FrameCount() const {
    int n = 0;
    while (fs::exists(dir_.path() / "frames" / FramePngName(static_cast<uint32_t>(n + 1)))) ++n;
    return n;
  }

  // The frame written at the n-th wait for input (1 = the first).
  std::unique_ptr<classSurface> Frame(int n) {
    auto f = std::make_unique<classSurface>();
    EXPECT_TRUE(f->LoadGraphic("frames/" + FramePngName(static_cast<uint32_t>(n)))) << "frame " << n;
    EXPECT_EQ(f->width, 1280);
    EXPECT_EQ(f->height, 720);
    return f;
  }

  ScratchDir dir_;
};

// A rectangle of the game's screen, its edges included.
struct Area {
  int32_t left, top, right, bottom;  // inclusive
};

// The click-wait icon (32 x 32 at 1170, 674) changes its frame every 500 ms
// of the real clock. The page shown again right after a load has it in
// whichever of its two frames the clock has put it by the time the page is
// drawn again, while a fresh wait shows its first frame; and a machine
// loaded enough writes a wait's frame more than 500 ms after the wait
// began (seen once at wait 13 under a load of 25). The icon is left out of
// the story's frames; the rest of each page is compared. The icon's frames
// and their timing have their own tests on the virtual clock.
inline const std::vector<Area> kWaitIconArea = {{1170 - 1, 674 - 1, 1202 + 1, 706 + 1}};

// Where two frames of the game's 1280 x 720 screen differ: "N pixels in
// (left, top)-(right, bottom)"; empty when they are the same. Pixels in
// the areas `left_out` are not compared.
inline std::string FrameDifference(const std::vector<uint32_t>& expected, const std::vector<uint32_t>& got,
                                   const std::vector<Area>& left_out = {}) {
  constexpr int32_t kWidth = 1280;
  if (expected.size() != got.size()) return "another size";
  size_t n = 0;
  int32_t left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
  for (size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] == got[i]) continue;
    const int32_t x = int32_t(i % kWidth), y = int32_t(i / kWidth);
    if (std::any_of(left_out.begin(), left_out.end(),
                    [&](const Area& a) { return x >= a.left && x <= a.right && y >= a.top && y <= a.bottom; }))
      continue;
    ++n;
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  if (n == 0) return "";
  return std::to_string(n) + " pixels in (" + std::to_string(left) + ", " + std::to_string(top) + ")-(" +
         std::to_string(right) + ", " + std::to_string(bottom) + ")";
}

}  // namespace sample_game
