// Selection blocks from hostile script bytes: the selection reads every
// line after its command without running it (case lines, "=" lines, nested
// blocks, arguments through its own resolver), then leaves at once because
// a quit is asked for.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "base/already.h"
#include "base/app_state.h"
#include "game/game_commands.h"
#include "game/select.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "script/compiler.h"
#include "script/engine.h"
#include "script/loader.h"

namespace {

void SelectOver(ScriptImage&& image, bool mouse) {
  static VirtualClock clock(1000);
  classScriptEngine& engine = MainScriptEngine;
  engine.PopAllFrames();
  classScriptFrame* f = engine.PushFrame();
  f->SetImage(std::move(image));
  f->name = "fuzz.zvs";
  f->select_number = 3;
  f->select_number_set = mouse ? 1 : 0;  // chosen-before marks are looked up
  f->current_line = f->next_line = 0;
  theAppState.quit_request = true;
  if (mouse) CommandMouseSelect(engine, 0, nullptr);
  else CommandSelect(engine, 0, nullptr);
  theAppState.quit_request = false;
  engine.PopAllFrames();
  for (ScriptText& t : engine.String) t.reset();
  AlreadyStoreClear(AlreadyStore);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static BoxCapture boxes;
  static bool registered = [] {
    GameCommandsRegister();
    return true;
  }();
  (void)registered;
  boxes.Clear();
  if (size == 0) return 0;
  const bool mouse = (data[0] & 1) != 0;
  std::span<const uint8_t> file(data + 1, size - 1);
  ScriptImage image;
  if (ScriptIsCompiledImage(file)) {
    if (ScriptImageFromCompiled(file, image)) SelectOver(std::move(image), mouse);
    return 0;
  }
  if (ScriptCompile(reinterpret_cast<const char*>(file.data()), file.size(), image) && ScriptImageCheck(image))
    SelectOver(std::move(image), mouse);
  return 0;
}
