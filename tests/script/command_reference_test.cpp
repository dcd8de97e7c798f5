// The command reference in docs/commands/ and the command table: every
// command has exactly one entry, every entry names a command, and every
// entry opens with the command's call form.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "script/command_arguments.h"
#include "script/command_table.h"

namespace {

namespace fs = std::filesystem;

// The folder of the reference, set by the build.
const fs::path kReferenceDir = fs::path(ZUVO_DOCS_DIR) / "commands";
// The index of the reference, which links every group file.
const char kIndexFile[] = "README.md";
// An entry starts with this heading mark followed by the command's name.
const std::string kEntryMark = "### ";

struct Entry {
  std::string file;
  std::string call_form;  // the first non-blank line after the heading
};

std::vector<std::string> ReadLines(const fs::path& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<fs::path> GroupFiles() {
  std::vector<fs::path> files;
  for (const auto& item : fs::directory_iterator(kReferenceDir))
    if (item.path().extension() == ".md" && item.path().filename() != kIndexFile) files.push_back(item.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Every entry of every group file, by name; a name met twice is a failure.
std::map<std::string, Entry> ReadEntries() {
  std::map<std::string, Entry> entries;
  for (const fs::path& path : GroupFiles()) {
    std::vector<std::string> lines = ReadLines(path);
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].rfind(kEntryMark, 0) != 0) continue;
      std::string name = lines[i].substr(kEntryMark.size());
      Entry entry{path.filename().string(), ""};
      for (size_t j = i + 1; j < lines.size() && entry.call_form.empty(); ++j) entry.call_form = lines[j];
      auto [it, added] = entries.emplace(name, entry);
      EXPECT_TRUE(added) << name << " has entries in " << it->second.file << " and " << entry.file;
    }
  }
  return entries;
}

std::set<std::string> TableNames() {
  std::set<std::string> names;
  for (const CommandEntry& c : CommandTable()) names.insert(c.name);
  return names;
}

TEST(CommandReference, EveryCommandHasOneEntryAndEveryEntryIsACommand) {
  ASSERT_TRUE(fs::is_directory(kReferenceDir)) << kReferenceDir;
  std::map<std::string, Entry> entries = ReadEntries();
  std::set<std::string> table = TableNames();
  ASSERT_EQ(table.size(), static_cast<size_t>(kCommandCount))
      << "two rows of script/command_table.cpp share a name, or kCommandCount (script/command_table.h) "
         "was raised without a row";
  for (const std::string& name : table)
    EXPECT_TRUE(entries.count(name)) << name << " has no entry in docs/commands/: add \"" << kEntryMark << name
                                     << "\" and its call form to the group file of its kind";
  for (const auto& [name, entry] : entries)
    EXPECT_TRUE(table.count(name)) << "docs/commands/" << entry.file << " describes " << name
                                   << ", which is not a row of script/command_table.cpp";
}

// "`Name(arguments)`", optionally followed by " → result"; the assignment's
// form is "`target = expression`".
TEST(CommandReference, EveryEntryOpensWithItsCallForm) {
  for (const auto& [name, entry] : ReadEntries()) {
    SCOPED_TRACE(entry.file + ": " + name);
    std::string call = name == "=" ? " = " : name + "(";
    EXPECT_EQ(entry.call_form.rfind("`", 0), 0u) << "first line: " << entry.call_form;
    EXPECT_NE(entry.call_form.find(call), std::string::npos) << "first line: " << entry.call_form;
  }
}

// The arguments before the first optional one ("[") in one call form such
// as "`Name(a, b [, c])`"; a "…" is no argument.
int32_t RequiredArguments(const std::string& form) {
  const size_t open = form.find('('), close = form.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return -1;
  std::string inner = form.substr(open + 1, close - open - 1);
  inner = inner.substr(0, inner.find('['));
  int32_t count = 0;
  for (size_t from = 0; from <= inner.size();) {
    size_t comma = inner.find(',', from);
    if (comma == std::string::npos) comma = inner.size();
    std::string part = inner.substr(from, comma - from);
    part.erase(0, part.find_first_not_of(' '));
    part.erase(part.find_last_not_of(' ') + 1);
    if (!part.empty() && part != "\u2026") ++count;
    from = comma + 1;
  }
  return count;
}

// Every argument of a call form, optional ones included; -1 when the form
// ends in a list ("…"), which has no most.
int32_t AllArguments(const std::string& form) {
  if (form.find("\u2026") != std::string::npos) return -1;
  std::string plain = form;
  std::replace(plain.begin(), plain.end(), '[', ' ');
  std::replace(plain.begin(), plain.end(), ']', ' ');
  return RequiredArguments(plain);
}

// The engine notes a statement with a number of arguments its command does
// not take: the counts it knows are those of the reference's call forms
// (the fewest of a command's forms, before its first optional argument,
// and, where no form ends in a list, the most of them).
TEST(CommandReference, TheArgumentCountsAreTheCallForms) {
  for (const auto& [name, entry] : ReadEntries()) {
    SCOPED_TRACE(entry.file + ": " + name);
    // Every call form on the line: the backticked texts that begin "Name(".
    int32_t fewest = -1, most = 0;
    const std::string& line = entry.call_form;
    for (size_t open = line.find('`'); open != std::string::npos;) {
      const size_t close = line.find('`', open + 1);
      if (close == std::string::npos) break;
      const std::string form = line.substr(open + 1, close - open - 1);
      if (form.rfind(name + "(", 0) == 0) {
        const int32_t n = RequiredArguments(form), all = AllArguments(form);
        if (n >= 0 && (fewest < 0 || n < fewest)) fewest = n;
        most = most < 0 || all < 0 ? -1 : std::max(most, all);
      }
      open = line.find('`', close + 1);
    }
    const std::string agree = "the call forms in docs/commands/" + entry.file +
                              " and the row of kArgumentCounts in script/command_arguments.cpp must agree";
    EXPECT_EQ(CommandArgumentsNeeded(name), fewest < 0 ? 0 : fewest) << "the fewest: " << agree;
    if (fewest >= 0 && most >= 0) {
      EXPECT_EQ(CommandArgumentsMost(name), most) << "the most: " << agree;
    }
  }
}

std::string ReadIndex() {
  std::string index;
  for (const std::string& line : ReadLines(kReferenceDir / kIndexFile)) index += line + "\n";
  return index;
}

TEST(CommandReference, TheIndexLinksEveryGroupFileAndNoOther) {
  std::string index = ReadIndex();
  std::set<std::string> files;
  for (const fs::path& path : GroupFiles()) {
    files.insert(path.filename().string());
    std::string link = "(" + path.filename().string() + ")";
    EXPECT_NE(index.find(link), std::string::npos) << "docs/commands/README.md does not link " << path.filename();
  }
  // Links are "(name.md)".
  for (size_t open = index.find('('); open != std::string::npos; open = index.find('(', open + 1)) {
    size_t close = index.find(')', open);
    if (close == std::string::npos) break;
    std::string target = index.substr(open + 1, close - open - 1);
    if (target.size() > 3 && target.compare(target.size() - 3, 3, ".md") == 0) {
      EXPECT_TRUE(files.count(target)) << "docs/commands/README.md links " << target << ", which does not exist";
    }
  }
}

// The index lists, between two marks, the commands that run inside the
// block of a timed selection item: exactly those the table lets run there.
TEST(CommandReference, TheInterruptListMatchesTheTable) {
  std::string index = ReadIndex();
  const std::string begin = "<!-- interrupt commands -->", end = "<!-- end of interrupt commands -->";
  size_t from = index.find(begin), to = index.find(end);
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  std::set<std::string> listed;
  for (size_t open = index.find('`', from); open != std::string::npos && open < to;) {
    size_t close = index.find('`', open + 1);
    ASSERT_NE(close, std::string::npos);
    listed.insert(index.substr(open + 1, close - open - 1));
    open = index.find('`', close + 1);
  }
  for (const CommandEntry& c : CommandTable()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(listed.count(c.name) != 0, c.stateOnly != 0)
        << "the interrupt list of docs/commands/README.md names exactly the rows of script/command_table.cpp "
           "whose stateOnly is 1";
    listed.erase(c.name);
  }
  for (const std::string& name : listed)
    ADD_FAILURE() << "the interrupt list of docs/commands/README.md names " << name << ", not a command";
}

}  // namespace
