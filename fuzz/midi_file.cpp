// MIDI files: the check that a file is a whole standard MIDI file before
// the synthesiser is given it. Every chunk it accepts lies in the input.
#include <cstddef>
#include <cstdint>
#include <span>

#include "audio/midi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (!MidiFileWhole(bytes)) return 0;
  // Accepted: the chunks tile the file exactly, from its header on.
  size_t at = 0;
  while (at < size) {
    if (size - at < 8) __builtin_trap();
    const uint32_t length = uint32_t(data[at + 4]) << 24 | uint32_t(data[at + 5]) << 16 |
                            uint32_t(data[at + 6]) << 8 | data[at + 7];
    if (length > size - at - 8) __builtin_trap();
    at += 8 + size_t(length);
  }
  return 0;
}
