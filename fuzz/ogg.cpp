// Ogg Vorbis files decoded from memory: streamed in pieces, rewound, and
// decoded whole when the stream's length is modest.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/sound_source.h"

namespace {

// Caps both the streamed total and the reported length for which a whole decode is tried: 8u << 20
// is 8,388,608 bytes.
constexpr uint64_t kMaxStreamed = 8u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  classSoundSource source("fuzz.ogg");
  source.raw.assign(data, data + size);
  PcmFormat format;
  source.GetFormat(&format);
  std::vector<uint8_t> block(4099);
  uint64_t total = 0;
  // Stops when Read gives 0 or the total reaches the cap; the last read can pass the cap by less
  // than one 4099-byte block.
  while (total < kMaxStreamed) {
    uint32_t r = source.Read(block.data(), static_cast<uint32_t>(block.size()));
    if (r == 0) break;
    if (r > block.size()) __builtin_trap();
    total += r;
  }
  source.Rewind();
  source.Read(block.data(), 64);

  uint32_t length = 0;
  // The whole decode runs only when the reported length is within the cap, and the decoded size
  // must not exceed that length.
  if (source.ogg.GetFormat(nullptr, &length) && length <= kMaxStreamed) {
    classSoundSource whole("fuzz.ogg");
    whole.raw.assign(data, data + size);
    const uint8_t* pcm = nullptr;
    uint32_t pcm_size = 0;
    whole.DecodeAll(&pcm, &pcm_size);
    if (pcm_size > length) __builtin_trap();
  }
  return 0;
}
