#include "graphics/graphic_file.h"

#include "platform/files.h"

bool GraphicReadFile(const std::string& name, std::vector<uint8_t>& out) {
  // The archives are not searched yet: loose files only.
  out.clear();
  return ReadWholeFile(name, out);
}
