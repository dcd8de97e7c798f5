// The recipes page (docs/recipes.md) against the program: every recipe's
// script runs, with the page's default.ini, in a folder holding the files
// the page names, played by the recipe's own input lines. Each recipe must
// end by itself before its lines are used up (the window closed by the
// input's end would ask first), ask nothing and miss nothing but the wait
// icon's system.zvg; then what it left shows that it went the way the page
// says.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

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

// Two seconds of 16-bit stereo at 44.1 kHz, every sample the value.
std::vector<uint8_t> MusicWave(int16_t value) {
  const uint32_t data = 44100 * 2 * 4;
  std::vector<uint8_t> b(44 + data, 0);
  std::memcpy(b.data(), "RIFF", 4);
  PutLe(b, 4, 36 + data, 4);
  std::memcpy(b.data() + 8, "WAVEfmt ", 8);
  PutLe(b, 16, 16, 4);
  PutLe(b, 20, 1, 2);
  PutLe(b, 22, 2, 2);
  PutLe(b, 24, 44100, 4);
  PutLe(b, 28, 44100 * 4, 4);
  PutLe(b, 32, 4, 2);
  PutLe(b, 34, 16, 2);
  std::memcpy(b.data() + 36, "data", 4);
  PutLe(b, 40, data, 4);
  for (uint32_t i = 0; i < data; i += 2) PutLe(b, 44 + i, uint16_t(value), 2);
  return b;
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

class Recipes : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string page = ReadSourceFile("docs/recipes.md");
    settings_ = Between(page, "```ini\n", "```");
    recipes_ = PageRecipes(page);
    ASSERT_FALSE(settings_.empty());
  }

  // Plays the recipe, with the probe's line after its script; the frames
  // are then in the working folder.
  void Play(const ScratchDir& dir, const Recipe& r, const Probe& probe) {
    dir.Write("default.ini", settings_);
    dir.Write("bg.png", PlainBmp(640, 480, kBackground));
    dir.Write("title.png", PlainBmp(640, 480, kTitle));
    dir.Write("clear.png", ClearPng());
    dir.Write("star.zvg", StarZvg());
    dir.Write("day.wav", MusicWave(500));
    dir.Write("night.wav", MusicWave(900));
    std::string script = r.script;
    if (probe.expression) script += std::string("GraphicLoad(0, \"probe \" + ") + probe.expression + ")\n";
    dir.Write("start.zvs", script);
    ASSERT_TRUE(doc_game::Play(dir, r.input)) << dir.Read("out.log");
    EXPECT_EQ(dir.Read("boxes.log"), "");
    std::string expected_log = "Graphic Access Error[system.zvg]\n";
    if (probe.expression) expected_log += std::string("Graphic Access Error[probe ") + probe.value + "]";
    EXPECT_EQ(dir.Read("error.log").substr(0, expected_log.size()), expected_log) << dir.Read("error.log");
  }

  std::string settings_;
  std::vector<Recipe> recipes_;
};

TEST_F(Recipes, EveryRecipeRunsAsThePageSays) {
  const std::map<std::string, Probe> probes = {
      {"A sprite layer on an empty transparent picture", {nullptr, nullptr}},
      {"Name entry with the text box", {"String[10]", "Ren"}},
      {"A music cross-fade", {"NumberToString(SoundPlayCheck(1))", "2"}},
      {"A timed choice", {"String[1]", "on the platform: too late"}},
      {"Title buttons", {"\"the story ran\"", "the story ran"}},
      {"A return to the title", {nullptr, nullptr}},
      {"Where Select draws its first case", {"String[1] + \", \" + String[2]", "the hill, east"}},
  };
  ASSERT_EQ(recipes_.size(), probes.size());
  for (const Recipe& r : recipes_) {
    SCOPED_TRACE(r.title);
    ASSERT_TRUE(probes.count(r.title)) << "a recipe the test does not know";
    ScratchDir dir;
    Play(dir, r, probes.at(r.title));
    if (r.title == "A sprite layer on an empty transparent picture") {
      // The sprite stands over the scene, which shows through the rest of the layer.
      const std::vector<uint32_t> first = Frame(1), moved = Frame(2);
      EXPECT_EQ(Pixel(first, 100 + kStarSize / 2, 80 + kStarSize / 2), kStar);
      EXPECT_EQ(Pixel(first, 400 + kStarSize / 2, 200 + kStarSize / 2), kStar);
      EXPECT_EQ(Pixel(first, 300, 150), kBackground);
      EXPECT_EQ(Pixel(moved, 100 + kStarSize / 2, 80 + kStarSize / 2), kBackground);
      EXPECT_EQ(Pixel(moved, 300 + kStarSize / 2, 80 + kStarSize / 2), kStar);
    }
    if (r.title == "A return to the title") {
      // The title, the story's page, the title again: as it was the first time.
      const std::vector<uint32_t> title = Frame(1), story = Frame(2), again = Frame(3);
      EXPECT_EQ(Pixel(title, 320, 100), kTitle);
      EXPECT_EQ(Pixel(story, 320, 100), kBackground);
      EXPECT_EQ(again, title);
    }
  }
}

}  // namespace
