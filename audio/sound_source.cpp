#include "audio/sound_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "shell/archive.h"
#include "shell/byte_io.h"

#if ZUVO_HAVE_VORBISFILE
#include <vorbis/vorbisfile.h>
#endif

namespace {


bool HasMagic(const std::vector<uint8_t>& raw, const char* magic, size_t n) {
  return raw.size() >= n && std::memcmp(raw.data(), magic, n) == 0;
}

// Chunk sizes are followed by a pad byte when odd.
uint64_t PaddedEnd(uint64_t data_start, uint32_t size) { return data_start + size + (size & 1u); }

// The stream's PCM beyond what it decodes to is kept as silence only up to
// this many seconds: a length read from a damaged or hostile stream must
// not size the array.
constexpr uint32_t kOggSilentTailSeconds = 1;

// The longest PCM a whole stream is decoded to.
constexpr uint64_t kOggMaxTotalBytes = 0x7FFFFFFF;

}  // namespace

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
  if (!d->info || d->info->channels < 1 || d->info->rate < 1) {
    ov_clear(&d->file);
    return false;
  }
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
  uint32_t channels = static_cast<uint32_t>(info->channels);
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

  // The chunk after the form type is the format chunk, whatever its id.
  uint64_t fmt = riff_data + 4;
  if (fmt + 8 > riff_end) return true;
  uint32_t fmt_size = LoadU32(p + fmt + 4);
  uint64_t fmt_data = fmt + 8;
  if (fmt_data + 18 > file_size) return true;
  const uint8_t* f = p + fmt_data;
  if (LoadU16(f) != 1) return true;

  // The data chunk among the chunks that follow.
  at = PaddedEnd(fmt_data, fmt_size);
  while (at + 8 <= riff_end) {
    uint32_t size = LoadU32(p + at + 4);
    if (std::memcmp(p + at, "data", 4) == 0) {
      if (at + 8 + size > file_size) return true;  // the chunk claims more than the file holds
      if (pcm) pcm->assign(p + at + 8, p + at + 8 + size);
      if (format) {
        format->format_tag = 1;
        format->channels = LoadU16(f + 2);
        format->samples_per_sec = LoadU32(f + 4);
        format->avg_bytes_per_sec = LoadU32(f + 8);
        format->block_align = LoadU16(f + 12);
        format->bits_per_sample = LoadU16(f + 14);
      }
      return true;
    }
    at = PaddedEnd(at + 8, size);
  }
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
  return true;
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
    }
    // A stream that ends early ends in silence, within reason.
    uint64_t tail_room = static_cast<uint64_t>(format.avg_bytes_per_sec) * kOggSilentTailSeconds;
    if (out.size() < total && total - out.size() <= tail_room) out.resize(total);
    pcm = std::move(out);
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
