// Composition speed: full-screen layers composed into a frame, beside a
// memcpy of the same frame measured in the same run (x_memcpy), beside
// pixman composing the same layers with OVER from premultiplied ARGB
// (pixman_ms, x_pixman: a library engine's usual layout and peer), and beside
// reading every byte of the layers' colour and mask planes once (read_ms,
// x_read: once the layers outgrow the last-level cache memory traffic bounds
// the time; masked layers drawn from their packed copies read half of it, so
// x_read may fall below 1). The timed frames come after two untimed ones,
// which make those copies, as in a running game where a layer image stays
// for many frames; and typing one
// character into a full page (glyph drawn, dirty rectangle composed) beside
// composing the whole screen.
//
// The rows labelled "sample game:" compose scenes recorded from the sample
// game as it plays its tour (the layers, pictures and sprites on the screen
// at a wait for input), at the game's 1280 x 720 and scaled to 1920 x 1080,
// beside pixman composing the same pictures in the same order.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <memory>
#include <vector>

#include "graphics/compose.h"
#include "graphics/font.h"
#include "graphics/layer.h"
#include "support/sample_game.h"
#include "support/scene_record.h"

namespace {

// kMasked: masks of scattered values (a third of the pixels opaque, half
// transparent, the rest soft), the worst case for shortcuts. kScene: masks as
// sprites and characters have them: a rounded rectangle and two discs per
// layer, opaque inside, transparent outside, with a two-pixel soft rim; the
// colour under the fully transparent pixels is black, as pictures saved with
// an alpha channel usually keep it. kSceneNoise: the same masks over noise
// everywhere, the worst case for drawing transparent parts (their colour
// still counts: see SurfaceBlt).
enum Mode { kOpaque = 0, kMasked = 1, kHalf = 2, kScene = 3, kSceneNoise = 4 };

// Nanoseconds per memcpy of bytes, measured over `runs` copies.
double MemcpyNs(size_t bytes, int64_t runs) {
  std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
  runs = std::max<int64_t>(runs, 20);
  const auto t0 = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < runs; ++i) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(runs);
}

void Fill(classSurface& s, uint32_t seed, bool mask) {
  const size_t n = static_cast<size_t>(s.width) * static_cast<size_t>(s.height);
  uint32_t v = seed;
  for (size_t i = 0; i < n; ++i) {
    v = v * 1664525u + 1013904223u;
    s.colourBits[i] = (v >> 8) & 0xFFFFFF;
    if (mask) {
      // Mostly opaque or transparent, with soft edges: like sprites and text windows.
      const uint32_t g = (v >> 24) < 96 ? 0xFF : ((v >> 24) < 224 ? 0 : (v >> 24));
      s.maskBits[i] = g | (g << 8) | (g << 16);
    }
  }
}

// Nanoseconds to read every colour and mask byte of the layers once: the
// memory traffic composition cannot avoid.
double ReadNs(const classGraphicLayerManager& m, int64_t runs) {
  runs = std::max<int64_t>(runs, 5);
  uint32_t sum = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (int64_t r = 0; r < runs; ++r) {
    for (const classGraphicLayer* l = m.first; l; l = l->next) {
      const size_t n = static_cast<size_t>(l->image.width) * static_cast<size_t>(l->image.height);
      for (const uint32_t* bits : {l->image.colourBits, l->image.maskBits}) {
        if (!bits) continue;
        // One word of each 64-byte line brings the whole line in.
        for (size_t i = 0; i < n; i += 16) sum += bits[i];
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(runs);
}

// Lowers the mask under a shape given by its signed distance (negative
// inside) over a bounding box: 0 inside, 0x00FFFFFF outside, grey in the rim.
template <typename Sdf>
void Shape(classSurface& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Sdf sdf) {
  for (int32_t y = std::max(0, y0 - 2); y < std::min(s.height, y1 + 2); ++y)
    for (int32_t x = std::max(0, x0 - 2); x < std::min(s.width, x1 + 2); ++x) {
      const double cover = std::clamp((1.0 - sdf(x + 0.5, y + 0.5)) / 2.0, 0.0, 1.0);
      const uint32_t g = 255 - static_cast<uint32_t>(cover * 255.0 + 0.5);
      uint32_t& m = s.maskBits[static_cast<size_t>(s.height - 1 - y) * static_cast<size_t>(s.width) + x];
      if (g < (m & 0xFF)) m = g * 0x010101u;
    }
}

void SceneMask(classSurface& s, uint32_t seed) {
  const size_t n = static_cast<size_t>(s.width) * static_cast<size_t>(s.height);
  std::fill_n(s.maskBits, n, 0x00FFFFFFu);
  uint32_t v = seed * 2654435761u;
  auto next = [&v](uint32_t range) {
    v = v * 1664525u + 1013904223u;
    return static_cast<int32_t>((v >> 8) % range);
  };
  // A character: a rounded rectangle standing on the bottom edge.
  const int32_t cw = 260 + next(160), ch = s.height * 2 / 3 + next(s.height / 4);
  const int32_t cx = next(static_cast<uint32_t>(std::max(1, s.width - cw))), cy = s.height - ch;
  const double r = 48, hx = cw / 2.0, hy = ch / 2.0, mx = cx + hx, my = cy + hy;
  Shape(s, cx, cy, cx + cw, cy + ch, [&](double x, double y) {
    const double qx = std::fabs(x - mx) - (hx - r), qy = std::fabs(y - my) - (hy - r);
    const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
  });
  // Two round sprites.
  for (int k = 0; k < 2; ++k) {
    const int32_t rad = 40 + next(80), x = next(static_cast<uint32_t>(s.width)), y = next(static_cast<uint32_t>(s.height));
    Shape(s, x - rad, y - rad, x + rad, y + rad, [&](double px, double py) {
      return std::sqrt((px - x) * (px - x) + (py - y) * (py - y)) - rad;
    });
  }
}

void BlackUnderTransparent(classSurface& s) {
  const size_t n = static_cast<size_t>(s.width) * static_cast<size_t>(s.height);
  for (size_t i = 0; i < n; ++i)
    if (s.maskBits[i] == 0x00FFFFFFu) s.colourBits[i] = 0;
}

// The layers as pixman images: premultiplied ARGB from colour and mask (a
// white mask is transparent), or plain xRGB for opaque layers; layers drawn
// at transmittance 128 go through a solid mask of alpha 128.
struct PixmanScene {
  std::vector<std::vector<uint32_t>> pixels;
  std::vector<pixman_image_t*> layers;
  pixman_image_t* half = nullptr;
  pixman_image_t* target = nullptr;
  std::vector<uint32_t> target_pixels;
  int32_t w = 0, h = 0;

  PixmanScene(const classGraphicLayerManager& m, int32_t width, int32_t height, bool half_alpha) : w(width), h(height) {
    for (const classGraphicLayer* l = m.first; l; l = l->next) {
      const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
      pixels.emplace_back(n);
      std::vector<uint32_t>& p = pixels.back();
      const bool masked = l->image.maskBits && l->image.kind == kSurfaceMask;
      for (size_t i = 0; i < n; ++i) {
        const uint32_t c = l->image.colourBits[i];
        if (!masked) {
          p[i] = c | 0xFF000000u;
          continue;
        }
        const uint32_t a = 255 - (l->image.maskBits[i] & 0xFF);
        uint32_t out = a << 24;
        for (int shift = 0; shift < 24; shift += 8) out |= ((((c >> shift) & 0xFF) * a + 127) / 255) << shift;
        p[i] = out;
      }
      layers.push_back(pixman_image_create_bits(masked ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, w, h, p.data(), w * 4));
    }
    if (half_alpha) {
      const pixman_color_t grey{0, 0, 0, 0x8080};
      half = pixman_image_create_solid_fill(&grey);
    }
    target_pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    target = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, target_pixels.data(), w * 4);
  }
  ~PixmanScene() {
    for (pixman_image_t* i : layers) pixman_image_unref(i);
    if (half) pixman_image_unref(half);
    pixman_image_unref(target);
  }
  void Compose() {
    for (pixman_image_t* l : layers) pixman_image_composite32(PIXMAN_OP_OVER, l, half, target, 0, 0, 0, 0, 0, 0, w, h);
  }
};

void BM_Compose(benchmark::State& state) {
  const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  const int32_t layers = static_cast<int32_t>(state.range(2));
  const Mode mode = static_cast<Mode>(state.range(3));
  classGraphicLayerManager m;
  for (int32_t i = 0; i < layers; ++i) {
    classGraphicLayer* l = LayerCreate(m, i);
    l->image.Create(w, h, 32);
    const bool scene = mode == kScene || mode == kSceneNoise;
    const bool masked = mode == kMasked || scene;
    if (masked) l->image.CreateMask();
    Fill(l->image, static_cast<uint32_t>(i + 1), mode == kMasked);
    if (scene) SceneMask(l->image, static_cast<uint32_t>(i + 1));
    if (mode == kScene) BlackUnderTransparent(l->image);
    l->image.kind = masked ? kSurfaceMask : kSurfaceOpaque;
    l->visible = 1;
    if (mode == kHalf) l->transmittance = 502;  // alpha 128
  }
  classSurface target;
  target.Create(w, h, 32);
  const SurfaceRect clip{0, 0, w, h};
  for (int warm = 0; warm < 2; ++warm) LayerManagerCompose(m, target, clip, INT32_MAX, INT32_MIN, 0);
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    LayerManagerCompose(m, target, clip, INT32_MAX, INT32_MIN, 0);
    benchmark::DoNotOptimize(target.colourBits);
  }
  const auto t1 = std::chrono::steady_clock::now();
  const double composeNs =
      std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(state.iterations());
  const double copyNs = MemcpyNs(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, state.iterations());
  const double readNs = ReadNs(m, state.iterations());
  PixmanScene peer(m, w, h, mode == kHalf);
  const int64_t peerRuns = std::max<int64_t>(state.iterations(), 5);
  const auto p0 = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < peerRuns; ++i) {
    peer.Compose();
    benchmark::DoNotOptimize(peer.target_pixels.data());
  }
  const auto p1 = std::chrono::steady_clock::now();
  const double pixmanNs = std::chrono::duration<double, std::nano>(p1 - p0).count() / static_cast<double>(peerRuns);
  state.counters["pixman_ms"] = pixmanNs / 1e6;
  state.counters["x_pixman"] = composeNs / pixmanNs;
  state.counters["memcpy_ms"] = copyNs / 1e6;
  state.counters["x_memcpy"] = composeNs / copyNs;
  state.counters["read_ms"] = readNs / 1e6;
  state.counters["x_read"] = composeNs / readNs;
  const char* labels[] = {"opaque", "masked random", "transmittance 128", "masked scene",
                          "masked scene, noise under transparent parts"};
  state.SetLabel(labels[mode]);
}

// A text window full of characters; each iteration takes the last one away
// and types it again, then composes the dirty rectangle.
struct Page {
  classGraphicLayerManager m;
  classGraphicLayer* back = nullptr;
  classGraphicLayer* text = nullptr;
  classSurface target;
  Page(int32_t w, int32_t h) {
    back = LayerCreate(m, 0);
    back->image.Create(w, h, 32);
    Fill(back->image, 7, false);
    back->image.kind = kSurfaceOpaque;
    back->visible = 1;
    text = LayerCreate(m, 10);
    text->visible = 1;
    text->textRect = SurfaceRect{20, 20, w - 20, h - 20};
    text->style = 4;
    LayerTextHome(*text);
    while (!text->pageFull && text->spriteCount < 900) LayerPutCharStyled(*text, "\x88\xA4");  // a kanji
    target.Create(w, h, 32);
    LayerManagerCompose(m, target, SurfaceRect{0, 0, w, h}, INT32_MAX, INT32_MIN, 0);
    LayerManagerTakeDirty(m);
  }
};

void BM_TypeCharIntoFullPage(benchmark::State& state) {
  const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  Page p(w, h);
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    classSprite* last = p.text->sprites[static_cast<size_t>(p.text->spriteCount - 1)].get();
    const int32_t x = last->x, y = last->y;
    LayerRemoveSprite(*p.text, last);
    p.text->cursorX = x;
    p.text->cursorY = y;
    LayerPutCharStyled(*p.text, "\x88\xA4");
    const SurfaceRect dirty = LayerManagerTakeDirty(p.m);
    LayerManagerCompose(p.m, p.target, dirty, INT32_MAX, INT32_MIN, 0);
    benchmark::DoNotOptimize(p.target.colourBits);
  }
  const auto t1 = std::chrono::steady_clock::now();
  const double typeNs = std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(state.iterations());
  // Baseline in the same run: the whole screen composed with the same page.
  const int runs = 20;
  const auto b0 = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) LayerManagerCompose(p.m, p.target, SurfaceRect{0, 0, w, h}, INT32_MAX, INT32_MIN, 0);
  const auto b1 = std::chrono::steady_clock::now();
  const double wholeNs = std::chrono::duration<double, std::nano>(b1 - b0).count() / runs;
  state.counters["sprites"] = p.text->spriteCount;
  state.counters["whole_screen_us"] = wholeNs / 1000.0;
  state.counters["x_whole_screen"] = typeNs / wholeNs;
}

void BM_ComposeFullPageWholeScreen(benchmark::State& state) {
  const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  Page p(w, h);
  for (auto _ : state) {
    LayerManagerCompose(p.m, p.target, SurfaceRect{0, 0, w, h}, INT32_MAX, INT32_MIN, 0);
    benchmark::DoNotOptimize(p.target.colourBits);
  }
  state.counters["sprites"] = p.text->spriteCount;
}

// The scenes of the sample game: the input wait of its tour (demo/tour.txt)
// at which each is on the screen.
struct SceneAt {
  const char* name;
  int wait;
};
constexpr SceneAt kSampleScenes[] = {
    {"title", 1}, {"story page", 2}, {"save screen", 5}, {"rhythm round", 15}, {"history view", 17},
};

struct SampleScenes {
  std::vector<RecordedScene> scenes;  // in the order of kSampleScenes
  std::string error;
};

// Plays the tour once per run, recording every scene.
const SampleScenes& RecordedSampleScenes() {
  static const SampleScenes recorded = [] {
    SampleScenes out;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zuvo_bench_scenes";
    std::filesystem::remove_all(dir);
    std::vector<std::string> args{"record", dir.string()};
    for (const SceneAt& s : kSampleScenes) args.push_back(std::to_string(s.wait));
    if (!SampleGameFolder(dir, &out.error) || !SampleGamePlay(dir, "headless", SampleGameTour(), args, &out.error))
      return out;
    for (const SceneAt& s : kSampleScenes) {
      out.scenes.emplace_back();
      if (!SceneRead((dir / ("scene_" + std::to_string(s.wait) + ".rec")).string(), out.scenes.back())) {
        out.error = std::string("the ") + s.name + " scene was not recorded";
        return out;
      }
    }
    return out;
  }();
  return recorded;
}

void BM_SampleGameScene(benchmark::State& state) {
  const SampleScenes& recorded = RecordedSampleScenes();
  if (!recorded.error.empty()) {
    state.SkipWithError(recorded.error.c_str());
    return;
  }
  const size_t which = static_cast<size_t>(state.range(0));
  const int32_t height = static_cast<int32_t>(state.range(1));
  const RecordedScene& at720 = recorded.scenes[which];
  const RecordedScene scene = height == at720.height ? at720 : SceneScaled(at720, height, at720.height);
  LiveScene live;
  SceneBuild(scene, live);
  classSurface target;
  target.Create(live.width, live.height, 32);
  const SurfaceRect clip{0, 0, live.width, live.height};
  for (int warm = 0; warm < 2; ++warm) LayerManagerCompose(live.manager, target, clip, INT32_MAX, INT32_MIN, 0);
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    LayerManagerCompose(live.manager, target, clip, INT32_MAX, INT32_MIN, 0);
    benchmark::DoNotOptimize(target.colourBits);
  }
  const auto t1 = std::chrono::steady_clock::now();
  const double composeNs =
      std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(state.iterations());
  PixmanSceneComposer peer(scene);
  peer.Compose();
  const int64_t peerRuns = std::max<int64_t>(state.iterations(), 5);
  const auto p0 = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < peerRuns; ++i) {
    peer.Compose();
    benchmark::DoNotOptimize(peer.Pixels());
  }
  const auto p1 = std::chrono::steady_clock::now();
  const double pixmanNs = std::chrono::duration<double, std::nano>(p1 - p0).count() / static_cast<double>(peerRuns);
  size_t sprites = 0;
  for (const RecordedLayer& l : scene.layers) sprites += l.sprites.size();
  state.counters["layers"] = static_cast<double>(scene.layers.size());
  state.counters["sprites"] = static_cast<double>(sprites);
  state.counters["pixman_ms"] = pixmanNs / 1e6;
  state.counters["x_pixman"] = composeNs / pixmanNs;
  state.SetLabel(std::string("sample game: ") + kSampleScenes[which].name + " " + std::to_string(live.width) + "x" +
                 std::to_string(live.height));
}

void SampleSceneArgs(benchmark::internal::Benchmark* b) {
  for (int64_t height : {720, 1080})
    for (size_t i = 0; i < std::size(kSampleScenes); ++i) b->Args({static_cast<int64_t>(i), height});
  b->ArgNames({"scene", "h"})->Unit(benchmark::kMillisecond);
}

void ComposeArgs(benchmark::internal::Benchmark* b) {
  for (auto size : {std::pair{640, 480}, std::pair{1280, 720}})
    for (int mode : {kOpaque, kMasked, kHalf, kScene, kSceneNoise})
      for (int layers : {1, 4, 8, 16}) b->Args({size.first, size.second, layers, mode});
  b->ArgNames({"w", "h", "layers", "mode"})->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_Compose)->Apply(ComposeArgs);
BENCHMARK(BM_SampleGameScene)->Apply(SampleSceneArgs);
BENCHMARK(BM_TypeCharIntoFullPage)->Args({1280, 720})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComposeFullPageWholeScreen)->Args({1280, 720})->Unit(benchmark::kMicrosecond);
