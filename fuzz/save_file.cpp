// The save file reader over arbitrary bytes: the whole-file check, the
// header reader, and for files that pass, the state restored into an
// engine of its own with a layer manager of its own.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "game/save.h"
#include "graphics/layer.h"
#include "graphics/layer_save.h"
#include "platform/glyph.h"
#include "platform/msgbox.h"
#include "script/state_save.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static BoxCapture boxes;  // boxes are answered by their defaults, never shown
  static GlyphRasteriserScope glyphs{GlyphRasteriserCreateFake()};  // no font lookups
  boxes.Clear();
  const std::span<const uint8_t> file(data, size);
  // Every layer record the bytes may hold, checked on its own.
  for (uint64_t at = 0; at + 12 <= size && at < 4096; at += 4) {
    uint64_t next = 0;
    int32_t number = 0;
    LayerSaveRecordCheck(file, at, &next, &number);
  }
  if (!SaveDataFileCheck(file)) return 0;
  static const auto engine = std::make_unique<classScriptEngine>();
  classGraphicLayerManager layers;
  engine->layer_manager = &layers;
  // The header as the reader sees it: min(header size, 72) bytes over zeros.
  uint8_t header[72] = {};
  const uint32_t header_size = LoadU32(data + 8);
  std::memcpy(header, data, header_size < 72 ? header_size : 72);
  const uint32_t state = LoadU32(header + 32);
  if (!ScriptEngineReadState(*engine, file, state)) __builtin_trap();  // it passed the check
  if (engine->top == nullptr) __builtin_trap();  // a whole save has a script to go on with
  // What was restored writes back without a fault.
  ByteWriter out;
  ScriptEngineWriteState(*engine, out);
  engine->PopAllFrames();
  engine->layer_manager = nullptr;
  return 0;
}
