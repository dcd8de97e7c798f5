/*
 * Plays a movie on the game thread. Play registers the player as a window hook, makes or reuses a
 * generation-numbered graph and hands over to Run. Run opens the file through an archive-aware
 * source, opens a sound stream and calls Playback::Step every 10 ms until the movie ends, or until
 * the hook, MoviePlaying or an application request stops it. The graph pointer is shared under a
 * recursive mutex, and the generation check in MovieRelease keeps a late release from freeing a
 * newer graph. After the loop the sound fades out in ten levels while frames go on, then the
 * stream, drawing hold and cursor state are restored.
 */
#include "audio/movie.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <vector>

#include "base/app_state.h"
#include "base/archive.h"
#include "base/file_access.h"
#include "graphics/frame_sync.h"
#include "platform/audio_device.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/movie_decoder.h"
#include "platform/msgbox.h"
#include "platform/window.h"

classMovie Movie;
std::atomic<uint8_t> MoviePlaying{0};
void (*MovieFrameHook)(classWindow& window, uint32_t frame) = nullptr;

namespace {

constexpr uint32_t kWmDisplayChange = 0x007E;
constexpr uint32_t kWmSizing = 0x0214;
constexpr uint32_t kStepMs = 10;
constexpr uint32_t kAudioRingMs = 1000;
constexpr uint32_t kAudioLeadMs = 200;

const char kErrorCaption[] = "Error";
const char kDecoderErrorText[] = "DirectShow VideoDecoderError";

// generation identifies the graph to MovieRelease. stream is the decoder for one Run and is reset
// at its end. sound is the device stream, closed by Run and again by the release.
struct MovieGraph {
  uintptr_t generation = 0;
  MovieStreamPtr stream;
  AudioStream sound;
};

// A movie read where the game keeps it: an archive member or a loose file.
class GameFileMovieSource : public MovieSource {
 public:
  // Fills file_, offset_ and size_ with where the movie lies, whether in an archive or a loose
  // file; ReadAt then adds offset_ to every position.
  bool Open(const std::string& name) { return OpenGameFileInPlace(name, file_, &offset_, &size_); }
  int64_t ReadAt(uint64_t at, uint8_t* buffer, size_t n) override {
    if (at >= size_) return 0;
    // Each read is capped at the bytes left and at 1 MiB: with at = size_ - 10 and n = 4096, 10
    // bytes are read. Past the end it answers 0, and -1 when the seek fails.
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>({n, size_ - at, kMaxRead}));
    if (!file_.Seek(static_cast<int64_t>(offset_ + at), classFileReader::SeekOrigin::kBegin)) return -1;
    return file_.Read(buffer, want);
  }
  uint64_t Size() const override { return size_; }

 private:
  static constexpr uint64_t kMaxRead = 1u << 20;
  classFileReader file_;
  uint64_t offset_ = 0;
  uint64_t size_ = 0;
};

MovieStreamPtr OpenGameMovie(const std::string& file, const PresentRect& target) {
  auto source = std::make_unique<GameFileMovieSource>();
  if (!source->Open(file)) return nullptr;
  // The decoder is asked for frames scaled to the target's width and height, which is the size
  // Draw expects.
  return MovieStreamOpen(std::move(source), file, target.right - target.left, target.bottom - target.top);
}

std::recursive_mutex g_graph_lock;
std::unique_ptr<MovieGraph> g_graph;
// Generations start at 1 and skip 0 when they wrap, because 0 is the answer for no graph.
uintptr_t g_next_generation = 1;

// Plays a rendered file: frames due by the clock are drawn, the sound kept
// ahead of the device's cursor.
struct Playback {
  Playback(classWindow& w, MovieGraph& g, const PresentRect& r) : window(w), graph(g), rect(r) {}
  classWindow& window;
  MovieGraph& graph;
  PresentRect rect;
  uint32_t start = 0;
  std::deque<MovieFrame> frames;  // decoded, not yet due
  std::vector<int16_t> sound;  // decoded and not yet fed
  bool ended = false;
  uint32_t last_time = 0;
  // Stays at 40 until two due frames give a measured gap; it keeps the last frame on screen for
  // one interval after the stream ends.
  uint32_t frame_ms = 40;
  uint32_t shown = 0;

  // Reads one more frame (and the sound on the way).
  bool DecodeOne() {
    // Once the stream has ended, no further reads are made.
    if (ended) return false;
    MovieFrame f;
    if (!MovieStreamNext(*graph.stream, &f, &sound)) {
      ended = true;
      return false;
    }
    frames.push_back(std::move(f));
    return true;
  }

  void Draw(const MovieFrame& f) {
    classSurface& s = window.present_surface;
    const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
    {
      CriticalSectionGuard lock(LayerLock);
      // A frame whose pixel count does not match the rectangle is not copied, but the window is
      // still presented.
      if (s.colourBits && f.pixels.size() == static_cast<size_t>(w) * h) {
        for (int32_t y = 0; y < h; ++y) {
          const int32_t sy = rect.top + y;
          if (sy < 0 || sy >= s.height) continue;
          for (int32_t x = 0; x < w; ++x) {
            const int32_t sx = rect.left + x;
            if (sx < 0 || sx >= s.width) continue;
            // The surface is stored bottom-up, so source row y lands on surface row
            // height-1-(top+y); pixels outside the surface are skipped.
            s.colourBits[static_cast<size_t>(s.height - 1 - sy) * s.width + sx] = f.pixels[static_cast<size_t>(y) * w + x];
          }
        }
      }
      WindowPresent(window, &rect);
    }
    // The test hook runs after the layer lock has been released, with frame numbers counted from
    // 0.
    if (MovieFrameHook) MovieFrameHook(window, shown);
    ++shown;
  }

  // One step: draw the frames now due and keep the sound ahead of the
  // device. False once the movie has played to its end.
  bool Step() {
    const uint32_t now = TickMs() - start;
    // Keeps one frame queued so that there is a timestamp to compare with the clock.
    if (frames.empty()) DecodeOne();
    while (!frames.empty() && frames.front().time_ms <= now) {
      const uint32_t t = frames.front().time_ms;
      // The interval is measured from consecutive due frames: frames at 1000 and 1033 ms give 33.
      // A time that does not increase keeps the old interval.
      if (shown > 0 && t > last_time) frame_ms = t - last_time;
      last_time = t;
      Draw(frames.front());
      frames.pop_front();
      if (frames.empty()) DecodeOne();
    }
    if (graph.sound.buffer) {
      const uint32_t want = AudioStreamWanted(graph.sound, kAudioLeadMs);
      // The sound arrives with the frames read: read ahead a little for it.
      while (sound.size() / 2 < want && frames.size() < 16 && DecodeOne()) {
      }
      // Feeds no more than the device wants; the rest is kept for the next step.
      const uint32_t n = std::min<uint32_t>(want, static_cast<uint32_t>(sound.size() / 2));
      if (n > 0) {
        AudioStreamFeed(graph.sound, sound.data(), n);
        sound.erase(sound.begin(), sound.begin() + static_cast<ptrdiff_t>(n) * 2);
      }
    } else {
      // With no device stream, decoded sound is dropped so it does not pile up.
      sound.clear();
    }
    if (!ended || !frames.empty()) return true;
    // After the last frame, Step goes on for one interval past that frame's time (a last frame at
    // 5000 ms with 40 ms frames ends at 5040), or while unfed sound remains.
    return now < last_time + frame_ms || !sound.empty();
  }
};

void SetVolume(MovieGraph& g, int32_t attenuation) {
  // Does nothing when no sound stream was opened.
  if (g.sound.buffer) AudioBufferSetVolume(g.sound.buffer, std::clamp(attenuation, kAudioSilence, 0));
}

}  // namespace

uintptr_t MovieInit() {
  std::lock_guard<std::recursive_mutex> lock(g_graph_lock);
  // A second init while a graph exists answers the existing generation and makes nothing.
  if (!g_graph && MovieDecoderAvailable()) {
    g_graph = std::make_unique<MovieGraph>();
    g_graph->generation = g_next_generation++;
    if (g_next_generation == 0) g_next_generation = 1;
  }
  return g_graph ? g_graph->generation : 0;
}

void MovieRelease(uintptr_t generation) {
  std::lock_guard<std::recursive_mutex> lock(g_graph_lock);
  // A release naming an older generation, or arriving when there is no graph, does nothing.
  if (!g_graph || g_graph->generation != generation) return;
  AudioStreamClose(g_graph->sound);
  g_graph.reset();
}

uintptr_t MovieGraphGeneration() {
  std::lock_guard<std::recursive_mutex> lock(g_graph_lock);
  return g_graph ? g_graph->generation : 0;
}

int32_t MovieVolumeAttenuation(int32_t volume, bool log_curve) {
  if (volume <= 0) return kAudioSilence;
  // Volume 1000 gives 0 on both curves. With the log curve, volume 10 gives 1/3*10000-10000 =
  // -6666.67, truncated to -6666. Linear 500 gives -5000.
  double att = log_curve ? std::log10(static_cast<double>(volume)) / 3.0 * 10000.0 - 10000.0
                         : static_cast<double>(volume) * 10.0 - 10000.0;
  if (att > 0.0) att = 0.0;
  if (att < kAudioSilence) att = kAudioSilence;
  return static_cast<int32_t>(att);
}

bool classMovie::Play(classWindow& window, const std::string& file, bool skip) {
  HostSendMessage(MSG_MOVIE_CREATE, 0, 0);
  const uintptr_t generation = MovieInit();
  // Saved before the hook goes in, so Run and the end of Play can restore it.
  cursor_was_hidden = window.cursor_hidden ? 1 : 0;
  const PresentRect rect{0, 0, window.present_surface.width, window.present_surface.height};
  skippable = skip ? 1 : 0;
  end_asked = 0;
  WindowAddHook(window, this);
  // Run always gets the whole present surface here. The graph is released by generation after the
  // hook is removed.
  const bool result = Run(window, file, skip, &rect);
  WindowRemoveHook(window, this);
  MovieRelease(generation);
  HostPostMessage(MSG_MOVIE_RELEASE, generation, 0);
  window.cursor_hidden = cursor_was_hidden != 0;
  return result;
}

bool classMovie::Run(classWindow& window, const std::string& file, bool skip, const PresentRect* rect) {
  skippable = skip ? 1 : 0;
  MovieGraph* current = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(g_graph_lock);
    current = g_graph.get();
  }
  // Only this movie's own release (after Run) frees its graph.
  if (!current) return true;
  MovieGraph& graph = *current;

  // A null or empty rectangle falls back to the whole surface. An empty surface leaves ok false,
  // so the error box is shown.
  const PresentRect target = rect && !rect->Empty()
                                 ? *rect
                                 : PresentRect{0, 0, window.present_surface.width, window.present_surface.height};
  bool ok = false;
  if (!target.Empty()) {
    graph.stream = OpenGameMovie(file, target);
    ok = graph.stream != nullptr;
  }
  if (ok) {
    const int32_t vol = volume.load();
    // If the stream cannot open, sound.buffer stays empty: Step then drops the sound and SetVolume
    // does nothing.
    if (AudioDeviceIsOpen()) AudioStreamOpen(graph.sound, kAudioRingMs);
    SetVolume(graph, MovieVolumeAttenuation(vol, MovieVolumeLogFlag));
    // The layers are not rendered over the movie, but the presenter goes on
    // showing what is presented (painting off would stop it too).
    const bool held = window.drawing_held.exchange(true);
    if (!cursor_was_hidden) HostSendMessage(MSG_CURSOR_HIDE, 0, 0);
    int cx = 0, cy = 0;
    // The starting position; each later move of the mouse shows the cursor, and the new position
    // becomes the reference.
    HostGetCursorPos(&cx, &cy);
    Playback play(window, graph, target);
    play.start = TickMs();
    MoviePlaying = 1;
    const AppState& app = theAppState;
    while (play.Step()) {
      if (!cursor_was_hidden) {
        int nx = 0, ny = 0;
        HostGetCursorPos(&nx, &ny);
        if (nx != cx || ny != cy) {
          HostSendMessage(MSG_CURSOR_SHOW, 0, 0);
          cx = nx;
          cy = ny;
        }
      }
      // The end conditions are checked after every Step, including an end asked for before the
      // loop began.
      if (MoviePlaying != 1 || end_asked || app.load_request || app.reset_request || app.quit_request) break;
      SleepMs(kStepMs);
    }
    // The sound fades out over 500 ms (a straight line whatever the curve)
    // while the picture goes on.
    for (int32_t n = 10; n >= 1; --n) {
      // With vol 500 the levels run from -5000 at n=10 down to -9500 at n=1, then silence below.
      SetVolume(graph, vol * n - 10000);
      // Five 10 ms steps per level, ten levels: 500 ms in all.
      for (uint32_t t = 0; t < 50; t += kStepMs) {
        play.Step();
        SleepMs(kStepMs);
      }
    }
    SetVolume(graph, kAudioSilence);
    AudioStreamClose(graph.sound);
    MoviePlaying = 0;
    window.drawing_held = held;
  }
  // Reset on both the success and failure paths; the graph itself lives on until MovieRelease.
  graph.stream.reset();
  // Puts the cursor back to the state it had before Play.
  HostSendMessage(cursor_was_hidden ? MSG_CURSOR_HIDE : MSG_CURSOR_SHOW, 0, 0);
  if (!ok) ShowMessageBox(kErrorCaption, kDecoderErrorText, win::MB_OK | win::MB_ICONWARNING);
  return ok;
}

void classMovie::EndPlaying() {
  // end_asked stays set until the next Play clears it; clearing MoviePlaying makes Run's loop stop
  // at its next check.
  end_asked = 1;
  MoviePlaying = 0;
}

void classMovie::HandleMessage(classWindow&, uint32_t message, uintptr_t, intptr_t) {
  switch (message) {
    case win::WM_DESTROY: EndPlaying(); break;
    // (A removal posted by the movie before may arrive once the next one
    // is hooked: it ends only a movie already playing.)
    case MSG_HOOK_REMOVED: MoviePlaying = 0; break;
    case kWmDisplayChange:
      // A display change ends the movie only in full screen.
      if (theAppState.full_screen) EndPlaying();
      break;
    case win::WM_KEYDOWN:
    case win::WM_LBUTTONDOWN:
      if (skippable) EndPlaying();
      break;
    case kWmSizing:  // the picture follows the presenter's scaling
    default: break;
  }
}

void MovieHooksInstall() {
  WindowMovieCreate = MovieInit;
  WindowMovieRelease = MovieRelease;
}
