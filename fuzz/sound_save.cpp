// The sound slots' section of a save file: records read from hostile bytes,
// then written back and read again.
#include <cstddef>
#include <cstdint>
#include <span>

#include "audio/sound_manager.h"
#include "audio/sound_save.h"
#include "base/byte_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first 8 bytes give the position of the first record and the count.
  if (size < 8) return 0;
  const uint32_t first = LoadU32(data);
  const uint32_t count = LoadU32(data + 4);
  std::span<const uint8_t> image(data + 8, size - 8);
  static classSoundManager manager;
  if (!manager.Load(image, first, count)) return 0;
  ByteWriter file;
  uint32_t start = 0, written = 0;
  manager.Save(file, &start, &written);
  classSoundManager again;
  if (!again.Load(file.Data(), start, written)) __builtin_trap();
  manager.Clear();
  return 0;
}
