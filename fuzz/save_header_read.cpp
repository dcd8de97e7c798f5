// The header of a save file read the way the slot menus and the slot card
// read it: the comment, the caption or Index text, the time and the
// thumbnail, which the card then decodes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/save.h"
#include "graphics/surface.h"
#include "platform/msgbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static BoxCapture boxes;  // boxes are answered by their defaults, never shown
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() / "zuvorun-fuzz-save-header-read.sav";
  boxes.Clear();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  std::string comment, text;
  LocalTime time;
  std::vector<uint8_t> thumbnail;
  if (!SaveDataHeaderRead(path.string(), &comment, 256, &text, 256, &time, &thumbnail)) return 0;
  if (comment.size() > 255 || text.size() > 255 || thumbnail.size() > size) __builtin_trap();
  classSurface decoded;
  if (!thumbnail.empty()) decoded.LoadMemory(thumbnail.data(), thumbnail.size());
  return 0;
}
