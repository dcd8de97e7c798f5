#include "game/text_box.h"

#include "platform/window.h"
#include "script/command_table.h"

std::unique_ptr<classEditWindow> TextBoxWindow;

namespace {

constexpr uint32_t kEditStyle = 0x50000000u;  // WS_CHILD | WS_VISIBLE
constexpr uint32_t kExTransparent = 0x20u;    // WS_EX_TRANSPARENT
constexpr uint8_t kShiftJisCharSet = 128;

std::optional<ScriptValue> CommandTextBoxSet(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc < 4) return std::nullopt;
  TextBoxWindow.reset();
  TextBoxWindow = std::make_unique<classEditWindow>();
  const uint32_t colour = argc >= 5 ? static_cast<uint32_t>(argv[4].Int()) : 0;
  EditWindowSetup(*TextBoxWindow, argv[0].Int(), argv[1].Int(), argv[2].Int(), argv[3].Int(), colour);
  return std::nullopt;
}

std::optional<ScriptValue> CommandTextBoxDelete(classScriptEngine&, int32_t, const ScriptArg*) {
  TextBoxWindow.reset();
  return std::nullopt;
}

std::optional<ScriptValue> CommandTextBoxStringGet(classScriptEngine&, int32_t, const ScriptArg*) {
  return ScriptValue::String(TextBoxWindow ? TextBoxWindow->title : std::string());
}

std::optional<ScriptValue> CommandTextBoxStringSet(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return std::nullopt;
  if (TextBoxWindow) TextBoxWindow->title = argv[0].Text();
  return std::nullopt;
}

}  // namespace

classEditWindow::classEditWindow() {
  style = kEditStyle;
  ex_style = 0;
}

void EditWindowSetup(classEditWindow& box, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour) {
  box.ex_style |= kExTransparent;
  box.x = x;
  box.y = y;
  box.client_width = width;
  box.client_height = height;
  box.text_colour = colour;
  HostSendMessage(MSG_WINDOW_ATTACH, 0, reinterpret_cast<intptr_t>(&box));
  box.font_description = FontDescription{};
  box.font_description.height = height;
  box.font_description.width = 0;
  box.font_description.weight = 0;
  box.font_description.faceName = FontSlots[0].description.faceName;
  box.font_description.charSet = kShiftJisCharSet;
}

void TextBoxCommandsRegister() {
  CommandTableSetHandler("TextBoxSet", CommandTextBoxSet);
  CommandTableSetHandler("TextBoxDelete", CommandTextBoxDelete);
  CommandTableSetHandler("TextBoxStringGet", CommandTextBoxStringGet);
  CommandTableSetHandler("TextBoxStringSet", CommandTextBoxStringSet);
}
