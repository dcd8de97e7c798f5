// Compiled script images from hostile bytes: the loader's checks, then a
// bounded run of the statements.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/msgbox.h"
#include "shell/app_state.h"
#include "script/command_table.h"
#include "script/engine.h"
#include "script/loader.h"

namespace {

// Commands that would leave the run, read other files or stand in for
// missing handlers (which write error.log) do nothing here.
std::optional<ScriptValue> Nothing(classScriptEngine&, int32_t, const ScriptArg*) { return std::nullopt; }

classScriptEngine& Engine() {
  static std::unique_ptr<classScriptEngine> engine = [] {
    auto e = std::make_unique<classScriptEngine>();
    auto table = CommandTable();
    for (int32_t i = 0; i < static_cast<int32_t>(table.size()); ++i)
      if (!CommandHasHandler(i)) CommandTableSetHandler(table[i].name, Nothing);
    CommandTableSetHandler("ScriptJump", Nothing);
    CommandTableSetHandler("ScriptCall", Nothing);
    CommandTableSetHandler("Restart", Nothing);
    return e;
  }();
  return *engine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static BoxCapture boxes;
  boxes.Clear();
  // The bytes as a compiled file, and the same bytes behind a valid magic
  // (so that most inputs reach the table checks).
  ScriptImage image;
  bool ok = ScriptImageFromCompiled(std::span<const uint8_t>(data, size), image);
  if (!ok && size >= 3) {
    std::vector<uint8_t> patched(data, data + size);
    patched[0] = 'Z';
    patched[1] = 'V';
    patched[2] = 'S';
    ok = ScriptImageFromCompiled(patched, image);
  }
  if (!ok) return 0;

  classScriptEngine& engine = Engine();
  engine.PopAllFrames();
  classScriptFrame* f = engine.PushFrame();
  f->SetImage(std::move(image));
  f->name = "fuzz.zvs";
  engine.statements_run = 0;
  engine.statement_limit = 256;
  engine.RunFrame();
  engine.PopAllFrames();
  // Keep memory bounded across inputs: texts stored by this run go.
  for (ScriptText& t : engine.String) t.reset();
  theAppState.GlobalString.fill(ScriptText());
  engine.tempglobalstring.reset();
  engine.general_string.reset();
  theAppState.hero_name.clear();
  return 0;
}
