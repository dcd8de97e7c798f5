// The text-box commands: one box at a time, its place and font, and its text.
#include <gtest/gtest.h>

#include "game/click_wait.h"
#include "game/text_box.h"
#include "graphics/font.h"
#include "platform/window_backend.h"
#include "system_commands_scene.h"
#include "text_scene.h"

namespace {

using TextBoxCommands = SystemScene;

TEST_F(TextBoxCommands, SetPlacesOneBoxAndItsTextIsReadBack) {
  // "名前" (name), and a face name for font slot 0 starting with "ＭＳ".
  const std::string name = "\x96\xBC\x91\x4F";
  const std::string face = "\x82\x6C\x82\x72 Gothic";
  FontSlots[0].description.faceName = face;
  TextBoxWindow.reset();
  ASSERT_TRUE(run.RunText("String[1] = \"x\"\nString[1] = TextBoxStringGet()\n"  // no box: empty
                          "TextBoxStringSet(\"lost\")\nTextBoxDelete()\n"
                          "TextBoxSet(1, 2, 3)\n"                                 // too few: nothing
                          "Flag[1] = 1\n"));
  EXPECT_EQ(run.String(1), "");
  EXPECT_EQ(TextBoxWindow, nullptr);

  ASSERT_TRUE(run.RunText("TextBoxSet(40, 300, 240, 28, 255)\nTextBoxStringSet(\"" + name +
                          "\")\nString[2] = TextBoxStringGet()\n"));
  ASSERT_NE(TextBoxWindow, nullptr);
  const classEditWindow& box = *TextBoxWindow;
  EXPECT_EQ(run.String(2), name);
  EXPECT_EQ(box.x, 40);
  EXPECT_EQ(box.y, 300);
  EXPECT_EQ(box.client_width, 240);
  EXPECT_EQ(box.client_height, 28);
  EXPECT_EQ(box.text_colour, 255u);
  EXPECT_EQ(box.style, 0x50000000u);
  EXPECT_EQ(box.ex_style & 0x20u, 0x20u);
  EXPECT_EQ(box.font_description.height, 28);
  EXPECT_EQ(box.font_description.charSet, 128);
  EXPECT_EQ(box.font_description.faceName, face);

  // A new box replaces the old one (with an empty text and colour 0); an
  // empty text empties the box; no argument changes nothing.
  ASSERT_TRUE(run.RunText("TextBoxSet(0, 0, 100, 20)\nString[3] = TextBoxStringGet()\n"
                          "TextBoxStringSet(\"abc\")\nTextBoxStringSet()\nString[4] = TextBoxStringGet()\n"
                          "TextBoxStringSet(\"\")\nString[5] = TextBoxStringGet()\n"));
  ASSERT_NE(TextBoxWindow, nullptr);
  EXPECT_EQ(TextBoxWindow->text_colour, 0u);
  EXPECT_EQ(TextBoxWindow->client_width, 100);
  EXPECT_EQ(run.String(3), "");
  EXPECT_EQ(run.String(4), "abc");
  EXPECT_EQ(run.String(5), "");

  ASSERT_TRUE(run.RunText("TextBoxStringSet(\"gone\")\nTextBoxDelete()\nString[6] = TextBoxStringGet()\n"));
  EXPECT_EQ(TextBoxWindow, nullptr);
  EXPECT_EQ(run.String(6), "");
  FontSlots[0].description.faceName.clear();
}

}  // namespace

// ---- The player types into the box ----

namespace {

// The box at (100, 400), 200 x 20; the fake rasteriser gives single-byte
// characters 10 pixels and double-byte ones 20.
class TextBoxTyping : public TextScene {
 protected:
  void TearDown() override {
    TextBoxWindow.reset();
    TextScene::TearDown();
  }
  // Opens the box, waits for a key while the input lines play, and answers
  // what the box holds after the wait.
  std::string TypeThrough(const std::string& input) {
    StartUi(input);
    EXPECT_TRUE(run.RunText("TextBoxSet(100, 400, 200, 20, 255)\nKeyWait()\nString[1] = TextBoxStringGet()\n"));
    return run.String(1).value_or("<none>");
  }
};

#define SJ_NA "\x96\xBC"   // 名
#define SJ_MAE "\x91\x4F"  // 前

TEST_F(TextBoxTyping, InputLinesTypeIntoTheBoxAndTheTextIsReadBackAsShiftJis) {
  const std::string many(300, 'x');
  struct Case {
    std::string input;
    std::string text;
  } cases[] = {
      {"text abc\nkey RETURN\n", "abc"},
      {"text \xE5\x90\x8D\xE5\x89\x8D\nkey RETURN\n", SJ_NA SJ_MAE},  // UTF-8 in, Shift-JIS out
      {"text a\xF0\x9F\x98\x80 b\nkey RETURN\n", "a b"},           // no Shift-JIS form: left out whole
      {"text ab\xFF\xE5\x90z\nkey RETURN\n", "abz"},                // malformed UTF-8 is not typed
      {"text abc\nkey BACK\nkey RETURN\n", "ab"},
      {"text abc\nkey 8\nkey 13\n", "ab"},  // keys by their virtual-key numbers
      {"text \"  a \"\ntext b\nkey RETURN\n", "  a b"},  // quoted: the blanks at either end are typed
      {"text \"\nkey RETURN\n", "\""},                 // a lone quote is typed
      {"text \xE5\x90\x8D\xE5\x89\x8D\nkey BACK\nkey RETURN\n", SJ_NA},  // a double-byte character goes whole
      {"text abcd\nkey HOME\nkey DELETE\nkey RIGHT\ntext X\nkey RETURN\n", "bXcd"},
      {"text abc\nkey LEFT\nkey LEFT\ntext \xE5\x90\x8D\nkey RETURN\n", "a" SJ_NA "bc"},
      {"text abc\nkey HOME\nkey END\ntext d\nkey BACK\nkey BACK\nkey RETURN\n", "ab"},
      {"key BACK\nkey DELETE\nkey LEFT\ntext q\nkey RETURN\n", "q"},  // nothing to delete or pass
      {"text " + many + "\nkey RETURN\n", std::string(kTextBoxMaxBytes, 'x')},
      // One byte of room left: a double-byte character is not split.
      {"text " + std::string(kTextBoxMaxBytes - 1, 'y') + "\xE5\x90\x8Dz\nkey RETURN\n",
       std::string(kTextBoxMaxBytes - 1, 'y') + "z"},
      // A click in the box puts the caret at the nearest character boundary.
      {"text abcd\nclick 121 410\ntext Z\nkey RETURN\n", "abZcd"},
      // Space is a decide key, but the box uses it: the wait goes on.
      {"key SPACE\ntext a\nkey RETURN\n", "a"},
      // An input method's composition is typed when it is committed, where
      // it was composed: a click meanwhile commits it there, then moves the
      // caret, and the input method's own commit has nothing left to type.
      {"text ab\ncompose \xE5\x90\x8D\ncompose \xE5\x90\x8D\xE5\x89\x8D\ncommit\nkey RETURN\n", "ab" SJ_NA SJ_MAE},
      {"text abcd\ncompose \xE5\x90\x8D\nclick 121 410\ncommit\nkey RETURN\n", "abcd" SJ_NA},
      {"text abcd\ncompose \xE5\x90\x8D\nclick 121 410\ntext Z\nkey RETURN\n", "abZcd" SJ_NA},
      {"compose \xE5\x90\x8D\nkey RETURN\n", ""},  // never committed: nothing typed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(TypeThrough(c.input), c.text);
    StopUi();
  }
}

TEST_F(TextBoxTyping, TheBoxIsDrawnOverThePictureWithItsTextAndCaret) {
  StartUi("text ab\nkey RETURN\n");
  ASSERT_TRUE(run.RunText("TextBoxSet(100, 400, 200, 20, 255)\nKeyWait()\n"));
  ASSERT_TRUE(WindowRenderLocked(theMainWindow));
  classSurface& s = theMainWindow.present_surface;
  auto pixel = [&](int x, int y) { return s.colourBits[(s.height - 1 - y) * s.width + x]; };
  const uint32_t red = 0xFF0000, background = pixel(50, 50);
  EXPECT_EQ(pixel(106, 410), red);         // inside "a" (x 104-109, y 405-414)
  EXPECT_EQ(pixel(116, 410), red);         // inside "b"
  EXPECT_EQ(pixel(112, 410), background);  // between them: the picture shows through
  EXPECT_EQ(pixel(122, 400), red);         // the caret after "b", the box's height
  EXPECT_EQ(pixel(123, 419), red);
  EXPECT_EQ(pixel(124, 410), background);
  TextBoxWindow.reset();  // the box's place is drawn again without it
  ASSERT_TRUE(WindowRenderLocked(theMainWindow));
  EXPECT_EQ(pixel(106, 410), background);
  EXPECT_EQ(pixel(122, 400), background);
}

// Keys held with others, as the window receives them.
std::vector<HostMessage> Press(uint32_t vk) {
  return {{win::WM_KEYDOWN, vk, KeyMessageLParam(0, false, false, false)},
          {win::WM_KEYUP, vk, KeyMessageLParam(0, false, true, false)}};
}
std::vector<HostMessage> With(uint32_t modifier, std::vector<HostMessage> keys) {
  keys.insert(keys.begin(), {win::WM_KEYDOWN, modifier, KeyMessageLParam(0, false, false, false)});
  keys.push_back({win::WM_KEYUP, modifier, KeyMessageLParam(0, false, true, false)});
  return keys;
}
// An input method composing `utf8`, and committing it.
std::vector<HostMessage> Compose(const std::string& utf8) {
  InputEvent e;
  e.kind = InputEvent::Kind::kCompose;
  e.text = utf8;
  return InputEventMessages(e, PictureArea{}, 0, 0);
}
std::vector<HostMessage> Commit() {
  InputEvent e;
  e.kind = InputEvent::Kind::kCommit;
  return InputEventMessages(e, PictureArea{}, 0, 0);
}
std::vector<HostMessage> Typed(std::string_view ascii) {
  std::vector<HostMessage> out;
  for (char c : ascii) out.push_back({win::WM_UNICHAR, static_cast<uint8_t>(c), 0});
  return out;
}

class TextBoxEditing : public SystemScene {
 protected:
  GlyphRasteriserScope fake{GlyphRasteriserCreateFake()};

  void Deliver(const std::vector<HostMessage>& messages) {
    WindowQueueScriptedMessages(messages);
    while (WindowScriptedMessagesPending()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

TEST_F(TextBoxEditing, ShiftSelectsAndTheClipboardCopiesCutsAndPastes) {
  using V = std::vector<std::vector<HostMessage>>;
  struct Case {
    const char* what;
    V steps;
    std::string text;
  } cases[] = {
      {"Shift+Home selects, typing replaces", {Typed("hello"), With(win::VK_SHIFT, Press(win::VK_HOME)), Typed("j")},
       "j"},
      {"Shift+Left twice, Backspace", {Typed("hello"), With(win::VK_SHIFT, With(win::VK_LEFT, Press(win::VK_LEFT))),
                                       Press(win::VK_BACK)},
       "hel"},
      {"Ctrl+A, Ctrl+C, End, Ctrl+V", {Typed("ab"), With(win::VK_CONTROL, Press('A')), With(win::VK_CONTROL, Press('C')),
                                        Press(win::VK_END), With(win::VK_CONTROL, Press('V'))},
       "abab"},
      {"Ctrl+X cuts, Shift+Insert pastes", {Typed("xyz"), With(win::VK_SHIFT, Press(win::VK_LEFT)),
                                            With(win::VK_CONTROL, Press('X')), Press(win::VK_HOME),
                                            With(win::VK_SHIFT, Press(win::VK_INSERT))},
       "zxy"},
      {"control characters are not typed", {Typed("a\tb\x7F\r")}, "ab"},
      {"a committed composition replaces a selection",
       {Typed("hello"), With(win::VK_SHIFT, Press(win::VK_LEFT)), Compose("\xE5\x90\x8D"), Commit()}, "hell" SJ_NA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(run.RunText("TextBoxSet(0, 0, 300, 20)\n"));
    for (const auto& step : c.steps) Deliver(step);
    ASSERT_TRUE(run.RunText("String[1] = TextBoxStringGet()\n"));
    EXPECT_EQ(run.String(1), c.text);
  }
  ScriptedCompositionClear();  // the composition left uncommitted above
  // A text the game sets is edited from its end.
  ASSERT_TRUE(run.RunText("TextBoxStringSet(\"" SJ_NA SJ_MAE "\")\n"));
  Deliver(Press(win::VK_BACK));
  Deliver(Typed("!"));
  ASSERT_TRUE(run.RunText("String[2] = TextBoxStringGet()\n"));
  EXPECT_EQ(run.String(2), SJ_NA "!");
}

}  // namespace
