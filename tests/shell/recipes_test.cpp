// The recipes page (docs/recipes.md) against the program: every recipe's
// script runs, with the page's default.ini, in a folder holding the files
// the page names, played by the recipe's own input lines. Each recipe must
// end by itself before its lines are used up (the window closed by the
// input's end would ask first), ask nothing and miss nothing but the wait
// icon's system.zvg; then what it left shows that it went the way the page
// says.
#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "audio/sound_fixtures.h"
#include "doc_game.h"
#include "graphics/image_files.h"
#include "scratch_dir.h"
#include "tree_files.h"

namespace {

using doc_game::Between;
using doc_game::Frame;
using doc_game::PlainBmp;

constexpr uint32_t kBackground = 0x203050;
constexpr uint32_t kTitle = 0x503020;
constexpr uint32_t kStar = 0xFFE040;
constexpr int kStarSize = 32;

struct Recipe {
  std::string title;
  std::string script;
  std::string input;
};

// The recipes of the page, in order: each "## " section with its zvs and
// input blocks.
std::vector<Recipe> PageRecipes(const std::string& page) {
  std::vector<Recipe> recipes;
  size_t at = 0;
  while ((at = page.find("\n## ", at)) != std::string::npos) {
    const size_t end = page.find("\n## ", at + 1);
    const std::string section = page.substr(at + 4, end == std::string::npos ? std::string::npos : end - at - 4);
    recipes.push_back({section.substr(0, section.find('\n')), Between(section, "```zvs\n", "```"),
                       Between(section, "```input\n", "```")});
    at = at + 4;
  }
  return recipes;
}

// A 640 x 480 PNG whose every pixel is fully transparent.
std::vector<uint8_t> ClearPng() {
  PngSpec spec;
  spec.width = 640;
  spec.height = 480;
  spec.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  spec.rows.assign(480, std::vector<uint8_t>(640 * 4, 0));
  return MakePng(spec);
}

// A ZVG whose pattern 0 is one still frame: the whole square of kStar.
std::vector<uint8_t> StarZvg() {
  ZvgSpec spec;
  spec.colour = MakePlainPng(kStarSize, kStarSize, kStar);
  spec.table.assign(64, 0);  // one frame, then the frame of zeros that ends the pattern
  PutLe(spec.table, 8, kStarSize, 4);
  PutLe(spec.table, 12, kStarSize, 4);
  return MakeZvg(spec);
}

uint32_t Rgb(uint32_t argb) { return argb & 0xFFFFFF; }
// The pixel at (x, y) from the top-left of a frame kept bottom-up.
uint32_t Pixel(const std::vector<uint32_t>& frame, int x, int y) { return Rgb(frame[size_t(479 - y) * 640 + size_t(x)]); }

// What the script holds at its end, made visible: a line added after the
// recipe asks for the picture named by the expression, and error.log names
// it. Empty for a recipe that ends inside a block.
struct Probe {
  const char* expression;
  const char* value;
};

// Each recipe of the page by its heading, with its probe: what the script
// holds at its end (null: a recipe that ends inside a block).
struct RecipeCase {
  const char* title;
  Probe probe;
};
const RecipeCase kRecipes[] = {
    {"A sprite layer on an empty transparent picture", {nullptr, nullptr}},
    {"Name entry with the text box", {"String[10]", "Ren"}},
    {"A music cross-fade", {"NumberToString(SoundPlayCheck(1))", "2"}},
    {"A timed choice", {"String[1]", "on the platform: too late"}},
    {"Title buttons", {"\"the story ran\"", "the story ran"}},
    {"A return to the title", {nullptr, nullptr}},
    {"Where Select draws its first case", {"String[1] + \", \" + String[2]", "the hill, east"}},
};

void PrintTo(const RecipeCase& c, std::ostream* os) { *os << c.title; }

std::string PageText() { return ReadSourceFile("docs/recipes.md"); }

TEST(RecipesPage, HoldsTheRecipesThatAreTested) {
  const std::vector<Recipe> recipes = PageRecipes(PageText());
  ASSERT_EQ(recipes.size(), std::size(kRecipes));
  for (size_t i = 0; i < recipes.size(); ++i) {
    EXPECT_EQ(recipes[i].title, kRecipes[i].title);
    EXPECT_FALSE(recipes[i].script.empty()) << recipes[i].title;
    EXPECT_FALSE(recipes[i].input.empty()) << recipes[i].title;
  }
}

// One run a test, so that each has the whole time a slow machine needs.
class Recipes : public ::testing::TestWithParam<RecipeCase> {
 protected:
  void SetUp() override {
    const std::string page = PageText();
    settings_ = Between(page, "```ini\n", "```");
    ASSERT_FALSE(settings_.empty());
    for (const Recipe& r : PageRecipes(page))
      if (r.title == GetParam().title) recipe_ = r;
    ASSERT_FALSE(recipe_.script.empty()) << "the page has no recipe " << GetParam().title;
  }

  // Plays the recipe, with the probe's line after its script; the frames
  // are then in the working folder.
  void Play(const ScratchDir& dir) {
    const Probe& probe = GetParam().probe;
    dir.Write("default.ini", settings_);
    dir.Write("bg.png", PlainBmp(640, 480, kBackground));
    dir.Write("title.png", PlainBmp(640, 480, kTitle));
    dir.Write("clear.png", ClearPng());
    dir.Write("star.zvg", StarZvg());
    dir.Write("day.wav", sound_test::ConstantWave(44100 * 2, 500));  // two seconds each
    dir.Write("night.wav", sound_test::ConstantWave(44100 * 2, 900));
    std::string script = recipe_.script;
    if (probe.expression) script += std::string("GraphicLoad(0, \"probe \" + ") + probe.expression + ")\n";
    dir.Write("start.zvs", script);
    ASSERT_TRUE(doc_game::Play(dir, recipe_.input)) << dir.Read("out.log");
    EXPECT_EQ(dir.Read("boxes.log"), "");
    std::string expected_log = "Graphic Access Error[system.zvg]\n";
    if (probe.expression) expected_log += std::string("Graphic Access Error[probe ") + probe.value + "]";
    EXPECT_EQ(dir.Read("error.log").substr(0, expected_log.size()), expected_log) << dir.Read("error.log");
  }

  std::string settings_;
  Recipe recipe_;
};

TEST_P(Recipes, RunAsThePageSays) {
  ScratchDir dir;
  Play(dir);
  const std::string title = GetParam().title;
  if (title == "A sprite layer on an empty transparent picture") {
    // The sprite stands over the scene, which shows through the rest of the layer.
    const std::vector<uint32_t> first = Frame(1), moved = Frame(2);
    EXPECT_EQ(Pixel(first, 100 + kStarSize / 2, 80 + kStarSize / 2), kStar);
    EXPECT_EQ(Pixel(first, 400 + kStarSize / 2, 200 + kStarSize / 2), kStar);
    EXPECT_EQ(Pixel(first, 300, 150), kBackground);
    EXPECT_EQ(Pixel(moved, 100 + kStarSize / 2, 80 + kStarSize / 2), kBackground);
    EXPECT_EQ(Pixel(moved, 300 + kStarSize / 2, 80 + kStarSize / 2), kStar);
  }
  if (title == "A return to the title") {
    // The title, the story's page, the title again: as it was the first time.
    const std::vector<uint32_t> first_title = Frame(1), story = Frame(2), again = Frame(3);
    EXPECT_EQ(Pixel(first_title, 320, 100), kTitle);
    EXPECT_EQ(Pixel(story, 320, 100), kBackground);
    EXPECT_EQ(again, first_title);
  }
}

// The test's name: the heading's letters and digits.
std::string CaseName(const ::testing::TestParamInfo<RecipeCase>& info) {
  std::string name;
  for (const char* c = info.param.title; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Page, Recipes, ::testing::ValuesIn(kRecipes), CaseName);

}  // namespace
