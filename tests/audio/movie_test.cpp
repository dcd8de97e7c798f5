// Movies: a file made by the test plays over the main window's picture,
// its sound reaches the sound device, a click ends a skippable one, and the
// player is a movie hook of the window only while it plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "audio/movie.h"
#include "base/app_state.h"
#include "base/archive.h"
#include "base/zvc_builder.h"
#include "platform/audio_device.h"
#include "platform/clock.h"
#include "platform/movie_decoder.h"
#include "platform/msgbox.h"
#include "scratch_dir.h"
#include "shell/main_window.h"

namespace {

// The fixture's picture is 32 by 24, filled with kBefore so a test can tell whether a movie frame
// was drawn over it.
constexpr int32_t kW = 32, kH = 24;
constexpr uint32_t kBefore = 0x00123456;

// Compares the low three bytes channel by channel, allowing 12 each way: 0xF4 against 0xFF passes
// with 11, 0xF0 fails with 15.
bool Near(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 12) return false;
  return true;
}

// hooked and held start true and are ANDed on each frame, so a single frame without the movie hook
// or the drawing hold leaves them false; extra lets a test act on a chosen frame.
struct Seen {
  uint32_t frames = 0;
  bool hooked = true;
  bool held = true;
  uint32_t first_pixel = 0;
  std::function<void(classWindow&, uint32_t)> extra;
};
// Points at the fixture's Seen only between SetUp and TearDown; OnFrame ignores frames while it is
// null.
Seen* g_seen = nullptr;

void OnFrame(classWindow& w, uint32_t frame) {
  if (!g_seen) return;
  ++g_seen->frames;
  g_seen->hooked = g_seen->hooked && WindowHasHookKind(w, kHookKindMovie);
  g_seen->held = g_seen->held && w.drawing_held.load();
  const classSurface& s = w.present_surface;
  // Rows are stored bottom-up, so the first pixel of the last row is the top left; Pixel applies
  // the same flip.
  g_seen->first_pixel = s.colourBits[(s.height - 1) * s.width];  // top left
  if (g_seen->extra) g_seen->extra(w, frame);
}

class MovieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without the decoder the test is skipped before any global state is touched, so TearDown has
    // nothing of this test to undo.
    if (!MovieDecoderAvailable()) GTEST_SKIP() << "built without the movie decoder";
    ArchiveResetForTests();
    ASSERT_TRUE(AudioDeviceOpen(AudioDeviceKind::kHeadless));
    AudioHeadlessClearCallLog();
    classMainWindow& w = theMainWindow;
    w.present_surface.Create(kW, kH, 32);
    std::fill(w.present_surface.colourBits, w.present_surface.colourBits + kW * kH, kBefore);
    w.drawing_held = false;
    w.cursor_hidden = false;
    Movie.volume = 1000;
    MovieVolumeLogFlag = false;
    g_seen = &seen;
    MovieFrameHook = OnFrame;
    // red.avi is ten frames, one second; long.avi is fifty frames, so a test can tell a movie cut
    // short from one played out.
    ASSERT_TRUE(MovieWriteSolid((dir.path() / "red.avi").string(), kW, kH, 10, 10, 0xFF0000, true));
    ASSERT_TRUE(MovieWriteSolid((dir.path() / "long.avi").string(), kW, kH, 50, 10, 0x0000FF, true));
  }
  void TearDown() override {
    ArchiveResetForTests();
    // The hook and g_seen are cleared before the surface is released, so nothing later can write a
    // frame into a freed surface.
    MovieFrameHook = nullptr;
    g_seen = nullptr;
    Movie.volume = 1000;
    theMainWindow.present_surface.Release();
    AudioHeadlessSetMixdown(false);
    AudioHeadlessTakeMixdown();
    AudioDeviceClose();
  }
  uint32_t Pixel(int32_t x, int32_t y) const {
    const classSurface& s = theMainWindow.present_surface;
    return s.colourBits[(s.height - 1 - y) * s.width + x];
  }
  VirtualClock clock{1000};
  ScratchDir dir;
  BoxCapture boxes;
  Seen seen;
};

TEST_F(MovieTest, PlaysItsFramesAndSoundWhileHooked) {
  AudioHeadlessSetMixdown(true);
  const uint32_t start = clock.Now();
  // Play returns only after the movie and its fade are over, so the frame count, the hook flags
  // and the clock can be checked straight after it.
  EXPECT_TRUE(Movie.Play(theMainWindow, "RED.AVI", false));
  EXPECT_EQ(seen.frames, 10u);
  EXPECT_TRUE(seen.hooked);
  EXPECT_TRUE(seen.held);  // the layers are not rendered over it
  EXPECT_TRUE(Near(seen.first_pixel, 0xFF0000)) << std::hex << seen.first_pixel;
  EXPECT_TRUE(Near(Pixel(kW - 1, kH - 1), 0xFF0000)) << std::hex << Pixel(kW - 1, kH - 1);
  // A second of movie and the 500 ms fade.
  EXPECT_GE(clock.Now() - start, 1000u + 500u);
  // Afterwards the window has no movie hook, the drawing hold is lifted and no graph generation or
  // playing flag is left set.
  EXPECT_FALSE(WindowHasHookKind(theMainWindow, kHookKindMovie));
  EXPECT_FALSE(theMainWindow.drawing_held.load());
  EXPECT_EQ(MovieGraphGeneration(), 0u);
  EXPECT_EQ(MoviePlaying.load(), 0);
  const std::vector<int16_t> mix = AudioHeadlessTakeMixdown();
  int32_t peak = 0;
  for (int16_t s : mix) peak = std::max(peak, std::abs(static_cast<int32_t>(s)));
  // Half the tone's level, so quiet decoding still passes but silence does not.
  EXPECT_GT(peak, 6000);  // the tone at about 12,000
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(MovieTest, AClickEndsOnlyASkippableMovie) {
  struct Case {
    bool skippable;
    uint32_t message;
    bool ends_early;
  };
  // A left click or a key press ends a skippable movie; a right click never does, and an
  // unskippable one plays all fifty frames whatever arrives.
  for (const Case c : {Case{true, win::WM_LBUTTONDOWN, true}, Case{true, win::WM_KEYDOWN, true},
                       Case{false, win::WM_LBUTTONDOWN, false}, Case{false, win::WM_KEYDOWN, false},
                       Case{true, win::WM_RBUTTONDOWN, false}}) {
    SCOPED_TRACE(testing::Message() << c.skippable << " " << c.message);
    seen = Seen{};
    seen.extra = [&](classWindow& w, uint32_t frame) {
      // The message goes through the window's hooks on frame 2, as a real click would reach the
      // movie's hook.
      if (frame == 2) WindowNotifyHooks(w, c.message, 0, 0);
    };
    EXPECT_TRUE(Movie.Play(theMainWindow, "long.avi", c.skippable));
    if (c.ends_early) {
      EXPECT_LT(seen.frames, 12u);  // the frames of the 500 ms fade at most
    } else {
      EXPECT_EQ(seen.frames, 50u);
    }
    // Whether it ended early or not, the last frame shown stays on the picture.
    EXPECT_TRUE(Near(Pixel(0, 0), 0x0000FF));
    EXPECT_FALSE(WindowHasHookKind(theMainWindow, kHookKindMovie));
  }
}

TEST_F(MovieTest, ARequestToLeaveEndsIt) {
  seen.extra = [&](classWindow&, uint32_t frame) {
    // A load request raised during playback ends the movie early; the test clears it after Play so
    // later tests do not see it.
    if (frame == 2) theAppState.load_request = true;
  };
  EXPECT_TRUE(Movie.Play(theMainWindow, "long.avi", false));
  theAppState.load_request = false;
  EXPECT_LT(seen.frames, 12u);
}

TEST_F(MovieTest, AFileThatCannotPlayShowsTheDecoderBox) {
  // 600 bytes of 'x' make a file that exists but is no movie; a missing file must give the same
  // single decoder box.
  dir.Write("junk.avi", std::string(600, 'x'));
  for (const char* name : {"missing.avi", "junk.avi"}) {
    SCOPED_TRACE(name);
    boxes.Clear();
    EXPECT_FALSE(Movie.Play(theMainWindow, name, true));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "Error");
    EXPECT_EQ(boxes.Boxes()[0].text, "DirectShow VideoDecoderError");
    // A failed play leaves the picture exactly as it was, with no hook and no graph left behind.
    EXPECT_EQ(Pixel(0, 0), kBefore);
    EXPECT_FALSE(WindowHasHookKind(theMainWindow, kHookKindMovie));
    EXPECT_EQ(MovieGraphGeneration(), 0u);
  }
}

TEST_F(MovieTest, AMovieInsideAnArchivePlaysBeforeTheLooseFile) {
  // The archive holds a red movie after another member; the folder holds a
  // blue one of the same name.
  const std::string red = dir.Read("red.avi");
  ASSERT_FALSE(red.empty());
  // The archive member uses a backslash path and is looked up case-insensitively; the loose blue
  // file of the same name must lose, so fifty frames or blue pixels would mean the archive was
  // skipped.
  dir.Write("data01.zvc", BuildZvc({{"other.bin", std::string(333, 'o')}, {"mov\\inside.avi", red}}).bytes);
  dir.Write("mov/inside.avi", dir.Read("long.avi"));
  EXPECT_TRUE(Movie.Play(theMainWindow, "MOV\\INSIDE.AVI", false));
  EXPECT_EQ(seen.frames, 10u);
  EXPECT_TRUE(Near(Pixel(kW - 1, kH - 1), 0xFF0000)) << std::hex << Pixel(kW - 1, kH - 1);
  EXPECT_TRUE(boxes.Boxes().empty());
}

// Each text names red.avi or a network address; zero frames and the decoder box show that nothing
// it names was opened.
TEST_F(MovieTest, AMovieNamingOtherFilesOrProtocolsIsRefused) {
  // Each of these would play red.avi (or reach the network) if the decoder
  // opened what the file names.
  struct Case {
    const char* name;
    const char* text;
  };
  for (const Case c : {
           Case{"list.avi", "ffconcat version 1.0\nfile red.avi\n"},
           Case{"list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:1.0,\nred.avi\n#EXT-X-ENDLIST\n"},
           Case{"net.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:1.0,\nhttp://127.0.0.1:9/red.avi\n"
                            "#EXT-X-ENDLIST\n"},
       }) {
    SCOPED_TRACE(c.name);
    seen = Seen{};
    boxes.Clear();
    dir.Write(c.name, std::string(c.text));
    EXPECT_FALSE(Movie.Play(theMainWindow, c.name, true));
    EXPECT_EQ(seen.frames, 0u);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "DirectShow VideoDecoderError");
    EXPECT_EQ(Pixel(0, 0), kBefore);
  }
}

TEST_F(MovieTest, SilentAtVolumeZeroThroughTheFade) {
  Movie.volume = 0;
  AudioHeadlessSetMixdown(true);
  theMainWindow.drawing_held = true;  // a held screen stays held
  EXPECT_TRUE(Movie.Play(theMainWindow, "red.avi", false));
  EXPECT_TRUE(theMainWindow.drawing_held.load());
  theMainWindow.drawing_held = false;
  EXPECT_EQ(seen.frames, 10u);
  std::vector<std::string> volumes;
  for (const std::string& line : AudioHeadlessCallLog())
    if (line.find(" volume ") != std::string::npos) volumes.push_back(line.substr(line.find(" volume ")));
  // Volume 0 is set at the start, at each of the ten fade steps and at the end, and each time as
  // -10000.
  ASSERT_EQ(volumes.size(), 12u);  // the start, ten fade steps and the end
  for (const std::string& v : volumes) EXPECT_EQ(v, " volume -10000");
  for (int16_t s : AudioHeadlessTakeMixdown()) ASSERT_EQ(s, 0);
}

TEST(MovieVolume, Attenuation) {
  struct Case {
    int32_t volume;
    bool log;
    int32_t attenuation;
  };
  // Worked from the table: on the log scale each factor of ten below 1000 adds -3333, so 100 gives
  // -3333 and 1 gives -10000; on the linear scale 500 gives (500 - 1000) * 10 = -5000; 0 or less
  // gives -10000 and more than 1000 gives 0.
  for (const Case c : {Case{1000, true, 0}, Case{100, true, -3333}, Case{10, true, -6666}, Case{1, true, -10000},
                       Case{500, false, -5000}, Case{1000, false, 0}, Case{0, true, -10000}, Case{0, false, -10000},
                       Case{-5, true, -10000}, Case{-5, false, -10000}, Case{2000, false, 0}, Case{5000, true, 0}}) {
    SCOPED_TRACE(testing::Message() << c.volume << " " << c.log);
    EXPECT_EQ(MovieVolumeAttenuation(c.volume, c.log), c.attenuation);
  }
}

TEST_F(MovieTest, BackToBackMoviesKeepTheirOwnGraphs) {
  // A late release of the first movie's graph leaves the second one's.
  const uintptr_t first = MovieInit();
  ASSERT_NE(first, 0u);
  MovieRelease(first);
  const uintptr_t second = MovieInit();
  EXPECT_NE(second, first);
  MovieRelease(first);
  EXPECT_EQ(MovieGraphGeneration(), second);
  MovieRelease(second);
  EXPECT_EQ(MovieGraphGeneration(), 0u);

  // Two movies in a row; while the second plays, the first's release
  // arrives: the second still plays every frame.
  uintptr_t generation_of_first = 0;
  seen.extra = [&](classWindow&, uint32_t) { generation_of_first = MovieGraphGeneration(); };
  EXPECT_TRUE(Movie.Play(theMainWindow, "red.avi", false));
  ASSERT_NE(generation_of_first, 0u);
  seen = Seen{};
  seen.extra = [&](classWindow&, uint32_t frame) {
    // The first movie's late release arrives while the second plays and must not stop it: all
    // fifty frames are still expected.
    if (frame == 1) MovieRelease(generation_of_first);
  };
  // Playing shows the cursor only if it was shown before; a hidden cursor must stay hidden.
  theMainWindow.cursor_hidden = true;  // hidden before: hidden after
  EXPECT_TRUE(Movie.Play(theMainWindow, "long.avi", false));
  EXPECT_TRUE(theMainWindow.cursor_hidden);
  theMainWindow.cursor_hidden = false;
  EXPECT_EQ(seen.frames, 50u);
  EXPECT_TRUE(Near(Pixel(0, 0), 0x0000FF));
}

}  // namespace
