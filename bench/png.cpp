// PNG decoding into a surface (with its alpha mask) as a caller sees it (the
// surface made, filled and freed), beside two peers decoding the same file
// in the same iterations: libpng's own row-by-row decode without
// transformations, and libpng's simplified API into a BGRA buffer it
// allocates and frees. Counters: ours_ms, libpng_ms, simplified_ms (means);
// slowdown and x_simplified (the medians over the iterations of our time /
// the peer's time in the same iteration, which a busy machine disturbs
// least; the goals are 1.15 and 1.1).
#include <benchmark/benchmark.h>
#include <png.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "graphics/surface.h"

namespace {

void WriteToVector(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void FlushNothing(png_structp) {}

// A picture like game art: smooth shading, a little grain, and a soft-edged
// opaque shape on a transparent background.
std::vector<uint8_t> MakeTestPng(uint32_t w, uint32_t h) {
  std::mt19937 rng(3);
  std::vector<std::vector<uint8_t>> rows(h, std::vector<uint8_t>(size_t{w} * 4));
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = rows[y].data() + size_t{x} * 4;
      const int grain = static_cast<int>(rng() % 5) - 2;
      p[0] = static_cast<uint8_t>(std::clamp(static_cast<int>(x * 255 / w) + grain, 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp(static_cast<int>(y * 255 / h) + grain, 0, 255));
      p[2] = static_cast<uint8_t>(std::clamp(static_cast<int>((x + y) * 127 / (w + h)) + 64 + grain, 0, 255));
      const double dx = (static_cast<double>(x) - w / 2.0) / (w / 2.5), dy = (static_cast<double>(y) - h / 2.0) / (h / 2.5);
      const double d = std::sqrt(dx * dx + dy * dy);
      p[3] = static_cast<uint8_t>(d < 0.9 ? 255 : d > 1.0 ? 0 : static_cast<int>((1.0 - d) * 2550));
    }
  }
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, WriteToVector, FlushNothing);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (auto& r : rows) png_write_row(png, r.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

struct Source {
  const std::vector<uint8_t>* data;
  size_t pos;
};
void ReadFromVector(png_structp png, png_bytep out, size_t n) {
  auto* s = static_cast<Source*>(png_get_io_ptr(png));
  if (n > s->data->size() - s->pos) png_error(png, "end of data");
  std::memcpy(out, s->data->data() + s->pos, n);
  s->pos += n;
}

// libpng's plain decode: every row into one row buffer, no transformations.
void LibpngDecode(const std::vector<uint8_t>& file, std::vector<uint8_t>& row) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  Source source{&file, 0};
  png_set_read_fn(png, &source, ReadFromVector);
  png_read_info(png, info);
  row.resize(png_get_rowbytes(png, info));
  const png_uint_32 h = png_get_image_height(png, info);
  for (png_uint_32 y = 0; y < h; ++y) png_read_row(png, row.data(), nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
}

// libpng's simplified API: the image into a BGRA buffer allocated for it
// (left unfilled: decoding writes every byte) and freed again.
bool SimplifiedDecode(const std::vector<uint8_t>& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return false;
  image.format = PNG_FORMAT_BGRA;
  std::unique_ptr<uint8_t[]> pixels(new uint8_t[PNG_IMAGE_SIZE(image)]);
  const bool ok = png_image_finish_read(&image, nullptr, pixels.get(), 0, nullptr) != 0;
  benchmark::DoNotOptimize(pixels.get());
  return ok;
}

double Median(std::vector<double>& v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

void BM_PngDecode(benchmark::State& state) {
  const std::vector<uint8_t> file =
      MakeTestPng(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
  std::vector<uint8_t> row;
  using Clock = std::chrono::steady_clock;
  double ours = 0, theirs = 0, simplified = 0;
  std::vector<double> ratios, simplified_ratios;
  bool ok = true;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    LibpngDecode(file, row);
    benchmark::DoNotOptimize(row.data());
    const auto t1 = Clock::now();
    ok = SimplifiedDecode(file) && ok;
    const auto t2 = Clock::now();
    {
      classSurface surface;
      ok = surface.LoadPng(file.data(), file.size()) && surface.kind == kSurfaceMask && ok;
      benchmark::DoNotOptimize(surface.maskBits);
    }
    const auto t3 = Clock::now();
    theirs += std::chrono::duration<double>(t1 - t0).count();
    const double peer = std::chrono::duration<double>(t2 - t1).count();
    simplified += peer;
    const double mine = std::chrono::duration<double>(t3 - t2).count();
    ours += mine;
    ratios.push_back(mine / std::chrono::duration<double>(t1 - t0).count());
    simplified_ratios.push_back(mine / peer);
    state.SetIterationTime(mine);
  }
  if (!ok) state.SkipWithError("decode failed");
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters["libpng_ms"] = theirs / n * 1e3;
  state.counters["simplified_ms"] = simplified / n * 1e3;
  state.counters["x_simplified"] = Median(simplified_ratios);
  state.counters["slowdown"] = Median(ratios);
  state.counters["goal"] = 1.15;
}

BENCHMARK(BM_PngDecode)->Args({640, 480})->Args({1280, 720})->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
