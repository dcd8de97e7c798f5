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

// The engine's source files under its layer folders, with their path in
// the tree.
std::vector<std::pair<std::string, std::string>> EngineFiles(const char* extension) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const char* folder : {"platform", "base", "graphics", "audio", "script", "game", "shell"})
    for (const auto& item : std::filesystem::recursive_directory_iterator(SourceFolder() / folder))
      if (item.path().extension() == extension)
        files.emplace_back(std::filesystem::relative(item.path(), SourceFolder()).string(), ReadWholeFile(item.path()));
  return files;
}

// The part of the page from a heading to the next heading of its level.
std::string PageSection(const std::string& text, const std::string& heading) {
  const size_t from = text.find(heading);
  if (from == std::string::npos) return "";
  const size_t to = text.find("\n## ", from + heading.size());
  return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// Every global and every hook a header declares (`extern T Name;`,
// `extern R (*Name)(...);`) is named on the page in `backquotes`.
TEST(InternalsPage, NamesEveryGlobalAndHookOfTheEngine) {
  const std::string text = ReadSourceFile("docs/internals.md");
  static const std::regex kExtern("^\\s*extern\\s+(?!\"C\")[^;(]*?(?:\\(\\*\\s*([A-Za-z_]\\w*)\\)|([A-Za-z_]\\w*)\\s*(?:\\[[^\\]]*\\])?\\s*;)",
                                  std::regex::multiline);
  int names = 0;
  for (const auto& [path, source] : EngineFiles(".h"))
    for (std::sregex_iterator m(source.begin(), source.end(), kExtern), end; m != end; ++m, ++names) {
      const std::string name = (*m)[1].matched ? (*m)[1].str() : (*m)[2].str();
      EXPECT_NE(text.find("`" + name + "`"), std::string::npos)
          << path << " declares " << name << ": add it to the globals or the hooks of docs/internals.md";
    }
  EXPECT_GE(names, 70);  // the engine has this many at least
}

// Every file of the engine that starts a thread or a process is named in
// the section on threads.
TEST(InternalsPage, NamesEveryPlaceThatStartsAThreadOrAProcess) {
  const std::string threads = PageSection(ReadSourceFile("docs/internals.md"), "## Threads and locks");
  ASSERT_FALSE(threads.empty());
  static const std::regex kStart(
      "std::thread\\s*\\(|std::async\\s*\\(|make_unique<WorkerThread>|^classThread\\s+\\w+|SDL_OpenAudioDevice\\s*\\(|"
      "\\bfork\\s*\\(\\)",
      std::regex::multiline);
  int places = 0;
  for (const auto& [path, source] : EngineFiles(".cpp"))
    if (std::regex_search(source, kStart)) {
      ++places;
      EXPECT_NE(threads.find("`" + path + "`"), std::string::npos)
          << path << " starts a thread or a process: add it to \"Threads and locks\" in docs/internals.md";
    }
  EXPECT_GE(places, 8);
}

// A name missing from the tree is seen (the check would catch a stale page).
TEST(InternalsPage, AMissingNameIsSeen) {
  const std::vector<std::filesystem::path> paths = TreePaths("see `shell/no_such_unit.cpp` and `fuzz/<x>.cpp`");
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(SourceFolder() / paths[0]));
  EXPECT_TRUE(std::filesystem::exists(SourceFolder() / paths[1]));
}

}  // namespace
