// Compiled script images and script texts from hostile bytes: the loader's
// checks (or the compiler), then a bounded run of the statements.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/app_state.h"
#include "platform/msgbox.h"
#include "script/command_table.h"
#include "script/compiler.h"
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

// Runs an image for a bounded number of statements, then forgets what it
// stored so that memory stays bounded across inputs.
void RunBounded(ScriptImage&& image) {
  classScriptEngine& engine = Engine();
  engine.PopAllFrames();
  classScriptFrame* f = engine.PushFrame();
  f->SetImage(std::move(image));
  f->name = "fuzz.zvs";
  engine.statements_run = 0;
  engine.statement_limit = 256;
  engine.RunFrame();
  engine.PopAllFrames();
  for (ScriptText& t : engine.String) t.reset();
  theAppState.GlobalString.fill(ScriptText());
  engine.tempglobalstring.reset();
  engine.general_string.reset();
  theAppState.hero_name.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static BoxCapture boxes;
  boxes.Clear();
  std::span<const uint8_t> file(data, size);
  ScriptImage image;
  if (ScriptIsCompiledImage(file)) {
    if (ScriptImageFromCompiled(file, image)) RunBounded(std::move(image));
    return 0;
  }
  // Script text: what the compiler makes of it must run safely too.
  if (ScriptCompile(reinterpret_cast<const char*>(data), size, image) && ScriptImageCheck(image))
    RunBounded(std::move(image));
  // The same bytes behind a valid magic, so that most inputs reach the
  // table checks of the compiled-file reader.
  if (size >= 3) {
    std::vector<uint8_t> patched(data, data + size);
    patched[0] = 'Z';
    patched[1] = 'V';
    patched[2] = 'S';
    if (ScriptImageFromCompiled(patched, image)) RunBounded(std::move(image));
  }
  return 0;
}
