// default.ini parsing over arbitrary text. Questions about a missing save
// folder are answered Cancel, so nothing is created on disk.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/app_state.h"
#include "platform/msgbox.h"
#include "platform/win_codes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::unique_ptr<AppState> state = std::make_unique<AppState>();  // reset for every input
  state->SetDefaults(nullptr);
  BoxCapture boxes(std::vector<int>(size / 16 + 1, win::IDCANCEL));
  int loads = 0;
  ConfigApplyText(*state, std::string_view(reinterpret_cast<const char*>(data), size),
                  [&](const std::string& name) -> CursorHandle {
                    ++loads;
                    return name.size() > 3 ? state.get() : nullptr;
                  });
  if (state->game_width <= 0 || state->game_height <= 0 || state->window_width <= 0 || state->window_height <= 0) {
    __builtin_trap();
  }
  if (state->SaveDataDirectory.size() >= kMaxPathLength) __builtin_trap();
  if (state->SkipScrollSpeed <= 0) __builtin_trap();
  return 0;
}
