// The text-box commands: one box at a time, its place and font, and its text.
#include <gtest/gtest.h>

#include "game/text_box.h"
#include "graphics/font.h"
#include "system_commands_scene.h"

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
