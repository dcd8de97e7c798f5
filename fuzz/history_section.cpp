// The history section of a save file over arbitrary bytes; what was read
// must write back and read again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "game/history.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static classScriptEngine engine;
  if (!HistoryRead(engine, std::span<const uint8_t>(data, size))) {
    if (HistoryReadableCount(EngineHistory(engine)) != 0) __builtin_trap();
    return 0;
  }
  ByteWriter first;
  HistoryWrite(engine, first);
  if (!HistoryRead(engine, first.Data())) __builtin_trap();
  ByteWriter second;
  HistoryWrite(engine, second);
  if (second.Data() != first.Data()) __builtin_trap();
  return 0;
}
