// WAVE files: the RIFF parser with its conversions (deeper and float
// samples, more than two channels), and a source handing out the PCM whole
// and in pieces.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/sound_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  PcmFormat format;
  std::vector<uint8_t> pcm;
  WaveParseMemory(bytes, &format, &pcm);
  // What is accepted is what the device plays; a conversion at most widens
  // 8-bit samples of three channels to 16-bit stereo.
  if (format.format_tag != 0 && !AudioFormatPlayable(format)) __builtin_trap();
  if (pcm.size() > size / 3 * 4 + 4) __builtin_trap();

  classSoundSource source("fuzz.wav");
  source.raw.assign(data, data + size);
  if (!source.IsWave()) return 0;  // the Ogg target covers the rest
  source.GetFormat(&format);
  const uint8_t* all = nullptr;
  uint32_t all_size = 0;
  source.DecodeAll(&all, &all_size);
  uint8_t block[997];
  uint64_t total = 0;
  while (uint32_t r = source.Read(block, sizeof block)) total += r;
  if (total != all_size) __builtin_trap();
  source.Rewind();
  source.Read(block, sizeof block);
  return 0;
}
