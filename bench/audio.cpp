// Sound speeds, each beside a baseline measured in the same iterations.
//   Ogg decode: our source decoding a file whole (open, memory callbacks,
//   decode) beside vorbisfile's own ov_read loop over the same bytes.
//     ours_MBps, vorbisfile_MBps  PCM bytes made per second; ratio = ours / vorbisfile
//   Mixing: the device's mixer making one second of output from N playing
//   16-bit stereo buffers beside memcpy of the N seconds of samples it reads.
//     mix_MBps, memcpy_MBps  source bytes per second; ratio = mix / memcpy;
//     realtime  seconds of audio mixed per second
//   Resampling: the mixer making one second of output from one playing
//   16-bit stereo tone (1 kHz, -6 dB) at the given source rate (44,100 Hz is
//   the output rate: copied, not resampled) beside memcpy of the same
//   second of source samples.
//     snr_dB  the tone against everything else in the output
//     mix_ms_per_s, memcpy_ms_per_s  cost per second of sound
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/sound_source.h"
#include "platform/audio_device.h"
#include "tests/audio/sound_fixtures.h"

#if ZUVO_HAVE_VORBISFILE
#include <vorbis/vorbisfile.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// A small Ogg file we made (the fuzzing seed).
std::vector<uint8_t> OggSample() {
  std::string path = std::string(ZUVO_SOURCE_DIR) + "/fuzz/seeds/ogg/stereo.ogg";
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

#if ZUVO_HAVE_VORBISFILE
uint64_t VorbisfileDecode(const std::vector<uint8_t>& file, std::vector<char>& out) {
  OggMemorySource src{file.data(), 0, static_cast<uint32_t>(file.size())};
  ov_callbacks cb{};
  cb.read_func = OggMemoryRead;
  cb.seek_func = [](void* s, ogg_int64_t o, int w) { return OggMemorySeek(s, o, w); };
  cb.close_func = OggMemoryClose;
  cb.tell_func = OggMemoryTell;
  OggVorbis_File vf;
  if (ov_open_callbacks(&src, &vf, nullptr, 0, cb) < 0) return 0;
  uint64_t total = 0;
  int section = 0;
  long r;
  while ((r = ov_read(&vf, out.data(), static_cast<int>(out.size()), 0, 2, 1, &section)) > 0) total += r;
  ov_clear(&vf);
  return total;
}
#endif

void BM_OggDecode(benchmark::State& state) {
#if ZUVO_HAVE_VORBISFILE
  const std::vector<uint8_t> file = OggSample();
  if (file.empty()) {
    state.SkipWithError("fuzz/seeds/ogg/stereo.ogg is missing");
    return;
  }
  std::vector<char> scratch(65536);
  double ours = 0, base = 0;
  uint64_t ours_bytes = 0, base_bytes = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    classSoundSource s("x.ogg");
    s.raw = file;
    uint32_t n = 0;
    s.DecodeAll(nullptr, &n);
    auto t1 = Clock::now();
    base_bytes += VorbisfileDecode(file, scratch);
    auto t2 = Clock::now();
    ours_bytes += n;
    ours += Seconds(t0, t1);
    base += Seconds(t1, t2);
  }
  state.counters["ours_MBps"] = ours_bytes / ours / 1e6;
  state.counters["vorbisfile_MBps"] = base_bytes / base / 1e6;
  state.counters["ratio"] = (ours_bytes / ours) / (base_bytes / base);
#else
  state.SkipWithError("built without vorbisfile");
  for (auto _ : state) {
  }
#endif
}
BENCHMARK(BM_OggDecode)->UseRealTime();

void BM_Mix(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  AudioDeviceOpen(AudioDeviceKind::kHeadless);
  PcmFormat f{1, 2, 44100, 176400, 4, 16};
  std::vector<uint8_t> second(176400);
  for (size_t i = 0; i < second.size(); ++i) second[i] = static_cast<uint8_t>(i * 7);
  std::vector<AudioBufferHandle> buffers;
  for (int i = 0; i < n; ++i) {
    AudioBufferHandle h = AudioBufferCreate(f, static_cast<uint32_t>(second.size()));
    AudioBufferWrite(h, 0, second.data(), static_cast<uint32_t>(second.size()));
    AudioBufferSetVolume(h, -600 * (i % 4));
    AudioBufferPlay(h, true);
    buffers.push_back(h);
  }
  std::vector<int16_t> out(44100 * 2);
  std::vector<uint8_t> from(second.size() * n, 3), to(second.size() * n);
  double mix = 0, copy = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    AudioDeviceMix(out.data(), 44100);
    auto t1 = Clock::now();
    std::memcpy(to.data(), from.data(), to.size());
    benchmark::DoNotOptimize(to.data());
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(out.data());
    mix += Seconds(t0, t1);
    copy += Seconds(t1, t2);
  }
  const double bytes = static_cast<double>(state.iterations()) * second.size() * n;
  state.counters["mix_MBps"] = bytes / mix / 1e6;
  state.counters["memcpy_MBps"] = bytes / copy / 1e6;
  state.counters["ratio"] = copy / mix;
  state.counters["realtime"] = state.iterations() / mix;
  AudioDeviceClose();
}
BENCHMARK(BM_Mix)->Arg(1)->Arg(4)->Arg(16)->UseRealTime();

void BM_Resample(benchmark::State& state) {
  const uint32_t rate = static_cast<uint32_t>(state.range(0));
  constexpr double kToneHz = 1000;
  AudioDeviceOpen(AudioDeviceKind::kHeadless);
  const std::vector<int16_t> tone = sound_test::Sine(rate, 2, kToneHz, 16384, rate);
  const uint32_t bytes = static_cast<uint32_t>(tone.size() * 2);
  PcmFormat f{1, 2, rate, rate * 4, 4, 16};
  AudioBufferHandle h = AudioBufferCreate(f, bytes);
  AudioBufferWrite(h, 0, reinterpret_cast<const uint8_t*>(tone.data()), bytes);
  AudioBufferPlay(h, true);
  std::vector<int16_t> out(kAudioOutputRate * 2);
  std::vector<uint8_t> to(bytes);
  double mix = 0, copy = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    AudioDeviceMix(out.data(), kAudioOutputRate);
    auto t1 = Clock::now();
    std::memcpy(to.data(), tone.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(out.data());
    mix += Seconds(t0, t1);
    copy += Seconds(t1, t2);
  }
  // The last second made, away from the edges of the fit.
  state.counters["snr_dB"] =
      sound_test::ToneSnrDb(out, kAudioOutputRate / 10, kAudioOutputRate * 8 / 10, kToneHz, kAudioOutputRate);
  state.counters["mix_ms_per_s"] = mix * 1000 / state.iterations();
  state.counters["memcpy_ms_per_s"] = copy * 1000 / state.iterations();
  AudioBufferRelease(h);
  AudioDeviceClose();
}
BENCHMARK(BM_Resample)->Arg(44100)->Arg(48000)->Arg(22050)->UseRealTime();

}  // namespace
