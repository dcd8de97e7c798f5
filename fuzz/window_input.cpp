// The headless input file: any bytes parse into events without a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/window.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputScript script = ParseInputScript(std::string_view(reinterpret_cast<const char*>(data), size));
  (void)script;
  return 0;
}
