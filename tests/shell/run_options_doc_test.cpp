// The one list of environment variables and headless input lines
// (platform/run_options.h) against what names them elsewhere: the usage
// text of --help, the README's table, the guide's tables, the input-file
// comment of platform/window.h, the input-file parser and every getenv of
// the engine. Each place names every entry and nothing else.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/run_options.h"
#include "platform/window.h"
#include "shell/startup.h"
#include "tree_files.h"

namespace {

namespace fs = std::filesystem;

// The engine's folders, whose getenv calls are the program's.
const char* const kEngineFolders[] = {"platform", "base", "graphics", "audio", "script", "game", "shell"};

// The part of a text from the line `start` to the next line that begins
// with `end` (or the end of the text).
std::string Section(const std::string& text, const std::string& start, const std::string& end) {
  const size_t from = text.find(start);
  EXPECT_NE(from, std::string::npos) << start;
  if (from == std::string::npos) return "";
  const size_t to = text.find("\n" + end, from + start.size());
  return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The first word of each `...` in the first cell of each table row.
std::set<std::string> FirstCellNames(const std::string& section) {
  std::set<std::string> names;
  std::istringstream lines(section);
  static const std::regex kCode("`([A-Za-z_]+)[^`]*`");
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("| ", 0) != 0) continue;
    const std::string cell = line.substr(2, line.find(" |", 1) - 2);
    for (std::sregex_iterator m(cell.begin(), cell.end(), kCode), e; m != e; ++m) names.insert((*m)[1]);
  }
  return names;
}

std::set<std::string> Only(const std::set<std::string>& names, bool environment) {
  std::set<std::string> out;
  for (const std::string& n : names)
    if ((n.rfind("ZUVORUN_", 0) == 0) == environment) out.insert(n);
  return out;
}

std::set<std::string> ListedVariables() {
  std::set<std::string> names;
  for (const EnvironmentVariable& v : kEnvironmentVariables) names.insert(std::string(v.name));
  return names;
}

std::set<std::string> ListedLineWords() {
  std::set<std::string> words;
  for (const InputLine& l : kInputLines) words.insert(std::string(InputLineWord(l)));
  return words;
}

TEST(RunOptions, TheReadmeAndTheGuideNameEveryEntryAndNothingElse) {
  const std::string readme = Section(ReadSourceFile("README.md"), "Environment:", "## ");
  EXPECT_EQ(Only(FirstCellNames(readme), true), ListedVariables())
      << "README.md's table (under \"Environment:\") and kEnvironmentVariables (platform/run_options.h) differ";
  const std::string guide = Section(ReadSourceFile("docs/guide.md"), "## Testing a game without a screen", "## ");
  const std::set<std::string> named = FirstCellNames(guide);
  EXPECT_EQ(Only(named, true), ListedVariables())
      << "docs/guide.md's variable table and kEnvironmentVariables (platform/run_options.h) differ";
  EXPECT_EQ(Only(named, false), ListedLineWords())
      << "docs/guide.md's input-line table and kInputLines (platform/run_options.h) differ";
}

// The comment of the input file in platform/window.h: one entry a line,
// "//   word ..." (a second entry may stand on the same line).
TEST(RunOptions, TheWindowHeaderDescribesEveryInputLine) {
  const std::string block =
      Section(ReadSourceFile("platform/window.h"), "// ---- The headless input file", "struct InputEvent");
  std::set<std::string> described;
  static const std::regex kEntry("^//   ([a-z]+) |  ([a-z]+) [A-Z]+ ");
  std::istringstream lines(block);
  for (std::string line; std::getline(lines, line);)
    for (std::sregex_iterator m(line.begin(), line.end(), kEntry), e; m != e; ++m)
      described.insert((*m)[1].matched ? (*m)[1].str() : (*m)[2].str());
  EXPECT_EQ(described, ListedLineWords())
      << "the input-file comment of platform/window.h (\"The headless input file\") and kInputLines "
         "(platform/run_options.h) differ";
}

TEST(RunOptions, TheHelpTextNamesEveryEntry) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(PrintProgramInfo({"zuvorun", "--help"}, out));
  std::fclose(out);
  const std::string help(buffer, size);
  std::free(buffer);
  for (const EnvironmentVariable& v : kEnvironmentVariables)
    EXPECT_NE(help.find("\n  " + std::string(v.name) + " "), std::string::npos)
        << v.name << " is missing from --help, which PrintProgramInfo (shell/startup.cpp) makes from run_options.h";
  for (const InputLine& l : kInputLines)
    EXPECT_NE(help.find("\n  " + std::string(l.form) + " "), std::string::npos)
        << l.form << " is missing from --help, which PrintProgramInfo (shell/startup.cpp) makes from run_options.h";
}

// Each line's sample is one event of its kind; a word that is not listed
// is not understood.
TEST(RunOptions, TheParserTakesEveryListedLineAndNoOther) {
  for (const InputLine& l : kInputLines) {
    SCOPED_TRACE(std::string(l.sample));
    const InputScript script = ParseInputScript(std::string(l.sample) + "\n");
    ASSERT_EQ(script.events.size(), 1u) << "read the line's values in ParseInputValues (platform/window_input.cpp)";
    EXPECT_EQ(script.events[0].kind, l.kind) << "the row's kind in kInputLines (platform/run_options.h)";
    EXPECT_TRUE(script.bad_lines.empty()) << "read the line's values in ParseInputValues (platform/window_input.cpp)";
  }
  EXPECT_EQ(ParseInputScript("drag 1 2\nresize 800 600\n").bad_lines, (std::vector<int>{1, 2}));
}

// Every ZUVORUN_ variable the engine reads is listed, and every listed one
// is read.
TEST(RunOptions, EveryGetenvOfTheEngineIsListed) {
  static const std::regex kGetenv("getenv\\(\"(ZUVORUN_[A-Z_]+)\"\\)");
  std::set<std::string> read;
  for (const char* folder : kEngineFolders)
    for (const auto& item : fs::recursive_directory_iterator(SourceFolder() / folder)) {
      const std::string ext = item.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      const std::string text = ReadSourceFile(item.path());
      for (std::sregex_iterator m(text.begin(), text.end(), kGetenv), e; m != e; ++m) read.insert((*m)[1]);
    }
  EXPECT_EQ(read, ListedVariables())
      << "every getenv(\"ZUVORUN_...\") of the engine has its row in kEnvironmentVariables (platform/run_options.h)";
}

}  // namespace
