// System.dat parsing over arbitrary bytes; what was parsed must write back
// without a fault.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "base/app_state.h"
#include "base/system_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::unique_ptr<AppState> state = std::make_unique<AppState>();  // reset for every input
  state->SetDefaults(nullptr);
  SystemFontSlots fonts{};
  if (!SystemDataParse(std::span<const uint8_t>(data, size), *state, fonts)) return 0;
  std::vector<uint8_t> bytes = SystemDataSerialize(*state, fonts);
  if (bytes.empty()) __builtin_trap();
  return 0;
}
