// docs/internals.md names files and folders of the tree in its recipes and
// tables; every name it gives must exist, so the page cannot drift from the
// tree it describes.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tree_files.h"

namespace {

// The `quoted` names in the text that look like paths of the tree: a folder,
// a slash, and more. A placeholder or a pattern (`fuzz/<reader>.cpp`,
// `game/*_commands.cpp`) stands for names still to be written or many: its
// folder must exist. Build output is left out.
std::vector<std::filesystem::path> TreePaths(const std::string& text) {
  static const std::regex kQuoted("`([a-z_]+/[^`\\s]*)`");
  std::vector<std::filesystem::path> paths;
  for (std::sregex_iterator i(text.begin(), text.end(), kQuoted), end; i != end; ++i) {
    std::string name = (*i)[1].str();
    if (name.starts_with("build/")) continue;
    if (const size_t placeholder = name.find_first_of("<*"); placeholder != std::string::npos)
      name = name.substr(0, name.rfind('/', placeholder) + 1);
    paths.emplace_back(name);
  }
  return paths;
}

TEST(InternalsPage, EveryFileItNamesExists) {
  const std::string text = ReadSourceFile("docs/internals.md");
  ASSERT_FALSE(text.empty());
  const std::vector<std::filesystem::path> paths = TreePaths(text);
  EXPECT_GE(paths.size(), 40u);  // the recipes and tables name this many at least
  for (const std::filesystem::path& p : paths) EXPECT_TRUE(std::filesystem::exists(SourceFolder() / p)) << p;
}

TEST(InternalsPage, HasEachRecipe) {
  const std::string text = ReadSourceFile("docs/internals.md");
  for (const char* recipe : {"### Add a script command", "### Add a headless input line",
                             "### Add an environment variable", "### Add a fuzz target"})
    EXPECT_NE(text.find(recipe), std::string::npos) << recipe;
}

// The recipes name, after each step, the tests that fail while the step is
// missing ("Guard: `Suite.Name`"): each must be a test of the tree, so that
// a renamed or removed guard cannot leave a recipe pointing at nothing.
TEST(InternalsPage, EveryGuardARecipeNamesIsATest) {
  const std::string text = ReadSourceFile("docs/internals.md");
  std::string tests;
  for (const auto& item : std::filesystem::recursive_directory_iterator(SourceFolder() / "tests"))
    if (item.path().extension() == ".cpp") tests += ReadWholeFile(item.path());
  static const std::regex kGuard("`([A-Z][A-Za-z]+)\\.([A-Z][A-Za-z]+)`");
  const size_t recipes = text.find("## Recipes");
  ASSERT_NE(recipes, std::string::npos);
  int guards = 0;
  for (std::sregex_iterator i(text.begin() + recipes, text.end(), kGuard), end; i != end; ++i, ++guards) {
    const std::regex test("TEST(_F|_P)?\\(" + (*i)[1].str() + ",\\s*" + (*i)[2].str() + "\\)");
    EXPECT_TRUE(std::regex_search(tests, test)) << "docs/internals.md names the guard " << (*i)[0]
                                                << ", which is no test under tests/";
  }
  EXPECT_GE(guards, 9);  // the recipes above name this many
}

// A name missing from the tree is seen (the check would catch a stale page).
TEST(InternalsPage, AMissingNameIsSeen) {
  const std::vector<std::filesystem::path> paths = TreePaths("see `shell/no_such_unit.cpp` and `fuzz/<x>.cpp`");
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(SourceFolder() / paths[0]));
  EXPECT_TRUE(std::filesystem::exists(SourceFolder() / paths[1]));
}

}  // namespace
