// Mini-game settings parsing over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "game/rhythm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto s = std::make_unique<MiniGameSettings>();
  MiniGameSettingsParse(std::string_view(reinterpret_cast<const char*>(data), size), *s);
  for (const MiniGameLane& lane : s->lanes) {
    // Each lane may report at most kMiniGameLaneNotes notes. Only the first count times are
    // checked, and each must fit in a signed 32-bit int (at most 0x7FFFFFFF).
    if (lane.count > kMiniGameLaneNotes) abort();
    for (uint32_t i = 0; i < lane.count; ++i)
      if (lane.times[i] > 0x7FFFFFFFu) abort();
  }
  return 0;
}
