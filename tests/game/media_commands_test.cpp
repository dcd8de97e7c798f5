// The MIDI, CD and movie commands through scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "../audio/midi_fixtures.h"
#include "audio/cd_audio.h"
#include "audio/midi.h"
#include "audio/movie.h"
#include "base/app_state.h"
#include "game/game_commands.h"
#include "game/media_commands.h"
#include "graphics/layer.h"
#include "platform/clock.h"
#include "platform/midi_synth.h"
#include "platform/movie_decoder.h"
#include "script_runner.h"
#include "shell/main_window.h"

namespace {

// The movie test sizes the game, both window surfaces, layer 1 and the written movie to these, so
// one index such as (kH - 1) * kW lands on the same pixel in each.
constexpr int32_t kW = 32, kH = 24;
constexpr uint32_t kGreen = 0x0000FF00;

// Registered as the script command "SkipScrollSpeed" in the movie test. It sets skip_mode 2 on the
// engine's top frame, if there is one, so that a later MoviePlay in the same script can be ended
// by a click. It returns no value to the script.
std::optional<ScriptValue> MakeSkippable(classScriptEngine& e, int32_t, const ScriptArg*) {
  if (e.top) e.top->skip_mode = 2;
  return std::nullopt;
}

// SetUp and TearDown put the CD's silent flag back to 0 and the movie volume back to 1000, so each
// test starts from those values. TearDown also stops the MIDI sequencer. CDWait durations are
// measured on this clock.
class MediaCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    GameCommandsRegister();
    CdAudio.Stop();
    CdAudio.silent = 0;
    CdAudioPlayMode = 0;
    Movie.volume = 1000;
  }
  void TearDown() override {
    MidiSequencerStop();
    CdAudio.Stop();
    CdAudio.silent = 0;
    Movie.volume = 1000;
  }
  VirtualClock clock{1000};
};

// CD(track, mode) records the track and mode in the engine as the resume values and starts the
// track on CdAudio. CDSilentGet reads back what CDSilentSet stored.
TEST_F(MediaCommands, CdRequestsAreKept) {
  ScriptRunner run;
  ASSERT_TRUE(run.RunText("CD(3, 1)\nFlag[1] = CDSilentGet()\nCDSilentSet(1)\nFlag[2] = CDSilentGet()\n"
                          "CDPlayTime()\nCDNameSet(\"DISC\")\n"));
  EXPECT_EQ(run.engine().cd_resume_track, 3u);
  EXPECT_EQ(run.engine().cd_resume_mode, 1u);
  EXPECT_EQ(CdAudio.current_track, 3);
  EXPECT_EQ(CdAudioPlayMode, 1u);
  EXPECT_EQ(run.Flag(1), 0);
  EXPECT_EQ(run.Flag(2), 1);
  EXPECT_EQ(CdAudioDriveRoot, "");  // no CD drive to choose

  // Unmuting keeps a repeating track; without repeat it stops.
  ASSERT_TRUE(run.RunText("CDSilentSet(0)\nFlag[3] = CDSilentGet()\n"));
  EXPECT_EQ(run.Flag(3), 0);
  EXPECT_EQ(CdAudio.current_track, 3);
  ASSERT_TRUE(run.RunText("CDPlayMode(2)\nCDSilentSet(0)\n"));
  EXPECT_EQ(run.engine().cd_resume_mode, 0u);
  EXPECT_EQ(CdAudio.current_track, 0);

  // Track 0 stops; the wrong argument counts do nothing.
  ASSERT_TRUE(run.RunText("CD(5)\nFlag[4] = 1\n"));
  EXPECT_EQ(CdAudio.current_track, 5);
  ASSERT_TRUE(run.RunText("CD()\nCD(1, 1, 1)\n"));
  EXPECT_EQ(CdAudio.current_track, 5);
  ASSERT_TRUE(run.RunText("CD(0)\n"));
  EXPECT_EQ(CdAudio.current_track, 0);
  EXPECT_EQ(run.engine().cd_resume_track, 0u);
  // After CD(0) no track plays, so the elapsed time reads 0.
  EXPECT_EQ(CdAudio.GetElapsedTime(2), 0u);
  EXPECT_TRUE(run.Boxes().empty());
}

TEST_F(MediaCommands, CdWaitWaitsTheFullTime) {
  struct Case {
    const char* text;
    uint32_t at_least;
    uint32_t below;
  };
  // A positive CDWait must take at least its full time, here 3000 ms, and less than 3100 ms. Zero
  // and negative times end at once, in under 20 ms.
  for (const Case c : {Case{"CDWait(3000)\n", 3000, 3100}, Case{"CDWait(0)\n", 0, 20}, Case{"CDWait(-5)\n", 0, 20}}) {
    SCOPED_TRACE(c.text);
    ScriptRunner run;
    const uint32_t start = clock.Now();
    ASSERT_TRUE(run.RunText(c.text));
    EXPECT_GE(clock.Now() - start, c.at_least);
    EXPECT_LT(clock.Now() - start, c.below);
  }
}

TEST_F(MediaCommands, MovieVolumeSetAndGetShareOneValue) {
  ScriptRunner run;
  // MovieVolumeSet returns the volume it leaves set. With two arguments it changes nothing and
  // returns the current 500.
  ASSERT_TRUE(run.RunText("Flag[1] = MovieVolumeGet()\nFlag[2] = MovieVolumeSet(500)\nFlag[3] = MovieVolumeGet()\n"
                          "Flag[4] = MovieVolumeSet(1, 2)\n"));
  EXPECT_EQ(run.Flag(1), 1000);
  EXPECT_EQ(run.Flag(2), 500);
  EXPECT_EQ(run.Flag(3), 500);
  EXPECT_EQ(run.Flag(4), 500);
  EXPECT_EQ(Movie.volume.load(), 500);
}

TEST_F(MediaCommands, MidiPlayAndStop) {
  if (!MidiSynthAvailable()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  ScriptRunner run;
  run.AddFile("song.mid", TinyMidiFile());
  ASSERT_TRUE(run.RunText("MIDIPlay(\"song.mid\")\n"));
  EXPECT_NE(MidiSequencerGetState().device_id, kMidiDeviceNone);
  EXPECT_EQ(MidiSequencerGetState().file_name, "song.mid");
  ASSERT_TRUE(run.RunText("MIDIStop()\n"));
  EXPECT_EQ(MidiSequencerGetState().device_id, kMidiDeviceNone);
  // A missing MIDI file leaves no device open and raises no message box.
  ASSERT_TRUE(run.RunText("MIDIPlay(\"missing.mid\")\n"));
  EXPECT_EQ(MidiSequencerGetState().device_id, kMidiDeviceNone);
  EXPECT_TRUE(run.Boxes().empty());
}

// Filled frame by frame by OnMovieFrame. marked starts true and stays true only if
// MovieCommandPlaying was set on every frame seen.
struct MovieSeen {
  uint32_t frames = 0;
  bool marked = true;
  bool skip_at_2 = false;
};
MovieSeen* g_movie = nullptr;

// Installed as MovieFrameHook; it does nothing while g_movie is null. On frame 2 of a case with
// skip_at_2 set, it sends a left button down to the window's hooks, as a player's click.
void OnMovieFrame(classWindow& w, uint32_t frame) {
  if (!g_movie) return;
  ++g_movie->frames;
  g_movie->marked = g_movie->marked && MovieCommandPlaying.load();
  if (frame == 2 && g_movie->skip_at_2) WindowNotifyHooks(w, win::WM_LBUTTONDOWN, 0, 0);
}

TEST_F(MediaCommands, MoviePlayShowsTheMovieThenThePictureAgain) {
  if (!MovieDecoderAvailable()) GTEST_SKIP() << "built without the movie decoder";
  classMainWindow& w = theMainWindow;
  theAppState.game_width = kW;
  theAppState.game_height = kH;
  w.present_surface.Create(kW, kH, 32);
  w.compose_surface.Create(kW, kH, 32);
  w.layer_manager = std::make_unique<classGraphicLayerManager>();
  classGraphicLayer* l = LayerCreate(*w.layer_manager, 1);
  l->image.Create(kW, kH, 32);
  std::fill(l->image.colourBits, l->image.colourBits + kW * kH, kGreen);
  l->visible = 1;
  // Resets the manager's dirty rectangle to a default SurfaceRect after the layer was built
  // directly.
  w.layer_manager->dirty = SurfaceRect{};
  ScopedCommand skippable("SkipScrollSpeed", MakeSkippable);

  struct Case {
    const char* text;
    bool click;
    bool all_frames;
  };
  // Case 1: the click comes but the movie cannot be skipped, so all 30 frames play. Case 2: there
  // is no click. Case 3: SkipScrollSpeed makes the movie skippable, so the click at frame 2 ends
  // it before frame 12.
  for (const Case c : {Case{"MoviePlay(\"long.avi\")\n", true, true},
                       Case{"MoviePlay(\"long.avi\")\n", false, true},
                       Case{"SkipScrollSpeed()\nMoviePlay(\"long.avi\")\n", true, false}}) {
    SCOPED_TRACE(c.text);
    ScriptRunner run;
    ASSERT_TRUE(MovieWriteSolid((run.dir().path() / "long.avi").string(), kW, kH, 30, 10, 0xFF0000, false));
    MovieSeen seen;
    seen.skip_at_2 = c.click;
    g_movie = &seen;
    MovieFrameHook = OnMovieFrame;
    // Points the main engine at the window's layers so that, once the movie ends, the green layer
    // can be drawn again over the last red frame.
    MainScriptEngine.layer_manager = w.layer_manager.get();
    ASSERT_TRUE(run.RunText(c.text));
    MovieFrameHook = nullptr;
    g_movie = nullptr;
    EXPECT_TRUE(seen.marked);
    EXPECT_FALSE(MovieCommandPlaying.load());
    // A click ends it only when the frame allows skipping.
    if (c.all_frames) {
      EXPECT_EQ(seen.frames, 30u);
    } else {
      EXPECT_LT(seen.frames, 12u);
    }
    // The game's picture is drawn again over the last frame.
    const classSurface& s = w.present_surface;
    // (kH - 1) * kW = 23 * 32 = 736, the first pixel of the bottom row.
    EXPECT_EQ(s.colourBits[(kH - 1) * kW] & 0xFFFFFF, kGreen);
    EXPECT_TRUE(run.Boxes().empty());
  }
  // Detaches the engine and replaces the window's layers and surfaces, so later tests do not see
  // this test's picture.
  MainScriptEngine.layer_manager = nullptr;
  w.layer_manager = std::make_unique<classGraphicLayerManager>();
  w.present_surface.Release();
  w.compose_surface.Release();
}

}  // namespace
