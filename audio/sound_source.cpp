#include "audio/sound_source.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/archive.h"
#include "base/byte_io.h"
#include "base/error_log.h"

#if ZUVO_HAVE_VORBISFILE
#include <vorbis/vorbisfile.h>
#endif

namespace {


bool HasMagic(const std::vector<uint8_t>& raw, const char* magic, size_t n) {
  return raw.size() >= n && std::memcmp(raw.data(), magic, n) == 0;
}

// Chunk sizes are followed by a pad byte when odd.
uint64_t PaddedEnd(uint64_t data_start, uint32_t size) { return data_start + size + (size & 1u); }

constexpr uint64_t kNoChunk = UINT64_MAX;

// The offset of the first chunk with this id among the chunks from at to
// end (each header whole before end; odd sizes padded); kNoChunk when none.
uint64_t FindChunk(std::span<const uint8_t> raw, uint64_t at, uint64_t end, const char* id) {
  while (at + 8 <= end) {
    if (std::memcmp(raw.data() + at, id, 4) == 0) return at;
    at = PaddedEnd(at + 8, LoadU32(raw.data() + at + 4));
  }
  return kNoChunk;
}

// The stream's PCM beyond what it decodes to is kept as silence only up to
// this many seconds: a length read from a damaged or hostile stream must
// not size the array.
constexpr uint32_t kOggSilentTailSeconds = 1;

// The longest PCM a whole stream is decoded to.
constexpr uint64_t kOggMaxTotalBytes = 0x7FFFFFFF;

// ---- Conversion to what the device plays ------------------------------------

// The most channels a sound may have; more than two are mixed down to stereo.
constexpr uint32_t kMaxSourceChannels = 8;
constexpr uint32_t kStereoFrameBytes = 4;

// Speaker positions, as the bits of a WAVE channel mask.
constexpr uint32_t kSpeakerFrontLeft = 0x1;
constexpr uint32_t kSpeakerFrontRight = 0x2;
constexpr uint32_t kSpeakerFrontCenter = 0x4;
constexpr uint32_t kSpeakerLowFrequency = 0x8;
constexpr uint32_t kSpeakerBackLeft = 0x10;
constexpr uint32_t kSpeakerBackRight = 0x20;
constexpr uint32_t kSpeakerFrontLeftOfCenter = 0x40;
constexpr uint32_t kSpeakerFrontRightOfCenter = 0x80;
constexpr uint32_t kSpeakerBackCenter = 0x100;
constexpr uint32_t kSpeakerSideLeft = 0x200;
constexpr uint32_t kSpeakerSideRight = 0x400;
constexpr uint32_t kSpeakerUnknown = 0;  // heard on both sides, as a centre

// Vorbis streams of 1 to 8 channels carry their speakers in this order.
constexpr uint32_t kVorbisSpeakers[kMaxSourceChannels + 1][kMaxSourceChannels] = {
    {},
    {kSpeakerFrontCenter},
    {kSpeakerFrontLeft, kSpeakerFrontRight},
    {kSpeakerFrontLeft, kSpeakerFrontCenter, kSpeakerFrontRight},
    {kSpeakerFrontLeft, kSpeakerFrontRight, kSpeakerBackLeft, kSpeakerBackRight},
    {kSpeakerFrontLeft, kSpeakerFrontCenter, kSpeakerFrontRight, kSpeakerBackLeft, kSpeakerBackRight},
    {kSpeakerFrontLeft, kSpeakerFrontCenter, kSpeakerFrontRight, kSpeakerBackLeft, kSpeakerBackRight,
     kSpeakerLowFrequency},
    {kSpeakerFrontLeft, kSpeakerFrontCenter, kSpeakerFrontRight, kSpeakerSideLeft, kSpeakerSideRight,
     kSpeakerBackCenter, kSpeakerLowFrequency},
    {kSpeakerFrontLeft, kSpeakerFrontCenter, kSpeakerFrontRight, kSpeakerSideLeft, kSpeakerSideRight,
     kSpeakerBackLeft, kSpeakerBackRight, kSpeakerLowFrequency},
};

// A centre, back or side speaker goes into its side(s) 3 dB down.
constexpr double kSpeakerOffFrontLevel = 0.70710678118654752;

// How much of each channel goes to the left and to the right output.
struct StereoDownmix {
  uint32_t channels = 0;
  double left[kMaxSourceChannels] = {};
  double right[kMaxSourceChannels] = {};
};

void SpeakerLevels(uint32_t speaker, double* left, double* right) {
  const double k = kSpeakerOffFrontLevel;
  switch (speaker) {
    case kSpeakerFrontLeft: case kSpeakerFrontLeftOfCenter: *left = 1.0; *right = 0.0; break;
    case kSpeakerFrontRight: case kSpeakerFrontRightOfCenter: *left = 0.0; *right = 1.0; break;
    case kSpeakerBackLeft: case kSpeakerSideLeft: *left = k; *right = 0.0; break;
    case kSpeakerBackRight: case kSpeakerSideRight: *left = 0.0; *right = k; break;
    case kSpeakerLowFrequency: *left = 0.0; *right = 0.0; break;  // too low for the speakers that remain
    default: *left = k; *right = k; break;                          // centres and unknown positions
  }
}

// Each side is divided by the sum of its levels, so a sound at full scale
// on every speaker stays at full scale and nothing clips.
StereoDownmix MakeDownmix(const uint32_t* speakers, uint32_t channels) {
  StereoDownmix mix;
  mix.channels = channels;
  double left_sum = 0.0, right_sum = 0.0;
  for (uint32_t c = 0; c < channels; ++c) {
    SpeakerLevels(speakers[c], &mix.left[c], &mix.right[c]);
    left_sum += mix.left[c];
    right_sum += mix.right[c];
  }
  for (uint32_t c = 0; c < channels; ++c) {
    if (left_sum > 0.0) mix.left[c] /= left_sum;
    if (right_sum > 0.0) mix.right[c] /= right_sum;
  }
  return mix;
}

// The speakers of a WAVE file's channels: the set bits of its channel mask
// in ascending order (without a mask, the first bits), then unknown ones.
StereoDownmix WaveDownmix(uint32_t channels, uint32_t mask) {
  if (mask == 0) mask = (1u << channels) - 1;
  uint32_t speakers[kMaxSourceChannels] = {};
  uint32_t c = 0;
  for (uint32_t bit = 1; bit != 0 && c < channels; bit <<= 1)
    if (mask & bit) speakers[c++] = bit;
  return MakeDownmix(speakers, channels);
}

StereoDownmix VorbisDownmix(uint32_t channels) { return MakeDownmix(kVorbisSpeakers[channels], channels); }

// A sample of full scale 1.0 as a 16-bit one (truncated, clamped; not a
// number gives 0).
int16_t ToSample16(double v) {
  const double s = v * 32768.0;
  if (std::isnan(s)) return 0;
  if (s >= 32767.0) return 32767;
  if (s <= -32768.0) return -32768;
  return static_cast<int16_t>(s);
}

void PutSample16(uint8_t* p, int16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}

// One frame mixed down to 16-bit stereo at out.
void DownmixFrame(const StereoDownmix& mix, const double* in, uint8_t* out) {
  double left = 0.0, right = 0.0;
  for (uint32_t c = 0; c < mix.channels; ++c) {
    left += in[c] * mix.left[c];
    right += in[c] * mix.right[c];
  }
  PutSample16(out, ToSample16(left));
  PutSample16(out + 2, ToSample16(right));
}

// WAVE format tags, and where an extensible format chunk keeps its channel
// mask and the tag of its sub-format (the first two bytes of its GUID).
constexpr uint16_t kWaveTagPcm = 1;
constexpr uint16_t kWaveTagFloat = 3;
constexpr uint16_t kWaveTagExtensible = 0xFFFE;
constexpr uint32_t kWaveExtensibleSize = 40;
constexpr uint32_t kWaveChannelMaskAt = 20;
constexpr uint32_t kWaveSubFormatAt = 24;
// The part of a format chunk read whatever its size.
constexpr uint32_t kWaveFormatReadSize = 18;

// A WAVE file's format chunk as read.
struct WaveFormat {
  uint16_t tag = 0;  // PCM or float (an extensible chunk's sub-format)
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint32_t avg_bytes_per_sec = 0;
  uint16_t block_align = 0;
  uint16_t bits = 0;
  uint32_t channel_mask = 0;
};

// One sample of full scale 1.0: unsigned 8-bit, signed 16-, 24- or 32-bit
// integers, 32- or 64-bit floats.
double WaveSample(const uint8_t* p, const WaveFormat& f) {
  if (f.tag == kWaveTagFloat) {
    if (f.bits == 32) return std::bit_cast<float>(LoadU32(p));
    return std::bit_cast<double>(static_cast<uint64_t>(LoadU32(p)) | static_cast<uint64_t>(LoadU32(p + 4)) << 32);
  }
  switch (f.bits) {
    case 8: return (p[0] - 128) / 128.0;
    case 16: return static_cast<int16_t>(LoadU16(p)) / 32768.0;
    case 24: {
      const uint32_t high = static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 24;
      return (static_cast<int32_t>(high) >> 8) / 8388608.0;
    }
    default: return static_cast<int32_t>(LoadU32(p)) / 2147483648.0;
  }
}

bool WaveSampleKnown(const WaveFormat& f) {
  if (f.tag == kWaveTagFloat) return f.bits == 32 || f.bits == 64;
  return f.tag == kWaveTagPcm && (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
}

PcmFormat Pcm16Format(uint16_t channels, uint32_t rate) {
  PcmFormat f;
  f.format_tag = kWaveTagPcm;
  f.channels = channels;
  f.samples_per_sec = rate;
  f.block_align = static_cast<uint16_t>(channels * 2);
  f.avg_bytes_per_sec = rate * f.block_align;
  f.bits_per_sample = 16;
  return f;
}

// The whole frames of a data chunk as 16-bit samples, more than two
// channels mixed down to stereo.
std::vector<uint8_t> WaveTo16(const WaveFormat& f, std::span<const uint8_t> data) {
  const uint32_t out_channels = std::min<uint32_t>(f.channels, 2);
  const uint32_t sample_bytes = f.bits / 8;
  const size_t frames = data.size() / f.block_align;
  const StereoDownmix mix = WaveDownmix(f.channels, f.channel_mask);
  std::vector<uint8_t> out(frames * out_channels * 2);
  double in[kMaxSourceChannels];
  for (size_t i = 0; i < frames; ++i) {
    const uint8_t* frame = data.data() + i * f.block_align;
    for (uint32_t c = 0; c < f.channels; ++c) in[c] = WaveSample(frame + c * sample_bytes, f);
    uint8_t* to = out.data() + i * out_channels * 2;
    if (f.channels > 2) {
      DownmixFrame(mix, in, to);
    } else {
      for (uint32_t c = 0; c < f.channels; ++c) PutSample16(to + c * 2, ToSample16(in[c]));
    }
  }
  return out;
}

// A data chunk in a form the device plays: 8- and 16-bit mono and stereo
// as they are, every other known kind as 16-bit stereo or mono. False (and
// nothing set) for what cannot be played.
bool WaveToPlayable(const WaveFormat& f, std::span<const uint8_t> data, PcmFormat* format, std::vector<uint8_t>* pcm) {
  PcmFormat as_is{kWaveTagPcm, f.channels, f.rate, f.avg_bytes_per_sec, f.block_align, f.bits};
  if (AudioFormatPlayable(as_is)) {
    if (format) *format = as_is;
    if (pcm) pcm->assign(data.begin(), data.end());
    return true;
  }
  if (!WaveSampleKnown(f) || f.channels < 1 || f.channels > kMaxSourceChannels) return false;
  if (f.block_align != f.channels * (f.bits / 8)) return false;
  const PcmFormat out = Pcm16Format(static_cast<uint16_t>(std::min<uint32_t>(f.channels, 2)), f.rate);
  if (!AudioFormatPlayable(out)) return false;
  if (format) *format = out;
  if (pcm) *pcm = WaveTo16(f, data);
  return true;
}

// The format chunk whose data starts at p (size bytes of it, at least
// kWaveFormatReadSize of them in the file); false for a tag other than PCM,
// float or extensible.
bool ReadWaveFormat(const uint8_t* p, uint32_t size, uint64_t file_left, WaveFormat* f) {
  f->tag = LoadU16(p);
  f->channels = LoadU16(p + 2);
  f->rate = LoadU32(p + 4);
  f->avg_bytes_per_sec = LoadU32(p + 8);
  f->block_align = LoadU16(p + 12);
  f->bits = LoadU16(p + 14);
  if (f->tag == kWaveTagExtensible) {
    if (size < kWaveExtensibleSize || file_left < kWaveExtensibleSize) return false;
    f->channel_mask = LoadU32(p + kWaveChannelMaskAt);
    f->tag = LoadU16(p + kWaveSubFormatAt);
  }
  return f->tag == kWaveTagPcm || f->tag == kWaveTagFloat;
}

}  // namespace

void (*SoundDecodeBlockHook)() = nullptr;

// ---- Memory I/O ------------------------------------------------------------

size_t OggMemoryRead(void* destination, size_t size, size_t count, void* source) {
  auto* s = static_cast<OggMemorySource*>(source);
  if (!s || !destination || size == 0 || count == 0 || s->position >= s->size) return 0;
  size_t left = s->size - s->position;
  size_t elements = std::min(count, left / size);
  size_t n = elements * size;
  std::memcpy(destination, s->data + s->position, n);
  s->position += static_cast<uint32_t>(n);
  return elements;
}

int OggMemorySeek(void* source, int64_t offset, int whence) {
  auto* s = static_cast<OggMemorySource*>(source);
  if (!s) return -1;
  int64_t base = 0;
  switch (whence) {
    case 0: base = 0; break;
    case 1: base = s->position; break;
    case 2: base = s->size; break;
    default: return -1;
  }
  // No overflow: base is below 2^32 and the offset is clamped first.
  int64_t limit = static_cast<int64_t>(s->size);
  offset = std::clamp<int64_t>(offset, -limit - 1, limit + 1);
  int64_t to = std::clamp<int64_t>(base + offset, 0, limit);
  s->position = static_cast<uint32_t>(to);
  return 0;
}

int OggMemoryClose(void*) { return 0; }

long OggMemoryTell(void* source) {
  auto* s = static_cast<OggMemorySource*>(source);
  return s ? static_cast<long>(s->position) : -1;
}

// ---- classOggStream --------------------------------------------------------

struct classOggStream::Decoder {
  OggMemorySource source;
#if ZUVO_HAVE_VORBISFILE
  OggVorbis_File file{};
  vorbis_info* info = nullptr;
#endif
  bool downmix = false;  // more than two channels: handed out mixed down to stereo
};

classOggStream::classOggStream() = default;
classOggStream::~classOggStream() { Close(); }
classOggStream::classOggStream(classOggStream&& other) noexcept
    : open(other.open), decoder_(std::move(other.decoder_)) {
  other.open = 0;
}
classOggStream& classOggStream::operator=(classOggStream&& other) noexcept {
  if (this != &other) {
    Close();
    open = other.open;
    decoder_ = std::move(other.decoder_);
    other.open = 0;
  }
  return *this;
}

bool classOggStream::Open(const uint8_t* data, uint32_t size) {
  Close();
#if ZUVO_HAVE_VORBISFILE
  auto d = std::make_unique<Decoder>();
  d->source = {data, 0, size};
  ov_callbacks callbacks{};
  callbacks.read_func = OggMemoryRead;
  callbacks.seek_func = [](void* s, ogg_int64_t offset, int whence) {
    return OggMemorySeek(s, static_cast<int64_t>(offset), whence);
  };
  callbacks.close_func = OggMemoryClose;
  callbacks.tell_func = OggMemoryTell;
  if (ov_open_callbacks(&d->source, &d->file, nullptr, 0, callbacks) < 0) return false;
  d->info = ov_info(&d->file, -1);
  // Only what the device can play once mixed down to 16-bit stereo at most.
  if (!d->info || d->info->channels < 1 || d->info->channels > static_cast<int>(kMaxSourceChannels) ||
      d->info->rate < 1 || !AudioFormatPlayable(Pcm16Format(2, static_cast<uint32_t>(d->info->rate)))) {
    ov_clear(&d->file);
    return false;
  }
  d->downmix = d->info->channels > 2;
  decoder_ = std::move(d);
  open = 1;
  return true;
#else
  (void)data;
  (void)size;
  return false;
#endif
}

void classOggStream::Close() {
  if (!open) return;
#if ZUVO_HAVE_VORBISFILE
  ov_clear(&decoder_->file);
#endif
  decoder_.reset();
  open = 0;
}

bool classOggStream::GetFormat(PcmFormat* format, uint32_t* total) {
  if (!open) return false;
#if ZUVO_HAVE_VORBISFILE
  const vorbis_info* info = decoder_->info;
  uint32_t channels = decoder_->downmix ? 2 : static_cast<uint32_t>(info->channels);
  uint32_t rate = static_cast<uint32_t>(info->rate);
  if (format) {
    format->format_tag = 1;
    format->channels = static_cast<uint16_t>(channels);
    format->samples_per_sec = rate;
    format->avg_bytes_per_sec = rate * channels * 2;
    format->block_align = static_cast<uint16_t>(channels * 2);
    format->bits_per_sample = 16;
  }
  if (total) {
    // Whole frames (the stream's own sample count): a length taken from its
    // time in seconds can end inside a frame, and the next part of a static
    // list would then be written off its sample alignment.
    const uint64_t frame_bytes = static_cast<uint64_t>(channels) * 2;
    const ogg_int64_t frames = ov_pcm_total(&decoder_->file, -1);
    const uint64_t most = kOggMaxTotalBytes / frame_bytes;
    *total = frames > 0 ? static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(frames), most) * frame_bytes) : 0;
  }
  return true;
#else
  (void)format;
  (void)total;
  return false;
#endif
}

int64_t classOggStream::Read(uint8_t* destination, uint32_t n) {
  if (!open || !destination) return 0;
#if ZUVO_HAVE_VORBISFILE
  if (decoder_->downmix) return ReadDownmixed(destination, n);
  uint32_t count = 0;
  while (count < n) {
    int section = 0;
    uint32_t want = std::min<uint32_t>(n - count, 0x40000000u);
    long r = ov_read(&decoder_->file, reinterpret_cast<char*>(destination + count), static_cast<int>(want), 0, 2, 1,
                     &section);
    if (r == 0) break;
    if (r < 0) return count > 0 ? static_cast<int64_t>(count) : static_cast<int64_t>(r);
    count += static_cast<uint32_t>(r);
  }
  return count;
#else
  (void)n;
  return 0;
#endif
}

int64_t classOggStream::ReadDownmixed(uint8_t* destination, uint32_t n) {
#if ZUVO_HAVE_VORBISFILE
  // Frames a single decode call may give (the decoder's int count).
  constexpr uint32_t kMostFramesPerCall = 1u << 20;
  const uint32_t frames = n / kStereoFrameBytes;
  uint32_t done = 0;
  double in[kMaxSourceChannels];
  while (done < frames) {
    float** pcm = nullptr;
    int section = 0;
    const int want = static_cast<int>(std::min(frames - done, kMostFramesPerCall));
    long r = ov_read_float(&decoder_->file, &pcm, want, &section);
    if (r == 0) break;
    if (r < 0) return done > 0 ? static_cast<int64_t>(done) * kStereoFrameBytes : static_cast<int64_t>(r);
    // A chained stream may change its channels from one link to the next.
    const vorbis_info* link = ov_info(&decoder_->file, -1);
    if (!link || link->channels < 1 || link->channels > static_cast<int>(kMaxSourceChannels)) break;
    const uint32_t channels = static_cast<uint32_t>(link->channels);
    const StereoDownmix mix = VorbisDownmix(channels);
    for (long i = 0; i < r; ++i) {
      for (uint32_t c = 0; c < channels; ++c) in[c] = pcm[c][i];
      DownmixFrame(mix, in, destination + static_cast<size_t>(done + i) * kStereoFrameBytes);
    }
    done += static_cast<uint32_t>(r);
  }
  return static_cast<int64_t>(done) * kStereoFrameBytes;
#else
  (void)destination;
  (void)n;
  return 0;
#endif
}

void classOggStream::Rewind() {
  if (!open) return;
#if ZUVO_HAVE_VORBISFILE
  ov_raw_seek(&decoder_->file, 0);
#endif
}

// ---- WAVE ------------------------------------------------------------------

bool WaveParseMemory(std::span<const uint8_t> raw, PcmFormat* format, std::vector<uint8_t>* pcm) {
  if (format) *format = PcmFormat{};
  if (pcm) pcm->clear();
  const uint64_t file_size = raw.size();
  const uint8_t* p = raw.data();

  // The first RIFF chunk of form type WAVE at the top level.
  uint64_t at = 0;
  uint64_t riff_data = 0, riff_end = 0;
  bool found = false;
  while (at + 8 <= file_size) {
    uint32_t size = LoadU32(p + at + 4);
    if (std::memcmp(p + at, "RIFF", 4) == 0 && at + 12 <= file_size && std::memcmp(p + at + 8, "WAVE", 4) == 0) {
      riff_data = at + 8;
      riff_end = std::min<uint64_t>(PaddedEnd(riff_data, size), file_size);
      found = true;
      break;
    }
    at = PaddedEnd(at + 8, size);
  }
  if (!found) return true;

  // The format chunk is the "fmt " chunk wherever it lies (tools put LIST,
  // bext or JUNK chunks first); without one, the chunk after the form type
  // is read as the format chunk whatever its id.
  const uint64_t first = riff_data + 4;
  uint64_t fmt = FindChunk(raw, first, riff_end, "fmt ");
  if (fmt == kNoChunk) fmt = first;
  if (fmt + 8 > riff_end) return true;
  uint32_t fmt_size = LoadU32(p + fmt + 4);
  uint64_t fmt_data = fmt + 8;
  if (fmt_data + kWaveFormatReadSize > file_size) return true;
  WaveFormat wave;
  if (!ReadWaveFormat(p + fmt_data, fmt_size, file_size - fmt_data, &wave)) return true;

  // The data chunk among the chunks after the format chunk.
  const uint64_t data = FindChunk(raw, PaddedEnd(fmt_data, fmt_size), riff_end, "data");
  if (data == kNoChunk) return true;
  const uint32_t data_size = LoadU32(p + data + 4);
  if (data + 8 + data_size > file_size) return true;  // the chunk claims more than the file holds
  WaveToPlayable(wave, raw.subspan(data + 8, data_size), format, pcm);
  return true;
}

// ---- classSoundSource ------------------------------------------------------

classSoundSource::classSoundSource(const std::string& file_name) { SetName(file_name); }

void classSoundSource::SetName(const std::string& file_name) {
  if (file_name != name) {
    ogg.Close();  // it reads from the raw bytes dropped here
    pcm.clear();
    raw.clear();
    read_position = 0;
    format = PcmFormat{};
    unplayable_reported = false;
  }
  name = file_name;
}

bool classSoundSource::LoadRaw() {
  if (name.empty()) return false;
  if (!raw.empty()) return true;
  std::vector<uint8_t> data;
  if (!ReadGameFile(name, data)) return false;
  raw = std::move(data);
  return !raw.empty();
}

bool classSoundSource::IsWave() const { return HasMagic(raw, "RIFF", 4); }
bool classSoundSource::IsOgg() const { return !IsWave() && HasMagic(raw, "Ogg", 3); }

bool classSoundSource::Prepare() {
  if (!LoadRaw()) return false;
  if (IsWave()) {
    if (pcm.empty()) WaveParseMemory(raw, &format, &pcm);
  } else if (IsOgg()) {
    if (!ogg.IsOpen() && ogg.Open(raw.data(), static_cast<uint32_t>(raw.size()))) ogg.GetFormat(&format, nullptr);
  }
  if (format.format_tag == 0) ReportUnplayable();
  return true;
}

void classSoundSource::ReportUnplayable() {
  if (unplayable_reported) return;
  unplayable_reported = true;
  ErrorLogWriteHere("Sound Format Error[" + name + "]");
}

bool classSoundSource::GetFormat(PcmFormat* out) {
  bool ok = Prepare();
  if (out) *out = format;
  return ok;
}

bool classSoundSource::DecodeAll(const uint8_t** data, uint32_t* size) {
  Prepare();
  if (pcm.empty() && IsOgg() && ogg.IsOpen()) {
    uint32_t total = 0;
    ogg.GetFormat(nullptr, &total);
    std::vector<uint8_t> out;
    // Grown as the stream decodes, never sized from the length alone.
    while (out.size() < total) {
      size_t old = out.size();
      uint32_t step = static_cast<uint32_t>(std::min<size_t>(total - old, 1u << 20));
      out.resize(old + step);
      int64_t r = ogg.Read(out.data() + old, step);
      if (r <= 0) {
        out.resize(old);
        break;
      }
      out.resize(old + static_cast<size_t>(r));
      if (SoundDecodeBlockHook) SoundDecodeBlockHook();
    }
    // A stream that ends early ends in silence, within reason.
    uint64_t tail_room = static_cast<uint64_t>(format.avg_bytes_per_sec) * kOggSilentTailSeconds;
    if (out.size() < total && total - out.size() <= tail_room) out.resize(total);
    pcm = std::move(out);
    if (pcm.empty()) ReportUnplayable();  // a stream that opens but gives no sound
  }
  if (data) *data = pcm.empty() ? nullptr : pcm.data();
  if (size) *size = static_cast<uint32_t>(pcm.size());
  return !pcm.empty();
}

uint32_t classSoundSource::Read(uint8_t* destination, uint32_t n) {
  if (!Prepare() || !destination || n == 0) return 0;
  if (IsWave()) {
    if (read_position >= pcm.size()) return 0;
    uint32_t count = std::min<uint32_t>(n, static_cast<uint32_t>(pcm.size()) - read_position);
    std::memcpy(destination, pcm.data() + read_position, count);
    read_position += count;
    return count;
  }
  if (IsOgg()) {
    // A decoding error before any byte ends the part.
    int64_t r = ogg.Read(destination, n);
    if (r <= 0) return 0;
    read_position += static_cast<uint32_t>(r);
    return static_cast<uint32_t>(r);
  }
  return 0;
}

bool classSoundSource::Rewind() {
  if (!LoadRaw() || !Prepare()) return false;
  if (IsWave()) {
    read_position = 0;
  } else if (IsOgg()) {
    read_position = 0;
    ogg.Rewind();
  }
  return true;
}
