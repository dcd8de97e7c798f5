// The author's guide (docs/guide.md) against the program: the first game it
// shows runs as the guide says, and its table of the pop-up menu's numbers
// for headless `menu` lines names every item the menu has, by the item's
// own text, and no other number.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "doc_game.h"
#include "platform/sjis.h"
#include "resources/popup_menu.h"
#include "scratch_dir.h"
#include "shell/menu.h"
#include "tree_files.h"

namespace {

namespace fs = std::filesystem;

using doc_game::Between;
using doc_game::Frame;
using doc_game::PlainBmp;

// ---- The first game ----

class FirstGame : public ::testing::Test {
 protected:
  // The script and the default.ini of the guide's first game, in its own
  // folder with the background picture it asks for.
  void SetUp() override {
    const std::string section = Between(ReadSourceFile("docs/guide.md"), "## A first game", "\n## ");
    script_ = Between(section, "```zvs\n", "```");
    settings_ = Between(section, "```ini\n", "```");
    ASSERT_FALSE(script_.empty());
  }

  // Plays the game with the input lines; false when it did not end with 0.
  bool Play(const ScratchDir& dir, const std::string& input) {
    dir.Write("start.zvs", script_);
    dir.Write("default.ini", settings_);
    return doc_game::Play(dir, input);
  }

  std::string script_;
  std::string settings_;
};

// Both ways through the game: the first page and the choice look the same,
// the last page differs by the way chosen; the game asks nothing and
// misses nothing but the wait icon's system.zvg, as the guide says.
TEST_F(FirstGame, RunsBothWaysAsTheGuideSays) {
  std::vector<std::vector<uint32_t>> first_page, choice, last_page;
  for (const char* way : {"click 80 412\n", "click 80 437\n"}) {
    SCOPED_TRACE(way);
    ScratchDir dir;
    // Any dark picture will do; a BMP named .png is read by its contents.
    dir.Write("bg.png", PlainBmp(640, 480, 0x203050));
    ASSERT_TRUE(Play(dir, std::string("click 320 240\n") + way + "click 320 240\n")) << dir.Read("out.log");
    EXPECT_EQ(dir.Read("boxes.log"), "");
    EXPECT_EQ(dir.Read("error.log"), "Graphic Access Error[system.zvg]\n");
    ASSERT_TRUE(dir.Exists("frames/" + FramePngName(4)));  // the first page, the choice, the last page, the exit
    first_page.push_back(Frame(1));
    choice.push_back(Frame(2));
    last_page.push_back(Frame(3));
  }
  EXPECT_EQ(first_page[0], first_page[1]);
  EXPECT_EQ(choice[0], choice[1]);
  EXPECT_NE(last_page[0], last_page[1]);
  EXPECT_NE(first_page[0], choice[0]);
}

// ---- The pop-up menu's numbers ----

// Rows "| item | what it does | `number` |" (or "`number + N`") of the
// guide's table, by number.
std::map<uint32_t, std::string> GuideMenuRows() {
  const std::string table =
      Between(ReadSourceFile("docs/guide.md"), "<!-- menu identifiers -->", "<!-- end of menu identifiers -->");
  std::map<uint32_t, std::string> rows;
  size_t at = 0;
  while ((at = table.find("\n| ", at)) != std::string::npos) {
    const size_t end = table.find('\n', at + 1);
    const std::string row = table.substr(at + 1, end - at - 1);
    at = end;
    const size_t tick = row.rfind("| `");
    if (tick == std::string::npos) continue;  // the heading
    const uint32_t number = uint32_t(std::strtoul(row.c_str() + tick + 3, nullptr, 10));
    EXPECT_TRUE(rows.emplace(number, row).second) << "the guide lists " << number << " twice";
  }
  return rows;
}

TEST(GuideMenuNumbers, NameEveryItemOfThePopUpMenuByItsText) {
  std::map<uint32_t, std::string> rows = GuideMenuRows();
  // Every item of the menu that runs something, with the text it shows.
  std::string parent;
  for (const ResourceMenuRow& row : kPopupMenu106) {
    if (row.depth == 0) parent = row.text ? SjisToUtf8(row.text) : "";
    if (!row.text || row.popup) continue;
    SCOPED_TRACE(row.id);
    const std::string text = SjisToUtf8(row.text);
    const std::string label = row.depth == 0 ? text : parent + " › " + text;
    ASSERT_TRUE(rows.count(row.id)) << "the guide does not list " << label;
    EXPECT_EQ(rows[row.id].rfind("| " + label + " |", 0), 0u) << rows[row.id];
    rows.erase(row.id);
  }
  // The save and load slots, numbered from the first id plus the slot.
  const struct {
    uint32_t first;
    uint32_t menu;
  } slots[] = {{IDM_SAVE_FIRST, IDM_SAVE}, {IDM_LOAD_FIRST, IDM_LOAD}};
  for (const auto& s : slots) {
    std::string label;
    for (const ResourceMenuRow& row : kPopupMenu106)
      if (row.id == s.menu) label = SjisToUtf8(row.text) + " › slot N";
    ASSERT_TRUE(rows.count(s.first)) << "the guide does not list " << label;
    EXPECT_EQ(rows[s.first].rfind("| " + label + " |", 0), 0u) << rows[s.first];
    EXPECT_NE(rows[s.first].find("`" + std::to_string(s.first) + " + N`"), std::string::npos) << rows[s.first];
    rows.erase(s.first);
  }
  for (const auto& [number, row] : rows) ADD_FAILURE() << "the guide lists " << number << ", which is no item: " << row;
}

}  // namespace
