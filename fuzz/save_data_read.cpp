// A whole save file loaded the way the game loads a slot: the header, the
// Index text and caption, the interpreter state, the history section and the
// embedded copy of slot 0, into the main engine with a layer manager of its
// own. A file that is refused must leave the game as it was.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "base/app_state.h"
#include "game/save.h"
#include "graphics/layer.h"
#include "platform/glyph.h"
#include "platform/msgbox.h"

namespace {

// A folder of its own for the slot files (the working folder stays, so that
// the fuzzer finds its corpus).
std::string ScratchFolder() {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zuvorun-fuzz-save-data-read";
  std::filesystem::create_directories(dir);
  return dir.string() + "/";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static BoxCapture boxes;  // boxes are answered by their defaults, never shown
  static GlyphRasteriserScope glyphs{GlyphRasteriserCreateFake()};  // no font lookups
  static const bool ready = [] {
    SaveFilesInstall();
    theAppState.SetDefaults(nullptr);
    theAppState.SaveDataDirectory = ScratchFolder();
    theAppState.SaveDataIntoHistoryData = true;
    theAppState.SelectPointSaveDataEnable = true;  // the embedded slot 0 is written back
    return true;
  }();
  (void)ready;
  boxes.Clear();
  {
    std::ofstream out(SaveDataFileName(1), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  classScriptEngine& e = MainScriptEngine;
  classGraphicLayerManager layers;
  e.layer_manager = &layers;
  e.Flag[1] = 12345;
  const bool loaded = SaveDataRead(SaveDataFileName(1));
  if (!loaded && SaveDataFileCheck(std::span<const uint8_t>(data, size)) == false && e.Flag[1] != 12345)
    __builtin_trap();  // a refused file changed the game
  if (loaded && e.top == nullptr) __builtin_trap();  // a save that loads has a script to go on with
  e.PopAllFrames();
  e.layer_manager = nullptr;
  return 0;
}
